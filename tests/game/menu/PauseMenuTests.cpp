// The pause menu on the headless menu context: its pages with and without the owner's quick
// record, the printed lines, closing, the results, and what it draws over the owner's scene.
#include "game/menu/PauseMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/play/hud/FontView.h"
#include "tests/fixtures/CaptureOutput.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/FakeTouch.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
using Qel::Tests::CaptureOutput;

namespace {

using Tests::Scancode::Down;
using Tests::Scancode::Enter;
using Tests::Scancode::Escape;

// One frame at 60 frames a second; every Frame passes it to Update, so timed behaviour advances by
// a sixtieth per call.
constexpr float PauseDt = 1.0f / 60;

// A pause menu whose quick record logs its calls, opened as an owner opens it.
struct PauseRun : Tests::HeadlessUi {
    // Each entry records a callback at the moment it ran: its name, whether the menu was still
    // open, and " cleared" when the rows were already empty, so the order of closing and calling
    // can be checked.
    std::vector<std::string> calls;
    // Read by the quick record's third function whenever a page is built; flipping it only matters
    // once ShowMain runs again.
    bool canLoad = true;
    // The three functions capture this; calls and canLoad are declared before menu, so they are
    // constructed before it and exist whenever it calls back.
    PauseMenu menu{Ui, PauseMenu::Quick{[this] { Called("save"); }, [this] { Called("load"); },
                                        [this] { return canLoad; }}};

    void Called(const std::string& what) {
        // For example, a save callback run after the menu closed and dropped its rows records
        // "save closed cleared"; one run while the menu is open with rows records "save open".
        calls.push_back(what + (menu.Open ? " open" : " closed") + (menu.Items.Rows.empty() ? " cleared" : ""));
    }
    void Open() {
        menu.Open = true;
        // ShowMain builds the main page's rows and asks canLoad afresh; Open is set first, as an
        // owner does.
        menu.ShowMain();
    }
    int Frame(std::initializer_list<int> keys = {}) {
        // Press feeds the keys to Input before Update reads them; the returned value is Update's
        // result: 0, or the codes checked in the Main menu and Quit test.
        Press(keys);
        return menu.Update(PauseDt);
    }
    // Accepts the row of that text.
    int Choose(const std::string& text) {
        // Selects the matching row, the last one if several match; with no match the selection
        // stays where it was and Enter accepts that row.
        for (std::size_t i = 0; i < menu.Items.Rows.size(); ++i)
            if (menu.Items.Rows[i].Text == text) menu.Items.Select(static_cast<int>(i));
        return Frame({Enter});
    }
};

std::vector<std::string> PauseMenuTexts(const MenuItems& items) {
    std::vector<std::string> texts;
    // Disabled rows get " (greyed)", so a single vector comparison checks both the texts and the
    // greyed state.
    for (const MenuItems::Entry& row : items.Rows) texts.push_back(row.Text + (row.Disabled ? " (greyed)" : ""));
    return texts;
}

TEST(PauseMenu, TheMainPageHoldsTheQuickRowsOnlyWithAQuickRecord) {
    struct Case {
        const char* name;
        bool quick, canLoad;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"no quick record", false, true, {"Resume", "Options", "Main menu", "Quit"}},
        {"quick load possible", true, true, {"Resume", "Quick save", "Quick load", "Options", "Main menu", "Quit"}},
        {"quick load impossible", true, false,
         {"Resume", "Quick save", "Quick load (greyed)", "Options", "Main menu", "Quit"}},
    };
    for (const Case& c : cases) {
        Tests::HeadlessUi run;
        std::optional<PauseMenu::Quick> quick;
        // Without a quick record the optional stays empty; the can-load function reads the case by
        // reference, which lives for the whole iteration.
        if (c.quick) quick = PauseMenu::Quick{[] {}, [] {}, [&] { return c.canLoad; }};
        PauseMenu menu(run.Ui, quick);
        // Captured from here, so out holds only what ShowMain prints.
        CaptureOutput out;
        menu.Open = true;
        menu.ShowMain();
        EXPECT_EQ(PauseMenuTexts(menu.Items), c.rows) << c.name;
        EXPECT_EQ(menu.Items.Selected, 0) << c.name;
        EXPECT_FALSE(menu.Items.BackAction) << c.name << ": the main page has no back action";
        // The printed line joins the plain row texts with " | ", so a greyed row prints like any
        // other, e.g. "Menu: Resume | Options | Main menu | Quit".
        std::string menuLine = "Menu: ";
        for (std::size_t i = 0; i < menu.Items.Rows.size(); ++i)
            menuLine += (i > 0 ? " | " : "") + menu.Items.Rows[i].Text;
        // The hint line follows in every case, even without a quick record, and names the default
        // keys.
        EXPECT_EQ(out.Text(), menuLine + "\nHint: Quick save: F2   Quick load: F9\n") << c.name;
    }
}

