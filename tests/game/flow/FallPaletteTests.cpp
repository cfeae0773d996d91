/*
 * Checks the fall palette, a 256-entry RGBA table that keeps its loaded colours in Base and writes
 * a faded copy into Pixels. Set takes a level, a red boost and a treatment for entry 0, snaps
 * level to 256ths and red to 255ths, and reports a change only when a step or the treatment
 * differs from the last one applied. That report lets a view skip texture uploads. Colour reads
 * one faded entry as floats, and Apply runs the same fade on a colour that is not in the table.
 * The helpers below rebuild each expected entry by hand.
 */
#include "game/flow/FallPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using Qel::Engine::Vector4;
using Qel::Game::Flow::FallPalette;
using Zero = FallPalette::Zero;
using Bytes = std::vector<std::uint8_t>;

// Entry i is (i, 255 - i, i / 2) with alpha 200 + i mod 50; entry 0 is black.
Bytes BaseColours() {
    Bytes rgba;
    for (int i = 0; i < 256; ++i) {
        // Alpha runs from 200 to 249 and never reaches 255, so a kept alpha can be told from one
        // forced opaque; Colour still reports 1 for entry 200, whose byte is 200.
        const int a = 200 + i % 50;
        // Green of entry 0 is forced to 0 rather than 255, so the first entry is pure black, which
        // the Keep and Whiten checks rely on.
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i == 0 ? 0 : 255 - i),
                                 static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(a)});
    }
    return rgba;
}

// Copies the four bytes of entry i from the faded Pixels; entry i starts at byte 4 × i.
Bytes FallPaletteEntry(const FallPalette& p, int i) {
    return Bytes(p.Pixels.begin() + 4 * i, p.Pixels.begin() + 4 * i + 4);
}

// Integer blend toward 255 with the level in 256ths: level 256 gives c back and level 0 gives 255.
// For c = 200 at level 128 it gives (25600 + 32640) >> 8 = 227, truncated.
std::uint8_t FallPaletteFade(int c, int level) {
    return static_cast<std::uint8_t>((c * level + (256 - level) * 255) >> 8);
}

TEST(FallPalette, StartsWithTheColoursAsLoaded) {
    const FallPalette p(BaseColours());
    EXPECT_EQ(p.Base, BaseColours());
    EXPECT_EQ(p.Pixels, BaseColours());
    // Level 1 without red or zero treatment is what the copy already holds.
    FallPalette again(BaseColours());
    EXPECT_FALSE(again.Set(1, 0, Zero::Whiten));
    // 1023 bytes is not a whole number of entries and 1028 is 257 entries, so the constructor
    // takes exactly 256 × 4 = 1024 bytes.
    EXPECT_THROW(FallPalette(Bytes(1023)), std::invalid_argument);
    EXPECT_THROW(FallPalette(Bytes(1028)), std::invalid_argument);
}

// Level(x) is x × 256 rounded to the nearest step with ties to even, then clamped to 0..256. So
// 1/512 gives 0.5 → 0, 3/512 gives 1.5 → 2, 0.25 + 1/512 gives 64.5 → 64, and -1 and 2 clamp to 0
// and 256.
TEST(FallPalette, LevelStepsIn256thsRoundingHalfToEven) {
    struct Case {
        float Level;
        std::int32_t Expected;
    };
    for (const Case c : {Case{0, 0}, Case{1, 256}, Case{0.5f, 128}, Case{-1, 0}, Case{2, 256},
                         Case{1.0f / 512, 0}, Case{3.0f / 512, 2}, Case{0.25f + 1.0f / 512, 64}})
        EXPECT_EQ(FallPalette::Level(c.Level), c.Expected) << c.Level;
}

TEST(FallPalette, SetReportsOnlyChangedFigures) {
    FallPalette p(BaseColours());
    struct Step {
        float Level, Red;
        Zero Treat;
        bool Changed;
    };
    // Figures that land on the same steps are no change.
    for (const Step s : {Step{0.5f, 0.2f, Zero::Whiten, true}, Step{0.5f, 0.2f, Zero::Whiten, false},
                         Step{0.5f + 1.0f / 1024, 0.2f, Zero::Whiten, false}, Step{0.5f, 0.2f, Zero::Keep, true},
                         Step{0.5f, 0.21f, Zero::Keep, true}, Step{0.75f, 0.21f, Zero::Keep, true},
                         Step{0.75f, 0.21f, Zero::Keep, false}}) {
        // 0.5 + 1/1024 is 128.25 steps and rounds back to 128, so it is no change. Red 0.2 and
        // 0.21 become 51 and 54 after × 255 rounding, so that step counts, and switching Whiten to
        // Keep counts on its own.
        EXPECT_EQ(p.Set(s.Level, s.Red, s.Treat), s.Changed) << s.Level << " " << s.Red;
    }
    // The last change applied was 0.75 → 192 steps, red 0.21 × 255 = 53.55 → 54, and Keep; the
    // final repeat left them as they were.
    EXPECT_EQ(p.LevelApplied, 192);
    EXPECT_EQ(p.RedApplied, 54);
    EXPECT_EQ(p.ZeroApplied, Zero::Keep);
}

