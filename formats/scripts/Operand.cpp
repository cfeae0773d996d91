/*
 * Two Operands are equal only when they hold the same alternative. Floats compare through
 * Engine::FloatEq, and every other alternative through the variant's own equality.
 */
#include "formats/scripts/Operand.h"

#include "engine/core/Records.h"

namespace Qel::Formats {

bool Operand::operator==(const Operand& other) const {
    if (value_.index() != other.value_.index()) return false;
    if (const float* f = If<float>()) return Engine::FloatEq(*f, other.As<float>());
    return value_ == other.value_;
}

} // namespace Qel::Formats
