#pragma once
// The cheat words typed during play: the level play screen feeds every typed character,
// upper-cased; the end of the last characters typed is compared with two words of capital
// letters (13 and 15 letters, exact case).
#include <string>
#include <string_view>

namespace Qel::Game::Flow {

class Settings;
class GameState;

class Cheats {
public:
    enum class Cheat { None = 0, Gore = 1, DebugKeys = 2 };

    // The word that flips the gore setting (matched at the end of what was typed); a setting of
    // the build.
    static constexpr std::string_view GoreWord = QEL_GORE_WORD;
    // The word that flips the debug keys (matched only as the whole 15-character buffer); a
    // setting of the build.
    static constexpr std::string_view DebugWord = QEL_DEBUG_WORD;
    static constexpr std::size_t Keep = 15;

    Cheats(Flow::Settings& settings, Flow::GameState& state, std::string initial = {});

    Cheat Type(char c);

    const std::string& Typed() const { return typed_; }

private:
    Flow::Settings* settings_;
    Flow::GameState* state_;
    std::string typed_;
};

} // namespace Qel::Game::Flow
