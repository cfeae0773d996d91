#pragma once
// The air-strike cockpit scene that the air strike and the scripts play: the plane turning
// slowly under its own camera while its animation runs.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/core/Math.h"
#include "engine/core/Signal.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Formats {
class Model;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class StrikeScene {
public:
    // Which plane flies: the plane with its pilot, or the plane alone (the dive).
    enum class Plane { WithPilot = 0, Only = 1 };
    // Who starts the scene: the air strike, or a script's special event.
    enum class Kind { Called = 0, Scripted = 1 };

    // The plane's own parts (upper case); every other part is the pilot's.
    static constexpr std::array<std::string_view, 7> PlaneParts{"AWING",   "CANOPY",  "LEVER", "LEVER01",
                                                                "LEVER02", "LEVER03", "OBJECT"};
    // The models and animations of the two kinds.
    static constexpr std::string_view CalledModel = "X_STRIKB";
    static constexpr std::string_view ScriptedModel = "X_STRIKD";
    // Animation frames per second at a rate of 1, and the plane's turn in degrees a second.
    static constexpr float FramesPerSecond = 30;
    static constexpr float TurnPerSecond = 45;

    // The animation played, or none.
    Objects::QelObject::AnimationRef Animation;
    // Raised once when the scene ends or cannot start.
    Engine::Signal<> Finished;
    // The object drawn for the plane, owned by the scene.
    std::unique_ptr<Objects::QelObject> SceneObject;
    // The animation time in frames, and the plane's turn about the vertical axis in degrees.
    float SceneTime = 0;
    float SceneAngle = 0;
    // The scene is being shown.
    bool Playing = false;

    // Starts the scene of the kind with the plane: the model and animation of the kind from
    // the current arena (the animation of a called scene from the item animations). Without
    // the model, an animation with frames or the model's two camera points, Finished is
    // raised at once and nothing else happens.
    void Play(ScriptRuntime& runtime, Kind kind, Plane plane);
    // Moves the scene on by the elapsed seconds; it ends when the animation does.
    void Update(float seconds);
    // Ends the scene at once (nothing when it does not play).
    void Skip();
    // The camera's eye and the point it looks at: the model's camera points turned with the
    // plane.
    std::pair<Engine::Vector3, Engine::Vector3> Camera() const;
    // The camera's vertical field of view in degrees.
    static float FieldOfView();
    // The mask of the model's parts that are not the plane's own (bit i for part i, mod 32).
    static std::int32_t HiddenParts(const Formats::Model& model);
    // Puts the scene's time and turn on the plane object.
    void Show();
    // Camera point i of the model at the scene's frame: the animation's path of the point
    // when it has one, else the model's point; (0, 0, 0) with neither.
    Engine::Vector3 ReferencePoint(int index) const;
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
