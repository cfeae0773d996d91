#pragma once
// The air-strike cockpit scene that the air strike and the scripts play: the plane turning
// slowly under its own camera while its animation runs.
#include <string_view>
#include <utility>

#include "engine/core/Math.h"
#include "engine/core/Signal.h"

namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class StrikeScene {
public:
    // Which plane flies: the plane with its pilot, or the plane alone (the dive).
    enum class Plane { WithPilot = 0, Only = 1 };
    // Who starts the scene: the air strike, or a script's special event.
    enum class Kind { Called = 0, Scripted = 1 };

    // Raised once when the scene ends or cannot start.
    Engine::Signal<> Finished;
    // The object drawn for the plane.
    Objects::QelObject* SceneObject = nullptr;
    // The scene is being shown.
    bool Playing = false;

    // Starts the scene of the kind with the plane (until the scene is built, nothing).
    void Play(ScriptRuntime& /*runtime*/, Kind /*kind*/, Plane /*plane*/) {}
    // Moves the scene on by the elapsed seconds.
    void Update(float /*seconds*/) {}
    // Ends the scene at once.
    void Skip() {
        if (!Playing) return;
        Playing = false;
        Finished();
    }
    // The camera's eye and the point it looks at.
    std::pair<Engine::Vector3, Engine::Vector3> Camera() const { return {}; }
    // The camera's vertical field of view in degrees.
    static float FieldOfView() { return 12.08f; }
};

// The member name ("WithPilot", "Only"); "" for a value that names none.
constexpr std::string_view ToString(StrikeScene::Plane plane) {
    switch (plane) {
    case StrikeScene::Plane::WithPilot: return "WithPilot";
    case StrikeScene::Plane::Only: return "Only";
    }
    return {};
}

} // namespace Qel::Game::Scripts
