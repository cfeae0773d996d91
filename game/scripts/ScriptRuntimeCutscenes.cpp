// Cutscenes: so far a cutscene tick moves nothing.
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

void ScriptRuntime::CutsceneTick() {}

} // namespace Qel::Game::Scripts
