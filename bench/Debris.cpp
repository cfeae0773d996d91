// One tick of the flying debris and the attached effects in a hall of a few thousand
// triangles (a 20 x 20 grid of pillars under a BSP tree): Debris::Update with 600 live pieces
// and Effects::Update with 96 live effects, each bouncing and colliding against the hall.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "engine/core/Random.h"
#include "game/scripts/Debris.h"
#include "game/scripts/Effects.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/collision/Bsp.h"
#include "tests/fixtures/CollisionWorlds.h"

using Qel::Engine::Vector3;
using Qel::Game::Collision::Bsp;
using Qel::Game::Scripts::Debris;
using Qel::Game::Scripts::Effects;
using Qel::Game::Scripts::RayHit;
using Qel::Game::Scripts::ScriptRuntime;

namespace {

constexpr float DebrisSize = 8.0f * 20;

const Qel::Formats::Arena& DebrisHall() {
    static const Qel::Formats::Arena hall = Qel::Tests::AutoWorld("HALL", Qel::Tests::PillarHall(20, 20));
    return hall;
}

auto RayThrough(Bsp& bsp) {
    return [&bsp](const std::string&, Vector3 from, Vector3 to) -> std::optional<RayHit> {
        const Bsp::SegmentResult r =
            bsp.Segment(from, to, Qel::Game::Collision::SegmentMode::Any, Qel::Game::Collision::Clip::SkipHidden);
        if (r.Triangle < 0) return std::nullopt;
        return RayHit{r.Point, ScriptRuntime::TriangleNormal(bsp.Arena(), r.Triangle), "HALL", 0};
    };
}

// Keeps 600 sparks and 96 bubbles and drops flying over the hall, topping them up between
// timed ticks.
void DebrisAndEffectsTick(benchmark::State& state) {
    Bsp bsp(DebrisHall());
    Qel::Engine::Random random(54);
    Debris debris(random);
    Effects effects(random);
    debris.RayIn = RayThrough(bsp);
    effects.RayIn = RayThrough(bsp);
    effects.FrameCount = [](const std::string&, const std::string&) { return 8; };
    debris.Trail = [&effects](const std::string& arena, Vector3 at) { effects.SpawnTrail(arena, at); };
    auto place = [&random] {
        return Vector3{4 + random.NextSingle() * (DebrisSize - 8), 4 + random.NextSingle() * (DebrisSize - 8),
                       2 + random.NextSingle() * 8};
    };
    auto topUp = [&] {
        while (debris.Pieces.size() < Debris::Capacity)
            debris.Spark("HALL", place(), 1, 2, 1, 1, 1, Debris::Launch::Fly);
        while (effects.Live.size() < Effects::Capacity) {
            if (effects.Live.size() % 2 == 0)
                effects.SpawnBubble("HALL", place());
            else
                effects.SpawnDrop("HALL", place(), {random.NextSingle() - 0.5f, random.NextSingle() - 0.5f, 0.5f}, 4);
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        topUp();
        state.ResumeTiming();
        effects.Update(1);
        debris.Update(1);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(DebrisAndEffectsTick)->Unit(benchmark::kMicrosecond);
