#include "game/tools/mods/CanvasImages.h"

#include <algorithm>
#include <span>

#include "engine/core/Format.h"
#include "engine/render/Renderer.h"
#include "formats/Texture.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Mods {

int CanvasImages::Create(Engine::Render::Renderer& renderer, ModImages* mods, std::string_view name,
                         const Formats::Texture& texture, const Formats::Palette& palette, int paletteTexture) {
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
    auto image = mods->Find(ModImages::Kind::Images, name, texture, palette);
    if (!image || !image->Rgba) return;
    renderer.ReplaceImage(textureHandle, paletteTexture, image->Width, image->Height, image->Rgba);
}

std::string CanvasImages::FrameName(std::string_view name, std::int32_t i) {
    return Engine::Cat(name, "_", i);
}

} // namespace Qel::Game::Mods
