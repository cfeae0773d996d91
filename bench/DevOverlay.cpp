// One frame of the shown developer overlay on NullGpu with its lines rebuilt: the overlay
// lines of a sample (four lines of figures, two technical lines and four status lines) and the
// block drawn in a font with a glyph for every printable byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/diagnostics/Profiler.h"
#include "engine/render/Renderer.h"
#include "game/play/hud/FontView.h"
#include "game/tools/OverlayText.h"
#include "game/tools/OverlayView.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using namespace Qel;

void OverlayFrame(benchmark::State& state) {
    Tests::NullRenderer r;
    Formats::Font font;
    font.DefaultWidth = 3;
    for (int b = '!'; b <= 255; ++b)
        font.Glyphs[static_cast<std::size_t>(b)] = Formats::Font::Glyph{4, 1, 3, std::vector<std::uint8_t>(18, 5)};
    Game::Hud::FontView view(*r.Renderer, font, r.Renderer->CreatePaletteTexture(std::vector<std::uint8_t>(1024, 9)));
    Game::Tools::OverlayView overlay(Game::Tools::DevTextView(*r.Renderer, view));
    Engine::Diagnostics::Profiler profiler;
    profiler.EndFrame();
    Game::Tools::OverlaySample sample;
    sample.Profiler = &profiler;
    sample.DrawCalls = 412;
    sample.Triangles = 183220;
    sample.GpuWait = 1.25f;
    sample.Memory = Game::Tools::MemorySample::Now();
    sample.Display = {"GPU llvmpipe (LLVM 15.0.6, 256 bits), Vulkan",
                      "window 1280x960 windowed, target 1280x960, B8G8R8A8_UNORM, VSYNC"};
    sample.Status = {"Vuzo 1021.25 -33.50 480.00 yaw 270 Running", "level 3 arena ROOM12, objects 214", "one", "two"};
    for (auto _ : state) {
        state.PauseTiming();
        r.Renderer->Present({}, {0, 0, 0, 1}); // empties the canvas
        state.ResumeTiming();
        const std::vector<std::string> lines = Game::Tools::OverlayText::Lines(sample);
        overlay.Draw(lines, 0);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(OverlayFrame)->Unit(benchmark::kMicrosecond);

} // namespace
