#pragma once
// The ride and bomber test of a capture run, stepped by the level play screen each fixed step;
// it does nothing without its options.
#include <cstdint>

#include "game/play/ViewerOptions.h"
#include "game/scripts/Rides.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Game::Player {
class Vuzo;
}
namespace Qel::Game::Scripts {
class ScriptRuntime;
}

namespace Qel::Game::Tools {

class RideTest {
public:
    explicit RideTest(Play::ViewerOptions options) : Options(std::move(options)) {}

    // One step at play time t: nothing before the delay, then the set-up once and the bomber
    // test every step.
    void Step(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Engine::Input& input, float t);
    // The set-up: the teleport, the kill and the walker mount of the options.
    void Start(Scripts::ScriptRuntime& runtime);
    // The bomber test: the hit on the bomber's shed, the placement on the bomber once it is
    // ridden, and for the drop test the held fire of the first two unlocked steps.
    void StepBomber(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Engine::Input& input, float t,
                    Play::BomberTest test);
    // The ride lines of the profile block.
    static void Report(const Scripts::ScriptRuntime& runtime);

    // The object bit that marks a ridden walker or bomber, and the one that locks a bomber.
    static constexpr std::int32_t RiddenFlag = Scripts::Rides::FlagRideable;
    static constexpr std::int32_t LockedFlag = Objects::QelObject::FlagLocked;

    Play::ViewerOptions Options;
    std::int32_t FireCountdown = -1; // the drop test's bomb-release countdown
    bool Started = false;
    bool StrikeHit = false;
    bool Placed = false;
};

} // namespace Qel::Game::Tools
