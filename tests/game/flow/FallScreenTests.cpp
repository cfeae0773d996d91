/*
 * Drives the fall screen through whole frames on headless engine objects and synthetic game data,
 * checking what it logs, plays, presents and hands back. FallRun builds the window, null renderer,
 * audio, input, settings and menu UI, and Build then creates the screen with a scripted random
 * source. Each Frame feeds one 0.1 s step, with keys pressed and released inside it. Tests reach
 * into the screen's simulation, HUD, pause menu and voices to set up cases. The screen finishes by
 * returning an event: Play after a landing, with a carry, or Menu or Quit otherwise.
 */
#include "game/flow/FallScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Errors.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "game/flow/GameState.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/FakeSdl.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/ScriptedRandom.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace Qel::Game::Flow {
namespace {

using Engine::Key;
using Engine::Vector2;
using Engine::Vector3;
namespace fs = std::filesystem;

// Scancode pressed in Frame as the back key: it opens the pause menu and, on the menu's main page,
// closes it again.
constexpr int FallScreenEscape = 41;

// A fall screen on the headless engine objects over the synthetic data folder; with shown, the
// window is a shown one on the fake SDL. The random source lets the radar park far away, so a
// Vuzo who keeps still is never seen.
struct FallRun {
    // Made only for a shown window; a hidden run uses the headless window and needs no SDL.
    std::unique_ptr<Tests::FakeSdl> Sdl;
    Tests::SyntheticGame Game;
    Tests::TempDir User;
    std::unique_ptr<Engine::Window> Window;
    // Set by MakeNullRenderer through its last argument, so tests can count submissions and
    // uploads.
    Engine::Render::NullGpu* Gpu = nullptr;
    std::unique_ptr<Engine::Render::Renderer> Renderer;
    Engine::AudioDevice Audio{true};
    Engine::Input Input;
    Flow::Settings Settings;
    std::unique_ptr<Menu::Ui> Ui;
    // Receives the level before each Build, and the carry and death count the screen writes back.
    Flow::GameState State;
    // Points into the generator the screen owns after Build, so a test can still script draws
    // after handing it over.
    Tests::ScriptedRandom* Random = nullptr;
    // Declared last, so it is destroyed before the UI and engine objects it was built on.
    std::unique_ptr<FallScreen> Screen;

    explicit FallRun(bool shown = false) {
        if (shown) {
            Sdl = std::make_unique<Tests::FakeSdl>();
            Window = std::make_unique<Engine::Window>(Sdl->Api(), "QEL", 640, 480, Engine::Visibility::Shown);
        } else {
            Window = std::make_unique<Engine::Window>(Engine::WindowHeadless{});
        }
        // The renderer needs the window and the UI needs every engine object, so the member order
        // above must keep these constructed first.
        Renderer = Tests::MakeNullRenderer(*Window, {}, Engine::Render::GpuBackend::Auto, &Gpu);
        Ui = std::make_unique<Menu::Ui>(Formats::QelData{Game.Root().string()}, *Window, *Renderer, Audio, Input,
                                        Settings, User.Path());
    }
    // Dispose lets go of a captured mouse and a held Forward key, as the pause and walk tests
    // check.
    ~FallRun() {
        if (Screen) Screen->Dispose();
    }

