#pragma once
// The level side of the console commands, built by the level play screen for every level.
#include <functional>
#include <string>

#include "game/tools/Placement.h"
#include "game/tools/mods/ModReport.h"

namespace Qel::Game::Player {
class Vuzo;
}
namespace Qel::Game::Scripts {
class ScriptRuntime;
}
namespace Qel::Game::Level {
class LevelData;
}
namespace Qel::Game::Collision {
class ArenaSpace;
}

namespace Qel::Game::Tools {

class LevelCommands {
public:
    // Writes a mid-level saved game under the given name; true when written.
    using SaveCallback = std::function<bool(const std::string&)>;

    LevelCommands(const Game::Level::LevelData& level, Game::Player::Vuzo& vuzo, Game::Scripts::ScriptRuntime& runtime,
                  Game::Collision::ArenaSpace& collision, SaveCallback saveSlot, Game::Mods::ModReport mods)
        : Level(&level), Vuzo(&vuzo), Runtime(&runtime), Collision(&collision), SaveSlot(std::move(saveSlot)),
          Mods(std::move(mods)) {}

    // Where the player character is.
    Placement Where() const;

    const Game::Level::LevelData* Level;
    Game::Player::Vuzo* Vuzo;
    Game::Scripts::ScriptRuntime* Runtime;
    Game::Collision::ArenaSpace* Collision;
    SaveCallback SaveSlot;
    Game::Mods::ModReport Mods;
};

} // namespace Qel::Game::Tools
