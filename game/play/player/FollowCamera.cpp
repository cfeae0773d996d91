#include "game/play/player/FollowCamera.h"

#include "game/play/player/CameraMath.h"
#include "game/play/player/Vuzo.h"

namespace Qel::Game::Player {

void FollowCamera::Update(Vuzo&, float, Engine::Input&, float) {}

void FollowCamera::MouseLook(Vuzo&, Engine::Input&) {}

void FollowCamera::Blend(const Vuzo&, Engine::Vector3, float, float) {}

Engine::Render::View FollowCamera::View(float aspect) const {
    return CameraMath::View(CameraPosition, CameraForward, CameraUp, CameraMath::KeepWidth(71.5f, aspect), aspect,
                            0.5f, 20000.0f);
}

Engine::Render::View FollowCamera::SniperView(const Vuzo& vuzo, float aspect) {
    const Engine::Vector3 forward{0, 1, 0};
    return CameraMath::View(vuzo.Position, forward, {0, 0, 1}, CameraMath::KeepWidth(71.5f, aspect), aspect, 0.5f,
                            20000.0f);
}

} // namespace Qel::Game::Player
