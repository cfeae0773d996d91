/*
 * Tests the display helpers: parsing and printing WIDTHxHEIGHT sizes, value equality and hashing
 * of screen modes, and comparison of display setups. It also covers the windowed and exclusive
 * size lists, cyclic stepping through a list, and the frame limiter's arithmetic for the time left
 * in a frame. Every test calls the helpers directly, with no window or display involved.
 */
#include "engine/platform/DisplayModes.h"
#include "engine/platform/FrameLimiter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Qel::Engine;

namespace {

// Joins the sizes with single spaces, so a whole list compares as one string and a failure prints
// readably.
std::string Texts(const std::vector<Resolution>& list) {
    std::string s;
    for (const Resolution& r : list)
        s += (s.empty() ? "" : " ") + r.ToString();
    return s;
}

} // namespace

TEST(Resolution, ParsesOnlyTwoPositiveDecimalParts) {
    EXPECT_EQ(Resolution::TryParse("1280x960"), (Resolution{1280, 960}));
    EXPECT_EQ(Resolution::TryParse("1x1"), (Resolution{1, 1}));
    // Leading zeros are accepted. A sign, a space, an uppercase X, an extra part, a zero or an
    // overflowing value is refused.
    EXPECT_EQ(Resolution::TryParse("0640x0480"), (Resolution{640, 480}));
    for (const char* bad :
         {"", "x", "1280x", "x960", "1280x960x2", "+1280x960", "-1280x960", "0x960", "1280x0", " 1280x960",
          "1280 x960", "1280x960 ", "1280X960", "12a0x960", "99999999999x1"})
        EXPECT_FALSE(Resolution::TryParse(bad)) << '"' << bad << '"';
    EXPECT_EQ((Resolution{1920, 1080}).ToString(), "1920x1080");
}

TEST(ScreenMode, ComparesRefreshAsValuesAndPrintsItsRecord) {
    const float nan = std::nanf("");
    // NaN refreshes compare equal here, unlike a raw float comparison, and 0 and -0 hash alike, so
    // modes behave as keys.
    EXPECT_EQ((ScreenMode{800, 600, nan}), (ScreenMode{800, 600, nan}));
    EXPECT_NE((ScreenMode{800, 600, 60}), (ScreenMode{800, 600, 59.94f}));
    EXPECT_EQ(std::hash<ScreenMode>{}({800, 600, 0.0f}), std::hash<ScreenMode>{}({800, 600, -0.0f}));
    EXPECT_EQ((ScreenMode{1920, 1080, 59.94f}).ToString(),
              "ScreenMode { Width = 1920, Height = 1080, Refresh = 59.94, Size = 1920x1080 }");
}

TEST(DisplaySetup, ComparesTheExclusiveSizeOnlyWhenPresent) {
    // Equality takes the exclusive size into account only when it is set. One present and one
    // absent differ, equal sizes on both sides match, and the windowed size always counts.
    DisplaySetup a{Fullscreen::Exclusive, {800, 600}, std::nullopt};
    DisplaySetup b = a;
    EXPECT_EQ(a, b);
    b.Exclusive = Resolution{1280, 720};
    EXPECT_NE(a, b);
    a.Exclusive = Resolution{1280, 720};
    EXPECT_EQ(a, b);
    b.Windowed = {640, 480};
    EXPECT_NE(a, b);
}

TEST(Resolutions, WindowedSizesFitTheBoundsAndIncludeTheCurrentSize) {
    // Every standard size within the 1920x1080 bounds is listed by area, and the current 1000x700
    // (700000 pixels) falls between 800x600 (480000) and 1024x768 (786432).
    EXPECT_EQ(Texts(Resolutions::Windowed({1920, 1080}, {1000, 700})),
              "640x480 800x600 1000x700 1024x768 1280x720 1280x960 1600x900 1920x1080");
    // The current size is not repeated when it is a standard one.
    EXPECT_EQ(Texts(Resolutions::Windowed({1024, 768}, {800, 600})), "640x480 800x600 1024x768");
    // Bounds too small for any standard size still offer the current one.
    EXPECT_EQ(Texts(Resolutions::Windowed({600, 400}, {500, 300})), "500x300");
    // Same area: the narrower first.
    EXPECT_EQ(Texts(Resolutions::Windowed({640, 480}, {480, 640})), "480x640 640x480");
}

TEST(Resolutions, ExclusiveModesKeepTheHighestRefreshOfEachSize) {
    std::vector<ScreenMode> modes = {
        {1920, 1080, 60}, {1920, 1080, 144}, {1280, 720, 60}, {1920, 1080, 144}, {1280, 720, 50}};
    // Duplicates collapse and each size keeps its highest refresh. The result is ordered by size,
    // smallest first.
    EXPECT_EQ(Resolutions::Exclusive(modes), (std::vector<ScreenMode>{{1280, 720, 60}, {1920, 1080, 144}}));
    EXPECT_TRUE(Resolutions::Exclusive({}).empty());
}

TEST(Resolutions, StepWrapsBothWaysAndStartsOverOutsideTheList) {
    std::vector<Resolution> list = {{1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(Resolutions::Step(list, {1, 1}, -1), (Resolution{3, 3}));
    EXPECT_EQ(Resolutions::Step(list, {3, 3}, 1), (Resolution{1, 1}));
    // Stepping wraps modulo the list length. From index 1, +7 lands on (1 + 7) % 3 = 2, and -8
    // gives -7, which also wraps to index 2.
    EXPECT_EQ(Resolutions::Step(list, {2, 2}, 7), (Resolution{3, 3}));
    EXPECT_EQ(Resolutions::Step(list, {2, 2}, -8), (Resolution{3, 3}));
    // A size not in the list starts over at the first entry. An empty list returns the current
    // size unchanged.
    EXPECT_EQ(Resolutions::Step(list, {9, 9}, 1), (Resolution{1, 1}));
    EXPECT_EQ(Resolutions::Step(std::vector<Resolution>{}, {9, 9}, 1), (Resolution{9, 9}));
}

TEST(FrameLimiter, RemainingTicksOfTheFrameBudget) {
    struct Case {
        std::int64_t Elapsed;
        int Fps;
        std::int64_t Remaining;
    };
    // One frame per second leaves 10'000'000, so ticks are 100 ns. At 60 fps the budget is
    // 10'000'000 / 60 = 166'666 ticks, and 50'000 elapsed leaves 116'666. A zero or negative rate
    // means no limit. At 20'000'000 fps the integer budget rounds to zero.
    const Case cases[] = {
        {50'000, 0, 0},   {50'000, -30, 0}, {50'000, 60, 116'666}, {0, 60, 166'666},   {166'666, 60, 0},
        {166'665, 60, 1}, {900'000, 60, 0}, {0, 1, 10'000'000},    {0, 20'000'000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameLimiter::Remaining(c.Elapsed, c.Fps), c.Remaining) << c.Elapsed << " @ " << c.Fps;
    // 1'000'000 ticks is past the 166'666 budget at 60 fps, so Remaining is zero.
    FrameLimiter::Wait(1'000'000, 60); // nothing left: returns at once
}
