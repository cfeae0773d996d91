#pragma once
// The developer's free-fly camera of the Fly action, which replaces the player while it is on
// (the player's yaw convention: from +x toward +y; a positive pitch looks up). It turns with the
// look input and flies along its own axes, faster with Turbo.
#include "engine/core/Math.h"
#include "engine/platform/InputKeys.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine {
class Input;
}

namespace Qel::Game::Play {

class FreeCamera {
public:
    float Yaw = 0;
    float Pitch = 0;
    Engine::Vector3 Position;

    // Once per game step while flying: turns by the look input (the pitch within +-89
    // degrees) and moves by the held keys, 60 units a second along each axis, 240 with Turbo.
    // The wheel does not zoom while flying.
    void Update(Engine::Input& input, float dt);
    Engine::Vector3 Forward() const;
    Engine::Render::View View(float aspect) const;

    // 1 when only plus is held, -1 when only minus is, else 0.
    static float Axis(const Engine::Input& input, Engine::Key plus, Engine::Key minus);
};

} // namespace Qel::Game::Play