TEST(FallPalette, FadesTowardWhiteAndBoostsRed) {
    const Bytes base = BaseColours();
    struct Case {
        float Level, Red;
        Zero Treat;
    };
    for (const Case c : {Case{0, 0, Zero::Whiten}, Case{0, 1, Zero::Whiten}, Case{0, 0.4f, Zero::Keep},
                         Case{0.5f, 0, Zero::Whiten}, Case{0.5f, 0.2f, Zero::Keep}, Case{1, 1, Zero::Whiten},
                         Case{0.3f, 1, Zero::Keep}}) {
        // Each case starts from a fresh palette, so an earlier Set cannot leave its figures
        // behind.
        FallPalette p(base);
        p.Set(c.Level, c.Red, c.Treat);
        const int level = FallPalette::Level(c.Level);
        // Red is added in whole byte steps: 0.2 adds 51 and 0.4 adds 102.
        const int red = static_cast<int>(std::nearbyint(c.Red * 255));
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t* b = &base[static_cast<std::size_t>(4 * i)];
            Bytes expected(b, b + 4);
            // With Keep, entry 0 is neither boosted nor faded, so at any level it stays its stored
            // black with alpha 200.
            if (i == 0 && c.Treat == Zero::Keep) {
                EXPECT_EQ(FallPaletteEntry(p, 0), expected) << "entry 0 stays as stored";
                continue;
            }
            // Only entries 1 to 254 take the red boost, saturating at 255; the sum is done in int,
            // so 200 + 102 does not wrap. Example: entry 100 with red 51 at level 128 has R = 151,
            // then (151 × 128 + 128 × 255) >> 8 = 203.
            const int r = i >= 1 && i <= 254 ? std::min(255, b[0] + red) : b[0];
            // Alpha is never faded, only the three colour bytes.
            expected = {FallPaletteFade(r, level), FallPaletteFade(b[1], level), FallPaletteFade(b[2], level), b[3]};
            ASSERT_EQ(FallPaletteEntry(p, i), expected) << "entry " << i << " at level " << c.Level << " red " << c.Red;
        }
        // Level 0 sends every faded byte to 255, so only Keep's untouched entry 0 stays black;
        // base[403] is entry 100's alpha byte at 4 × 100 + 3.
        if (level == 0) {
            // White whatever the red boost, alpha untouched.
            EXPECT_EQ(FallPaletteEntry(p, 100), (Bytes{255, 255, 255, base[403]}));
            if (c.Treat == Zero::Keep)
                EXPECT_EQ(FallPaletteEntry(p, 0), (Bytes{0, 0, 0, base[3]}));
            else
                EXPECT_EQ(FallPaletteEntry(p, 0), (Bytes{255, 255, 255, base[3]}));
        }
    }
}

TEST(FallPalette, TheLastEntryAndTheFirstTakeNoRedBoost) {
    FallPalette p(BaseColours());
    // Full level means no fade, so these bytes show the red boost of 255 alone. Entry 1 goes 1 +
    // 255 → 255, entry 254 goes to 255 with its green 1 untouched, and entries 0 and 255 keep
    // their red.
    p.Set(1, 1, Zero::Whiten);
    EXPECT_EQ(FallPaletteEntry(p, 255), FallPaletteEntry(FallPalette(BaseColours()), 255));
    EXPECT_EQ(FallPaletteEntry(p, 0)[0], 0);
    EXPECT_EQ(FallPaletteEntry(p, 1)[0], 255);
    EXPECT_EQ(FallPaletteEntry(p, 254)[0], 255);
    EXPECT_EQ(FallPaletteEntry(p, 254)[1], 1);
}

TEST(FallPalette, ColourReadsTheFadedEntry) {
    FallPalette p(BaseColours());
    // Entry 200 is stored as (200, 55, 100, 200), but Colour reports alpha 1, not 200/255.
    EXPECT_EQ(p.Colour(200), (Vector4{200 / 255.0f, 55 / 255.0f, 100 / 255.0f, 1}));
    p.Set(0, 0, Zero::Keep);
    EXPECT_EQ(p.Colour(200), (Vector4{1, 1, 1, 1}));
    EXPECT_EQ(p.Colour(0), (Vector4{0, 0, 0, 1}));
    // Indexes outside 0..255 throw instead of reading past the table.
    EXPECT_THROW(p.Colour(256), std::out_of_range);
    EXPECT_THROW(p.Colour(-1), std::out_of_range);
}

