#include "game/menu/PauseMenu.h"

#include <gtest/gtest.h>

#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

using Tests::Scancode::Escape;

TEST(PauseMenu, OpensOnShowMainAndBackOnTheMainPageClosesIt) {
    Tests::HeadlessUi run;
    bool saved = false;
    PauseMenu menu(run.Ui, PauseMenu::Quick{[&] { saved = true; }, [] {}, [] { return false; }});
    EXPECT_FALSE(menu.Open);
    menu.ShowMain();
    EXPECT_TRUE(menu.Open);
    run.Press({});
    EXPECT_EQ(menu.Update(1.0f / 60), 0);
    EXPECT_TRUE(menu.Open);
    run.Press({Escape});
    EXPECT_EQ(menu.Update(1.0f / 60), 0);
    EXPECT_FALSE(menu.Open);
    ASSERT_TRUE(menu.QuickRecord());
    menu.QuickRecord()->Save();
    EXPECT_TRUE(saved);
}

TEST(PauseMenu, UpdateGivesTheChosenResultAndStaysOpen) {
    Tests::HeadlessUi run;
    PauseMenu menu(run.Ui);
    menu.ShowMain();
    menu.Result = 2; // "Main menu"
    run.Press({});
    EXPECT_EQ(menu.Update(1.0f / 60), 2);
    EXPECT_TRUE(menu.Open) << "the owner reacts to the result";
    EXPECT_FALSE(menu.QuickRecord());
    menu.Resume();
    EXPECT_FALSE(menu.Open);
}

} // namespace
} // namespace Qel::Game::Menu
