// Indexing a zip mod: ZipFiles::Open of an archive of 100,000 empty stored entries (the most
// an archive may hold), read from a file as the catalog does. Target: under 250 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

#include "game/tools/mods/ZipFiles.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/ZipFiles.h"

namespace {

void IndexOf100000Entries(benchmark::State& state) {
    Qel::Tests::TempDir dir;
    const auto bytes = Qel::Tests::ManyEntriesZip(100000);
    const std::filesystem::path path = dir.Write("many.zip", bytes.data(), bytes.size());
    for (auto _ : state) {
        auto zip = Qel::Game::Mods::ZipFiles::Open(path);
        if (!zip || zip->Entries().size() != 100000) throw std::runtime_error("not indexed");
        benchmark::DoNotOptimize(zip);
    }
    state.counters["entries"] = 100000;
}
BENCHMARK(IndexOf100000Entries)->Unit(benchmark::kMillisecond);

} // namespace
