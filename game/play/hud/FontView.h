#pragma once
// Text in one of the game's bitmap fonts on the renderer's 2-D canvas: every glyph of the font
// packed into one palette-index texture (the atlas), each byte of a text one quad through a
// palette texture that the caller owns.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "formats/Font.h"
#include "formats/Texture.h"

namespace Qel::Engine::Render {
class Renderer;
}

namespace Qel::Game::Hud {

class FontView {
public:
    // x of each glyph in the atlas, 0 for slots without one.
    using GlyphPositions = std::array<std::int32_t, 256>;

    // Builds the atlas of the font and uploads it as an index texture.
    FontView(Engine::Render::Renderer& renderer, Formats::Font font, int paletteTexture);
    FontView(const FontView&) = delete;
    FontView& operator=(const FontView&) = delete;

    Engine::Render::Renderer* Renderer;
    Formats::Font Font;
    GlyphPositions Positions{};
    int AtlasTexture = -1;
    int PaletteTexture = -1;
    // The largest ascent of the font (0 without glyphs): the atlas row of every baseline.
    std::int32_t Baseline = 0;
    Engine::Vector2 AtlasSize;

    // The atlas image of the font under that name: the glyphs side by side in slot order, one
    // empty column after each, all baselines on one row; at least one pixel wide. Fills the
    // positions when given.
    static Formats::Texture Atlas(const Formats::Font& font, const std::string& name,
                                  GlyphPositions* positions = nullptr);

    // Draws the text with its baseline at y, starting at x; returns the x after the last glyph.
    // A byte without a glyph advances by the font's blank width. Allocates nothing.
    float Draw(std::span<const std::uint8_t> text, float x, float y, float scale, float alpha) const;
    float Draw(std::string_view text, float x, float y, float scale, float alpha) const {
        return Draw(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), x, y, scale, alpha);
    }
};

} // namespace Qel::Game::Hud
