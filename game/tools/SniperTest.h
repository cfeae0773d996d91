#pragma once
// The sniper and air-strike test of a capture run, stepped by the level play screen each fixed
// step; it does nothing without its options.
#include <optional>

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

class SniperTest {
public:
    explicit SniperTest(Play::ViewerOptions options) : Options(std::move(options)) {}

    // One step at play time t.
    void Step(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Engine::Input& input, float t);

    Play::ViewerOptions Options;
    bool StrikePlayed = false;
    std::optional<float> SniperSince; // the play time sniper mode was entered
};

} // namespace Qel::Game::Tools
