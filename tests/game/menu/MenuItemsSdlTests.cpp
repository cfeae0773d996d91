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

namespace {

// A menu context and widget on the test's SDL window and GPU renderer.
struct SdlMenu {
    SdlMenu(Engine::Window& window, Engine::Render::Renderer& renderer)
        : ui(Formats::QelData{game.Root().string()}, window, renderer, audio, input, settings, user.Path()),
          fonts(renderer, ui.Texts, nullptr, nullptr), items(ui, fonts, 1) {}
    // Draws a frame with the zoom settled and reads it back.
    Tests::Shot Shoot(const char* name) {
        ui.View.Layout(Game::Menu::ScreenView::Fit::Whole);
        items.Update(1);
        items.Draw();
        const std::filesystem::path file = user.Path() / name;
        ui.Present(file);
        return Tests::Shot{Engine::ReadAllBytes(file), 640};
    }

    Tests::SyntheticGame game;
    Tests::TempDir user;
    Engine::AudioDevice audio{true};
    Engine::Input input;
    Game::Flow::Settings settings;
    Game::Menu::Ui ui;
    Game::Menu::Fonts fonts;
    Game::Menu::MenuItems items;
};

TEST_F(MenuItemsSdl, TheDisplayPageDrawsEachOfItsRows) {
    if (IsSkipped()) return;
    SdlMenu menu(*window_, *renderer_);
    menu.items.ShowDisplay([] {});
    ASSERT_EQ(menu.items.Rows.size(), 8u);
    const Tests::Shot shot = menu.Shoot("display.bmp");
    // Eight rows of 36 units from y 5, each with its text lit: the unselected rows at 0.65 of
    // the big font's 6-unit glyphs, so the shortest, "Back", spans about 15 pixels.
    for (int row = 0; row < 8; ++row) {
        const auto [first, last] = LitSpan(shot, 5 + row * 36, 5 + (row + 1) * 36);
        EXPECT_GE(first, 0) << menu.items.Rows[static_cast<std::size_t>(row)].Text;
        EXPECT_GT(last - first, 10) << menu.items.Rows[static_cast<std::size_t>(row)].Text;
    }
}

} // namespace

namespace {

TEST_F(MenuItemsSdl, ABindingRowInCaptureShowsItsPrompt) {
    if (IsSkipped()) return;
    SdlMenu menu(*window_, *renderer_);
    menu.items.ShowControls([] {});
    int fire = -1;
    for (std::size_t i = 0; i < menu.items.Rows.size(); ++i)
        if (menu.items.Rows[i].Text.rfind("Fire:", 0) == 0) fire = static_cast<int>(i);
    ASSERT_GE(fire, 0);
    menu.items.Select(fire);
    // The rows share the 350-unit list from y 5; the middle of the Fire row's band.
    const float row = Game::Menu::MenuItems::RowFor(static_cast<int>(menu.items.Rows.size()));
    const int top = static_cast<int>(5 + row * static_cast<float>(fire) + 3);
    const int bottom = static_cast<int>(5 + row * static_cast<float>(fire + 1) - 3);
    const auto [b0, b1] = LitSpan(menu.Shoot("bound.bmp"), top, bottom);
    menu.items.Rows[static_cast<std::size_t>(fire)].Action(); // starts the capture
    ASSERT_TRUE(menu.items.Capturing);
    ASSERT_EQ(menu.items.Rows[static_cast<std::size_t>(fire)].Text, "Fire: press a key...");
    const auto [c0, c1] = LitSpan(menu.Shoot("capture.bmp"), top, bottom);
    ASSERT_GE(b0, 0);
    ASSERT_GE(c0, 0);
    EXPECT_GT(c1 - c0, b1 - b0) << "the prompt is longer than \"" << menu.input.Describe(Engine::Key::Fire) << "\"";
}

} // namespace
