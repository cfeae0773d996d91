#pragma once
// A script variable named by an operand: the scope byte and the number byte, as stored.
#include <string>

#include "engine/core/Format.h"

namespace Qel::Formats {

struct Variable {
    int Kind = 0;  // the scope (global, arena, object, linked object); never 3, which marks a float
    int Index = 0; // the variable's number within its scope

    bool operator==(const Variable&) const = default;
    std::string ToString() const { return Engine::Cat("Variable { Kind = ", Kind, ", Index = ", Index, " }"); }
};

} // namespace Qel::Formats