    FallScreen& Build(std::int32_t level = 7, const Play::ViewerOptions& options = {}) {
        State.Level = level;
        auto random = std::make_unique<Tests::ScriptedRandom>();
        // Once scripted values run out, every draw comes from this fallback, so logged figures and
        // timings repeat from run to run.
        random->Otherwise(1 << 30, 0.99);
        // Taken before the move, so the raw pointer stays valid while the screen owns the
        // generator.
        Random = random.get();
        Screen = std::make_unique<FallScreen>(*Ui, State, options, std::move(random));
        return *Screen;
    }
    // One frame of 0.1 s in which the keys are pressed and released.
    Event Frame(std::initializer_list<int> pressed = {}) {
        // Press and release both land in this frame's input, so the key is not left held into
        // later frames.
        Input.BeginFrame();
        for (int scancode : pressed) {
            Input.SetKey(scancode, true, false);
            Input.SetKey(scancode, false, false);
        }
        return Screen->Frame(0.1f, std::nullopt);
    }
    // Frames until the intro is over.
    void SkipIntro() {
        // At three ticks a frame, the 150-tick intro ends in 50 frames; 60 is a cap, so a stuck
        // intro fails the assertion instead of looping.
        for (int i = 0; i < 60 && Screen->Sim.IntroTicks > 0; ++i) ASSERT_EQ(Frame(), Event::None);
        ASSERT_LE(Screen->Sim.IntroTicks, 0);
    }
    // Frames until the screen gives an event (at most a minute of them).
    Event RunOut() {
        // 600 frames of 0.1 s is a minute, well past the roughly 33 s a fall lasts; None means the
        // screen never finished.
        for (int i = 0; i < 600; ++i)
            if (Event e = Frame(); e != Event::None) return e;
        return Event::None;
    }
    // GPU submissions, used as the count of presented frames.
    std::size_t Presented() const { return Gpu->Submitted.size(); }
};

// HUD lines are stored as bytes; this views them as text for comparison.
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(FallScreen, TheFallIndexIsTheLevelsPlaceInTheOrderClamped) {
    const struct {
        std::int32_t level, index;
    } cases[] = {{7, 0}, {6, 1}, {3, 2}, {4, 3}, {8, 4}, {5, 4}, {1, 0}, {961, 0}, {0, 0}};
    // Levels 7, 6, 3 and 4 take indices 0 to 3, both 8 and 5 take index 4, and levels outside
    // these (1, 961, 0) fall back to 0.
    for (const auto& c : cases) EXPECT_EQ(FallScreen::IndexOf(c.level), c.index) << c.level;
    // The file name carries the one-based fall number, so index 0 reads FALL3D_1.MTI.
    EXPECT_EQ(FallScreen::TexturesFile(0), "FALL3D/FALL3D_1.MTI");
    EXPECT_EQ(FallScreen::TexturesFile(4), "FALL3D/FALL3D_5.MTI");
}

TEST(FallScreen, ConstructionLogsTheFallsFiguresAndStartsTheWind) {
    const struct {
        std::int32_t level;
        Difficulty difficulty;
        const char* line;
    } cases[] = {
        {7, Difficulty::Normal,
         "Fall: index 0 difficulty 1 beam 117.65 missiles 2 spread 6.50 missile gap 32 radar gap 63 pickups "
         "SW_DUMMY,SW_H25,SW_GATT\n"},
        {5, Difficulty::Normal,
         "Fall: index 4 difficulty 1 beam 211.76 missiles 3 spread 2.50 missile gap 20 radar gap 35 pickups "
         "SW_DUMMY,SW_H25,SW_GATT\n"},
        {6, Difficulty::Hard,
         "Fall: index 1 difficulty 2 beam 156.86 missiles 2 spread 4.50 missile gap 27 radar gap 54 pickups "
         "SW_DUMMY,SW_H25,SW_INTER\n"},
    };
    // The logged figures match FallSim's table: level 7 is index 0 and level 5 is index 4 on
    // Normal, level 6 is index 1 on Hard, and the difficulty is printed as its number.
    for (const auto& c : cases) {
        FallRun run;
        run.Settings.difficulty = c.difficulty;
        // Capture starts before Build because the figures line is printed during construction.
        testing::internal::CaptureStdout();
        FallScreen& screen = run.Build(c.level);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(screen.Index, FallScreen::IndexOf(c.level));
        // Pickup lists are read per fall by one-based number, hence Index + 1.
        EXPECT_EQ(screen.Sim.Setup.Pickups, Tests::FallFiles::FallPickups(screen.Index + 1));
        // The clips come from the models' animations.
        EXPECT_EQ(screen.Sim.Setup.Vuzo, (FallSim::Animation{0.5f, 3}));
        EXPECT_EQ(screen.Sim.Setup.VuzoHit, (FallSim::Animation{1, 2}));
        EXPECT_EQ(screen.Sim.Setup.Bones, (FallSim::Animation{0.25f, 2}));
        // After construction only the wind is playing; the grind waits for the fall proper.
        EXPECT_NE(screen.WindVoice, 0);
        EXPECT_TRUE(run.Audio.IsActive(screen.WindVoice));
        EXPECT_EQ(screen.GrindVoice, 0);
        EXPECT_EQ(run.Audio.PlayingCount(), 1u);
        EXPECT_FALSE(run.Window->MouseCaptured()) << "a hidden window keeps the mouse free";
    }
}

TEST(FallScreen, AMissingFileOrPickupListEndsTheConstructionWithTheReadersError) {
    // Each of these files is read while building fall 7, so deleting any one makes Build throw
    // IoError.
    for (const char* file : {"FALL3D/FALL3D.BNI", "FALL3D/FALL3D_1.MTI", "FALL3D/FALL3D.SNI"}) {
        FallRun run;
        fs::remove(run.Game.Root() / file);
        EXPECT_THROW(run.Build(7), Engine::IoError) << file;
    }
    // The second fall's textures missing do not matter to the first.
    FallRun other;
    // Fall 7 is index 0 and reads only FALL3D_1.MTI.
    fs::remove(other.Game.Root() / "FALL3D/FALL3D_2.MTI");
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(other.Build(7));
    // Ends the capture and drops the log, so the next capture starts clean.
    testing::internal::GetCapturedStdout();

    FallRun run;
    std::vector<Tests::ArchiveEntry> entries = Tests::FallFiles::BniEntries();
    // The archive still exists but lacks the FALLPU_1 entry, so the lookup by name fails with
    // KeyNotFoundError rather than IoError.
    std::erase_if(entries, [](const Tests::ArchiveEntry& e) { return e.Name == "FALLPU_1"; });
    const std::vector<std::uint8_t> bytes = Tests::WriteArchive(entries, Formats::Bni::NameLength);
    std::ofstream(run.Game.Root() / "FALL3D/FALL3D.BNI", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_THROW(run.Build(7), Engine::KeyNotFoundError);
}

TEST(FallScreen, ALandingCarriesTheHealthAndTheCatchesInOrderToThePlay) {
    FallRun run;
    testing::internal::CaptureStdout();
    FallScreen& screen = run.Build(7);
    // Before any frame the status shows the intro form with the fall's starting values.
    EXPECT_EQ(screen.Status(), std::vector<std::string>{"fall intro t 0.0 vuzo z 0.0 health 100 pickups 0"});
    const std::size_t before = run.Presented();
    ASSERT_EQ(run.Frame(), Event::None);
    EXPECT_GT(run.Presented(), before) << "every frame is presented";
    run.SkipIntro();
    // After the intro the status switches to the fall-proper form, starting with "fall t ".
    EXPECT_EQ(screen.Status()[0].rfind("fall t ", 0), 0u) << screen.Status()[0];
    // The first fall's text is queued as the fall proper begins.
    const auto& messages = screen.View.Hud.Messages;
    std::vector<std::string> shown;
    // Both the message on screen and any queued behind it are gathered, so the check holds
    // whichever one the HUD has reached.
    if (messages.Current) shown.push_back(Text(messages.Current->Lines.at(0)));
    for (const auto& m : messages.Queue) shown.push_back(Text(m.Lines.at(0)));
    EXPECT_EQ(shown, std::vector<std::string>{"FALLING"});
    // The grind starts with the fall proper.
    EXPECT_NE(screen.GrindVoice, 0);
    EXPECT_TRUE(run.Audio.IsActive(screen.GrindVoice));

    // Twenty quiet frames move the fall two seconds on before the drops are placed.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(run.Frame(), Event::None);
    // Two open chutes drift into Vuzo.
    const Vector3 at = screen.Sim.VuzoPosition;
    for (const char* name : {"SW_HBOMB", "SW_GATT"}) {
        FallSim::Pickup p;
        p.Name = name;
        p.ChuteOpen = true;
        // The fourth letter tells the names apart: SW_HBOMB goes 1 right and SW_GATT 1 left, each
        // 8 below Vuzo. They sink at 50 a second, slower than his 200/3, so he falls onto them.
        p.Position = at + Vector3(name[3] == 'H' ? 1.0f : -1.0f, 0, -8);
        p.Velocity = {0, 0, -50};
        screen.Sim.Drops.push_back(p);
    }
    ASSERT_EQ(run.Frame(), Event::None);
    // Catches are recorded in the order the drops were listed.
    ASSERT_EQ(screen.Sim.Collected, (std::vector<std::string>{"SW_HBOMB", "SW_GATT"}));

    EXPECT_EQ(run.RunOut(), Event::Play);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.State.Carry);
    // The carry holds the untouched health of 100 and both catches in order.
    EXPECT_EQ(*run.State.Carry, (FallCarry{100, {"SW_HBOMB", "SW_GATT"}}));
    const std::size_t ended = out.find("Fall ended t ");
    ASSERT_NE(ended, std::string::npos) << out;
    EXPECT_NE(out.find(" health 100 pickups SW_HBOMB,SW_GATT\n", ended), std::string::npos) << out;
    // Per-second profile lines appear only with the Profile option, which is tested below.
    EXPECT_EQ(out.find("Fall t "), std::string::npos) << "no profile lines without the option";
}

TEST(FallScreen, ADeathGoesBackToTheMenuLeavingTheCarryAndWritingNoSave) {
    FallRun run;
    run.State.Carry = FallCarry{42, {"SW_H25"}};
    testing::internal::CaptureStdout();
    FallScreen& screen = run.Build(7);
    run.SkipIntro();
    // Setting Dead directly takes the dying path without scripting a lethal missile.
    screen.Sim.Health = 0;
    screen.Sim.Dead = true;
    EXPECT_EQ(run.RunOut(), Event::Menu);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Fall: Vuzo died t "), std::string::npos) << out;
    EXPECT_EQ(out.find("Fall ended"), std::string::npos);
    // A death leaves the earlier carry untouched and adds nothing to Deaths.
    EXPECT_EQ(run.State.Carry, (FallCarry{42, {"SW_H25"}}));
    EXPECT_EQ(run.State.Deaths, 0);
    EXPECT_TRUE(fs::is_empty(run.User.Path())) << "nothing is saved";
}

TEST(FallScreen, BackPausesWithoutPresentingAndTheSceneStandsStillUnderTheMenu) {
    // Both window kinds run the same script; only mouse capture differs between them.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown window" : "hidden window");
        FallRun run(shown);
        testing::internal::CaptureStdout();
        FallScreen& screen = run.Build(7);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(run.Window->MouseCaptured(), shown);
        run.SkipIntro();
        for (int i = 0; i < 5; ++i) run.Frame();

        const std::size_t presented = run.Presented();
        EXPECT_EQ(run.Frame({FallScreenEscape}), Event::None);
        EXPECT_EQ(run.Presented(), presented) << "the frame that opens the menu presents nothing";
        EXPECT_TRUE(screen.Pause.Open);
        EXPECT_FALSE(run.Window->MouseCaptured());

        // Snapshot taken once the pause is open, to show that paused frames leave the simulation
        // unchanged.
        const float time = screen.Sim.Time;
        const Vector3 vuzo = screen.Sim.VuzoPosition;
        EXPECT_EQ(run.Frame(), Event::None);
        // Quads from the first paused frame are compared with the next one, so the view must be
        // rebuilt identically while paused.
        const auto quads = screen.View.Quads;
        EXPECT_EQ(run.Frame(), Event::None);
        // Each paused frame is presented even though the simulation stands still.
        EXPECT_EQ(run.Presented(), presented + 2) << "the paused scene is presented";
        EXPECT_EQ(screen.Sim.Time, time);
        EXPECT_EQ(screen.Sim.VuzoPosition, vuzo);
        EXPECT_EQ(screen.View.Quads, quads);

        // Back on the menu's main page closes it; the fall goes on.
        EXPECT_EQ(run.Frame({FallScreenEscape}), Event::None);
        EXPECT_FALSE(screen.Pause.Open);
        EXPECT_EQ(run.Window->MouseCaptured(), shown);
        run.Frame();
        // Time moves again in the first frame after the menu closes.
        EXPECT_GT(screen.Sim.Time, time);

        // Dispose releases the mouse even for a shown window that had captured it.
        screen.Dispose();
        EXPECT_FALSE(run.Window->MouseCaptured());
    }
}

