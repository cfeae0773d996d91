// Collision throughput in a hall of a few thousand triangles (a 20 x 20 grid of pillars under a
// BSP tree): box sweeps a second with slides (the player's walking moves) and without (lines of
// sight), floor probes a second, and arena-space moves a second; then the script runtime's rays
// across a live pair of two such halls (rays a second, and 100 sight tests of objects toward
// the player character).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Random.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/collision/Bsp.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/fixtures/ScriptLevel.h"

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

// The small synthetic level with two pillar halls added, HALLA at the origin and HALLB moved by
// half a hall in x and y, the runtime's live pair.
struct RayHalls {
    Qel::Tests::ScriptLevel level;
    Qel::Game::Scripts::ScriptRuntime* runtime = nullptr;

    RayHalls() {
        std::vector<Qel::Tests::WorldTriangle> moved = Qel::Tests::PillarHall(Cells, Cells);
        for (Qel::Tests::WorldTriangle& t : moved) {
            const Vector3 shift{Size / 2, Size / 2, 0};
            t.A += shift;
            t.B += shift;
            t.C += shift;
        }
        level.Level->Arenas.push_back(std::make_shared<Qel::Formats::Arena>(
            Qel::Tests::AutoWorld("HALLA", Qel::Tests::PillarHall(Cells, Cells))));
        level.Level->Arenas.push_back(std::make_shared<Qel::Formats::Arena>(Qel::Tests::AutoWorld("HALLB", moved)));
        runtime = &level.Start();
        runtime->CurrentArena = "HALLA";
        runtime->SecondArena = "HALLB";
        runtime->SecondActive = true;
    }
};

// Rays of 150 units from random places at heights 2 to 10, in random directions.
const std::vector<Move>& Rays() {
    static const std::vector<Move> rays = [] {
        Qel::Engine::Random random(77);
        std::vector<Move> out;
        for (int i = 0; i < 4096; ++i) {
            Vector3 start{1 + random.NextSingle() * (Size * 1.5f - 2), 1 + random.NextSingle() * (Size * 1.5f - 2),
                          2 + random.NextSingle() * 8};
            const float yaw = random.NextSingle() * 6.2831855f;
            const float dz = (random.NextSingle() - 0.5f) * 0.2f;
            out.push_back({start, Vector3{std::cos(yaw), std::sin(yaw), dz} * (150.0f / std::sqrt(1 + dz * dz))});
        }
        return out;
    }();
    return rays;
}

void RaycastAcrossThePair(benchmark::State& state) {
    RayHalls halls;
    const auto& rays = Rays();
    std::size_t i = 0;
    std::int64_t hits = 0;
    for (auto _ : state) {
        const Move& m = rays[i++ % rays.size()];
        const auto hit = halls.runtime->Raycast(m.Start, m.Start + m.Delta);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rays/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(RaycastAcrossThePair);

// 100 objects at random places within 150 of the player character, facing him, each asking
// whether it sees him.
void HundredSightTests(benchmark::State& state) {
    RayHalls halls;
    Qel::Game::Scripts::ScriptRuntime& r = *halls.runtime;
    r.VuzoPosition = {Size * 0.75f, Size * 0.75f, 0.5f};
    Qel::Engine::Random random(5);
    std::vector<Qel::Game::Objects::QelObject*> objects;
    for (int i = 0; i < 100; ++i) {
        auto object = std::make_unique<Qel::Game::Objects::QelObject>();
        object->Arena = "HALLA";
        const float yaw = random.NextSingle() * 6.2831855f;
        const float distance = 10 + random.NextSingle() * 140;
        object->Position = r.VuzoPosition + Vector3{std::cos(yaw) * distance, std::sin(yaw) * distance, 0};
        object->Yaw = object->YawTo(r.VuzoPosition);
        objects.push_back(&r.Adopt(std::move(object)));
    }
    int seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (Qel::Game::Objects::QelObject* o : objects) seen += r.CanSeeVuzo(*o, 200, 60) ? 1 : 0;
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["seen"] = seen;
}
BENCHMARK(HundredSightTests)->Unit(benchmark::kMillisecond);

} // namespace
