// The soak run's key presses; the draws of a roll come in a fixed order so that seeded runs
// repeat.
#include "game/tools/SoakKeys.h"

#include "engine/core/Random.h"
#include "engine/platform/Input.h"

namespace Qel::Game::Tools {

SoakKeys::SoakKeys(std::int32_t seed) : Random(std::make_unique<Engine::Random>(seed)) {}

SoakKeys::SoakKeys(std::unique_ptr<Engine::RandomSource> random) : Random(std::move(random)) {}

void SoakKeys::Roll(float t) {
    Held.clear();
    RolledAt = t;
    NextRoll = t + 0.2f + 1.3f * static_cast<float>(Random->NextDouble());
    if (auto i = Random->Next(6); i >= 0 && i < 5) Held.insert(Moves[static_cast<std::size_t>(i)]);
    if (auto j = Random->Next(3); j >= 0 && j < 2) Held.insert(Turns[static_cast<std::size_t>(j)]);
    if (Random->NextDouble() < 0.3) Held.insert(Engine::Key::Turbo);
    if (Random->NextDouble() < 0.4) Held.insert(Engine::Key::Fire);
    if (Random->NextDouble() < 0.1) Held.insert(Engine::Key::Jump);
    if (Random->NextDouble() < 0.25) {
        Tapping = true;
        auto k = Random->Next(6);
        TapKey = Taps[static_cast<std::size_t>(k >= 0 && k < 6 ? k : 0)];
    } else {
        Tapping = false;
        TapKey = Engine::Key::Forward;
    }
}

void SoakKeys::Hold(Engine::Input& input, float t) {
    // A NaN time never passes the comparison, so a run with a broken clock keeps its last roll.
    if (t >= NextRoll) Roll(t);
    for (auto key : All) {
        bool down = Held.contains(key) || (Tapping && key == TapKey && t < RolledAt + 0.1f);
        if (down)
            input.TestHeld.insert(key);
        else
            input.TestHeld.erase(key);
    }
}

void SoakKeys::PressMenu(Engine::Input& input, float t) {
    if (!(t >= NextMenu)) return;
    NextMenu = t + 0.3f;
    auto i = Random->Next(static_cast<std::int32_t>(MenuKeys.size()));
    input.MenuPressed.insert(MenuKeys[static_cast<std::size_t>(i >= 0 && i < 8 ? i : 0)]);
    input.AnyPressed = true;
}

} // namespace Qel::Game::Tools