TEST(FallScreen, ThePauseMenusMainMenuAndQuitEndTheFall) {
    // Result 2 leads to the main menu and 1 to quitting; neither sets a carry.
    for (const auto& [result, event] : {std::pair{2, Event::Menu}, std::pair{1, Event::Quit}}) {
        FallRun run;
        testing::internal::CaptureStdout();
        FallScreen& screen = run.Build(7);
        testing::internal::GetCapturedStdout();
        run.Frame({FallScreenEscape});
        ASSERT_TRUE(screen.Pause.Open);
        screen.Pause.Result = result; // the row chosen in the menu
        EXPECT_EQ(run.Frame(), event);
        EXPECT_FALSE(run.State.Carry);
    }
}

TEST(FallScreen, TurnAndStrafeKeysSteerSidewaysForwardAndBackClimb) {
    const struct {
        std::vector<Key> keys;
        Vector2 steering;
    } cases[] = {
        {{}, {0, 0}},
        {{Key::TurnRight}, {1, 0}},
        {{Key::TurnRight, Key::StrafeRight}, {1, 0}},
        {{Key::StrafeLeft}, {-1, 0}},
        {{Key::TurnLeft, Key::StrafeRight}, {0, 0}},
        {{Key::TurnLeft, Key::StrafeLeft, Key::TurnRight}, {-1, 0}},
        {{Key::Forward}, {0, 1}},
        {{Key::Back, Key::TurnLeft}, {-1, -1}},
        {{Key::Forward, Key::Back}, {0, 0}},
    };
    for (const auto& c : cases) {
        Engine::Input input;
        for (Key key : c.keys) input.TestHeld.insert(key);
        // Keys put in TestHeld count as held. X is the number of right keys minus left keys,
        // clamped to ±1: two right keys give 1, turn-left with strafe-right cancel, and two left
        // keys with one right give -1. Y is Forward minus Back.
        EXPECT_EQ(FallScreen::Steering(input), c.steering) << c.keys.size();
    }
}

