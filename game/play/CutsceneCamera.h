#pragma once
// The camera of the scripted cutscenes: the script runtime moves a camera point with a yaw and a
// pitch once per tick, and this camera shows it. Only its shape exists yet: it stays where it
// was made until the cutscene camera itself is built.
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

    // Once per game step while Active.
    void Update(const Scripts::ScriptRuntime& runtime);
    // Once per drawn frame while blending, with the frame's object fraction.
    void Blend(float u);
    Engine::Render::View View(float aspect) const;
};

} // namespace Qel::Game::Play
