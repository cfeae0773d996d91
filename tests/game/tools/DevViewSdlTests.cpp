// The console panel and the overlay block drawn by a real SDL3 GPU device (a local SDL3 and
// Vulkan, for example lavapipe under xvfb-run) and read back from a screenshot. Skipped where
// SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/diagnostics/LogRing.h"
#include "game/play/hud/FontView.h"
#include "game/tools/ConsoleView.h"
#include "game/tools/DevConsole.h"
#include "game/tools/OverlayView.h"
#include "tests/fixtures/GpuScene.h"

namespace {

using namespace Qel;

// A 640 x 360 window: one canvas unit to one pixel, the canvas 640 wide.
class DevViewSdl : public Tests::GpuScene {
protected:
    DevViewSdl() : GpuScene(640, 360) {}

    // Every printable byte a solid 4 x 6 block on the baseline, drawn in palette colour 1 (white).
    Formats::Font Blocks() {
        Formats::Font f;
        f.DefaultWidth = 4;
        for (int b = '!'; b <= 255; ++b)
            f.Glyphs[static_cast<std::size_t>(b)] = Formats::Font::Glyph{5, 0, 4, std::vector<std::uint8_t>(24, 1)};
        return f;
    }
    int WhitePalette() {
        std::vector<std::uint8_t> palette(1024, 0);
        for (std::size_t i = 4; i < 8; ++i) palette[i] = 255;
        return renderer_->CreatePaletteTexture(palette);
    }
};

TEST_F(DevViewSdl, TheOpenConsoleShowsItsPanelPromptAndLogOverTheScreen) {
    if (IsSkipped()) return;
    Game::Hud::FontView font(*renderer_, Blocks(), WhitePalette());
    Engine::Diagnostics::LogRing ring(500);
    Game::Tools::CommandRegistry registry;
    Game::Tools::CommandHistory history;
    Game::Tools::DevConsole console(registry, history, ring, [&](const std::string& line) { ring.Add(line); });
    Game::Tools::ConsoleView view(Game::Tools::DevTextView(*renderer_, font));
    for (int i = 0; i < 5; ++i) ring.Add("LOG LINE");
    console.Slide = 1;
    console.Line = "help";
    view.Draw(console, ring);
    const Tests::Shot shot = Take({}, {0.5f, 0.5f, 0.5f, 1});

    // The panel (0.02, 0.03, 0.06 at 85 %) over the grey clear colour, away from any text.
    const auto panel = shot.At(320, 60);
    EXPECT_LT(panel[0], 40);
    EXPECT_LT(panel[2], 50);
    EXPECT_GT(panel[2], panel[0]) << "bluish";
    EXPECT_GT(shot.Brightness(320, 250), 3 * 110) << "the screen shows below the panel";
    const auto edge = shot.At(320, 180);
    EXPECT_GT(edge[2], edge[0]) << "the edge line";
    // The prompt's first glyph sits on baseline 176 at x 4 (half size: 2 wide, 2.5 high); the
    // newest log line's on baseline 167.
    EXPECT_GT(shot.Brightness(5, 175), 600) << "the prompt";
    EXPECT_GT(shot.Brightness(5, 166), 600) << "the newest log line";
    EXPECT_LT(shot.Brightness(5, 171), 150) << "between them";
}

TEST_F(DevViewSdl, TheOverlayBlockDarkensTheTopLeftCorner) {
    if (IsSkipped()) return;
    Game::Hud::FontView font(*renderer_, Blocks(), WhitePalette());
    Game::Tools::OverlayView overlay(Game::Tools::DevTextView(*renderer_, font));
    overlay.Draw({"FPS 60 (16.7 ms)", "scene 1.0", "draw calls 3", "GC heap 1.0 MB"}, 0);
    const Tests::Shot shot = Take({}, {1, 1, 1, 1});
    // The backdrop: black at 60 % over white, 9 x 4 + 6 = 42 high.
    const auto back = shot.At(2, 40);
    EXPECT_NEAR(back[0], 102, 6);
    EXPECT_GT(shot.Brightness(2, 50), 3 * 250) << "below the block";
    EXPECT_GT(shot.Brightness(4, 9), 600) << "the first line's first glyph at x 3, baseline 10";
}

} // namespace
