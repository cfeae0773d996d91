#include "game/play/player/VuzoSprite.h"

#include "engine/core/Numbers.h"

namespace Qel::Game::Player {

float VuzoSprite::InFront(float depth, std::optional<float> floorDepth) {
    if (!floorDepth) return 1.0f;
    return Engine::Clamp(*floorDepth / depth * 0.98f, 0.1f, 1.0f);
}

} // namespace Qel::Game::Player
