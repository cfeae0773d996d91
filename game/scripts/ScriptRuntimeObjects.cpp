// Making, removing and sounding the objects, and the level's models and textures: so far
// nothing is made, removed or played.
#include "game/scripts/ScriptRuntime.h"

#include "formats/Model.h"

namespace Qel::Game::Scripts {

QelObject* ScriptRuntime::Spawn(const QelObject&, const std::string&, Engine::Vector3, float, std::int32_t,
                                std::int32_t, Spawning) {
    return nullptr;
}

void ScriptRuntime::Remove(QelObject&) {}

void ScriptRuntime::SpawnDtiAliens(const std::string&) {}

Formats::Box ScriptRuntime::GetWorldBounds(const QelObject& obj, std::optional<Formats::Box>) {
    return {obj.Position, obj.Position};
}

std::int32_t ScriptRuntime::PlayOn(const std::string&, QelObject&, Audio::SoundMixer::Start, Engine::Vector3) {
    return 0;
}

void ScriptRuntime::CollectPickups() {}

std::span<const Collision::Solid> ScriptRuntime::SolidsWithin(const Formats::Box&) {
    solidsBuffer_.clear();
    return solidsBuffer_;
}

std::optional<Engine::Vector3> ScriptRuntime::KeeperAt(const QelObject&) {
    return std::nullopt;
}

std::int32_t ScriptRuntime::TextureFrames(const std::string&, const std::string&) {
    return 0;
}

std::vector<std::shared_ptr<const Formats::Model>> ScriptRuntime::LevelModels() {
    return {};
}

void ScriptRuntime::PreparePoses() {}

} // namespace Qel::Game::Scripts
