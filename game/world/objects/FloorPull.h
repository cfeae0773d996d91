#pragma once
// Keeps the ridden board from sinking into the arena floor on screen: when parts of the
// model's box lie behind the floor as the eye sees them, the model's transform is scaled about
// the eye so that the box is brought in front of the floor. A scale about the eye leaves the
// model's projection unchanged and only brings it nearer.
#include "engine/core/Math.h"

namespace Qel::Game::Collision {
class ArenaSpace;
}

namespace Qel::Game::Objects {

class QelObject;

class FloorPull {
public:
    // The transform (row-vector convention) followed by the scale about the eye that puts the
    // 18 probes of the model's box (a 3 x 3 grid on its bottom face and on its top face) in
    // front of the floor crossings between the eye and them; the transform itself when no probe
    // lies behind the floor or the object has no model.
    static Engine::Matrix4x4 Of(const QelObject& object, const Engine::Matrix4x4& transform, Engine::Vector3 eye,
                                Engine::Vector3 forward, Collision::ArenaSpace& space);
};

} // namespace Qel::Game::Objects