TEST(FallPalette, ApplyFadesAColourOutsideThePalette) {
    struct Case {
        float Level, Red;
        Vector4 Colour, Expected;
    };
    // The cases trace as red added and clamped to 1, then c × level + (1 − level). At level 0.5,
    // green (0, 1, 0) becomes (0.5, 1, 0.5), and black with red 1 becomes (1, 0.5, 0.5). Alpha
    // passes through, so W is compared exactly while X, Y and Z get float tolerance.
    for (const Case c : {Case{1, 0, {0.25f, 0.5f, 0.75f, 0.5f}, {0.25f, 0.5f, 0.75f, 0.5f}},
                         Case{0.5f, 0, {0, 1, 0, 0.25f}, {0.5f, 1, 0.5f, 0.25f}},
                         Case{0.5f, 1, {0, 0, 0, 0.5f}, {1, 0.5f, 0.5f, 0.5f}},
                         Case{0, 0.6f, {0, 0.2f, 0.4f, 0.1f}, {1, 1, 1, 0.1f}},
                         Case{0.25f, 0.2f, {1, 1, 1, 1}, {1, 1, 1, 1}}, Case{0, 1, {1, 1, 1, 1}, {1, 1, 1, 1}},
                         Case{0.7f, 0.9f, {1, 1, 1, 1}, {1, 1, 1, 1}}}) {
        FallPalette p(BaseColours());
        p.Set(c.Level, c.Red, Zero::Keep);
        const Vector4 a = p.Apply(c.Colour);
        EXPECT_FLOAT_EQ(a.X, c.Expected.X) << c.Level << " " << c.Red;
        EXPECT_FLOAT_EQ(a.Y, c.Expected.Y) << c.Level << " " << c.Red;
        EXPECT_FLOAT_EQ(a.Z, c.Expected.Z) << c.Level << " " << c.Red;
        EXPECT_EQ(a.W, c.Expected.W);
    }
    // White stays exactly white.
    FallPalette p(BaseColours());
    p.Set(0.37f, 0.81f, Zero::Whiten);
    EXPECT_EQ(p.Apply({1, 1, 1, 1}), (Vector4{1, 1, 1, 1}));
}

// Mirrors a view's frame: the palette texture is uploaded once at creation, and later uploads to
// it are counted against that baseline.
TEST(FallPalette, AnUnchangedFadeUploadsNothing) {
    Qel::Tests::NullRenderer r;
    FallPalette p(BaseColours());
    const int texture = r.Renderer->CreatePaletteTexture(std::span<const std::uint8_t>(p.Pixels));
    r.Renderer->FlushUploads();
    // Uploads are matched by the GPU-side id of the palette texture, so uploads to other textures
    // do not count.
    const auto id = Qel::Engine::Render::NullGpu::Id(r.Renderer->TextureOf(texture));
    const auto uploads = [&] {
        return std::count_if(r.Gpu->Uploads.begin(), r.Gpu->Uploads.end(),
                             [&](const auto& u) { return u.ToTexture && u.Destination == id; });
    };
    const auto made = uploads();
    // The view's frame: upload only when Set reports a change.
    const auto frame = [&](float level, float red, Zero zero) {
        if (p.Set(level, red, zero)) r.Renderer->UpdateTexture(texture, 256, 1, p.Pixels);
        r.Renderer->FlushUploads();
    };
    // A fresh palette already holds level 256, red 0 and Whiten, so these three frames change
    // nothing.
    for (int i = 0; i < 3; ++i) frame(1, 0, Zero::Whiten);
    EXPECT_EQ(uploads(), made);
    // Only the first of these three frames changes the figures; the next two repeat them.
    for (int i = 0; i < 3; ++i) frame(0.5f, 0, Zero::Keep);
    EXPECT_EQ(uploads(), made + 1);
    frame(0.5f, 0.001f, Zero::Keep); // the same step of red
    EXPECT_EQ(uploads(), made + 1);
    frame(0.5f, 0.5f, Zero::Keep);
    EXPECT_EQ(uploads(), made + 2);
    // The GPU copy ends equal to the last faded Pixels, so the single upload per change carried
    // the final state.
    EXPECT_EQ(r.Gpu->Textures.at(id).Pixels, p.Pixels);
}

} // namespace
