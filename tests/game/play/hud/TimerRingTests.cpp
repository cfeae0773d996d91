/*
 * Tests TimerRing. Its Wipe copies a ring texture's non-zero pixels into a target of the same
 * size, but only where a pixel's angle about the centre lies between From and To. An angle of 0 to
 * π covers the upper half, so angles grow with y pointing up the screen. Wrap brings any angle
 * into the range 0 to 2π, and Slope turns an edge's angle into a fixed-point step for a given
 * size. Degenerate ranges, NaN, infinity and a target of the wrong size must leave the target
 * untouched.
 */
#include "game/play/hud/TimerRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/Texture.h"

namespace {

using Qel::Formats::Texture;
using Qel::Game::Hud::TimerRing;
using Bytes = std::vector<std::uint8_t>;

// Uses TimerRing's own float constants, so the expected values round the same way the code does.
constexpr float Pi = TimerRing::Pi;
constexpr float TwoPi = TimerRing::TwoPi;

// A 16 x 16 ring: pixels 3 to 7 units from the centre (8, 8) are lit with an index of their own.
Texture Ring() {
    Texture t;
    t.Name = "SC_BSTAT";
    t.Width = 16;
    t.Height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double d = std::hypot(x - 8, y - 8);
            // Indices run from 1 to 200 and are never 0, so every lit pixel reads as lit and unlit
            // pixels stay 0.
            t.Pixels.push_back(d >= 3 && d <= 7 ? static_cast<std::uint8_t>(1 + (x + 16 * y) % 200) : 0);
        }
    return t;
}

Texture TimerRingSolid() {
    Texture t;
    t.Width = 16;
    t.Height = 16;
    // Every pixel is lit with 1, so the result shows the wipe's shape alone.
    t.Pixels.assign(256, 1);
    return t;
}

// Rows of '#' for pixels that are not 0.
std::string TimerRingPicture(const Bytes& pixels) {
    std::string s;
    for (int y = 0; y < 16; ++y) {
        // Pixels are indexed in row-major order, 16 by row, the same layout Wipe writes.
        for (int x = 0; x < 16; ++x) s += pixels[static_cast<std::size_t>(16 * y + x)] ? '#' : '.';
        s += '\n';
    }
    return s;
}

TEST(TimerRing, AFullTurnFillsTheRingInTwoHalves) {
    const Texture ring = Ring();
    Bytes upper(256, 0);
    // From 0 to π lights every ring pixel in rows 0 to 8, including the centre row, and nothing
    // below.
    TimerRing::Wipe(upper, ring, 0, Pi);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const auto i = static_cast<std::size_t>(16 * y + x);
            EXPECT_EQ(upper[i], y <= 8 ? ring.Pixels[i] : 0) << x << ", " << y;
        }
    Bytes full(256, 0);
    TimerRing::Wipe(full, ring, 0, TwoPi);
    EXPECT_EQ(full, ring.Pixels);
    // Unlit ring pixels leave the target alone.
    Bytes kept(256, 250);
    TimerRing::Wipe(kept, ring, 0, TwoPi);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(kept[i], ring.Pixels[i] ? ring.Pixels[i] : 250);
}

TEST(TimerRing, AQuarterTurnAboutTheTopMatchesItsMask) {
    Bytes target(256, 0);
    // The top quarter makes a wedge. Row 0 stays empty, row 1 is full, and each row below loses
    // one column on each side until only the two centre columns are left at row 8.
    TimerRing::Wipe(target, TimerRingSolid(), Pi / 4, 3 * Pi / 4);
    EXPECT_EQ(TimerRingPicture(target), "................\n"
                               "################\n"
                               ".##############.\n"
                               "..############..\n"
                               "...##########...\n"
                               "....########....\n"
                               ".....######.....\n"
                               "......####......\n"
                               ".......##.......\n"
                               "................\n"
                               "................\n"
                               "................\n"
                               "................\n"
                               "................\n"
                               "................\n"
                               "................\n");
    // The quarter about the bottom grows downward from the centre row; its mirrored angles
    // round a little differently in floats, which moves its left edge by one column.
    Bytes lower(256, 0);
    TimerRing::Wipe(lower, TimerRingSolid(), 5 * Pi / 4, 7 * Pi / 4);
    EXPECT_EQ(TimerRingPicture(lower), "................\n"
                              "................\n"
                              "................\n"
                              "................\n"
                              "................\n"
                              "................\n"
                              "................\n"
                              "................\n"
                              ".......###......\n"
                              "......#####.....\n"
                              ".....#######....\n"
                              "....#########...\n"
                              "...###########..\n"
                              "..#############.\n"
                              ".###############\n"
                              "################\n");
}

