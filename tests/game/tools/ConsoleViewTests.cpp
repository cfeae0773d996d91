// The console panel, the developer text and the developer view drawn on NullGpu, read back
// from the canvas quads.
#include "game/tools/ConsoleView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Format.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "engine/diagnostics/LogRing.h"
#include "engine/platform/Input.h"
#include "game/play/hud/FontView.h"
#include "game/tools/BuildInfo.h"
#include "game/tools/DevConsole.h"
#include "game/tools/DevSession.h"
#include "game/tools/DevTextView.h"
#include "game/tools/DevUi.h"
#include "game/tools/DevUiView.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/NullRenderer.h"

namespace Qel::Game::Tools {
namespace {

using Engine::Render::CanvasRect;
using Tests::CanvasQuad;

// Every byte from '!' up has a glyph 2 wide, 1 row high on the baseline (ascent 0): a glyph's
// quad starts at its baseline, and a character is 1 unit wide at the console's half size.
// Blanks have no glyph and advance by 2 as well.
Formats::Font EvenFont() {
    Formats::Font f;
    f.DefaultWidth = 2;
    // Only bytes from '!' up get a glyph, so the space and control bytes make no quad and ByteOf
    // can never report them.
    for (int b = '!'; b <= 255; ++b) f.Glyphs[static_cast<std::size_t>(b)] = Formats::Font::Glyph{0, 0, 2, {1, 1}};
    return f;
}

// Members are initialised in declaration order, and each depends on ones above it: the font on the
// renderer, the console on the registry, history and ring, and the view on the renderer and font.
struct ConsoleViewScene {
    Tests::NullRenderer R;
    Hud::FontView Font{*R.Renderer, EvenFont(), R.Renderer->CreatePaletteTexture(std::vector<std::uint8_t>(1024, 9))};
    Engine::Diagnostics::LogRing Ring{500};
    CommandRegistry Registry;
    CommandHistory History;
    // The console prints into the same ring the view is later handed, so echoed lines show up in
    // the drawn log.
    DevConsole Console{Registry, History, Ring, [this](const std::string& line) { Ring.Add(line); }};
    ConsoleView View{DevTextView(*R.Renderer, Font)};

