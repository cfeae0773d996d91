// Opening the mod images of a level: ModImages::Open over one in-memory mod holding 200 PNGs
// of 64 x 64 in its level folder, all decoded up front; once with one worker thread and once
// with all cores. Target: all cores at least 4 x faster than one thread, and under 5 ms.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <thread>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "game/tools/mods/ModImages.h"
#include "tests/fixtures/MemoryMod.h"

namespace {

void OpenOf200LevelPngs(benchmark::State& state) {
    auto mod = Qel::Tests::MemoryMod::Make("bench");
    for (int i = 0; i < 200; ++i)
        mod->Add("textures/LEVEL3/T" + std::to_string(i) + ".png", Qel::Tests::PngOf(64, 64, i, 200));
    const std::vector<std::shared_ptr<Qel::Game::Mods::ModFiles>> files{mod};
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto images = Qel::Game::Mods::ModImages::Open(files, 3);
        if (images->Cache.size() != 200) throw std::runtime_error("not decoded");
        benchmark::DoNotOptimize(images);
    }
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["images"] = 200;
}
BENCHMARK(OpenOf200LevelPngs)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(tbb::info::default_concurrency())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
