// The opcode rows of world and arenas.
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

void ScriptVm::RegisterWorldRows() {}

} // namespace Qel::Game::Scripts
