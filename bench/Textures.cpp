// Decoding throughput of the game's pictures: plain texture tables with the opaque rule,
// delta-coded animated textures, run-length sprite frames and the scope mask. Bytes processed
// are decoded pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "formats/SniperScreen.h"
#include "formats/SpriteAnimation.h"
#include "formats/Texture.h"
#include "formats/TextureArchive.h"
#include "tests/fixtures/ImageFiles.h"

using namespace Qel::Formats;
using Qel::Engine::Random;

namespace {

// A wall picture: soft gradients with some index-0 pixels for the opaque rule.
std::vector<std::uint8_t> WallPixels(int width, int height, Random& random) {
    // One byte per pixel in row order: a 64 x 64 wall is 4,096 bytes.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    // A pixel becomes index 0 only when Next(10) returns 0, the case the opaque rule has to
    // handle; every other pixel is offset from 64.
    for (auto& p : pixels)
        p = random.Next(10) == 0 ? 0 : static_cast<std::uint8_t>(64 + random.Next(112));
    return pixels;
}

// Frames of water: each frame changes about a quarter of the 4-pixel groups of the last.
std::vector<std::vector<std::uint8_t>> WaterFrames(int width, int height, int frames, Random& random) {
    // Frame 0 is a wall picture, and each later frame starts as a copy of the one before, so
    // neighbouring frames differ only in the groups rewritten here.
    std::vector<std::vector<std::uint8_t>> out{WallPixels(width, height, random)};
    for (int f = 1; f < frames; ++f) {
        auto next = out.back();
        // Groups are four consecutive bytes, 1,024 of them in a 64 x 64 frame, and a group is
        // rewritten only when Next(4) returns 0.
        for (std::size_t g = 0; g < next.size() / 4; ++g) {
            if (random.Next(4) != 0) continue;
            for (std::size_t k = 0; k < 4; ++k)
                next[4 * g + k] = static_cast<std::uint8_t>(random.Next(256));
        }
        out.push_back(std::move(next));
    }
    return out;
}

// A character sprite: transparent surroundings, flat areas and detail.
Qel::Tests::SpriteFrame Character(int width, int height, Random& random) {
    Qel::Tests::SpriteFrame frame{width, height, width / 2, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            // Inside an ellipse centred on the frame with half-widths of about width / 4 and
            // height / 2, in integer arithmetic. For 96 x 128 the middle row y = 64 needs dx * dx
            // * 16384 / 2305 < 4096, which holds for dx up to 24, so x runs from 24 to 72.
            const bool inside =
                dx * dx * height * height / (width * width / 4 + 1) + (y - height / 2) * (y - height / 2) <
                height * height / 4;
            std::uint8_t p = 0;
            if (inside)
                p = (x / 8 + y / 8) % 3 == 0 ? static_cast<std::uint8_t>(random.Next(256)) : std::uint8_t{40};
            frame.Pixels.push_back(p);
        }
    }
    return frame;
}

void BM_TextureTable(benchmark::State& state) {
    Random random(1);
    std::vector<Qel::Tests::TextureTableEntry> entries;
    for (int i = 0; i < 64; ++i) {
        std::string name = "T";
        name += std::to_string(i);
        entries.push_back({name, 0, 0, Qel::Tests::PlainImage(64, 64, WallPixels(64, 64, random))});
    }
    // The archive is built once, outside the loop, so only Parse is timed.
    const auto file = Qel::Tests::TextureFile(entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextureArchive::Parse(file, 4, 16, false, true));
    state.SetBytesProcessed(state.iterations() * 64 * 64 * 64);
}
BENCHMARK(BM_TextureTable);

void BM_DeltaTexture(benchmark::State& state) {
    Random random(2);
    const int size = static_cast<int>(state.range(0));
    const int frames = 16;
    const auto file = Qel::Tests::DeltaImage(size, size, WaterFrames(size, size, frames, random));
    for (auto _ : state)
        benchmark::DoNotOptimize(Texture::ParseAnimated("WATER", file, 0, Texture::DeltaFlag));
    // Every frame counts as decoded: at Arg(128) that is 16 * 128 * 128 = 262,144 bytes per
    // iteration.
    state.SetBytesProcessed(state.iterations() * frames * size * size);
}
BENCHMARK(BM_DeltaTexture)->Arg(64)->Arg(128);

void BM_SpriteFrame(benchmark::State& state) {
    Random random(3);
    const auto frame = Character(96, 128, random);
    const auto bytes = Qel::Tests::SpriteAnimationBytes({frame});
    // The 32-bit value at byte 4 of the built animation, read once before the loop and passed to
    // Decode.
    const std::int64_t at = Bin::U32(bytes, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(SpriteAnimation::Decode("HERO", bytes, at));
    state.SetBytesProcessed(state.iterations() * frame.Width * frame.Height);
}
BENCHMARK(BM_SpriteFrame);

void BM_ScopeMask(benchmark::State& state) {
    // A 600 x 360 mask, 0 inside a circle of radius 170 about (300, 180) and a value from 1 to 7
    // outside it.
    std::vector<std::uint8_t> pixels(600 * 360, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const long x = static_cast<long>(i % 600) - 300, y = static_cast<long>(i / 600) - 180;
        // The corner pixel has x = -300, y = -180, and 90,000 + 32,400 exceeds 28,900, so it gets
        // 1 + 0 = 1.
        if (x * x + y * y > 170 * 170) pixels[i] = static_cast<std::uint8_t>(1 + (i % 7));
    }
    const auto entry = Qel::Tests::MaskEntry(pixels);
    for (auto _ : state)
        benchmark::DoNotOptimize(SniperScreen::DecodeMask(entry, 4));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}
BENCHMARK(BM_ScopeMask);

} // namespace
