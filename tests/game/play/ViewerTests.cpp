// The level play screen on the synthetic game's play layout, headless: loading, the fixed
// steps, the end of the level, the pause menu, screenshots and frame dumps, cheats, the start
// place and the diagnostics.
#include "game/play/Viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Dti.h"
#include "formats/Fti.h"
#include "game/flow/GameState.h"
#include "game/flow/LoadProgress.h"
#include "game/flow/Settings.h"
#include "game/menu/PauseMenu.h"
#include "game/menu/Ui.h"
#include "game/play/hud/HudView.h"
#include "game/play/player/FollowCamera.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/tools/FrameDump.h"
#include "game/tools/LevelCommands.h"
#include "game/world/audio/LevelMusic.h"
#include "game/world/level/ArenaStops.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/LevelView.h"
#include "formats/BetaDemo.h"
#include "tests/fixtures/BetaFiles.h"
#include "tests/fixtures/InputDriver.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/game/play/PlayScreen.h"

using namespace Qel;
using Engine::InvalidOperationError;
using Engine::IoError;
using Engine::Key;
using Engine::Vector3;
using Game::Flow::Event;
using Game::Play::Viewer;
using Game::Play::ViewerOptions;
using Game::Player::Inventory;
using Game::Scripts::ScriptRuntime;
using Tests::SyntheticGame;

namespace {

// Runs the test in another working folder, where relative screenshot names land.
class WorkingFolder {
public:
    // The member initialiser reads the current folder before the body switches it, so old_ holds
    // the caller's folder and the destructor can return to it.
    explicit WorkingFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Restoring on scope exit sends later tests in the same process back to the usual folder;
    // otherwise their relative paths would still resolve inside a temporary folder that may
    // already be deleted.
    ~WorkingFolder() { std::filesystem::current_path(old_); }
    // Copying is deleted so that only one object restores the folder, and does so once.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path old_;
};

using Tests::CaptureOutput;
using Tests::PlayScreen;

// The length of one fixed play step. The tests below compare the screen's summed PlayTime against
// it.
constexpr float ViewerStep = 1.0f / 60.0f;

int ViewerSteps(float playTime) {
    // Rounds to the nearest whole step, so a sum of sixtieths that is slightly off as a float
    // still counts correctly. For example, ten steps give 0.1666… s, which maps back to 10.
    return static_cast<int>(std::lround(playTime / ViewerStep));
}

} // namespace

TEST(Viewer, LoadsThePlayLevelReportingItsProgressAndTheLoadLine) {
    PlayScreen play;
    CaptureOutput out;
    Viewer viewer(play.Ui, PlayScreen::Options(), play.State, play.Progress);
    // Each loading stage reports its fraction in order, and the last one reaches exactly 1.0.
    EXPECT_EQ(play.Progress.Fractions(), (std::vector<float>{0.06f, 0.46f, 0.55f, 0.86f, 0.89f, 1.0f}));
    // The expected line is built from the loaded view's own counts, so the test does not depend on
    // how much geometry the synthetic level holds.
    const std::string line = "Level 7: 4 arenas, " + std::to_string(viewer.LevelView->TriangleCount) + " triangles, " +
                             std::to_string(viewer.LevelView->OutlineCount) + " outlines, loaded in 0 ms\n";
    EXPECT_TRUE(out.Has(line)) << out.Text() << "(the stopwatch reads the game's clock)";
    EXPECT_GT(viewer.LevelView->TriangleCount, 0);

    // Placed at the descriptor's start, three units up, mouse captured, blending on.
    EXPECT_EQ(viewer.Vuzo->Position, viewer.Level->Dti.StartPosition + Vector3(0, 0, 3));
    EXPECT_FALSE(viewer.Vuzo->BetaMoves);
    EXPECT_TRUE(play.Engine.Window.MouseCaptured());
    EXPECT_FALSE(viewer.CaptureRun);
    EXPECT_TRUE(viewer.Blending);
    EXPECT_TRUE(viewer.Blend.Enabled);
    // The runtime writes into the HUD's own message list, so script messages show on the HUD
    // without being copied.
    EXPECT_EQ(viewer.Runtime->Messages, &viewer.Hud->Messages);
    EXPECT_EQ(viewer.Music->CurrentArena(), "ROOM1");
    EXPECT_EQ(viewer.Result, Event::None);
    ASSERT_TRUE(play.Engine.Renderer->Panorama);
    // The default look samples the sky panorama with nearest filtering. The Enhanced test further
    // down expects linear filtering instead.
    EXPECT_EQ(play.Engine.Renderer->Panorama->Sampling, Qel::Engine::Render::Sampling::Nearest);
    EXPECT_FALSE(play.Engine.Renderer->Lighting);
    EXPECT_FALSE(viewer.Light);
}

TEST(Viewer, RefusesADemoLevelWithoutTheDemoAndAMissingLevel) {
    PlayScreen play;
    ViewerOptions demo = PlayScreen::Options();
    // Level 963 needs the demo files, which this fixture does not provide. The refusal comes
    // before any loading stage, which is why Fractions stays empty.
    demo.Level = 963;
    try {
        play.Make(demo);
        FAIL() << "no error";
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(error.what(), "The 1996 demo wasn't found");
    }
    EXPECT_TRUE(play.Progress.Fractions().empty());

    // A level folder that is not there is the reader's error; nothing is left captured.
    ViewerOptions missing = PlayScreen::Options();
    missing.Level = 5;
    // Level 5 has no folder in the synthetic game, so the reader throws IoError during
    // construction.
    EXPECT_THROW(play.Make(missing), IoError);
    EXPECT_FALSE(play.Engine.Window.MouseCaptured());

    // A level program cut short is the program reader's error.
    const std::string program =
        Formats::CaseInsensitivePath::Resolve(play.Game.Root().string(), "TRAVERSE/LEVEL7/LEVEL7.CMI");
    std::vector<std::uint8_t> bytes = Qel::Engine::ReadAllBytes(program);
    bytes.resize(30);
    Qel::Engine::WriteFileAtomic(program, bytes);
    EXPECT_THROW(play.Make(), std::out_of_range);
    EXPECT_FALSE(play.Engine.Window.MouseCaptured());
}

