#include "game/scripts/Effects.h"

#include "engine/core/Numbers.h"

namespace Qel::Game::Scripts {

std::int32_t Effects::Effect::Frame() const {
    // FrameCount is at least 1 for every effect made; a smaller one shows frame 0 instead of
    // taking a remainder by zero.
    if (FrameCount < 1) return 0;
    std::int32_t step = Engine::SaturatingInt(Time * FrameRate) % FrameCount;
    return Engine::Clamp(FrameCount - 1 - step, 0, FrameCount - 1);
}

bool Effects::HasEffects(const std::string& arena) const {
    for (const std::unique_ptr<Effect>& effect : Live)
        if (!effect->Removed && effect->Arena == arena) return true;
    return false;
}

void Effects::Update(float) {
    (void)random_;
}

void Effects::SpawnTrail(const std::string&, Engine::Vector3) {}

void Effects::SpawnDrop(const std::string&, Engine::Vector3, Engine::Vector3, float) {}

} // namespace Qel::Game::Scripts
