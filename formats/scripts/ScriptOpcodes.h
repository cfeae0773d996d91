#pragma once
// The static tables of the retail script bytecode: each opcode's name, its operand layout (the
// operand kinds that follow the opcode byte, in order) and the opcodes after which execution
// never falls through to the next instruction. The tables are built at compile time; the
// kind names of the layouts become OperandKind values as they are built.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Qel::Formats {

// What one operand slot reads. The generic kinds come first, then the repeat forms, then the
// kinds of single opcodes (several of them read according to an earlier operand).
enum class OperandKind : std::uint8_t {
    U8,
    S8,
    U16,
    S16,
    U32,
    S32,
    F32,
    Pstr,
    Value,
    Cond,
    Action,
    Code32,
    Data32,
    RepeatCode32,
    RepeatPstr,
    RepeatU8Code32,
    Op2Origin,
    Op4CommandArgs,
    Op4SelectorArgs,
    Op42Part,
    Op61Origin,
    Op83Args,
    Op89Position,
    Op129Parts,
    Op132Position,
    Op158HitTarget,
    Op159Position,
    Op164Params,
    Op172Position,
    Op173Target,
    Op174B,
    Op175B,
    Op178Position,
    Op180Offset,
    Op181Source,
    Op189Args,
    Op193Mode,
    Op203Height,
    Op224Params,
    Op228TypeName,
    Op242Params,
    Op245Args,
    Op248Args,
    Op249Sound,
    Op250Box,
    Op250TypeName,
};
inline constexpr int OperandKindCount = 46;

// The kind's name as the layouts write it ("u8", "repeat:u8,code32", "op2_origin").
std::string_view KindName(OperandKind kind);
// The kind of a name, compared exactly; none for a name that is no kind.
std::optional<OperandKind> KindOf(std::string_view name);
// For a repeat kind, the kinds of one repeated element in order; empty for every other kind.
std::span<const OperandKind> RepeatedKinds(OperandKind kind);

class ScriptOpcodes {
public:
    // Opcode → name: 251 opcodes, 1 to 255 except 7, 30, 141 and 254.
    struct NameTable {
        std::optional<std::string_view> Find(int opcode) const;
        bool Contains(int opcode) const { return Find(opcode).has_value(); }
        int Count() const;
    };
    // Opcode → operand layout: the named opcodes less 255, which is decoded without one. An
    // empty layout (a present, empty span) means no operands.
    struct LayoutTable {
        std::optional<std::span<const OperandKind>> Find(int opcode) const;
        bool Contains(int opcode) const { return Find(opcode).has_value(); }
        int Count() const;
    };
    // The opcodes after which execution never continues at the next instruction.
    struct EnderSet {
        bool Contains(int opcode) const;
        int Count() const;
    };

    static constexpr NameTable OpcodeNames{};
    static constexpr LayoutTable OperandLayouts{};
    static constexpr EnderSet BlockEnders{};
};

} // namespace Qel::Formats