// A range that is empty, reversed, NaN at either end, or infinite at either end wipes nothing. So
// does a huge range whose two ends are equal.
TEST(TimerRing, DegenerateWipesChangeNothing) {
    const Texture ring = Ring();
    struct Case {
        const char* Name;
        float From, To;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{"equal", 1, 1}, Case{"backwards", 2, 1}, Case{"NaN to", 0, nan},
                          Case{"NaN from", nan, 1}, Case{"infinite", 0, inf}, Case{"minus infinite", -inf, 1},
                          Case{"huge equal", 1e30f, 1e30f}}) {
        Bytes target(256, 9);
        TimerRing::Wipe(target, ring, c.From, c.To);
        EXPECT_EQ(target, Bytes(256, 9)) << c.Name;
    }
    // A target of another size than the ring is refused.
    Bytes small(255, 9);
    // The targets hold 255 and 512 bytes against the ring's 256 pixels.
    TimerRing::Wipe(small, ring, 0, TwoPi);
    EXPECT_EQ(small, Bytes(255, 9));
    Bytes large(512, 9);
    TimerRing::Wipe(large, ring, 0, TwoPi);
    EXPECT_EQ(large, Bytes(512, 9));
}

TEST(TimerRing, WrapBringsAnglesIntoOneTurn) {
    // Zero stays zero and a full turn stays a full turn, so a wipe from 0 to 2π still covers the
    // whole ring.
    EXPECT_EQ(TimerRing::Wrap(0), 0);
    EXPECT_EQ(TimerRing::Wrap(TwoPi), TwoPi); // a full turn stays a full turn
    EXPECT_FLOAT_EQ(TimerRing::Wrap(-0.5f), TwoPi - 0.5f);
    EXPECT_FLOAT_EQ(TimerRing::Wrap(7), 7 - TwoPi);
    // Negative angles gain whole turns: -7 needs two to land between 0 and 2π.
    EXPECT_FLOAT_EQ(TimerRing::Wrap(-7), -7 + 2 * TwoPi);
    // An infinite angle wraps to NaN, which Wipe treats as a degenerate range.
    EXPECT_TRUE(std::isnan(TimerRing::Wrap(std::numeric_limits<float>::infinity())));
    // Even where float spacing exceeds a turn, the result stays within 0 to 2π.
    for (float huge : {1e30f, -1e30f, 1e7f, -3e9f}) {
        const float w = TimerRing::Wrap(huge);
        EXPECT_GE(w, 0) << huge;
        EXPECT_LE(w, TwoPi) << huge;
    }
    // A huge angle wipes what its wrapped angle wipes.
    Bytes direct(256, 0), wrapped(256, 0);
    // Wipe wraps its angles itself, so 1e30 wipes exactly what its wrapped value wipes.
    TimerRing::Wipe(direct, Ring(), 0, 1e30f);
    TimerRing::Wipe(wrapped, Ring(), 0, TimerRing::Wrap(1e30f));
    EXPECT_EQ(direct, wrapped);
}

TEST(TimerRing, SlopeOfAnEdge) {
    struct Case {
        float Angle;
        std::int32_t Slope;
    };
    // Away from the vertical, the expected values fit the cotangent times 65536, truncated. For
    // example, cot(1.0) × 65536 ≈ 42080.2 gives 42080, and the float Pi / 4 is slightly above π/4,
    // which gives 65535. Near 0 and π the slope is clamped to ±16 × 65536, with 16 being the size
    // argument. Within a few ten-thousandths of π/2 the slope is 0, although the cotangent would
    // give about 19.
    for (const Case& c : {Case{Pi / 2, 0}, Case{1.5705f, 0}, Case{1.5711f, 0}, Case{0, 16 * 65536},
                          Case{3e-5f, 16 * 65536}, Case{3.14157f, -16 * 65536}, Case{Pi / 4, 65535},
                          Case{3 * Pi / 4, -65536}, Case{1.0f, 42080}, Case{1.5f, 4647}})
        EXPECT_EQ(TimerRing::Slope(c.Angle, 16), c.Slope) << c.Angle;
}

} // namespace
