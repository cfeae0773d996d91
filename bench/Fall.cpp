// The fall sequence's per-frame CPU work: the crawler's track advancing by one row of the
// ground, the palette rebuilt for a changed fade, and one whole frame of the fall view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "formats/Texture.h"
#include "formats/TextureArchive.h"
#include "game/flow/FallGround.h"
#include "game/flow/FallPalette.h"
#include "game/flow/FallView.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/ScriptedRandom.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel::Game::Flow;

namespace {

Qel::Formats::Texture Picture(int width, int height, std::uint8_t base) {
    Qel::Formats::Texture t;
    t.Width = width;
    t.Height = height;
    t.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < t.Pixels.size(); ++i) t.Pixels[i] = static_cast<std::uint8_t>(base + i % 61);
    return t;
}

} // namespace

static void BM_FallGroundUpdateTrackOneRow(benchmark::State& state) {
    FallGround ground(Picture(1024, 1024, 64), Picture(64, 1024, 128));
    float row = 824;
    ground.UpdateTrack(row);
    for (auto _ : state) {
        row -= 1;
        if (row < 300) {
            state.PauseTiming();
            ground = FallGround(Picture(1024, 1024, 64), Picture(64, 1024, 128));
            row = 824;
            ground.UpdateTrack(row);
            row -= 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(ground.UpdateTrack(row));
    }
}
BENCHMARK(BM_FallGroundUpdateTrackOneRow);

static void BM_FallPaletteSetChanged(benchmark::State& state) {
    std::vector<std::uint8_t> rgba(1024);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    FallPalette palette(rgba);
    int step = 0;
    for (auto _ : state) {
        // A new level step every time, with some red.
        step = (step + 1) % 256;
        benchmark::DoNotOptimize(palette.Set(static_cast<float>(step) / 256, 0.25f, FallPalette::Zero::Keep));
        benchmark::DoNotOptimize(palette.Pixels.data());
    }
}
BENCHMARK(BM_FallPaletteSetChanged);

// One frame of the fall proper as the fall screen draws it on the headless renderer: the
// ground, the crawler and 8 haze layers, Vuzo, 24 missiles with full trails, a few pickups and
// explosions, the radar beam, the head-up display and the fades, the crawler's track moving
// on. Presenting is not timed. The bytes allocated per frame: by the view's work (view_bytes)
// and by Present on the null device (present_bytes, which includes what the device records),
// and the most of one whole frame (max_frame_bytes).
static void BM_FallViewFrame(benchmark::State& state) {
    Qel::Tests::SyntheticGame game;
    Qel::Formats::Bni archive(Qel::Tests::FallFiles::Bni());
    const auto textures = Qel::Formats::TextureArchive::Parse(Qel::Tests::FallFiles::Mti(1), 4, 16, false, false);
    const Qel::Formats::Fti fti(Qel::Engine::ReadAllBytes(
        Qel::Formats::CaseInsensitivePath::Resolve(game.Root().string(), "MISC/QELFONT.FTI")));
    Qel::Tests::NullRenderer r;
    FallView view(*r.Renderer, archive, textures, 0, fti, nullptr);
    Qel::Tests::ScriptedRandom random;
    random.Otherwise(0, 0.5);
    const struct FallSim::Setup setup {};
    FallSim sim(setup, random);
    sim.IntroTicks = 0;
    sim.Time = 10;
    sim.Camera = {4, -3, 2000};
    sim.Wind = 3072;
    sim.HazeFrame = 3;
    sim.CrawlerFrame = 2;
    sim.VuzoVisible = true;
    sim.VuzoPosition = {0, 0, 1900};
    sim.VuzoFrame = 1;
    sim.RadarActive = true;
    sim.BeamEnd = {5, 5, 1500};
    sim.BeamWidth = 20;
    for (int k = 0; k < 24; ++k) {
        FallMissile m(1, random);
        for (int o = 0; o < 32; ++o) {
            m.Trail.push_back({static_cast<float>(k), static_cast<float>(o), 1000 + 10.0f * static_cast<float>(o)});
            m.TrailVelocity.push_back({0.1f * static_cast<float>(k), 1, 2});
        }
        m.Position = m.Trail.back();
        m.Velocity = m.TrailVelocity.back();
        sim.Missiles.push_back(m);
    }
    for (int k = 0; k < 3; ++k)
        sim.Drops.push_back({"SW_H25", 30.0f * static_cast<float>(k), 0, 0, true, {10.0f * static_cast<float>(k), 0, 1800}, {}});
    for (int k = 0; k < 2; ++k) sim.Explosions.push_back({0.5f, 4.0f + static_cast<float>(k), {0, 0}, 1850});
    const auto frame = [&] {
        auto v = view.Draw(sim);
        view.Hud.Draw(sim.Health, sim.Inventory, Qel::Game::Flow::FallHud::Life::Alive, 0);
        view.DrawEffects(sim);
        return v;
    };
    r.Renderer->Present(frame(), {0, 0, 0, 1}); // bakes the poses
    r.Renderer->Present(frame(), {0, 0, 0, 1});
    std::int64_t viewBytes = 0, presentBytes = 0, most = 0;
    for (auto _ : state) {
        sim.Time += 1.0f / 60; // the track grows by a row every few frames
        const Qel::Engine::Diagnostics::AllocationCounter counter;
        benchmark::DoNotOptimize(frame());
        const std::int64_t view = counter.Bytes();
        state.PauseTiming();
        r.Renderer->Present({}, {0, 0, 0, 1});
        const std::int64_t all = counter.Bytes();
        viewBytes += view;
        presentBytes += all - view;
        most = std::max(most, all);
        Qel::Tests::DropRecords(*r.Gpu);
        state.ResumeTiming();
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["view_bytes"] = static_cast<double>(viewBytes) / frames;
    state.counters["present_bytes"] = static_cast<double>(presentBytes) / frames;
    state.counters["max_frame_bytes"] = static_cast<double>(most);
}
BENCHMARK(BM_FallViewFrame)->Unit(benchmark::kMicrosecond);
