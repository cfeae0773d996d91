#pragma once
// The bomber ride: the plane the player character flies, seen from its bomb sight.
#include <cstdint>
#include <optional>

#include "game/play/hud/BomberSight.h"

namespace Qel::Game::Scripts {

class Bomber {
public:
    // The height of the view above the plane; the ridden object is hidden once it is 0.
    float ViewHeight = 0;
    // Bombs left, 0 to 10.
    std::int32_t Bombs = 10;

    // The bomb sight for the head-up display: none while the ride is locked.
    std::optional<Hud::BomberSight> Shown() const { return std::nullopt; }
};

} // namespace Qel::Game::Scripts
