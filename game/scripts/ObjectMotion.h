#pragma once
// Moves a script object once a tick by what its script set: speed, paths, gravity, pushes
// and collisions.
#include "engine/core/Math.h"

namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class ObjectMotion {
public:
    explicit ObjectMotion(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // One tick of the object's motion; called after its script ran.
    void Update(Objects::QelObject& obj);
    // Starts a walk or flight to the object's MoveDestination (the movers' planning; it does
    // nothing yet).
    void PlanMove(Objects::QelObject& obj);
    // The formation slot of the offset, in the frame of the leader's yaw.
    static Engine::Vector3 FormationPosition(const Objects::QelObject& leader, Engine::Vector3 offset);

private:
    ScriptRuntime* runtime_;
};

} // namespace Qel::Game::Scripts