TEST(FallScreen, AtMostEightOneShotSoundsPlayAndAMissingOnePlaysNothing) {
    FallRun run;
    testing::internal::CaptureStdout();
    FallScreen& screen = run.Build(7);
    testing::internal::GetCapturedStdout();
    // An unknown name is ignored: no voice is stored and only the wind plays.
    screen.Play("NO_SUCH");
    EXPECT_TRUE(screen.Voices.empty());
    EXPECT_EQ(run.Audio.PlayingCount(), 1u);
    // Nine plays against a cap of eight one-shot voices: the ninth finds no room.
    for (int i = 0; i < 9; ++i) screen.Play(i % 2 ? "K_HIT1" : "EXPLODE1");
    EXPECT_EQ(screen.Voices.size(), 8u);
    EXPECT_EQ(run.Audio.PlayingCount(), 9u) << "the wind and eight sounds; the ninth is dropped";
    // Ended voices make room again.
    run.Audio.Stop(screen.Voices[2]);
    run.Audio.Stop(screen.Voices[5]);
    screen.Play("P_COLL");
    // The two stopped voices are pruned before the new one is added: 8 − 2 + 1 = 7.
    EXPECT_EQ(screen.Voices.size(), 7u);
    EXPECT_TRUE(run.Audio.IsActive(screen.Voices.back()));
}

