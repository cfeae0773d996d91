#pragma once
// Angle and vector helpers shared by the script runtime and the sound mixer's positioning.
// Angles are degrees; 0 looks along +x and 90 along +y.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/core/Math.h"
#include "formats/Box.h"
#include "formats/scripts/Operand.h"

namespace Qel::Game::Scripts {

class ScriptMath {
public:
    ScriptMath() = delete;

    // x - floor(x / 360) x 360: in [0, 360).
    static float Wrap360(float degrees);
    // x - floor((x + 180) / 360) x 360: in [-180, 180).
    static float WrapAngle(float degrees);
    // (cos a, sin a).
    static Engine::Vector2 FromAngle(float degrees);
    // The 2-D vector turned counter-clockwise by the angle.
    static Engine::Vector2 Rotated(Engine::Vector2 v, float degrees);
    // The distance of the x and y parts of two points.
    static float Distance2D(Engine::Vector3 a, Engine::Vector3 b);
    // x plus 0.49999997 with the sign of x, truncated toward zero; saturates at both ends of
    // the 32-bit range and gives 0 for NaN.
    static std::int32_t Round(float x);

    // Operand conversions. A float unchanged and an integer as a float; anything else 0.
    static float F(const Formats::Operand& operand);
    // An integer unchanged and a float truncated toward zero (saturating, NaN 0); anything
    // else 0.
    static std::int32_t I(const Formats::Operand& operand);
    // The operand's list, or an empty list when it is not one.
    static const Formats::OperandGroup& L(const Formats::Operand& operand);
    // The operand at index i of a list; an empty operand past its end, so that damaged
    // bytecode never reads out of range.
    static const Formats::Operand& At(const Formats::OperandGroup& list, std::size_t i);
    static float F(const Formats::OperandGroup& list, std::size_t i) { return F(At(list, i)); }
    static std::int32_t I(const Formats::OperandGroup& list, std::size_t i) { return I(At(list, i)); }
    static const Formats::OperandGroup& L(const Formats::OperandGroup& list, std::size_t i) { return L(At(list, i)); }
    // (F of entries i, i + 1 and i + 2).
    static Engine::Vector3 V(const Formats::OperandGroup& list, std::size_t i);

    // Boxes: on every axis b.Max > a.Min and a.Max > b.Min (touching is not intersecting).
    static bool Intersects(const Formats::Box& a, const Formats::Box& b);
    // Min <= p <= Max on every axis.
    static bool Contains(const Formats::Box& box, Engine::Vector3 p);
    static Formats::Box Grow(const Formats::Box& box, float distance);
    // Where the segment enters the box (the slab test over [0, 1]), or none when it misses;
    // the start itself when it begins inside.
    static std::optional<Engine::Vector3> SegmentEntry(const Formats::Box& box, Engine::Vector3 from,
                                                      Engine::Vector3 to);

    // The vector turned about the vertical axis by the angle, counter-clockwise seen from
    // above: x' = x cos a - y sin a, y' = x sin a + y cos a, z unchanged.
    static Engine::Vector3 RotatedZ(Engine::Vector3 v, float degrees);
    // The same by the cosine and sine of the angle, for many points turned alike.
    static Engine::Vector3 RotatedZ(Engine::Vector3 v, float c, float s) { return {v.X * c - v.Y * s, v.X * s + v.Y * c, v.Z}; }

    // The value stepped toward the target by at most step: the target itself when it lies
    // within step, else value + sign(target - value) x step.
    static float MoveToward(float value, float target, float step);
    // 1, -1 or 0 with the sign of x.
    static float Sign(float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; }
};

} // namespace Qel::Game::Scripts
