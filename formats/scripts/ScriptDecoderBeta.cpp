// The beta demo's bytecode: other opcode numbers and action bytes, names in mixed case and
// paths of its own, decoded into the retail Instruction form.
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "engine/core/Text.h"
#include "formats/Bin.h"
#include "formats/Cmi.h"
#include "formats/scripts/BetaOpcodes.h"
#include "formats/scripts/ScriptDecoder.h"

namespace Qel::Formats {

namespace {

// The beta's end-frame opcode: DecodeBeta returns it with no operands and no action, with Next one
// byte past its Pc.
constexpr int BetaEndFrame = 255;

// A stored path offset as an absolute one (0 stays 0); none when it does not fit an int, as no
// path of a level program can lie there.
std::optional<int> PathOffset(std::uint32_t stored) {
    // Zero is returned as it is rather than converted. Any other value goes through
    // Bin::FileOffset and must fit an int, because callers keep offsets as int.
    if (stored == 0) return 0;
    const std::int64_t at = Bin::FileOffset(stored);
    if (at > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(at);
}

} // namespace

// Decodes one beta instruction at pc into the retail shape: the retail opcode, operands rearranged
// for the retail layout, Next just past the bytes read, and the action met while reading, if any.
// Returns null for an opcode that neither DecodeSpecial nor the beta rows know.
std::unique_ptr<const Instruction> ScriptDecoder::DecodeBeta(int pc) {
    reader_.Position = pc;
    // Cleared first because ReadBetaAction records into it; without this, an instruction with no
    // action would carry the action of the previous decode.
    currentAction_.reset();
    const int opcode = U8();

    auto instruction = std::make_unique<Instruction>();
    instruction->Pc = pc;
    instruction->Opcode = opcode;
    if (opcode == BetaEndFrame) {
        instruction->Next = reader_.Position;
        return instruction;
    }

    OperandGroup operands;
    // Opcodes 2, 4 and 61 are read by hand and come back already in retail form, so they skip the
    // row lookup and RetailOperands.
    if (std::optional<int> retail = DecodeSpecial(opcode, operands)) {
        instruction->Opcode = *retail;
        instruction->Operands = std::move(operands);
    } else {
        std::optional<BetaOpcode> row = BetaOpcodes::Rows.Find(opcode);
        if (!row) return nullptr;
        operands.reserve(row->Kinds.size());
        for (OperandKind kind : row->Kinds) {
            // The operands read so far are passed along so that a kind whose reading depends on an
            // earlier operand can see it.
            Operand operand = ReadBeta(kind, operands);
            operands.push_back(std::move(operand));
        }
        instruction->Opcode = row->Retail;
        instruction->Operands = RetailOperands(opcode, std::move(operands));
    }
    instruction->Next = reader_.Position;
    // ReadBetaAction overwrites currentAction_ each time, so when a row reads several actions the
    // last one read is the one kept.
    instruction->Action = currentAction_;
    return instruction;
}

// For the three beta opcodes whose layout is read here, appends their operands and returns the
// retail opcode. For any other opcode it reads nothing and returns none, leaving the reader just
// past the opcode byte.
std::optional<int> ScriptDecoder::DecodeSpecial(int betaOpcode, OperandGroup& operands) {
    switch (betaOpcode) {
    case 2: {
        // Follow a path: the operand is where the converted path lies, 0 when it was not
        // converted.
        std::optional<int> path = PathOffset(reader_.U32());
        // A stored offset too large for an int, or one that pathMap_ does not list, yields 0.
        int converted = 0;
        if (path) {
            if (auto it = pathMap_.find(*path); it != pathMap_.end()) converted = it->second;
        }
        operands.emplace_back(converted);
        return BetaOpcodes::FollowPath;
    }
    case 4: {
        // Command objects: the command with its value, then the selector with its group.
        const int command = U8();
        Operand value;
        // Command 7 carries a beta action and command 43 two floats. Any other command leaves
        // value a default Operand, so the instruction always gets four operands.
        if (command == 7) value = ReadBetaAction();
        else if (command == 43) value = Floats(2);
        const int selector = U8();
        OperandGroup group;
        // Selectors 2, 4 and 5 carry a name, and 5 also a byte widened to int32; other selectors
        // give an empty group. Example: selector 5 with the name "gate" and the byte 3 gives the
        // group ("GATE", 3).
        if (selector == 2 || selector == 4 || selector == 5) group.emplace_back(UpperPascalString());
        if (selector == 5) group.emplace_back(static_cast<std::int32_t>(U8()));
        operands.emplace_back(command);
        operands.push_back(std::move(value));
        operands.emplace_back(selector);
        operands.emplace_back(std::move(group));
        return BetaOpcodes::CommandObjects;
    }
    case 61: {
        // Fire: the origin, a mode byte and a point.
        const int k = U8();
        // The origin group starts with k itself; a nonzero k is followed by a name, a zero k by
        // one byte.
        OperandGroup origin{k};
        if (k != 0) origin.emplace_back(UpperPascalString());
        else origin.emplace_back(static_cast<std::int32_t>(U8()));
        const int mode = U8();
        const float x = F32();
        const float y = F32();
        const float z = F32();
        operands.emplace_back(std::move(origin));
        operands.emplace_back(mode);
        operands.emplace_back(x);
        operands.emplace_back(y);
        operands.emplace_back(z);
        return BetaOpcodes::Fire;
    }
    default: return std::nullopt;
    }
}

// Actions and names use the beta forms, and repeats are read element by element through this same
// function. Every other kind goes to the retail Read together with the operands read so far.
Operand ScriptDecoder::ReadBeta(OperandKind kind, const OperandGroup& operands) {
    switch (kind) {
    case OperandKind::Action: return ReadBetaAction();
    case OperandKind::Pstr: return UpperPascalString();
    case OperandKind::RepeatCode32:
    case OperandKind::RepeatPstr: {
        // The beta repeats name one kind: n groups of one value each.
        const OperandKind element = RepeatedKinds(kind).front();
        const int count = U8();
        OperandGroup items;
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) items.emplace_back(OperandGroup{ReadBeta(element, operands)});
        return items;
    }
    default: return Read(kind, operands);
    }
}

// Byte 12 is a goto and 240 a gosub, each followed by a code offset; 241 is a return with no
// target. Any other byte becomes None, with the byte kept in Raw and nothing more read.
BranchAction ScriptDecoder::ReadBetaAction() {
    BranchAction action;
    const int code = U8();
    switch (code) {
    case 12:
        action.Type = BranchAction::Kind::Goto;
        action.Target = CodeOffset();
        break;
    case 240:
        action.Type = BranchAction::Kind::Gosub;
        action.Target = CodeOffset();
        break;
    case 241: action.Type = BranchAction::Kind::Return; break;
    default:
        action.Type = BranchAction::Kind::None;
        action.Raw = code;
        break;
    }
    currentAction_ = action;
    return action;
}

std::string ScriptDecoder::UpperPascalString() {
    // Beta names are stored in mixed case; names read through this function come out upper-cased.
    return Engine::ToUpperAscii(PascalString());
}

// Reshapes the operands read from a beta row into the operand list of its retail opcode. Some
// cases drop what was read and return only a constant, such as 21 giving (-2). Others put
// constants or an empty Operand before the read values. at() throws std::out_of_range when a row
// read fewer operands than its case takes.
OperandGroup ScriptDecoder::RetailOperands(int betaOpcode, OperandGroup operands) {
    switch (betaOpcode) {
    case 21: return {std::int32_t{-2}};
    case 23: return {std::int32_t{1}};
    case 77: return {std::int32_t{1}, std::move(operands.at(0))};
    case 81: return {std::int32_t{0}, std::move(operands.at(0))};
    case 89: return {std::int32_t{0}, Operand(), std::move(operands.at(0))};
    // Example: beta 92 read as (7, action) becomes (8, action).
    case 92: return {operands.at(0).As<std::int32_t>() + 1, std::move(operands.at(1))};
    case 129: {
        OperandGroup names;
        // Operand 0 is a repeat of one-element groups, and each name is lifted out of its group.
        // So (("A"), ("B")) becomes 0 followed by ("A", "B").
        for (const Operand& item : operands.at(0).As<OperandGroup>()) names.push_back(item.As<OperandGroup>().at(0));
        return {std::int32_t{0}, std::move(names)};
    }
    default: return operands;
    }
}

// Lists, in the order first met, the distinct nonzero path offsets that opcode 2 instructions
// store, walking depth first from the entry points. Each walk follows Next until a block-ender
// opcode, an offset already visited, an offset of 0 or less, an offset at or past the end, or an
// opcode that fails to decode. Every branch target met on the way is pushed for a later walk.
std::vector<int> ScriptDecoder::BetaPaths(const Cmi& cmi) {
    ScriptDecoder decoder(cmi.Data, 1);
    const Bytes code(*cmi.Data);
    const auto end = static_cast<std::int64_t>(code.size());
    std::vector<int> paths;
    std::unordered_set<int> listed;
    std::unordered_set<int> visited;
    std::vector<int> stack(cmi.EntryPoints.begin(), cmi.EntryPoints.end());
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        while (p > 0) {
            if (p >= end || !visited.insert(p).second) break;
            const int opcode = code[static_cast<std::size_t>(p)];
            if (opcode == 2) {
                // Read from the raw bytes at p + 1 rather than from the decoded instruction, whose
                // operand is already the converted location taken from pathMap_.
                const std::uint32_t stored = Bin::U32(code, std::int64_t{p} + 1);
                std::optional<int> path = PathOffset(stored);
                // An offset too large for an int ends the whole walk with an exception rather than
                // being skipped.
                if (!path) throw std::out_of_range("A beta path offset lies outside the level program.");
                if (*path != 0 && listed.insert(*path).second) paths.push_back(*path);
            }
            const Instruction* instruction = decoder.Decode(p);
            if (!instruction) break;
            for (int target : Targets(*instruction)) stack.push_back(target);
            if (BetaOpcodes::BlockEnders.Contains(opcode)) break;
            p = instruction->Next;
        }
    }
    return paths;
}

} // namespace Qel::Formats
