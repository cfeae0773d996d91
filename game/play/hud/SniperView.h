#pragma once
// What sniping adds to a frame of the play screen: the rounds in flight as models, and in
// sniper mode the sniper overlay's state, the live round-camera windows and the rounds left in
// the clip, each drawn as an inset of the canvas. While an air-strike cockpit scene plays it
// advances that scene and gives the scene's view in place of the player's.
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "game/play/hud/SniperOverlay.h"
#include "game/scripts/SniperRounds.h"
#include "game/world/objects/Look.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Game::Objects {
class ObjectView;
}
namespace Qel::Game::Level {
class LevelData;
}
namespace Qel::Game::Player {
class Vuzo;
}
namespace Qel::Game::Scripts {
class ScriptRuntime;
}
namespace Qel::Game::Play {
class FrameBlend;
}

namespace Qel::Game::Hud {

class HudView;

class SniperView {
public:
    // The value of DrawStrike's skip that ends the strike scene; 0 lets it play.
    enum class StrikeSkip { Play = 0, Skip = 1 };

    // One placement of a round in the clip view: scale, position and the angles a1, a2, a3.
    struct ClipKey {
        float Scale = 1;
        Engine::Vector3 Position;
        float A1 = 0, A2 = 0, A3 = 0;
    };
    // Where ClipPlace puts a clip round.
    struct ClipPose {
        Engine::Matrix4x4 Rotation;
        Engine::Vector3 Position;
        float Scale = 1;
    };

    // The clip's model by the selected ammunition kind 0 to 5.
    static constexpr std::array<const char*, 6> ClipModels{"SW_SHOT",  "SW_HOME",  "SW_SGREN",
                                                           "SW_HGREN", "SW_LGREN", "SW_BONES"};
    static constexpr std::array<ClipKey, 4> ClipKeys{{{4, {-225, -242, 65}, -30, 180, 90},
                                                      {9, {-203, -242, 107}, 0, 180, 0},
                                                      {9, {-176, -242, 145}, 0, 180, 0},
                                                      {9, {-154, -242, 174}, 0, 180, 0}}};
    static constexpr std::int32_t RoundWindowCount = 3;
    // The round cameras' horizontal field of view and depth range.
    static constexpr float RoundFieldOfView = 90, SceneNear = 0.5f, SceneFar = 20000;
    // The clip camera's tangent of half its vertical field of view, and its depth range.
    static constexpr float ClipTangent = 0.72f, ClipNear = 1, ClipFar = 1000;

    SniperView(Engine::Render::Renderer& renderer, Objects::ObjectView& objects, Level::LevelData& level,
               Hud::HudView& hud);

    Engine::Render::Renderer* Renderer;
    Game::Objects::ObjectView* ObjectView;
    Game::Level::LevelData* LevelData;
    Hud::HudView* HudView;
    // The looks of the arenas met so far, by name.
    std::unordered_map<std::string, Objects::Look> Looks;
    // The objects that draw the clip's rounds, reused every frame.
    std::array<Objects::QelObject, 3> ClipRounds;
    // The three round cameras of the frame, reused every frame.
    std::vector<Scripts::SniperRounds::RoundCamera> Cameras;
    // The strike scene's last forward direction, kept while its eye and target coincide.
    Engine::Vector3 StrikeForward{1, 0, 0};

    // Draws the rounds in flight and, in sniper mode, the round cameras and the clip, and hands
    // the overlay the frame's state.
    void Draw(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, const Play::FrameBlend& blend,
              float seconds);
    // Advances the runtime's strike scene and gives its view while it plays; none otherwise.
    std::optional<Engine::Render::View> DrawStrike(Scripts::ScriptRuntime& runtime, StrikeSkip skip,
                                                   float seconds);
    // Whether the air strike can be called where the scope points.
    static StrikeAim Aim(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime);
    // A rectangle of the 600 x 360 scope window on the canvas.
    static Engine::Render::CanvasRect OnCanvas(const Engine::Render::CanvasRect& rect, float scale,
                                               float offset);
    // A watching round's camera as an inset of the scene under the canvas.
    void DrawRoundCamera(const Scripts::SniperRounds::RoundCamera& camera,
                         const Engine::Render::CanvasRect& rect);
    // The rounds left in the clip, in an inset of their own over the canvas.
    void DrawClip(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, float clipOffset,
                  const Engine::Render::CanvasRect& rect);
    // The placement at the key position t (0 to 3), between two keys.
    static ClipPose ClipPlace(float t);
    // The look of the arena; the level's palette and texture table for a name that is no arena.
    const Objects::Look& LookOf(const std::string& arena);
    // The up direction square to forward and leaning toward world z; for a vertical forward, the
    // one whose right is +x.
    static Engine::Vector3 UpOf(Engine::Vector3 forward);
};

} // namespace Qel::Game::Hud
