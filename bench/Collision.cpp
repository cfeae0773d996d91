// Collision throughput in a hall of a few thousand triangles (a 20 x 20 grid of pillars under a
// BSP tree): box sweeps a second with slides (the player's walking moves) and without (lines of
// sight), floor probes a second, and arena-space moves a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Random.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/collision/Bsp.h"
#include "tests/fixtures/CollisionWorlds.h"

using Qel::Engine::Vector3;
using Qel::Game::Collision::ArenaSpace;
using Qel::Game::Collision::Bsp;
using Qel::Game::Collision::SegmentMode;

namespace {

constexpr int Cells = 20;
constexpr float Size = 8.0f * Cells;
constexpr Vector3 Half{0.6f, 0.6f, 2.5f};

const Qel::Formats::Arena& Hall() {
    static const Qel::Formats::Arena hall =
        Qel::Tests::AutoWorld("HALL", Qel::Tests::PillarHall(Cells, Cells));
    return hall;
}

struct Move {
    Vector3 Start, Delta;
};

// Moves of up to 6 units from random places at walking height, some of them falling.
const std::vector<Move>& Moves() {
    static const std::vector<Move> moves = [] {
        Qel::Engine::Random random(2024);
        std::vector<Move> out;
        for (int i = 0; i < 4096; ++i) {
            Vector3 start{1 + random.NextSingle() * (Size - 2), 1 + random.NextSingle() * (Size - 2), 3.0f};
            Vector3 delta{(random.NextSingle() - 0.5f) * 12, (random.NextSingle() - 0.5f) * 12,
                          random.NextSingle() < 0.25f ? -2.0f : 0.0f};
            out.push_back({start, delta});
        }
        return out;
    }();
    return moves;
}

void Report(benchmark::State& state, const char* name) {
    state.SetItemsProcessed(state.iterations());
    state.counters[name] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(Hall().TriangleCount());
}

void SweepWithSlides(benchmark::State& state) {
    Bsp bsp(Hall());
    const auto& moves = Moves();
    std::size_t i = 0;
    for (auto _ : state) {
        const Move& m = moves[i++ % moves.size()];
        benchmark::DoNotOptimize(bsp.SweepBox(m.Start, m.Start + m.Delta, Half, 4, 0.75f));
    }
    Report(state, "sweeps/s");
}
BENCHMARK(SweepWithSlides);

void SweepLineOfSight(benchmark::State& state) {
    Bsp bsp(Hall());
    const auto& moves = Moves();
    std::size_t i = 0;
    for (auto _ : state) {
        const Move& m = moves[i++ % moves.size()];
        benchmark::DoNotOptimize(bsp.SweepBox(m.Start, m.Start + m.Delta * 5, {0.1f, 0.1f, 0.1f}, 0, 0));
    }
    Report(state, "sweeps/s");
}
BENCHMARK(SweepLineOfSight);

void FloorProbe(benchmark::State& state) {
    Bsp bsp(Hall());
    const auto& moves = Moves();
    std::size_t i = 0;
    for (auto _ : state) {
        const Move& m = moves[i++ % moves.size()];
        Vector3 from = m.Start + Vector3{0, 0, 12};
        benchmark::DoNotOptimize(bsp.Segment(from, from - Vector3{0, 0, 40}, SegmentMode::Floors));
    }
    Report(state, "probes/s");
}
BENCHMARK(FloorProbe);

void ArenaSpaceMove(benchmark::State& state) {
    ArenaSpace space;
    space.Add(Hall());
    const auto& moves = Moves();
    std::size_t i = 0;
    for (auto _ : state) {
        const Move& m = moves[i++ % moves.size()];
        benchmark::DoNotOptimize(
            space.Move(m.Start - Vector3{0, 0, 3}, m.Delta, ArenaSpace::Motion::Ground, 0.75f));
    }
    Report(state, "moves/s");
}
BENCHMARK(ArenaSpaceMove);

} // namespace
