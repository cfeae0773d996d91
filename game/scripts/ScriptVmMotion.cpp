// The opcode rows of motion and aim.
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

void ScriptVm::RegisterMotionRows() {}

} // namespace Qel::Game::Scripts