TEST(Viewer, GivesTheOptionsPickupsInOrderAndTheFallsCarryBeforeItsHealth) {
    PlayScreen play;
    ViewerOptions options = PlayScreen::Options();
    options.Give = {"SW_TWIST", "SW_DUMMY", "SW_KEY"};
    auto given = play.Make(options);
    std::vector<Inventory::Item> items;
    // Slots are read in inventory order, so this checks that the Give names keep their order when
    // mapped to items.
    for (const auto& slot : given->Vuzo->Inventory.Slots()) items.push_back(slot.Item);
    EXPECT_EQ(items, (std::vector<Inventory::Item>{Inventory::Item::Tornado, Inventory::Item::Dummy,
                                                   Inventory::Item::Key}));
    // The first screen is released before the next one is built on the same fixture.
    given.reset();

    // The carry's health pickup does not count on top of the carried health.
    play.State.Carry = Game::Flow::FallCarry{40, {"SW_H25", "SW_DUMMY"}};
    CaptureOutput out;
    Viewer carried(play.Ui, PlayScreen::Options(), play.State, play.Progress);
    // Building the screen consumes the carry, so the next screen starts without it.
    EXPECT_FALSE(play.State.Carry);
    EXPECT_EQ(carried.Vuzo->Health, 40);
    ASSERT_EQ(carried.Vuzo->Inventory.Slots().size(), 1u);
    EXPECT_EQ(carried.Vuzo->Inventory.Slots()[0].Item, Inventory::Item::Dummy);
    EXPECT_TRUE(out.Has("Level starts with the fall's health 40 and pickups SW_H25,SW_DUMMY\n")) << out.Text();

    // A negative carried health starts at 0.
    play.State.Carry = Game::Flow::FallCarry{-5, {}};
    CaptureOutput quiet;
    Viewer hurt(play.Ui, PlayScreen::Options(), play.State, play.Progress);
    EXPECT_EQ(hurt.Vuzo->Health, 0);
}