TEST(FallScreen, TheGrindIsTriedAgainWhileNoVoiceIsFree) {
    FallRun run;
    testing::internal::CaptureStdout();
    FallScreen& screen = run.Build(7);
    testing::internal::GetCapturedStdout();
    const auto sound = screen.Sounds.Get("P_COLL");
    ASSERT_TRUE(sound);
    // Plays the collect sound until the device refuses, so no voice is left; 63 of these plus the
    // wind fill it.
    std::vector<int> busy;
    while (int id = run.Audio.Play(sound->Sound, 0, 1, 0, 0)) busy.push_back(id);
    EXPECT_EQ(busy.size(), 63u);
    run.SkipIntro();
    // The grind is due once the intro ends, but with no free voice it stays 0.
    EXPECT_EQ(screen.GrindVoice, 0);
    run.Frame();
    EXPECT_EQ(screen.GrindVoice, 0);
    run.Audio.Stop(busy[0]);
    run.Frame();
    // Freeing one voice lets the next frame's retry start the grind.
    EXPECT_NE(screen.GrindVoice, 0);
    EXPECT_TRUE(run.Audio.IsActive(screen.GrindVoice));
}

TEST(FallScreen, TheWalkOptionHoldsForwardInItsWindowAndDisposeLetsGo) {
    FallRun run;
    testing::internal::CaptureStdout();
    // Walk 1 with Delay 0.5 holds Forward from 0.5 s to 1.5 s of fall time.
    FallScreen& screen = run.Build(7, Play::ViewerOptions{.Walk = 1, .Delay = 0.5f});
    testing::internal::GetCapturedStdout();
    const auto held = [&] { return run.Input.TestHeld.contains(Key::Forward); };
    // Forty frames are 120 ticks, still inside the 150-tick intro.
    for (int i = 0; i < 40; ++i) {
        run.Frame();
        EXPECT_FALSE(held()) << "not during the intro";
    }
    run.SkipIntro();
    bool seen = false;
    for (int i = 0; i < 30; ++i) {
        const float time = screen.Sim.Time;
        run.Frame();
        // The 1e-3 margins keep frames that land on the window's edges out of the check, since the
        // clock sums 0.1 s steps in float.
        if (time >= 0.5f + 1e-3f && time < 1.5f - 1e-3f) {
            EXPECT_TRUE(held()) << time;
            seen = true;
        }
        if (time > 1.5f + 1e-3f) {
            EXPECT_FALSE(held()) << time;
        }
    }
    EXPECT_TRUE(seen);
    // Forward is forced held to show that Dispose clears it, whatever set it.
    run.Input.TestHeld.insert(Key::Forward);
    screen.Dispose();
    EXPECT_FALSE(held());
}

TEST(FallScreen, TheProfileOptionReportsOnceASecond) {
    FallRun run;
    testing::internal::CaptureStdout();
    FallScreen& screen = run.Build(7, Play::ViewerOptions{.Profile = true});
    run.SkipIntro();
    while (screen.Sim.Time < 3.45f) run.Frame();
    // Running from 0 s to past 3.45 s gives reports at 0, 1, 2 and 3 s, four lines in all.
    const std::string out = testing::internal::GetCapturedStdout();
    int lines = 0;
    for (std::size_t at = out.find("Fall t "); at != std::string::npos; at = out.find("Fall t ", at + 1)) ++lines;
    EXPECT_EQ(lines, 4) << out;
    EXPECT_NE(out.find("Fall t 0.0 vuzo 0.00 0.00 "), std::string::npos) << out;
}

} // namespace
} // namespace Qel::Game::Flow
