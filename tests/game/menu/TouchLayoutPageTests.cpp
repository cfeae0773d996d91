// The touch-layout page on the headless menu context (a 1280 x 960 window without a known
// density): opened from the options as the command line asks, driven by the menu keys and the
// pointer, saving to "settings.cfg", its "Touch layout" lines, its drawing on NullGpu and a
// frame dump.
#include "game/menu/TouchLayoutPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/render/Renderer.h"
#include "game/menu/Fonts.h"
#include "game/menu/MenuItems.h"
#include "game/play/hud/FontView.h"
#include "game/play/hud/TouchView.h"
#include "tests/fixtures/CaptureOutput.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
using Qel::Tests::CaptureOutput;

namespace {

namespace fs = std::filesystem;
using Engine::MouseButton;
using Engine::RectF;
using Engine::TouchPart;
using Engine::TouchPlace;
using Engine::Vector2;
using Hud::TouchView;
using Tests::CanvasQuad;
using namespace Tests::Scancode;

constexpr float PageDt = 1.0f / 60;
const std::string Labels = "Touch layout: FIRE | JUMP | USE | SNIPE | ITEM | + | - | || | MOVE\n";

Vector2 CentreOf(const RectF& r) {
    return {r.X + r.Width / 2, r.Y + r.Height / 2};
}

// The menu context with its fonts; the page runs inside the widget or on its own.
struct Touch : Tests::HeadlessUi {
    Fonts fonts{*Engine.Renderer, Ui.Texts, nullptr, nullptr};
    TouchView view{*Engine.Renderer, *fonts.Small};
    MenuItems items{Ui, fonts, 1.0f};
    std::unique_ptr<TouchLayoutPage> page; // a page on its own
    int backs = 0;