TEST(Viewer, RunsFixedStepsOfASixtiethUpToTenAFrame) {
    PlayScreen play;
    auto viewer = play.Make();
    struct Case {
        const char* Name;
        std::vector<float> Frames;
        // StepsAfter is cumulative over the frames of one case, not the steps of each frame alone.
        std::vector<int> StepsAfter; // total steps after each frame
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Traces: 0.5 s would be 30 steps, but the cap keeps 10 and drops the rest. 1/120 s is half a
    // step, so it gives 0 steps, and a second half step brings the count to 1. NaN, infinity and
    // negative frames play nothing, while 1/30 s gives 2 steps.
    const Case cases[] = {
        {"half a second", {0.5f}, {10}},
        {"two frames of 1/120 s", {1.0f / 120, 1.0f / 120}, {0, 1}},
        {"one second drops the rest", {1.0f, 1.0f / 120}, {10, 10}},
        {"a sixth of a second", {1.0f / 6}, {10}},
        {"NaN, then a good frame", {nan, 1.0f / 30}, {0, 2}},
        {"infinity and a negative frame", {inf, -1.0f, 1.0f / 60}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // Both counters are reset so that each case starts from zero play and no carried
        // remainder.
        viewer->PlayTime = 0;
        viewer->StepRemainder = 0;
        for (std::size_t i = 0; i < c.Frames.size(); ++i) {
            EXPECT_EQ(play.Frame(*viewer, c.Frames[i]), Event::None) << c.Name;
            EXPECT_EQ(ViewerSteps(viewer->PlayTime), c.StepsAfter[i]) << c.Name << " frame " << i;
            // Whatever is left over is always kept within one step, in [0, ViewerStep), even after
            // a dropped overflow or a bad frame time.
            EXPECT_GE(viewer->StepRemainder, 0.0f) << c.Name;
            EXPECT_LT(viewer->StepRemainder, ViewerStep) << c.Name;
        }
    }
    // The runtime got one update per step: six ticks in twelve steps.
    viewer->PlayTime = 0;
    viewer->StepRemainder = 0;
    // Two frames of 0.1 s are six steps each, which is under the cap. The runtime counter is
    // expected to rise by six over those twelve steps.
    const int ticks = viewer->Runtime->TickCount;
    play.Frame(*viewer, 0.1f);
    play.Frame(*viewer, 0.1f);
    EXPECT_EQ(ViewerSteps(viewer->PlayTime), 12);
    EXPECT_EQ(viewer->Runtime->TickCount - ticks, 6);
}

TEST(Viewer, TheLevelsEndWaitsItsDelayInPlayedFrames) {
    struct Case {
        ScriptRuntime::GameOver Over;
        float Frame;
        // Under the cap a 0.25 s frame and a 1.0 s frame both play ten steps. The plain end is
        // therefore expected on the second frame and game over on the fifth.
        int FramesBefore; // frames that still return 0
        Event Ends;
    };
    for (const Case& c : {Case{ScriptRuntime::GameOver::No, 0.25f, 1, Event::LevelEnded},
                          Case{ScriptRuntime::GameOver::Yes, 1.0f, 4, Event::GameOver}}) {
        PlayScreen play;
        auto viewer = play.Make();
        // Marks the level as ended, with or without game over, so that only the delay stands
        // between this call and the screen's result.
        viewer->Runtime->LevelEnded(c.Over);
        for (int i = 0; i < c.FramesBefore; ++i) {
            EXPECT_EQ(play.Frame(*viewer, c.Frame), Event::None) << i;
            // The open pause menu holds the delay.
            play.Keys.Press(Qel::Engine::MenuKey::Back);
            EXPECT_EQ(viewer->Frame(c.Frame, std::nullopt), Event::None);
            EXPECT_TRUE(viewer->Pause->Open);
            // A ten-second frame while the menu is open must not use up any of the delay.
            EXPECT_EQ(play.Frame(*viewer, 10.0f), Event::None);
            play.Keys.Press(Qel::Engine::MenuKey::Back);
            EXPECT_EQ(viewer->Frame(c.Frame, std::nullopt), Event::None);
            EXPECT_FALSE(viewer->Pause->Open);
        }
        EXPECT_EQ(play.Frame(*viewer, c.Frame), c.Ends);
        // Once reached, the end event is returned again on the next frame rather than only once.
        EXPECT_EQ(play.Frame(*viewer, c.Frame), c.Ends);
    }

    // The end of the game needs no delay.
    PlayScreen play;
    auto viewer = play.Make();
    // Game completion is expected to return EndMovie even on a zero-length frame.
    viewer->Runtime->GameFinished();
    EXPECT_EQ(play.Frame(*viewer, 0), Event::EndMovie);
}

TEST(Viewer, TheEndOfTheLevelsSetPieceLeavesTheLevelHalfASecondLater) {
    PlayScreen play;
    auto viewer = play.Make();
    // Ending the level through the runtime starts a set piece first, and the level does not end
    // while that set piece is running.
    viewer->Runtime->EndTheLevel();
    ASSERT_NE(viewer->Runtime->SetPiece, nullptr);
    EXPECT_EQ(play.Frame(*viewer, ViewerStep), Event::None);
    viewer->Runtime->SetPiece->Finished();
    EXPECT_EQ(play.Frame(*viewer, 0.25f), Event::None);
    // After the set piece finishes, the first 0.25 s frame still returns None and the second
    // returns LevelEnded.
    EXPECT_EQ(play.Frame(*viewer, 0.25f), Event::LevelEnded);
}

TEST(Viewer, ACutsceneShowsTheScriptCameraFromItsEye) {
    PlayScreen play;
    auto viewer = play.Make();
    ScriptRuntime& r = *viewer->Runtime;
    auto made = std::make_unique<Game::Objects::QelObject>();
    made->Arena = r.CurrentArena;
    made->Position = viewer->Vuzo->Position + Vector3{0, 20, 0};
    // The runtime takes ownership of the moved object and returns a reference to it, so subject
    // stays valid while the runtime lives.
    Game::Objects::QelObject& subject = r.Adopt(std::move(made));
    r.StartCutscene(91, subject);
    r.CutsceneCameraMode = 11;
    // The camera point sits 30 units back along Y and 10 up from the subject. After three steps
    // the cutscene eye is expected to be exactly this point.
    r.CutsceneCameraPoint = subject.Position + Vector3{0, -30, 10};
    r.CutsceneCameraYaw = 0;
    r.CutsceneCameraPitch = 15;
    for (int i = 0; i < 3; ++i) play.Frame(*viewer, ViewerStep);
    ASSERT_TRUE(Game::Play::CutsceneCamera::Active(r));
    EXPECT_EQ(r.CutsceneEye, (subject.Position + Vector3{0, -30, 10}));
    // SceneView is expected to place the camera at the cutscene eye and to face along
    // ForwardOf(yaw, pitch). Only the Y and Z parts of the forward vector are compared.
    const auto view = viewer->SceneView();
    EXPECT_NEAR(view.Position.X, r.CutsceneEye.X, 1e-3f);
    EXPECT_NEAR(view.Position.Y, r.CutsceneEye.Y, 1e-3f);
    EXPECT_NEAR(view.Position.Z, r.CutsceneEye.Z, 1e-3f);
    const Vector3 forward = Game::Play::CutsceneCamera::ForwardOf(0, 15);
    EXPECT_NEAR(view.Camera.Forward.Y, forward.Y, 1e-5f);
    EXPECT_NEAR(view.Camera.Forward.Z, forward.Z, 1e-5f);
    EXPECT_TRUE(viewer->Vuzo->Frozen);
}

TEST(Viewer, BackOpensThePauseMenuWhichStopsPlayAndEndsTheScreenWithItsChoice) {
    PlayScreen play;
    auto viewer = play.Make();
    play.Frame(*viewer, ViewerStep);
    // Remembers the play time after one step so that the paused frames can be checked for adding
    // none.
    const float played = viewer->PlayTime;
    ASSERT_TRUE(play.Engine.Window.MouseCaptured());

    play.Keys.Press(Qel::Engine::MenuKey::Back);
    // Frame is called directly here, not through the fixture, so the Back press made just above is
    // seen on this frame.
    EXPECT_EQ(viewer->Frame(ViewerStep, std::nullopt), Event::None);
    EXPECT_TRUE(viewer->Pause->Open);
    EXPECT_FALSE(play.Engine.Window.MouseCaptured());
    EXPECT_EQ(viewer->Status().front(), "pause menu");

    // No steps while it is open; the mouse stays free.
    EXPECT_EQ(play.Frame(*viewer, 1.0f), Event::None);
    EXPECT_EQ(viewer->PlayTime, played);
    EXPECT_FALSE(play.Engine.Window.MouseCaptured());

    // Its result ends the screen.
    viewer->Pause->Result = 2;
    EXPECT_EQ(play.Frame(*viewer, ViewerStep), Event::Menu);

    // Closed, play goes on with the mouse captured again.
    viewer->Pause->Result = 0;
    play.Keys.Press(Qel::Engine::MenuKey::Back);
    EXPECT_EQ(viewer->Frame(ViewerStep, std::nullopt), Event::None);
    EXPECT_FALSE(viewer->Pause->Open);
    EXPECT_TRUE(play.Engine.Window.MouseCaptured());
    EXPECT_NE(viewer->Status().front(), "pause menu");
    play.Frame(*viewer, ViewerStep);
    EXPECT_GT(viewer->PlayTime, played);
}

TEST(Viewer, AScreenshotRunEndsOnTheFirstFrameAtItsWait) {
    PlayScreen play;
    Tests::TempDir out;
    ViewerOptions options = PlayScreen::Options();
    options.Screenshot = (out.Path() / "shot.bmp").string();
    // Frames of 0.1 s are six steps each, so PlayTime reaches the two-second wait after about
    // twenty frames. The forty-frame limit only stops a run that never ends.
    options.Wait = 2;
    auto viewer = play.Make(options);
    EXPECT_TRUE(viewer->CaptureRun);
    // A screenshot run turns blending off and leaves the mouse free.
    EXPECT_FALSE(viewer->Blending);
    EXPECT_FALSE(play.Engine.Window.MouseCaptured());

    CaptureOutput printed;
    Event result = Event::None;
    int frames = 0;
    while (result == Event::None && frames < 40) {
        const float before = viewer->PlayTime;
        result = play.Frame(*viewer, 0.1f);
        ++frames;
        if (result == Event::None) {
            // Each frame that did not end the run must have played less than the wait. This proves
            // the run quits on the first frame at or past the wait.
            EXPECT_LT(viewer->PlayTime, 2.0f) << before;
        }
    }
    EXPECT_EQ(result, Event::Quit);
    EXPECT_GE(viewer->PlayTime, 2.0f);
    EXPECT_TRUE(std::filesystem::exists(out.Path() / "shot.bmp"));
    EXPECT_TRUE(printed.Has("Saved " + (out.Path() / "shot.bmp").string() + "\n")) << printed.Text();
    // The capture run also prints the player's report line, the same one checked in
    // TheReportLineOfACaptureRun.
    EXPECT_TRUE(printed.Has("Vuzo at ")) << printed.Text();
}

TEST(Viewer, AFrameDumpEndsOnTheFrameThatWritesItsLastPicture) {
    PlayScreen play;
    Tests::TempDir out;
    ViewerOptions options = PlayScreen::Options();
    // Three pictures, one every second frame. With a fixed frame rate of 30 each frame is 1/30 s.
    options.Frames = Game::Tools::FrameDump{out.Path().string(), 3, 2};
    options.FrameRate = 30;
    auto viewer = play.Make(options);
    EXPECT_TRUE(viewer->CaptureRun);
    EXPECT_TRUE(viewer->Blending); // a fixed frame rate keeps blending on

    CaptureOutput quiet;
    // Frames 0, 2 and 4 are written; the run ends with the fifth frame.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(play.Frame(*viewer, 1.0f / 30), Event::None) << i;
    EXPECT_EQ(play.Frame(*viewer, 1.0f / 30), Event::Quit);
    EXPECT_EQ(viewer->DumpFrame, 5);
    for (const char* name : {"frame000.bmp", "frame001.bmp", "frame002.bmp"})
        EXPECT_TRUE(std::filesystem::exists(out.Path() / name)) << name;
}

TEST(Viewer, ScreenshotsOfOneSecondGetTheirOwnNamesAndAFailedOneLetsPlayGoOn) {
    PlayScreen play;
    Tests::TempDir folder;
    // here is declared after folder, so the working folder is restored before the temporary folder
    // is removed.
    WorkingFolder here(folder.Path());
    auto viewer = play.Make();
    CaptureOutput out;
    for (int i = 0; i < 2; ++i) {
        // Two presses inside the same second of the fixed clock must not overwrite each other. The
        // second one gets a "-2" suffix.
        play.Keys.Press(Key::Screenshot);
        EXPECT_EQ(viewer->Frame(ViewerStep, std::nullopt), Event::None);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // After sorting, the "-2" name comes first because '-' sorts before '.'.
    std::sort(names.begin(), names.end());
    // Named by the game's clock: 2024-05-01 13:45:00.
    EXPECT_EQ(names, (std::vector<std::string>{"qel-20240501-134500-2.bmp", "qel-20240501-134500.bmp"}));
    for (const std::string& name : names) EXPECT_TRUE(out.Has("Saved " + name + "\n")) << out.Text();

    // The game loop's path into a folder that does not exist.
    const std::filesystem::path missing = folder.Path() / "none" / "shot.bmp";
    const float played = viewer->PlayTime;
    EXPECT_EQ(play.Frame(*viewer, ViewerStep, missing), Event::None);
    EXPECT_TRUE(out.Has("Screenshot not saved " + missing.string() + ": ")) << out.Text();
    EXPECT_FALSE(out.Has("Saved " + missing.string())) << out.Text();
    EXPECT_EQ(play.Frame(*viewer, ViewerStep), Event::None);
    // More than one and a half steps past the earlier time means both frames played, so a failed
    // screenshot stops neither one.
    EXPECT_GT(viewer->PlayTime, played + ViewerStep * 1.5f);
}

TEST(Viewer, AScreenshotRunIntoAMissingFolderStillEnds) {
    PlayScreen play;
    Tests::TempDir out;
    ViewerOptions options = PlayScreen::Options();
    // The run's screenshot goes into a folder that does not exist, so the write fails.
    options.Screenshot = (out.Path() / "none" / "shot.bmp").string();
    auto viewer = play.Make(options);
    CaptureOutput printed;
    // The run still returns Quit on its first frame, so a failed write cannot keep a capture run
    // going forever.
    EXPECT_EQ(play.Frame(*viewer, ViewerStep), Event::Quit);
    EXPECT_FALSE(printed.Has("Saved ")) << printed.Text();
    EXPECT_TRUE(printed.Has("Screenshot not saved ")) << printed.Text();
}

TEST(Viewer, TypedLettersGoToTheCheatWordsUpperCased) {
    PlayScreen play;
    auto viewer = play.Make();
    // The frame is started before Typed is set, so the text counts as this frame's typing.
    play.Keys.BeginFrame();
    play.Input.Typed = "abc1";
    viewer->Frame(ViewerStep, std::nullopt);
    // Only letters pass, upper-cased: "abc1" gives "ABC" and the digit is dropped.
    EXPECT_EQ(viewer->CheatBox.Typed(), "ABC");

    CaptureOutput out;
    play.Settings.gore = true;
    // The gore word turns gore off both in the saved settings and in the runtime's option. Each
    // change prints one line.
    viewer->TypeCheats(std::string(Game::Flow::Cheats::GoreWord));
    EXPECT_FALSE(play.Settings.gore);
    EXPECT_EQ(viewer->Runtime->GoreOption, 0);
    // A lower-case word is accepted here and turns gore back on.
    viewer->TypeCheats("crimsonshower");
    EXPECT_EQ(viewer->Runtime->GoreOption, 1);
    viewer->TypeCheats(std::string(Game::Flow::Cheats::DebugWord));
    EXPECT_TRUE(play.State.DebugKeys);
    EXPECT_EQ(out.Text(), "Gore off\nGore on\nDebug keys on\n");
    // An empty word matches nothing and prints nothing.
    viewer->TypeCheats("");
    EXPECT_EQ(out.Text(), "Gore off\nGore on\nDebug keys on\n");
}

TEST(Viewer, StartsWhereTheOptionsSayAndReportsAStartArenaWithoutAPlace) {
    PlayScreen play;
    ViewerOptions options = PlayScreen::Options();
    // A place outside every arena is still accepted as given, and the music stays with ROOM1.
    options.Position = Vector3{500, 500, 500};
    options.Yaw = 90;
    auto outside = play.Make(options);
    EXPECT_EQ(outside->Vuzo->Position, Vector3(500, 500, 500));
    EXPECT_EQ(outside->Vuzo->Yaw, 90.0f);
    EXPECT_EQ(outside->Music->CurrentArena(), "ROOM1");
    outside.reset();

    // Inside another arena the music starts with that arena.
    options.Position = SyntheticGame::RoomCentre(2) + Vector3{0, 0, 1};
    auto inRoom2 = play.Make(options);
    EXPECT_EQ(inRoom2->Music->CurrentArena(), "ROOM2");
    inRoom2.reset();

    // A start arena with a place puts him there.
    play.State.StartArena = "ROOM2";
    auto started = play.Make();
    // The expected place comes from the same ArenaStops lookup, so the test does not hard-code
    // where ROOM2's stop lies.
    const auto place = Game::Level::ArenaStops::Find(*started->Level, *started->Space, "ROOM2");
    ASSERT_TRUE(place);
    EXPECT_EQ(started->Vuzo->Position, *place);
    EXPECT_EQ(started->Runtime->CurrentArena, "ROOM2");
    started.reset();

    // An unknown start arena prints a line and is cleared from the state. The start then falls
    // back to the descriptor's place three units up, and play still runs.
    play.State.StartArena = "NOWHERE";
    CaptureOutput out;
    Viewer viewer(play.Ui, PlayScreen::Options(), play.State, play.Progress);
    EXPECT_TRUE(out.Has("No arena NOWHERE\n")) << out.Text();
    EXPECT_FALSE(play.State.StartArena);
    EXPECT_EQ(viewer.Vuzo->Position, viewer.Level->Dti.StartPosition + Vector3(0, 0, 3));
    EXPECT_EQ(play.Frame(viewer, ViewerStep), Event::None);
}

TEST(Viewer, ThePitchGoalComesFromTheCameraTrackElseTheArenaElseFour) {
    PlayScreen play;
    auto viewer = play.Make();
    auto& runtime = *viewer->Runtime;
    // Returns the descriptor's HALL1 entry by reference, so writing to its Pitch changes the level
    // data the screen reads.
    auto hall = [&]() -> Formats::Dti::ArenaEntry& {
        for (auto& entry : viewer->Level->Dti.Arenas)
            if (entry.Name == "HALL1") return entry;
        throw std::logic_error("no HALL1");
    };
    hall().Pitch = 12; // not asked for yet
    runtime.CurrentArena = "HALL1";
    // Order of choice: a running camera track wins, then the arena's own pitch, and an unknown
    // arena gets Viewer::DefaultPitch.
    EXPECT_EQ(viewer->PitchGoal(), 12.0f);
    runtime.CurrentArena = "NOWHERE";
    EXPECT_EQ(viewer->PitchGoal(), Viewer::DefaultPitch);
    // Any positive CameraTrackTicks makes the track's pitch the goal, whatever the arena.
    runtime.CameraTrackTicks = 3;
    runtime.CameraTrackPitch = -20;
    EXPECT_EQ(viewer->PitchGoal(), -20.0f);
    runtime.CameraTrackTicks = 0;
    // Cached: a change of the descriptor after the first use is not seen.
    hall().Pitch = 30;
    runtime.CurrentArena = "HALL1";
    EXPECT_EQ(viewer->PitchGoal(), 12.0f);
    // Both names that were looked up, HALL1 and the unknown NOWHERE, are cached, so unknown arenas
    // take a cache entry too.
    EXPECT_EQ(viewer->ArenaPitches.size(), 2u);
}

TEST(Viewer, ProfilesOncePerSecondOfPlayWithTheUnimplementedOpcodes) {
    PlayScreen play;
    ViewerOptions options = PlayScreen::Options();
    options.Profile = true;
    auto viewer = play.Make(options);
    // Every opcode of the level's scripts has its row: if_timer goes back to the default case
    // (never true), so that the scripts meet one.
    viewer->Runtime->Vm.Register(18, nullptr);
    // Counts occurrences of piece, starting each search one character after the last match.
    auto count = [](const std::string& text, std::string_view piece) {
        std::size_t n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    };
    CaptureOutput out;
    // Each 1/6 s frame is ten steps. Five frames make 50 steps, less than a second, so nothing is
    // printed yet.
    for (int i = 0; i < 5; ++i) play.Frame(*viewer, 1.0f / 6); // not yet a second
    EXPECT_EQ(out.Text(), "");
    for (int i = 0; i < 2; ++i) play.Frame(*viewer, 1.0f / 6);
    // Two more frames reach 70 steps, past the first second, so exactly one block has been
    // printed.
    EXPECT_EQ(ViewerSteps(viewer->PlayTime), 70);
    ASSERT_FALSE(viewer->Runtime->Vm.Unimplemented.empty());
    const std::string first = out.Text();
    // rfind(text, 0) == 0 is a starts-with check: the block must open the output.
    EXPECT_EQ(first.rfind("Profile 1s: objects 2, arena ROOM1", 0), 0u) << first;
    EXPECT_NE(first.find("\n  unimplemented opcodes: 18x"), std::string::npos) << first;
    EXPECT_NE(first.find("\n  sky 0 (Sky)\n  music THEME1 "), std::string::npos) << first;
    EXPECT_NE(first.find("dB, fading -\n"), std::string::npos) << first;
    EXPECT_EQ(count(first, "  sky "), 1u);

    // 3.5 s of play in all: three blocks, for the seconds just passed.
    for (int i = 0; i < 14; ++i) play.Frame(*viewer, 1.0f / 6);
    // Fourteen more frames bring the total to 210 steps, three and a half seconds, so three blocks
    // exist. The half second does not make a fourth.
    EXPECT_EQ(ViewerSteps(viewer->PlayTime), 210);
    const std::string all = out.Text();
    EXPECT_EQ(count(all, "Profile "), 3u);
    const std::size_t one = all.find("Profile 1s: "), two = all.find("\nProfile 2s: "),
                      three = all.find("\nProfile 3s: ");
    EXPECT_TRUE(one < two && two < three && three != std::string::npos) << all;
    EXPECT_EQ(count(all, "  sky "), 3u);
    EXPECT_EQ(count(all, "  music "), 3u);
    EXPECT_EQ(count(all, "  unimplemented opcodes: "), 3u);
}

TEST(Viewer, DecibelsOfAGameVolume) {
    // Three fixed points: full volume 32767 is 0 dB, silence is -25, and about half is -12.
    EXPECT_EQ(Viewer::Decibels(32767), 0);
    EXPECT_EQ(Viewer::Decibels(0), -25);
    EXPECT_EQ(Viewer::Decibels(16384), -12);
}

TEST(Viewer, StatusListsTheLevelLinesAndDisposeGivesTheEngineBack) {
    PlayScreen play;
    auto viewer = play.Make();
    const std::vector<std::string> status = viewer->Status();
    // Outside the pause menu, Status has two lines: the player's state, then the level line.
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].rfind("Vuzo ", 0), 0u) << status[0];
    EXPECT_NE(status[0].find(" Still"), std::string::npos) << status[0];
    EXPECT_EQ(status[1].rfind("level 7 arena ", 0), 0u) << status[1];
    EXPECT_EQ(viewer->Typing(), Game::Flow::Typing::None);

    // Sky mode 1 clears the backdrop to black; Dispose puts the sky back.
    viewer->Runtime->SkyMode = 1;
    // Sky mode 1 also switches the renderer to a clear backdrop, not only the returned colour.
    EXPECT_EQ(viewer->Background(), (Qel::Engine::Vector4{0, 0, 0, 1}));
    EXPECT_EQ(play.Engine.Renderer->Backdrop, Qel::Engine::Render::Backdrop::Clear);
    viewer->Runtime->SkyMode = 0;
    const auto& rgba = viewer->Level->Dti.Palette.Rgba;
    // The palette holds four bytes per entry, so TopColour's red byte sits at four times its
    // index.
    const std::size_t top = 4 * viewer->Level->Dti.TopColour;
    EXPECT_EQ(viewer->Background(),
              (Qel::Engine::Vector4{rgba[top] / 255.0f, rgba[top + 1] / 255.0f, rgba[top + 2] / 255.0f, 1}));
    // The sky is switched off again so that Dispose has to be the one to put the Sky backdrop
    // back.
    viewer->Runtime->SkyMode = 1;
    viewer->Background();

    ASSERT_GT(play.Engine.Audio.PlayingCount(), 0u); // the start arena's music
    ASSERT_TRUE(play.Engine.Window.MouseCaptured());
    // Dispose is expected to stop all sound, restore the sky backdrop and free the mouse, leaving
    // the engine as it was before the screen.
    viewer->Dispose();
    EXPECT_EQ(play.Engine.Audio.PlayingCount(), 0u);
    EXPECT_EQ(play.Engine.Renderer->Backdrop, Qel::Engine::Render::Backdrop::Sky);
    EXPECT_FALSE(play.Engine.Window.MouseCaptured());
}

TEST(Viewer, TheEnhancedLookLightsTheLevelAndFiltersTheSky) {
    PlayScreen play;
    play.Settings.graphics = Game::Flow::Graphics::Enhanced;
    auto viewer = play.Make();
    ASSERT_TRUE(viewer->Light);
    // The light is bound to the engine's renderer, with one entry per loaded arena.
    EXPECT_EQ(viewer->Light->Renderer, play.Engine.Renderer.get());
    EXPECT_EQ(viewer->Light->Light.ByArena.size(), viewer->Level->Arenas.size());
    ASSERT_TRUE(play.Engine.Renderer->Panorama);
    EXPECT_EQ(play.Engine.Renderer->Panorama->Sampling, Qel::Engine::Render::Sampling::Linear);
    EXPECT_EQ(play.Engine.Renderer->Panorama->TopColour, static_cast<std::int32_t>(viewer->Level->Dti.TopColour));
    // Even in the enhanced look the renderer's Lighting flag is still off once the screen is
    // built.
    EXPECT_FALSE(play.Engine.Renderer->Lighting);
    EXPECT_EQ(play.Frame(*viewer, ViewerStep), Event::None);
}

TEST(Viewer, APlayingStrikeSceneKeepsThePauseMenuShut) {
    PlayScreen play;
    auto viewer = play.Make();
    // A strike scene marked as playing is expected to swallow Back, so the pause menu stays shut.
    viewer->Runtime->CurrentStrikeScene = std::make_unique<Game::Scripts::StrikeScene>();
    viewer->Runtime->CurrentStrikeScene->Playing = true;
    play.Keys.Press(Qel::Engine::MenuKey::Back);
    viewer->Frame(ViewerStep, std::nullopt);
    EXPECT_FALSE(viewer->Pause->Open);
    // A scene that has ended no longer does.
    viewer->Runtime->CurrentStrikeScene->Playing = false;
    play.Keys.Press(Qel::Engine::MenuKey::Back);
    viewer->Frame(ViewerStep, std::nullopt);
    EXPECT_TRUE(viewer->Pause->Open);
}

TEST(Viewer, FlyAndAlwaysRunToggleAndTheFreeCameraStartsAtTheFollowCamera) {
    PlayScreen play;
    ViewerOptions options = PlayScreen::Options();
    options.Pitch = 15;
    options.Yaw = 70;
    auto viewer = play.Make(options);
    EXPECT_FALSE(viewer->Flying);
    EXPECT_EQ(viewer->FreeCam.Pitch, 15.0f);
    // The follow camera is moved to a known point so that the free camera can be seen starting
    // from it.
    viewer->FollowCam->CameraPosition = {1, 2, 3};
    play.Keys.Press(Key::Fly);
    viewer->Frame(ViewerStep, std::nullopt);
    EXPECT_TRUE(viewer->Flying);
    // Switching to flight copies the follow camera's place and the options' yaw and pitch into the
    // free camera.
    EXPECT_EQ(viewer->FreeCam.Position, Vector3(1, 2, 3));
    EXPECT_EQ(viewer->FreeCam.Yaw, 70.0f);
    EXPECT_EQ(viewer->FreeCam.Pitch, 15.0f);
    play.Keys.Press(Key::Fly);
    viewer->Frame(ViewerStep, std::nullopt);
    EXPECT_FALSE(viewer->Flying);

    // The action's default key is Caps Lock, which the driver does not press: the pump's press.
    for (bool expected : {true, false}) {
        // The action key is added straight to the pump's pressed set after BeginFrame. Each such
        // frame flips AlwaysRun: on first, then off.
        play.Keys.BeginFrame();
        play.Input.Pressed.insert(Key::AlwaysRun);
        viewer->Frame(ViewerStep, std::nullopt);
        EXPECT_EQ(play.Input.AlwaysRun, expected);
    }

    ViewerOptions flying = PlayScreen::Options();
    flying.Fly = true;
    // The Fly option starts the screen already in flight.
    EXPECT_TRUE(play.Make(flying)->Flying);
}

TEST(Viewer, EachStepAdvancesTheHudClockAtThirtyHertzAndASoakKeepsThePlayerAlive) {
    PlayScreen play;
    ViewerOptions options = PlayScreen::Options();
    options.Soak = 1;
    auto viewer = play.Make(options);
    ASSERT_TRUE(viewer->Soak);
    // The counter starts at zero, so after the loop it equals the whole thirtieths played, modulo
    // 32.
    ASSERT_EQ(viewer->Hud->FrameCounter, 0);
    // One count per whole thirtieth of played time, wrapping at 32: 35 thirtieths in 70 steps,
    // give or take the rounding of the last one.
    for (int i = 0; i < 7; ++i) play.Frame(*viewer, 1.0f / 6);
    // 70 steps are 70/60 s, which times 30 gives 35. Float summing can land just under, giving 34,
    // and 35 % 32 = 3 is the expected counter value.
    const int ticks = static_cast<int>(std::floor(viewer->PlayTime * 30.0f));
    EXPECT_TRUE(ticks == 34 || ticks == 35) << ticks;
    EXPECT_EQ(viewer->Hud->FrameCounter, ticks % 32);

    // Below 50, the soak heals to 100 on the next step, counts one heal and records the current
    // arena as visited.
    viewer->Vuzo->Health = 49;
    play.Frame(*viewer, ViewerStep);
    EXPECT_EQ(viewer->Vuzo->Health, 100);
    EXPECT_EQ(viewer->Soak->Heals, 1);
    EXPECT_TRUE(viewer->Soak->Visited.contains(viewer->Runtime->CurrentArena));
    // Not once he is dead, and not at 50.
    viewer->Vuzo->Health = 50;
    play.Frame(*viewer, ViewerStep);
    viewer->Vuzo->Health = 10;
    viewer->Vuzo->CurrentState = Game::Player::Vuzo::State::Dead;
    play.Frame(*viewer, ViewerStep);
    EXPECT_EQ(viewer->Soak->Heals, 1);
    // Without the Soak option the screen builds no soak helper.
    EXPECT_FALSE(play.Make()->Soak);
}

TEST(Viewer, TheCarrierIsTheScriptObjectUnderThePlayerOnTheGround) {
    PlayScreen play;
    auto viewer = play.Make();
    Game::Objects::QelObject floor;
    // A carrier needs both a StandingOn object and OnGround. Either one alone gives null.
    viewer->Vuzo->StandingOn = &floor;
    viewer->Vuzo->OnGround = false;
    EXPECT_EQ(viewer->Carrier(), nullptr);
    viewer->Vuzo->OnGround = true;
    EXPECT_EQ(viewer->Carrier(), &floor);
    // Clearing StandingOn also means the screen keeps no pointer to floor, a local that is
    // destroyed before the viewer.
    viewer->Vuzo->StandingOn = nullptr;
    EXPECT_EQ(viewer->Carrier(), nullptr);
}

TEST(Viewer, TheReportLineOfACaptureRun) {
    PlayScreen play;
    auto viewer = play.Make();
    auto& vuzo = *viewer->Vuzo;
    struct Case {
        Vector3 Position;
        float Yaw;
        bool OnGround;
        const char* Line;
    };
    const Case cases[] = {
        {{20.004f, 19.996f, 1.5f}, 89.6f, true, "Vuzo at 20.00 20.00 1.50 yaw 90 Still floor True arena ROOM1 health 7\n"},
        {{500, -3.125f, 0}, -0.4f, false, "Vuzo at 500.00 -3.13 0.00 yaw 0 Still floor False arena  health 7\n"},
    };
    for (const Case& c : cases) {
        vuzo.Position = c.Position;
        vuzo.Yaw = c.Yaw;
        vuzo.OnGround = c.OnGround;
        vuzo.Health = 7;
        CaptureOutput out;
        Viewer::Report(vuzo, *viewer->Space);
        EXPECT_EQ(out.Text(), c.Line);
    }
}

TEST(LevelCommands, WhereIsTheLevelTheRuntimesArenaAndThePlayersPlace) {
    PlayScreen play;
    auto viewer = play.Make();
    viewer->Runtime->CurrentArena = "HALL1";
    viewer->Vuzo->Position = {1, 2, 3};
    viewer->Vuzo->Yaw = 45;
    // Where combines the level number, the runtime's current arena and the player's position and
    // yaw.
    EXPECT_EQ(viewer->Commands->Where(), (Game::Tools::Placement{7, "HALL1", {1, 2, 3}, 45}));
}

TEST(Viewer, TestKeysFollowTheirOptionsOnThePlayClock) {
    PlayScreen play;
    ViewerOptions options = PlayScreen::Options();
    options.Walk = 2;
    options.Delay = 1;
    options.Use = true;
    options.Jump = true;
    // Walk 2 after Delay 1 holds Forward for t in [1, 3]. Use holds for a tenth of a second from t
    // = 1. Jump and the left roll stay held from the delay on.
    options.Roll = Game::Play::BetaRoll::Left;
    auto viewer = play.Make(options);
    CaptureOutput quiet;
    int forwardSteps = 0, useSteps = 0;
    for (int i = 0; i < 240; ++i) {
        play.Frame(*viewer, ViewerStep);
        // The check uses the screen's own summed PlayTime rather than i / 60, so float drift
        // cannot make the two disagree at a window's edge.
        const float t = viewer->PlayTime; // as the screen sums its steps
        const auto& held = play.Input.TestHeld;
        EXPECT_EQ(held.contains(Key::Forward), options.Delay <= t && t <= options.Delay + options.Walk) << t;
        EXPECT_EQ(held.contains(Key::UseItem), 1 <= t && t <= 1.1f) << t;
        EXPECT_EQ(held.contains(Key::Jump), t >= options.Delay) << t;
        EXPECT_EQ(held.contains(Key::RollLeft), t >= options.Delay) << t;
        EXPECT_FALSE(held.contains(Key::RollRight));
        EXPECT_FALSE(held.contains(Key::Fire));
        forwardSteps += held.contains(Key::Forward);
        useSteps += held.contains(Key::UseItem);
    }
    // Two seconds of steps, both ends included as the clock allows; a tenth of a second.
    EXPECT_GE(forwardSteps, 120);
    EXPECT_LE(forwardSteps, 121);
    EXPECT_GE(useSteps, 6);
    EXPECT_LE(useSteps, 7);
    EXPECT_FALSE(play.Input.TestHeld.contains(Key::Forward)); // released after t = 3
}

TEST(Viewer, RollRightAndFireAreHeldFromTheDelay) {
    PlayScreen play;
    ViewerOptions options = PlayScreen::Options();
    options.Delay = 0.5f;
    options.Fire = true;
    options.Roll = Game::Play::BetaRoll::Right;
    auto viewer = play.Make(options);
    CaptureOutput quiet;
    // Sixty steps, one second of play, is enough to cross the half-second delay.
    for (int i = 0; i < 60; ++i) {
        play.Frame(*viewer, ViewerStep);
        const float t = viewer->PlayTime;
        EXPECT_EQ(play.Input.TestHeld.contains(Key::Fire), t >= options.Delay) << t;
        EXPECT_EQ(play.Input.TestHeld.contains(Key::RollRight), t >= options.Delay) << t;
        EXPECT_FALSE(play.Input.TestHeld.contains(Key::RollLeft));
        // Without Walk the Forward key is never held, whatever the delay.
        EXPECT_FALSE(play.Input.TestHeld.contains(Key::Forward)); // no walk: never held
    }
}

// The play layout's level with a beta demo whose place list holds two of its arenas, a name
// that is none and a duplicate.
struct BetaPlaces {
    // Members are destroyed in reverse order, so Screen goes first, before the Beta that the tests
    // later point it at.
    PlayScreen Play;
    Tests::TempDir Folder;
    Formats::BetaDemo Beta;
    std::unique_ptr<Viewer> Screen;

    explicit BetaPlaces(ViewerOptions options = PlayScreen::Options()) {
        Tests::BetaDemoFiles demo;
        // After lookup, "room2" resolves to ROOM2 and "nowhere" is dropped. The later ROOM2 line
        // is kept as well, so the places are numbered 0 to 2.
        demo.Teleports = "room2 1.5 2 -3\nnowhere 4 5 6\nHALL1 0.1 1e6 7\nROOM2 10 11 12\n";
        Tests::WriteBetaDemo(Folder, demo);
        Beta.Root = Folder.Path().string();
        // The screen is built without Beta. Each test assigns it afterwards, so the level first
        // acts as a retail one.
        Screen = Play.Make(options);
    }
};

TEST(Viewer, BetaTeleportGoesToTheKeptPlacesInFileOrder) {
    BetaPlaces level;
    Viewer& viewer = *level.Screen;
    CaptureOutput retail;
    // Before Beta is assigned there are no places, so the call neither prints nor moves.
    viewer.BetaTeleport(0);
    EXPECT_EQ(retail.Text(), ""); // a retail level has no places
    viewer.Beta = &level.Beta;

    struct Case {
        int Number;
        std::string Arena;
        Vector3 Position;
        std::string Line;
    };
    const std::vector<Case> cases = {
        {0, "ROOM2", {1.5f, 2, -3}, "Teleport 0: ROOM2 1.5 2 -3\n"},
        {1, "HALL1", {0.1f, 1e6f, 7}, "Teleport 1: HALL1 0.1 1000000 7\n"},
        {2, "ROOM2", {10, 11, 12}, "Teleport 2: ROOM2 10 11 12\n"}, // the duplicate is kept
    };
    for (const auto& c : cases) {
        CaptureOutput out;
        // The yaw is set before each teleport to show that a teleport changes place and arena but
        // never yaw.
        viewer.Vuzo->Yaw = 45;
        viewer.BetaTeleport(c.Number);
        EXPECT_EQ(out.Text(), c.Line);
        EXPECT_EQ(viewer.Runtime->CurrentArena, c.Arena);
        EXPECT_EQ(viewer.Vuzo->Position, c.Position);
        EXPECT_EQ(viewer.Vuzo->Yaw, 45);
    }
    const Vector3 before = viewer.Vuzo->Position;
    // Place 3 is one past the last and 9 is far past it. Both do nothing and print nothing.
    for (int n : {3, 9}) {
        CaptureOutput out;
        viewer.BetaTeleport(n);
        EXPECT_EQ(out.Text(), "") << n;
        EXPECT_EQ(viewer.Vuzo->Position, before);
    }
}

TEST(Viewer, TheBetaTeleportOptionActsOnceAtTheDelay) {
    ViewerOptions options = PlayScreen::Options();
    options.Delay = 0.25f;
    options.BetaTeleport = 1;
    BetaPlaces level(options);
    // Beta is assigned after construction but before the first frame, which is early enough for
    // the option that acts at the delay.
    level.Screen->Beta = &level.Beta;
    CaptureOutput out;
    // Sixty steps give one second of play, well past the 0.25 s delay, so any repeated teleport
    // would show.
    for (int i = 0; i < 60; ++i)
        level.Play.Frame(*level.Screen, ViewerStep);
    const std::string text = out.Text();
    const std::size_t first = text.find("Teleport ");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.substr(first, text.find('\n', first) + 1 - first), "Teleport 1: HALL1 0.1 1000000 7\n");
    EXPECT_EQ(text.find("Teleport ", first + 1), std::string::npos) << text; // once
    EXPECT_EQ(level.Screen->Runtime->CurrentArena, "HALL1");
}

