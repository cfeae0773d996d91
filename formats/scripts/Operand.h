#pragma once
// One decoded script operand: empty (the slot read nothing), a signed 32-bit integer (offsets
// included), a float, a string, a Variable, a BranchAction, or a group of operands (groups
// nest, as the repeat kinds do).
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "formats/scripts/BranchAction.h"
#include "formats/scripts/Variable.h"

namespace Qel::Formats {

class Operand;
using OperandGroup = std::vector<Operand>;

class Operand {
public:
    using Value = std::variant<std::monostate, std::int32_t, float, std::string, Variable, BranchAction, OperandGroup>;

    Operand() = default;
    Operand(std::int32_t v) : value_(v) {}
    Operand(float v) : value_(v) {}
    Operand(std::string v) : value_(std::move(v)) {}
    Operand(const char* v) : value_(std::string(v)) {}
    Operand(Variable v) : value_(v) {}
    Operand(BranchAction v) : value_(v) {}
    Operand(OperandGroup v) : value_(std::move(v)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    template <class T> bool Is() const { return std::holds_alternative<T>(value_); }
    // The value as T; throws std::bad_variant_access when it holds another kind.
    template <class T> const T& As() const { return std::get<T>(value_); }
    // The value as T, or null when it holds another kind.
    template <class T> const T* If() const { return std::get_if<T>(&value_); }
    const Value& Get() const { return value_; }

    // Floats compare as values (NaN equals NaN, +0 equals -0); groups element by element.
    bool operator==(const Operand& other) const;

private:
    Value value_;
};

} // namespace Qel::Formats
