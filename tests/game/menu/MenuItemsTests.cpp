// The menu list widget on the headless menu context: layout and its tables, navigation, the
// held-key repeat, setting steps, the pointer, pages rebuilt from their own callbacks, drawing
// and the sound archive.
#include "game/menu/MenuItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/render/Renderer.h"
#include "formats/Sni.h"
#include "game/menu/Fonts.h"
#include "game/play/hud/FontView.h"
#include "tests/fixtures/CaptureOutput.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/FakeTouch.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/WavFiles.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
using Qel::Tests::CaptureOutput;

namespace {

using Engine::MenuKey;
using Engine::MouseButton;
using Engine::Vector2;
using Tests::Scancode::Down;
using Tests::Scancode::Enter;
using Tests::Scancode::Escape;
using Tests::Scancode::Left;
using Tests::Scancode::Right;
using Tests::Scancode::Up;

// Default frame step of one sixtieth of a second, used by Frame and by the last sound test, which
// calls Update directly.
constexpr float ItemsDt = 1.0f / 60;

// A widget on the headless menu context, with its owner's frame and the pointer placed in
// picture units.
struct ItemsMenu : Tests::HeadlessUi {
    Fonts fonts{*Engine.Renderer, Ui.Texts, nullptr, nullptr};
    // Declared after fonts, so the fonts are built first (members initialise in declaration order)
    // and exist when the widget is constructed from them.
    MenuItems items{Ui, fonts, 1.0f};
    std::vector<std::string> ran; // actions and steps in the order they ran

