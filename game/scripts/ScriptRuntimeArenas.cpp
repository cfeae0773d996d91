// The arena operations of the runtime that the portals and triggers fill in: so far none of
// them changes anything.
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

void ScriptRuntime::ShowArena(const std::string&) {}

void ScriptRuntime::TeleportVuzo(const std::string&, Engine::Vector3, float) {}

std::string ScriptRuntime::CrossedArena(const std::string&, Engine::Vector3, Engine::Vector3) {
    return {};
}

void ScriptRuntime::CheckTriggers() {}

std::string ScriptRuntime::BetaArena() {
    return {};
}

void ScriptRuntime::FindConnections() {}

} // namespace Qel::Game::Scripts
