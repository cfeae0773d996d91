/*
 * Decodes script bytecode at an offset into a cached Instruction and walks the code reachable from
 * entry points. Decode looks in cache_ first; otherwise it calls DecodeRetail or DecodeBeta by
 * dialect and stores the result, null included. DecodeRetail reads the opcode byte, then reads
 * each kind of the opcode's layout through Read. Several per-opcode readers choose what to read
 * from the operands this instruction has already read. ReadAction leaves its result in
 * currentAction_, which becomes the instruction's Action. Preload follows Targets through the
 * cache.
 */
#include "formats/scripts/ScriptDecoder.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "formats/Bin.h"
#include "formats/Cmi.h"

namespace Qel::Formats {

namespace {

// Retail opcode 255 takes no operands and ends a walk in Preload.
constexpr int EndFrame = 255;

// The integer in slot k of the operands decoded so far; none when the slot is missing or holds
// something else.
std::optional<std::int32_t> IntAt(const OperandGroup& operands, std::size_t k) {
    if (k >= operands.size()) return std::nullopt;
    if (const auto* v = operands[k].If<std::int32_t>()) return *v;
    return std::nullopt;
}

bool SlotIs(const OperandGroup& operands, std::size_t k, std::int32_t value) {
    std::optional<std::int32_t> v = IntAt(operands, k);
    return v && *v == value;
}

// A stored offset of 0 means none, so zero is never reported as a target.
void AddIfOffset(std::vector<int>& out, const Operand& operand) {
    const auto* v = operand.If<std::int32_t>();
    if (v && *v != 0) out.push_back(*v);
}

} // namespace

ScriptDecoder::ScriptDecoder(CodeBytes code, int dialect, std::unordered_map<int, int> pathMap)
    : code_(std::move(code)), dialect_(dialect), pathMap_(std::move(pathMap)) {
    // reader_ views the bytes held through code_, so those bytes must outlive every read.
    if (!code_) throw std::invalid_argument("ScriptDecoder: no code bytes.");
    reader_.Data = Bytes(*code_);
}

ScriptDecoder ScriptDecoder::For(const Cmi& cmi) {
    // A retail program gets dialect 0 and an empty path map.
    if (!cmi.Beta) return ScriptDecoder(cmi.Data, 0);
    return ScriptDecoder(cmi.Data, 1, cmi.PathMap);
}

const Instruction* ScriptDecoder::Decode(int pc) {
    // A hit returns the cached pointer without moving the cursor, and that pointer may be null.
    if (auto it = cache_.find(pc); it != cache_.end()) return it->second.get();
    // A read past the end throws before anything is cached for pc.
    std::unique_ptr<const Instruction> instruction = dialect_ == 1 ? DecodeBeta(pc) : DecodeRetail(pc);
    const Instruction* result = instruction.get();
    // Null is stored too, so an offset without a layout is not decoded again.
    cache_.emplace(pc, std::move(instruction));
    return result;
}

std::unique_ptr<const Instruction> ScriptDecoder::DecodeRetail(int pc) {
    reader_.Position = pc;
    // ReadAction sets currentAction_. Without this reset, an instruction with no action would
    // inherit the previous decode's action.
    currentAction_.reset();
    const int opcode = U8();

    auto instruction = std::make_unique<Instruction>();
    instruction->Pc = pc;
    instruction->Opcode = opcode;
    // For EndFrame nothing follows the opcode, so Next is pc + 1.
    if (opcode != EndFrame) {
        std::optional<std::span<const OperandKind>> layout = ScriptOpcodes::OperandLayouts.Find(opcode);
        if (!layout) return nullptr;
        instruction->Operands.reserve(layout->size());
        for (OperandKind kind : *layout) {
            // The operands read so far are passed in for dependent kinds. With [1] so far,
            // Op249Sound reads a string; otherwise it reads nothing.
            Operand operand = Read(kind, instruction->Operands);
            instruction->Operands.push_back(std::move(operand));
        }
    }
    instruction->Next = reader_.Position;
    // This is the action read last while decoding this instruction, including one read inside a
    // repeat or a per-opcode kind.
    instruction->Action = currentAction_;
    return instruction;
}

void ScriptDecoder::VisitDecoded(const std::function<void(const Instruction&)>& visit) const {
    std::vector<int> offsets;
    offsets.reserve(cache_.size());
    for (const auto& [pc, instruction] : cache_)
        if (instruction) offsets.push_back(pc);
    // cache_ is unordered, so offsets are sorted to visit in ascending order.
    std::sort(offsets.begin(), offsets.end());
    for (int pc : offsets) visit(*cache_.at(pc));
}

int ScriptDecoder::Preload(std::span<const int> entries) {
    if (dialect_ != 0) return 0;
    std::unordered_set<int> visited;
    // Suppose entries is {0}, and offset 0 is not an ender, has Next 6 and has an action targeting
    // 40. Then 40 is queued, the run continues at 6, and 40 is walked once that run stops.
    std::vector<int> stack(entries.begin(), entries.end());
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        // Follow the code from p until it ends, reaches known code or leaves the table.
        while (visited.insert(p).second) {
            const Instruction* instruction = Decode(p);
            if (!instruction || instruction->Opcode == EndFrame) break;
            // Targets are queued before the ender check, so the destinations of a block-ending
            // instruction are still walked.
            for (int target : Targets(*instruction)) stack.push_back(target);
            if (ScriptOpcodes::BlockEnders.Contains(instruction->Opcode)) break;
            p = instruction->Next;
        }
    }
    return static_cast<int>(visited.size());
}

