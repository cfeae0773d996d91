// Rays through the level's worlds: so far nothing is hit.
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

std::optional<ScriptRuntime::RayHit> ScriptRuntime::Raycast(Engine::Vector3, Engine::Vector3) {
    return std::nullopt;
}

std::optional<ScriptRuntime::RayHit> ScriptRuntime::RayIn(const std::string&, Engine::Vector3, Engine::Vector3) {
    return std::nullopt;
}

} // namespace Qel::Game::Scripts
