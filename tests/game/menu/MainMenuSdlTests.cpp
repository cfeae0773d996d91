// The title screen drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run) and read back from a screenshot of its first frame: the rows and the version
// in the font colours over the attract movie's first frame. Skipped where SDL3, a display or a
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
#include "game/menu/MainMenu.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;
using Game::Menu::MainMenu;
using Rgb = std::array<int, 3>;

// A 16:9 window: the canvas is 640 x 360 and the 600-unit picture sits at x 20, one unit to one
// pixel.
class MainMenuSdl : public Tests::GpuScene {
protected:
    MainMenuSdl() : GpuScene(640, 360) {}

    // The synthetic fonts draw byte c in system colour c mod 60 + 1, (200, 4 (c mod 60 + 1), 100).
    static Rgb GlyphColour(char c) { return {200, 4 * (static_cast<unsigned char>(c) % 60 + 1), 100}; }
};

TEST_F(MainMenuSdl, TheRowsAndTheVersionShowOverTheAttractMoviesFirstFrame) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game;
    Tests::TempDir user;
    Engine::AudioDevice audio(true);
    Engine::Input input;
    Game::Flow::Settings settings;
    Game::Menu::Ui ui(Formats::QelData{game.Root().string()}, *window_, *renderer_, audio, input, settings,
                      user.Path());
    Game::Flow::GameState state;
    state.Splash = false;
    Game::Flow::SaveGames saves = Game::Flow::SaveGames::In(user.Path());
    MainMenu screen(ui, state, saves);
    const std::filesystem::path file = user.Path() / "menu.bmp";
    input.BeginFrame();
    screen.Frame(0, file);
    const Tests::Shot shot{Engine::ReadAllBytes(file), 640};

    // The movie's 8 x 4 frame in the middle of the picture: pixel p of frame 1 holds index
    // 10 + p mod 7 (pixel 0 index 1) under the colours (i, 255 - i, 40).
    EXPECT_TRUE(shot.Holds(310, 170, 330, 190, Rgb{11, 244, 40})) << "the movie's frame";
    EXPECT_NE(shot.At(20, 0), (Rgb{1, 2, 254})) << "no background under a movie";
    // "NEW GAME" in the first row (y 5 to 41), its column from the picture's left edge.
    EXPECT_TRUE(shot.Holds(20, 5, 320, 41, GlyphColour('N'))) << "the first row";
    EXPECT_FALSE(shot.Holds(200, 5, 640, 41, GlyphColour('N'))) << "the rows are not centred";
    // The version's glyphs end 6 units from the right edge, on the baseline 354.
    const std::string& version = MainMenu::VersionText();
    ASSERT_FALSE(version.empty());
    EXPECT_TRUE(shot.Holds(500, 340, 614, 360, GlyphColour(version.back()))) << "the version";
    EXPECT_FALSE(shot.Holds(614, 300, 640, 360, GlyphColour(version.back()))) << "inside the margin";
}

} // namespace