    // One frame of an owner: layout, then the widget.
    void Frame(float dt = ItemsDt) {
        // The view is laid out before the widget updates, so the scale and offset it works in
        // belong to this frame's window size.
        Ui.View.Layout(ScreenView::Fit::Whole);
        items.Update(dt);
    }
    // A new input frame with the pointer over the picture point.
    void PointAt(Vector2 p) {
        Input.BeginFrame();
        Ui.View.Layout(ScreenView::Fit::Whole);
        // Picture points become canvas units through the view (p * Scale + Offset) and then window
        // units through the window-to-canvas ratio on a 360-unit-tall canvas. On the 960-unit
        // touch window at scale 0.8, the point (300, 100) becomes canvas (240, 116) and then
        // window (640, 309.3).
        const float perCanvas = static_cast<float>(Engine.Window.Size().Height) / 360.0f;
        Input.PointerPosition = (p * Ui.View.Scale + Ui.View.Offset) * perCanvas;
        // Marking the pointer as moved lets the frame treat the position as a hover.
        Input.PointerMoved = true;
    }
    // The button goes down in one frame and up in the next, each after a fresh input frame, so the
    // widget sees both edges with the pointer over the same point.
    void Click(Vector2 p, MouseButton button = MouseButton::Left) {
        PointAt(p);
        Input.SetButton(button, true);
        Frame();
        Input.BeginFrame();
        Input.SetButton(button, false);
        Frame();
    }
    // The tests read this as the number of sounds started so far, so every expectation on it is
    // cumulative.
    std::size_t Sounds() const { return Engine.Audio.PlayingCount(); }
    MenuItems::Entry Row(const std::string& text) {
        MenuItems::Entry e;
        e.Text = text;
        // The text is captured by value, so the action records its own row's text even after the
        // caller's string is gone.
        e.Action = [this, text] { ran.push_back(text); };
        return e;
    }
    void Rows(int n) {
        for (int i = 0; i < n; ++i) items.Add(Row("ROW" + std::to_string(i)));
    }
    // Centre of a row's rectangle in picture units. It is meaningful only after a Frame has laid
    // the rows out, and it is empty for rows out of view.
    Vector2 Centre(int row) const {
        const auto& r = items.Rows[static_cast<std::size_t>(row)].Rect;
        return {r.X + r.Width / 2, r.Y + r.Height / 2};
    }
};

// --- Layout ---

TEST(MenuItems, RowHeightsAndShownRowsFollowTheirTables) {
    // Each case has n rows under t top rows with enlargement e. By these numbers, RowFor shares
    // 350 units among the rows, capped at 36 (or 36 * e with an enlargement), and 0 rows give 36.
    // ScrollRow is 0 while that height is at least 24, otherwise it gives the touch-scrolling
    // height of at least 36, for example 350 / 8 = 43.75 when 36 * 1.3 = 46.8 would not fit eight
    // rows.
    struct RowCase {
        int n, t;
        float e, rowFor, rowForT, scroll;
    };
    const RowCase cases[] = {
        {3, 0, 1, 36, 36, 0},
        {20, 0, 1, 17.5f, 17.5f, 36}, // a touch state would scroll it
        {10, 3, 1, 35, 35, 0},
        {40, 0, 1, 8.75f, 8.75f, 36},
        {40, 0, 1.3f, 8.75f, 8.75f, 43.75f},
        {40, 2, 1.4f, 8.75f, 8.75f, 36}, // 350 / 10 is below 36
        {0, 0, 1, 36, 36, 0},
        {9, 0, 1.4f, 36, 350.0f / 9, 0}, // rows taller than 36 only with an enlargement
        {14, 0, 1, 25, 25, 0},           // 24 units or more: no scrolling
        {15, 0, 1, 350.0f / 15, 350.0f / 15, 36},
    };
    for (const RowCase& c : cases) {
        EXPECT_FLOAT_EQ(MenuItems::RowFor(c.n), c.rowFor) << c.n;
        EXPECT_FLOAT_EQ(MenuItems::RowFor(c.n, c.t, c.e), c.rowForT) << c.n << " " << c.t << " " << c.e;
        EXPECT_FLOAT_EQ(MenuItems::ScrollRow(c.n, c.t, c.e), c.scroll) << c.n << " " << c.t << " " << c.e;
    }
    // ShownRows floors the 350 units left under the top rows: 350 / 36 = 9.7 gives 9, with 3 top
    // rows 242 / 36 = 6.7 gives 6, and 12 top rows leave no room yet one row still shows.
    EXPECT_EQ(MenuItems::ShownRows(36, 0), 9);
    EXPECT_EQ(MenuItems::ShownRows(43.75f, 0), 8);
    EXPECT_EQ(MenuItems::ShownRows(36, 3), 6);
    EXPECT_EQ(MenuItems::ShownRows(36, 12), 1);
}

// The target is a 10 mm row. A 36-unit row is 36 * 0.8 * 960 / 360 = 76.8 window units, so at 10
// units per mm it is 7.68 mm and the factor is 10 / 7.68 = 1.30. At 4 units per mm the factor
// would be below 1 and clamps to 1. At 20 it would be 2.6 and clamps to 1.4. A missing touch
// state, a density of 0 or less, or a zero height give 1.
TEST(MenuItems, EnlargementGrowsRowsToTenMillimetresWithinItsClamps) {
    struct Case {
        const char* name;
        bool touch;
        float height, scale, unitsPerMm, expected;
    };
    // 960 window units at scale 0.8: a 36-unit row is 76.8 window units tall.
    const Case cases[] = {
        {"no touch state", false, 960, 0.8f, 10, 1},
        {"no density", true, 960, 0.8f, 0, 1},
        {"a negative density", true, 960, 0.8f, -2, 1},
        {"a window of height 0", true, 0, 0.8f, 10, 1},
        {"7.68 mm", true, 960, 0.8f, 10, 10 / 7.68f},
        {"a large screen", true, 960, 0.8f, 4, 1},
        {"a small screen", true, 960, 0.8f, 20, 1.4f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MenuItems::Enlargement(c.touch, c.height, c.scale, c.unitsPerMm), c.expected) << c.name;

    ItemsMenu m;
    m.Frame();
    // The instance accessor reports the factor it worked out during the frame.
    EXPECT_EQ(m.items.Enlargement(), 1) << "the headless window has no touch state";
}

TEST(MenuItems, LayoutPlacesTheRowsByTheirCount) {
    struct Case {
        const char* name;
        int rows, top;
        bool centred;
        float height, firstY;
        bool big;
    };
    // Rows start 5 units down, or below the top rows (3 * 35 + 5 = 110). The big font serves rows
    // of 35 or 36 units, and the small font serves 17.5-unit rows.
    const Case cases[] = {
        {"3 rows", 3, 0, true, 36, 5, true},
        {"20 rows", 20, 0, true, 17.5f, 5, false},
        {"10 rows under 3 top rows", 10, 3, false, 35, 3 * 35 + 5, true},
    };
    for (const Case& c : cases) {
        ItemsMenu m;
        // The widest row is added last, so the width check shows that it sets the width of the
        // rows before it too.
        m.Rows(c.rows - 1);
        m.items.Add(m.Row("A WIDER ROW THAN THE OTHERS"));
        m.items.TopRows = c.top;
        m.items.Centred = c.centred;
        m.Frame();
        const MenuItems& w = m.items;
        EXPECT_FLOAT_EQ(w.RowHeight, c.height) << c.name;
        EXPECT_EQ(w.Shown, 0) << c.name;
        // Text is scaled by the row height over the font's base row, for example 17.5 / 36 for
        // twenty rows.
        EXPECT_FLOAT_EQ(w.TextScale, c.height / w.BaseRow) << c.name;
        EXPECT_EQ(&w.Font(), c.big ? m.fonts.Big.get() : m.fonts.Small.get()) << c.name;
        const float width =
            static_cast<float>(w.Font().Font.Width("A WIDER ROW THAN THE OTHERS")) * w.TextScale;
        for (int i = 0; i < c.rows; ++i) {
            const auto& r = w.Rows[static_cast<std::size_t>(i)].Rect;
            EXPECT_FLOAT_EQ(r.Y, c.firstY + static_cast<float>(i) * c.height) << c.name << " row " << i;
            EXPECT_FLOAT_EQ(r.Height, c.height) << c.name;
            EXPECT_FLOAT_EQ(r.Width, width) << c.name << ": the widest text decides every row's width";
            // A centred row sits in the middle of the 600-unit-wide picture. Otherwise it starts
            // at x = 0.
            EXPECT_FLOAT_EQ(r.X, c.centred ? (600 - width) / 2 : 0) << c.name;
        }
    }

    // Three rows sit at 5, 41 and 77.
    ItemsMenu m;
    m.Rows(3);
    m.Frame();
    EXPECT_EQ(m.items.Rows[1].Rect.Y, 41);
    EXPECT_EQ(m.items.Rows[2].Rect.Y, 77);
}

TEST(MenuItems, TextOutsideAsciiIsMeasuredAsOneQuestionMarkPerCharacter) {
    ItemsMenu a;
    // Each two-byte UTF-8 character is measured as a single '?', so both lists lay out identical
    // rectangles.
    a.items.Add(a.Row("N\xC3\xA9\xC3\xA9N")); // two e-acute
    a.Frame();
    ItemsMenu b;
    b.items.Add(b.Row("N??N"));
    b.Frame();
    EXPECT_EQ(a.items.Rows[0].Rect, b.items.Rows[0].Rect);
}

// A widget on a headless window that reports a touch state (and a density: 0 for none). The
// window is 1280 x 960 units: the picture sits at scale 0.8 and a 36-unit row is 76.8 window
// units tall.
struct TouchMenu : ItemsMenu {
    Tests::FakeTouch touch;
    // The window is given a pointer to the member touch state and a density in units per mm, where
    // 0 means none.
    explicit TouchMenu(float unitsPerMm = 0) { Engine.Window.SetHeadlessTouch(&touch, unitsPerMm); }
    // The pointer is cleared here, before the touch member is destroyed, so the window never holds
    // a pointer to a dead touch state.
    ~TouchMenu() { Engine.Window.SetHeadlessTouch(nullptr, 0); }
    // Presses and lets go the left button, moving the pointer between by the offset.
    void Drag(Vector2 from, Vector2 by) {
        PointAt(from);
        Input.SetButton(MouseButton::Left, true);
        Frame();
        PointAt(from + by);
        Frame();
        PointAt(from + by);
        Input.SetButton(MouseButton::Left, false);
        Frame();
    }
};

TEST(MenuItems, WithATouchStateALongListScrolls) {
    struct Case {
        const char* name;
        float unitsPerMm, row;
        int shown;
    };
    // With no density, 40 rows fall back to 36-unit rows and 9 are shown. At 10 units per mm the
    // enlarged 46.9 is capped to 350 / 8 = 43.75, so 8 are shown.
    const Case cases[] = {
        {"no density", 0, 36, 9},
        {"rows enlarged to 10 mm, at most 350 / 8", 10, 43.75f, 8},
    };
    for (const Case& c : cases) {
        TouchMenu m(c.unitsPerMm);
        m.Rows(40);
        m.Frame();
        const MenuItems& w = m.items;
        EXPECT_FLOAT_EQ(w.RowHeight, c.row) << c.name;
        EXPECT_EQ(w.BaseRow, 36) << c.name;
        EXPECT_FLOAT_EQ(w.TextScale, c.row / 36) << c.name;
        EXPECT_EQ(w.Shown, c.shown) << c.name;
        EXPECT_EQ(&w.Font(), m.fonts.Big.get()) << c.name;
        for (int i = 0; i < 40; ++i) {
            const auto& r = w.Rows[static_cast<std::size_t>(i)].Rect;
            if (i < c.shown)
                EXPECT_FLOAT_EQ(r.Y, static_cast<float>(i) * c.row + 5) << c.name << " row " << i;
            else
                EXPECT_EQ(r, Engine::Render::CanvasRect{}) << c.name << " row " << i << " is out of view";
        }

        // The scroll bar: the track over the shown rows and the thumb over their share.
        m.Ui.Present();
        m.items.Draw();
        // Texture -1 keeps only the untextured quads, which are the scroll bar's track and thumb.
        const auto flat = Tests::WithTexture(Tests::CanvasQuads(*m.Engine.Renderer), -1);
        ASSERT_EQ(flat.size(), 2u) << c.name;
        const ScreenView& v = m.Ui.View;
        // The track covers the shown rows: 9 * 36 = 324 units, or 8 * 43.75 = 350.
        const float h = c.row * static_cast<float>(c.shown);
        // The track is 4 units wide at x = 592 and starts at the rows' top margin of 5.
        EXPECT_NEAR(flat[0].X, v.Offset.X + 592 * v.Scale, 1e-3f) << c.name;
        EXPECT_NEAR(flat[0].Y, v.Offset.Y + 5 * v.Scale, 1e-3f) << c.name;
        EXPECT_NEAR(flat[0].W, 4 * v.Scale, 1e-3f) << c.name;
        EXPECT_NEAR(flat[0].H, h * v.Scale, 1e-3f) << c.name;
        EXPECT_EQ(flat[0].Material.Colour, MenuItems::TrackColour) << c.name;
        EXPECT_EQ(flat[0].Material.Pass, Engine::Render::Pass::Overlay) << c.name;
        // The thumb covers the shown share of the 40 rows: 324 * 9 / 40 = 72.9 units without
        // density.
        EXPECT_NEAR(flat[1].H, h / 40 * static_cast<float>(c.shown) * v.Scale, 1e-3f) << c.name;
        EXPECT_EQ(flat[1].Material.Colour, MenuItems::ThumbColour) << c.name;
    }

    // A short list does not scroll even with a touch state.
    TouchMenu few;
    // Five rows get 70 units each, which is capped to 36 and stays above 24, so ScrollRow is 0 and
    // nothing scrolls.
    few.Rows(5);
    few.Frame();
    EXPECT_EQ(few.items.Shown, 0);
    EXPECT_EQ(few.items.RowHeight, 36);
}

// The track starts at 592, so a scrolling list fits its text into 8 .. 592. The scale becomes 584
// over the natural width, and every row starts at x = 8.
TEST(MenuItems, AScrollingRowWiderThan584IsNarrowed) {
    TouchMenu m;
    m.Rows(39);
    const std::string wide(150, 'W');
    m.items.Add(m.Row(wide));
    m.Frame();
    const float natural = static_cast<float>(m.fonts.Big->Font.Width(wide));
    ASSERT_GT(natural, 584);
    EXPECT_FLOAT_EQ(m.items.TextScale, 584 / natural);
    EXPECT_FLOAT_EQ(m.items.Rows[0].Rect.Width, 584);
    EXPECT_FLOAT_EQ(m.items.Rows[0].Rect.X, 8);
}

TEST(MenuItems, DownOntoTheLastRowScrollsItIntoView) {
    TouchMenu m;
    m.Rows(40);
    m.Frame();
    // With 9 rows shown, selecting row 38 scrolls to 30 so that row 38 is the last one in view.
    m.items.Select(38);
    m.Frame();
    EXPECT_EQ(m.items.Scroll, 30);
    m.Press({Down});
    m.Frame();
    m.Frame();
    EXPECT_EQ(m.items.Selected, 39);
    // Moving down one row scrolls by exactly one: row 39 becomes the ninth shown row at 8 * 36 + 5
    // = 293, and row 30 drops out of view.
    EXPECT_EQ(m.items.Scroll, 31);
    EXPECT_FLOAT_EQ(m.items.Rows[39].Rect.Y, 8 * 36 + 5) << "the last shown row";
    EXPECT_EQ(m.items.Rows[30].Rect, Engine::Render::CanvasRect{});
}

TEST(MenuItems, AShortDragActivatesTheRowUnderItAndALongOneOnlyScrolls) {
    {
        TouchMenu m;
        m.Rows(40);
        m.Frame();
        // A 5-unit move counts as a tap. It selects and runs the row with one push sound and
        // leaves the scroll alone.
        m.Drag(m.Centre(2), {0, -5});
        EXPECT_EQ(m.ran, std::vector<std::string>{"ROW2"});
        EXPECT_EQ(m.items.Selected, 2);
        EXPECT_EQ(m.items.Scroll, 0);
        EXPECT_EQ(m.Sounds(), 1u);
    }
    {
        TouchMenu m;
        m.Rows(40);
        m.Frame();
        // An 80-unit upward drag over 36-unit rows is 2.2 rows, and the scroll moves by whole
        // rows.
        m.Drag(m.Centre(5), {0, -80}); // 2.2 rows up: the list moves on by 2
        EXPECT_TRUE(m.ran.empty());
        EXPECT_EQ(m.items.Selected, 0);
        EXPECT_EQ(m.items.Scroll, 2);
        m.Frame();
        EXPECT_EQ(m.items.Scroll, 2) << "a drag does not reveal the selection";
        // Dragging down past the top stops at 0.
        m.Drag(m.Centre(3), {0, 200});
        EXPECT_EQ(m.items.Scroll, 0);
        EXPECT_TRUE(m.ran.empty());
        EXPECT_EQ(m.Sounds(), 0u);
    }
    {
        // While the list scrolls the pointer does not hover.
        TouchMenu m;
        m.Rows(40);
        m.Frame();
        // With a touch state, hovering leaves the selection on row 0.
        m.PointAt(m.Centre(4));
        m.Frame();
        EXPECT_EQ(m.items.Selected, 0);
    }
}

// --- Rows and navigation ---

TEST(MenuItems, AddingRowsSelectsTheFirstSelectableOne) {
    ItemsMenu m;
    m.items.AddTitle("TITLE");
    m.items.AddDisabled("GREY");
    // Titles and disabled rows cannot be selected, so the selection stays at -1 until the first
    // selectable row arrives at index 2.
    EXPECT_EQ(m.items.Selected, -1);
    m.items.Add(m.Row("ONE"));
    m.items.Add(m.Row("TWO"));
    EXPECT_EQ(m.items.Selected, 2);
    EXPECT_EQ(m.items.Rows[0].Scale, 1);
    EXPECT_TRUE(m.items.Rows[0].IsTitle);
    EXPECT_EQ(m.items.Rows[1].Scale, 0.65f);
    EXPECT_TRUE(m.items.Rows[1].Disabled);

    // The selected row and titles grow toward 1, the others shrink toward 0.65.
    m.items.Rows[3].Scale = 1;
    m.Frame(0.1f);
    EXPECT_FLOAT_EQ(m.items.Rows[2].Scale, 0.65f + 0.21f);
    EXPECT_FLOAT_EQ(m.items.Rows[3].Scale, 1 - 0.21f);
    m.Frame(1);
    EXPECT_EQ(m.items.Rows[2].Scale, 1);
    EXPECT_EQ(m.items.Rows[3].Scale, 0.65f);
    EXPECT_EQ(m.items.Rows[0].Scale, 1);
}

TEST(MenuItems, UpAndDownSkipTitlesAndDisabledRowsWithoutWrapping) {
    ItemsMenu m;
    m.items.AddTitle("TITLE");
    m.items.Add(m.Row("ONE"));
    m.items.AddDisabled("GREY");
    m.items.Add(m.Row("TWO"));
    m.items.AddTitle("END");
    m.Frame();
    ASSERT_EQ(m.items.Selected, 1);

    struct Step {
        int scancode;
        int selected;
        std::size_t sounds; // push sounds so far
    };
    const Step steps[] = {
        {Up, 1, 0},   // only a title above: the selection stays, silently
        {Down, 3, 1}, // over the disabled row
        {Down, 3, 1}, // only a title below: no wrap
        {Up, 1, 2},
    };
    // Each step is one press and one frame, and sounds are counted from the start.
    for (const Step& s : steps) {
        m.Press({s.scancode});
        m.Frame();
        EXPECT_EQ(m.items.Selected, s.selected);
        EXPECT_EQ(m.Sounds(), s.sounds);
    }

    // Select from an index takes the first selectable row there or after; none keeps it.
    m.items.Select(2);
    EXPECT_EQ(m.items.Selected, 3);
    m.items.Select(4);
    // Row 4 is a title with nothing after it, so the selection stays on 3.
    EXPECT_EQ(m.items.Selected, 3);
    m.items.Select(-5);
    // A negative index searches from the start and finds row 1. Select also turns revealing back
    // on.
    EXPECT_EQ(m.items.Selected, 1);
    EXPECT_TRUE(m.items.RevealSelected);
}

TEST(MenuItems, AcceptRunsTheSelectedRowAfterThePushSound) {
    ItemsMenu m;
    m.Rows(2);
    MenuItems::Entry silent;
    silent.Text = "SILENT";
    // This row has text but no action.
    m.items.Add(silent);
    m.Frame();
    m.Press({Enter});
    m.Frame();
    EXPECT_EQ(m.ran, std::vector<std::string>{"ROW0"});
    // Enter runs only the selected first row and plays one push sound.
    EXPECT_EQ(m.Sounds(), 1u);

    // A row without an action accepts silently after the push sound.
    m.items.Select(2);
    m.Press({Enter});
    m.Frame();
    EXPECT_EQ(m.ran.size(), 1u);
    EXPECT_EQ(m.Sounds(), 2u);
}

TEST(MenuItems, AnEmptyPageTakesOnlyBackUpAndDown) {
    ItemsMenu m;
    int backs = 0;
    m.items.BackAction = [&] { ++backs; };
    // With no rows, none of these keys selects, accepts or plays anything.
    for (int key : {Up, Down, Enter, Right}) {
        m.Press({key});
        m.Frame();
    }
    EXPECT_EQ(m.Sounds(), 0u);
    m.Press({Escape});
    m.Frame();
    EXPECT_EQ(backs, 1);
    // Escape runs the back action with a sound.
    EXPECT_EQ(m.Sounds(), 1u);
    m.items.Draw();
    // An empty page draws no quads.
    EXPECT_TRUE(Tests::CanvasQuads(*m.Engine.Renderer).empty());
}

TEST(MenuItems, EndPageSetsTheBackActionAddsTheBackRowAndPrints) {
    ItemsMenu m;
    m.Rows(2);
    int backs = 0;
    // The capture holds the console line that EndPage prints: the rows joined by " | " after
    // "Menu: ".
    CaptureOutput out;
    m.items.EndPage([&] { ++backs; });
    EXPECT_EQ(out.Text(), "Menu: ROW0 | ROW1 | Back\n");
    EXPECT_EQ(m.items.Describe(), "ROW0 | ROW1 | Back");
    m.Frame();
    m.Press({Escape});
    m.Frame();
    EXPECT_EQ(backs, 1);
    // The Back row that EndPage appended sits at index 2 and runs the same back action as Escape.
    m.items.Select(2);
    m.Press({Enter});
    m.Frame();
    EXPECT_EQ(backs, 2);
}

// --- Held steps and setting rows ---

// A row stepped by a held key: the times (on the clock) at which it stepped, and the steps.
struct Stepped : ItemsMenu {
    Tests::ManualClock clock;
    std::vector<double> at;
    std::vector<int> steps;
    // Declared after the clock, so this reads the clock's time at construction, and every entry of
    // at is the time in seconds since then.
    std::int64_t start = clock.Nanoseconds();

    Stepped() {
        MenuItems::Entry row;
        row.Text = "STEPPED";
        row.Step = [this](int d) {
            at.push_back(static_cast<double>(clock.Nanoseconds() - start) / 1e9);
            steps.push_back(d);
        };
        items.Add(row);
        Frame();
    }
    // Frames of 1/60 s on the clock for that long.
    void Run(double seconds) {
        // The loop runs a whole number of frames, round(seconds * 60). Each frame's dt is taken
        // from the clock's own advance, so the widget's timer and the recorded times agree.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) {
            const std::int64_t before = clock.Nanoseconds();
            clock.Advance(1.0 / 60);
            Input.BeginFrame();
            Frame(static_cast<float>(static_cast<double>(clock.Nanoseconds() - before) / 1e9));
        }
    }
};

TEST(MenuItems, AHeldStepRepeatsAfterFourTenthsThenEverySixHundredths) {
    struct Case {
        const char* name;
        bool pad;
    };
    for (const Case& c : {Case{"keyboard", false}, Case{"pad", true}}) {
        Stepped s;
        s.Input.BeginFrame();
        if (c.pad)
            s.Input.SetPadMenu(MenuKey::Right, true);
        else
            s.Input.SetKey(Right, true, false);
        // A zero-length frame registers the press, which steps at once at time 0.
        s.Frame(0);
        s.Run(0.5);
        ASSERT_EQ(s.at.size(), 3u) << c.name;
        EXPECT_EQ(s.at[0], 0) << c.name;
        // The first repeat may land up to one frame after 0.4 s.
        EXPECT_NEAR(s.at[1], 0.4, 1.0 / 60 + 1e-6) << c.name;
        EXPECT_NEAR(s.at[2], 0.46, 0.025) << c.name; // 0.06 after, to the frame
        EXPECT_EQ(s.steps, (std::vector<int>{1, 1, 1})) << c.name;
    }

    // A system repeat arrives as a press: it steps at once and restarts the wait.
    Stepped s;
    s.Input.BeginFrame();
    s.Input.SetKey(Right, true, false);
    s.Frame(0);
    // The key is held with no repeat for 0.3 s, then a repeat-flagged press comes in the next
    // frame.
    s.Run(0.3);
    s.Input.BeginFrame();
    s.Input.SetKey(Right, true, true);
    s.Frame(0);
    ASSERT_EQ(s.at.size(), 2u);
    EXPECT_NEAR(s.at[1], 0.3, 1e-6);
    // After a restart at 0.3 the next step is due at 0.7. By 0.65 nothing has stepped, and by 0.75
    // the third step has.
    s.Run(0.35);
    EXPECT_EQ(s.at.size(), 2u);
    s.Run(0.1);
    EXPECT_EQ(s.at.size(), 3u);

    // Held Left steps down; letting go resets the wait.
    Stepped l;
    l.Input.BeginFrame();
    l.Input.SetKey(Left, true, false);
    l.Frame(0);
    l.Run(0.45);
    // In 0.45 s Left steps at 0 and at 0.4, each by -1.
    EXPECT_EQ(l.steps, (std::vector<int>{-1, -1}));
    l.Input.SetKey(Left, false, false);
    l.Run(0.1);
    // After the release the repeat timer is back to 0, so the next press waits the full 0.4 s
    // again.
    EXPECT_EQ(l.items.RepeatTimer, 0);
}

TEST(MenuItems, ASettingStepAppliesAndSavesRefreshesEveryRowAndPlaysTheButton) {
    ItemsMenu m;
    int value = 0;
    // Both setting rows take their text from the same value, so stepping either one shows in both.
    const auto text = [&] { return std::optional<std::string>("VALUE " + std::to_string(value)); };
    m.items.AddOption(text, [&](int d) { value += d; });
    m.items.AddOption(text, [&](int d) { value += 10 * d; });
    MenuItems::Entry fixed;
    fixed.Text = "FIXED";
    // A source that returns no text leaves the row's own text in place.
    fixed.TextOf = [] { return std::optional<std::string>(); };
    m.items.Add(fixed);
    m.Frame();
    EXPECT_EQ(m.items.Rows[0].Text, "VALUE 0");
    const std::filesystem::path settings = m.User.Path() / Ui::SettingsFile;
    // The settings file is removed first, so its presence after the step shows that the step saved
    // it.
    std::filesystem::remove(settings);

    m.Press({Right});
    m.Frame();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m.items.Rows[0].Text, "VALUE 1");
    EXPECT_EQ(m.items.Rows[1].Text, "VALUE 1");
    EXPECT_EQ(m.items.Rows[2].Text, "FIXED") << "a source without a text keeps the text";
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_EQ(m.Sounds(), 1u) << "the button sound";

