#pragma once
// The 2-D sniper screen drawn over the scope view while the player looks through the scope;
// the head-up display owns one and draws it in place of its status panel while the frame has
// a sniper state.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "game/scripts/SniperRounds.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Palette;
class Texture;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Hud {

// Whether the air strike can be called where the scope points.
enum class StrikeAim : std::int32_t { Off = 0, Blocked = 1, Clear = 2 };

// The frame's sniper state, handed in by the sniper view.
struct SniperHud {
    // The counts of the special ammunition kinds 1 to 5.
    std::span<const std::int32_t> Ammo;
    // What the three round slots show.
    std::span<const Scripts::SniperRounds::RoundCamera> Cameras;
    float Zoom = 1;
    std::int32_t Selected = 0;
    StrikeAim Strike = StrikeAim::Off;
};

class SniperOverlay {
public:
    SniperOverlay(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
                  int paletteTexture, Mods::ModImages* mods);

    // The frame's sniper state; none outside sniper mode.
    std::optional<SniperHud> Hud;

    // Once per frame, from the sniper view.
    void Update(float dt, std::optional<SniperHud> hud);
    // From the head-up display while Hud is present; blink is 1 while a low health number is
    // blinked off, the status rectangle is the panel's in window space.
    void Draw(float canvasWidth, std::int32_t health, std::int32_t blink, Engine::Vector2 statusPosition,
              Engine::Vector2 statusSize);

    // The canvas images the overlay draws, by name, for the canvas export.
    static std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>> Images(Formats::Bni& sprites);
};

inline SniperOverlay::SniperOverlay(Engine::Render::Renderer&, Formats::Bni&, const Formats::Palette&, int,
                                    Mods::ModImages*) {}
inline void SniperOverlay::Update(float, std::optional<SniperHud> hud) {
    Hud = hud;
}
inline void SniperOverlay::Draw(float, std::int32_t, std::int32_t, Engine::Vector2, Engine::Vector2) {}
inline std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>>
SniperOverlay::Images(Formats::Bni&) {
    return {};
}

} // namespace Qel::Game::Hud
