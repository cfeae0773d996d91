/*
 * Packs a font's glyphs into one palette-index atlas and draws text as one quad per byte, sampled
 * from that atlas. The constructor calls Atlas to fill Positions, takes Baseline as the largest
 * glyph ascent and uploads the atlas. Draw relies on Positions, Baseline and AtlasSize to compute
 * texture coordinates, so all three must describe the atlas that was uploaded.
 */
#include "game/play/hud/FontView.h"

#include <algorithm>
#include <utility>

#include "engine/render/Renderer.h"

namespace Qel::Game::Hud {

using Engine::Vector2;
using Engine::Render::CanvasRect;
using Engine::Render::Material;

FontView::FontView(Engine::Render::Renderer& renderer, Formats::Font font, int paletteTexture)
    : Renderer(&renderer), Font(std::move(font)), PaletteTexture(paletteTexture) {
    Formats::Texture atlas = Atlas(Font, "", &Positions);
    for (const auto& glyph : Font.Glyphs)
        if (glyph) Baseline = std::max(Baseline, glyph->Ascent);
    AtlasSize = {static_cast<float>(atlas.Width), static_cast<float>(atlas.Height)};
    AtlasTexture = renderer.CreateIndexTexture(atlas.Width, atlas.Height, std::span<const std::uint8_t>(atlas.Pixels));
}

Formats::Texture FontView::Atlas(const Formats::Font& font, const std::string& name, GlyphPositions* positions) {
    std::int32_t ascent = 0, descent = 0;
    std::int64_t width = 0;
    for (const auto& glyph : font.Glyphs) {
        if (!glyph) continue;
        ascent = std::max(ascent, glyph->Ascent);
        descent = std::max(descent, glyph->Descent);
        // Each glyph takes its width plus one empty column. For example, widths 5 and 3 give an
        // atlas 10 wide; 64-bit sums keep large fonts from overflowing.
        width += glyph->Width + 1;
    }
    // A font without glyphs gives a 1 x 1 atlas, since its height is 0 + 0 + 1.
    width = std::max<std::int64_t>(width, 1);
    const std::int64_t height = std::int64_t{ascent} + descent + 1;

    Formats::Texture atlas;
    atlas.Name = name;
    atlas.Width = static_cast<std::int32_t>(width);
    atlas.Height = static_cast<std::int32_t>(height);
    atlas.Pixels.assign(static_cast<std::size_t>(width * height), 0);
    std::int64_t x = 0;
    for (std::size_t i = 0; i < font.Glyphs.size(); ++i) {
        const auto& glyph = font.Glyphs[i];
        if (!glyph) continue;
        const std::int64_t w = glyph->Width;
        const std::int64_t rows = std::int64_t{glyph->Ascent} + glyph->Descent + 1;
        for (std::int64_t r = 0; r < rows; ++r) {
            // Every row lies inside the atlas: ascent <= A and ascent + descent - ascent <= D.
            const std::int64_t row = ascent - glyph->Ascent + r;
            const std::int64_t from = r * w;
            // Only the pixels the glyph's indices actually hold are copied. A short index list
            // leaves the rest of its rows at 0, and any extra entries are ignored.
            const std::int64_t count =
                std::clamp<std::int64_t>(static_cast<std::int64_t>(glyph->Indices.size()) - from, 0, w);
            std::copy_n(glyph->Indices.begin() + from, count, atlas.Pixels.begin() + row * width + x);
        }
        // Only slots that have a glyph get a position written; the other slots keep whatever the
        // array already held.
        if (positions) (*positions)[i] = static_cast<std::int32_t>(x);
        x += w + 1;
    }
    return atlas;
}

float FontView::Draw(std::span<const std::uint8_t> text, float x, float y, float scale, float alpha) const {
    Material material;
    material.Texture = AtlasTexture;
    material.Palette = PaletteTexture;
    material.Colour = {1, 1, 1, alpha};
    material.FrameCount = 1;
    material.Pass = Engine::Render::Pass::Overlay;
    for (std::uint8_t b : text) {
        const auto& glyph = Font.Glyphs[b];
        if (!glyph) {
            // A byte without a glyph draws nothing and moves x by the blank width times the scale.
            x += static_cast<float>(Font.DefaultWidth) * scale;
            continue;
        }
        const auto ascent = static_cast<float>(glyph->Ascent);
        const auto rows = static_cast<float>(glyph->Ascent + glyph->Descent + 1);
        const auto width = static_cast<float>(glyph->Width);
        const auto left = static_cast<float>(Positions[b]);
        // This gives the atlas row where the glyph's first row sits, using the same ascent - glyph
        // ascent offset that Atlas uses.
        const float top = static_cast<float>(Baseline) - ascent;
        // The quad's top is y - ascent × scale, so the baseline falls on y. For example, with
        // ascent 7, scale 2 and y 50, the top is 36. The advance is the glyph width alone, without
        // the atlas's empty column.
        Renderer->AddQuad(CanvasRect{x, y - ascent * scale, width * scale, rows * scale},
                          Vector2{left / AtlasSize.X, top / AtlasSize.Y},
                          Vector2{(left + width) / AtlasSize.X, (top + rows) / AtlasSize.Y}, material);
        x += width * scale;
    }
    return x;
}

} // namespace Qel::Game::Hud