    // Accept steps by +1 after the push sound.
    m.Press({Down});
    m.Frame();
    m.Press({Enter});
    m.Frame();
    // The second row steps by 10 per unit: 1 + 10 = 11.
    EXPECT_EQ(value, 11);
    EXPECT_EQ(m.items.Rows[0].Text, "VALUE 11");
    EXPECT_EQ(m.Sounds(), 4u) << "move, push, button";
    m.Press({Left});
    m.Frame();
    // Left on the second row steps by -10, which takes the value from 11 back to 1.
    EXPECT_EQ(value, 1);
}

// --- The pointer ---

TEST(MenuItems, OneLeftClickOnAnotherRowSelectsAndAcceptsIt) {
    ItemsMenu m;
    m.Rows(3);
    m.Frame();
    std::size_t soundsAtAction = 0;
    // The action records how many sounds had started by the time it ran.
    m.items.Rows[2].Action = [&] { soundsAtAction = m.Sounds(), m.ran.push_back("ROW2"); };
    m.Click(m.Centre(2));
    EXPECT_EQ(m.items.Selected, 2);
    EXPECT_EQ(m.ran, std::vector<std::string>{"ROW2"});
    EXPECT_EQ(soundsAtAction, 2u) << "the hover's push, then the accept's push, then the action";

    // A click outside every row changes nothing.
    m.Click({300, 300});
    // x = 2 lies left of the centred rows, on the height of row 0.
    m.Click({2, m.Centre(0).Y});
    EXPECT_EQ(m.items.Selected, 2);
    EXPECT_EQ(m.ran.size(), 1u);
    EXPECT_EQ(m.Sounds(), 2u);
}

