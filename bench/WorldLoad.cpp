// A level about the size of a real one (the large synthetic data folder: tens of arenas, tens of
// thousands of triangles, a few hundred textures, a hundred objects) loaded into a drawable world
// on the null GPU, with the milliseconds of the whole load and the share of each step as
// counters (and of the level view's time, the share of its depth layers); and the CPU cost of one frame of it: the draws queued and Present.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Random.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/QelData.h"
#include "game/scripts/Effects.h"
#include "game/world/level/Layers.h"
#include "game/world/level/LightSources.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/SyntheticWorld.h"

using namespace Qel;
using Engine::Matrix4x4;
using Engine::Vector3;
using Engine::Render::Shading;
using Tests::SyntheticGame;
using Tests::CameraAt;
using Tests::SyntheticWorld;
using SteadyClock = std::chrono::steady_clock;

namespace {

const SyntheticGame& WorldLoadLarge() {
    static const SyntheticGame game(Tests::SyntheticGameSize::Large());
    return game;
}

Formats::QelData Data() {
    Formats::QelData data;
    data.Root = WorldLoadLarge().Root().string();
    return data;
}

Shading LookOf(const benchmark::State& state) {
    return state.range(0) == 0 ? Shading::Original : Shading::Lit;
}

// The device's records of calls grow with every frame; a long run keeps only the last frame's.
void Forget(Engine::Render::NullGpu& gpu) {
    gpu.Calls.clear();
    gpu.Uploads.clear();
    gpu.Maps.clear();
    gpu.Blits.clear();
    gpu.RenderPasses.clear();
    gpu.Downloads.clear();
    gpu.Submitted.clear();
    gpu.UniformPushes.clear();
    gpu.Viewports.clear();
    gpu.Scissors.clear();
    gpu.SamplerBindings.clear();
    gpu.VertexBufferBindings.clear();
    gpu.DrawRecords.clear();
}

struct Headless : Tests::NullRenderer {
    Engine::AudioDevice Device{true};
};

// The level loaded into a drawable world: every step of the build, then the first Present,
// which uploads what the load made. Counters: the milliseconds of a load and each step's share.
void LoadWorld(benchmark::State& state) {
    const Formats::QelData data = Data();
    const auto& steps = SyntheticWorld::Steps();
    std::map<std::string_view, double> seconds;
    double total = 0;
    int triangles = 0;
    double layers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto headless = std::make_unique<Headless>();
        state.ResumeTiming();
        const auto start = SteadyClock::now();
        auto last = start;
        auto world = std::make_unique<SyntheticWorld>(
            *headless->Renderer, headless->Device, data, SyntheticGame::Level, LookOf(state), WorldLoadLarge().Objects(), false,
            [&](std::string_view step) {
                const auto now = SteadyClock::now();
                seconds[step] += std::chrono::duration<double>(now - last).count();
                last = now;
            });
        if (world->Light) headless->Renderer->Lighting = world->Light->ByArena.at(SyntheticGame::RoomName(1));
        headless->Renderer->Present(CameraAt(SyntheticGame::RoomCentre(1) + Vector3{0, 0, 6}, {1, 0, 0}),
                                    {0, 0, 0, 1});
        const auto end = SteadyClock::now();
        seconds["FirstPresent"] += std::chrono::duration<double>(end - last).count();
        total += std::chrono::duration<double>(end - start).count();
        triangles = world->View->TriangleCount;
        state.PauseTiming();
        // The depth layers that the level view computes for every arena while it builds (across
        // threads), again on their own on this thread: their whole CPU time.
        const auto layersStart = SteadyClock::now();
        for (const auto& arena : world->Level->Arenas)
            benchmark::DoNotOptimize(Game::Level::Layers::Of(*arena));
        layers += std::chrono::duration<double>(SteadyClock::now() - layersStart).count();
        world.reset();
        headless.reset();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ms"] = 1000 * total / n;
    for (std::string_view step : steps) state.counters[std::string(step) + "%"] = 100 * seconds[step] / total;
    state.counters["FirstPresent%"] = 100 * seconds["FirstPresent"] / total;
    state.counters["triangles"] = triangles;
    // The depth layers' time on one thread (the level view spreads it over the cores).
    state.counters["LayersSerialMs"] = 1000 * layers / n;
}
BENCHMARK(LoadWorld)->ArgName("lit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One frame of level play's drawing with the camera in the first room: the shown arenas (the
// room and its corridor; with the argument 1 every arena), every object posed and drawn, the
// ropes and an effect, in the lit look the level light's update, then Present.
void DrawFrame(benchmark::State& state) {
    const Formats::QelData data = Data();
    Headless headless;
    SyntheticWorld world(*headless.Renderer, headless.Device, data, SyntheticGame::Level, LookOf(state),
                         WorldLoadLarge().Objects());
    const bool everyArena = state.range(1) != 0;
    std::vector<std::string> shown{SyntheticGame::RoomName(1), SyntheticGame::HallName(1)};
    if (everyArena) shown = WorldLoadLarge().ArenaNames();
    Engine::Random random(3);
    Game::Scripts::Effects effects(random);
    auto spark = std::make_unique<Game::Scripts::Effects::Effect>();
    spark->Arena = SyntheticGame::RoomName(1);
    spark->Name = "SPARK";
    spark->Position = SyntheticGame::RoomCentre(1) + Vector3{5, 0, 4};
    effects.Live.push_back(std::move(spark));
    Game::Objects::EffectsView::Scene scene;
    scene.Effects = &effects;
    const auto view = CameraAt(SyntheticGame::RoomCentre(1) + Vector3{-15, 0, 6}, {1, 0, 0});
    // In the lit look the level light sets the frame's lighting and point lights.
    Game::Level::LightSources::Scene lights;
    lights.PlayerPosition = view.Position;
    lights.MuzzleFlash = true;
    lights.Objects = world.ThingPointers;
    auto frame = [&] {
        world.Queue(view, shown, SyntheticGame::RoomName(1), scene);
        if (world.Light)
            world.Light->Update(headless.Renderer->Lights, headless.Renderer->Lighting, SyntheticGame::RoomName(1),
                                lights);
    };
    // The first frame uploads the level.
    frame();
    headless.Renderer->Present(view, {0, 0, 0, 1});
    std::size_t draws = 0;
    for (auto _ : state) {
        world.Animate(1.0f / 60);
        frame();
        draws = headless.Renderer->Queue().size();
        headless.Renderer->Present(view, {0, 0, 0, 1});
        Forget(*headless.Gpu);
    }
    state.counters["draws"] = static_cast<double>(draws);
    state.counters["triangles"] = headless.Renderer->Triangles();
}
BENCHMARK(DrawFrame)
    ->ArgNames({"lit", "every"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
