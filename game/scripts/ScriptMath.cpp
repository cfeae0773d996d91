/*
 * Implements ScriptMath's stateless helpers: wrapping and turning angles, and reading script
 * operands. Missing or mistyped operands fall back to 0 or an empty list instead of failing. Also
 * box tests and stepping a value toward a target.
 */
#include "game/scripts/ScriptMath.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"

namespace Qel::Game::Scripts {

using Engine::Vector2;
using Engine::Vector3;
using Formats::Operand;
using Formats::OperandGroup;

float ScriptMath::Wrap360(float degrees) {
    // Example: -30 gives -30 - (-1) x 360 = 330, and 720 gives 0.
    return degrees - std::floor(degrees / 360.0f) * 360.0f;
}

float ScriptMath::WrapAngle(float degrees) {
    // Example: 190 gives 190 - 1 x 360 = -170, and 180 itself maps to -180.
    return degrees - std::floor((degrees + 180.0f) / 360.0f) * 360.0f;
}

Vector2 ScriptMath::FromAngle(float degrees) {
    const float a = Engine::Radians(degrees);
    return {std::cos(a), std::sin(a)};
}

Vector2 ScriptMath::Rotated(Vector2 v, float degrees) {
    const float a = Engine::Radians(degrees);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.X * c - v.Y * s, v.X * s + v.Y * c};
}

float ScriptMath::Distance2D(Vector3 a, Vector3 b) {
    const float dx = a.X - b.X;
    const float dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

std::int32_t ScriptMath::Round(float x) {
    // Adding 0.49999997 rather than 0.5 keeps the float just below one half at 0: 0.49999997
    // becomes 0.99999994 and truncates to 0. 2.5 still sums in float to 3, and -2.5 to -3.
    return Engine::SaturatingInt(x + std::copysign(0.49999997f, x));
}

float ScriptMath::F(const Operand& operand) {
    if (const float* f = operand.If<float>()) return *f;
    if (const std::int32_t* i = operand.If<std::int32_t>()) return static_cast<float>(*i);
    return 0.0f;
}

std::int32_t ScriptMath::I(const Operand& operand) {
    if (const std::int32_t* i = operand.If<std::int32_t>()) return *i;
    if (const float* f = operand.If<float>()) return Engine::SaturatingInt(*f);
    return 0;
}

const OperandGroup& ScriptMath::L(const Operand& operand) {
    // A function-local static, so the returned reference stays valid after the call.
    static const OperandGroup empty;
    if (const OperandGroup* list = operand.If<OperandGroup>()) return *list;
    return empty;
}

const Operand& ScriptMath::At(const OperandGroup& list, std::size_t i) {
    static const Operand none;
    return i < list.size() ? list[i] : none;
}

Vector3 ScriptMath::V(const OperandGroup& list, std::size_t i) {
    // Missing entries read as 0: a two-entry list gives z = 0.
    return {F(list, i), F(list, i + 1), F(list, i + 2)};
}

bool ScriptMath::Intersects(const Formats::Box& a, const Formats::Box& b) {
    return b.Max.X > a.Min.X && a.Max.X > b.Min.X && b.Max.Y > a.Min.Y && a.Max.Y > b.Min.Y && b.Max.Z > a.Min.Z &&
           a.Max.Z > b.Min.Z;
}

bool ScriptMath::Contains(const Formats::Box& box, Vector3 p) {
    return box.Min.X <= p.X && p.X <= box.Max.X && box.Min.Y <= p.Y && p.Y <= box.Max.Y && box.Min.Z <= p.Z &&
           p.Z <= box.Max.Z;
}

Formats::Box ScriptMath::Grow(const Formats::Box& box, float distance) {
    const Vector3 d{distance, distance, distance};
    return {box.Min - d, box.Max + d};
}

std::optional<Vector3> ScriptMath::SegmentEntry(const Formats::Box& box, Vector3 from, Vector3 to) {
    const Vector3 d = to - from;
    float start = 0.0f;
    float end = 1.0f;
    const float mins[3] = {box.Min.X, box.Min.Y, box.Min.Z};
    const float maxs[3] = {box.Max.X, box.Max.Y, box.Max.Z};
    const float origins[3] = {from.X, from.Y, from.Z};
    const float deltas[3] = {d.X, d.Y, d.Z};
    for (int axis = 0; axis < 3; ++axis) {
        // Parallel to this slab, the segment misses unless its start lies within it.
        if (deltas[axis] == 0.0f) {
            if (!(mins[axis] <= origins[axis] && origins[axis] <= maxs[axis])) return std::nullopt;
            continue;
        }
        const float t1 = (mins[axis] - origins[axis]) / deltas[axis];
        const float t2 = (maxs[axis] - origins[axis]) / deltas[axis];
        // Narrows [start, end] to the part inside every slab. Because start begins at 0, a segment
        // starting inside returns its own start. Example: (-1, 0, 0) to (1, 0, 0) against the box
        // (0, 0, 0)-(1, 1, 1). x gives [0.5, 1], and y and z are parallel and inside, so the entry
        // is (0, 0, 0).
        start = std::max(start, std::min(t1, t2));
        end = std::min(end, std::max(t1, t2));
        if (end < start) return std::nullopt;
    }
    return from + d * start;
}

Engine::Vector3 ScriptMath::RotatedZ(Engine::Vector3 v, float degrees) {
    const float a = Engine::Radians(degrees);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return RotatedZ(v, c, s);
}

float ScriptMath::MoveToward(float value, float target, float step) {
    // Example: value 3, target 10, step 4 gives 7; the next call, from 7, gives 10 since 3 <= 4.
    if (std::fabs(target - value) <= step) return target;
    return target > value ? value + step : value - step;
}

} // namespace Qel::Game::Scripts
