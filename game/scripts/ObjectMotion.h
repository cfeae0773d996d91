#pragma once
// Moves a script object once a tick by what its script set: speed, paths, gravity, pushes
// and collisions.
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

private:
    ScriptRuntime* runtime_;
};

} // namespace Qel::Game::Scripts
