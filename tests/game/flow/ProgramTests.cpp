/*
 * Tests the program's start-up decision and the run around it. Program::Decide reads the arguments
 * and a set of Surroundings (environment lookup, data search, beta check, notice sink) and returns
 * a Plan: a Launch with GameOptions and the data found, an Ending with its stream, exit code and
 * text, or one of the one-shot jobs. Stubs stands in for the Surroundings and counts data
 * searches, so tests can show which decisions come before the search. The second half runs
 * Program::Main with FakeGame, whose static state records create, run, dispose and job steps,
 * while RunHarness redirects cout and cerr to check the exit codes and where each text goes.
 */
#include "game/flow/Program.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/Sdl.h"
#include "engine/platform/Window.h"
#include "formats/LocalPaths.h"
#include "tests/fixtures/FakeSdl.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"

namespace Qel::Game::Flow {
namespace {

using Args = std::vector<std::string>;

// Stub surroundings: a data folder or none, a beta demo or none, an environment of our own;
// counts the data searches and keeps the notices.
struct Stubs {
    // When false, FindData answers nullopt, which drives the NoDataText endings.
    bool Data = true;
    // The answer FindBeta gives, which decides whether the demo's levels 961, 963 and 966 are
    // accepted.
    bool Beta = false;
    // std::less<> makes the map transparent, so find can take the string_view the Environment
    // callback receives without building a std::string.
    std::map<std::string, std::string, std::less<>> Environment;
    // Counts every FindData call, failed ones included; tests compare it against 0 to show that
    // help and the download test are decided before any search.
    int Searches = 0;
    std::vector<std::string> Notices;

