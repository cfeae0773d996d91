#pragma once
// The third-person camera that follows the player character. Only its shape exists yet: the
// fields the play screen sets and reads, and the calls it makes each step and frame; it stays
// where it was made until the follow camera itself is built.
#include <algorithm>
#include <functional>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Game::Collision {
class ArenaSpace;
}

namespace Qel::Game::Player {

class Vuzo;

class FollowCamera {
public:
    // The camera point moved from `from` toward `to`, clipped by camera-blocking objects.
    using Clip = std::function<Engine::Vector3(Engine::Vector3 from, Engine::Vector3 to)>;

    explicit FollowCamera(Collision::ArenaSpace* space) : space_(space) {}

    Clip ClipView;
    float Pitch = 4;
    float LookOffset = 0;
    float Shake = 0;
    Engine::Vector3 CameraPosition;
    Engine::Vector3 CameraForward{0, 1, 0};
    Engine::Vector3 CameraUp{0, 0, 1};
    Engine::Vector3 CameraRight{1, 0, 0};

    // Once per game step.
    void Update(Vuzo& vuzo, float pitchGoal, Engine::Input& input, float dt);
    // Once per drawn frame, before the steps.
    void MouseLook(Vuzo& vuzo, Engine::Input& input);
    // The script runtime's shake: the larger of the two.
    void RaiseShake(float amount) { Shake = std::max(Shake, amount); }
    // The camera for a frame drawn at a fraction of the step.
    void Blend(const Vuzo& vuzo, Engine::Vector3 position, float yaw, float fraction);
    Engine::Render::View View(float aspect) const;
    // The sniper scope's view from the player character.
    static Engine::Render::View SniperView(const Vuzo& vuzo, float aspect);

private:
    [[maybe_unused]] Collision::ArenaSpace* space_;
};

} // namespace Qel::Game::Player
