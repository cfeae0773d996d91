/*
 * Checks the touch HUD drawer against a null renderer whose recorded canvas quads are read back
 * and split by texture. TouchScreen builds the chain in the order each part needs: a headless
 * window, a renderer over it, a FontView holding LabelFont and a palette texture, then the
 * TouchView drawing through both. Window units become canvas units by the window height, so most
 * expected rectangles below are window sizes times 0.375. Quads build up across calls on one
 * screen, which is why later checks index past the quads of earlier calls.
 */
#include "game/play/hud/TouchView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/play/hud/FontView.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/FakeTouch.h"
#include "tests/fixtures/NullRenderer.h"

using namespace Qel;
using Engine::RectF;
using Engine::TouchPart;
using Engine::Vector2;
using Engine::Vector4;
using Engine::Render::CanvasRect;
using Game::Hud::FontView;
using Game::Hud::TouchView;
using Tests::CanvasQuad;
using Tests::CanvasQuads;
using Tests::FakeTouch;
using Tests::WithTexture;

namespace {

// 'A' 2 wide and '?' 3 wide, both 2 above the baseline.
Formats::Font LabelFont() {
    Formats::Font font;
    font.DefaultWidth = 4;
    font.Glyphs['A'] = Formats::Font::Glyph{2, 0, 2, std::vector<std::uint8_t>(6, 1)};
    font.Glyphs['?'] = Formats::Font::Glyph{2, 0, 3, std::vector<std::uint8_t>(9, 1)};
    return font;
}

// A touch view over a headless window of the size (1280 x 960 unless given).
struct TouchScreen {
    Engine::Window Window;
    std::unique_ptr<Engine::Render::Renderer> Renderer;
    std::unique_ptr<FontView> Font;
    std::unique_ptr<TouchView> View;

    // The members are declared in dependency order, so the renderer exists before the font view
    // and the touch view built on it, and those two are destroyed before it.
    explicit TouchScreen(Engine::WindowHeadless size = {})
        : Window(size), Renderer(Tests::MakeNullRenderer(Window)) {
        const std::vector<std::uint8_t> palette(1024, 200);
        Font = std::make_unique<FontView>(*Renderer, LabelFont(), Renderer->CreatePaletteTexture(palette));
        View = std::make_unique<TouchView>(*Renderer, *Font);
    }
    std::vector<CanvasQuad> Quads() const { return CanvasQuads(*Renderer); }
    // Each filter keeps the recorded quads drawn with one texture, in drawing order: fills use the
    // fill mask, rims the rim mask and glyphs the font atlas.
    std::vector<CanvasQuad> Fills() const { return WithTexture(Quads(), View->FillMask); }
    std::vector<CanvasQuad> Rims() const { return WithTexture(Quads(), View->RimMask); }
    std::vector<CanvasQuad> Glyphs() const { return WithTexture(Quads(), Font->AtlasTexture); }
};

// Example: a window x of 100 becomes 37.5 on the canvas, as the Canvas test checks.
constexpr float Factor = 360.0f / 960.0f; // canvas units per window unit of the default window

// Compares within 1e-4 because the rectangles come out of float scaling.
void TouchViewExpectNear(const CanvasQuad& q, CanvasRect r) {
    EXPECT_NEAR(q.X, r.X, 1e-4f);
    EXPECT_NEAR(q.Y, r.Y, 1e-4f);
    EXPECT_NEAR(q.W, r.Width, 1e-4f);
    EXPECT_NEAR(q.H, r.Height, 1e-4f);
}

// Counts the texels set to 1 in a mask.
int TouchViewCount(const std::vector<std::uint8_t>& mask) {
    return static_cast<int>(std::count(mask.begin(), mask.end(), 1));
}

} // namespace

