// The performance log on the manual clock with a profiler fed by it.
#include "game/tools/PerfLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/diagnostics/AllocationCounter.h"
#include "engine/diagnostics/Profiler.h"
#include "tests/fixtures/ManualClock.h"

namespace Qel::Game::Tools {
namespace {

using Engine::Diagnostics::Profiler;
using Engine::Diagnostics::Section;
using Engine::Render::RenderStats;
using Lines = std::vector<std::string>;

// A run whose frames last the given milliseconds, each spending a tenth of it in Scene and a
// twentieth in Audio; Frame is called with the run time after each.
struct PerfRun {
    Tests::ManualClock Clock;
    // Declared after Clock because it is built from it (members initialize in declaration order),
    // so its times follow Clock's advances.
    Profiler Profile = Clock.MakeProfiler();
    // Run time in seconds, summed from the frame lengths.
    double T = 0;

    void Frame(PerfLog& log, double ms, RenderStats stats = {}) {
        {
            auto scene = Profile.Measure(Section::Scene);
            Clock.AdvanceMilliseconds(ms / 10);
        }
        {
            auto audio = Profile.Measure(Section::Audio);
            Clock.AdvanceMilliseconds(ms / 20);
        }
        // The rest of the frame passes outside any section, so the profiler sees the full length:
        // a 20 ms frame spends 2 in Scene, 1 in Audio and 17 elsewhere.
        Clock.AdvanceMilliseconds(ms - ms / 10 - ms / 20);
        Profile.EndFrame();
        T += ms / 1000;
        // The log gets the run time after this frame, the profiler with the frame just ended and
        // this frame's render stats.
        log.Frame(static_cast<float>(T), Profile, stats);
    }
};

// A log whose measurement never covers a full frame counts nothing and reports a single line.
TEST(PerfLog, ARunThatMeasuresNoFrameSaysSo) {
    const struct {
        float Start;
        int Frames;
    } cases[] = {
        {1.0f, 3}, // 0.25, 0.5, 0.75 s: shorter than S
        {1.0f, 4}, // reaches S on its last frame: that call only starts the measurement
        {0.0f, 1},
        {0.0f, 2}, // the second call counts the empty sample of the first
    };
    for (const auto& c : cases) {
        PerfRun run;
        PerfLog log(c.Start, run.Clock);
        for (int i = 0; i < c.Frames; ++i) run.Frame(log, 250);
        EXPECT_EQ(log.Frames, 0) << c.Start << " " << c.Frames;
        EXPECT_EQ(log.Report(), (Lines{"Perf: no frame measured"})) << c.Start << " " << c.Frames;
    }
}

// From start 0, the first call starts the measurement. The second holds only the empty sample of
// the first, which Count drops, and the third counts the second frame: 20 ms, stats {2, 20, 1.0},
// a tenth (2 ms) in Scene and a twentieth (1 ms) in Audio.
TEST(PerfLog, FromZeroTheSecondFrameIsTheFirstCountedOneCallLate) {
    PerfRun run;
    PerfLog log(0, run.Clock);
    run.Frame(log, 10, {1, 10, 0.5f});
    EXPECT_GE(log.LastAllocated, 0) << "the first frame starts the measurement";
    EXPECT_EQ(log.Frames, 0);
    run.Frame(log, 20, {2, 20, 1.0f});
    EXPECT_EQ(log.Frames, 0);
    run.Frame(log, 40, {3, 30, 2.0f});
    EXPECT_EQ(log.Frames, 1);
    EXPECT_DOUBLE_EQ(log.MsSum, 20) << "the second frame's time";
    EXPECT_DOUBLE_EQ(log.GpuWaitSum, 1.0);
    EXPECT_EQ(log.LastStats, (RenderStats{2, 20, 1.0f}));
    // SectionSums is in section enum order: 0 is Scene, 4 is Audio, and 1 (Render) was never
    // measured.
    EXPECT_NEAR(log.SectionSums[0], 2, 1e-5);
    EXPECT_NEAR(log.SectionSums[4], 1, 1e-5);
    EXPECT_EQ(log.SectionSums[1], 0);
    run.Frame(log, 10);
    EXPECT_EQ(log.Frames, 2);
    // The fourth call counts the third frame: 20 + 40 ms.
    EXPECT_DOUBLE_EQ(log.MsSum, 60);
}

// With 50 ms over 4 frames, the report shows 12.50 ms and 80 FPS. Sections and GPU wait are
// divided by 4, so 2.5 prints 0.63 and 0.02 prints 0.01. The allocation average 1023 / 4 is cut to
// 255 bytes. The measured 2.2 s runs from FirstFrame to now, while the run's 3.7 s is the whole
// clock, 1.5 + 2.2. LoadMs 1234.5 rounds to 1235.
TEST(PerfLog, ReportLines) {
    PerfRun run;
    PerfLog log(0.5f, run.Clock);
    // Time before FirstFrame counts toward the run but not toward the measured span.
    run.Clock.Advance(1.5);
    log.FirstFrame = run.Clock.Seconds();
    run.Clock.Advance(2.2);
    log.Frames = 4;
    log.MsSum = 50;
    log.GpuWaitSum = 2;
    log.SectionSums = {4, 8, 1, 2.5, 0.02};
    log.AllocatedSum = 1023;
    log.AllocatedMax = 600;
    log.LastStats = {7, 1234, 0.5f};
    log.LoadMs = 1234.5;
    const Lines report = log.Report();
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], "Perf: 4 frames, 12.50 ms (80 FPS): scene 1.00 render 2.00 physics 0.25 scripts 0.63 "
                         "audio 0.01 ms (GPU wait 0.50)");
    EXPECT_EQ(report[1], "Perf: allocated 255 B/frame (max 600), collections 0 in 2.2 s, draw calls 7, "
                         "triangles 1234")
        << "the average is whole bytes";
    // The group and back-reference require the heap and live values to match; the working set's
    // value varies, so only its shape is checked.
    EXPECT_TRUE(std::regex_match(report[2], std::regex(R"(Perf: load 1235 ms, run 3\.7 s, GC heap (\d+\.\d) MB )"
                                                       R"(\(live \1 MB\), working set \d+\.\d MB)")))
        << report[2];
}

