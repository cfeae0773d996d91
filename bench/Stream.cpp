// The stream sequence: building its tube, listing the triangles the view draws each frame,
// one step of the flight, and one whole frame of the stream view.
#include <benchmark/benchmark.h>

#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/TextureArchive.h"
#include "game/flow/Flight.h"
#include "game/flow/StreamTube.h"
#include "game/flow/StreamView.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/StreamFiles.h"

#include <vector>

using namespace Qel::Game::Flow;

static void BM_StreamTubeBuild(benchmark::State& state) {
    for (auto _ : state) {
        WatcomRandom random(1);
        StreamTube tube(2, Difficulty::Normal, StreamTube::Kind::Normal, random);
        benchmark::DoNotOptimize(tube.End);
    }
}
BENCHMARK(BM_StreamTubeBuild);

static void BM_StreamTubeAddTriangles(benchmark::State& state) {
    WatcomRandom random(1);
    const StreamTube tube(2, Difficulty::Normal, StreamTube::Kind::Normal, random);
    const auto eye = tube.Axis(0.5f);
    std::vector<TubeVertex> out;
    out.reserve(3072);
    for (auto _ : state) {
        out.clear();
        for (const int segment : tube.DrawnSegments())
            tube.AddTriangles(segment, eye, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["vertices"] = static_cast<double>(out.size());
}
BENCHMARK(BM_StreamTubeAddTriangles);

static void BM_FlightUpdate(benchmark::State& state) {
    WatcomRandom random(1);
    Flight flight(StreamTube(2, Difficulty::Normal, StreamTube::Kind::Normal, random),
                  StreamTube::Kind::Normal, Difficulty::Normal, random, 1000000, {30, 1}, {100, 1}, {10, 1});
    for (auto _ : state) {
        flight.Flyer.X = 0;
        flight.Flyer.Z = 0;
        flight.Update(1.0f / 60, {1, 0});
        if (flight.Tube.First > 170) { // stay before the rescue
            state.PauseTiming();
            WatcomRandom fresh(1);
            random = fresh;
            flight = Flight(StreamTube(2, Difficulty::Normal, StreamTube::Kind::Normal, random),
                            StreamTube::Kind::Normal, Difficulty::Normal, random, 1000000, {30, 1}, {100, 1},
                            {10, 1});
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(flight.VuzoPosition);
    }
}
BENCHMARK(BM_FlightUpdate);

// One frame of the stream view on the headless renderer, drawn and presented: the background,
// Vuzo, the bonus, the whole tube, 256 sprites (a planet and 255 lights), the health panel and
// the fades. The frame is 320 x 240 (the window's 4:3): the headless device fills a cleared
// target byte by byte, work that a real device does itself and that would otherwise outweigh
// the frame's own.
static void BM_StreamViewFrame(benchmark::State& state) {
    Qel::Tests::NullRenderer r;
    r.Renderer->HiddenSize = {320, 240};
    Qel::Formats::Bni archive(Qel::Tests::StreamFiles::Bni());
    const auto palette = Qel::Formats::Palette::FromRgb(archive.Index.GetBytes("PAL"));
    const auto textures = Qel::Formats::TextureArchive::Parse(Qel::Tests::StreamFiles::Mti(), 4, 16, false, false);
    StreamView view(*r.Renderer, archive, palette, textures, nullptr);
    WatcomRandom random(1);
    Flight flight(StreamTube(2, Difficulty::Normal, StreamTube::Kind::Normal, random), StreamTube::Kind::Normal,
                  Difficulty::Normal, random, 150, {2, 0.5f}, {2, 0.5f}, {2, 0.5f});
    flight.Things.clear();
    flight.Things.push_back({{StreamTube::SpawnKind::Planet, 10, 0, 0, 36, 0}, {10, 0, 0, 0, 0, 0}});
    for (int k = 1; k < 256; ++k) {
        const float t = 1 + static_cast<float>(k % 25);
        flight.Things.push_back({{StreamTube::SpawnKind::Light, t, 1, 1, 4, 0}, {t, 1, -1, 0, 0, 0}});
    }
    flight.Fade = {0.5f, 0.5f, 0.5f};
    const auto frame = [&] {
        view.Draw(flight, "KURTANIM", "SWH150", "SWHANM");
        r.Renderer->Present(view.ViewOf(flight), {0, 0, 0, 1});
    };
    frame(); // bakes the poses
    for (auto _ : state) frame();
}
BENCHMARK(BM_StreamViewFrame)->Unit(benchmark::kMicrosecond);