TEST(MenuItems, ARightClickOnASettingRowSelectsAndStepsItDown) {
    ItemsMenu m;
    m.Rows(1);
    int value = 5;
    m.items.AddOption([&] { return std::optional<std::string>(std::to_string(value)); }, [&](int d) { value += d; });
    m.Frame();
    // The setting row is at index 1, after the one plain row. A right click steps it by -1 instead
    // of accepting it.
    m.Click(m.Centre(1), MouseButton::Right);
    EXPECT_EQ(m.items.Selected, 1);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(m.items.Rows[1].Text, "4");
    // The click reaches only the setting row's step and runs no row action.
    EXPECT_TRUE(m.ran.empty());
}

TEST(MenuItems, HoverSelectsWithoutRevealing) {
    ItemsMenu m;
    m.Rows(3);
    m.Frame();
    m.items.RevealSelected = false;
    m.PointAt(m.Centre(1));
    m.Frame();
    EXPECT_EQ(m.items.Selected, 1);
    // Selecting by hover leaves revealing off, so a hovered row does not scroll the list.
    EXPECT_FALSE(m.items.RevealSelected);
    EXPECT_EQ(m.Sounds(), 1u);
    // Moving over the selected row again plays nothing.
    m.PointAt(m.Centre(1) + Vector2{3, 0});
    m.Frame();
    // The 3-unit move stays inside the selected row, so no new sound starts.
    EXPECT_EQ(m.Sounds(), 1u);
    EXPECT_TRUE(m.ran.empty());
}