std::vector<int> ScriptDecoder::Targets(const Instruction& instruction) {
    std::vector<int> out;
    std::span<const OperandKind> layout =
        ScriptOpcodes::OperandLayouts.Find(instruction.Opcode).value_or(std::span<const OperandKind>{});
    for (std::size_t i = 0; i < layout.size() && i < instruction.Operands.size(); ++i) {
        const Operand& operand = instruction.Operands[i];
        const OperandKind kind = layout[i];
        // Data32 slots are read exactly like Code32 but are never reported.
        if (kind == OperandKind::Code32 || kind == OperandKind::Op158HitTarget) {
            AddIfOffset(out, operand);
            continue;
        }
        // For a repeat kind, each item is a group holding one value per element kind. Only its
        // Code32 elements are followed.
        std::span<const OperandKind> element = RepeatedKinds(kind);
        const auto* group = operand.If<OperandGroup>();
        if (element.empty() || !group) continue;
        for (const Operand& item : *group) {
            const auto* values = item.If<OperandGroup>();
            if (!values) continue;
            for (std::size_t j = 0; j < element.size() && j < values->size(); ++j) {
                if (element[j] == OperandKind::Code32) AddIfOffset(out, (*values)[j]);
            }
        }
    }
    // An action of kind None carries a raw byte, not a target. Return has Target 0 and adds
    // nothing.
    if (instruction.Action && instruction.Action->Type != BranchAction::Kind::None) {
        if (instruction.Action->Target != 0) out.push_back(instruction.Action->Target);
        if (instruction.Action->Else != 0) out.push_back(instruction.Action->Else);
    }
    return out;
}

std::uint8_t ScriptDecoder::U8() {
    return reader_.U8();
}

std::uint8_t ScriptDecoder::PeekU8() {
    // Reads the byte at the cursor without advancing it, so a caller can pick a branch before
    // consuming it.
    return Bin::U8(reader_.Data, reader_.Position);
}

std::int32_t ScriptDecoder::U32() {
    return static_cast<std::int32_t>(reader_.U32());
}

float ScriptDecoder::F32() {
    return reader_.F32();
}

std::int32_t ScriptDecoder::CodeOffset() {
    const std::uint32_t stored = reader_.U32();
    // A stored 100 gives 104, and a stored 0 stays 0.
    return stored == 0 ? 0 : static_cast<std::int32_t>(stored + 4u);
}