    // Each lambda captures this and reads the fields when it is called, so the Stubs must outlive
    // the returned Surroundings, and a field changed before the call is seen by it.
    Program::Surroundings Surroundings() {
        Program::Surroundings s;
        s.Environment = [this](std::string_view name) -> std::optional<std::string> {
            auto it = Environment.find(name);
            if (it == Environment.end()) return std::nullopt;
            return it->second;
        };
        // The count goes up before Data is checked, so a search that finds nothing still counts as
        // one.
        s.FindData = [this]() -> std::optional<Formats::QelData> {
            ++Searches;
            if (!Data) return std::nullopt;
            return Formats::QelData{"/data"};
        };
        // Checks that Decide asks about the beta with the data that FindData returned, and not
        // with some other root.
        s.FindBeta = [this](const Formats::QelData& data) {
            EXPECT_EQ(data.Root, "/data");
            return Beta;
        };
        s.Notice = [this](const std::string& line) { Notices.push_back(line); };
        return s;
    }
};

// Joins the arguments, each followed by a space, for failure messages only; {"--a", "b"} gives
// "--a b ".
std::string ProgramJoined(const Args& args) {
    std::string out;
    for (const auto& a : args)
        out += a + " ";
    return out;
}

// The records of a plain run: level 7 at the main menu with its splash.
GameOptions Plain() {
    // Default records plus level 7; each case's Change edits a copy of these, so a case states
    // only what its arguments alter.
    GameOptions g;
    g.Level.Level = 7;
    return g;
}

// Each row's arguments must give a Launch whose GameOptions, the Level part included, equal
// Plain() after the row's Change, and whose data root is the stubbed "/data".
TEST(Program, TheOptionTableFillsBothRecords) {
    using Plane = Scripts::StrikeScene::Plane;
    // Environment and Beta default to empty and false, so most rows give only their arguments and
    // the expected change.
    struct Case {
        Args Arguments;
        std::function<void(GameOptions&)> Change;
        std::map<std::string, std::string, std::less<>> Environment{};
        bool Beta = false;
    };
    const std::vector<Case> cases = {
        {{}, [](GameOptions&) {}},
        // Only a bare "-h" asks for help; names are compared exactly; other arguments are ignored.
        {{"-help", "--Help", "help", "-H", "--unknown=1"}, [](GameOptions&) {}},
        {{"play", "--level=4", "-x"}, [](GameOptions& g) { g.Level.Level = 4, g.Start = Start::Level; }},
        // The level chain takes "level" first, the start chain "stats" before "level".
        {{"--level=3", "--stats=4"}, [](GameOptions& g) { g.Level.Level = 3, g.Start = Start::Statistics; }},
        {{"--fall=5", "--briefing=6"}, [](GameOptions& g) { g.Level.Level = 6, g.Start = Start::Briefing; }},
        {{"--stream=8"}, [](GameOptions& g) { g.Level.Level = 8, g.Start = Start::Stream; }},
        {{"--fall=5"}, [](GameOptions& g) { g.Level.Level = 5, g.Start = Start::Fall; }},
        {{"--level= +3 "}, [](GameOptions& g) { g.Level.Level = 3, g.Start = Start::Level; }},
        {{"--end", "--stats=4"}, [](GameOptions& g) { g.Level.Level = 4, g.Start = Start::EndMovie; }},
        // A lone screenshot starts level 7 at once; with --menu the main menu.
        {{"--screenshot=a.bmp"},
         [](GameOptions& g) { g.Start = Start::Level, g.Screenshot = g.Level.Screenshot = "a.bmp"; }},
        {{"--screenshot=a.bmp", "--menu"},
         [](GameOptions& g) { g.Splash = false, g.Screenshot = g.Level.Screenshot = "a.bmp"; }},
        {{"--screenshot=a.bmp", "--stats=3"},
         [](GameOptions& g) {
             g.Start = Start::Statistics, g.Level.Level = 3, g.Screenshot = g.Level.Screenshot = "a.bmp";
         }},
        {{"--menu"}, [](GameOptions& g) { g.Splash = false; }},
        {{"--menu", "--splash"}, [](GameOptions& g) { g.Splash = true; }},
        {{"--splash"}, [](GameOptions&) {}},
        // Only the exact values choose the second member.
        {{"--strike"}, [](GameOptions& g) { g.Level.Strike = Plane::WithPilot; }},
        {{"--strike=Dive"}, [](GameOptions& g) { g.Level.Strike = Plane::WithPilot; }},
        {{"--strike=dive"}, [](GameOptions& g) { g.Level.Strike = Plane::Only; }},
        {{"--bomber"}, [](GameOptions& g) { g.Level.Bomber = Play::BomberTest::Ride; }},
        {{"--bomber=Drop"}, [](GameOptions& g) { g.Level.Bomber = Play::BomberTest::Ride; }},
        {{"--bomber=drop"}, [](GameOptions& g) { g.Level.Bomber = Play::BomberTest::Drop; }},
        {{"--roll"}, [](GameOptions& g) { g.Level.Roll = Play::BetaRoll::Right; }},
        {{"--roll=Left"}, [](GameOptions& g) { g.Level.Roll = Play::BetaRoll::Right; }},
        {{"--roll=left"}, [](GameOptions& g) { g.Level.Roll = Play::BetaRoll::Left; }},
        {{"--soak"}, [](GameOptions& g) { g.Level.Soak = 1; }},
        {{"--soak=7", "--tour"}, [](GameOptions& g) { g.Level.Soak = 7, g.Level.Route = Play::SoakRoute::Tour; }},
        {{"--perf"}, [](GameOptions& g) { g.Perf = 2.0f; }},
        {{"--perf=0.5"}, [](GameOptions& g) { g.Perf = 0.5f; }},
        {{"--level=961"}, [](GameOptions& g) { g.Level.Level = 961, g.Start = Start::Level; }, {}, true},
        // The HD options are read only for the HD job.
        {{"--hd-scale=3", "--hd-model=7"}, [](GameOptions&) {}},
        {{"--enhanced", "--original"}, [](GameOptions& g) { g.Graphics = Graphics::Enhanced; }},
        {{"--original"}, [](GameOptions& g) { g.Graphics = Graphics::Original; }},
        {{"--nobloodno", "--bloodyes"}, [](GameOptions& g) { g.Gore = true; }},
        {{"--nobloodno"}, [](GameOptions& g) { g.Gore = false; }},
        {{"--mod="}, [](GameOptions& g) { g.Mods = std::vector<std::string>{}; }},
        {{"--mod=a,,b,"}, [](GameOptions& g) { g.Mods = std::vector<std::string>{"a", "b"}; }},
        {{"--give=a,,b"}, [](GameOptions& g) { g.Level.Give = {"a", "", "b"}; }},
        {{"--size=junk"}, [](GameOptions&) {}},
        {{"--size=640x480", "--swapchain"},
         [](GameOptions& g) {
             // --size is accepted only as WIDTHxHEIGHT; the "junk" row above leaves HiddenSize at
             // its default rather than refusing.
             g.HiddenSize = Engine::Resolution{640, 480}, g.HiddenFrames = Engine::Render::HiddenFrames::Swapchain;
         }},
        {{"--quality=1"}, [](GameOptions& g) { g.Quality = Engine::Render::EffectQuality::Mobile; }},
        {{"--quality=MOBILE"}, [](GameOptions& g) { g.Quality = Engine::Render::EffectQuality::Mobile; }},
        {{"--quality=full"}, [](GameOptions& g) { g.Quality = Engine::Render::EffectQuality::Full; }},
        {{"--teleport=CITY1,1,2,3,4"}, [](GameOptions& g) { g.Level.Teleport = Tools::TeleportTarget{"CITY1", {1, 2, 3}}; }},
        {{"--frames=out,3"}, [](GameOptions& g) { g.Level.Frames = Tools::FrameDump{"out", 3, 4}; }},
        {{"--frames=out,3,1", "--fps=30"},
         [](GameOptions& g) { g.Level.Frames = Tools::FrameDump{"out", 3, 1}, g.Level.FrameRate = 30; }},
        {{"--sniper=2,,5", "--zoom=0.5", "--sniper-fire"},
         [](GameOptions& g) { g.Level.Sniper = Play::SniperSetup{2, 5}, g.Level.Zoom = 0.5f, g.Level.SniperFire = true; }},
        {{"--sniper"}, [](GameOptions& g) { g.Level.Sniper = Play::SniperSetup{1, 0}; }},
        {{"--at=1,2,3"}, [](GameOptions& g) { g.Level.Position = Engine::Vector3{1, 2, 3}; }},
        {{"--at=1,-2,3e1,90", "--pitch=-10"},
         [](GameOptions& g) { g.Level.Position = Engine::Vector3{1, -2, 30}, g.Level.Yaw = 90.0f, g.Level.Pitch = -10; }},
        // Decimals take comma group separators.
        {{"--gamma=1,5", "--stereo-separation=0.25", "--stereo-convergence= 2 "},
         [](GameOptions& g) { g.Gamma = 15.0f, g.StereoSeparation = 0.25f, g.StereoConvergence = 2.0f; }},
        {{"--stereo=TABR"}, [](GameOptions& g) { g.Stereo = Engine::Render::Stereo::TabReversed; }},
        {{"--stereo=off"}, [](GameOptions& g) { g.Stereo = Engine::Render::Stereo::Off; }},
        {{"--hidden"}, [](GameOptions& g) { g.Display = Display::Hidden; }},
        {{}, [](GameOptions&) {}, {{"QEL_HIDDEN", ""}}},
        {{}, [](GameOptions& g) { g.Display = Display::Hidden; }, {{"QEL_HIDDEN", "1"}}},
        // The page chain.
        {{"--options", "--controls"}, [](GameOptions& g) { g.Page = MenuPage::Controls; }},
        {{"--beta-levels", "--gamepad"}, [](GameOptions& g) { g.Page = MenuPage::Gamepad; }},
        {{"--touch-layout", "--controls"}, [](GameOptions& g) { g.Page = MenuPage::TouchLayout; }},
        {{"--beta-levels"}, [](GameOptions& g) { g.Page = MenuPage::BetaLevels; }},
        {{"--options"}, [](GameOptions& g) { g.Page = MenuPage::Options; }},
        {{"--wait=2", "--walk=1.5", "--look=-1", "--delay=0.25"},
         [](GameOptions& g) {
             // --wait fills both the top-level Wait and the level's Wait from one value.
             g.Wait = g.Level.Wait = 2, g.Level.Walk = 1.5f, g.Level.Look = -1, g.Level.Delay = 0.25f;
         }},
        {{"--mute", "--jump", "--fire", "--use", "--fly", "--profile", "--trace", "--die"},
         [](GameOptions& g) {
             g.Level.Sound = Play::SoundMode::Muted;
             // Every bare flag in this row sets its own boolean; one assignment chain covers them
             // all.
             g.Level.Jump = g.Level.Fire = g.Level.Use = g.Level.Fly = g.Level.Profile = g.Level.Trace = g.Level.Die =
                 true;
         }},
        {{"--event=3", "--beta-teleport=2", "--kill=GUARD", "--ride", "--snapshot=s.json", "--console=god"},
         [](GameOptions& g) {
             // A bare --ride gives an empty string, not an unset value, so the flag alone is
             // enough to turn it on.
             g.Level.Event = 3, g.Level.BetaTeleport = 2, g.Level.Kill = "GUARD", g.Level.Ride = "";
             g.Level.Snapshot = "s.json", g.Level.Console = "god";
         }},
        {{"--phase=2", "--counts=1,-2,3", "--towns=5", "--health=50", "--load=a", "--save=b", "--gpu=vulkan",
          "--record-audio=mix.wav"},
         [](GameOptions& g) {
             // --counts keeps negative members; the refused "--counts=1,,2" row in the next test
             // shows an empty member is not skipped the way --mod skips one.
             g.Phase = 2, g.Counts = {1, -2, 3}, g.Towns = 5, g.Health = 50, g.Load = "a", g.Save = "b";
             g.Gpu = "vulkan", g.RecordAudio = "mix.wav";
         }},
        {{"--press=Menu.Accept@1,Fire@2"},
         [](GameOptions& g) { g.Presses = TestPresses::Parse("Menu.Accept@1,Fire@2"); }},
        // The value runs to the end of the argument, "=" included.
        {{"--console=set a=b"}, [](GameOptions& g) { g.Level.Console = "set a=b"; }},
    };
    // Fresh Stubs for each row, so notices, the search count and the environment do not carry over
    // from the row before.
    for (const auto& c : cases) {
        Stubs stubs;
        stubs.Environment = c.Environment;
        stubs.Beta = c.Beta;
        Program::Plan plan = Program::Decide(c.Arguments, stubs.Surroundings());
        // get_if gives null when the plan is an Ending or a job; ASSERT_TRUE then returns from the
        // whole test, so later rows do not run.
        auto* launch = std::get_if<Program::Launch>(&plan);
        ASSERT_TRUE(launch) << ProgramJoined(c.Arguments);
        GameOptions expected = Plain();
        c.Change(expected);
        // Both records are printed with ToString, so a failure shows the differing fields next to
        // the arguments.
        EXPECT_EQ(launch->Options, expected) << ProgramJoined(c.Arguments) << "\n"
                                             << launch->Options.ToString() << "\n"
                                             << expected.ToString();
        EXPECT_EQ(launch->Data.Root, "/data");
    }
}

// Each row must end start-up on the error stream with code 1 and text that is a single line ending
// in a newline.
TEST(Program, RefusedValuesEndStartUpWithOneLineAndCodeOne) {
    struct Case {
        Args Arguments;
        std::string Line; // the whole line, or its lead "--name: " when it ends with ": "
        // False for the rows whose expected line is NoDataText: the data search fails after the
        // arguments have passed.
        bool Data = true;
        bool Beta = false;
    };
    const std::vector<Case> cases = {
        // A duplicate is found while the table is built, before help.
        {{"--level=3", "--level=4", "-h"}, "--level: given twice"},
        {{"--mute", "--x", "--mute"}, "--mute: given twice"},
        {{"--level="}, "--level: "},
        {{"--level"}, "--level: "},
        {{"--level=x"}, "--level: "},
        {{"--level=99999999999"}, "--level: "},
        {{"--level=3", "--stats=four"}, "--stats: "},
        // Only the campaign's and the demo's levels, in every option that takes one.
        {{"--level=1"}, "--level: "},
        {{"--level=99"}, "--level: "},
        {{"--level=960"}, "--level: "},
        {{"--level=962"}, "--level: "},
        {{"--stream=99"}, "--stream: "},
        {{"--fall=2"}, "--fall: "},
        {{"--stats=9"}, "--stats: "},
        {{"--briefing=0"}, "--briefing: "},
        {{"--level=3", "--fall=-7"}, "--fall: "},
        {{"--level=961", "--stream=1"}, "--stream: ", true, true},
        {{"--fps=0"}, "--fps: "},
        {{"--fps=-5"}, "--fps: "},
        {{"--frames=out,0"}, "--frames: "},
        {{"--frames=out"}, "--frames: "},
        {{"--frames=out,x"}, "--frames: "},
        {{"--teleport=A,1,2"}, "--teleport: "},
        {{"--sniper=2,x"}, "--sniper: "},
        {{"--press=Fire@soon"}, "--press: "},
        {{"--at=1,2"}, "--at: "},
        {{"--at=1,x,3"}, "--at: "},
        {{"--quality=2"}, "--quality: "},
        {{"--quality=medium"}, "--quality: "},
        {{"--wait"}, "--wait: "},
        {{"--gamma=bright"}, "--gamma: "},
        {{"--counts=1,,2"}, "--counts: "},
        {{"--phase=1.5"}, "--phase: "},
        {{"--upscale-textures", "--hd-model=7"}, "--hd-model: "},
        {{"--upscale-textures", "--hd-model=realistic"}, "--hd-model: "},
        {{"--upscale-textures=3,x"}, "--upscale-textures: "},
        {{"--upscale-textures", "--hd-scale=x"}, "--hd-scale: "},
        // The fixed texts.
        {{"--upscale-textures", "--hd-scale=3"}, "--hd-scale: 2 or 4"},
        {{"--upscale-textures=3"}, Program::NoDataText, false},
        {{"--export-assets=out"}, Program::NoDataText, false},
        {{"--level=3"}, Program::NoDataText, false},
        {{"--level=961"}, Program::NoBetaText},
        {{"--stats=966", "--pitch=x"}, Program::NoBetaText},
        {{"--stereo=3d"}, Program::StereoText},
        {{"--stereo="}, Program::StereoText},
        // Step order: pitch is read before stereo, stereo before the rest.
        {{"--pitch=x", "--stereo=3d"}, "--pitch: "},
        {{"--stereo=3d", "--fps=0"}, Program::StereoText},
    };
    // A fresh Stubs per row; Beta is true only for the 961 row, so that its --stream=1 is refused
    // for the level and not for a missing demo.
    for (const auto& c : cases) {
        Stubs stubs;
        stubs.Data = c.Data;
        stubs.Beta = c.Beta;
        Program::Plan plan = Program::Decide(c.Arguments, stubs.Surroundings());
        auto* ending = std::get_if<Program::Ending>(&plan);
        ASSERT_TRUE(ending) << ProgramJoined(c.Arguments);
        EXPECT_EQ(ending->Where, Program::Stream::Error) << ProgramJoined(c.Arguments);
        EXPECT_EQ(ending->Code, 1) << ProgramJoined(c.Arguments);
        const std::string& text = ending->Text;
        ASSERT_FALSE(text.empty());
        // The first newline must be the last character; text without a newline gives npos, which
        // is never size() - 1, so it fails as well.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
        // A starts-with check only when Line begins with "--" and ends in ": ", for example
        // "--level: "; "--level: given twice" or the fixed texts are compared whole, plus the
        // newline.
        if (c.Line.size() > 2 && c.Line.substr(c.Line.size() - 2) == ": " && c.Line.rfind("--", 0) == 0)
            EXPECT_EQ(text.rfind(c.Line, 0), 0u) << ProgramJoined(c.Arguments) << " gave " << text;
        else
            EXPECT_EQ(text, c.Line + "\n") << ProgramJoined(c.Arguments);
    }
}

// Full refusal texts: the option's name, the reason, then the value in quotes; a bare --level
// reads as the empty value "", and --frames prints its value without quotes.
TEST(Program, RefusalsNameTheValue) {
    Stubs stubs;
    // std::get throws when the plan is not an Ending, which fails the test instead of reading a
    // wrong alternative.
    auto line = [&](const Args& args) { return std::get<Program::Ending>(Program::Decide(args, stubs.Surroundings())).Text; };
    EXPECT_EQ(line({"--level=x"}), "--level: not a whole number: \"x\"\n");
    EXPECT_EQ(line({"--level"}), "--level: not a whole number: \"\"\n");
    EXPECT_EQ(line({"--stream=99"}), "--stream: not a level (3, 4, 5, 6, 7, 8, 961, 963 or 966): \"99\"\n");
    EXPECT_EQ(line({"--fps=0"}), "--fps: below 1: \"0\"\n");
    EXPECT_EQ(line({"--frames=out,0"}), "--frames: count is below 1: out,0\n");
    EXPECT_EQ(line({"--quality=2"}), "--quality: full or mobile expected: \"2\"\n");
}

// A notice is written only for an argument starting with "--" whose name is not in the table,
// compared exactly, so "--Level" counts as unknown; the launch still goes ahead without it.
TEST(Program, UnknownOptionsAreNamedAndIgnored) {
    struct Case {
        Args Arguments;
        std::vector<std::string> Notices;
        std::function<void(GameOptions&)> Change = [](GameOptions&) {};
    };
    const std::vector<Case> cases = {
        {{"--levle=3"}, {"Unknown option --levle ignored; --help lists the options"}},
        {{"--Level=3", "--mute", "--x"},
         {"Unknown option --Level ignored; --help lists the options",
          "Unknown option --x ignored; --help lists the options"},
         [](GameOptions& g) { g.Level.Sound = Play::SoundMode::Muted; }},
        // Arguments that are no options stay silent, and so does every listed name.
        {{"-levle=3", "play", "--level=4", "--console=x", "--perf"}, {},
         [](GameOptions& g) { g.Level.Level = 4, g.Start = Start::Level, g.Level.Console = "x", g.Perf = 2.0f; }},
    };
    // Notices are compared in order, and the options are still checked, so an unknown option must
    // neither stop the launch nor change a record.
    for (const auto& c : cases) {
        Stubs stubs;
        Program::Plan plan = Program::Decide(c.Arguments, stubs.Surroundings());
        EXPECT_EQ(stubs.Notices, c.Notices) << ProgramJoined(c.Arguments);
        auto* launch = std::get_if<Program::Launch>(&plan);
        ASSERT_TRUE(launch) << ProgramJoined(c.Arguments);
        GameOptions expected = Plain();
        c.Change(expected);
        EXPECT_EQ(launch->Options, expected) << ProgramJoined(c.Arguments);
    }
    // The notice comes whatever start-up then does: here the usage text.
    Stubs stubs;
    Program::Plan plan = Program::Decide({"--hepl", "-h"}, stubs.Surroundings());
    // Help still wins after the notice, with code 0 and Notices holding exactly the one line.
    EXPECT_EQ(std::get<Program::Ending>(plan).Code, 0);
    EXPECT_EQ(stubs.Notices, std::vector<std::string>{"Unknown option --hepl ignored; --help lists the options"});
}

// Runs the real data search in a temporary folder, so the NoData ending lists each place tried, in
// order, with its own reason.
TEST(Program, NoDataListsThePlacesSearchedInOrderWithWhyEachFailed) {
    Tests::TempDir dir;
    // The program's folder is dir/qel/bin, nested so that the search has several folders above it
    // to walk through.
    const std::filesystem::path program = dir.Path() / "qel" / "bin";
    std::filesystem::create_directories(program);
    dir.MakeDir("empty");
    // The paths file's place beside the program, used both in the expected lines and to delete the
    // file between rows.
    const std::string cfg = (program / Formats::LocalPaths::FileName).string();
    const std::string empty = (dir.Path() / "empty").string(), gone = (dir.Path() / "gone").string();
    // The folders from the program's up to the root, as the search goes on past the paths file.
    std::string folders = "  " + program.string() + " (the program's folder): a folder without the game's data (no "
                                                      "TRAVERSE/TRAVSPRT.BNI)\n";
    // Adds one line for each folder above the program's, the root included: the loop stops once p
    // is the root, whose parent is itself; for /t/qel/bin that is /t/qel, /t and /.
    for (std::filesystem::path p = program; p.parent_path() != p;) {
        p = p.parent_path();
        folders += "  " + p.string() + " (above the program's folder): a folder without the game's data (no "
                                       "TRAVERSE/TRAVSPRT.BNI)\n";
    }
    struct Case {
        std::optional<std::string> Variable;
        std::optional<std::string> PathsFile;
        std::string Lead; // the lines of the variable and the paths file
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "  QEL_DATA_DIR: not set\n  " + cfg + ": no such file\n"},
        // A variable naming a folder without the data says so on its own line.
        {empty, "[paths]\nbeta=/b\n",
         "  " + empty + " (QEL_DATA_DIR): a folder without the game's data (no TRAVERSE/TRAVSPRT.BNI)\n  " + cfg +
             ": no qel line in its [paths] section\n"},
        {gone, "[paths]\nqel=" + empty + "\n",
         "  " + gone + " (QEL_DATA_DIR): no such folder\n  " + empty + " (qel in " + cfg +
             "): a folder without the game's data (no TRAVERSE/TRAVSPRT.BNI)\n"},
    };
    // The paths file is removed before each row, with an error_code so that a missing file does
    // not throw; only rows that give PathsFile write it again.
    for (const auto& c : cases) {
        std::error_code error;
        std::filesystem::remove(cfg, error);
        if (c.PathsFile) dir.Write("qel/bin/qel_paths.cfg", *c.PathsFile);
        Stubs stubs;
        Program::Surroundings s = stubs.Surroundings();
        // Swaps the stub search for the real one, keeping the counter, so the test can also show
        // that Decide searches just once.
        s.FindData = [&] {
            ++stubs.Searches;
            return Formats::DataSearch::Look({c.Variable, program.string(), false});
        };
        Program::Plan plan = Program::Decide({"--level=3"}, s);
        auto* ending = std::get_if<Program::Ending>(&plan);
        ASSERT_TRUE(ending) << c.Lead;
        EXPECT_EQ(ending->Where, Program::Stream::Error);
        EXPECT_EQ(ending->Code, 1);
        EXPECT_EQ(ending->Text,
                  std::string(Program::NoDataText) + "\nSearched, in this order:\n" + c.Lead + folders);
        // One search per decision, even though it failed and its whole report went into the text.
        EXPECT_EQ(stubs.Searches, 1);
    }
}

// Help is answered even next to a refused value or a download test, and Data is false with
// Searches at 0, to show that help comes before the search; "--help=please" still counts as help.
TEST(Program, HelpAnsweredBeforeEverythingButADuplicate) {
    for (const Args& args : {Args{"--help"}, Args{"--level=3", "-h"}, Args{"-h", "--download-test=http://x"},
                             Args{"--level=x", "-h"}, Args{"--help=please"}}) {
        Stubs stubs;
        stubs.Data = false;
        Program::Plan plan = Program::Decide(args, stubs.Surroundings());
        auto* ending = std::get_if<Program::Ending>(&plan);
        ASSERT_TRUE(ending) << ProgramJoined(args);
        EXPECT_EQ(ending->Where, Program::Stream::Output);
        EXPECT_EQ(ending->Code, 0);
        EXPECT_EQ(ending->Text, Program::UsageText() + "\n");
        EXPECT_EQ(stubs.Searches, 0);
    }
}

// The usage text is compared whole, so any change to it must be made here too; the ending adds the
// last newline, as the help test's UsageText() + "\n" shows.
TEST(Program, UsageTextMatchesItsGoldenCopy) {
    const std::string golden =
        "QEL is a game engine that runs on SDL3 and Vulkan. Needs the original game's data (see README.md).\n"
        "\n"
        "Usage: qel [options]\n"
        "\n"
        "  --level=N               play level 3-8 at once (961, 963, 966: the 1996 demo's)\n"
        "  --menu                  the main menu without the splash\n"
        "  --options, --controls, --gamepad, --beta-levels   open that menu page\n"
        "  --load=NAME             load a saved game\n"
        "  --stats=N, --briefing=N, --fall=N, --stream=N, --end   a screen of the game\n"
        "  --enhanced, --original  the enhanced or the original look (not saved)\n"
        "  --stereo=MODE           off, sbs, sbsfull, crossview, int, intr, tab, tabr, vr\n"
        "                          (--stereo-separation=, --stereo-convergence=)\n"
        "  --gpu=d3d12|vulkan|metal  the GPU backend (not saved)\n"
        "  --bloodyes, --nobloodno gore on or off\n"
        "  --mute                  no sound\n"
        "  --mod=a,b               only these mods on, for this run\n"
        "  --export-assets=dir     write the textures, images and models for modding, then quit\n"
        "  --upscale-textures[=3,7] make the HD textures, then quit\n"
        "                          (--hd-model=general|anime, --hd-scale=2|4)\n"
        "  --help, -h              this text\n";
    Stubs stubs;
    Program::Plan plan = Program::Decide({"-h"}, stubs.Surroundings());
    const std::string& text = std::get<Program::Ending>(plan).Text;
    EXPECT_EQ(text, golden);
    // Checks LF line ends on every platform, since a CR would pass the comparison above only if
    // the golden copy held it too.
    EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end in LF alone";
}

// Each one-shot job is its own Plan alternative carrying what it needs; none of them launches the
// game.
TEST(Program, OneShotJobsTakeTheirOptions) {
    {
        // The download test runs before the data folder is searched.
        Stubs stubs;
        stubs.Data = false;
        // "--level=x" alone would be refused, yet the download test is chosen first, and Searches
        // at 0 shows the data folder was never looked for.
        Program::Plan plan = Program::Decide({"--download-test=http://127.0.0.1/x", "--level=x"}, stubs.Surroundings());
        auto* job = std::get_if<Program::DownloadJob>(&plan);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->Url, "http://127.0.0.1/x");
        EXPECT_EQ(stubs.Searches, 0);
    }
    struct Case {
        Args Arguments;
        std::vector<std::int32_t> Levels;
        HdTextures::HdModel Model;
        std::int32_t Scale;
    };
    using HdTextures::HdModel;
    // With no list, levels 3 to 8 and scale 2 are used; the model name ignores case, "1" also
    // picks Anime, a space before the scale is skipped, and the upscale job wins over a given
    // --export-assets.
    const std::vector<Case> cases = {
        {{"--upscale-textures"}, {3, 4, 5, 6, 7, 8}, HdModel::General, 2},
        {{"--upscale-textures=7,3", "--hd-model=ANIME", "--hd-scale=4"}, {7, 3}, HdModel::Anime, 4},
        {{"--upscale-textures", "--hd-model=1", "--export-assets=out"}, {3, 4, 5, 6, 7, 8}, HdModel::Anime, 2},
        {{"--upscale-textures", "--hd-model=general", "--hd-scale= 2"}, {3, 4, 5, 6, 7, 8}, HdModel::General, 2},
    };
    for (const auto& c : cases) {
        Stubs stubs;
        Program::Plan plan = Program::Decide(c.Arguments, stubs.Surroundings());
        auto* job = std::get_if<Program::UpscaleJob>(&plan);
        ASSERT_TRUE(job) << ProgramJoined(c.Arguments);
        EXPECT_EQ(job->Data.Root, "/data");
        EXPECT_EQ(job->Options, (HdTextures::HdOptions{c.Levels, c.Model, c.Scale, HdTextures::UpscalerSource::Default()}))
            << ProgramJoined(c.Arguments) << job->Options.ToString();
    }
    Stubs stubs;
    // The export folder keeps its inner space, and the refused "--level=x" is not read once the
    // export job is chosen.
    Program::Plan plan = Program::Decide({"--export-assets=out dir", "--level=x"}, stubs.Surroundings());
    auto* job = std::get_if<Program::ExportJob>(&plan);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Folder, "out dir");
    EXPECT_EQ(job->Data.Root, "/data");
}

