// Colour expansion throughput on 1, 2, 4 ... threads and on every core, and the speed-up of
// every core over one thread (the last lines). Two measures over a level's worth of palette
// textures (mostly 64 and 128 texels square, some 256, a few animated ones of 8 frames):
// - Expand: the expansion itself, each texture's frames expanded through the palette with
//   their mip chains, in a parallel loop over the textures of 4 MiB chunks;
// - Rebuild: the renderer's whole batch on the null device, a palette update rebuilding the
//   textures made from it (expansion, the copy into the staging buffer and the uploads).
// Bytes processed are the colour bytes written, all levels and frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include "engine/core/Random.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "tests/fixtures/NullRenderer.h"

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

namespace {

constexpr int PaletteCount = 6;

struct Level {
    Qel::Tests::NullRenderer Headless;
    NullGpu* Gpu = Headless.Gpu;
    Renderer* Gl = Headless.Renderer.get();
    std::vector<int> Palettes;
    std::vector<std::vector<std::uint8_t>> Colours;
    std::vector<ColourKey> Keys;
    std::vector<std::int64_t> PaletteBytes; // colour bytes of the textures of each palette
    std::int64_t Bytes = 0;

    Level() {
        Random random(11);
        for (int c = 0; c < PaletteCount + 1; ++c) {
            std::vector<std::uint8_t> colours(1024);
            for (auto& b : colours) b = static_cast<std::uint8_t>(random.Next(256));
            Colours.push_back(colours);
            if (c < PaletteCount) Palettes.push_back(Gl->CreatePaletteTexture(colours));
        }
        PaletteBytes.assign(PaletteCount, 0);
        struct Kind {
            int Count, Width, Height, Frames;
        };
        int n = 0;
        for (const Kind& k : {Kind{120, 64, 64, 1}, Kind{100, 128, 128, 1}, Kind{16, 256, 256, 1},
                              Kind{12, 64, 64, 8}, Kind{20, 32, 128, 1}}) {
            for (int i = 0; i < k.Count; ++i, ++n) {
                std::vector<std::uint8_t> indices(std::size_t(k.Width) * k.Height * k.Frames);
                for (auto& p : indices) p = random.Next(12) == 0 ? 0 : static_cast<std::uint8_t>(random.Next(256));
                Material m;
                m.Texture = Gl->CreateIndexTexture(k.Width, k.Height * k.Frames, indices);
                m.Palette = Palettes[static_cast<std::size_t>(n % PaletteCount)];
                m.FrameCount = k.Frames;
                m.Shading = Shading::Lit;
                Gl->Prepare(m);
                Keys.push_back(Renderer::KeyOf(m));
                PaletteBytes[static_cast<std::size_t>(n % PaletteCount)] += Gl->ColourSize(Keys.back());
            }
        }
        Bytes = Gl->ColourBytes();
        Gl->Present(View{}, {0, 0, 0, 1}); // builds them all once
        Forget();
    }

    // The null device keeps a record of every call and every released buffer's bytes; they
    // are dropped between rounds.
    void Forget() {
        Gpu->Calls.clear();
        Gpu->Uploads.clear();
        Gpu->Maps.clear();
        Gpu->Submitted.clear();
        std::erase_if(Gpu->TransferBuffers, [](const auto& b) { return b.second.Released; });
    }
};

Level& TheLevel() {
    static Level level;
    return level;
}

void BM_Expand(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    Level& level = TheLevel();
    const Renderer& gl = *level.Gl;
    std::vector<std::int64_t> sizes;
    for (const ColourKey& key : level.Keys) sizes.push_back(gl.ColourSize(key));
    // The renderer's chunks and its loop over the keys of each, into one chunk's staging.
    const auto chunks = ColourTables::Chunks(sizes);
    std::int64_t largest = 0;
    for (auto [first, end] : chunks) {
        std::int64_t sum = 0;
        for (std::size_t i = first; i < end; ++i) sum += sizes[i];
        largest = std::max(largest, sum);
    }
    std::vector<std::uint8_t> staging(static_cast<std::size_t>(largest));
    for (auto _ : state) {
        for (const auto& chunk : chunks) {
            const std::size_t first = chunk.first, end = chunk.second;
            std::vector<std::int64_t> offsets{0};
            for (std::size_t i = first; i < end; ++i) offsets.push_back(offsets.back() + sizes[i]);
            tbb::parallel_for(first, end, [&](std::size_t i) {
                std::size_t k = i - first;
                gl.Expand(level.Keys[i], std::span(staging).subspan(static_cast<std::size_t>(offsets[k]),
                                                                      static_cast<std::size_t>(sizes[i])));
            });
            benchmark::DoNotOptimize(staging.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * level.Bytes);
    state.counters["threads"] = threads;
}

void BM_Rebuild(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    Level& level = TheLevel();
    std::int64_t bytes = 0;
    std::size_t round = 0;
    for (auto _ : state) {
        std::size_t p = round % PaletteCount;
        level.Gl->UpdateTexture(level.Palettes[p], 256, 1, level.Colours[(round + p) % level.Colours.size()]);
        bytes += level.PaletteBytes[p];
        ++round;
        state.PauseTiming();
        level.Forget();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
    state.counters["threads"] = threads;
}

int Cores() {
    return tbb::info::default_concurrency();
}

void ThreadCounts(benchmark::internal::Benchmark* b) {
    for (int n = 1; n < Cores(); n *= 2) b->Arg(n);
    b->Arg(Cores());
}

BENCHMARK(BM_Expand)->Apply(ThreadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Apply(ThreadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
