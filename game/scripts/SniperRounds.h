#pragma once
// The sniper rifle's rounds in flight, each followed by its own camera.
#include <cstdint>

namespace Qel::Game::Scripts {

class ScriptRuntime;

class SniperRounds {
public:
    explicit SniperRounds(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // Moves the rounds on by the given number of ticks.
    void Update(float ticks);
    // Hands the path to the last mortar round that touched the level, while it still flies
    // without one (until the guided mortar is built, nothing).
    void GuideLastMortar(std::int32_t /*path*/) {}

private:
    ScriptRuntime* runtime_;
};

} // namespace Qel::Game::Scripts
