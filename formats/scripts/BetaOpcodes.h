#pragma once
// The static tables of the beta demo's script bytecode: for each beta opcode the operand kinds
// that follow its byte and the retail opcode it decodes to, and the raw bytes after which a
// walk over beta code does not continue at the next instruction. Beta opcodes 2, 4 and 61 are
// decoded by hand and have no row; numbers above 255 are beta-only retail opcodes.
#include <optional>
#include <span>

#include "formats/scripts/ScriptOpcodes.h"

namespace Qel::Formats {

struct BetaOpcode {
    std::span<const OperandKind> Kinds; // the beta operand kinds, in order
    int Retail = 0;                     // the opcode number of the decoded instruction
};

class BetaOpcodes {
public:
    // Beta opcode -> row: 90 rows.
    struct Table {
        std::optional<BetaOpcode> Find(int betaOpcode) const;
        bool Contains(int betaOpcode) const { return Find(betaOpcode).has_value(); }
        int Count() const;
    };
    // The raw beta bytes 255, 9, 12 and 241.
    struct EnderSet {
        bool Contains(int betaOpcode) const;
        int Count() const;
    };

    static constexpr Table Rows{};
    static constexpr EnderSet BlockEnders{};

    // The beta-only retail numbers that the hand-decoded opcodes give.
    static constexpr int FollowPath = 302; // beta 2
    static constexpr int CommandObjects = 4; // beta 4
    static constexpr int Fire = 361;       // beta 61
};

} // namespace Qel::Formats
