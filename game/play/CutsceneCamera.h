#pragma once
// The camera of the scripted cutscenes: the script runtime moves a camera point with a yaw and a
// pitch once per tick, and this camera shows it, gliding between the samples of two ticks in a
// row and jumping when the shot changes abruptly.
#include <cstdint>
#include <optional>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Game::Scripts {
class ScriptRuntime;
}

namespace Qel::Game::Play {

class CutsceneCamera {
public:
    // One sample of the script camera (the scripts' yaw, from +y toward +x).
    struct Shot {
        Engine::Vector3 Position;
        float Yaw = 0;
        float Pitch = 0;
        bool operator==(const Shot&) const = default;
    };

    std::int32_t LastTick = -1;
    std::optional<Shot> Previous;
    Shot Current;
    Engine::Vector3 Position;
    Engine::Vector3 Forward{0, 1, 0};
    Engine::Vector3 Up{0, 0, 1};
    Engine::Vector3 Right{1, 0, 0};

    // Whether a cutscene shows its camera: a cutscene runs and its eye is not the origin.
    static bool Active(const Scripts::ScriptRuntime& runtime);

    // Once per game step while Active: shows the latest sample, and takes a new tick's sample
    // as Current (Previous the last one, or none to blend from after a gap of ticks).
    void Update(const Scripts::ScriptRuntime& runtime);
    // Once per drawn frame while blending, with the frame's object fraction: the shot between
    // Previous and Current, angles the shorter way round; nothing without Previous or at a cut.
    void Blend(float u);
    Engine::Render::View View(float aspect) const;

    // The direction of a scripts' yaw and pitch (positive looks down).
    static Engine::Vector3 ForwardOf(float yaw, float pitch);
    // Whether b is a new shot rather than a move of a: more than 50 units away, or the yaw or
    // the pitch turned by more than 45 degrees.
    static bool IsCut(const Shot& a, const Shot& b);

private:
    // Forward, Right and Up from the forward direction. A vertical forward has no right axis
    // of its own: the last one is kept and up is made from it.
    void Orient(Engine::Vector3 forward);
};

} // namespace Qel::Game::Play
