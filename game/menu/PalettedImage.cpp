/*
 * Builds an 8-bit picture as two renderer textures, an index texture of the pixels and a palette
 * texture made from RGB triples, and keeps the renderer so that later calls can refill either
 * texture and draw the two together. Of trims the source to one frame and then hands both texture
 * handles, with the texture's name, to CanvasImages::Replace.
 */
#include "game/menu/PalettedImage.h"

#include <algorithm>

#include "engine/render/Renderer.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/menu/ScreenView.h"
#include "game/tools/mods/CanvasImages.h"

namespace Qel::Game::Menu {

PalettedImage::PalettedImage(Engine::Render::Renderer& renderer, int width, int height,
                             std::span<const std::uint8_t> indices, std::span<const std::uint8_t> rgbPalette)
    : Texture(renderer.CreateIndexTexture(width, height, indices)),
      Palette(renderer.CreatePaletteTexture(Formats::Palette::FromRgb(rgbPalette).Rgba)), Width(width),
      Height(height), renderer_(&renderer) {}

PalettedImage PalettedImage::Of(Engine::Render::Renderer& renderer, const Formats::Texture& texture,
                                std::span<const std::uint8_t> rgbPalette, Mods::ModImages* mods) {
    // The first frame's byte count. Negative sizes count as 0, and widening to size_t before
    // multiplying keeps e.g. 50000 x 50000 = 2,500,000,000 from overflowing int.
    const std::size_t frame = static_cast<std::size_t>(std::max(0, texture.Width)) *
                              static_cast<std::size_t>(std::max(0, texture.Height));
    // Passes one frame at most, and fewer bytes when the texture holds less: a 64 x 64 texture
    // with 10000 bytes passes 4096.
    std::span<const std::uint8_t> pixels(texture.Pixels.data(), std::min(frame, texture.Pixels.size()));
    PalettedImage image(renderer, texture.Width, texture.Height, pixels, rgbPalette);
    // Runs after the textures exist so that Replace receives their handles along with the name and
    // the palette.
    Mods::CanvasImages::Replace(renderer, mods, texture.Name, texture, Formats::Palette::FromRgb(rgbPalette),
                                image.Texture, image.Palette);
    return image;
}

void PalettedImage::SetIndices(std::span<const std::uint8_t> indices) {
    renderer_->UpdateTexture(Texture, Width, Height, indices);
}

void PalettedImage::SetPalette(std::span<const std::uint8_t> rgbPalette) {
    const Formats::Palette colours = Formats::Palette::FromRgb(rgbPalette);
    // The palette texture is refilled as one row of ColourCount colours, whatever number of
    // triples rgbPalette held.
    renderer_->UpdateTexture(Palette, Formats::Palette::ColourCount, 1, colours.Rgba);
}

void PalettedImage::Draw(const ScreenView& view, Engine::Vector2 position) const {
    const float w = static_cast<float>(Width), h = static_cast<float>(Height);
    // The source is the whole texture; the destination has the same size in picture units at the
    // position and is mapped to the canvas by the view, under colour 1,1,1,1.
    renderer_->DrawImage(Texture, Palette, Size(), {0, 0, w, h}, view.ToCanvas({position.X, position.Y, w, h}),
                         {1, 1, 1, 1});
}

} // namespace Qel::Game::Menu