TEST(TouchView, MasksAreADiscOfRadius32AndItsOuterRing) {
    const auto fill = TouchView::MaskOf(TouchView::Cover::Fill);
    const auto rim = TouchView::MaskOf(TouchView::Cover::Rim);
    ASSERT_EQ(fill.size(), 65u * 65u);
    ASSERT_EQ(rim.size(), 65u * 65u);
    // 3357 texels lie inside the disc of radius 32 around texel (32, 32), and 772 of them form the
    // rim.
    EXPECT_EQ(TouchViewCount(fill), 3357);
    EXPECT_EQ(TouchViewCount(rim), 772);
    EXPECT_EQ(std::count(fill.begin(), fill.end(), 0) + TouchViewCount(fill), 65 * 65) << "only 0 and 1";
    // Every rim texel is also a fill texel, so the rim is a subset of the disc.
    for (std::size_t i = 0; i < rim.size(); ++i) {
        if (rim[i] == 1) {
            EXPECT_EQ(fill[i], 1) << i;
        }
    }
    // The middle row and column are whole; the corners are empty; the rim is 4 texels deep.
    for (int k = 0; k < 65; ++k) {
        EXPECT_EQ(fill[32 * 65 + k], 1) << k;
        EXPECT_EQ(fill[k * 65 + 32], 1) << k;
    }
    for (int corner : {0, 64, 64 * 65, 65 * 65 - 1}) EXPECT_EQ(fill[static_cast<std::size_t>(corner)], 0);
    // The middle row crosses the rim twice, 4 texels at each end, hence 8; texel 3 is rim and
    // texel 4 is not.
    EXPECT_EQ(std::count(rim.begin() + 32 * 65, rim.begin() + 33 * 65, 1), 8);
    EXPECT_EQ(rim[32 * 65 + 3], 1);
    EXPECT_EQ(rim[32 * 65 + 4], 0);

    // Constructing a second view over the same renderer adds exactly three textures.
    TouchScreen screen;
    const int before = screen.Renderer->TextureCount();
    TouchView second(*screen.Renderer, *screen.Font);
    EXPECT_EQ(screen.Renderer->TextureCount(), before + 3) << "two masks and the white palette, once";
    // A new view starts fully opaque with an empty label cache.
    EXPECT_EQ(second.Opacity, 1.0f);
    EXPECT_TRUE(second.Labels.empty());
}

TEST(TouchView, CanvasScalesWindowUnitsToTheCanvasHeightAndAFlatWindowGivesNothing) {
    TouchScreen screen;
    // Each value is multiplied by 0.375: 100 gives 37.5, 200 gives 75, 80 gives 30 and 40 gives
    // 15.
    const CanvasRect r = screen.View->Canvas({100, 200, 80, 40});
    EXPECT_EQ(r, (CanvasRect{37.5f, 75, 30, 15}));

    // A zero or negative window height gives the empty rectangle, and Shape, Button and Disc then
    // add no fill or rim quad.
    for (int height : {0, -10}) {
        TouchScreen flat(Engine::WindowHeadless{640, height});
        EXPECT_EQ(flat.View->Canvas({100, 200, 80, 40}), CanvasRect{}) << height;
        flat.View->Shape(flat.View->FillMask, flat.View->Canvas({100, 200, 80, 40}), 0, TouchView::NormalFill);
        flat.View->Button({100, 200, 80, 40}, "A", TouchView::Shade::Normal);
        flat.View->Disc({10, 10, 40, 40});
        EXPECT_TRUE(flat.Fills().empty()) << height;
        EXPECT_TRUE(flat.Rims().empty()) << height;
    }
}

