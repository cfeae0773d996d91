// Triangle groups, the chain gun, the town's flattening and the boss bar: so far nothing is
// hit, flattened or shown.
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

std::int32_t ScriptRuntime::HitGroup(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

void ScriptRuntime::FlattenTown() {}

void ScriptRuntime::UpdateBar() {}

std::pair<std::int32_t, std::int32_t> ScriptRuntime::GetBar() const {
    return {0, 0};
}

void ScriptRuntime::FireChainGun() {}

void ScriptRuntime::FanSpark(const std::string&, Engine::Vector3) {}

std::shared_ptr<const Scripts::Debris::Group> ScriptRuntime::GroupFacets(const std::string&, std::int32_t) {
    return nullptr;
}

Engine::Vector3 ScriptRuntime::ClipView(Engine::Vector3, Engine::Vector3 to) {
    return to;
}

} // namespace Qel::Game::Scripts