// ---- The run around the plan ----

// A game whose steps are scripted and recorded.
struct FakeGame {
    // The state is static because Program::Main constructs the game itself; RunHarness resets
    // every switch except Seen before each test.
    static inline std::vector<std::string> Steps;
    static inline bool ThrowInConstructor = false;
    static inline bool ThrowInRun = false;
    static inline bool RunStarts = true;
    static inline int JobCode = 0;
    static inline bool JobThrows = false;
    static inline GameOptions Seen;

    static inline std::function<void()> Create;

    // Throws before recording "create", so a game that cannot be built leaves Steps empty and
    // nothing is disposed.
    FakeGame(Formats::QelData data, GameOptions options) {
        if (ThrowInConstructor) throw Engine::IoError("SDL_CreateWindow: no display");
        // Runs the engine code a row supplies, so its real start-up errors reach Main from inside
        // the constructor.
        if (Create) Create();
        Steps.push_back("create " + data.Root);
        Seen = std::move(options);
    }
    // Records the call first, so "run" shows even when it throws; a false return stands for a game
    // that could not start.
    bool Run() {
        Steps.push_back("run");
        if (ThrowInRun) throw std::runtime_error("the loop broke");
        return RunStarts;
    }
    void Dispose() { Steps.push_back("dispose"); }
    // Shared by the three jobs: records the step, then either throws or returns JobCode, which
    // Main must pass on as the exit code.
    static int Job(const std::string& step) {
        Steps.push_back(step);
        if (JobThrows) throw std::runtime_error("job failed");
        return JobCode;
    }
    static int DownloadTest(const std::string& url) { return Job("download " + url); }
    static int UpscaleTextures(const Formats::QelData& data, const HdTextures::HdOptions&) {
        return Job("upscale " + data.Root);
    }
    static int ExportAssets(const Formats::QelData& data, const std::string& folder) {
        return Job("export " + data.Root + " " + folder);
    }
};

