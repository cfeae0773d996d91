#pragma once
// The ride and bomber test of a capture run, stepped by the level play screen each fixed step;
// it does nothing without its options.
#include <cstdint>

#include "game/play/ViewerOptions.h"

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

    // One step at play time t.
    void Step(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Engine::Input& input, float t);

    Play::ViewerOptions Options;
    std::int32_t FireCountdown = -1; // the drop test's bomb-release countdown
    bool Started = false;
    bool StrikeHit = false;
    bool Placed = false;
};

} // namespace Qel::Game::Tools
