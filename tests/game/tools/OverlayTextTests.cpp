// The developer overlay's lines from a sample, and their block drawn on NullGpu.
#include "game/tools/OverlayText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/diagnostics/Profiler.h"
#include "game/play/hud/FontView.h"
#include "game/tools/OverlayView.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/NullRenderer.h"

namespace Qel::Game::Tools {
namespace {

using Engine::Diagnostics::Profiler;
using Engine::Diagnostics::Section;
using Lines = std::vector<std::string>;

// One profiler frame of the given total with these section times (milliseconds, enum order).
void ProfiledFrame(Tests::ManualClock& clock, Profiler& profiler, double total, std::array<double, 5> sections) {
    // The sections are timed back to back in enum order, and the rest of the total then passes
    // outside any section, so the frame lasts exactly total milliseconds on the manual clock.
    double spent = 0;
    for (int s = 0; s < 5; ++s) {
        // The scope lives to the end of this pass, after the clock advance, so the section spans
        // that advance.
        auto scope = profiler.Measure(static_cast<Section>(s));
        clock.AdvanceMilliseconds(sections[static_cast<std::size_t>(s)]);
        spent += sections[static_cast<std::size_t>(s)];
    }
    clock.AdvanceMilliseconds(total - spent);
    profiler.EndFrame();
}

TEST(OverlayText, LinesFromASample) {
    Tests::ManualClock clock;
    Profiler profiler = clock.MakeProfiler();
    ProfiledFrame(clock, profiler, 20, {2, 3, 0.5, 1.25, 0.25});
    OverlaySample sample;
    sample.Profiler = &profiler;
    sample.DrawCalls = 12;
    sample.Triangles = 3400;
    sample.GpuWait = 1.5f;
    // The fields are, in order: collections per generation, heap bytes and working set bytes, as
    // the expected memory line shows.
    sample.Memory = {{3, 1, 0}, 3 * 1048576 + 524288, 10 * 1048576};
    sample.Display = {"GPU x, Vulkan", "window 640x480 windowed"};
    sample.Status = {"Vuzo 1.00 2.00 3.00 yaw 90 Standing", "level 1 arena A, objects 4"};
    EXPECT_EQ(OverlayText::Lines(sample), (Lines{
                                              "FPS 50 (20.0 ms)",
                                              "scene 2.0  render 3.0  physics 0.5  scripts 1.3  audio 0.3 ms",
                                              "draw calls 12, triangles 3400, GPU wait 1.5 ms",
                                              "GC heap 3.5 MB, working set 10.0 MB, collections 3/1/0",
                                              "GPU x, Vulkan",
                                              "window 640x480 windowed",
                                              "Vuzo 1.00 2.00 3.00 yaw 90 Standing",
                                              "level 1 arena A, objects 4",
                                          }));

    sample.Status.clear();
    // A single generation with no collections prints just "0", and zero bytes print as 0.0 MB.
    sample.Memory = {{0}, 0, 0};
    const Lines lines = OverlayText::Lines(sample);
    ASSERT_EQ(lines.size(), 4u + 2) << "an empty status leaves four lines and the technical ones";
    EXPECT_EQ(lines[3], "GC heap 0.0 MB, working set 0.0 MB, collections 0");
    // With the status gone, the display lines end the list.
    EXPECT_EQ(lines.back(), "window 640x480 windowed");
}

// The working set comes from the running process, so only its sign is checked.
TEST(MemorySample, NowHasOneGenerationThatNeverCollects) {
    const MemorySample now = MemorySample::Now();
    EXPECT_EQ(now.Collections, (std::vector<int>{0}));
    EXPECT_GE(now.HeapBytes, 0);
    EXPECT_GT(now.WorkingSetBytes, 0) << "a running process has resident pages";
}

// Glyphs from '!' to 'z' are 4 wide and others, the space included, take DefaultWidth 2, all at
// half size, so "x y" is 2 + 1 + 2 = 5. The backdrop starts at the given top 40. It is the widest
// line, 12, plus 6 wide and three 9-unit lines plus 6 high. Each line's first glyph sits at x 3,
// the first at y 50, then every 9.
TEST(OverlayView, DrawsABackdropAndOneLineEveryNineUnits) {
    Tests::NullRenderer r;
    Formats::Font font;
    font.DefaultWidth = 2;
    for (int b = '!'; b <= 'z'; ++b) font.Glyphs[static_cast<std::size_t>(b)] = Formats::Font::Glyph{0, 0, 4, {1, 1, 1, 1}};
    Hud::FontView view(*r.Renderer, font, r.Renderer->CreatePaletteTexture(std::vector<std::uint8_t>(1024, 9)));
    OverlayView overlay(DevTextView(*r.Renderer, view));
    const Lines lines{"ab", "abcdef", "x y"}; // 4, 12 and 5 units wide at half size
    overlay.Draw(lines, 40);

    // The first canvas quad is the backdrop, drawn before any text.
    const auto quads = Tests::CanvasQuads(*r.Renderer);
    ASSERT_FALSE(quads.empty());
    const Tests::CanvasQuad& back = quads.front();
    EXPECT_EQ((Engine::Render::CanvasRect{back.X, back.Y, back.W, back.H}),
              (Engine::Render::CanvasRect{0, 40, 12 + 6, 9 * 3 + 6}));
    // The backdrop has texture and palette both -1 and the Backdrop colour, in the overlay pass.
    EXPECT_EQ(back.Material.Texture, -1);
    EXPECT_EQ(back.Material.Palette, -1);
    EXPECT_EQ(back.Material.Colour, OverlayView::Backdrop);
    EXPECT_EQ(back.Material.Pass, Engine::Render::Pass::Overlay);

    std::vector<float> baselines;
    // Glyph quads use the font atlas; those at x 3 are the first glyph of each line, so their y
    // values give the line positions.
    for (const auto& q : Tests::WithTexture(quads, view.AtlasTexture))
        if (q.X == 3) baselines.push_back(q.Y);
    EXPECT_EQ(baselines, (std::vector<float>{50, 59, 68}));

    // A separate renderer so the empty draw's quads are counted alone.
    Tests::NullRenderer empty;
    Hud::FontView none(*empty.Renderer, font, empty.Renderer->CreatePaletteTexture(std::vector<std::uint8_t>(1024, 9)));
    OverlayView nothing(DevTextView(*empty.Renderer, none));
    // With no lines, only the backdrop's 6 by 6 padding remains, at the given top 0.
    nothing.Draw({}, 0);
    const auto only = Tests::CanvasQuads(*empty.Renderer);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ((Engine::Render::CanvasRect{only[0].X, only[0].Y, only[0].W, only[0].H}),
              (Engine::Render::CanvasRect{0, 0, 6, 6}));
}

} // namespace
} // namespace Qel::Game::Tools