    // Opens a page of its own; what it printed.
    std::string Open() {
        CaptureOutput out;
        page = std::make_unique<TouchLayoutPage>(Ui, view, [this] { ++backs; });
        return out.Text();
    }
    TouchEditor& Editor() { return page ? page->Editor : items.TouchPage->Editor; }
    // One frame of the input so far; what it printed.
    std::string Frame() {
        CaptureOutput out;
        if (page) {
            page->Update();
        } else {
            Ui.View.Layout(ScreenView::Fit::Whole);
            items.Update(PageDt);
        }
        return out.Text();
    }
    std::string Key(int scancode) {
        Press({scancode});
        return Frame();
    }
    std::string Pointer(Vector2 p, std::optional<bool> left) {
        Input.BeginFrame();
        Input.PointerPosition = p;
        Input.PointerMoved = true;
        if (left) Input.SetButton(MouseButton::Left, *left);
        return Frame();
    }
    std::string Click(Vector2 p) {
        std::string out = Pointer(p, true);
        return out + Pointer(p, false);
    }
    std::string SettingsFile() const {
        const fs::path file = User.Path() / "settings.cfg";
        if (!fs::is_regular_file(file)) return {};
        const auto bytes = Engine::ReadAllBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }
    // Selects the widget's row of that text and accepts it.
    std::string Accept(const std::string& text) {
        for (std::size_t i = 0; i < items.Rows.size(); ++i)
            if (items.Rows[i].Text == text) {
                items.Select(static_cast<int>(i));
                return Key(Enter);
            }
        ADD_FAILURE() << "no row " << text;
        return {};
    }
};

TEST(TouchLayoutPage, OpenedAsTheCommandLineAsksItEditsByPointerAndSavesOnDone) {
    Touch t;
    t.Ui.TouchLayoutAsked = true;
    // Jump stored at the bottom in the middle, under the tool bar at the bottom edge.
    t.Settings.touch[TouchPart::Jump] = TouchPlace{Engine::Across::Left, 0.45f, Engine::Along::Bottom, 0, 11, 11};
    {
        CaptureOutput quiet;
        t.items.ShowOptions([] {});
    }
    EXPECT_EQ(t.Accept("Touch"), "Menu: Touch opacity: 100% | Edit touch layout | Back\n");
    EXPECT_EQ(t.Accept("Edit touch layout"), Labels) << "no Menu: line";
    ASSERT_TRUE(t.items.TouchPage);

    // Fire dragged to the top: the bar goes to the bottom over Jump until the button is let go.
    const Vector2 fire = CentreOf(t.Editor().Rectangles.at(TouchPart::Fire));
    t.Pointer(fire, true);
    EXPECT_EQ(t.Editor().Selection, TouchPart::Fire);
    t.Pointer({640, 100}, std::nullopt);
    EXPECT_FLOAT_EQ(t.Editor().Rectangles.at(TouchPart::Fire).Y, 100 - 72.0f);
    EXPECT_TRUE(t.Editor().ToolsAtBottom);
    EXPECT_TRUE(t.Editor().CoversButton());
    t.Pointer({640, 100}, false);
    EXPECT_FALSE(t.Editor().CoversButton());
    EXPECT_TRUE(t.Editor().FixedRow);
    EXPECT_EQ(t.Editor().DragMode, 0);

    // A headless frame dump of the page.
    t.items.Draw();
    const fs::path dump = t.User.Path() / "touch.bmp";
    t.Ui.Present(dump);
    const auto bmp = Engine::ReadAllBytes(dump);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');

    const RectF done = t.Editor().Tools.back().Rect;
    const RectF placed = t.Editor().Rectangles.at(TouchPart::Fire);
    EXPECT_EQ(t.Click(CentreOf(done)), "Touch layout saved: Fire | Jump\nMenu: Touch opacity: 100% | Edit touch layout | Back\n");
    EXPECT_FALSE(t.items.TouchPage) << "closed";
    const std::string file = t.SettingsFile();
    const TouchPlace fire2 = Engine::TouchLayout::PlaceOf(placed, {1280, 960}, {0, 0, 1280, 960}, 0);
    EXPECT_NE(file.find("touch.Fire=" + fire2.ToString() + "\n"), std::string::npos) << file;
    EXPECT_NE(file.find("touch.Jump=Left,0.45,Bottom,0,11,11\n"), std::string::npos) << file;
    EXPECT_EQ(t.Settings.touch.size(), 2u);
}

TEST(TouchLayoutPage, KeysSelectResizeResetSaveAndAsk) {
    struct Case {
        const char* name;
        bool storedFire;
        std::vector<int> keys;
        std::vector<std::string> printed; // by each key's frame
        int backs;
        std::size_t savedParts; // the settings' touch places afterwards
        bool written;           // "settings.cfg" was written
    };
    const std::string asked = "Touch layout: DISCARD CHANGES?\n";
    const Case cases[] = {
        {"Accept while editing saves", false, {Enter}, {"Touch layout saved: \n"}, 1, 0, true},
        {"Back without a change leaves", false, {Down, Escape}, {"", ""}, 1, 0, false},
        {"Back after a change asks once, Back again edits on", false, {Down, Right, Escape, Escape, Right},
         {"", "", asked, "", ""}, 0, 0, false},
        {"Accept while confirming leaves unsaved", false, {Up, Left, Escape, Enter}, {"", "", asked, ""}, 1, 0,
         false},
        {"Down and Right grow Fire, then Accept saves it", false, {Down, Right, Enter},
         {"", "", "Touch layout saved: Fire\n"}, 1, 1, true},
        {"Delete restores the defaults, saved as no places", true, {Delete, Enter}, {"", "Touch layout saved: \n"},
         1, 0, true},
        {"Delete of a stored layout is a change", true, {Delete, Escape}, {"", asked}, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Touch t;
        if (c.storedFire)
            t.Settings.touch[TouchPart::Fire] = TouchPlace{Engine::Across::Right, 0.1f, Engine::Along::Bottom, 0.2f, 9, 9};
        EXPECT_EQ(t.Open(), Labels);
        for (std::size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(t.Key(c.keys[i]), c.printed[i]) << "key " << i;
        EXPECT_EQ(t.backs, c.backs);
        EXPECT_EQ(t.Settings.touch.size(), c.savedParts);
        EXPECT_EQ(!t.SettingsFile().empty(), c.written);
    }
}

TEST(TouchLayoutPage, AFailedSaveIsReportedAndThePageStillCloses) {
    Touch t;
    fs::create_directories(t.User.Path() / "settings.cfg"); // a folder takes the file's path
    t.Open();
    Tests::CaptureErrors errors;
    t.Key(Enter);
    EXPECT_EQ(errors.Text().rfind("Settings not saved: ", 0), 0u) << errors.Text();
    EXPECT_EQ(t.backs, 1);
}

TEST(TouchLayoutPage, TheWidgetKeepsThePageItsBackCallbackReleasesAlive) {
    Touch t;
    {
        CaptureOutput quiet;
        t.items.ShowTouchLayout([&t] { t.items.ClearPage(); }); // drops the page that runs it
    }
    t.Key(Escape);
    EXPECT_FALSE(t.items.TouchPage);
}

// One shape the page should have filled: its rectangle and colour.
struct Fill {
    RectF rect;
    Engine::Vector4 colour;
};

TEST(TouchLayoutPage, DrawsTheControlsLastToFirstWithShadesHandleToolsAndCaptions) {
    Touch t;
    t.Open();
    TouchEditor& e = t.page->Editor;
    e.Change(TouchPart::Jump, e.Rectangles.at(TouchPart::Fire)); // Fire and Jump overlap
    e.Select(1);
    e.Select(1);
    e.Select(1); // Use
    t.view.Labels.clear();
    t.page->Draw();

    const std::vector<CanvasQuad> quads = Tests::CanvasQuads(*t.Engine.Renderer);
    ASSERT_FALSE(quads.empty());
    const float aspect = t.Engine.Renderer->AspectRatio();
    EXPECT_EQ(quads[0].Material.Colour, TouchLayoutPage::Colour);
    EXPECT_NEAR(quads[0].W, aspect * 360, 1e-3f);
    EXPECT_NEAR(quads[0].H, 360, 1e-3f);

    std::vector<Fill> want;
    for (int i = static_cast<int>(TouchPart::Stick); i >= 0; --i) {
        const auto part = static_cast<TouchPart>(i);
        const Engine::Vector4 colour = part == TouchPart::Fire || part == TouchPart::Jump ? TouchView::OverlapFill
                                       : part == TouchPart::Use                          ? TouchView::SelectedFill
                                                                                         : TouchView::NormalFill;
        want.push_back({e.Rectangles.at(part), colour});
    }
    want.push_back({*e.Handle(), TouchView::PressedFill});
    for (const auto& tool : e.Tools) want.push_back({tool.Rect, TouchView::PressedFill});
    // Every shape starts at its rectangle's top-left corner; its slices share its colour.
    const std::vector<CanvasQuad> fills = Tests::WithTexture(quads, t.view.FillMask);
    std::size_t shape = 0;
    for (std::size_t i = 0; i < fills.size(); ++i) {
        if (shape < want.size()) {
            const auto r = t.view.Canvas(want[shape].rect);
            if (std::abs(fills[i].X - r.X) < 1e-3f && std::abs(fills[i].Y - r.Y) < 1e-3f) {
                EXPECT_EQ(fills[i].Material.Colour, want[shape].colour) << "shape " << shape;
                ++shape;
                continue;
            }
        }
        ASSERT_GT(shape, 0u);
        EXPECT_EQ(fills[i].Material.Colour, want[shape - 1].colour) << "a slice of shape " << shape - 1;
    }
    EXPECT_EQ(shape, want.size()) << "shapes found in order";

    // "LOOK" in the free space right of the stick, halfway down; the overlap caption.
    EXPECT_TRUE(t.view.Labels.contains("LOOK"));
    EXPECT_TRUE(t.view.Labels.contains("RED BUTTONS OVERLAP: ONE TOUCH PRESSES BOTH"));
    EXPECT_FALSE(t.view.Labels.contains("DRAG TO MOVE - HANDLE OR +/- TO RESIZE"));
    const auto glyphs = Tests::WithTexture(quads, t.fonts.Small->AtlasTexture);
    const std::size_t labelGlyphs = std::string("MOVE||-+ITEMSNIPEUSEJUMPFIRE").size();
    ASSERT_GE(glyphs.size(), labelGlyphs + 4);
    const RectF stick = e.Rectangles.at(TouchPart::Stick);
    const float factor = 360.0f / 960.0f;
    for (std::size_t i = labelGlyphs; i < labelGlyphs + 4; ++i) {
        EXPECT_GT(glyphs[i].X, (stick.X + stick.Width) * factor);
        EXPECT_LT(glyphs[i].X + glyphs[i].W, 1280 * factor);
        EXPECT_NEAR(glyphs[i].Y + glyphs[i].H / 2, 180, 10);
    }

    // Without an overlap the hint; while confirming a second darkening, the question, no LOOK.
    t.Ui.Present();
    e.Use(TouchEditor::Tool::Reset);
    t.view.Labels.clear();
    t.page->Draw();
    EXPECT_TRUE(t.view.Labels.contains("DRAG TO MOVE - HANDLE OR +/- TO RESIZE"));
    t.Ui.Present();
    e.Select(1);
    e.Grow(1);
    e.Cancel();
    ASSERT_TRUE(e.Confirming);
    t.view.Labels.clear();
    t.page->Draw();
    EXPECT_TRUE(t.view.Labels.contains("DISCARD CHANGES?"));
    EXPECT_FALSE(t.view.Labels.contains("LOOK"));
    int darkenings = 0;
    for (const CanvasQuad& q : Tests::CanvasQuads(*t.Engine.Renderer))
        if (q.Material.Colour == TouchLayoutPage::Colour) ++darkenings;
    EXPECT_EQ(darkenings, 2);
}

} // namespace
} // namespace Qel::Game::Menu