TEST(TouchView, ShapeCutsTheMaskIntoNineSlicesAndSkipsCellsWithoutSize) {
    TouchScreen screen;
    TouchView& view = *screen.View;
    view.Opacity = 0.5f;
    // Corner 8 on a 40 x 30 rectangle gives columns 8, 24, 8 and rows 8, 14, 8, emitted row by row
    // from the top left.
    view.Shape(view.FillMask, {10, 20, 40, 30}, 8, {1, 0.5f, 0.25f, 0.8f});
    auto quads = screen.Fills();
    ASSERT_EQ(quads.size(), 9u);
    TouchViewExpectNear(quads[0], {10, 20, 8, 8});
    TouchViewExpectNear(quads[1], {18, 20, 24, 8});
    TouchViewExpectNear(quads[4], {18, 28, 24, 14});
    TouchViewExpectNear(quads[8], {42, 42, 8, 8});
    EXPECT_EQ(quads[0].Uv0, (Vector2{0, 0}));
    // Corner cells map 32 of the 65 texels; the middle cell stretches the single texel from 32 to
    // 33 so the body is flat.
    EXPECT_EQ(quads[0].Uv1, (Vector2{32.0f / 65, 32.0f / 65}));
    EXPECT_EQ(quads[4].Uv0, (Vector2{32.0f / 65, 32.0f / 65}));
    EXPECT_EQ(quads[4].Uv1, (Vector2{33.0f / 65, 33.0f / 65}));
    EXPECT_EQ(quads[8].Uv1, (Vector2{1, 1}));
    const auto& m = quads[0].Material;
    EXPECT_EQ(m.Texture, view.FillMask);
    EXPECT_EQ(m.Palette, view.WhitePalette);
    // Alpha 0.8 times the opacity 0.5 gives 0.4; the other channels pass through unchanged.
    EXPECT_EQ(m.Colour, (Vector4{1, 0.5f, 0.25f, 0.4f}));
    EXPECT_EQ(m.Pass, Engine::Render::Pass::Overlay);
    EXPECT_EQ(m.Shading, Engine::Render::Shading::Original);
    EXPECT_EQ(m.Blend, Engine::Render::Blend::Alpha);
    EXPECT_EQ(m.FrameCount, 1);

    // Narrower than two corners: the middle column goes, the corner columns overlap.
    view.Shape(view.RimMask, {10, 20, 10, 30}, 8, TouchView::RimColour);
    quads = screen.Rims();
    // Width 10 leaves a middle column of 10 - 16 = -6, which is dropped; the right corner starts
    // at 10 + 10 - 8 = 12, so two columns by three rows give 6 quads.
    ASSERT_EQ(quads.size(), 6u);
    TouchViewExpectNear(quads[0], {10, 20, 8, 8});
    TouchViewExpectNear(quads[1], {12, 20, 8, 8});
}

TEST(TouchView, ButtonsKeepAQuarterOfTheirShorterSideAsCornersAndColourTheirBodyByShade) {
    struct Case {
        TouchView::Shade shade;
        Vector4 fill;
    };
    // The cast Shade 9 is outside the named shades and falls back to the normal fill.
    for (const Case& c : std::vector<Case>{{TouchView::Shade::Normal, TouchView::NormalFill},
                                          {TouchView::Shade::Pressed, TouchView::PressedFill},
                                          {TouchView::Shade::Selected, TouchView::SelectedFill},
                                          {TouchView::Shade::Overlap, TouchView::OverlapFill},
                                          {static_cast<TouchView::Shade>(9), TouchView::NormalFill}}) {
        TouchScreen screen;
        screen.View->Button({0, 0, 160, 80}, "A", c.shade);
        const auto fills = screen.Fills();
        const auto rims = screen.Rims();
        // One button is nine fill slices, nine rim slices and its label.
        ASSERT_EQ(fills.size(), 9u);
        ASSERT_EQ(rims.size(), 9u);
        EXPECT_EQ(fills[0].Material.Colour, c.fill) << static_cast<int>(c.shade);
        EXPECT_EQ(rims[0].Material.Colour, TouchView::RimColour);
        TouchViewExpectNear(fills[0], {0, 0, 7.5f, 7.5f}); // the canvas rectangle is 60 x 30
        ASSERT_EQ(screen.Glyphs().size(), 1u);
    }

    // With a size, the corner and the label follow the square of that size.
    TouchScreen screen;
    // The size 40 scales to 15 on the canvas; its quarter, 3.75, replaces the 7.5 taken from the
    // 30-high rectangle.
    screen.View->Button({0, 0, 160, 80}, "A", TouchView::Shade::Normal, 40.0f);
    TouchViewExpectNear(screen.Fills()[0], {0, 0, 3.75f, 3.75f});
    const auto glyphs = screen.Glyphs();
    ASSERT_EQ(glyphs.size(), 1u);
    // Height 15: scale min(15 x 0.3 / 2, 0.7 x 60 / 2) = 2.25, so the glyph is 4.5 wide.
    EXPECT_NEAR(glyphs[0].W, 4.5f, 1e-4f);
    // The glyph is centred in the 60-wide rectangle, not in the 15 square.
    EXPECT_NEAR(glyphs[0].X, (60 - 4.5f) / 2, 1e-4f);
}

