// The program on the synthetic campaign, headless: every level plays, and a level or screen
// that the data cannot build ends a run started at it with one line and code 1, or sends a
// run started at the menu back to the main menu; no error from data reaches the program's end.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "formats/CaseInsensitivePath.h"
#include "game/flow/Program.h"
#include "game/flow/ScreenFactories.h"
#include "tests/fixtures/BetaFiles.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/game/flow/GameRun.h"

namespace Qel::Tests {
namespace {

namespace fs = std::filesystem;
using Game::Flow::Event;
using Game::Flow::Program;

GameRun* Current = nullptr; // the run whose host and folders the program's game takes

// The game as the program makes it from the command line, on the test host with the standard
// screens.
using FlowGame = Qel::Game::Flow::Game;
using Qel::Game::Flow::GameOptions;
using Qel::Game::Flow::ScreenFactories;

struct HeadlessGame : FlowGame {
    HeadlessGame(Formats::QelData data, GameOptions options)
        : FlowGame(std::move(data), std::move(options), HostServices()) {}
    static FlowGame::Services HostServices() {
        FlowGame::Services services = Current->Services();
        services.Factories = ScreenFactories::Standard();
        return services;
    }
};

struct Ran {
    int Code = 0;
    std::string Out, Err;
};

// Program::Main over the run's folder (the demo found when asked), hidden, muted.
Ran RunProgram(GameRun& run, std::vector<std::string> args, bool beta = false) {
    Current = &run;
    Program::Surroundings surroundings;
    surroundings.Environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    surroundings.FindData = [&] { return std::optional<Formats::QelData>(Formats::QelData{run.Data.Root().string()}); };
    surroundings.FindBeta = [beta](const Formats::QelData&) { return beta; };
    args.insert(args.end(), {"--hidden", "--mute"});
    CaptureStreams streams;
    Ran ran;
    ran.Code = Program::Main<HeadlessGame>(args, surroundings);
    ran.Out = streams.Out();
    ran.Err = streams.Err();
    Current = nullptr;
    return ran;
}

// The run's level file cut to its first half.
void CutFile(const GameRun& run, const std::string& file) {
    const std::string path = Formats::CaseInsensitivePath::Resolve(run.Data.Root().string(), file);
    const std::vector<std::uint8_t> whole = Engine::ReadAllBytes(path);
    Engine::WriteFileAtomic(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
}

std::vector<std::string> GameDataErrorsLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Game, EveryCampaignLevelPlaysFromTheCommandLineWithOrWithoutASky) {
    GameRun run(SyntheticGameSize::Campaign());
    for (int level = 3; level <= 8; ++level) {
        const fs::path shot = run.Work.Path() / ("level" + std::to_string(level) + ".bmp");
        const Ran ran = RunProgram(run, {"--level=" + std::to_string(level), "--screenshot=" + shot.string()});
        EXPECT_EQ(ran.Code, 0) << level << ": " << ran.Err;
        EXPECT_TRUE(fs::exists(shot)) << level << ": " << ran.Out << ran.Err;
        EXPECT_EQ(ran.Err.find("Unhandled exception"), std::string::npos) << level << ": " << ran.Err;
    }
}

TEST(Game, ALevelTheDataCannotBuildEndsARunStartedAtItWithOneLineAndCodeOne) {
    struct Case {
        std::string File; // cut to its first half
        std::vector<std::string> Args;
    };
    const std::vector<Case> cases = {
        {"TRAVERSE/LEVEL4/LEVEL4.DTI", {"--level=4"}},
        {"TRAVERSE/LEVEL5/LEVEL5.CMI", {"--level=5"}},
        {"TRAVERSE/LEVEL6/LEVEL6O.MTO", {"--level=6"}},
        {"TRAVERSE/LEVEL8/LEVEL8S.MTI", {"--level=8"}},
    };
    for (const Case& c : cases) {
        GameRun run(SyntheticGameSize::Campaign());
        CutFile(run, c.File);
        const Ran ran = RunProgram(run, c.Args);
        EXPECT_EQ(ran.Code, 1) << c.File;
        const std::vector<std::string> errors = GameDataErrorsLines(ran.Err);
        ASSERT_EQ(errors.size(), 1u) << c.File << ": " << ran.Err;
        EXPECT_EQ(errors[0].rfind(c.File + ": ", 0), 0u) << errors[0];
        EXPECT_EQ(ran.Err.find("Unhandled exception"), std::string::npos) << ran.Err;
    }
}

TEST(Game, AScreenWithoutItsFilesEndsARunStartedAtItWithOneLineAndCodeOne) {
    // A screenshot ends the run after its first frame, so a screen that is built after all
    // ends the run with code 0 instead of playing on.
    for (const char* option : {"--fall=3", "--stream=3"}) {
        GameRun run;
        const std::string shot = "--screenshot=" + (run.Work.Path() / "shot.bmp").string();
        EXPECT_EQ(RunProgram(run, {option, shot}).Code, 0) << option << " with its files";
        for (const char* folder : {"FALL3D", "STREAM"}) fs::remove_all(run.Data.Root() / folder);
        const Ran ran = RunProgram(run, {option, shot});
        EXPECT_EQ(ran.Code, 1) << option;
        const std::vector<std::string> errors = GameDataErrorsLines(ran.Err);
        ASSERT_EQ(errors.size(), 1u) << option << ": " << ran.Err;
        EXPECT_NE(errors[0].find(run.Data.Root().string()), std::string::npos) << "names the file: " << errors[0];
        EXPECT_EQ(ran.Err.find("Unhandled exception"), std::string::npos) << ran.Err;
    }
}

TEST(Game, ALevelThatCannotBeBuiltFromTheMenuReturnsToTheMainMenu) {
    GameRun run;
    run.Options.Start = Game::Flow::Start::Menu;
    auto services = run.Services();
    bool failed = false;
    services.Factories.Viewer = [&](Game::Menu::Ui&, const Game::Play::ViewerOptions&, Game::Flow::GameState&,
                                    Game::Flow::LoadProgress&) -> std::unique_ptr<Game::Flow::IScreen> {
        failed = true;
        throw Engine::IoError("Could not read LEVEL7.DTI");
    };
    int menus = 0;
    run.Act["menu"] = [&](FakeScreen&) { return ++menus == 1 ? Event::Play : Event::Quit; };
    CaptureStreams streams;
    run.Game = std::make_unique<Game::Flow::Game>(Formats::QelData{run.Data.Root().string()}, run.Options,
                                                  std::move(services));
    EXPECT_TRUE(run.Game->Run()) << "the run goes on at the menu";
    EXPECT_TRUE(failed);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(streams.Err(), "Could not read LEVEL7.DTI\n");
    EXPECT_EQ(run.Kinds(), (std::vector<std::string>{"menu", "menu"}));

    // A programming error still passes.
    GameRun bug;
    bug.Options.Start = Game::Flow::Start::Menu;
    auto bugServices = bug.Services();
    bugServices.Factories.Viewer = [](Game::Menu::Ui&, const Game::Play::ViewerOptions&, Game::Flow::GameState&,
                                      Game::Flow::LoadProgress&) -> std::unique_ptr<Game::Flow::IScreen> {
        throw Engine::InvalidOperationError("a bug");
    };
    bug.Act["menu"] = [](FakeScreen&) { return Event::Play; };
    bug.Game = std::make_unique<Game::Flow::Game>(Formats::QelData{bug.Data.Root().string()}, bug.Options,
                                                  std::move(bugServices));
    EXPECT_THROW(bug.Game->Run(), Engine::InvalidOperationError);
    bug.Game->Dispose();
}

// The demo's level 1 with one arena and a floor, its program file as the case writes it.
void WriteDemo(const GameRun& run, const std::optional<std::vector<std::uint8_t>>& program) {
    BetaLevelFiles level;
    level.Level = 1;
    level.Settings = "0 1 2 3\n0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    level.PaletteRgb = RgbFile(std::vector<std::array<std::uint8_t, 3>>(256, {10, 20, 30}));
    level.Textures = {{"wall", 0, 0, PlainImage(1, 1, {0})}};
    level.Arenas = {BetaArenaFiles{"a1", SmallWorld(), std::nullopt, std::nullopt,
                                   std::vector<TextureTableEntry>{{"floor", 0, 0, PlainImage(1, 1, {0})}}, 0}};
    BetaDemoFiles demo;
    demo.Levels = {level};
    TempDir written;
    WriteBetaDemo(written, demo);
    if (program) written.Write("traverse/level1/level1.cmi", program->data(), program->size());
    // Beside the data: the first place the search looks after the environment and the paths file.
    fs::copy(written.Path(), run.Data.Root() / "BETA96", fs::copy_options::recursive);
}

TEST(Game, ADemoLevelWithoutOrWithADamagedProgramEndsWithOneLineNamingIt) {
    struct Case {
        const char* Name;
        std::optional<std::vector<std::uint8_t>> Program;
        // A missing file is named as the game looks for it, a damaged one as it lies.
        std::string File, Reason;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "LEVEL1.CMI", ": no such file"},
        {"cut", std::vector<std::uint8_t>{1, 2, 3}, "level1.cmi", ": Read of "},
    };
    for (const Case& c : cases) {
        GameRun run;
        WriteDemo(run, c.Program);
        const Ran ran = RunProgram(run, {"--level=961"}, true);
        EXPECT_EQ(ran.Code, 1) << c.Name;
        const std::vector<std::string> errors = GameDataErrorsLines(ran.Err);
        ASSERT_EQ(errors.size(), 1u) << c.Name << ": " << ran.Err;
        const std::string path = (run.Data.Root() / "BETA96" / "traverse" / "level1" / c.File).string();
        EXPECT_EQ(errors[0].rfind(path + c.Reason, 0), 0u) << errors[0];
        EXPECT_EQ(ran.Err.find("Unhandled exception"), std::string::npos) << ran.Err;
    }
}

} // namespace
} // namespace Qel::Tests
