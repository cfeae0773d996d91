#include "game/scripts/ScriptMath.h"

#include <cmath>

namespace Qel::Game::Scripts {

Engine::Vector3 ScriptMath::RotatedZ(Engine::Vector3 v, float degrees) {
    const float a = Engine::Radians(degrees);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.X * c - v.Y * s, v.X * s + v.Y * c, v.Z};
}

float ScriptMath::MoveToward(float value, float target, float step) {
    if (std::fabs(target - value) <= step) return target;
    return target > value ? value + step : value - step;
}

} // namespace Qel::Game::Scripts
