#pragma once
// The two menu fonts, FONTBIG and FONTSML, as font views on the canvas.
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
namespace Qel::Game::Play {
class FontView;
}

namespace Qel::Game::Menu {

class Fonts {
public:
    // The fonts of the texts archive under the palette (SYS_PAL without one); a mod image of a
    // font's name replaces its glyphs. The views are made once the font view exists; until
    // then both stay empty.
    Fonts(Engine::Render::Renderer& renderer, const Formats::Fti* texts, const Formats::Palette* palette,
          Mods::ModImages* mods);

    std::shared_ptr<Play::FontView> Big;
    std::shared_ptr<Play::FontView> Small;
};

inline Fonts::Fonts(Engine::Render::Renderer&, const Formats::Fti*, const Formats::Palette*, Mods::ModImages*) {}

} // namespace Qel::Game::Menu
