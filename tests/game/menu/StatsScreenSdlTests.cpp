// The between-level screen drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example
// lavapipe under xvfb-run) and read back from screenshots: a debriefing page half typed over the
// level's map, and the score page once its rows are counted. Skipped where SDL3, a display or a
// GPU device is missing.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "formats/QelData.h"
#include "game/flow/GameState.h"
#include "game/flow/SaveGames.h"
#include "game/flow/Settings.h"
#include "game/menu/StatsScreen.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;
using Game::Menu::StatsPages;
using Game::Menu::StatsScreen;
using Rgb = std::array<int, 3>;

// A 16:9 window: the canvas is 640 x 360 and the 600-unit page sits at x 20, one unit to one
// pixel.
class StatsScreenSdl : public Tests::GpuScene {
protected:
    StatsScreenSdl() : GpuScene(640, 360) {}
};

TEST_F(StatsScreenSdl, AHalfTypedDebriefingShowsItsTypedGlyphsOverTheMap) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game;
    Tests::TempDir user;
    Engine::AudioDevice audio(true);
    Engine::Input input;
    Game::Flow::Settings settings;
    Game::Menu::Ui ui(Formats::QelData{game.Root().string()}, *window_, *renderer_, audio, input, settings,
                      user.Path());
    Game::Flow::GameState state;
    state.Level = 3;
    Game::Flow::SaveGames saves = Game::Flow::SaveGames::In(user.Path());
    StatsScreen screen(ui, state, saves, StatsPages::Sequence, StatsScreen::Phase::Debriefing);
    screen.FadeIn = 1;
    screen.Typed = 3; // "DEB" of "DEBRIEFING" and the cursor
    screen.Clock = 0;
    const std::filesystem::path file = user.Path() / "debriefing.bmp";
    input.BeginFrame();
    screen.Frame(0, file);
    const Tests::Shot shot{Engine::ReadAllBytes(file), 640};

    // The map: 30 x 18 of colour 67 of the page palette, (255 - i, i, 7i mod 256).
    EXPECT_EQ(shot.At(20 + 5, 5), (Rgb{188, 67, 213}));
    // The glyphs of the first line (baseline y 64): a byte c shows system colour c mod 60 + 1,
    // (200, 4 (c mod 60 + 1), 100). "D" is typed, "R" is not.
    EXPECT_TRUE(shot.Holds(20, 40, 80, 70, Rgb{200, 36, 100})) << "D";
    EXPECT_FALSE(shot.Holds(20, 40, 200, 70, Rgb{200, 92, 100})) << "no R yet";
}

TEST_F(StatsScreenSdl, TheCountedScorePageShowsItsBarInSystemColourSixtyThree) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game;
    Tests::TempDir user;
    Engine::AudioDevice audio(true);
    Engine::Input input;
    Game::Flow::Settings settings;
    settings.gore = false;
    Game::Menu::Ui ui(Formats::QelData{game.Root().string()}, *window_, *renderer_, audio, input, settings,
                      user.Path());
    Game::Flow::GameState state;
    state.Stats.Kills = 17;
    state.Stats.Enemies = 25;
    Game::Flow::SaveGames saves = Game::Flow::SaveGames::In(user.Path());
    StatsScreen screen(ui, state, saves, StatsPages::Sequence, StatsScreen::Phase::Score);
    for (int i = 0; i < 2000 && !(screen.Row == 5 && screen.RowProgress[4] == 1); ++i) screen.Update(0.05f);
    ASSERT_EQ(screen.Row, 5);
    const std::filesystem::path file = user.Path() / "score.bmp";
    input.BeginFrame();
    screen.Frame(0, file);
    const Tests::Shot shot{Engine::ReadAllBytes(file), 640};

    // The kills bar: content (240, 184), 81 x 16, that is pixels 260 to 340 and 184 to 199.
    const Rgb bar{200, 252, 100};
    for (int x : {262, 300, 338}) EXPECT_EQ(shot.At(x, 191), bar) << x;
    EXPECT_NE(shot.At(343, 191), bar) << "17 of 25 fill 81 of the 120 units";
    EXPECT_FALSE(shot.Holds(20, 100, 620, 170, bar)) << "no bar for the rows without shots";
}

} // namespace
