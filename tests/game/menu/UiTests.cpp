#include "game/menu/Ui.h"

#include <gtest/gtest.h>

#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

TEST(Ui, CanvasModsAreNoneInTheOriginalLookAndWithoutMods) {
    Tests::HeadlessUi run;
    EXPECT_EQ(run.Ui.CanvasMods(), nullptr);
    EXPECT_EQ(run.Ui.CanvasMods(7), nullptr);
    run.Settings.graphics = Flow::Graphics::Enhanced;
    run.Ui.ScanMods();
    EXPECT_EQ(run.Ui.CanvasMods(), nullptr) << "no mod is installed";
    EXPECT_TRUE(run.Ui.Mods.Enabled(run.Settings).empty());
    EXPECT_NO_THROW(run.Ui.Present());
}

TEST(ScreenView, LayoutCentresThePictureInTheCanvas) {
    Tests::HeadlessUi run; // a 4:3 canvas, 480 x 360, with a full safe area
    ScreenView& view = run.Ui.View;
    view.Layout(ScreenView::Fit::Whole);
    EXPECT_FLOAT_EQ(view.Scale, 0.8f);
    EXPECT_FLOAT_EQ(view.Offset.X, 0.0f);
    EXPECT_FLOAT_EQ(view.Offset.Y, 36.0f);
    view.Layout(ScreenView::Fit::Height);
    EXPECT_FLOAT_EQ(view.Scale, 1.0f);
    EXPECT_FLOAT_EQ(view.Offset.X, -60.0f);
    EXPECT_FLOAT_EQ(view.Offset.Y, 0.0f);
    view.Layout(ScreenView::Fit::Whole, Engine::Vector2{480, 360});
    EXPECT_FLOAT_EQ(view.Scale, 1.0f);
    auto r = view.ToCanvas({10, 20, 30, 40});
    EXPECT_EQ(r, (Engine::Render::CanvasRect{10, 20, 30, 40}));
}

} // namespace
} // namespace Qel::Game::Menu
