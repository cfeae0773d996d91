// The opcode rows of objects and spawning.
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

void ScriptVm::RegisterObjectRows() {}

} // namespace Qel::Game::Scripts
