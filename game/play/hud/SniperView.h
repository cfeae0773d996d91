#pragma once
// The sniper insets (the rounds' cameras and the clip) and the air-strike scene of the play
// screen. Only its shape exists yet: it draws nothing and shows no strike scene.
#include <optional>

#include "engine/render/RenderTypes.h"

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

    SniperView(Engine::Render::Renderer& renderer, Objects::ObjectView& objects, Level::LevelData& level,
               HudView& hud)
        : renderer_(&renderer), objects_(&objects), level_(&level), hud_(&hud) {}

    // Queues the sniper insets of the frame.
    void Draw(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, const Play::FrameBlend& blend, float seconds);
    // Advances the runtime's strike scene and gives its view while it plays; none otherwise.
    std::optional<Engine::Render::View> DrawStrike(Scripts::ScriptRuntime& runtime, StrikeSkip skip, float seconds);

private:
    [[maybe_unused]] Engine::Render::Renderer* renderer_;
    [[maybe_unused]] Objects::ObjectView* objects_;
    [[maybe_unused]] Level::LevelData* level_;
    [[maybe_unused]] HudView* hud_;
};

} // namespace Qel::Game::Hud
