// Arena parsing (bytes of an arena block a second: world, texture table and models block)
// and animation baking (posed vertices a second) on synthetic level data of a typical size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "formats/Mto.h"
#include "tests/fixtures/LevelFiles.h"

using namespace Qel::Formats;
using Qel::Engine::Vector3;
namespace T = Qel::Tests;

namespace {

// A grid world of n x n quads under a chain of nodes, one node per row of quads.
Arena GridWorld(int n) {
    // The world is an (n+1) x (n+1) grid of vertices with a low sine ripple in z, cut into n x n
    // quads of two triangles each, and one node per row of quads; for n = 32 that makes 1089
    // vertices, 2048 triangles and 32 nodes.
    Arena world;
    world.MaterialNames = {"GROUND", "ROCK", "GRASS"};
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            world.Vertices.emplace_back(static_cast<float>(x), static_cast<float>(y), std::sin(x * 0.3f) * 2);
    for (int y = 0; y < n; ++y) {
        BspNode node;
        node.Normal = {0, 1, 0};
        node.D = -static_cast<float>(y);
        // The nodes form a single chain: each row's node points on to the next row's node, and the
        // last row's node gets BspNode::None.
        node.Positive = y + 1 < n ? y + 1 : BspNode::None;
        // Materials gains one entry per triangle, so its size here is the index of this row's
        // first triangle; with n = 32, row 1 starts at 64 and owns the next 2n = 64 triangles.
        node.FrontFirst = static_cast<std::int32_t>(world.Materials.size());
        node.FrontCount = 2 * n;
        world.Nodes.push_back(node);
        for (int x = 0; x < n; ++x) {
            // The quad's corners: with n = 2, x = 0 and y = 0 they are a = 0, b = 1, c = 3, d = 4,
            // split into the triangles (a, b, d) and (a, d, c).
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            for (int i : {a, b, d, a, d, c}) world.Indices.push_back(i);
            // Materials, TriangleFlags and Uvs are all filled per triangle, three Uvs for each, so
            // their sizes stay in step with Indices.
            for (int t = 0; t < 2; ++t) {
                world.Materials.push_back((x + y) % 3);
                // The row number modulo 4 goes into bits 24 and up of the flags.
                world.TriangleFlags.push_back(static_cast<std::uint32_t>(y % 4) << 24);
                for (int k = 0; k < 3; ++k) world.Uvs.emplace_back(static_cast<float>(k * 32), 0.0f);
            }
        }
    }
    return world;
}

// Each part's vertices are laid in rows of 7 along x, one row per 7 vertices along z, at y equal
// to the part's index.
Model Figure(int parts, int verticesPerPart) {
    Model model;
    model.Materials = {"SKIN"};
    for (int p = 0; p < parts; ++p) {
        std::vector<Vector3> vertices;
        for (int v = 0; v < verticesPerPart; ++v)
            vertices.emplace_back(static_cast<float>(v % 7), static_cast<float>(p), static_cast<float>(v / 7));
        model.Parts.push_back(T::MakePart("part" + std::to_string(p), std::move(vertices), {{0, 1, 2, 0}}));
    }
    return model;
}

// Even parts get a matrix track with one matrix per frame; odd parts get delta keys on odd frames
// only, so 30 frames give 15 keys, each moving every vertex by the same small delta.
T::AnimationSpec Walk(const Model& model, int frames) {
    T::AnimationSpec spec;
    spec.FrameCount = frames;
    // The figure's motion is one unit along +y on every frame.
    spec.Motion.assign(static_cast<std::size_t>(frames), Vector3(0, 1, 0));
    for (std::size_t p = 0; p < model.Parts.size(); ++p) {
        T::TrackSpec track;
        track.Name = model.Parts[p].Name;
        const auto& vertices = *model.Parts[p].Vertices;
        if (p % 2 == 0) {
            track.RotationShift = 14;
            track.Base = vertices;
            for (int f = 0; f < frames; ++f) {
                // c = round(2 cos(0.1 f)) stays between -2 and 2; for f = 0 it is 2, for f = 20 it
                // is round(-0.83) = -1.
                const auto c = static_cast<std::int16_t>(std::lround(2 * std::cos(f * 0.1)));
                track.Matrices.push_back({2, 0, 0, static_cast<std::int16_t>(f), 0, c, 0, 0, 0, 0, 2, 0});
            }
        } else {
            track.Matrix = false;
            track.Scale = 0.05f;
            track.First = vertices;
            for (int f = 1; f < frames; f += 2) {
                std::vector<std::array<std::int8_t, 3>> deltas(vertices.size(), {1, -1, static_cast<std::int8_t>(f % 5)});
                track.Keys.emplace_back(static_cast<std::int16_t>(f), std::move(deltas));
            }
        }
        spec.Tracks.push_back(std::move(track));
    }
    return spec;
}

void ArenaParse(benchmark::State& state) {
    T::ArenaSpec spec;
    spec.World = GridWorld(static_cast<int>(state.range(0)));
    spec.Textures.push_back({"GROUND", 0, 0, T::PlainImage(64, 64, std::vector<std::uint8_t>(64 * 64, 3))});
    spec.Textures.push_back({"ROCK", 1, 0, T::PlainImage(64, 64, std::vector<std::uint8_t>(64 * 64, 5))});
    Model figure = Figure(12, 60);
    spec.Models.push_back({"FIGURE", T::ModelBytes(figure, true)});
    spec.Animations.push_back({"WALK", T::AnimationBytes(Walk(figure, 30))});
    const auto bytes = ShareBytes(T::MtoFile({{"GRID", spec}}));
    const Mto index(bytes);
    // The offset of the file's first and only arena, GRID, taken from the parsed index and passed
    // to Arena::Parse on every run.
    const std::uint32_t offset = index.Index.at(0).second;
    for (auto _ : state) {
        Arena arena = Arena::Parse("GRID", bytes, offset);
        benchmark::DoNotOptimize(arena.Vertices.data());
    }
    // The byte rate counts the whole file, index included, for each parse.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes->size()));
    // Two triangles per quad: 2 * 32 * 32 = 2048 for the small grid and 32768 for the large one.
    state.counters["triangles"] = static_cast<double>(2 * state.range(0) * state.range(0));
}
BENCHMARK(ArenaParse)->Arg(32)->Arg(128);

void AnimationBake(benchmark::State& state) {
    Model figure = Figure(16, static_cast<int>(state.range(0)));
    const int frames = 60;
    const auto bytes = ShareBytes(T::AnimationBytes(Walk(figure, frames)));
    const ModelAnimation animation = ModelAnimation::Parse("WALK", bytes, 0);
    for (auto _ : state) {
        auto poses = animation.Bake(figure);
        benchmark::DoNotOptimize(poses.data());
    }
    // Posed vertices are frames x parts x vertices per part, so the 400-vertex case counts 60 * 16
    // * 400 = 384,000 a bake.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames * 16 * state.range(0));
}
BENCHMARK(AnimationBake)->Arg(50)->Arg(400);

} // namespace