// Resets the fake game and captures both streams for one test.
struct RunHarness {
    // Resets the fake's switches, then points cout and cerr at the string streams; the destructor
    // puts the old buffers back even when an ASSERT leaves the test early.
    RunHarness() {
        FakeGame::Steps.clear();
        FakeGame::ThrowInConstructor = FakeGame::ThrowInRun = FakeGame::JobThrows = false;
        FakeGame::JobCode = 0;
        FakeGame::RunStarts = true;
        FakeGame::Create = nullptr;
        oldOut_ = std::cout.rdbuf(Out.rdbuf());
        oldErr_ = std::cerr.rdbuf(Err.rdbuf());
    }
    ~RunHarness() {
        std::cout.rdbuf(oldOut_);
        std::cerr.rdbuf(oldErr_);
    }
    // Builds fresh Surroundings from Fakes on each call, so a change such as Fakes.Data = false
    // applies to the next Main.
    int Main(const Args& args) { return Program::Main<FakeGame>(args, Fakes.Surroundings()); }

    Stubs Fakes;
    std::ostringstream Out;
    std::ostringstream Err;

private:
    std::streambuf* oldOut_ = nullptr;
    std::streambuf* oldErr_ = nullptr;
};

// A normal run must create the game with the data found, run it, dispose it, return 0 and print
// nothing on either stream.
TEST(Program, ANormalRunCreatesRunsAndDisposesTheGame) {
    RunHarness h;
    EXPECT_EQ(h.Main({"--level=3", "--hidden"}), 0);
    EXPECT_EQ(FakeGame::Steps, (std::vector<std::string>{"create /data", "run", "dispose"}));
    EXPECT_EQ(FakeGame::Seen.Level.Level, 3);
    EXPECT_EQ(FakeGame::Seen.Display, Display::Hidden);
    EXPECT_EQ(h.Out.str(), "");
    EXPECT_EQ(h.Err.str(), "");
}