std::string ScriptDecoder::PascalString() {
    // A length byte, then that many text bytes. Length 0 consumes only the length byte.
    const int length = U8();
    // The whole text must lie inside the code: a string cut short by the end would leave the
    // cursor past the end.
    Bin::Check(reader_.Data, reader_.Position, length);
    std::string text = Bin::Ascii(reader_.Data, reader_.Position, length);
    reader_.Skip(length);
    return text;
}

OperandGroup ScriptDecoder::Floats(int n) {
    OperandGroup values;
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) values.emplace_back(F32());
    return values;
}

BranchAction ScriptDecoder::ReadAction() {
    BranchAction action;
    const int code = U8();
    // Byte 12 is Goto, 252 Gosub, 253 Return with no offset, and 254 GosubElse with two offsets.
    // Any other byte is kept as Raw and nothing more is read.
    switch (code) {
    case 12:
        action.Type = BranchAction::Kind::Goto;
        action.Target = CodeOffset();
        break;
    case 252:
        action.Type = BranchAction::Kind::Gosub;
        action.Target = CodeOffset();
        break;
    case 253: action.Type = BranchAction::Kind::Return; break;
    case 254:
        action.Type = BranchAction::Kind::GosubElse;
        action.Target = CodeOffset();
        action.Else = CodeOffset();
        break;
    default:
        action.Type = BranchAction::Kind::None;
        action.Raw = code;
        break;
    }
    currentAction_ = action;
    return action;
}

Operand ScriptDecoder::ReadValue() {
    const int kind = U8();
    // Kind 3 is an immediate float. Any other kind is followed by an index byte, so bytes 5, 2
    // give Variable{5, 2}.
    if (kind == 3) return F32();
    const int index = U8();
    return Variable{kind, index};
}

Operand ScriptDecoder::Repeat(std::span<const OperandKind> kinds, const OperandGroup& operands) {
    // A count byte, then count items, each a group with one value per kind. Count 2 with {Pstr}
    // gives [[s1], [s2]]. Dependent kinds inside an item see the instruction's operands, not the
    // item's.
    const int count = U8();
    OperandGroup items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        OperandGroup values;
        values.reserve(kinds.size());
        for (OperandKind kind : kinds) values.push_back(Read(kind, operands));
        items.emplace_back(std::move(values));
    }
    return items;
}

