/*
 * Drives SavePromptScreen without a window. The fixture offers to save a level-5 game under the
 * name 6, and each Frame presses the given keys and then advances one sixtieth of a second. Enter
 * opens name entry, a second Enter writes the save and returns Play, and Escape returns Play with
 * nothing written.
 */
#include "game/flow/SavePromptScreen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/flow/SaveGames.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Flow {
namespace {

using Tests::Scancode::Enter;
using Tests::Scancode::Escape;

struct PromptScreenRun : Tests::HeadlessUi {
    SaveGames saves = SaveGames::In(User.Path());
    SavePromptScreen screen{Ui, saves, SaveGame{.Kind = SaveKind::LevelStart, .Level = 5, .Health = 100}, "6"};

    Event Frame(std::initializer_list<int> keys, std::string_view typed = {}) {
        Press(keys, typed);
        return screen.Frame(1.0f / 60, std::nullopt);
    }
};

TEST(SavePromptScreen, SavingUnderTheOfferedNameThenPlays) {
    PromptScreenRun run;
    EXPECT_EQ(run.screen.Status(), std::vector<std::string>{"save prompt"});
    // Counts the GPU submissions before the first frame, to show that even a frame with no input
    // presents.
    const std::size_t submitted = run.Engine.Gpu->Submitted.size();
    EXPECT_EQ(run.Frame({}), Event::None);
    EXPECT_GT(run.Engine.Gpu->Submitted.size(), submitted) << "every frame is presented";
    EXPECT_EQ(run.Frame({Enter}), Event::None); // yes: type the name
    EXPECT_EQ(run.screen.Typing(), Typing::Text);
    EXPECT_EQ(run.Frame({Enter}), Event::Play);
    EXPECT_EQ(run.screen.Typing(), Typing::None);
    ASSERT_TRUE(run.saves.Read("6"));
    EXPECT_EQ(run.saves.Read("6")->Level, 5);
}

TEST(SavePromptScreen, BackPlaysWithoutSaving) {
    PromptScreenRun run;
    EXPECT_EQ(run.Frame({Escape}), Event::Play);
    EXPECT_FALSE(run.saves.Read("6"));
}

} // namespace
} // namespace Qel::Game::Flow
