#pragma once
// The branch part of a script instruction: where a conditional instruction goes when its
// condition holds (and, for GosubElse, when it does not).
#include <string>
#include <string_view>

#include "engine/core/Format.h"

namespace Qel::Formats {

struct BranchAction {
    enum class Kind { None = 0, Goto = 1, Gosub = 2, GosubElse = 3, Return = 4 };

    Kind Type = Kind::None;
    int Target = 0; // absolute code offset, 0 when none
    int Else = 0;   // the second target of GosubElse, else 0
    int Raw = 0;    // the action byte when Type is None, else 0

    bool operator==(const BranchAction&) const = default;

    static std::string_view KindName(Kind kind) {
        switch (kind) {
        case Kind::None: return "None";
        case Kind::Goto: return "Goto";
        case Kind::Gosub: return "Gosub";
        case Kind::GosubElse: return "GosubElse";
        case Kind::Return: return "Return";
        }
        return "?";
    }
    std::string ToString() const {
        return Engine::Cat("BranchAction { Type = ", KindName(Type), ", Target = ", Target, ", Else = ", Else,
                           ", Raw = ", Raw, " }");
    }
};

} // namespace Qel::Formats