Operand ScriptDecoder::Read(OperandKind kind, const OperandGroup& operands) {
    using K = OperandKind;
    switch (kind) {
    case K::U8: return static_cast<std::int32_t>(U8());
    // 0xFF reads as -1.
    case K::S8: return static_cast<std::int32_t>(static_cast<std::int8_t>(U8()));
    case K::U16: return static_cast<std::int32_t>(reader_.U16());
    case K::S16: return static_cast<std::int32_t>(reader_.S16());
    case K::U32: return U32();
    case K::S32: return reader_.S32();
    case K::F32: return F32();
    case K::Pstr: return PascalString();
    case K::Value: return ReadValue();
    case K::Cond: {
        const int code = U8();
        // A braced list evaluates its elements left to right, so the code byte comes before the
        // float. Codes 7 and 8 add a second float, as in [7, f1, f2].
        OperandGroup values{code, F32()};
        if (code == 7 || code == 8) values.emplace_back(F32());
        return values;
    }
    case K::Action: return ReadAction();
    case K::Code32:
    case K::Data32: return CodeOffset();
    case K::RepeatCode32:
    case K::RepeatPstr:
    case K::RepeatU8Code32: return Repeat(RepeatedKinds(kind), operands);

    // Three floats follow only when slot 4 already holds 0. Otherwise nothing is read and the slot
    // stays empty.
    case K::Op2Origin: return SlotIs(operands, 4, 0) ? Operand(Floats(3)) : Operand();
    case K::Op4CommandArgs:
        if (SlotIs(operands, 0, 7)) return ReadAction();
        if (SlotIs(operands, 0, 43)) return Floats(2);
        return {};
    case K::Op4SelectorArgs: return SelectorArgs(operands);
    case K::Op42Part: return PartName();
    case K::Op61Origin: return Op61Origin();
    case K::Op83Args: return Op83Args();
    case K::Op89Position: return Op89Position(operands);
    case K::Op129Parts: {
        std::optional<std::int32_t> which = IntAt(operands, 0);
        // Names follow only when slot 0 is present and at most 2.
        if (!which || *which > 2) return {};
        const int count = U8();
        OperandGroup names;
        names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) names.emplace_back(PascalString());
        return names;
    }
    case K::Op132Position: return SlotIs(operands, 1, 255) ? Operand(Floats(3)) : Operand();
    case K::Op158HitTarget: {
        std::optional<std::int32_t> flags = IntAt(operands, 2);
        // Bit 0x2 of slot 2 decides whether an offset follows: flags 3 read one, flags 1 read
        // none.
        return flags && (*flags & 0x2) != 0 ? Operand(CodeOffset()) : Operand();
    }
    case K::Op159Position: return ModeThenFloats([](int m) { return m == 1 || m == 2 ? 3 : 0; });
    case K::Op164Params: {
        std::optional<std::int32_t> on = IntAt(operands, 0);
        return on && *on != 0 ? Operand(Floats(4)) : Operand();
    }
    case K::Op172Position:
    case K::Op178Position: return Op172Position();
    case K::Op173Target: return Op173Target();
    case K::Op174B:
    case K::Op175B: return SlotIs(operands, 1, 7) || SlotIs(operands, 1, 8) ? Operand(F32()) : Operand();
    case K::Op180Offset: return ModeThenFloats([](int m) { return m == 0 ? 0 : 3; });
    case K::Op181Source: return Op181Source();
    case K::Op189Args: return ModeThenFloats([](int m) { return m == 0 ? 2 : m == 1 ? 1 : 0; });
    case K::Op193Mode: return Op193Mode();
    case K::Op203Height: return ModeThenFloats([](int m) { return m == 1 ? 1 : 0; });
    case K::Op224Params: return ModeThenFloats([](int m) { return m == 0 ? 0 : 2; });
    case K::Op228TypeName: return Op228TypeName();
    case K::Op242Params: return ModeThenFloats([](int m) { return m == 0 ? 0 : 12; });
    case K::Op245Args: return Op245Args();
    case K::Op248Args: return Op248Args();
    case K::Op249Sound: return SlotIs(operands, 0, 1) ? Operand(PascalString()) : Operand();
    // Floats are always read: 4 when slot 2 is 2, otherwise 6.
    case K::Op250Box: return Floats(SlotIs(operands, 2, 2) ? 4 : 6);
    case K::Op250TypeName: return SlotIs(operands, 0, 255) ? Operand(PascalString()) : Operand();
    }
    throw Engine::FormatError(Engine::Cat("Unknown operand code ", static_cast<int>(kind)));
}

// By the selector in slot 2: a float for 6 and 10, then a string for 2, 4, 5, 6, 7 and 10,
// then a 32-bit integer for 5.
Operand ScriptDecoder::SelectorArgs(const OperandGroup& operands) {
    // A missing selector becomes -1, which matches no case, so the group stays empty.
    const std::int32_t s = IntAt(operands, 2).value_or(-1);
    OperandGroup values;
    if (s == 6 || s == 10) values.emplace_back(F32());
    if (s == 2 || s == 4 || s == 5 || s == 6 || s == 7 || s == 10) values.emplace_back(PascalString());
    if (s == 5) values.emplace_back(U32());
    return values;
}

// A part name; an empty one is followed by a second name: ["", second].
Operand ScriptDecoder::PartName() {
    std::string first = PascalString();
    if (!first.empty()) return first;
    return OperandGroup{"", PascalString()};
}

// A byte b, then a string when b is not 0, else a byte: [b, string or byte].
Operand ScriptDecoder::Op61Origin() {
    const int b = U8();
    if (b != 0) return OperandGroup{b, PascalString()};
    return OperandGroup{b, static_cast<std::int32_t>(U8())};
}

