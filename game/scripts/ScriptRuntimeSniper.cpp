// The sniper rifle's shot and target: so far every shot may be fired and nothing is aimed at.
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

bool ScriptRuntime::FireSniper(std::int32_t) {
    return true;
}

void ScriptRuntime::UpdateSniperTarget() {}

} // namespace Qel::Game::Scripts
