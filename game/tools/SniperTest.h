#pragma once
// The sniper and air-strike test of a capture run, stepped by the level play screen each fixed
// step; it does nothing without its options.
#include <optional>
#include <string_view>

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

    // Reads "zoom[,pitch]" with empty parts dropped: zoom 1 and pitch 0 when left out. Throws
    // std::invalid_argument naming the part that is not a decimal.
    static Play::SniperSetup Setup(std::string_view text);

    // One step at play time t.
    void Step(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Engine::Input& input, float t);

    Play::ViewerOptions Options;
    bool StrikePlayed = false;
    std::optional<float> SniperSince; // the play time sniper mode was entered
};

} // namespace Qel::Game::Tools
