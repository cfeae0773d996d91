/*
 * Builds the two menu font views. The constructor picks the palette: the one given, or SYS_PAL of
 * the text archive. MakeView parses a font entry, makes a palette texture, wraps both in a
 * FontView, and gives a mod image of the font's name the chance to replace the glyph atlas.
 */
#include "game/menu/Fonts.h"

#include <string>

#include "engine/render/Renderer.h"
#include "formats/Font.h"
#include "formats/Fti.h"
#include "formats/Palette.h"
#include "game/play/hud/FontView.h"
#include "game/tools/mods/CanvasImages.h"

namespace Qel::Game::Menu {

namespace {

std::shared_ptr<Hud::FontView> MakeView(Engine::Render::Renderer& renderer, const Formats::Fti& texts,
                                        const std::string& name, int blank, const Formats::Palette& palette,
                                        Mods::ModImages* mods) {
    const std::vector<std::uint8_t> bytes = texts.Index.GetBytes(name);
    // blank is the advance given to bytes that have no glyph.
    Formats::Font font = Formats::Font::Parse(bytes, blank);
    const int paletteTexture = renderer.CreatePaletteTexture(palette.Rgba);
    auto view = std::make_shared<Hud::FontView>(renderer, std::move(font), paletteTexture);
    const Formats::Texture atlas = Hud::FontView::Atlas(view->Font, name);
    // Replace gets the generated atlas and the view's texture handles, so a mod image of this name
    // can stand in for the parsed glyphs.
    Mods::CanvasImages::Replace(renderer, mods, name, atlas, palette, view->AtlasTexture, view->PaletteTexture);
    return view;
}

} // namespace

Fonts::Fonts(Engine::Render::Renderer& renderer, const Formats::Fti& texts, const Formats::Palette* palette,
             Mods::ModImages* mods) {
    // One palette serves both fonts. SYS_PAL is read only when no palette is given.
    const Formats::Palette colours = palette ? *palette : Formats::Palette::FromRgb(texts.Index.GetBytes("SYS_PAL"));
    Big = MakeView(renderer, texts, "FONTBIG", BigBlank, colours, mods);
    Small = MakeView(renderer, texts, "FONTSML", SmallBlank, colours, mods);
}

} // namespace Qel::Game::Menu
