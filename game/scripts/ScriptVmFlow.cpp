// The opcode rows of control flow and conditions.
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

void ScriptVm::RegisterFlowRows() {}

} // namespace Qel::Game::Scripts
