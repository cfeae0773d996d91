#pragma once
// Decodes the object-script bytecode of a level program into Instructions, lazily and once per
// offset: the first Decode of an offset builds the instruction, every later one returns the
// same object. Preload walks and decodes all code reachable from the program's entry points
// ahead of play.
//
// All offsets are absolute positions in the level program's bytes; offsets stored inside the
// bytecode count from byte 4 of the file (a stored 0 means none). Every read is bounds-checked:
// a program counter or an operand that would run past the end of the code throws
// std::out_of_range and caches nothing for that offset.
//
// One decoder decodes on one thread at a time: the read cursor and the action read so far are
// scratch state of the decode in progress.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "formats/BinReader.h"
#include "formats/SharedBytes.h"
#include "formats/scripts/BranchAction.h"
#include "formats/scripts/Instruction.h"
#include "formats/scripts/Operand.h"
#include "formats/scripts/ScriptOpcodes.h"

namespace Qel::Formats {

class Cmi;

class ScriptDecoder {
public:
    using CodeBytes = SharedBytes;

    // A decoder over a level program's bytes (shared, never modified here). Dialect 1 marks a
    // level program read in the beta mode, whose scripts use another bytecode; its path map
    // belongs to that bytecode and stays empty for retail code.
    explicit ScriptDecoder(CodeBytes code, int dialect = 0, std::unordered_map<int, int> pathMap = {});
    // The decoder of a level program: its bytes, its dialect and, for a beta program, its
    // path map.
    static ScriptDecoder For(const Cmi& cmi);

    ScriptDecoder(ScriptDecoder&&) noexcept = default;
    ScriptDecoder& operator=(ScriptDecoder&&) noexcept = default;
    ScriptDecoder(const ScriptDecoder&) = delete;
    ScriptDecoder& operator=(const ScriptDecoder&) = delete;

    const std::vector<std::uint8_t>& Code() const { return *code_; }
    const CodeBytes& SharedCode() const { return code_; }
    int Dialect() const { return dialect_; }
    const std::unordered_map<int, int>& PathMap() const { return pathMap_; }

    // The instruction at pc, or null for an opcode without a layout (that result is cached
    // too). The pointer stays valid, and points to the same object, for the decoder's life.
    const Instruction* Decode(int pc);

    // Decodes everything reachable from the entry offsets and returns the number of distinct
    // offsets visited (those that decoded to null included). Beta code is decoded only on
    // demand: a beta decoder returns 0 at once.
    int Preload(std::span<const int> entries);

    // Every instruction decoded so far, in offset order; offsets that decoded to nothing are
    // passed over.
    void VisitDecoded(const std::function<void(const Instruction&)>& visit) const;

    // The code offsets an instruction can transfer control to, duplicates kept, in the order
    // found: its non-zero code offsets (data offsets never), then its action's targets.
    static std::vector<int> Targets(const Instruction& instruction);

    // The beta path offsets that the beta code reachable from the level program's entry points
    // follows (beta opcode 2), each once, in the order first found. Throws std::out_of_range
    // when reachable code runs past the end of the bytes.
    static std::vector<int> BetaPaths(const Cmi& cmi);

private:
    std::unique_ptr<const Instruction> DecodeRetail(int pc);
    // The beta bytecode's decoding; Decode caches what it yields like any other result.
    std::unique_ptr<const Instruction> DecodeBeta(int pc);
    // Beta opcodes 2, 4 and 61, decoded into the operand list; the retail opcode they give, or
    // none for every other opcode (then nothing is read).
    std::optional<int> DecodeSpecial(int betaOpcode, OperandGroup& operands);
    // A beta operand: beta actions, upper-cased strings and repeats of one kind; every other
    // kind as Read reads it.
    Operand ReadBeta(OperandKind kind, const OperandGroup& operands);
    BranchAction ReadBetaAction();
    std::string UpperPascalString();
    // The operands read for a beta opcode in the shape of its retail opcode's layout.
    static OperandGroup RetailOperands(int betaOpcode, OperandGroup operands);

    // Readers at the cursor; each advances it by what it reads.
    std::uint8_t U8();
    std::uint8_t PeekU8();
    std::int32_t U32();
    float F32();
    std::int32_t CodeOffset();
    std::string PascalString();
    OperandGroup Floats(int n);
    BranchAction ReadAction();
    Operand ReadValue();
    Operand Read(OperandKind kind, const OperandGroup& operands);
    Operand Repeat(std::span<const OperandKind> kinds, const OperandGroup& operands);

    // The kinds of single opcodes.
    Operand SelectorArgs(const OperandGroup& operands);
    Operand PartName();
    Operand Op61Origin();
    Operand Op83Args();
    Operand Op89Position(const OperandGroup& operands);
    // A mode byte m, then floatCount(m) floats: the group [m, f1 ... fn].
    Operand ModeThenFloats(int (*floatCount)(int mode));
    Operand Op172Position();
    Operand Op173Target();
    Operand Op181Source();
    Operand Op193Mode();
    Operand Op228TypeName();
    Operand Op245Args();
    Operand Op248Args();

    CodeBytes code_;
    int dialect_ = 0;
    std::unordered_map<int, int> pathMap_;
    BinReader reader_; // its Position is the read cursor of the decode in progress
    std::optional<BranchAction> currentAction_;
    std::unordered_map<int, std::unique_ptr<const Instruction>> cache_; // null: no instruction
};

} // namespace Qel::Formats
