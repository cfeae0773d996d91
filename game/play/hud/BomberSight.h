#pragma once
// What the bomb sight shows: the cross's position in the 600 x 360 display space (origin top
// left) and the bombs left.
#include <cstdint>

#include "engine/core/Math.h"

namespace Qel::Game::Hud {

struct BomberSight {
    Engine::Vector2 Offset;
    std::int32_t Bombs = 0;
    bool operator==(const BomberSight&) const = default;
};

} // namespace Qel::Game::Hud
