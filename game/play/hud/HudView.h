#pragma once
// The in-level overlay on the renderer's canvas. Only its shape exists yet: the parts the
// play screen feeds and reads; it draws nothing.
#include <cstdint>

#include "game/play/hud/Messages.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Fti;
class Palette;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Hud {

class HudView {
public:
    HudView(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
            const Formats::Fti& texts, Mods::ModImages* mods);

    // The palette of the arena the player character is in; every step.
    void Enter(const Formats::Palette& palette);

    Hud::Messages Messages;
    // The blink clock, 0 to 31, advanced by the play screen at 30 Hz.
    std::int32_t FrameCounter = 0;

    // Advances the blink clock by one tick (0 to 31, wrapping).
    void Tick() { FrameCounter = (FrameCounter + 1) % 32; }
};

} // namespace Qel::Game::Hud
