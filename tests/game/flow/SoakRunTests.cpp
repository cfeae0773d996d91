// A headless soak run of a level through the program's command line: the tour's lines and the
// summary, and the same seed holding the same keys at the same game times.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/game/flow/GameRun.h"

namespace Qel::Tests {
namespace {

// The soak lines of a capture run with the seed.
std::vector<std::string> SoakLines(int seed) {
    GameRun run(SyntheticGameSize::Play());
    CaptureStreams streams;
    const std::string level = std::to_string(run.Data.LevelNumber());
    EXPECT_TRUE(run.RunCommandLine({"--level=" + level, "--soak=" + std::to_string(seed), "--tour", "--wait=10",
                                    "--hidden", "--screenshot=" + (run.Work.Path() / "x.bmp").string()}))
        << streams.Err();
    std::vector<std::string> lines;
    std::istringstream out(streams.Out());
    for (std::string line; std::getline(out, line);)
        if (line.rfind("Soak ", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(SoakRun, ACaptureRunToursTheLevelAndRepeatsWithItsSeed) {
    auto first = SoakLines(7);
    ASSERT_FALSE(first.empty());
    int tour = 0;
    for (const auto& line : first) tour += line.rfind("Soak t ", 0) == 0 ? 1 : 0;
    EXPECT_GE(tour, 2);
    EXPECT_EQ(first.front().rfind("Soak t 0.", 0), 0u) << first.front();
    EXPECT_EQ(first.back().rfind("Soak end t ", 0), 0u) << first.back();
    EXPECT_EQ(SoakLines(7), first);
}

} // namespace
} // namespace Qel::Tests