// --- Pages rebuilt from their own callbacks ---

TEST(MenuItems, ARowActionOrBackActionMayRebuildItsOwnPage) {
    ItemsMenu m;
    int pages = 0;
    std::function<void()> build;
    // Each callback calls build, which clears the rows holding that callback, and then reads its
    // own copy of big. ran gets the letters only if a callback's captured state outlives the Clear
    // it triggers.
    build = [&] {
        ++pages;
        m.items.Clear();
        std::string big(200, 'x'); // captured state that dies with the old row
        MenuItems::Entry row;
        row.Text = "REBUILD";
        row.Action = [&, big] {
            build();
            m.ran.push_back(big.substr(0, 1));
        };
        m.items.Add(row);
        m.items.AddOption([big] { return std::optional<std::string>(big.substr(0, 3)); }, [&, big](int) { build(); });
        m.items.EndPage([&, big] {
            build();
            m.ran.push_back(big.substr(0, 2));
        });
    };
    // The capture swallows the page line that EndPage prints on every rebuild.
    CaptureOutput out;
    build();
    m.Frame();
    m.Press({Enter});
    m.Frame();
    m.Press({Escape});
    m.Frame();
    m.Press({Down});
    m.Frame();
    m.Press({Right});
    m.Frame();
    // The four pages come from the first build, Enter on REBUILD, Escape, and Right on the setting
    // row. Down only moves the selection.
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(m.ran, (std::vector<std::string>{"x", "xx"}));
    // The last page holds REBUILD, the setting row and Back.
    EXPECT_EQ(m.items.Rows.size(), 3u);
}

