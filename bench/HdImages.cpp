// The HD generator's pixel work per frame: UpscaleImages::Input on a 256 x 256 frame with a
// transparent quarter (bleeding and tiling), and Output of a 256 x 256 frame at run scale 4
// and scale 2 (box reduction and soft alpha). Reported in megapixels a second of the frame;
// target: each under 10 ms a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/tools/hd/UpscaleImages.h"

using Qel::Game::HdTextures::HdAlpha;
using Qel::Game::HdTextures::UpscaleImages;

namespace {

constexpr int HdImagesSize = 256, Border = 8;

std::vector<std::uint8_t> Frame() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(HdImagesSize) * HdImagesSize * 4);
    for (int y = 0; y < HdImagesSize; ++y)
        for (int x = 0; x < HdImagesSize; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * HdImagesSize + x) * 4;
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = static_cast<std::uint8_t>(x ^ y);
            p[3] = x < HdImagesSize / 2 && y < HdImagesSize / 2 ? 0 : 255; // the top-left quarter transparent
        }
    return rgba;
}

void Input(benchmark::State& state) {
    const auto frame = Frame();
    for (auto _ : state) benchmark::DoNotOptimize(UpscaleImages::Input(frame, HdImagesSize, HdImagesSize, Border));
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(HdImagesSize) * HdImagesSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Input)->Unit(benchmark::kMillisecond);

void Output(benchmark::State& state) {
    const auto frame = Frame();
    const int run = 4, side = run * (HdImagesSize + 2 * Border);
    std::vector<std::uint8_t> up(static_cast<std::size_t>(side) * side * 4, 128);
    for (auto _ : state) benchmark::DoNotOptimize(UpscaleImages::Output(up, run, frame, HdImagesSize, HdImagesSize, Border, 2, HdAlpha::Soft));
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(HdImagesSize) * HdImagesSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Output)->Unit(benchmark::kMillisecond);

} // namespace
