#pragma once
// The bomb sight drawn while the player rides a bomber: the target frame in the middle of the
// screen, the cross where the bombs will fall and the bombs left at the top right. The sight
// lives in the 600 x 360 display space, centred on the canvas; images are drawn at one canvas
// unit per pixel through the head-up display's palette texture, and a mod image of a frame's
// name replaces it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "formats/SpriteAnimation.h"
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
    struct Image {
        int Texture = -1;     // canvas texture handle; -1 draws nothing
        Engine::Vector2 Size; // pixels
        Engine::Vector2 Hotspot;
        bool operator==(const Image&) const = default;
    };

    // The middle of the display space; the count's right end and baseline.
    static constexpr Engine::Vector2 Centre{300, 180};
    static constexpr float CountRight = 472, CountY = 56;
    // The sprite animations whose frame 0 the sight draws.
    static constexpr const char* TargetName = "BOMBTARG";
    static constexpr const char* CrossName = "CROSS";

    // Loads frame 0 of BOMBTARG and CROSS; one the archive lacks (or without frames) stays
    // empty, with a line naming it.
    BomberOverlay(Engine::Render::Renderer& renderer, Formats::Bni& sprites, int paletteTexture, const FontView& font,
                  const Formats::Palette& palette, Mods::ModImages* mods);

    Engine::Render::Renderer* Renderer;
    int PaletteTexture = -1;
    const FontView* Font;
    Image Target;
    Image Cross;

    void Draw(float canvasWidth, const BomberSight& sight);

    // The canvas images the overlay draws, by name, for the canvas export: frame 0 of
    // BOMBTARG and of CROSS under their frame names; one the archive lacks is left out.
    static std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>> Images(Formats::Bni& sprites);

    // An index texture of the frame's pixels, replaced by the mods' image of frame 0's name.
    Image Load(const std::string& name, const Formats::SpriteAnimation::Frame& frame, const Formats::Palette& palette,
               Mods::ModImages* mods);
    // The image with its hotspot at the position, untinted.
    void DrawImage(const Image& image, Engine::Vector2 position);

private:
    Image LoadFirstFrame(Formats::Bni& sprites, const char* name, const Formats::Palette& palette,
                         Mods::ModImages* mods);
};

} // namespace Qel::Game::Hud
