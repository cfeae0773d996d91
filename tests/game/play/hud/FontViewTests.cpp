#include "game/play/hud/FontView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/diagnostics/AllocationCounter.h"
#include "engine/render/Renderer.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Diagnostics::AllocationCounter;
using Qel::Engine::Render::Renderer;
using Qel::Formats::Font;
using Qel::Game::Hud::FontView;
using Qel::Tests::NullRenderer;
using Bytes = std::vector<std::uint8_t>;

Font::Glyph Glyph(int ascent, int descent, int width, std::uint8_t first) {
    Font::Glyph g{ascent, descent, width, {}};
    for (int i = 0; i < (ascent + descent + 1) * width; ++i) g.Indices.push_back(static_cast<std::uint8_t>(first + i));
    return g;
}

// Three glyphs of mixed ascents: 'A' 2 wide (ascent 2, descent 0), 'b' 1 wide (ascent 0,
// descent 1), 'C' 3 wide (ascent 1, descent 1); blank width 5.
Font Mixed() {
    Font f;
    f.DefaultWidth = 5;
    f.Glyphs['A'] = Glyph(2, 0, 2, 10);
    f.Glyphs['b'] = Glyph(0, 1, 1, 20);
    f.Glyphs['C'] = Glyph(1, 1, 3, 30);
    return f;
}

// The canvas quads drawn so far: each quad's six vertices, as (x0, y0, x1, y1) and its corners.
struct FontQuad {
    float X0, Y0, X1, Y1;
    Vector2 Uv0, Uv1;
};
std::vector<FontQuad> FontViewQuads(const Renderer& renderer) {
    std::vector<FontQuad> quads;
    const auto& v = renderer.CanvasVertices();
    for (std::size_t i = 0; i + 5 < v.size(); i += 6)
        quads.push_back({v[i].Position.X, v[i].Position.Y, v[i + 2].Position.X, v[i + 2].Position.Y,
                         {v[i].TexCoord.X, v[i].TexCoord.Y}, {v[i + 2].TexCoord.X, v[i + 2].TexCoord.Y}});
    return quads;
}

TEST(FontView, AtlasPutsGlyphsSideBySideOnOneBaseline) {
    FontView::GlyphPositions positions{};
    positions.fill(-7);
    auto atlas = FontView::Atlas(Mixed(), "FONTX", &positions);
    // A = 2, D = 1: four rows; widths 2 + 1 + 3 plus one gap each: 9 columns. Slot order is
    // 'A' (65), 'C' (67), 'b' (98).
    EXPECT_EQ(atlas.Name, "FONTX");
    ASSERT_EQ(atlas.Width, 9);
    ASSERT_EQ(atlas.Height, 4);
    const Bytes expected{
        10, 11, 0, 0,  0,  0,  0, 0,  0, // row 0: the top of 'A'
        12, 13, 0, 30, 31, 32, 0, 0,  0, // row 1: 'C' starts one row above the baseline
        14, 15, 0, 33, 34, 35, 0, 20, 0, // row 2: the baseline of all three
        0,  0,  0, 36, 37, 38, 0, 21, 0, // row 3: the descents
    };
    EXPECT_EQ(atlas.Pixels, expected);
    EXPECT_EQ(positions['A'], 0);
    EXPECT_EQ(positions['C'], 3);
    EXPECT_EQ(positions['b'], 7);
    EXPECT_EQ(positions['z'], -7); // only glyph slots are written
}

TEST(FontView, AtlasOfAFontWithoutWidthIsOnePixelWide) {
    Font none;
    auto empty = FontView::Atlas(none, "", nullptr);
    EXPECT_EQ(empty.Width, 1);
    EXPECT_EQ(empty.Height, 1);
    EXPECT_EQ(empty.Pixels, Bytes{0});

    Font thin;
    thin.Glyphs['x'] = Glyph(3, 0, 0, 1);
    auto zero = FontView::Atlas(thin, "", nullptr);
    EXPECT_EQ(zero.Width, 1); // the one gap column
    EXPECT_EQ(zero.Height, 4);
}

TEST(FontView, ConstructionUploadsTheAtlas) {
    NullRenderer r;
    const int palette = r.Renderer->CreatePaletteTexture(Bytes(1024, 9));
    FontView view(*r.Renderer, Mixed(), palette);
    EXPECT_EQ(view.Baseline, 2);
    EXPECT_EQ(view.AtlasSize.X, 9);
    EXPECT_EQ(view.AtlasSize.Y, 4);
    EXPECT_EQ(view.PaletteTexture, palette);
    EXPECT_EQ(view.Positions['b'], 7);
    EXPECT_EQ(view.Positions['?'], 0);
    const auto& kept = r.Renderer->Colours().IndexPixels.at(view.AtlasTexture);
    EXPECT_EQ(*kept.Data, FontView::Atlas(Mixed(), "", nullptr).Pixels);

    Font none;
    FontView empty(*r.Renderer, none, palette);
    EXPECT_EQ(empty.Baseline, 0);
    EXPECT_EQ(empty.AtlasSize.X, 1);
}

