// The loading picture drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example
// lavapipe under xvfb-run) and read back from a screenshot. Skipped where SDL3, a display or a
// GPU device is missing.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "formats/QelData.h"
#include "game/flow/Settings.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;
using Rgb = std::array<int, 3>;

// A 16:9 window: the canvas is 640 x 360 and the 600-unit picture sits at x 20, one canvas
// unit to one pixel.
class LoadingScreenSdl : public Tests::GpuScene {
protected:
    LoadingScreenSdl() : GpuScene(640, 360) {}
};

TEST_F(LoadingScreenSdl, HalfwayTheBarFillsTheLeftHalfOfItsFrame) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game;
    Tests::TempDir user;
    Engine::AudioDevice audio(true);
    Engine::Input input;
    Game::Flow::Settings settings;
    Game::Menu::Ui ui(Formats::QelData{game.Root().string()}, *window_, *renderer_, audio, input, settings,
                      user.Path());
    Game::Menu::LoadingScreen screen(ui, Tests::SyntheticGame::Level);
    ASSERT_TRUE(screen.HasPicture());

    const std::filesystem::path file = user.Path() / "loading.bmp";
    screen.Show(0.5f, file);
    const Tests::Shot shot{Engine::ReadAllBytes(file), 640};

    const Rgb bar{250, 20, 20}, frame{20, 20, 250}, black{0, 0, 0};
    // The bar spans picture x 10 to 590 (pixels 30 to 609) and y 290 to 310; half of it is
    // filled: picture x 10 to 300, pixels 30 to 319.
    for (int x : {32, 100, 200, 318}) EXPECT_EQ(shot.At(x, 300), bar) << "filled at " << x;
    for (int x : {322, 400, 500, 607}) EXPECT_EQ(shot.At(x, 300), black) << "empty at " << x;
    for (int x : {30, 609}) EXPECT_EQ(shot.At(x, 300), frame) << "frame side at " << x;
    for (int x : {100, 400}) {
        EXPECT_EQ(shot.At(x, 290), frame) << "frame top at " << x;
        EXPECT_EQ(shot.At(x, 309), frame) << "frame bottom at " << x;
        EXPECT_EQ(shot.At(x, 311), black) << "below the frame at " << x;
    }
    EXPECT_EQ(shot.At(20, 300), black) << "left of the frame";
    // The picture at picture (200, 25): its stripes of colours 64 + column / 4, (i, 128, 255 - i).
    EXPECT_EQ(shot.At(220 + 1, 25 + 1), (Rgb{64, 128, 191}));
    EXPECT_EQ(shot.At(220 + 30, 25 + 14), (Rgb{71, 128, 184}));
    EXPECT_EQ(shot.At(220 + 40, 25 + 8), black) << "right of the picture";
}

} // namespace
