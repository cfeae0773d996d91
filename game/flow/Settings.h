#pragma once
// The player's configuration, read from and written to "settings.cfg". Each field bears its
// key in the file as its name.
#include <string_view>

#include "game/flow/Difficulty.h"

namespace Qel::Game::Flow {

// The look of the game.
enum class Graphics { Original = 0, Enhanced = 1 };

std::string_view ToString(Graphics v);

class Settings {
public:
    Flow::Graphics graphics = Flow::Graphics::Original;
    // Any whole number is kept, also one that names no member.
    Flow::Difficulty difficulty = Flow::Difficulty::Normal;
    bool gore = true;
};

} // namespace Qel::Game::Flow