// A marker byte 255 followed by two floats, else a value.
Operand ScriptDecoder::Op83Args() {
    if (PeekU8() == 255) {
        reader_.Skip(1);
        return Floats(2);
    }
    return ReadValue();
}

// By the flags in slot 0: 0x10 three floats, else 0x20 a byte, else 0x40 three floats.
Operand ScriptDecoder::Op89Position(const OperandGroup& operands) {
    // The first set bit in this order wins, so flags 0x30 read three floats, not a byte.
    const std::int32_t flags = IntAt(operands, 0).value_or(0);
    if (flags & 0x10) return Floats(3);
    if (flags & 0x20) return static_cast<std::int32_t>(U8());
    if (flags & 0x40) return Floats(3);
    return {};
}

Operand ScriptDecoder::ModeThenFloats(int (*floatCount)(int mode)) {
    const int mode = U8();
    const int n = floatCount(mode);
    OperandGroup values;
    // One slot for the mode plus n floats. Op242Params with mode 1 gives [1, f1 ... f12], and with
    // mode 0 just [0].
    values.reserve(static_cast<std::size_t>(n) + 1);
    values.emplace_back(mode);
    for (int i = 0; i < n; ++i) values.emplace_back(F32());
    return values;
}

// A mode byte: 3 is followed by a byte, any other mode by three floats.
Operand ScriptDecoder::Op172Position() {
    const int mode = U8();
    if (mode == 3) return OperandGroup{mode, static_cast<std::int32_t>(U8())};
    // Mode 3 gives [3, byte]. Mode 0 gives [0, f1, f2, f3].
    return OperandGroup{mode, F32(), F32(), F32()};
}

// A name; an empty one is followed by a second name and four floats.
Operand ScriptDecoder::Op173Target() {
    std::string name = PascalString();
    if (!name.empty()) return OperandGroup{std::move(name)};
    // A named target gives one element and an empty name gives six, so the size tells the forms
    // apart.
    return OperandGroup{"", PascalString(), F32(), F32(), F32(), F32()};
}

// A mode byte: 0 is followed by a byte and a 32-bit integer, 1 by a byte, two floats and a
// 32-bit integer, any other mode by nothing.
Operand ScriptDecoder::Op181Source() {
    const int mode = U8();
    if (mode == 0) return OperandGroup{mode, static_cast<std::int32_t>(U8()), U32()};
    if (mode == 1) return OperandGroup{mode, static_cast<std::int32_t>(U8()), F32(), F32(), U32()};
    return OperandGroup{mode};
}

// A mode byte: 3 is followed by a string.
Operand ScriptDecoder::Op193Mode() {
    const int mode = U8();
    if (mode == 3) return OperandGroup{mode, PascalString()};
    return OperandGroup{mode};
}

// A type name, or a 0 byte followed by a byte: ["", byte].
Operand ScriptDecoder::Op228TypeName() {
    // A non-zero first byte is the name's length byte, left for PascalString. Only a 0 byte is
    // consumed here.
    if (PeekU8() != 0) return PascalString();
    reader_.Skip(1);
    return OperandGroup{"", static_cast<std::int32_t>(U8())};
}

// A string ([string]), or a 0 byte followed by a byte k and a string ([k, string]).
Operand ScriptDecoder::Op245Args() {
    if (PeekU8() != 0) return OperandGroup{PascalString()};
    reader_.Skip(1);
    const int k = U8();
    return OperandGroup{k, PascalString()};
}

// A mode byte and a float, then two floats for mode 0, else one.
Operand ScriptDecoder::Op248Args() {
    const int mode = U8();
    // Mode 0 gives [0, f1, f2, f3], and any other mode gives [m, f1, f2].
    OperandGroup values{mode, F32(), F32()};
    if (mode == 0) values.emplace_back(F32());
    return values;
}

} // namespace Qel::Formats
