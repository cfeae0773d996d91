// The level snapshot of a level with 300 objects (a tenth of them spawned boxes, each linked to
// its neighbour): its capture, and its load into a freshly built runtime.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/PlayRuntime.h"

using Qel::Game::Objects::QelObject;
using Qel::Game::Scripts::ScriptRuntime;
using Qel::Tests::PlayRuntime;

namespace {

constexpr int ObjectCount = 300;

// Every tenth object is a box spawned under ROOM1's controller at x = i % 40. The rest are added
// to HALL1 when i % 3 == 0 and to ROOM1 otherwise, as CRATE for even i and LAMP for odd i. Each
// object links to the one before it, and the first links to nothing.
void Fill(PlayRuntime& play) {
    ScriptRuntime& runtime = *play.Runtime;
    runtime.CurrentArena = "ROOM1";
    runtime.PreloadArena("HALL1");
    QelObject* previous = nullptr;
    for (int i = 0; i < ObjectCount; ++i) {
        QelObject& obj = i % 10 == 0 ? runtime.SpawnBox(runtime.GetArenaState("ROOM1").Controller,
                                                         {float(i % 40), 10, 0}, {2, 2, 2}, "BOX", 0)
                                     : play.Add(i % 3 == 0 ? "HALL1" : "ROOM1", 0, i % 2 == 0 ? "CRATE" : "LAMP");
        obj.Linked = previous;
        // Leader points at the controller of the arena the object actually ended up in.
        obj.Leader = &runtime.GetArenaState(obj.Arena).Controller;
        obj.Health = i;
        obj.Yaw = 0.1f * float(i);
        // Each object gets two gosub return slots, so the capture includes those stacks.
        obj.GosubReturns = {i, i + 1};
        obj.GosubRestarts = {0, 0};
        previous = &obj;
    }
}

void CaptureOfALevel(benchmark::State& state) {
    PlayRuntime play;
    play.Start();
    Fill(play);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The counter keeps the byte size of the last capture.
        const std::string text = play.Runtime->Capture();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(CaptureOfALevel)->Unit(benchmark::kMillisecond);

void LoadIntoAFreshLevel(benchmark::State& state) {
    PlayRuntime play;
    play.Start();
    Fill(play);
    const std::string text = play.Runtime->Capture();
    PlayRuntime target;
    for (auto _ : state) {
        // Start runs with timing paused, so only Load is measured, and each Load goes into a
        // runtime restarted from scratch.
        state.PauseTiming();
        target.Start();
        state.ResumeTiming();
        target.Runtime->Load(text);
        benchmark::DoNotOptimize(target.Runtime->Objects.data());
    }
    state.counters["objects"] = static_cast<double>(target.Runtime->Objects.size());
}
BENCHMARK(LoadIntoAFreshLevel)->Unit(benchmark::kMillisecond);

} // namespace
