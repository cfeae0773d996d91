/*
 * Drives Game through GameRun, whose scripted FakeScreen actions return the next Event for each
 * screen kind, and checks the builds, frames, saves and console output the run records. The
 * campaign tests chain events across the menu, briefing, fall, play, stream, statistics and save
 * prompt screens. They compare the order of screen kinds and the options and details each screen
 * was built with. The loop tests cover the frame step, screenshot and frame dump capture, quit and
 * console events, time scale, the frame limiter and text input. The last tests check that Show and
 * Dispose end the old screen before the next one is built, and only once.
 */
#include "game/flow/Game.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioDevice.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/flow/LevelFlow.h"
#include "game/tools/DevUi.h"
#include "game/tools/GameCommands.h"
#include "tests/fixtures/FakeSdl.h"
#include "tests/game/flow/GameRun.h"

namespace Qel::Game::Flow {
namespace {

using Tests::CaptureStreams;
using Tests::FakeScreen;
using Tests::GameRun;

// True when piece occurs anywhere in text; used to find a reported line inside captured stdout or
// stderr.
bool GameContains(const std::string& text, std::string_view piece) {
    return text.find(piece) != std::string::npos;
}

// ---- The campaign ---------------------------------------------------------------------------

TEST(Game, ScriptedEventsWalkTheWholeCampaign) {
    GameRun run;
    run.Options.Level.Level = 7; // the command line's level without "--level"
    int menus = 0;
    // The first menu starts the campaign through the briefing; the second, reached after level 5,
    // quits, so the walk ends there.
    run.Act["menu"] = [&](FakeScreen&) { return menus++ == 0 ? Event::Briefing : Event::Quit; };
    run.Act["briefing"] = [](FakeScreen&) { return Event::Fall; };
    run.Act["fall"] = [&](FakeScreen&) {
        // Each fall leaves a carry of 80 health and an AMMO pickup for the level that follows it.
        run.Game->State.Carry = FallCarry{80, {"AMMO"}};
        return Event::Play;
    };
    run.Act["play"] = [&](FakeScreen&) {
        // Play drops the carry, so whatever level 5 starts with later comes from the game, not
        // from this script.
        run.Game->State.Carry.reset();
        return Event::LevelEnded;
    };
    run.Act["stream"] = [](FakeScreen&) { return Event::StreamEnded; };
    run.Act["statistics"] = [&](FakeScreen&) {
        // Statistics is where this script advances the level, so 7, 6, 3 and 4 are each followed
        // by the next in the order; level 8 reaches no statistics screen and the game itself moves
        // on to 5.
        run.Game->State.Level = LevelFlow::Next(run.Game->State.Level);
        return Event::Fall;
    };
    run.Act["save prompt"] = [](FakeScreen&) { return Event::Play; };
    CaptureStreams streams;
    EXPECT_TRUE(run.Run());

    // Levels 7, 6, 3 and 4 each run fall, play, stream and statistics; level 8 goes from its
    // stream to the save prompt, whose Play starts level 5 without a fall, and the end of level 5
    // goes straight back to the menu with no stream.
    std::vector<std::string> expected = {"menu", "briefing"};
    for (int i = 0; i < 4; ++i)
        for (const char* kind : {"fall", "play", "stream", "statistics"})
            expected.push_back(kind);
    for (const char* kind : {"fall", "play", "stream", "save prompt", "play", "menu"})
        expected.push_back(kind);
    EXPECT_EQ(run.Kinds(), expected);

    std::vector<std::int32_t> played;
    for (const auto& options : run.PlayOptions)
        played.push_back(options.Level);
    EXPECT_EQ(played, (std::vector<std::int32_t>{7, 6, 3, 4, 8, 5}));
    // Every stream starts from the level's end with the player's health.
    for (std::size_t i = 0; i < run.Builds.size(); ++i)
        if (run.Builds[i].Kind == "stream") {
            EXPECT_EQ(run.Builds[i].Detail, Engine::Cat(run.Builds[i].Level, " ", run.LevelHealth));
        }
    // After the stream of level 8: the save prompt offers level 5 under "6", and level 5 starts
    // with the stream's health and no pickups.
    ASSERT_EQ(run.PromptSaves.size(), 1u);
    // The prompt saves the level that comes next, not the one just finished, and saves it as a
    // level start.
    EXPECT_EQ(run.PromptSaves[0].Level, 5);
    EXPECT_EQ(run.PromptSaves[0].Kind, SaveKind::LevelStart);
    const auto prompt = std::find_if(run.Builds.begin(), run.Builds.end(), [](auto& b) { return b.Kind == "save prompt"; });
    EXPECT_EQ(prompt->Detail, "6");
    // The second-to-last build is level 5's play, just before the final menu; its detail is the
    // carry it was given, written by FallCarry::ToString.
    EXPECT_EQ(run.Builds[run.Builds.size() - 2].Detail, (FallCarry{run.StreamHealth, {}}).ToString());
    EXPECT_EQ(run.Game->State.Stats.Kills, 5) << "the statistics of the last level played";
    EXPECT_EQ(run.Builds.back().Detail, "Main") << "later menus open on the main page";
}

TEST(Game, ADeathSavesTheLevelStartOutsideTheBetaDemoAndShowsTheMenuWithItsSplash) {
    // Level 3 is a campaign level; 961, 963 and 966 are above 960 and so expect no save.
    for (std::int32_t level : {3, 961, 963, 966}) {
        SCOPED_TRACE(level);
        GameRun run;
        run.Options.Start = Start::Level;
        run.Options.Level.Level = level;
        // The run starts with the splash off and play clears it again, so a true Splash afterwards
        // can only come from the handling of the death.
        run.Options.Splash = false;
        run.Act["play"] = [&](FakeScreen&) {
            run.Game->State.Splash = false;
            // This death count must reach the saved game.
            run.Game->State.Deaths = 2;
            return Event::Died;
        };
        run.Act["menu"] = [](FakeScreen&) { return Event::Quit; };
        CaptureStreams streams;
        run.Run();
        EXPECT_EQ(run.Kinds(), (std::vector<std::string>{"play", "menu"}));
        EXPECT_TRUE(run.Game->State.Splash);
        // Read gives no value when no save of that name exists, which is what the levels above 960
        // expect.
        const std::optional<SaveGame> last = run.Game->Saves.Read("LASTGAME");
        if (level <= 960) {
            ASSERT_TRUE(last.has_value());
            EXPECT_EQ(last->Level, level);
            EXPECT_EQ(last->Kind, SaveKind::LevelStart);
            EXPECT_EQ(last->Deaths, 2);
            EXPECT_EQ(last->Time, "2024-05-01T13:45:00") << "the clock's local time";
        } else {
            EXPECT_FALSE(last);
        }
    }
}

TEST(Game, TheEndMovieAsksForTheSplashAgain) {
    GameRun run;
    run.Options.Splash = false;
    run.Act["menu"] = [&](FakeScreen&) {
        // Builds holds one entry only while the first menu runs, so the first menu asks for the
        // end movie and the menu after it quits.
        if (run.Builds.size() == 1) {
            EXPECT_FALSE(run.Game->State.Splash) << "--menu without --splash";
        }
        return run.Builds.size() == 1 ? Event::EndMovie : Event::Quit;
    };
    run.Act["end movie"] = [&](FakeScreen&) {
        // The end movie has already turned the splash back on by the time it runs, so the menu
        // that follows would show it.
        EXPECT_TRUE(run.Game->State.Splash);
        return Event::Menu;
    };
    CaptureStreams streams;
    run.Run();
    EXPECT_EQ(run.Kinds(), (std::vector<std::string>{"menu", "end movie", "menu"}));
}

TEST(Game, OnlyTheFirstScreenReadsTheCommandLine) {
    GameRun run;
    run.Options.Start = Start::Fall;
    run.Options.Level.Level = 4;
    run.Options.Level.Give = {"MEDKIT"};
    run.Options.Level.Sound = Play::SoundMode::Muted;
    run.Options.Level.Walk = 3;
    run.Options.Page = MenuPage::Options;
    run.Options.Phase = 2;
    // The first fall plays; the second, reached from the level, goes to statistics, so two falls
    // are built and only the first sees the command line.
    int falls = 0;
    run.Act["fall"] = [&](FakeScreen&) { return falls++ == 0 ? Event::Play : Event::Statistics; };
    run.Act["play"] = [](FakeScreen&) { return Event::Fall; };
    run.Act["statistics"] = [](FakeScreen&) { return Event::Menu; };
    run.Act["menu"] = [](FakeScreen&) { return Event::Quit; };
    CaptureStreams streams;
    run.Run();
    ASSERT_EQ(run.Kinds(), (std::vector<std::string>{"fall", "play", "fall", "statistics", "menu"}));
    std::vector<bool> firsts;
    for (const auto& b : run.Builds)
        firsts.push_back(b.First);
    // Only the first build is flagged First; later screens, including a second screen of the same
    // kind, are not.
    EXPECT_EQ(firsts, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(run.FallOptions[0], run.Options.Level) << "the first screen has the command line's options";
    Play::ViewerOptions later;
    later.Sound = Play::SoundMode::Muted;
    EXPECT_EQ(run.FallOptions[1], later) << "later screens keep only the sound";
    // The play screen is a later screen too: it gets the default options plus the kept sound and
    // the current level 4, with Give and Walk gone.
    later.Level = 4;
    ASSERT_EQ(run.PlayOptions.size(), 1u);
    EXPECT_EQ(run.PlayOptions[0], later);
    EXPECT_EQ(run.Builds[3].Detail, "") << "the command line's phase is the first screen's only";
    EXPECT_EQ(run.Builds[4].Detail, "Main");
    // After the run the game treats no screen as the first.
    EXPECT_FALSE(run.Game->FirstScreen);
}

TEST(Game, TheFirstEventFollowsTheStartAndTheLoadedSave) {
    // Each case starts the game one way with the same command line: level 4, the options page,
    // phase 2 and health 35. Detail is what the first screen records: the menu's page, the
    // statistics phase, or the stream's level and health. A loaded save overrides the start: a
    // before-level save opens the briefing, and level-start and snapshot saves open play, all at
    // the save's level 6.
    const struct {
        Flow::Start First;
        std::optional<SaveKind> Load; // a save "S" of this kind is loaded
        std::vector<std::string> Kinds;
        std::string Detail;
    } cases[] = {
        {Start::Menu, {}, {"menu"}, "Options"},
        {Start::Level, {}, {"play"}, ""},
        {Start::Statistics, {}, {"statistics"}, "2"},
        {Start::Briefing, {}, {"briefing"}, ""},
        {Start::EndMovie, {}, {"end movie"}, ""},
        {Start::Stream, {}, {"stream"}, "4 35"},
        {Start::Fall, {}, {"fall"}, ""},
        {Start::Menu, SaveKind::BeforeLevel, {"briefing"}, ""},
        {Start::Menu, SaveKind::LevelStart, {"play"}, ""},
        {Start::Menu, SaveKind::Snapshot, {"play"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.First));
        GameRun run;
        run.Options.Start = c.First;
        run.Options.Level.Level = 4;
        run.Options.Page = MenuPage::Options;
        run.Options.Phase = 2;
        run.Options.Health = 35;
        // The save goes into the run's user storage before Run, so the load finds it; its level 6
        // differs from the command line's 4 to show which one wins.
        if (c.Load) {
            run.Options.Load = "S";
            SaveGames::In(*run.UserVariable)
                .Write("S", SaveGame{.Kind = *c.Load, .Level = 6, .Deaths = 1, .State = std::string("{}")});
        }
        CaptureStreams streams;
        EXPECT_TRUE(run.Run());
        EXPECT_EQ(run.Kinds(), c.Kinds);
        ASSERT_FALSE(run.Builds.empty());
        EXPECT_EQ(run.Builds[0].Detail, c.Detail);
        EXPECT_EQ(run.Builds[0].Level, c.Load ? 6 : 4);
        if (c.Load) {
            EXPECT_TRUE(GameContains(streams.Out(), "Loaded game S: level 6\n")) << streams.Out();
        }
        if (c.First == Start::Stream) {
            // A stream started from the command line is seeded with 1 rather than from the clock.
            EXPECT_EQ(run.StreamSeeds, std::vector<std::uint32_t>{1});
        }
    }
}

TEST(Game, ALaterStreamIsSeededFromTheTickCount) {
    GameRun run;
    run.Options.Start = Start::Level;
    run.Options.Level.Level = 6;
    run.Clock.Ticks = 0x1'2345'6789LL; // the low 32 bits seed the stream
    run.Act["play"] = [](FakeScreen&) { return Event::LevelEnded; };
    CaptureStreams streams;
    run.Run();
    EXPECT_EQ(run.Kinds(), (std::vector<std::string>{"play", "stream"}));
    ASSERT_EQ(run.StreamSeeds.size(), 1u);
    EXPECT_EQ(run.StreamSeeds[0], static_cast<std::uint32_t>(run.Clock.TickCount()));
}

TEST(Game, AMissingSaveForLoadEndsTheRunAsAFailureWithoutAScreen) {
    GameRun run;
    run.Options.Load = "NOPE";
    CaptureStreams streams;
    // Run returns false when the named save cannot be read, and does so before building any screen
    // or frame.
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(run.Builds.empty());
    EXPECT_TRUE(run.Frames.empty());
    EXPECT_TRUE(GameContains(streams.Err(), "No saved game NOPE\n")) << streams.Err();
}

TEST(Game, AKindWithoutAFactoryIsReportedAndEndsTheLoop) {
    GameRun run;
    auto services = run.Services();
    // The services are taken from the run, the main menu factory is removed, and the Game is built
    // by hand, so the first screen, the menu, has no factory.
    services.Factories.MainMenu = nullptr;
    CaptureStreams streams;
    run.Game = std::make_unique<Game>(Formats::QelData{run.Data.Root().string()}, run.Options, std::move(services));
    // Run still returns true: a missing factory ends the loop with a message on stderr rather than
    // failing the run.
    EXPECT_TRUE(run.Game->Run());
    EXPECT_TRUE(GameContains(streams.Err(), "No main menu in this build\n")) << streams.Err();
    EXPECT_FALSE(run.Game->Screen);
}

TEST(Game, TestCountsFillTheStatisticsInOrder) {
    const struct {
        std::vector<std::int32_t> Counts;
        std::optional<std::int32_t> Towns;
        std::array<std::int32_t, 8> Expected; // Shots, ShotHits, SniperShots, SniperHits, Kills, Enemies, HeadShots, TownFlags
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {}, {1, 2, 3, 4, 5, 6, 7, 0}},
        {{9}, 3, {9, 0, 0, 0, 0, 0, 0, 3 << 29}},
        {{}, 7, {0, 0, 0, 0, 0, 0, 0, static_cast<std::int32_t>(0xE0000000u)}},
        {{}, {}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Counts fill the first seven statistics in order and any count past seven is dropped, as the
    // 8 of the first case shows. Towns goes into TownFlags shifted left by 29, so 3 gives 3 << 29
    // and 7 gives 0xE0000000, which fits the signed field only through the cast.
    for (const auto& c : cases) {
        GameRun run;
        run.Options.Counts = c.Counts;
        run.Options.Towns = c.Towns;
        CaptureStreams streams;
        Game& game = run.Make();
        // ApplyTestCounts is called directly on a made Game, without running the loop.
        game.ApplyTestCounts();
        const Scripts::GameStats& s = game.State.Stats;
        EXPECT_EQ((std::array<std::int32_t, 8>{s.Shots, s.ShotHits, s.SniperShots, s.SniperHits, s.Kills, s.Enemies,
                                               s.HeadShots, s.TownFlags}),
                  c.Expected);
    }
}

TEST(Game, SaveOfTheFirstLevelIsWrittenAndReported) {
    GameRun run;
    run.Options.Start = Start::Level;
    run.Options.Level.Level = 3;
    // The save name comes from the command line; the save holds the level the run starts on.
    run.Options.Save = "FIRST";
    CaptureStreams streams;
    run.Run();
    ASSERT_TRUE(run.Game->Saves.Read("FIRST"));
    EXPECT_EQ(run.Game->Saves.Read("FIRST")->Level, 3);
    EXPECT_TRUE(GameContains(streams.Out(), "Saved game FIRST: level 3\n")) << streams.Out();
}

// ---- The loop -------------------------------------------------------------------------------

TEST(Game, AScreenshotWaitsForTheSummedRunTimeAndEndsTheRun) {
    GameRun run;
    const std::filesystem::path shot = run.Work.Path() / "x.bmp";
    run.Options.Screenshot = shot.string();
    // Wait is counted in game seconds summed from frame steps, not in wall time.
    run.Options.Wait = 2;
    run.Act["menu"] = [](FakeScreen&) { return Event::None; };
    CaptureStreams streams;
    run.Run();
    double t = 0;
    std::size_t due = 0;
    // The expected frame count comes from adding 1/60 s steps until their sum reaches the two
    // seconds of the wait.
    for (; t < 2; ++due)
        t += 1.0 / 60;
    ASSERT_EQ(run.Frames.size(), due);
    for (std::size_t i = 0; i + 1 < run.Frames.size(); ++i)
        EXPECT_FALSE(run.Frames[i].Shot) << "frame " << i;
    // Only the last frame is given the screenshot path, and the run ends after it.
    EXPECT_EQ(run.Frames.back().Shot, std::optional<std::filesystem::path>(shot));
    for (const auto& f : run.Frames)
        EXPECT_FLOAT_EQ(f.Seconds, 1.0f / 60);
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_TRUE(GameContains(streams.Out(), "Saved " + shot.string() + "\n")) << streams.Out();
    EXPECT_TRUE(run.Limits.empty()) << "a capture run never waits on the limiter";
}

TEST(Game, CaptureStepsOfSoakRunsAndFrameRates) {
    const struct {
        std::optional<std::int32_t> Soak;
        std::optional<std::int32_t> FrameRate;
        float Step;
    } cases[] = {{7, {}, 0.1f}, {7, 30, 0.1f}, {{}, 30, 1.0f / 30}, {{}, {}, 1.0f / 60}};
    for (const auto& c : cases) {
        GameRun run;
        run.Options.Screenshot = (run.Work.Path() / "s.bmp").string();
        run.Options.Wait = 0.25f;
        run.Options.Level.Soak = c.Soak;
        run.Options.Level.FrameRate = c.FrameRate;
        run.Act["menu"] = [](FakeScreen&) { return Event::None; };
        CaptureStreams streams;
        run.Run();
        ASSERT_FALSE(run.Frames.empty());
        for (const auto& f : run.Frames)
            EXPECT_FLOAT_EQ(f.Seconds, c.Step);
    }
}

TEST(Game, AScreenThatSkipsPresentingOnTheShotFrameIsGivenThePathAgain) {
    GameRun run;
    const std::filesystem::path shot = run.Work.Path() / "late.bmp";
    run.Options.Screenshot = shot.string();
    run.Act["menu"] = [](FakeScreen&) { return Event::None; };
    // The screen presents nothing on its first two frames, so the shot is passed again with the
    // same path until the third frame presents and writes the file.
    run.Presents = [](FakeScreen& s) { return s.Frames >= 2; };
    CaptureStreams streams;
    run.Run();
    ASSERT_EQ(run.Frames.size(), 3u);
    for (const auto& f : run.Frames)
        EXPECT_EQ(f.Shot, std::optional<std::filesystem::path>(shot));
    EXPECT_TRUE(std::filesystem::exists(shot));
    std::string out = streams.Out();
    // find and rfind agree only when "Saved " occurs at most once.
    EXPECT_EQ(out.find("Saved "), out.rfind("Saved ")) << "reported once, for the frame that wrote it";
}

TEST(Game, AFrameDumpOfANonLevelStartEndsAfterItsLastFrame) {
    GameRun run;
    const std::filesystem::path folder = run.Work.Path() / "dump";
    std::filesystem::create_directories(folder);
    // With this dump the frames written are 0, 2 and 4, named frame000 to frame002, and the run
    // ends after the fifth frame because it does not start on a level.
    run.Options.Level.Frames = Tools::FrameDump{folder.string(), 3, 2};
    run.Act["menu"] = [](FakeScreen&) { return Event::None; };
    CaptureStreams streams;
    run.Run();
    ASSERT_EQ(run.Frames.size(), 5u);
    std::vector<bool> shots;
    for (const auto& f : run.Frames)
        shots.push_back(f.Shot.has_value());
    EXPECT_EQ(shots, (std::vector<bool>{true, false, true, false, true}));
    for (const char* name : {"frame000.bmp", "frame001.bmp", "frame002.bmp"})
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
}

TEST(Game, AQuitRequestEndsTheLoopBeforeTheNextFrame) {
    Tests::FakeSdl sdl;
    GameRun run;
    // A host on the fake SDL lets the menu raise a real quit request through the event pump.
    run.Host = std::make_unique<Tests::TestHost>(sdl);
    run.Act["menu"] = [&](FakeScreen&) {
        sdl.Quit();
        return Event::Briefing;
    };
    CaptureStreams streams;
    run.Run();
    // The frame's own event is still handled; then the pump sees the request and the loop ends
    // before the briefing's first frame.
    EXPECT_EQ(run.Kinds(), (std::vector<std::string>{"menu", "briefing"}));
    ASSERT_EQ(run.Frames.size(), 1u);
    EXPECT_EQ(run.Frames[0].Kind, "menu");
    EXPECT_EQ(run.Disposed, std::vector<std::string>{"menu"}) << "nothing is handled after the request";
}

TEST(Game, APendingConsoleEventWinsOverTheScreens) {
    GameRun run;
    run.Act["menu"] = [&](FakeScreen&) {
        // The console's pending event is checked after the screen's own, so Quit replaces the
        // Briefing the menu returned and no briefing is built.
        run.Game->Commands->PendingEvent = Event::Quit;
        return Event::Briefing;
    };
    CaptureStreams streams;
    run.Run();
    EXPECT_EQ(run.Kinds(), std::vector<std::string>{"menu"});
    EXPECT_EQ(run.Game->Commands->PendingEvent, Event::None) << "taken once";
    // The game is left without a screen once the loop ends.
    EXPECT_FALSE(run.Game->Screen);
}

TEST(Game, TheTimeScaleOfTheConsoleScalesTheScreensTime) {
    GameRun run;
    run.Options.Screenshot = (run.Work.Path() / "t.bmp").string();
    // A short capture run gives a fixed 1/60 s step, so the effect of the scale can be checked
    // exactly.
    run.Options.Wait = 0.05f;
    run.Act["menu"] = [&](FakeScreen&) {
        run.Game->Commands->TimeScale = 0.5f;
        return Event::None;
    };
    CaptureStreams streams;
    run.Run();
    ASSERT_GE(run.Frames.size(), 2u);
    EXPECT_FLOAT_EQ(run.Frames[0].Seconds, 1.0f / 60);
    // The scale set during frame 0 applies from the next frame on: 0.5 halves the 1/60 s step.
    EXPECT_FLOAT_EQ(run.Frames[1].Seconds, 0.5f / 60);
}

TEST(Game, TheLimiterRunsOutsideCaptureRunsWithoutVerticalSync) {
    // The limiter runs only when vsync is off and the run is not a capture; frame_limit sets its
    // rate.
    const struct {
        const char* Settings;
        bool Capture;
        bool Limited;
    } cases[] = {
        {"vsync=Off\nframe_limit=144\n", false, true},
        {"vsync=On\nframe_limit=144\n", false, false},
        {"vsync=Off\nframe_limit=144\n", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Settings);
        GameRun run;
        run.Host->SetupGpu = [](Engine::Render::NullGpu& gpu) {
            gpu.PresentModes.push_back(Engine::Sdl::SDL_GPU_PRESENTMODE_IMMEDIATE);
        };
        run.User.Write("user/settings.cfg", c.Settings);
        if (c.Capture) run.Options.Screenshot = (run.Work.Path() / "l.bmp").string();
        // Frames 0 and 1 return None and the third frame quits.
        run.Act["menu"] = [](FakeScreen& s) { return s.Frames < 2 ? Event::None : Event::Quit; };
        CaptureStreams streams;
        run.Run();
        if (c.Limited) {
            // Each frame waits on the limiter once.
            ASSERT_EQ(run.Limits.size(), run.Frames.size());
            EXPECT_EQ(run.Limits[0].second, 144);
        } else {
            EXPECT_TRUE(run.Limits.empty());
        }
    }
}

TEST(Game, TypingFollowsTheScreenAndTheConsole) {
    GameRun run;
    std::vector<Typing> seen;
    run.Act["menu"] = [&](FakeScreen& s) {
        // TextInput is read before this frame's change takes effect, so each entry shows what the
        // previous frame asked for: None, then Text after frame 0, None after frame 1, and Text
        // from the console's opening on.
        seen.push_back(run.Game->TextInput);
        if (s.Frames == 0) s.Types = Typing::Text;
        if (s.Frames == 1) s.Types = Typing::None;
        // ConsoleAsked stands for the options page's request; the game consumes it and opens the
        // console, which keeps text input on even though the screen now asks for none.
        if (s.Frames == 2) run.Game->Ui->Dev.ConsoleAsked = true;
        return s.Frames < 4 ? Event::None : Event::Quit;
    };
    CaptureStreams streams;
    run.Run();
    EXPECT_EQ(seen, (std::vector<Typing>{Typing::None, Typing::Text, Typing::None, Typing::Text, Typing::Text}));
    EXPECT_TRUE(run.Game->Console->IsOpen()) << "the options page's request opens the console";
    EXPECT_FALSE(run.Game->Ui->Dev.ConsoleAsked);
}

TEST(Game, TheConsoleOptionOpensTheConsoleAndRunsItsLineOnce) {
    GameRun run;
    // The console line runs once, at the start, however many frames follow.
    run.Options.Level.Console = "god";
    run.Act["menu"] = [](FakeScreen& s) { return s.Frames < 2 ? Event::None : Event::Quit; };
    CaptureStreams streams;
    run.Run();
    EXPECT_TRUE(run.Game->Console->IsOpen());
    ASSERT_FALSE(run.Game->Ui->Dev.History.Lines().empty());
    EXPECT_EQ(run.Game->Ui->Dev.History.Lines().back(), "god");
    EXPECT_EQ(run.Game->Ui->Dev.History.Lines().size(), 1u) << "run once";
    // ConsoleOptionRun marks the line as used so it is not run again.
    EXPECT_TRUE(run.Game->DevUi->ConsoleOptionRun);
}

// ---- Switching screens ----------------------------------------------------------------------

TEST(Game, ShowDisposesClearsStopsAndReleasesBeforeTheFactoryRuns) {
    GameRun run;
    Game& game = run.Make();
    // Mark is the renderer mark taken when the game was made; resources created after it belong to
    // the current screen.
    const std::int64_t mark = game.Mark;
    game.Show([&]() -> std::unique_ptr<IScreen> { return std::make_unique<FakeScreen>(run, "first", *game.Ui); });
    const std::uint8_t pixels[4] = {1, 2, 3, 4};
    game.Renderer->CreateIndexTexture(2, 2, pixels);
    auto sound = std::make_shared<Engine::Sound>();
    sound->Samples.assign(48000, 0.5f);
    sound->Channels = 1;
    sound->Rate = Engine::AudioDevice::OutputRate;
    // A nonzero handle means the sound is playing, so the next Show has something to stop.
    ASSERT_NE(game.Audio->Play(sound, 1, 1, 0, 0), 0);
    game.Input.WheelZooms = true;
    game.ViewerShot = true;
    // The texture has moved the renderer's mark past the saved one.
    ASSERT_NE(game.Renderer->Mark(), mark);

    bool built = false;
    // The factory must see the old screen disposed, the wheel zoom and viewer shot flags reset,
    // every sound stopped and the renderer back at the mark.
    game.Show([&]() -> std::unique_ptr<IScreen> {
        built = true;
        EXPECT_EQ(run.Disposed, std::vector<std::string>{"first"});
        EXPECT_FALSE(game.Screen) << "the old screen is gone before the new one is built";
        EXPECT_FALSE(game.Input.WheelZooms);
        EXPECT_FALSE(game.ViewerShot);
        EXPECT_EQ(game.Audio->PlayingCount(), 0u);
        EXPECT_EQ(game.Renderer->Mark(), mark) << "everything made after the mark is released";
        // A null screen is accepted and leaves the game without one.
        return nullptr;
    });
    EXPECT_TRUE(built);
    EXPECT_FALSE(game.Screen);
}

TEST(Game, DisposeEndsTheScreenOnce) {
    GameRun run;
    {
        CaptureStreams streams;
        Game& game = run.Make();
        game.Show([&]() -> std::unique_ptr<IScreen> { return std::make_unique<FakeScreen>(run, "last", *game.Ui); });
        // The second Dispose and the game's destruction find no screen left and must not end it
        // again.
        game.Dispose();
        game.Dispose();
        run.Game.reset();
    }
    EXPECT_EQ(run.Disposed, std::vector<std::string>{"last"});
}

} // namespace
} // namespace Qel::Game::Flow
