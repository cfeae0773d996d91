#include "game/scripts/ScriptMath.h"

#include <cmath>

namespace Qel::Game::Scripts {

Engine::Vector3 ScriptMath::RotatedZ(Engine::Vector3 v, float degrees) {
    const float a = Engine::Radians(degrees);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.X * c - v.Y * s, v.X * s + v.Y * c, v.Z};
}

} // namespace Qel::Game::Scripts