TEST(Viewer, TheTeleportKeyWithANumberGoesToThatPlace) {
    BetaPlaces level;
    level.Screen->Beta = &level.Beta;
    // Starts a frame with the given digit (-1 for none) and the Teleport key held or released.
    // Returns what was printed after "Teleport ".
    auto frame = [&](int digit, bool teleportHeld) {
        CaptureOutput out;
        level.Play.Keys.BeginFrame();
        level.Play.Input.Digit = digit;
        if (teleportHeld) level.Play.Keys.Hold(Key::Teleport);
        else level.Play.Keys.Release(Key::Teleport);
        level.Screen->Frame(ViewerStep, std::nullopt);
        return out.After("Teleport ");
    };
    EXPECT_EQ(frame(2, false), ""); // the number alone does nothing
    EXPECT_EQ(frame(-1, true), ""); // nor the key alone
    EXPECT_EQ(frame(2, true), "2: ROOM2 10 11 12");
    EXPECT_EQ(level.Screen->Runtime->CurrentArena, "ROOM2");
    // Going back to place 0 from place 2 shows that the number picks the place and does not step
    // through the list.
    EXPECT_EQ(frame(0, true), "0: ROOM2 1.5 2 -3");
}

TEST(Viewer, DieHurtsOnceOnTheFirstStepAtOrAfterOneSecond) {
    ViewerOptions options = PlayScreen::Options();
    options.Die = true;
    // Event 3 is sent on the same step as the hurt.
    options.Event = 3; // the arena's controller gets the event on the same step
    PlayScreen play;
    auto viewer = play.Make(options);
    CaptureOutput quiet;
    // Alive and on his feet after the hurt, so that a second one would show.
    Game::Player::Vuzo& vuzo = *viewer->Vuzo;
    // High health keeps him alive after the hurt. Each step also resets his state, invulnerability
    // and knock damage, so a second hurt would lower health again and be counted.
    vuzo.Health = 100000;
    const auto standing = vuzo.CurrentState;
    std::vector<float> hurtAt;
    float before = viewer->PlayTime;
    for (int i = 0; i < 150; ++i) {
        const int health = vuzo.Health;
        vuzo.CurrentState = standing;
        vuzo.Invulnerable = 0;
        vuzo.KnockDamage = 0;
        play.Frame(*viewer, ViewerStep);
        if (viewer->Vuzo->Health < health) {
            hurtAt.push_back(viewer->PlayTime);
            // The hurt step must be the first one to reach one second: the time before it is under
            // 1 and the time after is at least 1.
            EXPECT_LT(before, 1) << "hurt late";
            EXPECT_GE(viewer->PlayTime, 1) << "hurt early";
        }
        before = viewer->PlayTime;
    }
    ASSERT_EQ(hurtAt.size(), 1u);
    EXPECT_LE(viewer->Vuzo->Health, 100000 - 1000);
}

