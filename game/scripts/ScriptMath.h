#pragma once
// Angle and vector helpers shared by the script runtime and the sound mixer's positioning.
// Angles are degrees; 0 looks along +x and 90 along +y.
#include "engine/core/Math.h"

namespace Qel::Game::Scripts {

class ScriptMath {
public:
    ScriptMath() = delete;

    // The vector turned about the vertical axis by the angle, counter-clockwise seen from
    // above: x' = x cos a - y sin a, y' = x sin a + y cos a, z unchanged.
    static Engine::Vector3 RotatedZ(Engine::Vector3 v, float degrees);

    // The value stepped toward the target by at most step: the target itself when it lies
    // within step, else value + sign(target - value) x step.
    static float MoveToward(float value, float target, float step);
};

} // namespace Qel::Game::Scripts
