#pragma once
// The sniper rifle's rounds in flight, each followed by its own camera.
namespace Qel::Game::Scripts {

class ScriptRuntime;

class SniperRounds {
public:
    explicit SniperRounds(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // Moves the rounds on by the given number of ticks.
    void Update(float ticks);

private:
    ScriptRuntime* runtime_;
};

} // namespace Qel::Game::Scripts
