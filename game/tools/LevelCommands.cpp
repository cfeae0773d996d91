#include "game/tools/LevelCommands.h"

#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Tools {

Placement LevelCommands::Where() const {
    Placement where;
    where.Level = Level->Level;
    where.Arena = Runtime->CurrentArena;
    where.Position = Vuzo->Position;
    where.Yaw = Vuzo->Yaw;
    return where;
}

} // namespace Qel::Game::Tools