    // The canvas is 360 units high and its width follows the renderer's aspect ratio; a 16:9
    // aspect ratio, for example, gives 640.
    float Width() const { return R.Renderer->AspectRatio() * 360; }
    std::vector<CanvasQuad> Quads() const { return Tests::CanvasQuads(*R.Renderer); }
    // Quads with texture -1 are the untextured shapes (panel, edge line, close button), kept apart
    // from the glyphs.
    std::vector<CanvasQuad> Flat() const {
        std::vector<CanvasQuad> out;
        for (const CanvasQuad& q : Quads())
            if (q.Material.Texture == -1) out.push_back(q);
        return out;
    }
    std::vector<CanvasQuad> Glyphs() const { return Tests::WithTexture(Quads(), Font.AtlasTexture); }
    // The byte a glyph quad shows.
    int ByteOf(const CanvasQuad& q) const {
        // A glyph is identified by its left texture coordinate: its atlas position divided by the
        // atlas width must match Uv0.X. This works because each glyph has its own atlas position.
        // A quad that matches no glyph gives -1.
        for (int b = 0; b < 256; ++b)
            if (Font.Font.Glyphs[static_cast<std::size_t>(b)] &&
                std::abs(static_cast<float>(Font.Positions[static_cast<std::size_t>(b)]) / Font.AtlasSize.X - q.Uv0.X) < 1e-6f)
                return b;
        return -1;
    }
    // The first byte and the baseline of every text drawn from x = 4, top to bottom.
    std::vector<std::pair<int, float>> LineStarts() const {
        // Only quads at x = 4 are kept, so each text contributes only its first glyph and the
        // right-aligned banner drops out.
        std::vector<std::pair<int, float>> starts;
        for (const CanvasQuad& q : Glyphs())
            if (q.X == 4) starts.emplace_back(ByteOf(q), q.Y);
        // Every text in these scenes has its own baseline, so sorting by y alone gives a definite
        // top-to-bottom order.
        std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return starts;
    }
    // The tests call this between draws so that each later read of the quads sees a single frame.
    void Present() { R.Renderer->Present({}, {0, 0, 0, 1}); }
};

// Bytes turns UTF-8 into Latin-1, and any code point above 255 or any malformed byte becomes one
// '?'. The buffer grows to the larger of twice its size and the size needed. For example, 3 needs
// 4, so it doubles to 6. Neither "é€" (2 bytes) nor "" needs more, so it stays 6. 14 is more than
// 12, so it grows straight to 14.
TEST(DevTextView, BytesAreLatin1InABufferThatGrowsByDoubling) {
    ConsoleViewScene s;
    DevTextView text(*s.R.Renderer, s.Font);
    const struct {
        const char* Text;
        std::vector<std::uint8_t> Bytes;
        std::size_t Buffer;
    } steps[] = {
        {"abc", {'a', 'b', 'c'}, 3},
        {"abcd", {'a', 'b', 'c', 'd'}, 6},
        {"\xC3\xA9\xE2\x82\xAC", {0xE9, '?'}, 6},
        {"", {}, 6},
        {"0123456789abcd", std::vector<std::uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd'}, 14},
        {"\xF0\x9F\x98\x80\xFF", {'?', '?'}, 14},
    };
    for (const auto& step : steps) {
        // The result is copied into a vector before comparing, because it is read only through
        // begin and end.
        auto bytes = text.Bytes(step.Text);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), step.Bytes) << step.Text;
        EXPECT_EQ(text.Buffer.size(), step.Buffer) << step.Text;
    }
    // The blank counts as well: 4 characters of 1 unit each. The euro sign becomes one '?', so it
    // is 1 unit wide.
    EXPECT_FLOAT_EQ(text.Width("ab c"), 4) << "half the font's width of every character";
    EXPECT_FLOAT_EQ(text.Width("\xE2\x82\xAC"), 1);
}

TEST(ConsoleView, HalfwayThePanelEdgePromptAndNewestLineSitAt90And86And77) {
    ConsoleViewScene s;
    // Each line starts with its own letter, 'A' + i, so ByteOf of its first glyph tells which line
    // was drawn.
    for (int i = 0; i < 30; ++i) s.Ring.Add(std::string(1, static_cast<char>('A' + i)) + "line");
    s.Console.Slide = 0.5f;
    s.Console.Line = "map";
    s.View.Draw(s.Console, s.Ring);

    const float w = s.Width();
    auto flat = s.Flat();
    ASSERT_EQ(flat.size(), 2u) << "panel and edge; no close button without touch controls";
    EXPECT_EQ((CanvasRect{flat[0].X, flat[0].Y, flat[0].W, flat[0].H}), (CanvasRect{0, -90, w, 180}));
    EXPECT_EQ(flat[0].Material.Colour, ConsoleView::PanelColour);
    EXPECT_EQ(flat[0].Material.Pass, Engine::Render::Pass::Overlay);
    EXPECT_EQ((CanvasRect{flat[1].X, flat[1].Y, flat[1].W, flat[1].H}), (CanvasRect{0, 90, w, 1}));
    EXPECT_EQ(flat[1].Material.Colour, ConsoleView::LineColour);
    EXPECT_EQ(s.View.Prompt, "] map_");

    auto starts = s.LineStarts();
    ASSERT_EQ(starts.size(), 19u) << "18 log lines and the prompt";
    EXPECT_EQ(starts.back(), (std::pair<int, float>{']', 86})) << "the prompt";
    EXPECT_EQ(starts[17], (std::pair<int, float>{'A' + 29, 77})) << "the newest line";
    EXPECT_EQ(starts[0], (std::pair<int, float>{'A' + 12, 77 - 17 * 9})) << "the 18th newest";

    // The banner ends 4 units from the right edge, on the prompt's baseline.
    float right = 0;
    // The banner shares the prompt's baseline, so the rightmost glyph edge on y = 86 is the
    // banner's end.
    for (const CanvasQuad& q : s.Glyphs())
        if (q.Y == 86) right = std::max(right, q.X + q.W);
    EXPECT_FLOAT_EQ(right, w - 4);
    EXPECT_EQ(s.View.Banner, "QEL SDL " + BuildInfo::Current().Version);
}

TEST(ConsoleView, ScrollingBackHidesTheNewestLines) {
    const struct {
        int Kept, Scroll;
        std::vector<int> Shown; // line numbers, newest last
    } cases[] = {
        {30, 0, {12, 29}},
        {30, 5, {7, 24}},
        {30, 12, {0, 17}},
        {30, 20, {0, 9}},
        {30, 30, {}},
        {30, 500, {}},
        {5, 0, {0, 4}},
    };
    for (const auto& c : cases) {
        ConsoleViewScene s;
        for (int i = 0; i < c.Kept; ++i) s.Ring.Add(std::string(1, static_cast<char>('A' + i)));
        s.Console.Slide = 1;
        s.Console.Scroll = c.Scroll;
        s.View.Draw(s.Console, s.Ring);
        auto starts = s.LineStarts();
        // The prompt has the largest baseline, so it is the last entry after sorting.
        starts.pop_back(); // the prompt
        if (c.Shown.empty()) {
            EXPECT_TRUE(starts.empty()) << c.Scroll;
            continue;
        }
        // The expected count follows from the first and last shown line numbers, so no gaps are
        // allowed.
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(c.Shown[1] - c.Shown[0] + 1)) << c.Scroll;
        EXPECT_EQ(starts.front().first, 'A' + c.Shown[0]) << c.Scroll;
        EXPECT_EQ(starts.back(), (std::pair<int, float>{'A' + c.Shown[1], 180 - 13})) << c.Scroll;
    }
}

