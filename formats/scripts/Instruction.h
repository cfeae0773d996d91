#pragma once
// One decoded script instruction. The decoder builds it once and hands out the same object
// ever after, read-only.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Format.h"
#include "formats/scripts/BranchAction.h"
#include "formats/scripts/Operand.h"

namespace Qel::Formats {

struct Instruction {
    int Pc = 0;                         // offset of the opcode byte
    int Opcode = 0;                     // 1 to 255 for retail code
    std::vector<Operand> Operands;      // one slot per entry of the opcode's layout, in order
    int Next = 0;                       // offset just after the last byte read
    std::optional<BranchAction> Action; // the branch part, when the instruction has one

    bool operator==(const Instruction&) const = default;
    // The operands print as their type's name, not their contents.
    std::string ToString() const {
        return Engine::Cat("Instruction { Pc = ", Pc, ", Opcode = ", Opcode, ", Operands = Operand[], Next = ", Next,
                           ", Action = ", Action ? Action->ToString() : std::string(), " }");
    }
};

} // namespace Qel::Formats
