/*
 * Creates renderer textures for canvas pictures and swaps in mod images. Create uploads the
 * texture's indexed pixels for one frame, then calls Replace. Replace asks ModImages for an
 * Images-kind match by name, texture and palette, and when one fits, gives the renderer one frame
 * of RGBA for that handle. FrameName builds the names used for numbered frames.
 */
#include "game/tools/mods/CanvasImages.h"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Format.h"
#include "engine/render/Renderer.h"
#include "formats/Texture.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Mods {

int CanvasImages::Create(Engine::Render::Renderer& renderer, ModImages* mods, std::string_view name,
                         const Formats::Texture& texture, const Formats::Palette& palette, int paletteTexture) {
    // One frame is width times height, with negative sizes treated as 0. Taking the minimum with
    // the pixel count keeps the span inside the buffer; a 32×16 texture holding 1024 pixels, which
    // is two frames, uploads only the first 512.
    std::size_t frame = static_cast<std::size_t>(std::max(0, texture.Width)) *
                        static_cast<std::size_t>(std::max(0, texture.Height));
    std::span<const std::uint8_t> pixels(texture.Pixels.data(), std::min(frame, texture.Pixels.size()));
    int handle = renderer.CreateIndexTexture(texture.Width, texture.Height, pixels);
    Replace(renderer, mods, name, texture, palette, handle, paletteTexture);
    return handle;
}

void CanvasImages::Replace(Engine::Render::Renderer& renderer, ModImages* mods, std::string_view name,
                           const Formats::Texture& texture, const Formats::Palette& palette, int textureHandle,
                           int paletteTexture) {
    if (!mods) return;
    // With no match, or a match without pixel data, the indexed texture stays as created.
    auto image = mods->Find(ModImages::Kind::Images, name, texture, palette);
    if (!image || !image->Rgba) return;
    // A canvas texture is one frame: of a stacked image only the first is shown.
    const std::size_t frame = 4 * static_cast<std::size_t>(std::max(0, image->Width)) *
                              static_cast<std::size_t>(std::max(0, image->Height));
    // An image with fewer bytes than one full frame is not used.
    if (image->Rgba->size() < frame) return;
    std::shared_ptr<const std::vector<std::uint8_t>> rgba = image->Rgba;
    // A copy is made only when the data is longer than one frame. A 64×96 strip split into 3
    // frames has Width 64 and Height 32, so its frame is 8192 bytes out of 24576, and only those
    // first 8192 are copied.
    if (rgba->size() != frame)
        rgba = std::make_shared<const std::vector<std::uint8_t>>(rgba->begin(),
                                                                 rgba->begin() + static_cast<std::ptrdiff_t>(frame));
    renderer.ReplaceImage(textureHandle, paletteTexture, image->Width, image->Height, std::move(rgba));
}

std::string CanvasImages::FrameName(std::string_view name, std::int32_t i) {
    // For example, ("HEAD", 0) gives "HEAD_0", the same spelling ModImages::Frames looks up for
    // frame files.
    return Engine::Cat(name, "_", i);
}

} // namespace Qel::Game::Mods
