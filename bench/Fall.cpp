// The fall sequence's per-frame CPU work on its textures: the crawler's track advancing by one
// row of the ground, and the palette rebuilt for a changed fade.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "formats/Texture.h"
#include "game/flow/FallGround.h"
#include "game/flow/FallPalette.h"

using namespace Qel::Game::Flow;

namespace {

Qel::Formats::Texture Picture(int width, int height, std::uint8_t base) {
    Qel::Formats::Texture t;
    t.Width = width;
    t.Height = height;
    t.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < t.Pixels.size(); ++i) t.Pixels[i] = static_cast<std::uint8_t>(base + i % 61);
    return t;
}

} // namespace

static void BM_FallGroundUpdateTrackOneRow(benchmark::State& state) {
    FallGround ground(Picture(1024, 1024, 64), Picture(64, 1024, 128));
    float row = 824;
    ground.UpdateTrack(row);
    for (auto _ : state) {
        row -= 1;
        if (row < 300) {
            state.PauseTiming();
            ground = FallGround(Picture(1024, 1024, 64), Picture(64, 1024, 128));
            row = 824;
            ground.UpdateTrack(row);
            row -= 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(ground.UpdateTrack(row));
    }
}
BENCHMARK(BM_FallGroundUpdateTrackOneRow);

static void BM_FallPaletteSetChanged(benchmark::State& state) {
    std::vector<std::uint8_t> rgba(1024);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    FallPalette palette(rgba);
    int step = 0;
    for (auto _ : state) {
        // A new level step every time, with some red.
        step = (step + 1) % 256;
        benchmark::DoNotOptimize(palette.Set(static_cast<float>(step) / 256, 0.25f, FallPalette::Zero::Keep));
        benchmark::DoNotOptimize(palette.Pixels.data());
    }
}
BENCHMARK(BM_FallPaletteSetChanged);
