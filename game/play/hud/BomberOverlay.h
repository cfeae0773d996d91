#pragma once
// The bomb sight drawn while the player rides a bomber: the target frame, the cross where the
// bombs will fall and the bombs left.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/play/hud/BomberSight.h"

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

class FontView;

class BomberOverlay {
public:
    BomberOverlay(Engine::Render::Renderer& renderer, Formats::Bni& sprites, int paletteTexture, const FontView& font,
                  const Formats::Palette& palette, Mods::ModImages* mods);

    void Draw(float canvasWidth, const BomberSight& sight);

    // The canvas images the overlay draws, by name, for the canvas export.
    static std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>> Images(Formats::Bni& sprites);
};

inline BomberOverlay::BomberOverlay(Engine::Render::Renderer&, Formats::Bni&, int, const FontView&,
                                    const Formats::Palette&, Mods::ModImages*) {}
inline void BomberOverlay::Draw(float, const BomberSight&) {}
inline std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>>
BomberOverlay::Images(Formats::Bni&) {
    return {};
}

} // namespace Qel::Game::Hud
