// The touch-layout editor's model in a 1280 x 720 window without a known density (one
// millimetre is 720 x 0.15 / 11 window units): selection, resizing, growing, the question
// before discarding changes, the tool bar's moves off the buttons, resetting, and windows too
// small for the handle.
#include "game/menu/TouchEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace Qel::Game::Menu {
namespace {

using Engine::RectF;
using Engine::TouchLayout;
using Engine::TouchPart;
using Engine::TouchPlace;
using Engine::Vector2;
using Outcome = TouchEditor::Outcome;
using Tool = TouchEditor::Tool;

// Runs each editing scenario on a freshly measured editor for a 1280 x 720 window whose safe area
// is the whole window, then checks rectangles, tools and outcomes against numbers worked out from
// the millimetre unit. The table test pairs an action, which drives the editor through Select,
// Press, Drag, Grow, Change, Cancel or Use and returns an outcome, with a check that reads the
// editor left behind. Untouched parts are compared with TouchLayout's default areas, and positions
// are compared within a thousandth of a unit. Separate tests cover stored places, degenerate
// windows and measuring again.
constexpr Vector2 Size{1280, 720};
constexpr RectF Whole{0, 0, 1280, 720};
// About 9.82 units; eleven of them are exactly 108 units, the side of the default Fire seen in the
// cases below.
const float Mm = 720 * 0.15f / 11.0f;
const float BarHeight = 9 * Mm; // the tool bar fits the width: one tool unit is a millimetre
// Top of a tool bar sitting 2 mm above the bottom edge: 720 - 11 Mm, which is 612 up to float
// rounding.
const float BottomBar = 720 - 2 * Mm - BarHeight;

// Measure fits the stored places and the defaults to the window; the tests read Rectangles and
// Tools only after it.
TouchEditor Measured(TouchEditor::PlaceTable stored = {}) {
    TouchEditor editor(std::move(stored));
    editor.Measure(Size, Whole, 0);
    return editor;
}

Vector2 Centre(const RectF& r) {
    return {r.X + r.Width / 2, r.Y + r.Height / 2};
}

RectF Default(TouchPart part) {
    return TouchLayout::DefaultArea(part, Size, Whole, 0);
}

// Walks the parts from 0 through Stick, so any enumerator after Stick goes unchecked; at() throws
// if the editor has no rectangle for a part.
bool AllDefault(const TouchEditor& e) {
    for (int i = 0; i <= static_cast<int>(TouchPart::Stick); ++i) {
        const auto part = static_cast<TouchPart>(i);
        if (!(e.Rectangles.at(part) == Default(part))) return false;
    }
    return true;
}

std::vector<Tool> ToolsOf(const TouchEditor& e) {
    std::vector<Tool> tools;
    for (const auto& t : e.Tools) tools.push_back(t.Tool);
    return tools;
}

// Expected positions are products of a float millimetre, so exact comparison would fail on
// rounding.
void TouchEditorExpectRect(const RectF& got, RectF want) {
    EXPECT_NEAR(got.X, want.X, 1e-3f);
    EXPECT_NEAR(got.Y, want.Y, 1e-3f);
    EXPECT_NEAR(got.Width, want.Width, 1e-3f);
    EXPECT_NEAR(got.Height, want.Height, 1e-3f);
}

// Drags Fire by the pointer to the top of the screen in the middle and lets go (the page's
// release runs AvoidButtons).
Outcome DragFireToTheTop(TouchEditor& e) {
    // Pressing Fire's centre selects it for a move, and the drag puts its centre on the pointer,
    // so a 108-unit Fire lands at (640 - 54, 84 - 54).
    e.Press(Centre(e.Rectangles.at(TouchPart::Fire)));
    e.Drag({640, 84}); // Fire at (586, 30)
    // The bar's side is already chosen during the drag, before AvoidButtons runs.
    EXPECT_TRUE(e.ToolsAtBottom) << "dragged into the upper half";
    e.AvoidButtons();
    // Returns Stay so the helper can stand as a case's action.
    return Outcome::Stay;
}

TEST(TouchEditor, EdgeCasesOfEditing) {
    const TouchEditor::PlaceTable storedFire{{TouchPart::Fire, TouchPlace{Engine::Across::Right, 0.1f,
                                                                          Engine::Along::Bottom, 0.2f, 7, 7}}};
    // stored seeds the editor's places; the outcome act returns is handed to check along with the
    // editor.
    struct Case {
        const char* name;
        TouchEditor::PlaceTable stored;
        std::function<Outcome(TouchEditor&)> act;
        std::function<void(const TouchEditor&, Outcome)> check;
    };
    const Case cases[] = {
        {"select from nothing forward", {},
         [](TouchEditor& e) {
             e.Select(1);
             return Outcome::Stay;
         },
         [](const TouchEditor& e, Outcome) {
             EXPECT_TRUE(e.HasSelection);
             EXPECT_EQ(e.Selection, TouchPart::Fire);
         }},
        {"select from nothing backward", {},
         [](TouchEditor& e) {
             e.Select(-1);
             return Outcome::Stay;
         },
         [](const TouchEditor& e, Outcome) { EXPECT_EQ(e.Selection, TouchPart::Stick); }},
        {"select wraps from the stick", {},
         [](TouchEditor& e) {
             e.Select(-1);
             e.Select(1);
             return Outcome::Stay;
         },
         [](const TouchEditor& e, Outcome) { EXPECT_EQ(e.Selection, TouchPart::Fire); }},
        {"a button resized by its handle stays square", {},
         [](TouchEditor& e) {
             e.Press(Centre(e.Rectangles.at(TouchPart::Fire)));
             // Fire lies right of and below the middle: the handle sits on its top-left corner.
             const RectF handle = *e.Handle();
             // Default Fire is 108 square at (1154, 468), so the 7 mm handle is centred on that
             // top-left corner.
             TouchEditorExpectRect(handle, {1154 - 3.5f * Mm, 468 - 3.5f * Mm, 7 * Mm, 7 * Mm});
             e.Press(Centre(handle));
             // The bottom-right corner (1262, 576) stays put; the pointer sits exactly on the
             // moving corner, so moving it to (1112, 456) asks for 150 x 120.
             e.Drag({1262 - 150, 576 - 120}); // 150 wide, 120 tall from the fixed corner
             return Outcome::Stay;
         },
         [](const TouchEditor& e, Outcome) {
             // DragMode 2 is the mode this test expects while the handle is being dragged.
             EXPECT_EQ(e.DragMode, 2);
             // A button takes the larger side, 150, and keeps its bottom-right corner, so Y is 576
             // - 150 = 426.
             TouchEditorExpectRect(e.Rectangles.at(TouchPart::Fire), {1112, 426, 150, 150});
             EXPECT_TRUE(e.Changed());
         }},
        {"the stick resizes to any shape", {},
         [](TouchEditor& e) {
             e.Press({100, 360});
             // Left of the middle and not below it: the handle faces the bottom right, held in
             // the bounds.
             const RectF handle = *e.Handle();
             // The handle is centred on the corner (512, 720) across, but moved up 7 mm so it
             // stays inside the window.
             TouchEditorExpectRect(handle, {512 - 3.5f * Mm, 720 - 10.5f * Mm, 7 * Mm, 7 * Mm});
             const Vector2 p = Centre(handle);
             e.Press(p);
             // Keeping the pointer's offset from the corner lands the corner itself on (400, 500),
             // while the top-left corner (0, 0) stays.
             e.Drag(Vector2{400, 500} - (Vector2{512, 720} - p));
             return Outcome::Stay;
         },
         [](const TouchEditor& e, Outcome) {
             EXPECT_EQ(e.Selection, TouchPart::Stick);
             TouchEditorExpectRect(e.Rectangles.at(TouchPart::Stick), {0, 0, 400, 500});
         }},
        {"grow by a tenth of the larger side", {},
         [](TouchEditor& e) {
             e.Select(1);
             e.Grow(1);
             return Outcome::Stay;
         },
         [](const TouchEditor& e, Outcome) {
             // The default 108 grows by 10.8 to 118.8 about the same centre (1208, 522).
             TouchEditorExpectRect(e.Rectangles.at(TouchPart::Fire), {1148.6f, 462.6f, 118.8f, 118.8f});
         }},
        {"grow by at least a millimetre", storedFire,
         [](TouchEditor& e) {
             // The stored place's size is 7 mm.
             EXPECT_NEAR(e.Rectangles.at(TouchPart::Fire).Width, 7 * Mm, 1e-3f) << "the smallest button";
             e.Select(1);
             e.Grow(1);
             return Outcome::Stay;
         },
         [](const TouchEditor& e, Outcome) {
             const RectF r = e.Rectangles.at(TouchPart::Fire);
             // A tenth of 7 mm is 0.7 mm, below the one-millimetre floor, so the side becomes 8
             // mm.
             EXPECT_NEAR(r.Width, 8 * Mm, 1e-3f);
             EXPECT_NEAR(r.Height, 8 * Mm, 1e-3f);
         }},
        {"back without a change leaves", {}, [](TouchEditor& e) { return e.Cancel(); },
         [](const TouchEditor& e, Outcome o) {
             EXPECT_EQ(o, Outcome::Leave);
             EXPECT_FALSE(e.Confirming);
         }},
        {"back after a change asks in the middle", {},
         [](TouchEditor& e) {
             e.Select(1);
             e.Grow(1);
             return e.Cancel();
         },
         [](const TouchEditor& e, Outcome o) {
             EXPECT_EQ(o, Outcome::Stay);
             EXPECT_TRUE(e.Confirming);
             // Asking replaces the editing tools with exactly the two answers.
             EXPECT_EQ(ToolsOf(e), (std::vector<Tool>{Tool::Discard, Tool::Keep}));
             const Vector2 c = Centre(e.ToolsArea());
             // The answers are centred in the window, not on the bar's edge.
             EXPECT_NEAR(c.X, 640, 1e-3f);
             EXPECT_NEAR(c.Y, 360, 1e-3f);
             EXPECT_NEAR(e.Tools[1].Rect.Width, 36 * Mm, 1e-3f) << "KEEP EDITING is 4 tool units wide";
             EXPECT_LT(e.CaptionRect.Y + e.CaptionRect.Height, e.Tools[0].Rect.Y) << "the question above";
         }},
        {"back again returns to editing", {},
         [](TouchEditor& e) {
             e.Select(1);
             e.Grow(1);
             e.Cancel();
             return e.Cancel();
         },
         [](const TouchEditor& e, Outcome o) {
             EXPECT_EQ(o, Outcome::Stay);
             EXPECT_FALSE(e.Confirming);
             EXPECT_EQ(ToolsOf(e), TouchEditor::EditingSet());
             EXPECT_TRUE(e.Changed());
         }},
        {"KEEP EDITING returns to editing and DISCARD leaves", {},
         [](TouchEditor& e) {
             e.Select(1);
             e.Grow(1);
             e.Cancel();
             // Tools[1] is Keep, as the order checked above shows; pressing it closes the question
             // without leaving.
             EXPECT_EQ(e.Press(Centre(e.Tools[1].Rect)), Outcome::Stay);
             EXPECT_FALSE(e.Confirming);
             e.Cancel();
             // The grown Fire is still a change, so Cancel asks again, and Tools[0], Discard,
             // leaves.
             return e.Press(Centre(e.Tools[0].Rect));
         },
         [](const TouchEditor&, Outcome o) { EXPECT_EQ(o, Outcome::Leave); }},
        {"pressing a control while confirming does nothing", {},
         [](TouchEditor& e) {
             e.Select(-1);
             e.Grow(1);
             e.Cancel();
             return e.Press(Centre(e.Rectangles.at(TouchPart::Fire)));
         },
         [](const TouchEditor& e, Outcome o) {
             EXPECT_EQ(o, Outcome::Stay);
             // Stick was selected going backward; the press on Fire neither selects it nor starts
             // a drag.
             EXPECT_EQ(e.Selection, TouchPart::Stick);
             EXPECT_EQ(e.DragMode, 0);
         }},
        {"DONE saves", {},
         [](TouchEditor& e) {
             // Done is found by its tool, not by its index in the bar.
             for (const auto& t : e.Tools)
                 if (t.Tool == Tool::Done) return e.Press(Centre(t.Rect));
             return Outcome::Stay;
         },
         [](const TouchEditor&, Outcome o) { EXPECT_EQ(o, Outcome::Save); }},
        {"a control dragged to the top half sends the tool bar to the bottom", {}, DragFireToTheTop,
         [](const TouchEditor& e, Outcome) {
             TouchEditorExpectRect(e.Rectangles.at(TouchPart::Fire), {586, 30, 108, 108});
             EXPECT_TRUE(e.ToolsAtBottom);
             EXPECT_FALSE(e.FixedRow);
             // With no button in the way, the bar sits at its bottom edge rather than on a fixed
             // row.
             EXPECT_NEAR(e.Tools[0].Rect.Y, BottomBar, 1e-3f);
             EXPECT_LT(e.CaptionRect.Y, BottomBar) << "the caption above a bar in the lower half";
         }},
        {"covering a button at the bottom, the bar takes the nearest free row", {},
         [](TouchEditor& e) {
             // Jump's top at 612 is exactly BottomBar's top, so the bar's usual bottom place is
             // blocked.
             e.Change(TouchPart::Jump, {600, 612, 108, 108}); // under every placement
             return DragFireToTheTop(e);
         },
         [](const TouchEditor& e, Outcome) {
             EXPECT_FALSE(e.CoversButton());
             EXPECT_TRUE(e.FixedRow);
             EXPECT_EQ(e.Placement, TouchEditor::Across::Centre);
             // Rows step by 2 mm; row 26 ends at about 510.5 + 88.4 = 598.9, above Jump's top at
             // 612, while row 27 would end near 618.5.
             EXPECT_FLOAT_EQ(e.Tools[0].Rect.Y, 2 * Mm * 26) << "the lowest row above Jump";
         }},
        {"a row free only on the left", {},
         [](TouchEditor& e) {
             e.Change(TouchPart::Jump, {1000, 612, 108, 108});
             return DragFireToTheTop(e);
         },
         [](const TouchEditor& e, Outcome) {
             EXPECT_FALSE(e.CoversButton());
             EXPECT_EQ(e.Placement, TouchEditor::Across::Left);
             // Row 31, at about 608.7, is the last 2 mm step not below 612; Jump at x 1000 to 1108
             // leaves the left end of that row free.
             EXPECT_FLOAT_EQ(e.Tools[0].Rect.Y, 2 * Mm * 31) << "the row nearest the bottom edge";
             EXPECT_NEAR(e.Tools[0].Rect.X, 2 * Mm, 1e-3f);
         }},
        {"a row free only on the right", {},
         [](TouchEditor& e) {
             // Jump at x 160 to 268 sits under the left and centred bars on the low rows, leaving
             // only the right end free.
             e.Change(TouchPart::Jump, {160, 612, 108, 108});
             return DragFireToTheTop(e);
         },
         [](const TouchEditor& e, Outcome) {
             EXPECT_FALSE(e.CoversButton());
             EXPECT_EQ(e.Placement, TouchEditor::Across::Right);
             EXPECT_FLOAT_EQ(e.Tools[0].Rect.Y, 2 * Mm * 31);
             const RectF last = e.Tools.back().Rect;
             // The right-hand bar keeps a 2 mm margin from the window's right edge.
             EXPECT_NEAR(last.X + last.Width, 1280 - 2 * Mm, 1e-3f);
         }},
        {"with no free row the bar goes back to its edge", {},
         [](TouchEditor& e) {
             // A column of the largest buttons from top to bottom across every placement.
             e.Change(TouchPart::Jump, {550, 0, 245, 245});
             e.Change(TouchPart::Use, {550, 240, 245, 245});
             e.Change(TouchPart::Sniper, {550, 475, 245, 245});
             // Without a drag the bar starts at the top, and AvoidButtons alone must look for a
             // row.
             e.AvoidButtons();
             return Outcome::Stay;
         },
         [](const TouchEditor& e, Outcome) {
             EXPECT_TRUE(e.CoversButton());
             EXPECT_FALSE(e.ToolsAtBottom);
             EXPECT_FALSE(e.FixedRow);
             EXPECT_EQ(e.Placement, TouchEditor::Across::Centre);
             // Falling back, the bar returns to its 2 mm top margin even though it covers Jump.
             EXPECT_NEAR(e.Tools[0].Rect.Y, 2 * Mm, 1e-3f);
         }},
        {"RESET after an edit is no change", {},
         [](TouchEditor& e) {
             e.Select(1);
             e.Grow(1);
             EXPECT_TRUE(e.Changed());
             return e.Use(Tool::Reset);
         },
         [](const TouchEditor& e, Outcome o) {
             EXPECT_EQ(o, Outcome::Stay);
             // RESET restores every part's default area.
             EXPECT_TRUE(AllDefault(e));
             // No stored place remains after RESET.
             EXPECT_TRUE(e.Places.empty());
             // Nothing was stored at the start, so an empty table matches what was loaded and
             // counts as no change.
             EXPECT_FALSE(e.Changed());
         }},
        {"RESET of stored places is a change", storedFire, [](TouchEditor& e) { return e.Use(Tool::Reset); },
         [](const TouchEditor& e, Outcome) {
             EXPECT_TRUE(AllDefault(e));
             // Dropping the loaded Fire place makes the table differ from what was stored.
             EXPECT_TRUE(e.Changed());
         }},
    };
    // Each case gets its own freshly measured editor, so no state leaks between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchEditor editor = Measured(c.stored);
        const Outcome outcome = c.act(editor);
        c.check(editor, outcome);
    }
}