TEST(Viewer, AFrameDumpNumbersItsFramesFromTheFirstFrameAtTheWait) {
    PlayScreen play;
    Tests::TempDir out;
    ViewerOptions options = PlayScreen::Options();
    // Parsing "folder,3" is expected to give three pictures, one every fourth frame, as the next
    // test shows.
    options.Frames = Game::Tools::FrameDump::Parse(out.Path().string() + ",3");
    options.Wait = 0.5f;
    auto viewer = play.Make(options);
    CaptureOutput quiet;
    std::vector<int> written; // the frames after which a new picture exists
    Event result = Event::None;
    int frame = 0, firstAtWait = -1;
    for (; result == Event::None && frame < 100; ++frame) {
        result = play.Frame(*viewer, ViewerStep);
        if (firstAtWait < 0 && viewer->PlayTime >= options.Wait) firstAtWait = frame;
        // Looks for the picture after the ones already seen, named with its number padded to three
        // digits. This records the frame on which each new file appears.
        if (std::filesystem::exists(out.Path() / Engine::Cat("frame", Engine::FormatPadded(static_cast<int>(written.size()), 3), ".bmp")))
            written.push_back(frame);
    }
    ASSERT_GT(firstAtWait, 0);
    // Numbering starts on the first frame at the 0.5 s wait, with pictures four frames apart.
    EXPECT_EQ(written, (std::vector<int>{firstAtWait, firstAtWait + 4, firstAtWait + 8}));
    EXPECT_EQ(result, Event::Quit);
    // The for loop still increments frame after the quitting frame, so ending on firstAtWait + 8
    // leaves frame at firstAtWait + 9.
    EXPECT_EQ(frame, firstAtWait + 9); // the run ends with the frame of the last picture
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "frame003.bmp"));
}

