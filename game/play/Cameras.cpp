// The cutscene and free cameras as the play screen uses them so far: their views are built
// from where they are; neither moves yet.
#include <cmath>

#include "engine/core/Numbers.h"
#include "game/play/CutsceneCamera.h"
#include "game/play/FreeCamera.h"
#include "game/play/player/CameraMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Play {

using Player::CameraMath;

bool CutsceneCamera::Active(const Scripts::ScriptRuntime& runtime) {
    return runtime.CutsceneKind != 0 && runtime.CutsceneEye != Engine::Vector3{};
}

void CutsceneCamera::Update(const Scripts::ScriptRuntime&) {}

void CutsceneCamera::Blend(float) {}

Engine::Render::View CutsceneCamera::View(float aspect) const {
    return CameraMath::View(Position, Forward, Up, CameraMath::KeepWidth(71.5f, aspect), aspect, 0.5f, 20000.0f);
}

void FreeCamera::Update(Engine::Input&, float) {}

Engine::Vector3 FreeCamera::Forward() const {
    const float yaw = Yaw * (3.1415927f / 180.0f);
    const float pitch = Pitch * (3.1415927f / 180.0f);
    return {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
}

Engine::Render::View FreeCamera::View(float aspect) const {
    return CameraMath::View(Position, Forward(), {0, 0, 1}, CameraMath::KeepWidth(60.0f, aspect), aspect, 0.5f,
                            20000.0f);
}

} // namespace Qel::Game::Play