TEST(PauseMenu, TheHintNamesTheBoundKeysOrADash) {
    Engine::Input input;
    // A fresh Input carries the default bindings.
    EXPECT_EQ(PauseMenu::KeysHint(input), "Quick save: F2   Quick load: F9");
    input.Unbind(Engine::Key::QuickLoad);
    ASSERT_TRUE(input.Bind(Engine::Key::QuickSave, "Right mouse"));
    // An unbound action shows "-", and an action bound to a mouse button shows that button's name.
    EXPECT_EQ(PauseMenu::KeysHint(input), "Quick save: Right mouse   Quick load: -");
}

TEST(PauseMenu, AGreyedQuickLoadIsSkippedUntilTheMenuIsRebuilt) {
    PauseRun run;
    run.canLoad = false;
    run.Open();
    // Down from Resume lands on Quick save, index 1.
    run.Frame({Down});
    EXPECT_EQ(run.menu.Items.Selected, 1); // Quick save
    run.canLoad = true;
    // canLoad is now true, but the row built earlier is still disabled, so Down from 1 jumps to
    // Options at 3.
    run.Frame({Down});
    EXPECT_EQ(run.menu.Items.Selected, 3) << "the greyed Quick load is skipped";
    EXPECT_TRUE(run.menu.Items.Rows[2].Disabled) << "it stays greyed while the page lives";
    run.Open();
    EXPECT_FALSE(run.menu.Items.Rows[2].Disabled) << "a rebuilt page asks again";
}

TEST(PauseMenu, AQuickRowClosesTheMenuBeforeItsCallback) {
    PauseRun run;
    run.Open();
    // A quick row returns 0 and closes the menu; the logged calls below show that both callbacks
    // saw the menu closed with its rows gone.
    EXPECT_EQ(run.Choose("Quick save"), 0);
    EXPECT_FALSE(run.menu.Open);
    run.Open();
    EXPECT_EQ(run.Choose("Quick load"), 0);
    EXPECT_FALSE(run.menu.Open);
    EXPECT_EQ(run.calls, (std::vector<std::string>{"save closed cleared", "load closed cleared"}));
}

TEST(PauseMenu, ResumeAndBackOnTheMainPageCloseIt) {
    PauseRun run;
    run.Open();
    // A frame without keys keeps the main page open; Escape there closes it just as Resume does.
    EXPECT_EQ(run.Frame(), 0);
    EXPECT_TRUE(run.menu.Open);
    EXPECT_EQ(run.Frame({Escape}), 0);
    EXPECT_FALSE(run.menu.Open);
    EXPECT_TRUE(run.menu.Items.Rows.empty()) << "the rows go with the menu";

    run.Open();
    EXPECT_EQ(run.Choose("Resume"), 0);
    EXPECT_FALSE(run.menu.Open);
    EXPECT_TRUE(run.menu.Items.Rows.empty());
    EXPECT_TRUE(run.calls.empty());
}

TEST(PauseMenu, BackOnTheOptionsReturnsToTheListAndFromThereToTheMainPage) {
    PauseRun run;
    run.Open();
    // Options swaps in the options list, which has a back action, unlike the main page.
    run.Choose("Options");
    EXPECT_TRUE(run.menu.InOptions);
    EXPECT_TRUE(run.menu.Items.BackAction);
    EXPECT_EQ(run.menu.Items.Rows.front().Text, "Display") << "the options list";
    EXPECT_EQ(run.menu.Items.Rows.back().Text, "Back");
    // Back on an options page returns to the options list.
    run.Choose("Display");
    EXPECT_TRUE(run.menu.InOptions);
    // The first Escape leaves the Display page for the list, and the second leaves the list for
    // the main page; neither closes the menu.
    EXPECT_EQ(run.Frame({Escape}), 0);
    EXPECT_TRUE(run.menu.Open);
    EXPECT_EQ(run.menu.Items.Rows.front().Text, "Display");
    EXPECT_EQ(run.Frame({Escape}), 0);
    EXPECT_TRUE(run.menu.Open) << "Back on an options page does not resume";
    EXPECT_FALSE(run.menu.InOptions);
    EXPECT_EQ(run.menu.Items.Rows.front().Text, "Resume");
    // The "Back" row does the same.
    run.Choose("Options");
    run.Choose("Back");
    EXPECT_TRUE(run.menu.Open);
    EXPECT_FALSE(run.menu.InOptions);
}

