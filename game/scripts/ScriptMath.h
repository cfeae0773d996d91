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
};

} // namespace Qel::Game::Scripts
