#pragma once
// The two menu fonts, FONTBIG and FONTSML of the text archive, as font views on the canvas,
// each with its own palette texture. A mod image of a font's name replaces its glyphs.
#include <memory>

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Formats {
class Fti;
class Palette;
} // namespace Qel::Formats
namespace Qel::Game::Mods {
class ModImages;
}
namespace Qel::Game::Hud {
class FontView;
}

namespace Qel::Game::Menu {

class Fonts {
public:
    static constexpr int BigBlank = 6;   // the advance of a byte without a glyph in FONTBIG
    static constexpr int SmallBlank = 4; // and in FONTSML

    // The fonts of the texts archive under the palette (the archive's SYS_PAL without one). An
    // absent SYS_PAL, FONTBIG or FONTSML throws KeyNotFoundError; a damaged font the font
    // reader's error.
    Fonts(Engine::Render::Renderer& renderer, const Formats::Fti& texts, const Formats::Palette* palette,
          Mods::ModImages* mods);

    std::shared_ptr<Hud::FontView> Big;
    std::shared_ptr<Hud::FontView> Small;
};

} // namespace Qel::Game::Menu
