/*
 * Drives SavePrompt through PromptRun, a headless owner whose fonts and SaveGames folder live in
 * the test's user directory. Make builds a prompt for a level-5 record, and the save kind picks
 * where it starts. LevelStart and BeforeLevel open on the question (Stage 0, Choice 0 yes, 1 no);
 * Snapshot opens on the name entry (Stage 1). Frame runs input, Update, Draw and Present in an
 * owner's order, PointAt moves the pointer in page units, and Glyphs reads back the big-font
 * quads. The tests cover written and failed saves, the eight-character name rules, pointer rows,
 * the answer's growth and the blinking cursor.
 */
#include "game/menu/SavePrompt.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Renderer.h"
#include "game/flow/SaveGames.h"
#include "game/menu/Fonts.h"
#include "game/play/hud/FontView.h"
#include "tests/fixtures/CaptureOutput.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
using Qel::Tests::CaptureOutput;

namespace {

using Engine::Vector2;
using Tests::Scancode::Backspace;
using Tests::Scancode::Delete;
using Tests::Scancode::Down;
using Tests::Scancode::Enter;
using Tests::Scancode::Escape;
using Tests::Scancode::Home;
using Tests::Scancode::Left;
using Tests::Scancode::Up;

// A 60 Hz frame; Grow and Blink advance by it in each Update.
constexpr float PromptDt = 1.0f / 60;

struct PromptRun : Tests::HeadlessUi {
    // The fonts are built on the headless renderer and the game's text archive; Glyphs filters
    // quads by the big font's atlas.
    Fonts fonts{*Engine.Renderer, Ui.Texts, nullptr, nullptr};
    // Saves go under the temporary user directory, so every run starts without save files.
    Flow::SaveGames saves = Flow::SaveGames::In(User.Path());