// Slide keeps its default here, and at that value not even the close button is drawn.
TEST(ConsoleView, ClosedDrawsNothing) {
    ConsoleViewScene s;
    s.Ring.Add("x");
    s.View.TouchControls = true;
    s.View.Draw(s.Console, s.Ring);
    EXPECT_TRUE(s.Quads().empty());
}

TEST(ConsoleView, TheCloseButtonShowsOnlyWithTouchControls) {
    for (bool touch : {false, true}) {
        ConsoleViewScene s;
        s.View.TouchControls = touch;
        s.Console.Slide = 1;
        s.View.Draw(s.Console, s.Ring);
        auto flat = s.Flat();
        if (!touch) {
            EXPECT_EQ(flat.size(), 2u);
            continue;
        }
        // The flat quads are the panel, the edge, the close square, then 18 quads forming the two
        // diagonals of its cross, 9 each.
        ASSERT_EQ(flat.size(), 2u + 1 + 18);
        const CanvasRect safe = s.R.Renderer->CanvasSafeArea();
        const CanvasRect area = s.View.CloseArea(180, safe);
        // The button is 32 units square, 4 units inside the safe area's top and right edges (36 =
        // 32 + 4).
        EXPECT_EQ(area, (CanvasRect{safe.X + safe.Width - 36, safe.Y + 4, 32, 32}));
        EXPECT_EQ((CanvasRect{flat[2].X, flat[2].Y, flat[2].W, flat[2].H}), area);
        EXPECT_EQ(flat[2].Material.Colour, ConsoleView::CloseColour);
        // The cross spans from 8 to 24 inside the button, and these 16 units are split into 9
        // square steps.
        const float side = 16.0f / 9;
        for (int i = 0; i < 9; ++i) {
            // The quads alternate: each even step comes down from the top-left, and each odd step
            // goes up from the bottom-left.
            const CanvasQuad& down = flat[3 + 2 * static_cast<std::size_t>(i)];
            const CanvasQuad& up = flat[4 + 2 * static_cast<std::size_t>(i)];
            EXPECT_NEAR(down.X, area.X + 8 + i * side, 1e-4) << i;
            EXPECT_NEAR(down.Y, area.Y + 8 + i * side, 1e-4) << i;
            EXPECT_NEAR(up.X, area.X + 8 + i * side, 1e-4) << i;
            EXPECT_NEAR(up.Y, area.Y + 24 - (i + 1) * side, 1e-4) << i;
            EXPECT_NEAR(down.W, side, 1e-4);
            EXPECT_EQ(up.Material.Colour, ConsoleView::LineColour);
        }
    }
}