TEST(TouchEditor, StoredPlacesAreFittedAndEveryOtherPartTakesItsDefaultArea) {
    // Placed 400 units wide and near the bottom: more than the largest button, moved inside.
    const TouchEditor e = Measured({{TouchPart::Jump, TouchPlace{Engine::Across::Left, 0.5f, Engine::Along::Top,
                                                                 0.9f, 400 / Mm, 400 / Mm}}});
    // 400 units exceeds 25 mm, about 245.5 units, the largest side; X is 0.5 × 1280 = 640, and the
    // top at 0.9 × 720 = 648 is pulled up so the bottom meets 720.
    TouchEditorExpectRect(e.Rectangles.at(TouchPart::Jump), {640, 720 - 25 * Mm, 25 * Mm, 25 * Mm}); // the largest
    // One rectangle for each of the parts from 0 through Stick, whether stored or defaulted.
    EXPECT_EQ(e.Rectangles.size(), 9u);
    EXPECT_EQ(e.Rectangles.at(TouchPart::Fire), Default(TouchPart::Fire));
    // Fitting a stored place into the window is not counted as an edit.
    EXPECT_FALSE(e.Changed());
    EXPECT_FALSE(e.CoversButton());
}

TEST(TouchEditor, WindowsTooSmallForTheHandleOrWithNoSizeAtAll) {
    // A 40 x 40 safe area: the upper limit of the handle's place wins.
    TouchEditor small({});
    small.Measure(Size, {100, 100, 40, 40}, 0);
    small.Select(1);
    const RectF handle = *small.Handle();
    // A 7 mm handle, about 68.7 units, cannot fit a 40-unit area, so it is pinned to the area's
    // top-left corner.
    TouchEditorExpectRect(handle, {100, 100, 7 * Mm, 7 * Mm});
    small.Press(Centre(handle));
    small.Drag({0, 0});
    small.Grow(-1);
    for (const auto& [part, r] : small.Rectangles) {
        // Dragging to the origin and shrinking inside an area smaller than the handle must leave
        // no NaN or infinity in any rectangle.
        EXPECT_TRUE(std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) && std::isfinite(r.Height));
    }

    // No window at all: zero-size tools and handle, and nothing changes.
    TouchEditor none({});
    none.Measure({0, 0}, {0, 0, 0, 0}, 0);
    // The tool bar still holds all five editing tools, each with a zero-size rectangle.
    ASSERT_EQ(none.Tools.size(), 5u);
    for (const auto& t : none.Tools) TouchEditorExpectRect(t.Rect, {0, 0, 0, 0});
    none.Select(1);
    TouchEditorExpectRect(*none.Handle(), {0, 0, 0, 0});
    none.Grow(1);
    none.Press({0, 0});
    none.Drag({5, 5});
    none.AvoidButtons();
    // Pressing, dragging and growing in a zero-size window record no place.
    EXPECT_TRUE(none.Places.empty());
    EXPECT_FALSE(none.Changed());
}

TEST(TouchEditor, MeasuringAgainForTheSameWindowKeepsAnEditAndANewWindowRefitsIt) {
    TouchEditor e = Measured();
    e.Select(1);
    e.Grow(1);
    const RectF grown = e.Rectangles.at(TouchPart::Fire);
    e.Measure(Size, Whole, 0);
    // Exact equality: measuring the same window again keeps the grown rectangle unchanged.
    EXPECT_EQ(e.Rectangles.at(TouchPart::Fire), grown);
    // Half the height: the place keeps its edges' fractions and its size in millimetres.
    e.Measure({1280, 360}, {0, 0, 1280, 360}, 0);
    const RectF r = e.Rectangles.at(TouchPart::Fire);
    // Mm follows the height, so a size kept in millimetres halves in units when the height halves.
    EXPECT_NEAR(r.Width, grown.Width / 2, 1e-3f);
    // The width is unchanged, so the same fraction of it leaves the same gap at the right edge.
    EXPECT_NEAR(1280 - (r.X + r.Width), 1280 - (grown.X + grown.Width), 1e-3f);
}

} // namespace
} // namespace Qel::Game::Menu
