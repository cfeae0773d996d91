// A menu page drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run) and read back from a screenshot. Skipped where SDL3, a display or a GPU
// device is missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "formats/QelData.h"
#include "game/flow/Settings.h"
#include "game/menu/Fonts.h"
#include "game/menu/MenuItems.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;

// A 16:9 window: the canvas is 640 x 360 and the 600-unit picture sits at x 20, one canvas
// unit to one pixel.
class MenuItemsSdl : public Tests::GpuScene {
protected:
    MenuItemsSdl() : GpuScene(640, 360) {}
};

// The leftmost and rightmost lit pixel between two rows of the shot; -1 when none is lit.
std::pair<int, int> LitSpan(const Tests::Shot& shot, int top, int bottom) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 640; ++x)
            if (shot.Brightness(x, y) > 0) {
                if (first < 0 || x < first) first = x;
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(MenuItemsSdl, TheSelectedRowIsDrawnLargerThanTheOthers) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game;
    Tests::TempDir user;
    Engine::AudioDevice audio(true);
    Engine::Input input;
    Game::Flow::Settings settings;
    Game::Menu::Ui ui(Formats::QelData{game.Root().string()}, *window_, *renderer_, audio, input, settings,
                      user.Path());
    Game::Menu::Fonts fonts(*renderer_, ui.Texts, nullptr, nullptr);
    Game::Menu::MenuItems items(ui, fonts, 1);
    for (int i = 0; i < 3; ++i) {
        Game::Menu::MenuItems::Entry row;
        row.Text = "MENU";
        items.Add(row);
    }
    items.Select(1);
    ui.View.Layout(Game::Menu::ScreenView::Fit::Whole);
    items.Update(1); // the zoom settles
    items.Draw();
    const std::filesystem::path file = user.Path() / "menu.bmp";
    ui.Present(file);
    const Tests::Shot shot{Engine::ReadAllBytes(file), 640};

    // Rows of 36 units from y 5.
    const auto [a0, a1] = LitSpan(shot, 5, 41);
    const auto [b0, b1] = LitSpan(shot, 41, 77);
    const auto [c0, c1] = LitSpan(shot, 77, 113);
    ASSERT_GE(a0, 0);
    ASSERT_GE(b0, 0);
    ASSERT_GE(c0, 0);
    EXPECT_GT(b1 - b0, (a1 - a0) * 5 / 4) << "the selected row at full size, the others at 0.65";
    EXPECT_EQ(a1 - a0, c1 - c0);
    EXPECT_NEAR((b0 + b1) / 2, 320, 2) << "centred on the picture";
}

} // namespace
