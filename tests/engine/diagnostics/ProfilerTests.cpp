/*
 * Checks the profiler's frame and section timings against a manual clock, so every interval is
 * exact. The first EndFrame seeds the smoothed averages directly, and later frames move them a
 * tenth of the way toward the newest value. Sections timed by scoped guards add up within a frame
 * and drop to zero in the next.
 */
#include "engine/diagnostics/Profiler.h"

#include <gtest/gtest.h>

#include "tests/fixtures/ManualClock.h"

using namespace Qel::Engine::Diagnostics;

namespace {

// The manual clock, moved in milliseconds.
struct FakeClock {
    Qel::Tests::ManualClock clock;
    Profiler Make() const { return clock.MakeProfiler(); }
    void Advance(double ms) { clock.AdvanceMilliseconds(ms); }
};

} // namespace

TEST(Profiler, FirstFrameStartsTheAveragesThenSmoothsByATenth) {
    FakeClock clock;
    Profiler profiler = clock.Make();
    // Before any frame has ended there is no average, so the rate reads zero.
    EXPECT_EQ(profiler.FramesPerSecond(), 0.0f);

    clock.Advance(20);
    profiler.EndFrame();
    EXPECT_FLOAT_EQ(profiler.FrameMilliseconds(), 20.0f);
    EXPECT_FLOAT_EQ(profiler.FramesPerSecond(), 50.0f);

    clock.Advance(10);
    profiler.EndFrame();
    EXPECT_FLOAT_EQ(profiler.LastFrameMilliseconds(), 10.0f);
    // The second frame pulls the average a tenth of the way: 20 + (10 - 20) * 0.1 = 19 ms.
    EXPECT_FLOAT_EQ(profiler.FrameMilliseconds(), 19.0f);
    // 52.63 is 1000 / 19, so the rate follows the smoothed milliseconds rather than the last
    // frame's 10 ms.
    EXPECT_NEAR(profiler.FramesPerSecond(), 52.63f, 0.01f);
}

TEST(Profiler, SectionsAddUpWithinAFrameAndResetAfterIt) {
    FakeClock clock;
    Profiler profiler = clock.Make();
    {
        auto scope = profiler.Measure(Section::Scene);
        clock.Advance(3);
    }
    {
        auto scope = profiler.Measure(Section::Scene);
        clock.Advance(1);
    }
    {
        auto scope = profiler.Measure(Section::Audio);
        clock.Advance(2);
    }
    profiler.EndFrame();
    EXPECT_FLOAT_EQ(profiler.LastSectionMilliseconds(Section::Scene), 4.0f);
    EXPECT_FLOAT_EQ(profiler.SectionMilliseconds(Section::Scene), 4.0f);
    EXPECT_FLOAT_EQ(profiler.LastSectionMilliseconds(Section::Audio), 2.0f);
    EXPECT_FLOAT_EQ(profiler.LastSectionMilliseconds(Section::Render), 0.0f);
    // The frame takes the whole clock advance, 3 + 1 + 2, because every scope ran inside it.
    EXPECT_FLOAT_EQ(profiler.LastFrameMilliseconds(), 6.0f);

    clock.Advance(5); // nothing measured in the second frame
    profiler.EndFrame();
    EXPECT_FLOAT_EQ(profiler.LastSectionMilliseconds(Section::Scene), 0.0f);
    // An empty frame pulls the section toward zero: 4 + (0 - 4) * 0.1 = 3.6.
    EXPECT_FLOAT_EQ(profiler.SectionMilliseconds(Section::Scene), 3.6f);
    EXPECT_FLOAT_EQ(profiler.Milliseconds(2'500'000), 2.5f); // the manual clock ticks in nanoseconds
}
