// Matrix products and point transforms, the inner loop of every view's vertex work.
#include <benchmark/benchmark.h>

#include "engine/core/Math.h"
#include "engine/core/Random.h"

using namespace Qel::Engine;

static void BM_MatrixMultiply(benchmark::State& state) {
    Matrix4x4 a = Matrix4x4::CreateRotationZ(0.3f) * Matrix4x4::CreateTranslation(1, 2, 3);
    Matrix4x4 b = Matrix4x4::CreatePerspectiveFieldOfView(1.0f, 1.5f, 1.0f, 1000.0f);
    for (auto _ : state) {
        // Storing each product back into a makes every multiply wait on the previous one, and
        // ClobberMemory forces that store to happen, so the loop cannot be folded or skipped.
        benchmark::DoNotOptimize(a = a * b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiply);

static void BM_TransformPoints(benchmark::State& state) {
    Matrix4x4 m = Matrix4x4::CreateRotationZ(0.3f) * Matrix4x4::CreateTranslation(1, 2, 3);
    Random r(1);
    // The 4096 points are built once, outside the timed loop, and each iteration transforms all of
    // them.
    std::vector<Vector3> points(4096);
    for (auto& p : points) p = {r.NextSingle(), r.NextSingle(), r.NextSingle()};
    for (auto _ : state) {
        for (auto& p : points) benchmark::DoNotOptimize(Transform(p, m));
    }
    // Items are counted per point, so 10 iterations report 40,960 transforms.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_TransformPoints);

static void BM_RandomSeededDraws(benchmark::State& state) {
    // A fixed seed gives the same draws on every run; each iteration times a single Next call.
    Random r(42);
    for (auto _ : state) benchmark::DoNotOptimize(r.Next());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomSeededDraws);
