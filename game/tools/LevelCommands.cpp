#include "game/tools/LevelCommands.h"

#include "game/world/level/LevelData.h"

namespace Qel::Game::Tools {

Placement LevelCommands::Where() const {
    // The arena, position and yaw come from the player character once he exists.
    Placement where;
    where.Level = Level->Level;
    return where;
}

} // namespace Qel::Game::Tools
