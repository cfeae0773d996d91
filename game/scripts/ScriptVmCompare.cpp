// The opcode rows of comparisons, variables and flags.
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

void ScriptVm::RegisterCompareRows() {}

} // namespace Qel::Game::Scripts
