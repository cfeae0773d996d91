#pragma once
// The player character drawn as the game's sprite animations. So far it keeps the animations
// (the archive's and those added from the level's sound tables) and counts their frames for
// the player character; the drawing itself comes with the sprite's renderer work.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "game/play/player/Vuzo.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Palette;
class SpriteAnimation;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}
namespace Qel::Game::Collision {
class ArenaSpace;
}

namespace Qel::Game::Player {

class VuzoSprite {
public:
    // The animations the play screen looks up in the level's sound tables and hands to Add.
    static constexpr std::array<std::string_view, 6> SniList{"K_SURF",   "K_SURFJ",  "K_SLIP",
                                                             "K_SLIDE",  "K_FSLIDE", "K_BSLIDE"};
    // The animation of each state, indexed by the state.
    static constexpr std::array<std::string_view, 26> StateAnimations{
        "K_STILL", "K_IDLE",  "K_RUN",   "K_SIDE",   "K_TRN45", "K_JUMP",   "K_RJMP",  "K_FALL",  "K_CHUTE",
        "K_LAND",  "K_SHOT",  "K_RUNFIR", "K_SPWEP", "K_BANG",  "K_BFLIP",  "K_BANG",  "K_SLIP",  "K_SLIDE",
        "K_FSLIDE", "K_BSLIDE", "K_HANG", "K_CRASHL", "K_ROLLL", "K_ROLLR", "K_HELM",  "K_HELM"};

    // The archive and the palette must outlive the sprite.
    VuzoSprite(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
               Engine::Render::Shading shading, Mods::ModImages* mods);

    // Keeps the animation under its name, replacing an earlier one; none is ignored.
    void Add(std::shared_ptr<Formats::SpriteAnimation> animation);
    // The added animation's frame count, else the archive's, else 0.
    std::int32_t FrameCount(const std::string& name) const;
    // The frame count of the state's animation (the function handed to the player character).
    std::int32_t FrameCount(Vuzo::State state) const;
    // Queues the player character at his blended feet position as the scene's camera sees him.
    void Draw(const Vuzo& vuzo, Engine::Vector3 position, Engine::Vector3 eye, Engine::Vector3 forward,
              Engine::Vector3 up, float fieldOfView, const Collision::ArenaSpace& space);

    // The pull toward the camera that keeps a sprite at depth d in front of the floor it
    // stands on: (floor depth / d) x 0.98 clamped to 0.1 .. 1 when a floor depth is given,
    // else 1.
    static float InFront(float depth, std::optional<float> floorDepth);

private:
    [[maybe_unused]] Engine::Render::Renderer* renderer_;
    Formats::Bni* sprites_;
    [[maybe_unused]] const Formats::Palette* palette_;
    [[maybe_unused]] Engine::Render::Shading shading_;
    [[maybe_unused]] Mods::ModImages* mods_;
    std::unordered_map<std::string, std::shared_ptr<Formats::SpriteAnimation>> added_;
};

} // namespace Qel::Game::Player
