/*
 * Checks the clock types. LocalDateTime::Sortable gives zero-padded text that sorts in time order,
 * the system clock reads a non-decreasing and plausible now, and Stopwatch measures elapsed time
 * on a ManualClock that is advanced by hand.
 */
#include "engine/core/Clock.h"

#include <gtest/gtest.h>

#include "tests/fixtures/ManualClock.h"

using namespace Qel::Engine;
using Qel::Tests::ManualClock;

TEST(Clock, SortableLocalTimeIsZeroPaddedAndOrdersAsText) {
    struct Case {
        LocalDateTime time;
        const char* text;
    };
    // Year 999 is padded to 0999, so every string has the same width and text order matches time
    // order, as the month-boundary pair below shows.
    for (const Case& c : std::initializer_list<Case>{{{2024, 5, 1, 13, 45, 0}, "2024-05-01T13:45:00"},
                                                     {{999, 12, 31, 23, 59, 59}, "0999-12-31T23:59:59"},
                                                     {{2026, 1, 9, 0, 0, 7}, "2026-01-09T00:00:07"}})
        EXPECT_EQ(c.time.Sortable(), c.text);
    EXPECT_LT(LocalDateTime({2024, 9, 30, 23, 0, 0}).Sortable(), LocalDateTime({2024, 10, 1, 0, 0, 0}).Sortable());
}

TEST(Clock, SystemClockReadsAPlausibleNow) {
    const Clock& clock = Clock::System();
    const std::int64_t first = clock.Nanoseconds();
    const std::int64_t second = clock.Nanoseconds();
    EXPECT_GE(second, first);
    EXPECT_GT(clock.TickCount(), 0);
    const LocalDateTime now = clock.LocalNow();
    EXPECT_GE(now.Year, 2020);
    EXPECT_GE(now.Month, 1);
    EXPECT_LE(now.Month, 12);
    EXPECT_GE(now.Day, 1);
    EXPECT_LE(now.Day, 31);
    EXPECT_LE(now.Second, 59);
}

TEST(Clock, StopwatchMeasuresTheManualClockSinceItsLastRestart) {
    ManualClock clock;
    const std::int64_t ticks = clock.TickCount();
    Stopwatch watch(clock);
    EXPECT_EQ(watch.Seconds(), 0.0);
    clock.Advance(0.25);
    EXPECT_DOUBLE_EQ(watch.Seconds(), 0.25);
    EXPECT_DOUBLE_EQ(watch.Milliseconds(), 250.0);
    watch.Restart();
    clock.AdvanceMilliseconds(16.5);
    EXPECT_DOUBLE_EQ(watch.Milliseconds(), 16.5);
    // 0.25 s plus 16.5 ms is 266.5 ms, which the tick count shows as 266.
    EXPECT_EQ(clock.TickCount(), ticks + 266) << "the tick count follows, in whole milliseconds";
    clock.Local = {2030, 2, 3, 4, 5, 6};
    EXPECT_EQ(clock.LocalNow().Sortable(), "2030-02-03T04:05:06");
}
