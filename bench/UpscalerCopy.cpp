// Fetching the upscaler's archive from a local file: RealEsrgan::Fetch of a 64 MB file, copied
// and hashed through one 65,536-byte buffer. Reported as bytes a second. Target: at least
// 500 MB/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/tools/hd/RealEsrgan.h"
#include "tests/fixtures/TempDir.h"

namespace {

void CopyAndHash64Mb(benchmark::State& state) {
    constexpr std::size_t Size = 64u * 1024u * 1024u;
    Qel::Tests::TempDir dir;
    std::vector<std::uint8_t> bytes(Size);
    for (std::size_t i = 0; i < Size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    const std::filesystem::path source = dir.Write("tool.zip", bytes.data(), bytes.size());
    const std::filesystem::path destination = dir.Path() / "download.zip";
    for (auto _ : state) {
        std::string digest = Qel::Engine::Upscale::RealEsrgan::Fetch(source.string(), destination);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Size));
}
BENCHMARK(CopyAndHash64Mb)->Unit(benchmark::kMillisecond);

} // namespace
