// Capture runs through the whole start-up: the command line read by Program::Decide, the game's
// own screens, the headless test host and the manual clock.
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "game/flow/Program.h"
#include "game/flow/ScreenFactories.h"
#include "tests/game/flow/GameRun.h"

namespace Qel::Tests {
namespace {

using Game::Flow::Program;

struct CaptureCase {
    const char* Start;
    const char* Status; // the start of the screen's first status line
};

class CaptureRun : public testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureRun, AFrameDumpOfAScreenWritesItsFramesAndEnds) {
    GameRun run;
    // The dump folder does not exist yet: the run makes it.
    const std::filesystem::path out = run.Work.Path() / "out";
    const Formats::QelData data{run.Data.Root().string()};
    Program::Surroundings surroundings;
    surroundings.Environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    surroundings.FindData = [&] { return std::optional<Formats::QelData>(data); };
    surroundings.FindBeta = [](const Formats::QelData&) { return false; };
    CaptureStreams streams;
    Program::Plan plan =
        Program::Decide({GetParam().Start, "--hidden", "--frames=" + out.string() + ",3"}, surroundings);
    auto* launch = std::get_if<Program::Launch>(&plan);
    ASSERT_NE(launch, nullptr) << streams.Err();
    run.Options = launch->Options;

    Game::Flow::Game::Services services = run.Services();
    services.Factories = Game::Flow::ScreenFactories::Standard();
    run.Game = std::make_unique<Game::Flow::Game>(data, run.Options, services);
    EXPECT_TRUE(run.Game->Run()) << streams.Err();
    // The run ends on the screen that was asked for, after its last dumped frame.
    ASSERT_NE(run.Game->Screen, nullptr);
    const std::vector<std::string> status = run.Game->Screen->Status();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status[0].rfind(GetParam().Status, 0), 0u) << status[0];
    run.Game->Dispose();

    for (const char* name : {"frame000.bmp", "frame001.bmp", "frame002.bmp"})
        EXPECT_TRUE(std::filesystem::exists(out / name)) << name << "\n" << streams.Err();
    EXPECT_FALSE(std::filesystem::exists(out / "frame003.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Starts, CaptureRun,
                         testing::Values(CaptureCase{"--fall=7", "fall"}, CaptureCase{"--end", "end movie"}),
                         [](const testing::TestParamInfo<CaptureCase>& info) {
                             return std::string(info.param.Start).substr(2, 3);
                         });

} // namespace
} // namespace Qel::Tests
