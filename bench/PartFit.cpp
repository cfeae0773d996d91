// Fitting a replaced model part to its pose: PartFit::Fit for a part of 500 vertices and 900
// triangles, turned and moved, as Pose does for every drawn object with a replaced model.
// Target: under 20 us.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Model.h"
#include "game/tools/mods/PartFit.h"

namespace {

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector3;

void FitOf500Vertices(benchmark::State& state) {
    // A bumpy grid of 25 x 20 vertices and its 24 x 19 x 2 = 912 triangles, cut to 900.
    std::vector<Vector3> rest;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x)
            rest.push_back({static_cast<float>(x), static_cast<float>(y), std::sin(0.7f * x) * std::cos(0.3f * y)});
    std::vector<std::int32_t> triangles;
    for (int y = 0; y + 1 < 20; ++y)
        for (int x = 0; x + 1 < 25; ++x) {
            const std::int32_t i = y * 25 + x;
            triangles.insert(triangles.end(), {i, i + 1, i + 25, i + 1, i + 26, i + 25});
        }
    triangles.resize(900 * 3);
    Qel::Game::Mods::PartFit fit(Qel::Formats::ShareVertices(rest), triangles);

    const Matrix4x4 turn = Matrix4x4::CreateRotationZ(0.4f) * Matrix4x4::CreateTranslation(1, 2, 3);
    std::vector<Vector3> posed;
    for (const Vector3& v : rest) posed.push_back(Qel::Engine::Transform(v, turn));
    for (auto _ : state) benchmark::DoNotOptimize(fit.Fit(posed));
    state.counters["points"] = static_cast<double>(fit.RestPoints.size());
}
BENCHMARK(FitOf500Vertices)->Unit(benchmark::kMicrosecond);

} // namespace
