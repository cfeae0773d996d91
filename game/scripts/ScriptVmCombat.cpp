// The opcode rows of combat, effects, sound and the player.
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

void ScriptVm::RegisterCombatRows() {}

} // namespace Qel::Game::Scripts