// --- Drawing ---

TEST(MenuItems, GlyphsSitOnTheBaselinesAtTheRowsScales) {
    ItemsMenu m;
    for (const char* text : {"A", "B", "C"}) m.items.Add(m.Row(text));
    m.items.AddDisabled("D");
    m.items.Add(m.Row("E"));
    m.Frame();
    // Row 2 is selected, and after 0.1 s it has grown while the others have shrunk.
    m.items.Select(2);
    m.Frame(0.1f);
    m.Ui.Present();
    m.items.Draw();

    const MenuItems& w = m.items;
    const Hud::FontView& font = *m.fonts.Big;
    ASSERT_EQ(&w.Font(), &font);
    const auto glyphs = Tests::WithTexture(Tests::CanvasQuads(*m.Engine.Renderer), font.AtlasTexture);
    ASSERT_EQ(glyphs.size(), 5u);
    const ScreenView& view = m.Ui.View;
    // The baseline sits at about 26/36 of the row height, rounded, which is 26 units for a 36-unit
    // row.
    const float baseline = std::nearbyint(w.RowHeight * 0.7222222f);
    for (std::size_t i = 0; i < 5; ++i) {
        const MenuItems::Entry& row = w.Rows[i];
        // Each row is a single ASCII character, so its first byte picks its glyph.
        const auto b = static_cast<std::uint8_t>(row.Text[0]);
        const auto& glyph = *font.Font.Glyphs[b];
        const float size = row.Scale * w.TextScale;
        const float scale = view.Scale * size;
        // Each glyph is centred horizontally in its row's rectangle at the row's own scale, then
        // rounded to a whole picture unit.
        const float x = std::nearbyint((row.Rect.Width - static_cast<float>(glyph.Width) * size) / 2 + row.Rect.X);
        EXPECT_NEAR(glyphs[i].X, view.Offset.X + x * view.Scale, 1e-3f) << row.Text;
        EXPECT_NEAR(glyphs[i].Y + static_cast<float>(glyph.Ascent) * scale,
                    view.Offset.Y + (baseline + row.Rect.Y) * view.Scale, 1e-3f)
            << row.Text << " stands on its baseline";
        EXPECT_NEAR(glyphs[i].W, static_cast<float>(glyph.Width) * scale, 1e-3f) << row.Text;
        // Disabled rows draw at half alpha, and the others draw fully opaque.
        EXPECT_EQ(glyphs[i].Material.Colour.W, row.Disabled ? 0.5f : 1.0f) << row.Text;
    }
    EXPECT_GT(glyphs[2].W, glyphs[0].W) << "the selected row grows";

    // Without input the widget draws nothing.
    m.Ui.Present();
    // With input off, Draw emits nothing, even for rows that are laid out.
    m.items.InputEnabled = false;
    m.items.Draw();
    EXPECT_TRUE(Tests::CanvasQuads(*m.Engine.Renderer).empty());
}

