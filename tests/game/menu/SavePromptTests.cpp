#include "game/menu/SavePrompt.h"

#include <string>

#include <gtest/gtest.h>

#include "game/flow/SaveGames.h"
#include "game/menu/Fonts.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

using Tests::Scancode::Backspace;
using Tests::Scancode::Delete;
using Tests::Scancode::Down;
using Tests::Scancode::Enter;
using Tests::Scancode::Escape;
using Tests::Scancode::Home;

constexpr float Dt = 1.0f / 60;

struct PromptRun : Tests::HeadlessUi {
    Fonts fonts{*Engine.Renderer, Ui.Texts, nullptr, nullptr};
    Flow::SaveGames saves = Flow::SaveGames::In(User.Path());

    SavePrompt Make(Flow::SaveKind kind, const std::string& name) {
        return SavePrompt(Ui, fonts, saves, Flow::SaveGame{.Kind = kind, .Level = 5, .Health = 100}, name);
    }
    // One frame of the prompt's owner.
    void Frame(SavePrompt& prompt, std::initializer_list<int> keys, std::string_view typed = {}) {
        Press(keys, typed);
        Ui.View.Layout(ScreenView::Fit::Whole);
        prompt.Update(Input, Dt);
        prompt.Draw();
        Ui.Present();
    }
};

TEST(SavePrompt, AnswerYesThenTypeAndEnterWritesTheSaveThatQuickSlotFinds) {
    PromptRun run;
    SavePrompt prompt = run.Make(Flow::SaveKind::LevelStart, "6");
    EXPECT_EQ(prompt.Stage, 0);
    EXPECT_EQ(prompt.Typing(), Flow::Typing::None);
    run.Frame(prompt, {Enter}); // yes
    EXPECT_EQ(prompt.Stage, 1);
    EXPECT_EQ(prompt.Typing(), Flow::Typing::Text);
    run.Frame(prompt, {}, "ab");
    EXPECT_EQ(prompt.Name, "6AB");
    run.Frame(prompt, {Enter});
    EXPECT_TRUE(prompt.Done);
    EXPECT_TRUE(prompt.Saved);
    EXPECT_EQ(prompt.Typing(), Flow::Typing::None);
    EXPECT_EQ(run.saves.QuickSlot(std::nullopt), std::optional<std::string>("6AB"));
    ASSERT_TRUE(run.saves.Read("6AB"));
    EXPECT_EQ(run.saves.Read("6AB")->Level, 5);
}

TEST(SavePrompt, AFailedWriteLeavesThePromptOpenAtTyping) {
    PromptRun run;
    SavePrompt prompt = run.Make(Flow::SaveKind::Snapshot, "QUICK");
    EXPECT_EQ(prompt.Stage, 1) << "a snapshot save starts at the name";
    run.User.Write("saves", "a plain file where the folder should be");
    run.Frame(prompt, {Enter});
    EXPECT_FALSE(prompt.Done);
    EXPECT_FALSE(prompt.Saved);
    EXPECT_EQ(prompt.Name, "QUICK");
    EXPECT_EQ(prompt.Typing(), Flow::Typing::Text);
    EXPECT_FALSE(run.saves.QuickSlot(std::nullopt));
    std::filesystem::remove(run.User.Path() / "saves");
    run.Frame(prompt, {Enter}); // the next try is written
    EXPECT_TRUE(prompt.Saved);
}

TEST(SavePrompt, TheNameIsCutOverwrittenAndFiltered) {
    PromptRun run;
    SavePrompt longName = run.Make(Flow::SaveKind::Snapshot, "ABCDEFGHIJK");
    EXPECT_EQ(longName.Name, "ABCDEFGH");
    EXPECT_EQ(longName.Cursor, 8);
    run.Frame(longName, {}, "Z");
    EXPECT_EQ(longName.Name, "ABCDEFGH") << "typing after the 8th character is ignored";

    SavePrompt overwrite = run.Make(Flow::SaveKind::Snapshot, "AB");
    run.Frame(overwrite, {Home}, "x");
    EXPECT_EQ(overwrite.Name, "XB");
    EXPECT_EQ(overwrite.Cursor, 1);

    SavePrompt spaced = run.Make(Flow::SaveKind::Snapshot, "");
    run.Frame(spaced, {}, "a b-.");
    EXPECT_EQ(spaced.Name, "AB");
    run.Frame(spaced, {Enter}, " ");
    EXPECT_FALSE(spaced.Done) << "no save in a frame whose typed text holds a space";

    SavePrompt edits = run.Make(Flow::SaveKind::Snapshot, "ABC");
    run.Frame(edits, {Delete}); // at the end: nothing
    EXPECT_EQ(edits.Name, "ABC");
    run.Frame(edits, {Backspace});
    EXPECT_EQ(edits.Name, "AB");
    run.Frame(edits, {Home, Backspace});
    EXPECT_EQ(edits.Name, "AB") << "backspace at the start does nothing";
    run.Frame(edits, {Home, Delete});
    EXPECT_EQ(edits.Name, "B");

    SavePrompt empty = run.Make(Flow::SaveKind::Snapshot, "");
    run.Frame(empty, {Enter});
    EXPECT_FALSE(empty.Done) << "Enter with an empty name does nothing";
}

TEST(SavePrompt, NoOrBackEndsWithoutSaving) {
    PromptRun run;
    SavePrompt no = run.Make(Flow::SaveKind::BeforeLevel, "1");
    run.Frame(no, {Down});
    EXPECT_EQ(no.Choice, 1);
    run.Frame(no, {Enter});
    EXPECT_TRUE(no.Done);
    EXPECT_FALSE(no.Saved);

    SavePrompt back = run.Make(Flow::SaveKind::Snapshot, "NAME");
    run.Frame(back, {Escape});
    EXPECT_TRUE(back.Done);
    EXPECT_FALSE(back.Saved);
    EXPECT_FALSE(run.saves.QuickSlot(std::nullopt));
}

} // namespace
} // namespace Qel::Game::Menu