    SavePrompt Make(Flow::SaveKind kind, const std::string& name) {
        // Level 5 lets a test read the written save back; the suggested name still passes through
        // the prompt's own cut and filter.
        return SavePrompt(Ui, fonts, saves, Flow::SaveGame{.Kind = kind, .Level = 5, .Health = 100}, name);
    }
    // One frame of the prompt's owner.
    void Frame(SavePrompt& prompt, std::initializer_list<int> keys, std::string_view typed = {}) {
        Press(keys, typed);
        // Layout runs before Update because pointer hits and drawing both use the view's scale and
        // offset.
        Ui.View.Layout(ScreenView::Fit::Whole);
        prompt.Update(Input, PromptDt);
        prompt.Draw();
        Ui.Present();
    }
    // A frame with the pointer moved over the picture point (and the left button clicked).
    void PointAt(SavePrompt& prompt, Vector2 p, bool click) {
        // BeginFrame drops the last frame's keys and typing, so only this pointer event reaches
        // Update.
        Input.BeginFrame();
        Ui.View.Layout(ScreenView::Fit::Whole);
        // To go from a page point to a window pixel, p * Scale + Offset gives canvas units on a
        // 360-unit height, and perCanvas converts those to pixels, e.g. 2 for a window 720 pixels
        // high.
        const float perCanvas = static_cast<float>(Engine.Window.Size().Height) / 360.0f;
        Input.PointerPosition = (p * Ui.View.Scale + Ui.View.Offset) * perCanvas;
        Input.PointerMoved = true;
        // The button is down only across this Update, which gives one click with no button held
        // afterwards.
        if (click) Input.SetButton(Engine::MouseButton::Left, true);
        prompt.Update(Input, PromptDt);
        if (click) Input.SetButton(Engine::MouseButton::Left, false);
    }
    // The glyphs of the big font that the prompt draws now.
    std::vector<Tests::CanvasQuad> Glyphs(SavePrompt& prompt) {
        Ui.Present();
        Ui.View.Layout(ScreenView::Fit::Whole);
        prompt.Draw();
        // Only the big font's glyphs remain: the question and answers, or the title, the name and
        // the cursor.
        return Tests::WithTexture(Tests::CanvasQuads(*Engine.Renderer), fonts.Big->AtlasTexture);
    }
};

TEST(SavePrompt, AnswerYesThenTypeAndEnterWritesTheSaveThatQuickSlotFinds) {
    PromptRun run;
    // The name "6" is only a suggestion; LevelStart opens on the yes/no question with no typing.
    SavePrompt prompt = run.Make(Flow::SaveKind::LevelStart, "6");
    EXPECT_EQ(prompt.Stage, 0);
    EXPECT_EQ(prompt.Typing(), Flow::Typing::None);
    // Enter answers the default choice 0 (yes) and switches the prompt to text entry.
    run.Frame(prompt, {Enter}); // yes
    EXPECT_EQ(prompt.Stage, 1);
    EXPECT_EQ(prompt.Typing(), Flow::Typing::Text);
    // Typed letters are uppercased and go after the suggestion, because the cursor starts at its
    // end: "6" plus "ab" gives "6AB".
    run.Frame(prompt, {}, "ab");
    EXPECT_EQ(prompt.Name, "6AB");
    // A successful write sets Done and Saved, stops text entry, and makes this save the quick
    // slot's pick.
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
    // A plain file named "saves" stands where the save folder would go, so the write fails.
    run.User.Write("saves", "a plain file where the folder should be");
    // The failure leaves everything as it was: still at Stage 1, the name kept, typing on, and
    // nothing in the quick slot.
    run.Frame(prompt, {Enter});
    EXPECT_FALSE(prompt.Done);
    EXPECT_FALSE(prompt.Saved);
    EXPECT_EQ(prompt.Name, "QUICK");
    EXPECT_EQ(prompt.Typing(), Flow::Typing::Text);
    EXPECT_FALSE(run.saves.QuickSlot(std::nullopt));
    // Once the file is gone, the same Enter writes the save, so a failed write can be retried in
    // place.
    std::filesystem::remove(run.User.Path() / "saves");
    run.Frame(prompt, {Enter}); // the next try is written
    EXPECT_TRUE(prompt.Saved);
}

TEST(SavePrompt, TheNameIsCutOverwrittenAndFiltered) {
    PromptRun run;
    SavePrompt longName = run.Make(Flow::SaveKind::Snapshot, "ABCDEFGHIJK");
    // The suggestion is cut to eight characters, and the cursor sits after the last one, at 8.
    EXPECT_EQ(longName.Name, "ABCDEFGH");
    EXPECT_EQ(longName.Cursor, 8);
    run.Frame(longName, {}, "Z");
    EXPECT_EQ(longName.Name, "ABCDEFGH") << "typing after the 8th character is ignored";

    SavePrompt overwrite = run.Make(Flow::SaveKind::Snapshot, "AB");
    // Home moves the cursor to 0, and typing then overwrites rather than inserts: "AB" becomes
    // "XB" with the cursor at 1.
    run.Frame(overwrite, {Home}, "x");
    EXPECT_EQ(overwrite.Name, "XB");
    EXPECT_EQ(overwrite.Cursor, 1);

    SavePrompt spaced = run.Make(Flow::SaveKind::Snapshot, "");
    // The space, '-' and '.' are dropped, leaving "AB".
    run.Frame(spaced, {}, "a b-.");
    EXPECT_EQ(spaced.Name, "AB");
    run.Frame(spaced, {Enter}, " ");
    EXPECT_FALSE(spaced.Done) << "no save in a frame whose typed text holds a space";

    SavePrompt edits = run.Make(Flow::SaveKind::Snapshot, "ABC");
    // Delete removes the character at the cursor and Backspace the one before it; each does
    // nothing where no such character exists.
    run.Frame(edits, {Delete}); // at the end: nothing
    EXPECT_EQ(edits.Name, "ABC");
    run.Frame(edits, {Backspace});
    EXPECT_EQ(edits.Name, "AB");
    run.Frame(edits, {Home, Backspace});
    EXPECT_EQ(edits.Name, "AB") << "backspace at the start does nothing";
    run.Frame(edits, {Home, Delete});
    EXPECT_EQ(edits.Name, "B");

    SavePrompt empty = run.Make(Flow::SaveKind::Snapshot, "");
    // An empty name cannot be saved, and the prompt stays open.
    run.Frame(empty, {Enter});
    EXPECT_FALSE(empty.Done) << "Enter with an empty name does nothing";
}

TEST(SavePrompt, NoOrBackEndsWithoutSaving) {
    PromptRun run;
    SavePrompt no = run.Make(Flow::SaveKind::BeforeLevel, "1");
    // Down moves from yes to no; Enter then ends the prompt without a save.
    run.Frame(no, {Down});
    EXPECT_EQ(no.Choice, 1);
    run.Frame(no, {Enter});
    EXPECT_TRUE(no.Done);
    EXPECT_FALSE(no.Saved);

    SavePrompt back = run.Make(Flow::SaveKind::Snapshot, "NAME");
    // A Snapshot prompt starts at the name, where Escape ends it unsaved and the quick slot stays
    // empty.
    run.Frame(back, {Escape});
    EXPECT_TRUE(back.Done);
    EXPECT_FALSE(back.Saved);
    EXPECT_FALSE(run.saves.QuickSlot(std::nullopt));
}

// Each case starts from a fresh prompt and feeds its frames straight to Update, without drawing.
// For "overwriting the 8th character", Left moves the cursor from 8 to 7, "z" replaces H and moves
// it to 8, and "y" is ignored at the limit. A "\b" in the typed text works as Backspace. "$", "_"
// and digits are kept, while other punctuation and bytes above ASCII are dropped. No case ends the
// prompt.
TEST(SavePrompt, NameEditingTable) {
    struct Case {
        const char* name;
        std::string suggested;
        std::vector<std::pair<std::vector<int>, std::string>> frames; // keys and typed text
        std::string expected;
        int cursor;
    };
    const Case cases[] = {
        {"a suggested name of 11 characters", "ABCDEFGHIJK", {{{}, "Z"}}, "ABCDEFGH", 8},
        {"typing at Home overwrites", "AB", {{{Home}, "x"}}, "XB", 1},
        {"a space is not allowed", "", {{{}, "a b"}}, "AB", 2},
        {"dollar and underscore", "", {{{}, "$_9"}}, "$_9", 3},
        {"other punctuation", "", {{{}, "-.!/\\@"}}, "", 0},
        {"a letter outside ASCII", "", {{{}, "a\xC3\xA9" "b"}}, "AB", 2},
        {"a malformed byte", "", {{{}, "a\xFF" "b"}}, "AB", 2},
        {"typing past the 8th character", "", {{{}, "abcdefghij"}}, "ABCDEFGH", 8},
        {"overwriting the 8th character", "ABCDEFGH", {{{Left}, "zy"}}, "ABCDEFGZ", 8},
        {"Backspace at 0", "AB", {{{Home, Backspace}, ""}}, "AB", 0},
        {"Backspace from the typed text", "AB", {{{}, "\b"}}, "A", 1},
        {"Delete at the end", "AB", {{{Delete}, ""}}, "AB", 2},
        {"Delete at the cursor", "ABC", {{{Home, Delete}, ""}}, "BC", 0},
    };
    PromptRun run;
    for (const Case& c : cases) {
        SavePrompt prompt = run.Make(Flow::SaveKind::Snapshot, c.suggested);
        for (const auto& [keys, typed] : c.frames) {
            // Clears the previous frame's input, so each frame carries only its own keys and text.
            run.Input.BeginFrame();
            for (int key : keys) {
                // A press and a release inside the same frame count as one key press.
                run.Input.SetKey(key, true, false);
                run.Input.SetKey(key, false, false);
            }
            // The typed text is added after the frame's key events.
            run.Input.Typed += typed;
            prompt.Update(run.Input, PromptDt);
        }
        EXPECT_EQ(prompt.Name, c.expected) << c.name;
        EXPECT_EQ(prompt.Cursor, c.cursor) << c.name;
        EXPECT_FALSE(prompt.Done) << c.name;
    }
}

TEST(SavePrompt, SavingPrintsItsLineAndLastGameIsRefused) {
    PromptRun run;
    // LASTGAME is refused: Enter writes nothing, and the prompt stays at the name.
    SavePrompt reserved = run.Make(Flow::SaveKind::Snapshot, "LASTGAME");
    CaptureOutput out;
    run.Frame(reserved, {Enter});
    EXPECT_FALSE(reserved.Done) << "the game's own save is never written from the prompt";
    EXPECT_EQ(reserved.Stage, 1);
    EXPECT_FALSE(run.saves.Read("LASTGAME"));
    // Backspace makes the name "LASTGAM", which is accepted; the printed line reads "Saved game
    // <name>: level <level>".
    run.Frame(reserved, {Backspace});
    run.Frame(reserved, {Enter});
    EXPECT_TRUE(reserved.Saved);
    EXPECT_TRUE(reserved.Done);
    EXPECT_EQ(out.Text(), "Saved game LASTGAM: level 5\n");
}

TEST(SavePrompt, ThePointerChoosesByRowAndAClickAnswers) {
    PromptRun run;
    SavePrompt prompt = run.Make(Flow::SaveKind::LevelStart, "6");
    // The answer rows start at y 149 and are 36 units tall, so y 186 falls in row 1 and x plays no
    // part; the pointer choosing a row also leaves Grow at 0.
    run.PointAt(prompt, {300, 149 + 36 + 1}, false); // row 1: no
    EXPECT_EQ(prompt.Choice, 1);
    EXPECT_EQ(prompt.Grow, 0);
    // Outside the rows, above 149 or from 221 down, the choice stays as it was.
    run.PointAt(prompt, {300, 148}, false); // above the rows
    EXPECT_EQ(prompt.Choice, 1);
    run.PointAt(prompt, {300, 149 + 72}, false); // below them
    EXPECT_EQ(prompt.Choice, 1);
    run.PointAt(prompt, {10, 149}, false); // row 0: yes
    EXPECT_EQ(prompt.Choice, 0);
    EXPECT_EQ(prompt.Stage, 0);
    // A click answers the current choice wherever the pointer is; yes moves on to the name without
    // ending the prompt.
    run.PointAt(prompt, {300, 20}, true); // a click anywhere answers
    EXPECT_EQ(prompt.Stage, 1);
    EXPECT_FALSE(prompt.Done);

    SavePrompt no = run.Make(Flow::SaveKind::LevelStart, "6");
    // y 185 is the first unit of row 1, so this click selects no and then answers it.
    run.PointAt(no, {300, 149 + 36}, true);
    EXPECT_TRUE(no.Done) << "the click chooses its row, then answers it";
    EXPECT_FALSE(no.Saved);

    SavePrompt keys = run.Make(Flow::SaveKind::LevelStart, "6");
    // Up from yes wraps to no, and a second Up returns to yes.
    run.Frame(keys, {Up});
    EXPECT_EQ(keys.Choice, 1);
    run.Frame(keys, {Up});
    EXPECT_EQ(keys.Choice, 0);
    run.Frame(keys, {Enter});
    EXPECT_EQ(keys.Stage, 1) << "yes starts typing";
}

TEST(SavePrompt, TheChosenAnswerGrowsToFullSizeInFiveThirtiethsOfASecond) {
    PromptRun run;
    SavePrompt prompt = run.Make(Flow::SaveKind::LevelStart, "6");
    run.Frame(prompt, {Down}); // "NO" chosen, Grow back to 0
    ASSERT_EQ(prompt.Choice, 1);
    const Hud::FontView& big = *run.fonts.Big;
    const float glyph = static_cast<float>(big.Font.Glyphs['N']->Width);
    const float scale = run.Ui.View.Scale;
    // SAVE GAME? (9 glyphs: a space draws none), YES (3), NO (2)
    auto glyphs = run.Glyphs(prompt);
    ASSERT_EQ(glyphs.size(), 14u);
    EXPECT_NEAR(glyphs[0].W, glyph * scale * 0.65f, 1e-3f) << "the question";
    EXPECT_NEAR(glyphs[9].W, glyph * scale * 0.65f, 1e-3f) << "YES";
    EXPECT_NEAR(glyphs[12].W, glyph * scale * 0.65f, 1e-3f) << "NO starts small";
    // NO's baseline sits at y 211 of the page: its glyph's top plus the shrunken ascent meets it.
    const float lineY = run.Ui.View.Offset.Y + 211 * scale;
    EXPECT_NEAR(glyphs[12].Y + static_cast<float>(big.Font.Glyphs['N']->Ascent) * scale * 0.65f, lineY, 1e-3f);

    // The chosen answer is drawn at 0.65 + 0.35 * Grow / 5 of full size, so Grow 2.5 gives 0.825.
    prompt.Grow = 2.5f;
    glyphs = run.Glyphs(prompt);
    EXPECT_NEAR(glyphs[12].W, glyph * scale * 0.825f, 1e-3f);
    // Grow rises 30 a second and stops at 5. From 2.5, ten frames would add 5, but it stays at 5,
    // full size, while YES stays at 0.65.
    for (int i = 0; i < 10; ++i) run.Frame(prompt, {}); // 10/60 s = 5/30 s
    EXPECT_FLOAT_EQ(prompt.Grow, 5);
    glyphs = run.Glyphs(prompt);
    EXPECT_NEAR(glyphs[12].W, glyph * scale, 1e-3f) << "NO at full size";
    EXPECT_NEAR(glyphs[9].W, glyph * scale * 0.65f, 1e-3f);
}

TEST(SavePrompt, TheTypingStageDrawsTheNameAndTheCursorEightOfSixteenThirtieths) {
    PromptRun run;
    SavePrompt prompt = run.Make(Flow::SaveKind::Snapshot, "AB");
    const Hud::FontView& big = *run.fonts.Big;
    const ScreenView& view = run.Ui.View;
    const std::size_t title = std::string("ENTERNAME").size(); // a space draws no glyph
    struct Case {
        float blink;
        bool shown;
    };
    const Case cases[] = {{0, false}, {7.9f, false}, {8, true}, {15.5f, true}, {16, false}, {24, true},
                          {3e9f, true}};
    for (const Case& c : cases) {
        // The cursor shows at 8, 15.5 and 24 and is hidden at 0, 7.9 and 16; a very large Blink
        // still draws it.
        prompt.Blink = c.blink;
        const auto glyphs = run.Glyphs(prompt);
        // The title's glyphs, the two name letters and, when shown, the cursor.
        ASSERT_EQ(glyphs.size(), title + 2 + (c.shown ? 1 : 0)) << c.blink;
        const float w = static_cast<float>(big.Font.Glyphs['A']->Width);
        // Name glyphs are centred on slots 28 units apart starting at x 202: A at 202, B at 230,
        // and the cursor in the next slot at 258.
        EXPECT_NEAR(glyphs[title].X, view.Offset.X + (202 - w / 2) * view.Scale, 1e-3f);
        EXPECT_NEAR(glyphs[title + 1].X, view.Offset.X + (202 + 28 - w / 2) * view.Scale, 1e-3f);
        if (c.shown) {
            const float u = static_cast<float>(big.Font.Glyphs['_']->Width);
            EXPECT_NEAR(glyphs.back().X, view.Offset.X + (202 + 56 - u / 2) * view.Scale, 1e-3f) << c.blink;
        }
    }
    // The black cover comes first, over the whole canvas.
    run.Ui.Present();
    prompt.Draw();
    const auto quads = Tests::CanvasQuads(*run.Engine.Renderer);
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads.front().Material.Colour, Ui::Black);
    EXPECT_FLOAT_EQ(quads.front().W, run.Engine.Renderer->AspectRatio() * 360);
}

} // namespace
} // namespace Qel::Game::Menu