TEST(ConsoleView, CloseAreaFollowsThePanelAndSpotFindsTheFourAreas) {
    ConsoleViewScene s;
    const CanvasRect safe{10, 20, 400, 300};
    // x = 10 + 400 - 36 = 374. Raising the panel from 180 to 250 moves the area down by the same
    // 70 units. At 150 it stays at 24, the safe area's top plus 4.
    EXPECT_EQ(s.View.CloseArea(180, safe), (CanvasRect{374, 24, 32, 32}));
    EXPECT_EQ(s.View.CloseArea(150, safe), (CanvasRect{374, 24, 32, 32})) << "held inside the safe area";
    EXPECT_EQ(s.View.CloseArea(250, safe), (CanvasRect{374, 74, 32, 32}));

    const CanvasRect close = s.View.CloseArea(180, safe);
    const struct {
        Engine::Vector2 Point;
        ConsoleSpot Spot;
    } cases[] = {
        {{100, 181}, ConsoleSpot::Below},
        {{380, 300}, ConsoleSpot::Below},
        {{100, 180}, ConsoleSpot::Prompt},
        {{100, 158}, ConsoleSpot::Prompt},
        {{100, 157.9f}, ConsoleSpot::Panel},
        {{374, 24}, ConsoleSpot::Close},
        {{405.9f, 55.9f}, ConsoleSpot::Close},
        {{406, 40}, ConsoleSpot::Panel},
        {{373.9f, 40}, ConsoleSpot::Panel},
        {{380, 56}, ConsoleSpot::Panel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.View.Spot(c.Point, 180, close), c.Spot) << c.Point.X << "," << c.Point.Y;
}

TEST(ConsoleView, ThePromptIsRebuiltOnlyWhenTheLineChanges) {
    ConsoleViewScene s;
    s.Console.Slide = 1;
    s.View.Draw(s.Console, s.Ring);
    // An empty line still gets the "] " lead and the '_' cursor.
    EXPECT_EQ(s.View.Prompt, "] _");
    s.Console.Line = "g\xC3\xA9";
    s.View.Draw(s.Console, s.Ring);
    // The prompt keeps the line's UTF-8 bytes as typed; conversion happens only when the text is
    // drawn.
    EXPECT_EQ(s.View.Prompt, "] g\xC3\xA9_");
    // ShownLine records which line the current prompt was built from, and this is what a change is
    // detected against.
    EXPECT_EQ(s.View.ShownLine, "g\xC3\xA9");
}

// The frame of an open console whose log has not changed, with the overlay on between its
// rebuilds, allocates nothing: the ring's copy, the prompt, the text bytes, the quads.
TEST(DevUiView, AnOpenConsoleFrameAllocatesNothingWhileNothingChanges) {
    ConsoleViewScene s;
    Tests::ManualClock clock;
    DevSession dev;
    // This console prints into the session's log and history rather than the scene's, so the view
    // draws dev.Log.
    DevConsole console(s.Registry, dev.History, dev.Log, [&](const std::string& line) { dev.Log.Add(line); });
    DevUi ui(console, [&dev] { dev.ToggleOverlay(); });
    DevUiView view(*s.R.Renderer, s.Font);
    view.Clock = &clock;
    view.TechLines = {"GPU test, Vulkan", "window 640x480 windowed"};
    // Each line is long enough to fall outside any small-string buffer, so copying one would
    // allocate.
    for (int i = 0; i < 40; ++i) dev.Log.Add(Engine::Cat("a console line long enough to leave the small buffer ", i));
    // At five per second, the 0.1-second frames open the panel fully within the warm-up frames, so
    // Slide no longer changes when the frame is measured.
    console.Toggle();
    console.Line = "map 3";
    dev.Overlay = Switch::On;
    Engine::Input input;
    const auto frame = [&] {
        input.BeginFrame();
        ui.Update(input, 0.1f);
        view.Draw(ui, dev, [] { return std::vector<std::string>{"menu"}; });
    };
    // The warm-up frames let every reused buffer reach its size and build the overlay lines once.
    for (int i = 0; i < 3; ++i) {
        frame();
        s.Present();
    }
    // This checks that the overlay was really built, so that a zero count means reuse rather than
    // nothing drawn.
    ASSERT_FALSE(view.Lines.empty());
    Engine::Diagnostics::AllocationCounter counter;
    frame();
    EXPECT_EQ(counter.Count(), 0);
    s.Present();

    // Changing the scroll changes which lines are shown, so one frame rebuilds them before the
    // second is measured.
    console.Scroll = 5;
    frame();
    s.Present();
    Engine::Diagnostics::AllocationCounter scrolled;
    frame();
    EXPECT_EQ(scrolled.Count(), 0) << "a scrolled log as well";
}

TEST(DevUiView, OverlayLinesAreRebuiltAtMostEveryQuarterSecondBelowThePanel) {
    ConsoleViewScene s;
    Tests::ManualClock clock;
    DevSession dev;
    DevUi ui(s.Console, [] {});
    DevUiView view(*s.R.Renderer, s.Font);
    view.Clock = &clock;
    view.TechLines = {"GPU x", "window y"};
    int asked = 0;
    // The counter shows how often the status callback is asked, and each call returns a distinct
    // line.
    const DevUiView::Status status = [&] {
        ++asked;
        return std::vector<std::string>{Engine::Cat("status ", asked)};
    };
    view.Draw(ui, dev, status);
    EXPECT_TRUE(view.Lines.empty()) << "the overlay is off";
    EXPECT_EQ(asked, 0);

    dev.Overlay = Switch::On;
    view.Draw(ui, dev, status);
    // Four lines come first, then the two TechLines, then the one status line.
    ASSERT_EQ(view.Lines.size(), 4u + 2 + 1);
    EXPECT_EQ(view.Lines[4], "GPU x");
    EXPECT_EQ(view.Lines.back(), "status 1");
    // At 0.2 s the lines are not rebuilt. At 0.26 s, past a quarter second since the first build,
    // they are rebuilt and the status is asked again.
    clock.Advance(0.2);
    view.Draw(ui, dev, status);
    EXPECT_EQ(asked, 1);
    clock.Advance(0.06);
    view.Draw(ui, dev, status);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(view.Lines.back(), "status 2");

    // The block sits below a panel slid halfway in.
    s.Present();
    s.Console.Slide = 0.5f;
    view.Draw(ui, dev, status);
    auto flat = s.Flat();
    ASSERT_FALSE(flat.empty());
    // The backdrop's top is at 90, the edge of the half-open panel.
    EXPECT_EQ(flat[0].Material.Colour, OverlayView::Backdrop);
    EXPECT_FLOAT_EQ(flat[0].Y, 90);
}

} // namespace
} // namespace Qel::Game::Tools
