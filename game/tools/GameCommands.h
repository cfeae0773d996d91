#pragma once
// The game side of the console commands: the menu context, the campaign state, the current
// level's console target (none outside level play), an event for the game loop to handle in
// place of the screen's, and the time scale of the frame time handed to the screen.
#include <functional>

#include "game/flow/Event.h"

namespace Qel::Game::Menu {
class Ui;
}
namespace Qel::Game::Flow {
class GameState;
}

namespace Qel::Game::Tools {

class LevelCommands;

class GameCommands {
public:
    using LevelTarget = std::function<LevelCommands*()>;

    GameCommands(Menu::Ui& ui, Flow::GameState& state, LevelTarget level)
        : Ui(ui), State(state), Level(std::move(level)) {}

    Menu::Ui& Ui;
    Flow::GameState& State;
    LevelTarget Level;
    Flow::Event PendingEvent = Flow::Event::None; // taken by the game loop after the screen's frame
    float TimeScale = 1;
};

} // namespace Qel::Game::Tools