TEST(Viewer, AParsedFrameDumpWritesEveryFourthFrameAtTheRenderSize) {
    PlayScreen play;
    Tests::TempDir out;
    ViewerOptions options = PlayScreen::Options();
    options.Frames = Game::Tools::FrameDump::Parse(out.Path().string() + ",3");
    auto viewer = play.Make(options);
    CaptureOutput quiet;
    Event result = Event::None;
    int frames = 0;
    while (result == Event::None && frames < 20) {
        result = play.Frame(*viewer, ViewerStep);
        ++frames;
    }
    EXPECT_EQ(result, Event::Quit);
    // With no wait, pictures fall on frames 0, 4 and 8, and the ninth frame counted is the one
    // that quits.
    EXPECT_EQ(frames, 9); // frames 0, 4 and 8, then the run ends
    // The expected file size uses the renderer's render size, not the window's size.
    const int width = play.Engine.Renderer->RenderWidth();
    const int height = play.Engine.Renderer->RenderHeight();
    for (const char* name : {"frame000.bmp", "frame001.bmp", "frame002.bmp"}) {
        const auto path = out.Path() / name;
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        // A 32-bit BMP: 54 header bytes and four bytes a pixel.
        EXPECT_EQ(std::filesystem::file_size(path), 54u + 4u * static_cast<std::uintmax_t>(width) * height) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "frame003.bmp"));
}
