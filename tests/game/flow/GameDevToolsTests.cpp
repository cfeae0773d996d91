// The game loop with the developer tools: the console line of the command line, the console and
// the overlay over a screen in a frame dump, the technical lines and the performance log.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Renderer.h"
#include "game/flow/Game.h"
#include "game/menu/Ui.h"
#include "game/tools/ConsoleView.h"
#include "game/tools/DevUi.h"
#include "game/tools/DevUiView.h"
#include "game/tools/OverlayView.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/game/flow/GameRun.h"

namespace Qel::Game::Flow {
namespace {

using Tests::CanvasQuad;
using Tests::CaptureStreams;
using Tests::FakeScreen;
using Tests::GameRun;

// True when piece occurs anywhere in text; the tests use it on the captured standard output.
bool Contains(const std::string& text, std::string_view piece) {
    return text.find(piece) != std::string::npos;
}

// Counts occurrences of piece by restarting each search one character past the last hit, so
// overlapping hits count too: "aaa" with "aa" gives 2.
int Count(const std::string& text, std::string_view piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The canvas quads of every presented frame, read after the game's pre-present hook drew.
struct Presented {
    std::vector<std::vector<CanvasQuad>> Frames;

    // Chains onto the renderer's current BeforePresent hook, and the previous hook runs first, so
    // the game's console and overlay are already in the canvas when the quads are copied. Call it
    // after the game is made and before it runs. The lambda holds this and the game by reference,
    // so both must outlive the run.
    void Watch(Game& game) {
        auto hook = game.Renderer->BeforePresent;
        game.Renderer->BeforePresent = [this, hook, &game](const Engine::Render::View& view, Engine::Vector4 clear,
                                                           const std::optional<std::filesystem::path>& shot) {
            hook(view, clear, shot);
            Frames.push_back(Tests::CanvasQuads(*game.Renderer));
        };
    }
    // Matches only untextured quads (Texture -1) whose colour equals the given one exactly.
    static bool Has(const std::vector<CanvasQuad>& quads, Engine::Vector4 colour) {
        for (const CanvasQuad& q : quads)
            if (q.Material.Texture == -1 && q.Material.Colour == colour) return true;
        return false;
    }
};

TEST(Game, TheConsoleLineHelpOpensTheConsoleAndPrintsTheHelpLines) {
    GameRun run;
    run.Options.Level.Console = "help";
    // The action sees Frames before it is incremented, so frames 0 and 1 return None and frame 2
    // quits: three frames run.
    run.Act["menu"] = [](FakeScreen& s) { return s.Frames < 2 ? Event::None : Event::Quit; };
    // Made before the run, so every line the game prints lands in Out(); the destructor puts the
    // real stream buffers back.
    CaptureStreams streams;
    run.Run();
    EXPECT_TRUE(run.Game->Console->IsOpen());
    const std::string out = streams.Out();
    EXPECT_TRUE(Contains(out, "] help\n")) << out;
    EXPECT_TRUE(Contains(out, "\nhelp\nclear\n")) << "the console's own commands come last\n" << out;
    // One echo means the console line was fed in once, even though three frames ran.
    EXPECT_EQ(Count(out, "] help"), 1) << "run once";
}

TEST(Game, AFrameDumpShowsTheOpenConsoleAndTheOverlayOverTheScreen) {
    GameRun run;
    const std::filesystem::path folder = run.Work.Path() / "dump";
    std::filesystem::create_directories(folder);
    run.Options.Level.Frames = Tools::FrameDump{folder.string(), 3, 1};
    run.Options.Level.Console = "help";
    // The menu's action never quits, so the run ends only through the frame dump; the three files
    // and three presents checked below come from its settings.
    run.Act["menu"] = [](FakeScreen&) { return Event::None; };
    CaptureStreams streams;
    Game& game = run.Make();
    // Set on the made game before Run, so the overlay is drawn from the first frame on.
    game.Ui->Dev.Overlay = Tools::Switch::On;
    Presented presented;
    presented.Watch(game);
    game.Run();
    for (const char* name : {"frame000.bmp", "frame001.bmp", "frame002.bmp"})
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    // ASSERT rather than EXPECT, because the indexing below needs three entries.
    ASSERT_EQ(presented.Frames.size(), 3u);
    // The console line opens the console after the first frame's input was seen; capture frames
    // step by 1/60 s, so the panel has slid a twelfth of the way in by the second.
    EXPECT_FALSE(Presented::Has(presented.Frames[0], Tools::ConsoleView::PanelColour));
    EXPECT_TRUE(Presented::Has(presented.Frames[1], Tools::ConsoleView::PanelColour));
    EXPECT_TRUE(Presented::Has(presented.Frames[2], Tools::ConsoleView::PanelColour));
    // The console opened before two frame steps of 1/60 s, each sliding it 5/60 of the way: 2 * 5
    // / 60 = 1/6.
    EXPECT_FLOAT_EQ(game.Console->Slide, 2 * 5.0f / 60);
    for (const auto& quads : presented.Frames) EXPECT_TRUE(Presented::Has(quads, Tools::OverlayView::Backdrop));
    EXPECT_FALSE(game.DevView->Lines.empty());
    EXPECT_TRUE(Contains(game.DevView->Lines.front(), "FPS ")) << game.DevView->Lines.front();
    // The fake screen's Status() returns only its kind, so the last line reads "menu".
    EXPECT_EQ(game.DevView->Lines.back(), "menu") << "the screen's status comes last";
}

TEST(Game, TheDisplayLinesComeAgainWhenTheRenderTargetChanges) {
    GameRun run;
    // Hidden frames through the swapchain, which the render scale applies to.
    run.Options.HiddenFrames = Engine::Render::HiddenFrames::Swapchain;
    // Captures run by reference to reach the game while it runs. At frame 2 the render scale drops
    // to 50, and frames 0 to 3 return None, so five frames run.
    run.Act["menu"] = [&run](FakeScreen& s) {
        if (s.Frames == 2) run.Game->Renderer->RenderScale = 50;
        return s.Frames < 4 ? Event::None : Event::Quit;
    };
    CaptureStreams streams;
    run.Run();
    const std::string out = streams.Out();
    // The version, GPU and look lines print once per run, while the display and layout lines print
    // again after the scale change, giving two of each.
    EXPECT_EQ(Count(out, "QEL SDL "), 1) << out;
    EXPECT_EQ(Count(out, "\nGPU: "), 1) << out;
    EXPECT_EQ(Count(out, "Look: Original, mods: none\n"), 1) << out;
    EXPECT_EQ(Count(out, "Display: "), 2) << out;
    EXPECT_EQ(Count(out, "Layout: "), 2) << out;
    EXPECT_TRUE(Contains(out, "render target 1280x720, ")) << out;
    // 50 % of the 1280x720 swapchain is 640x360.
    EXPECT_TRUE(Contains(out, "render target 640x360, ")) << "half the swapchain's size\n" << out;
    EXPECT_TRUE(Contains(out, "render scale 50 %")) << out;
    // The technical lines come before the first display line.
    EXPECT_LT(out.find("QEL SDL "), out.find("Display: "));
}

TEST(Game, ThePerfOptionPrintsItsReportAtTheEnd) {
    // Two runs, one with a perf start of 0 and one with 100; each runs six frames, since Frames 0
    // to 4 return None and 5 quits.
    for (float start : {0.0f, 100.0f}) {
        GameRun run;
        run.Options.Perf = start;
        run.Act["menu"] = [](FakeScreen& s) { return s.Frames < 5 ? Event::None : Event::Quit; };
        CaptureStreams streams;
        run.Run();
        // In both runs the renderer paces frames with Pacing::Wait.
        EXPECT_EQ(run.Game->Renderer->FrameWait, Engine::Render::Renderer::Pacing::Wait);
        const std::string out = streams.Out();
        if (start > 0) {
            // With the start at 100, the six frames yield no measurement, and the report says so
            // in place of numbers.
            EXPECT_TRUE(Contains(out, "Perf: no frame measured\n")) << out;
            continue;
        }
        // With the start at 0, the report has three lines beginning "Perf: ".
        EXPECT_EQ(Count(out, "Perf: "), 3) << out;
        EXPECT_TRUE(Contains(out, "Perf: load 0 ms, run ")) << "no level was loaded\n" << out;
    }
}

} // namespace
} // namespace Qel::Game::Flow