// A sample whose second field is 0 is left out despite its 5000 allocated bytes. The others add to
// AllocatedSum (10 + 11 = 21) and raise AllocatedMax.
TEST(PerfLog, CountLeavesOutAnEmptySampleAndKeepsTheLargest) {
    Tests::ManualClock clock;
    PerfLog log(0, clock);
    log.Count({5000, 0, {}});
    EXPECT_EQ(log.Frames, 0);
    log.Count({10, 16, {}});
    log.Count({11, 16, {}});
    EXPECT_EQ(log.Frames, 2);
    EXPECT_EQ(log.AllocatedSum, 21);
    EXPECT_EQ(log.AllocatedMax, 11);
    EXPECT_EQ(log.LoadMs, 0) << "no level loaded";
}

// Bytes allocated between Frame calls fall into a counted sample: the 4000-character string made
// between the second and third calls shows up in AllocatedMax. The counter then sees no allocation
// by Frame itself.
TEST(PerfLog, FrameCountsTheBytesAllocatedBetweenFramesAndAllocatesNothingItself) {
    PerfRun run;
    PerfLog log(0, run.Clock);
    run.Frame(log, 10);
    run.Frame(log, 10);
    std::vector<std::string> kept;
    // Kept in the vector so the allocation stays alive past the frames.
    kept.emplace_back(4000, 'x');
    run.Frame(log, 10);
    run.Frame(log, 10);
    EXPECT_EQ(log.Frames, 2);
    EXPECT_GE(log.AllocatedMax, 4000);

    Engine::Diagnostics::AllocationCounter counter;
    for (int i = 0; i < 10; ++i) log.Frame(static_cast<float>(i), run.Profile, {1, 2, 3});
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
} // namespace Qel::Game::Tools
