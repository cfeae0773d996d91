#pragma once
// The player character drawn as the game's sprite animations.
#include <optional>

namespace Qel::Game::Player {

class VuzoSprite {
public:
    // The pull toward the camera that keeps a sprite at depth d in front of the floor it
    // stands on: (floor depth / d) x 0.98 clamped to 0.1 .. 1 when a floor depth is given,
    // else 1.
    static float InFront(float depth, std::optional<float> floorDepth);
};

} // namespace Qel::Game::Player