TEST(FontView, DrawPlacesGlyphsOnTheBaselineAndAdvances) {
    NullRenderer r;
    FontView view(*r.Renderer, Mixed(), 3);
    const std::string text = "A?Cb";
    const float end = view.Draw(text, 10, 50, 1, 0.5f);
    // 'A' 2, a blank 5, 'C' 3, 'b' 1.
    EXPECT_EQ(end, 21);
    auto quads = FontViewQuads(*r.Renderer);
    ASSERT_EQ(quads.size(), 3u); // nothing for the byte without a glyph
    // 'A': ascent 2, three rows; atlas columns 0..2, rows 0..3 of 4.
    EXPECT_EQ(quads[0].X0, 10);
    EXPECT_EQ(quads[0].Y0, 48);
    EXPECT_EQ(quads[0].X1, 12);
    EXPECT_EQ(quads[0].Y1, 51);
    EXPECT_EQ(quads[0].Uv0.X, 0);
    EXPECT_EQ(quads[0].Uv0.Y, 0);
    EXPECT_FLOAT_EQ(quads[0].Uv1.X, 2.0f / 9);
    EXPECT_FLOAT_EQ(quads[0].Uv1.Y, 3.0f / 4);
    // 'C' after the blank: ascent 1, three rows from atlas row 1.
    EXPECT_EQ(quads[1].X0, 17);
    EXPECT_EQ(quads[1].Y0, 49);
    EXPECT_EQ(quads[1].X1, 20);
    EXPECT_EQ(quads[1].Y1, 52);
    EXPECT_FLOAT_EQ(quads[1].Uv0.X, 3.0f / 9);
    EXPECT_FLOAT_EQ(quads[1].Uv0.Y, 1.0f / 4);
    EXPECT_FLOAT_EQ(quads[1].Uv1.Y, 1.0f);
    // 'b': ascent 0 starts on the baseline.
    EXPECT_EQ(quads[2].X0, 20);
    EXPECT_EQ(quads[2].Y0, 50);
    EXPECT_EQ(quads[2].Y1, 52);
    EXPECT_FLOAT_EQ(quads[2].Uv0.Y, 2.0f / 4);

    const auto& batches = r.Renderer->CanvasBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Material.Texture, view.AtlasTexture);
    EXPECT_EQ(batches[0].Material.Palette, 3);
    EXPECT_EQ(batches[0].Material.Colour, (Qel::Engine::Vector4{1, 1, 1, 0.5f}));
    EXPECT_EQ(batches[0].Material.FrameCount, 1);
    EXPECT_EQ(batches[0].Material.Pass, Qel::Engine::Render::Pass::Overlay);
}

TEST(FontView, ScaleDoublesQuadsAndAdvancesButNotTextureCorners) {
    NullRenderer one, two;
    FontView a(*one.Renderer, Mixed(), 3), b(*two.Renderer, Mixed(), 3);
    EXPECT_EQ(a.Draw("?CA", 4, 40, 1, 1), 4 + 5 + 3 + 2);
    EXPECT_EQ(b.Draw("?CA", 4, 40, 2, 1), 4 + 2 * (5 + 3 + 2));
    auto q1 = FontViewQuads(*one.Renderer), q2 = FontViewQuads(*two.Renderer);
    ASSERT_EQ(q1.size(), 2u);
    ASSERT_EQ(q2.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(q2[i].X1 - q2[i].X0, 2 * (q1[i].X1 - q1[i].X0));
        EXPECT_EQ(q2[i].Y1 - q2[i].Y0, 2 * (q1[i].Y1 - q1[i].Y0));
        EXPECT_EQ(40 - q2[i].Y0, 2 * (40 - q1[i].Y0)); // the ascent above the baseline doubles
        EXPECT_EQ(q2[i].X0 - 4, 2 * (q1[i].X0 - 4));
        EXPECT_EQ(q2[i].Uv0.X, q1[i].Uv0.X);
        EXPECT_EQ(q2[i].Uv0.Y, q1[i].Uv0.Y);
        EXPECT_EQ(q2[i].Uv1.X, q1[i].Uv1.X);
        EXPECT_EQ(q2[i].Uv1.Y, q1[i].Uv1.Y);
    }
}

TEST(FontView, EmptyTextReturnsX) {
    NullRenderer r;
    FontView view(*r.Renderer, Mixed(), 3);
    EXPECT_EQ(view.Draw(std::span<const std::uint8_t>{}, 12.5f, 3, 2, 1), 12.5f);
    EXPECT_TRUE(r.Renderer->CanvasVertices().empty());
}

TEST(FontView, DrawAllocatesNothing) {
    NullRenderer r;
    FontView view(*r.Renderer, Mixed(), r.Renderer->CreatePaletteTexture(Bytes(1024, 9)));
    const Bytes text{'A', 'b', 'C', 0, 'A', 200};
    for (int i = 0; i < 4; ++i) view.Draw(text, 0, 20, 1, 1);
    r.Renderer->Present({}, {0, 0, 0, 1}); // empties the canvas and keeps its room
    AllocationCounter counter;
    view.Draw(text, 0, 20, 1, 1);
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
