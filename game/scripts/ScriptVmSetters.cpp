// The opcode rows of setters and animation.
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

void ScriptVm::RegisterSetterRows() {}

} // namespace Qel::Game::Scripts
