#pragma once
// The air-strike scene that the scripts and the sniper test play: the planes that fly it.
#include <string_view>

namespace Qel::Game::Scripts {

class ScriptRuntime;

class StrikeScene {
public:
    // Which plane flies: the plane with its pilot, or the plane alone (the dive).
    enum class Plane { WithPilot = 0, Only = 1 };
    // Who starts the scene: the air strike, or a script's special event.
    enum class Kind { Called = 0, Scripted = 1 };

    // The scene is being shown.
    bool Playing = false;

    // Starts the scene of the kind with the plane (until the scene is built, nothing).
    void Play(ScriptRuntime& /*runtime*/, Kind /*kind*/, Plane /*plane*/) {}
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
