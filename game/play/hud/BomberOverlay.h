#pragma once
// The bomb sight drawn while the player rides a bomber: the target frame, the cross where the
// bombs will fall and the bombs left.
#include "game/play/hud/BomberSight.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Bni;
class Palette;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Hud {

class FontView;

class BomberOverlay {
public:
    BomberOverlay(Engine::Render::Renderer& renderer, Formats::Bni& sprites, int paletteTexture, const FontView& font,
                  const Formats::Palette& palette, Mods::ModImages* mods);

    void Draw(float canvasWidth, const BomberSight& sight);
};

inline BomberOverlay::BomberOverlay(Engine::Render::Renderer&, Formats::Bni&, int, const FontView&,
                                    const Formats::Palette&, Mods::ModImages*) {}
inline void BomberOverlay::Draw(float, const BomberSight&) {}

} // namespace Qel::Game::Hud
