#include "game/scripts/SniperRounds.h"

#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

void SniperRounds::Update(float) {
    (void)runtime_;
}

Engine::Matrix4x4 SniperRounds::TransformOf(const Objects::QelObject& visual, float) const {
    return visual.Transform();
}

} // namespace Qel::Game::Scripts
