// The HD generator's two parallel loops over 200 sources of 64 x 64 (a quarter of each
// transparent) at scale 2: the export of the upscaler's input, and the save of the enlarged
// images from upscaler output prepared beforehand (the pixels repeated 4 times, as a run of
// the General model would hand them back). Each once with one worker thread and once with all
// cores. Target: all cores at least 4 x faster than one thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "engine/core/AtomicFile.h"
#include "formats/Png.h"
#include "game/tools/hd/HdGenerator.h"
#include "game/tools/hd/HdKey.h"
#include "game/tools/hd/TextureExport.h"
#include "game/tools/hd/UpscaleImages.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel::Game::HdTextures;
namespace fs = std::filesystem;

constexpr int Count = 200, HdGeneratorSize = 64, RunScale = 4, Scale = 2;

std::vector<HdSource> Sources() {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(3 * i), static_cast<std::uint8_t>(255 - i)});
    const auto palette = std::make_shared<const Qel::Formats::Palette>(Qel::Formats::Palette::FromRgb(rgb));
    std::vector<HdSource> sources;
    for (int k = 0; k < Count; ++k) {
        auto t = std::make_shared<Qel::Formats::Texture>();
        t->Width = t->Height = HdGeneratorSize;
        t->Pixels.resize(HdGeneratorSize * HdGeneratorSize);
        for (int y = 0; y < HdGeneratorSize; ++y)
            for (int x = 0; x < HdGeneratorSize; ++x)
                t->Pixels[static_cast<std::size_t>(y * HdGeneratorSize + x)] =
                    x < HdGeneratorSize / 2 && y < HdGeneratorSize / 2 ? 0 : static_cast<std::uint8_t>(1 + (x + y + k) % 255);
        sources.push_back({3, "T" + std::to_string(k), HdKey::Of(*t, *palette), t, palette, HdAlpha::Hard,
                           Qel::Game::Mods::ModImages::Kind::Textures});
    }
    return sources;
}

// The upscaler's output for every source: its input with each pixel repeated RunScale times.
void PrepareOutput(const std::vector<HdSource>& sources, const fs::path& out) {
    fs::create_directories(out);
    const int side = HdGeneratorSize + 2 * HdGenerator::Border, big = side * RunScale;
    for (const HdSource& s : sources) {
        const std::vector<std::uint8_t> input = UpscaleImages::Input(
            TextureExport::Frame(*s.Texture, *s.Palette, 0), HdGeneratorSize, HdGeneratorSize, HdGenerator::Border);
        std::vector<std::uint8_t> up(static_cast<std::size_t>(big) * big * 4);
        for (int y = 0; y < big; ++y)
            for (int x = 0; x < big; ++x)
                for (int c = 0; c < 4; ++c)
                    up[(static_cast<std::size_t>(y) * big + x) * 4 + c] =
                        input[(static_cast<std::size_t>(y / RunScale) * side + x / RunScale) * 4 + c];
        Qel::Engine::WriteFileAtomic(out / HdGenerator::FrameFile(s, 0), Qel::Formats::Png::Encode(up, big, big, true));
    }
}

void Export(benchmark::State& state) {
    const std::vector<HdSource> sources = Sources();
    const Qel::Tests::TempDir dir;
    const fs::path in = dir.MakeDir("in");
    HdProgress progress;
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Each run writes into an empty folder, as a real run does.
        state.PauseTiming();
        fs::remove_all(in);
        fs::create_directories(in);
        state.ResumeTiming();
        std::atomic<std::int64_t> done{0};
        HdGenerator::Export(sources, in, Count, done, progress, {});
        if (done != Count) throw std::runtime_error("not exported");
    }
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["sources"] = Count;
}
BENCHMARK(Export)->Arg(1)->Arg(tbb::info::default_concurrency())->Unit(benchmark::kMillisecond)->UseRealTime();

void Save(benchmark::State& state) {
    const std::vector<HdSource> sources = Sources();
    const Qel::Tests::TempDir dir;
    PrepareOutput(sources, dir.Path() / "out");
    HdProgress progress;
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Each run saves into an empty mod, as a first run does.
        state.PauseTiming();
        fs::remove_all(dir.Path() / "mod");
        state.ResumeTiming();
        const auto entries = HdGenerator::SaveAll(sources, dir.Path() / "out", dir.Path() / "mod", RunScale, Scale, progress, {});
        if (entries.size() != Count) throw std::runtime_error("not saved");
    }
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["sources"] = Count;
}
BENCHMARK(Save)->Arg(1)->Arg(tbb::info::default_concurrency())->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
