/*
 * Checks that LoadProgress clamps every reported fraction into 0 to 1, with NaN shown as 0 and
 * infinities as the nearer end, and passes it to the display callback. Without a time source every
 * report is shown. With one, a report is shown only when at least a tenth of a second has passed
 * since the last shown one, and Fractions keeps just the shown values.
 */
#include "game/flow/LoadProgress.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/ManualClock.h"

namespace Qel::Game::Flow {
namespace {

TEST(LoadProgress, ReportsEveryFractionClampedToZeroToOne) {
    std::vector<float> shown;
    LoadProgress progress([&](float f) { shown.push_back(f); });
    const float inf = std::numeric_limits<float>::infinity();
    for (float f : {0.0f, 0.05f, -0.5f, 1.4f, std::nanf(""), inf, -inf, 0.75f})
        progress.Report(f);
    const std::vector<float> expected = {0.0f, 0.05f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.75f};
    EXPECT_EQ(progress.Fractions(), expected);
    EXPECT_EQ(shown, expected);
}

TEST(LoadProgress, ShowsAtMostOneReportATenthOfASecond) {
    std::vector<float> shown;
    double now = 3.0;
    LoadProgress progress([&](float f) { shown.push_back(f); }, [&] { return now; });
    // (time, fraction): the first report always passes; later ones 0.1 s after the last shown.
    const struct {
        double Time;
        float Fraction;
    } reports[] = {{3.0, 0.0f}, {3.05, 0.1f}, {3.0999, 0.2f}, {3.1, 0.3f}, {3.15, 0.4f},
                   {3.25, 0.5f}, {3.25, 2.0f}, {9.0, std::nanf("")}};
    for (const auto& r : reports) {
        now = r.Time;
        progress.Report(r.Fraction);
    }
    // 3.0 passes as the first report; 3.05 and 3.0999 come too early; 3.1 passes at exactly a
    // tenth; 3.15 is early; 3.25 passes; the second 3.25 is dropped even though it would clamp to
    // 1; 9.0 passes and its NaN shows as 0.
    const std::vector<float> expected = {0.0f, 0.3f, 0.5f, 0.0f};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(progress.Fractions(), expected);
    EXPECT_TRUE(progress.Reported);
    // Last is the time of the last shown report, not of the last report.
    EXPECT_DOUBLE_EQ(progress.Last, 9.0);
}

TEST(LoadProgress, ThreeReportsWithinATenthShowOnceAndALaterOneIsClamped) {
    Tests::ManualClock clock;
    Engine::Stopwatch watch(clock);
    std::vector<float> shown;
    LoadProgress progress([&](float f) { shown.push_back(f); }, [&] { return watch.Seconds(); });
    progress.Report(0.0f);
    clock.AdvanceMilliseconds(40);
    progress.Report(0.05f);
    clock.AdvanceMilliseconds(50);
    progress.Report(0.3f);
    // The reports at 40 ms and 90 ms both fall within a tenth of a second of the first one.
    EXPECT_EQ(shown, std::vector<float>{0.0f});
    clock.AdvanceMilliseconds(200);
    // At 290 ms after the first report, 1.4 is shown, clamped to 1.
    progress.Report(1.4f);
    EXPECT_EQ(shown, (std::vector<float>{0.0f, 1.0f}));
}

} // namespace
} // namespace Qel::Game::Flow