TEST(TouchView, LabelsAreCentredAndLimitedByHeightAndWidth) {
    TouchScreen screen;
    TouchView& view = *screen.View;
    view.Opacity = 0.5f;
    const std::vector<std::uint8_t> two{'A', 'A'};
    // Scale min(30 x 0.3 / 2, 0.7 x 60 / 4) = 4.5; x = (60 - 18) / 2; baseline (9 + 30) / 2.
    view.Label(two, {0, 0, 60, 30}, 30);
    auto glyphs = screen.Glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_NEAR(glyphs[0].X, 21, 1e-4f);
    EXPECT_NEAR(glyphs[0].W, 9, 1e-4f);
    // The glyph's top sits its scaled height of 2 x 4.5 above the baseline 19.5, at 10.5.
    EXPECT_NEAR(glyphs[0].Y, 19.5f - 2 * 4.5f, 1e-4f);
    // Label glyphs use 85 % of the opacity as their alpha.
    EXPECT_FLOAT_EQ(glyphs[0].Material.Colour.W, 0.5f * 0.85f);

    // A narrow rectangle: the width decides (0.7 x 10 / 4 = 1.75).
    view.Label(two, {100, 0, 10, 30}, 30);
    // The first label's quads stay recorded, so the new label's glyphs are at indices 2 and 3.
    glyphs = screen.Glyphs();
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_NEAR(glyphs[2].W, 3.5f, 1e-4f);
    // The two glyphs span 7 and are centred in the 10-wide rectangle that starts at x 100.
    EXPECT_NEAR(glyphs[2].X, 100 + (10 - 7.0f) / 2, 1e-4f);

    // Captions take 30 % of a height of h / 0.3: the whole height.
    TouchScreen caption;
    caption.View->Caption({0, 0, 800, 16}, "A"); // canvas 300 x 6: scale min(6 / 2, 0.7 x 300 / 2) = 3
    glyphs = caption.Glyphs();
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_NEAR(glyphs[0].W, 6, 1e-4f);
    // A caption draws only its text, with no button body behind it.
    EXPECT_TRUE(caption.Fills().empty());
}

TEST(TouchView, LabelBytesAreAsciiWithAQuestionMarkPerOtherCharacterConvertedOnce) {
    TouchScreen screen;
    TouchView& view = *screen.View;
    // Each non-ASCII character becomes one '?' however many bytes it takes, so these seven bytes
    // give three.
    const std::string text = "A\xC3\xA9\xF0\x9F\x98\x80";
    const auto& bytes = view.Bytes(text);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'A', '?', '?'}));
    // A second call with the same text returns the same cached vector, held in Labels.
    EXPECT_EQ(&view.Bytes(text), &bytes);
    EXPECT_EQ(view.Labels.size(), 1u);
    view.Button({0, 0, 160, 80}, text, TouchView::Shade::Normal);
    view.Button({0, 0, 160, 80}, text, TouchView::Shade::Pressed);
    // Buttons go through the same cache, so a repeated label adds no entry.
    EXPECT_EQ(view.Labels.size(), 1u);
    EXPECT_EQ(screen.Glyphs().size(), 6u) << "'A' and two '?' each time";
    // An empty label has no width: it is scaled by the height alone and draws no glyph.
    view.Button({0, 0, 160, 80}, "", TouchView::Shade::Normal);
    EXPECT_EQ(screen.Glyphs().size(), 6u);
}

TEST(TouchView, DiscsAreRoundAtTheirSize) {
    TouchScreen screen;
    screen.View->Disc({0, 0, 160, 80}); // canvas 60 x 30: k 15, the middle row of no height goes
    const auto fills = screen.Fills();
    // Corner k is half the 30-high side, 15, so the middle row has 30 - 30 = 0 height and goes,
    // leaving three columns (15, 30, 15) in two rows.
    ASSERT_EQ(fills.size(), 6u);
    TouchViewExpectNear(fills[0], {0, 0, 15, 15});
    // Discs take the pressed fill colour.
    EXPECT_EQ(fills[0].Material.Colour, TouchView::PressedFill);
    EXPECT_EQ(screen.Rims().size(), 6u);
}

