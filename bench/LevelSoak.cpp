// The whole soak: thirty minutes of play time (108,000 fixed steps) of the large scripted
// synthetic level headless, the player walking the waypoint route; reports the problems the
// soak watch printed and the number and memory of the dead objects the runtime keeps at the
// end (script objects are never freed within a level). Run by hand in a release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "game/play/Viewer.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/LevelRun.h"

using namespace Qel;

namespace {

constexpr std::int64_t SoakSteps = 108000;

void WholeSoak(benchmark::State& state) {
    for (auto _ : state) {
        Tests::LevelRun run(Tests::SyntheticGameSize::Scripted(true));
        std::ostringstream text;
        std::streambuf* old = std::cout.rdbuf(text.rdbuf());
        run.Start();
        const auto start = std::chrono::steady_clock::now();
        const auto event = run.Patrol(SoakSteps);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout.rdbuf(old);
        int problems = 0;
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Soak problem", 0) == 0) {
                ++problems;
                std::cerr << line << "\n";
            }
        const auto& runtime = *run.Screen->Runtime;
        state.counters["steps"] = static_cast<double>(run.Steps);
        state.counters["problems"] = problems;
        state.counters["dead_objects"] = static_cast<double>(run.DeadObjects());
        state.counters["dead_bytes"] = static_cast<double>(run.DeadObjectBytes());
        std::cerr << "Soak of " << run.Steps << " steps in " << seconds << " s (event " << static_cast<int>(event)
                  << "): " << problems << " problems, " << runtime.Objects.size() << " objects in play, "
                  << run.DeadObjects() << " dead objects kept, about " << run.DeadObjectBytes() / 1024
                  << " KiB, heals " << run.Screen->Soak->Heals << ", visited " << run.Screen->Soak->Visited.size()
                  << " arenas\n";
    }
}
BENCHMARK(WholeSoak)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