// --- Sounds ---

TEST(MenuItems, TheSoundArchiveGivesTheSongAndTheButton) {
    {
        ItemsMenu m;
        ASSERT_TRUE(m.items.PushSound);
        ASSERT_TRUE(m.items.SongSound);
        ASSERT_TRUE(m.items.ButtonSound);
        EXPECT_TRUE(m.items.SongSound->Loop);
        EXPECT_FALSE(m.items.ButtonSound->Loop);
        EXPECT_FALSE(m.items.PushSound->Loop);
    }
    // SniSound takes the first entry of exactly that name.
    const std::vector<std::uint8_t> first = Tests::WavBytes(1, 11025, 8, std::vector<std::uint8_t>(10, 200));
    const std::vector<std::uint8_t> second = Tests::WavBytes(1, 11025, 8, std::vector<std::uint8_t>(20, 200));
    // OPTSONGX comes first to show that a longer name is not matched by its prefix. The two
    // OPTSONG entries differ in length, so the frame count shows which one was taken.
    const Formats::Sni sni(Tests::WriteSoundTable({{"OPTSONGX", 0, 1, second}, {"OPTSONG", 0, 1, first},
                                                   {"OPTSONG", 0, 1, second}},
                                                  20),
                           20);
    const auto sound = MenuItems::SniSound(sni, "OPTSONG", true);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Frames(), 10);
    EXPECT_TRUE(sound->Loop);
    // A name with no entry gives no sound.
    EXPECT_FALSE(MenuItems::SniSound(sni, "OPTBUTT", false));
}

