/*
 * Tests the HD texture job's progress record, its run wrapper and its menu. HdProgress is checked
 * alone: Set stores a snapshot, Read returns it whole even under eight concurrent writers, and
 * Describe turns it into one short status line. HdJob::Run is driven on the test's own thread with
 * hand-written generators, to see how each kind of ending becomes the final snapshot and the text
 * on stderr. Start is driven with SlowHdRun, whose generator waits in the Read stage until Release
 * is set, so a test can watch, cancel or drop a job mid-run.
 */
#include "game/tools/hd/HdJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Errors.h"
#include "tests/fixtures/SlowHdRun.h"

using namespace Qel::Game::HdTextures;
using Qel::Tests::SlowHdRun;
using Stage = HdProgress::Stage;
namespace fs = std::filesystem;

namespace {

// Starts a background job on a data root and output folder of "." with default options, so only
// the generator varies between tests.
std::shared_ptr<HdJob> StartJob(HdJob::Generator generator) {
    return HdJob::Start(Qel::Formats::QelData{"."}, ".", HdOptions::Default(), std::move(generator));
}

// Download counts are bytes shown in whole MiB, rounded down: 1048575 / 1048576 gives 0 and
// 2097151 / 1048576 gives 1. A Failed text keeps its first line and at most 24 characters, so the
// 38-character first line is cut to 24. An unknown stage number describes as a failure yet is not
// Finished.
TEST(HdProgress, DescribeGivesTheLineOfEveryPhase) {
    struct Case {
        HdProgress::Snapshot Set;
        const char* Line;
        bool Finished;
    };
    const std::string cut = "realesrgan-ncnn-vulkan failed (exit 3)\nand more";
    const std::vector<Case> cases{
        {{}, "Downloading 0/0 MB", false},
        {{Stage::Download, 52428800, 104857600, ""}, "Downloading 50/100 MB", false},
        {{Stage::Download, 1048575, 2097151, ""}, "Downloading 0/1 MB", false}, // rounded down
        {{Stage::Read, 3, 0, ""}, "Reading level 3", false},
        {{Stage::Export, 3, 9, ""}, "Exporting 3/9", false},
        {{Stage::Upscale, 3, 9, ""}, "Upscaling 3/9", false},
        {{Stage::Save, 2, 3, ""}, "Saving 2/3", false},
        {{Stage::Done, 12, 12, "12 images"}, "Done: 12 made", true},
        {{Stage::Failed, 0, 0, cut}, "Failed: realesrgan-ncnn-vulkan f", true},
        {{Stage::Failed, 0, 0, "disk full\nat LEVEL3"}, "Failed: disk full", true},
        // 24 code points of two bytes each: a cut never splits a character.
        {{Stage::Failed, 0, 0, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9!"},
         "Failed: \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         true},
        {{Stage::Cancelled, 0, 0, ""}, "Cancelled", true},
        {{static_cast<Stage>(9), 4, 5, "odd"}, "Failed: odd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        HdProgress progress;
        // The empty case calls no Set, so it checks a fresh HdProgress: Download with zero counts.
        // Read must still give the full text; only Describe shortens it.
        if (!(c.Set == HdProgress::Snapshot{})) progress.Set(c.Set.Phase, c.Set.Count, c.Set.Total, c.Set.Text);
        EXPECT_EQ(progress.Read(), c.Set);
        EXPECT_EQ(progress.Describe(), c.Line);
        EXPECT_EQ(progress.Finished(), c.Finished);
    }
}

TEST(HdProgress, AReadNeverMixesTheFieldsOfTwoSets) {
    // Each writer's Set has Count == Total == its number in Text and a phase of its own; a
    // reader that saw fields of two Set calls would find them disagree.
    HdProgress progress;
    std::atomic<int> writing{8};
    std::vector<std::jthread> writers;
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            for (std::int64_t i = 0; i < 4000; ++i) {
                // n carries the writer in its hundred-thousands, so the reader recovers w from
                // Count alone; 4000 sets never reach the next writer's range.
                const std::int64_t n = w * 100000 + i;
                // Text length grows by 7 per writer, so a Text paired with another writer's Count
                // fails the check.
                progress.Set(static_cast<Stage>(w % 5), n, n, std::to_string(n) + std::string(w * 7, 'x'));
            }
            --writing;
        });
    int mixed = 0, reads = 0;
    // reads == 0 forces at least one read even if every writer ends before the loop starts.
    while (writing > 0 || reads == 0) {
        const HdProgress::Snapshot s = progress.Read();
        ++reads;
        const std::int64_t w = s.Count / 100000;
        const bool same = s.Count == s.Total && s.Phase == static_cast<Stage>(w % 5) &&
                          s.Text == std::to_string(s.Count) + std::string(static_cast<std::size_t>(w) * 7, 'x');
        // A snapshot equal to the default is a read before any Set and is not counted.
        if (!same && !(s == HdProgress::Snapshot{})) ++mixed;
    }
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

// A return keeps the generator's own final Set. A throw replaces the progress reached: a
// std::exception gives Failed with zero counts and the first line of what(), OperationCanceled
// gives Cancelled, anything else gives "unknown error". Every failure but a cancel prints a report
// with the exception's type name and, for a std::exception, its whole message; Run itself never
// throws.
TEST(HdJob, RunTurnsTheGeneratorsEndIntoTheFinalPhase) {
    struct Case {
        const char* Name;
        HdJob::Generator Run;
        HdProgress::Snapshot End;
        const char* Line;
        const char* Error; // the start of what the error stream gets; "" for nothing
    };
    // Each failing generator first reaches Upscale 1/4, so every failure case also shows that
    // partial progress is replaced.
    const auto fails = [](std::exception_ptr error) {
        return [error](const Qel::Formats::QelData&, const fs::path&, const HdOptions&, HdProgress& progress,
                       std::stop_token) -> std::string {
            progress.Set(Stage::Upscale, 1, 4, "");
            std::rethrow_exception(error);
        };
    };
    // An IoError with a runtime_error as its cause: the report names both, joined by "; caused
    // by", while the snapshot keeps only the outer message.
    std::exception_ptr nested;
    try {
        try {
            throw std::runtime_error("realesrgan-ncnn-vulkan failed (exit 3)\nvkCreateInstance failed");
        } catch (...) {
            std::throw_with_nested(Qel::Engine::IoError("LEVEL3"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    const std::vector<Case> cases{
        {"done",
         [](const Qel::Formats::QelData&, const fs::path&, const HdOptions&, HdProgress& progress, std::stop_token) {
             progress.Set(Stage::Done, 12, 12, "12 images in LEVEL3");
             return std::string("12 images in LEVEL3");
         },
         {Stage::Done, 12, 12, "12 images in LEVEL3"}, "Done: 12 made", ""},
        {"failed",
         fails(std::make_exception_ptr(std::runtime_error("realesrgan-ncnn-vulkan failed (exit 3)\nvkCreateInstance"))),
         {Stage::Failed, 0, 0, "realesrgan-ncnn-vulkan failed (exit 3)"}, "Failed: realesrgan-ncnn-vulkan f",
         "HD textures failed: std::runtime_error: realesrgan-ncnn-vulkan failed (exit 3)\nvkCreateInstance\n"},
        {"failed with a cause",
         fails(nested), {Stage::Failed, 0, 0, "LEVEL3"}, "Failed: LEVEL3",
         "HD textures failed: Qel::Engine::IoError: LEVEL3; caused by std::runtime_error: realesrgan-ncnn-vulkan "
         "failed (exit 3)\nvkCreateInstance failed\n"},
        {"failed with no std::exception", fails(std::make_exception_ptr(42)), {Stage::Failed, 0, 0, "unknown error"},
         "Failed: unknown error", "HD textures failed: int\n"},
        {"cancelled", fails(std::make_exception_ptr(Qel::Engine::OperationCanceled())), {Stage::Cancelled, 0, 0, ""},
         "Cancelled", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HdJob job;
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(job.Run(Qel::Formats::QelData{"."}, ".", HdOptions::Default(), c.Run));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Error);
        EXPECT_EQ(job.Progress().Read(), c.End);
        EXPECT_EQ(job.Progress().Describe(), c.Line);
        // A Cancel after the run has ended must leave a Done, Failed or Cancelled snapshot
        // unchanged.
        job.Cancel();
        EXPECT_EQ(job.Progress().Read(), c.End) << "a cancel after the end changes nothing";
    }
}

// A Cancel only requests a stop, so the line stays "Reading level 3" until Release lets the run go
// on and end as Cancelled instead of Done.
TEST(HdJob, StartReturnsAtOnceAndACancelActsAtTheRunsNextCheck) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled during the read" : "left to run");
        SlowHdRun run;
        const auto job = StartJob(run.Generator());
        ASSERT_TRUE(run.AwaitBusy());
        EXPECT_FALSE(job->Progress().Finished()) << "Start did not wait for the run";
        EXPECT_EQ(job->Progress().Describe(), "Reading level 3");
        if (cancel) job->Cancel();
        EXPECT_EQ(job->Progress().Describe(), "Reading level 3") << "a cancel is a request";
        run.Release.set_value();
        ASSERT_TRUE(run.AwaitEnd());
        EXPECT_EQ(job->Progress().Describe(), cancel ? "Cancelled" : "Done: 12 made");
        job->Cancel();
        EXPECT_EQ(job->Progress().Describe(), cancel ? "Cancelled" : "Done: 12 made");
    }
}

TEST(HdJob, ARunningJobMayBeDropped) {
    // The job's thread keeps the job alive to the end of the run, then lets it go itself.
    SlowHdRun run;
    auto job = StartJob(run.Generator());
    ASSERT_TRUE(run.AwaitBusy());
    std::weak_ptr<HdJob> left = job;
    job.reset();
    // Checked after the reset and before Release, while the run is still held.
    EXPECT_FALSE(left.expired()) << "the running thread holds it";
    run.Release.set_value();
    ASSERT_TRUE(run.AwaitEnd());
}

// Host{0} and Host::Linux both get the single Make item; the other values tried, 1 and 42, get
// none.
TEST(HdMenu, ItemsOfferMakeOnHostZeroOnly) {
    EXPECT_EQ(HdMenu::Items(Host{0}), std::vector<HdItem>{HdItem::Make});
    EXPECT_EQ(HdMenu::Items(Host::Linux), std::vector<HdItem>{HdItem::Make});
    EXPECT_TRUE(HdMenu::Items(Host{1}).empty());
    EXPECT_TRUE(HdMenu::Items(Host{42}).empty());
}

} // namespace
