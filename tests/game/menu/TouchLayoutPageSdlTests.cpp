// The touch-layout page drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example
// lavapipe under xvfb-run) and read back from a screenshot. Skipped where SDL3, a display or a
// GPU device is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "formats/QelData.h"
#include "game/flow/Settings.h"
#include "game/menu/Fonts.h"
#include "game/menu/TouchLayoutPage.h"
#include "game/menu/Ui.h"
#include "game/play/hud/TouchView.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;
using Engine::RectF;
using Engine::TouchPart;

// A 640 x 360 window: one window unit to one pixel.
class TouchLayoutPageSdl : public Tests::GpuScene {
protected:
    TouchLayoutPageSdl() : GpuScene(640, 360) {}
};

// The brightest pixel inside the rectangle, away from its edges.
int Brightest(const Tests::Shot& shot, const RectF& r) {
    int best = 0;
    for (int y = static_cast<int>(r.Y) + 2; y < static_cast<int>(r.Y + r.Height) - 2; ++y)
        for (int x = static_cast<int>(r.X) + 2; x < static_cast<int>(r.X + r.Width) - 2; ++x)
            best = std::max(best, shot.Brightness(x, y));
    return best;
}

TEST_F(TouchLayoutPageSdl, TheShotShowsTheControlsTheHandleAndTheToolBar) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game;
    Tests::TempDir user;
    Engine::AudioDevice audio(true);
    Engine::Input input;
    Game::Flow::Settings settings;
    Game::Menu::Ui ui(Formats::QelData{game.Root().string()}, *window_, *renderer_, audio, input, settings,
                      user.Path());
    Game::Menu::Fonts fonts(*renderer_, ui.Texts, nullptr, nullptr);
    Game::Hud::TouchView view(*renderer_, *fonts.Small);
    Game::Menu::TouchLayoutPage page(ui, view, [] {});
    page.Editor.Select(1); // Fire, with its handle
    page.Draw();
    const std::filesystem::path file = user.Path() / "touch.bmp";
    ui.Present(file);
    const Tests::Shot shot{Engine::ReadAllBytes(file), 640};

    const Game::Menu::TouchEditor& e = page.Editor;
    for (int i = 0; i <= static_cast<int>(TouchPart::Stick); ++i)
        EXPECT_GT(Brightest(shot, e.Rectangles.at(static_cast<TouchPart>(i))), 0) << "part " << i;
    for (const auto& tool : e.Tools) EXPECT_GT(Brightest(shot, tool.Rect), 0) << e.LabelOf(tool.Tool);
    const RectF handle = *e.Handle();
    const int disc = shot.Brightness(static_cast<int>(handle.X + handle.Width / 2),
                                     static_cast<int>(handle.Y + handle.Height / 2));
    const RectF fire = e.Rectangles.at(TouchPart::Fire);
    const int body = shot.Brightness(static_cast<int>(fire.X + fire.Width * 0.6f),
                                     static_cast<int>(fire.Y + fire.Height * 0.8f));
    EXPECT_GT(disc, body) << "the handle's disc is brighter than a button's body";
    EXPECT_GT(body, 0);
    EXPECT_EQ(shot.Brightness(300, 200), 0) << "nothing drawn there";
}

} // namespace