TEST(PauseMenu, MainMenuAndQuitGiveTheirResultsWhileTheMenuStaysOpen) {
    // Main menu returns 2 and Quit returns 1. The menu stays open, the result repeats on later
    // frames, and even the closing Escape frame still returns it.
    for (const auto& [row, result] : {std::pair{"Main menu", 2}, std::pair{"Quit", 1}}) {
        PauseRun run;
        run.Open();
        EXPECT_EQ(run.Choose(row), result) << row;
        EXPECT_TRUE(run.menu.Open) << row << ": the owner reacts to the result";
        EXPECT_EQ(run.Frame(), result) << row << ": the result stays";
        EXPECT_EQ(run.Frame({Escape}), result) << row;
        EXPECT_FALSE(run.menu.Open);
    }
}

TEST(PauseMenu, TheShadeCoversTheCanvasAndTheHintStandsOnItsBaseline) {
    PauseRun run;
    run.Open();
    run.Ui.Present();
    run.Frame();
    // The first quad is the shade: untextured, in PauseMenu::Shade, starting at the origin and
    // covering the full canvas height of 360 and the width the aspect ratio gives, e.g. 640 at
    // 16:9.
    const auto quads = Tests::CanvasQuads(*run.Engine.Renderer);
    ASSERT_FALSE(quads.empty());
    const Tests::CanvasQuad& shade = quads.front();
    EXPECT_EQ(shade.Material.Texture, -1);
    EXPECT_EQ(shade.Material.Colour, PauseMenu::Shade);
    EXPECT_FLOAT_EQ(shade.X, 0);
    EXPECT_FLOAT_EQ(shade.Y, 0);
    EXPECT_FLOAT_EQ(shade.W, run.Engine.Renderer->AspectRatio() * 360);
    EXPECT_FLOAT_EQ(shade.H, 360);

    const Hud::FontView& small = *run.menu.Fonts.Small;
    const auto hint = Tests::WithTexture(quads, small.AtlasTexture);
    const std::string text = PauseMenu::KeysHint(run.Input);
    ASSERT_FALSE(hint.empty());
    const ScreenView& view = run.Ui.View;
    // The hint is centred on the 600-unit page and rounded to a whole unit. A text 201 units wide
    // starts at nearbyint(199.5), which is 200 under the default rounding, and then maps through
    // the view's offset and scale.
    const float x = std::nearbyint((600 - static_cast<float>(small.Font.Width(text))) * 0.5f);
    EXPECT_NEAR(hint.front().X, view.Offset.X + x * view.Scale, 1e-3f);
    const auto& glyph = *small.Font.Glyphs[static_cast<std::uint8_t>(text[0])];
    // The first glyph's top plus its scaled ascent lands on the baseline at y 345 of the page.
    EXPECT_NEAR(hint.front().Y + static_cast<float>(glyph.Ascent) * view.Scale, view.Offset.Y + 345 * view.Scale,
                1e-3f);
    EXPECT_FALSE(Tests::WithTexture(quads, run.menu.Fonts.Big->AtlasTexture).empty()) << "the rows";

    // No hint in the options or with touch controls.
    run.Choose("Options");
    run.Ui.Present();
    run.Frame();
    // Inside the options, no small-font quad is drawn.
    EXPECT_TRUE(Tests::WithTexture(Tests::CanvasQuads(*run.Engine.Renderer), small.AtlasTexture).empty());
    run.Frame({Escape});
    Tests::FakeTouch touch;
    // The fake touch device makes the headless window report touch for this frame; it is detached
    // before the check, so later frames see none.
    run.Engine.Window.SetHeadlessTouch(&touch, 0);
    run.Ui.Present();
    run.Frame();
    run.Engine.Window.SetHeadlessTouch(nullptr, 0);
    EXPECT_TRUE(Tests::WithTexture(Tests::CanvasQuads(*run.Engine.Renderer), small.AtlasTexture).empty());
}

TEST(PauseMenu, QuickRecordsCompareAndPrintWithoutTheirCallbacks) {
    const PauseMenu::Quick a{[] {}, nullptr, nullptr};
    // Equality and ToString ignore the callbacks, so a record with only a save callback equals an
    // empty one and prints "Quick { }".
    EXPECT_EQ(a, PauseMenu::Quick{});
    EXPECT_EQ(a.ToString(), "Quick { }");
}

} // namespace
} // namespace Qel::Game::Menu