TEST(MenuItems, AMissingOrDamagedSoundArchiveLeavesTheSoundsUnset) {
    {
        Tests::HeadlessUi h;
        std::filesystem::remove(h.Game.Root() / "MISC/QELSOUND.SNI");
        Fonts fonts{*h.Engine.Renderer, h.Ui.Texts, nullptr, nullptr};
        MenuItems items(h.Ui, fonts, 1);
        // The push sound does not come from this archive, so it stays set even when the archive is
        // removed.
        EXPECT_TRUE(items.PushSound);
        EXPECT_FALSE(items.SongSound);
        EXPECT_FALSE(items.ButtonSound);
    }
    {
        Tests::HeadlessUi h;
        // An archive of thirty 0xFF bytes is unreadable. Construction still succeeds, and the
        // error names the file's path.
        Engine::WriteFileAtomic(h.Game.Root() / "MISC/QELSOUND.SNI", std::vector<std::uint8_t>(30, 0xFF));
        Fonts fonts{*h.Engine.Renderer, h.Ui.Texts, nullptr, nullptr};
        Tests::CaptureErrors errors;
        MenuItems items(h.Ui, fonts, 1);
        EXPECT_FALSE(items.SongSound);
        EXPECT_FALSE(items.ButtonSound);
        EXPECT_NE(errors.Text().find("MISC/QELSOUND.SNI"), std::string::npos) << errors.Text();
    }
    {
        // Without the archive a setting step is silent.
        Tests::HeadlessUi h;
        std::filesystem::remove(h.Game.Root() / "MISC/QELSOUND.SNI");
        Fonts fonts{*h.Engine.Renderer, h.Ui.Texts, nullptr, nullptr};
        MenuItems items(h.Ui, fonts, 1);
        int value = 0;
        // The setting row has no text source. Its step still applies, and with no button sound it
        // starts nothing.
        items.AddOption({}, [&](int d) { value += d; });
        h.Ui.View.Layout(ScreenView::Fit::Whole);
        h.Press({Right});
        items.Update(ItemsDt);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(h.Engine.Audio.PlayingCount(), 0u);
    }
}

TEST(MenuItems, ClearStopsTheOptionsSongWhichSurvivesPageResets) {
    ItemsMenu m;
    m.Rows(2);
    m.items.SongVoice = m.Engine.Audio.Play(m.items.SongSound, 1, 1, 0, 1);
    ASSERT_NE(m.items.SongVoice, 0);
    const int song = m.items.SongVoice;
    m.items.Selected = 1;
    m.items.TopRows = 2;
    m.items.Centred = false;
    m.items.Capturing = true;
    m.items.RepeatTimer = 0.3f;
    m.items.BackAction = [] {};
    // ClearPage resets every page field here to its default but leaves the song playing.
    m.items.ClearPage();
    EXPECT_TRUE(m.items.Rows.empty());
    EXPECT_EQ(m.items.Selected, -1);
    EXPECT_EQ(m.items.TopRows, 0);
    EXPECT_TRUE(m.items.Centred);
    EXPECT_FALSE(m.items.Capturing);
    EXPECT_EQ(m.items.RepeatTimer, 0);
    EXPECT_FALSE(m.items.BackAction);
    EXPECT_TRUE(m.items.RevealSelected);
    EXPECT_TRUE(m.Engine.Audio.IsActive(song));
    // Clear also stops the song and zeroes its voice handle.
    m.items.Clear();
    EXPECT_FALSE(m.Engine.Audio.IsActive(song));
    EXPECT_EQ(m.items.SongVoice, 0);
}

TEST(MenuItems, AMissingPushSoundIsTheArchivesError) {
    Formats::Fti texts(Tests::WriteArchive({{"OTHER", Tests::TextEntry("X")}}, Formats::Fti::NameLength));
    Tests::HeadlessUi h;
    Fonts fonts{*h.Engine.Renderer, h.Ui.Texts, nullptr, nullptr};
    // The texts are swapped only after the fonts are made, so the lookup of the push sound in the
    // texts archive fails inside the MenuItems constructor and throws.
    h.Ui.Texts = texts;
    EXPECT_THROW(MenuItems(h.Ui, fonts, 1), Engine::KeyNotFoundError);
}

} // namespace
} // namespace Qel::Game::Menu
