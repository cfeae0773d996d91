// The stream sequence: building its tube, listing the triangles the view draws each frame,
// and one step of the flight.
#include <benchmark/benchmark.h>

#include "game/flow/Flight.h"
#include "game/flow/StreamTube.h"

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
