#pragma once
// Canvas pictures that a mod image of the same name may replace.
#include <cstdint>
#include <string>
#include <string_view>

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Texture;
class Palette;
} // namespace Qel::Formats

namespace Qel::Game::Mods {

class ModImages;

class CanvasImages {
public:
    // An index texture of the image (its first frame), with the mods' image of that name
    // drawn in its place when they have one; the texture handle.
    static int Create(Engine::Render::Renderer& renderer, ModImages* mods, std::string_view name,
                      const Formats::Texture& texture, const Formats::Palette& palette, int paletteTexture);
    // Puts the mods' image of that name in the place of an existing canvas texture; nothing
    // without mods or without such an image.
    static void Replace(Engine::Render::Renderer& renderer, ModImages* mods, std::string_view name,
                        const Formats::Texture& texture, const Formats::Palette& palette, int textureHandle,
                        int paletteTexture);
    // The name of frame i of a multi-frame canvas image: "HEAD_0".
    static std::string FrameName(std::string_view name, std::int32_t i);
};

} // namespace Qel::Game::Mods
