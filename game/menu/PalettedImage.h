#pragma once
// An 8-bit picture on the canvas: an index texture drawn through its own 256 x 1 palette
// texture, one picture pixel to one picture unit. A mod image of the picture's name may take
// the place of its pixels.
#include <cstdint>
#include <span>

#include "engine/core/Math.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Texture;
}
namespace Qel::Game::Mods {
class ModImages;
}

namespace Qel::Game::Menu {

class ScreenView;

class PalettedImage {
public:
    // The indices (width x height bytes) and a palette of up to 256 RGB triples.
    PalettedImage(Engine::Render::Renderer& renderer, int width, int height, std::span<const std::uint8_t> indices,
                  std::span<const std::uint8_t> rgbPalette);
    // The picture of a texture's first frame under the palette, replaced by the mods' image of
    // the texture's name when they have one.
    static PalettedImage Of(Engine::Render::Renderer& renderer, const Formats::Texture& texture,
                            std::span<const std::uint8_t> rgbPalette, Mods::ModImages* mods);

    // New indices of the picture's size.
    void SetIndices(std::span<const std::uint8_t> indices);
    // New colours for the palette texture; the renderer's copy of the palette follows.
    void SetPalette(std::span<const std::uint8_t> rgbPalette);
    // Draws the picture with its top-left corner at the position, in picture units.
    void Draw(const ScreenView& view, Engine::Vector2 position) const;

    Engine::Vector2 Size() const { return {static_cast<float>(Width), static_cast<float>(Height)}; }

    int Texture = -1; // the index texture
    int Palette = -1; // the 256 x 1 palette texture
    int Width = 0;
    int Height = 0;

private:
    Engine::Render::Renderer* renderer_;
};

} // namespace Qel::Game::Menu