TEST(TouchView, DrawShowsATouchStateButtonsLastToFirstThenTheStick) {
    {
        TouchScreen screen;
        screen.View->Opacity = 0.7f;
        // Without a touch state, both Draw overloads draw nothing and leave the opacity as it was.
        screen.View->Draw(screen.Window);
        screen.View->Draw(nullptr, {1280, 960});
        EXPECT_TRUE(screen.Quads().empty()) << "no touch state";
        EXPECT_EQ(screen.View->Opacity, 0.7f);

        FakeTouch touch;
        touch.Alpha = 0.5f;
        touch.Shown = {{"A", TouchPart::Fire, {0, 0, 160, 80}}};
        // In the Vr stereo mode the touch's alpha is not taken either, so the opacity stays 0.7.
        screen.Renderer->Stereo = Engine::Render::Stereo::Vr;
        screen.View->Draw(&touch, {1280, 960});
        EXPECT_TRUE(screen.Quads().empty()) << "nothing in the Vr mode";
        EXPECT_EQ(screen.View->Opacity, 0.7f);
    }

    TouchScreen screen;
    FakeTouch touch;
    touch.Alpha = 0.5f;
    touch.Shown = {{"A", TouchPart::Fire, {0, 0, 160, 80}}, {"A", TouchPart::Jump, {800, 400, 80, 80}}};
    touch.Held = {TouchPart::Fire};
    touch.Centre = Vector2{100, 100};
    touch.Knob = Vector2{110, 100};
    touch.Radius = 20;
    // Draw takes the opacity from the touch alpha and asks the touch state for its layout at the
    // window size it was given.
    screen.View->Draw(&touch, {1280, 960});
    EXPECT_EQ(screen.View->Opacity, 0.5f);
    ASSERT_FALSE(touch.SizesAsked.empty());
    EXPECT_EQ(touch.SizesAsked.front(), (Vector2{1280, 960}));

    const auto fills = screen.Fills();
    // The stick's squares lose their middle row and column, which have no size.
    ASSERT_EQ(fills.size(), 9u + 9u + 4u + 4u);
    // The second button first, not held; then the first, held, on top.
    TouchViewExpectNear(fills[0], {800 * Factor, 400 * Factor, 7.5f, 7.5f});
    EXPECT_EQ(fills[0].Material.Colour, (Vector4{1, 1, 1, 0.18f * 0.5f}));
    // The held Fire button comes next so it draws on top, with alpha 0.45 times the opacity.
    TouchViewExpectNear(fills[9], {0, 0, 7.5f, 7.5f});
    EXPECT_EQ(fills[9].Material.Colour, (Vector4{1, 1, 1, 0.45f * 0.5f}));
    // The stick's base of radius 20 at (100, 100), and the knob of radius 8 at (110, 100).
    TouchViewExpectNear(fills[18], {80 * Factor, 80 * Factor, 7.5f, 7.5f});
    EXPECT_EQ(fills[18].Material.Colour, (Vector4{1, 1, 1, 0.1f * 0.5f}));
    // The knob spans 102 to 118, which is 16 window units or 6 canvas units, so its corner is 3.
    TouchViewExpectNear(fills[22], {102 * Factor, 92 * Factor, 3, 3});
    EXPECT_EQ(fills[22].Material.Colour, (Vector4{1, 1, 1, 0.4f * 0.5f}));
    EXPECT_EQ(screen.Rims().size(), 9u + 9u + 4u) << "the knob has no rim";
    for (const CanvasQuad& glyph : screen.Glyphs()) EXPECT_FLOAT_EQ(glyph.Material.Colour.W, 0.5f * 0.85f);

    // A stick centre without its knob ends the drawing after the buttons.
    TouchScreen half;
    // The same touch state is reused with only its knob cleared, so the 18 fills are the two
    // buttons and no part of the stick.
    touch.Knob.reset();
    half.View->Draw(&touch, {1280, 960});
    EXPECT_EQ(half.Fills().size(), 18u);
}
