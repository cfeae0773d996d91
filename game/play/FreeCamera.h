#pragma once
// The developer's free-fly camera of the Fly action, which replaces the player while it is on
// (the player's yaw convention: from +x toward +y). Only its shape exists yet: it does not move
// until the free camera itself is built.
#include "engine/core/Math.h"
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

    // Once per game step while flying.
    void Update(Engine::Input& input, float dt);
    Engine::Vector3 Forward() const;
    Engine::Render::View View(float aspect) const;
};

} // namespace Qel::Game::Play