// The exception from Run is reported only after dispose, as one line that starts with "Unhandled
// exception: " and holds the message, with code 1.
TEST(Program, AnErrorOfRunIsReportedAfterDisposeWithCodeOne) {
    RunHarness h;
    FakeGame::ThrowInRun = true;
    EXPECT_EQ(h.Main({}), 1);
    EXPECT_EQ(FakeGame::Steps, (std::vector<std::string>{"create /data", "run", "dispose"}));
    const std::string err = h.Err.str();
    EXPECT_EQ(err.rfind("Unhandled exception: ", 0), 0u) << err;
    EXPECT_NE(err.find("the loop broke"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// Run returning false still leads to dispose, but the exit code is 1.
TEST(Program, AGameThatCouldNotStartIsDisposedAndEndsWithCodeOne) {
    RunHarness h;
    FakeGame::RunStarts = false;
    EXPECT_EQ(h.Main({"--load=nothing"}), 1);
    EXPECT_EQ(FakeGame::Steps, (std::vector<std::string>{"create /data", "run", "dispose"}));
}

// A throwing constructor leaves no game to run or dispose; the error goes to cerr with the
// exception's message.
TEST(Program, AGameThatCannotBeCreatedIsReportedWithCodeOne) {
    RunHarness h;
    FakeGame::ThrowInConstructor = true;
    EXPECT_EQ(h.Main({}), 1);
    EXPECT_TRUE(FakeGame::Steps.empty());
    EXPECT_NE(h.Err.str().find("Unhandled exception: "), std::string::npos);
    EXPECT_NE(h.Err.str().find("SDL_CreateWindow: no display"), std::string::npos);
}

// Errors for a missing SDL3, display or Vulkan driver must reach cerr as their own one-line text,
// not as an unhandled exception.
TEST(Program, WhatTheMachineLacksIsOneLineSayingWhatToDoWithCodeOne) {
    struct Case {
        std::function<void()> Create; // what the game's constructor meets
        std::string Lead;             // the line's beginning; the engine's tests hold the rest
    };
    const std::vector<Case> cases = {
        {[] { Engine::Window window(Game::Title, 640, 480, Engine::Visibility::Hidden); },
         "SDL 3.2 or later not found (libSDL3.so.0: cannot open shared object file: "},
        {[] {
             // SDL loads but its initialisation fails with the given error text.
             Tests::FakeSdl sdl;
             sdl.InitOk = false;
             sdl.Error = "No available video device";
             Engine::Window window(sdl.Api(), Game::Title, 640, 480, Engine::Visibility::Hidden);
         },
         "No display (SDL_Init: No available video device): "},
        {[] {
             // A headless window whose null GPU turns down every device, as a machine with no
             // Vulkan driver would.
             Engine::Window window{Engine::WindowHeadless{}};
             Tests::MakeNullRenderer(window, [](Engine::Render::NullGpu& gpu) {
                 gpu.AcceptDevice = [](const char*, Engine::Sdl::SDL_GPUShaderFormat) { return false; };
                 gpu.ErrorText = "No supported SDL_GPU backend found!";
             });
         },
         "No Vulkan driver (SDL_CreateGPUDevice: No supported SDL_GPU backend found!): "},
    };
    // The missing-library case can only happen where SDL3 will not load, so on a machine that has
    // it the first row is skipped.
    const bool sdl = Engine::Sdl::TryLoad() != nullptr; // the first case needs a machine without SDL3
    for (const auto& c : cases) {
        // The row is found by address, because Case holds a std::function and cannot be compared.
        if (sdl && &c == &cases.front()) continue;
        RunHarness h;
        FakeGame::Create = c.Create;
        EXPECT_EQ(h.Main({"--level=3"}), 1) << c.Lead;
        const std::string err = h.Err.str();
        EXPECT_EQ(err.rfind(c.Lead, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        // No "Unhandled" text: these errors must be reported in their own words, not in the
        // general exception form.
        EXPECT_EQ(err.find("Unhandled"), std::string::npos) << err;
        EXPECT_EQ(h.Out.str(), "");
        EXPECT_TRUE(FakeGame::Steps.empty());
    }
}

// Steps are reset only when the harness is built, so the four calls pile up in one list; a job
// that throws ends with code 1.
TEST(Program, JobsEndWithTheirCodesAndTheirErrorsWithOne) {
    RunHarness h;
    FakeGame::JobCode = 3;
    EXPECT_EQ(h.Main({"--download-test=http://x"}), 3);
    FakeGame::JobCode = 0;
    EXPECT_EQ(h.Main({"--export-assets=out"}), 0);
    EXPECT_EQ(h.Main({"--upscale-textures"}), 0);
    FakeGame::JobThrows = true;
    EXPECT_EQ(h.Main({"--export-assets=out"}), 1);
    EXPECT_EQ(FakeGame::Steps,
              (std::vector<std::string>{"download http://x", "export /data out", "upscale /data", "export /data out"}));
    EXPECT_NE(h.Err.str().find("Unhandled exception: "), std::string::npos);
    // Three searches: the two exports and the upscale each look for data, while the download test
    // never does.
    EXPECT_EQ(h.Fakes.Searches, 3); // not for the download test
}

// Usage goes to cout with code 0; the missing-data text goes to cerr alone, and no game is ever
// created.
TEST(Program, EndingsGoToTheirStreams) {
    RunHarness h;
    EXPECT_EQ(h.Main({"-h"}), 0);
    EXPECT_EQ(h.Out.str(), Program::UsageText() + "\n");
    EXPECT_EQ(h.Err.str(), "");
    h.Fakes.Data = false;
    EXPECT_EQ(h.Main({"--level=3"}), 1);
    EXPECT_EQ(h.Err.str(), std::string(Program::NoDataText) + "\n");
    EXPECT_TRUE(FakeGame::Steps.empty());
}

// Current() gives the program's real surroundings, whose notices go to cerr with a newline; the
// harness captures that.
TEST(Program, ThePlatformsNoticesGoToTheErrorStream) {
    RunHarness h;
    Program::Surroundings::Current().Notice("Unknown option --x ignored; --help lists the options");
    EXPECT_EQ(h.Err.str(), "Unknown option --x ignored; --help lists the options\n");
    EXPECT_EQ(h.Out.str(), "");
}

// A data search that throws is caught by Main and reported with its message and code 1, instead of
// escaping.
TEST(Program, AFailedDataSearchIsReportedWithCodeOne) {
    RunHarness h;
    Program::Surroundings s = h.Fakes.Surroundings();
    s.FindData = []() -> std::optional<Formats::QelData> { throw Engine::IoError("qel_paths.cfg: unreadable"); };
    EXPECT_EQ(Program::Main<FakeGame>({}, s), 1);
    EXPECT_NE(h.Err.str().find("qel_paths.cfg: unreadable"), std::string::npos);
}

} // namespace
} // namespace Qel::Game::Flow
