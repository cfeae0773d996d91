/*
 * Checks how Layers numbers overlapping triangles of one plane, and how Outlines picks flagged
 * edges. Planes groups triangles that lie in the same plane and face the same way, leaves out
 * those with no area, and sorts each group from largest to smallest. Of then lifts each triangle
 * one layer above any earlier triangle of its group that it overlaps by area, up to a cap of 3.
 * Overlap measures the shared area of two triangles. A brute-force version of these rules is the
 * yardstick for Of's faster pair search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Arena.h"
#include "game/world/level/Layers.h"
#include "game/world/level/Outlines.h"

using namespace Qel;
using Engine::Vector3;
using Game::Level::Layers;
using Game::Level::Outlines;

namespace {

// An arena of triangles, each on three vertices of its own.
Formats::Arena Triangles(const std::vector<std::array<Vector3, 3>>& triangles) {
    // No vertex is shared between triangles, so any overlap or adjacency comes from positions
    // alone. Materials and flags are 0, so nothing is hidden or flagged.
    Formats::Arena a;
    a.Name = "A";
    for (const auto& t : triangles) {
        for (const Vector3& p : t) {
            a.Indices.push_back(static_cast<std::int32_t>(a.Vertices.size()));
            a.Vertices.push_back(p);
            a.Uvs.push_back({0, 0});
        }
        a.Materials.push_back(0);
        a.TriangleFlags.push_back(0);
    }
    return a;
}

// The corner triangle (0, 0), (s, 0), (0, s) at height z, facing down.
std::array<Vector3, 3> Corner(float s, float z = 0) { return {{{0, 0, z}, {s, 0, z}, {0, s, z}}}; }

} // namespace

// Touching only along an edge, having no area, lying in a parallel plane, or facing the other way
// all leave both triangles at layer 0.
TEST(Layers, TableOfStacks) {
    struct Case {
        const char* Name;
        std::vector<std::array<Vector3, 3>> Tris;
        std::vector<std::int32_t> Expected;
    };
    // Nested case: the sizes in order are 8, 6, 4, 2, 1, so they get layers 0, 1, 2, 3, and the
    // smallest also gets 3 because of the cap. Mapped back to input order, that gives {2, 0, 3, 1,
    // 3}. For the identical pair, a tie in size keeps index order.
    const std::vector<Case> cases = {
        {"identical pair: the lower index keeps 0", {Corner(4), Corner(4)}, {0, 1}},
        {"touching along an edge", {Corner(4), {{{0, 0, 0}, {1, -1, 0}, {2, 0, 0}}}}, {0, 0}},
        {"overlap inside", {Corner(4), {{{0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, {0.5f, 1.5f, 0}}}}, {0, 1}},
        {"four nested ones capped at 3, given out of size order",
         {Corner(4), Corner(8), Corner(1), Corner(6), Corner(2)},
         {2, 0, 3, 1, 3}},
        {"zero area", {Corner(4), {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}}, {0, 0}},
        {"another plane", {Corner(4), Corner(2, 0.5f)}, {0, 0}},
        {"same plane facing the other way", {Corner(4), {{{0, 0, 0}, {0, 2, 0}, {2, 0, 0}}}}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Layers::Of(Triangles(c.Tris)), c.Expected);
    }
}

// Index 1 has no area and is left out. The two Corner(2) triangles tie and keep index order after
// the larger Corner(4) at index 2. Index 4 lies at height 3, so it forms its own group.
TEST(Layers, PlanesLeaveOutZeroAreaAndOrderBySize) {
    const auto arena = Triangles({Corner(2), {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, Corner(4), Corner(2), Corner(2, 3)});
    // The second argument is the triangle count, as the reference below also passes.
    const auto planes = Layers::Planes(arena, 5);
    ASSERT_EQ(planes.size(), 2u);
    std::vector<std::int32_t> first;
    for (const auto& e : planes[0]) first.push_back(e.Triangle);
    EXPECT_EQ(first, (std::vector<std::int32_t>{2, 0, 3}));
    // Size is twice the area here: Corner(4) has area 8 but Size 16, the length of the cross
    // product.
    EXPECT_FLOAT_EQ(planes[0][0].Size, 16);
    EXPECT_EQ(planes[0][0].Normal, (Vector3{0, 0, -1}));
    ASSERT_EQ(planes[1].size(), 1u);
    EXPECT_EQ(planes[1][0].Triangle, 4);
}

TEST(Layers, OverlapIsTheSharedArea) {
    const auto arena = Triangles({Corner(4), Corner(2), {{{2, 2, 0}, {6, 2, 0}, {2, 6, 0}}}});
    // Corner(2) lies wholly inside Corner(4), so the shared area is the whole of Corner(2), which
    // is 2, whichever triangle comes first.
    EXPECT_NEAR(Layers::Overlap(arena, 1, 0, {0, 0, -1}), 2.0f, 1e-5f);
    EXPECT_NEAR(Layers::Overlap(arena, 0, 1, {0, 0, -1}), 2.0f, 1e-5f);
    // The third triangle meets Corner(4)'s edge x + y = 4 only at (2, 2).
    EXPECT_NEAR(Layers::Overlap(arena, 2, 0, {0, 0, -1}), 0.0f, 1e-5f); // touch at one point
}

// The reference tests every earlier, larger triangle of a group. A triangle is lifted only if the
// earlier one is at least as high and shares more than 0.001 of area. Of must give the same layers
// while skipping pairs that are far apart.
TEST(Layers, SkippingFarApartPairsKeepsEveryLayer) {
    // Every pair of a plane tested by clipping, as the layers are defined.
    auto reference = [](const Formats::Arena& arena) {
        const auto count = static_cast<std::int32_t>(arena.Indices.size() / 3);
        std::vector<std::int32_t> layers(static_cast<std::size_t>(count), 0);
        for (const auto& group : Layers::Planes(arena, count))
            for (std::size_t i = 1; i < group.size(); ++i)
                for (std::size_t j = 0; j < i; ++j) {
                    auto& li = layers[static_cast<std::size_t>(group[i].Triangle)];
                    const auto lj = layers[static_cast<std::size_t>(group[j].Triangle)];
                    if (lj >= li && Layers::Overlap(arena, group[i].Triangle, group[j].Triangle, group[i].Normal) > 0.001f)
                        li = std::min(lj + 1, 3);
                }
        return layers;
    };
    // A tiled floor with decals scattered over it, some touching tiles only at their edges,
    // and far from the origin a floor tilted slightly per triangle, so that normals of one
    // plane group differ within its rounding.
    std::vector<std::array<Vector3, 3>> tris;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float x0 = 4.0f * static_cast<float>(x), y0 = 4.0f * static_cast<float>(y);
            tris.push_back({{{x0, y0, 0}, {x0 + 4, y0, 0}, {x0, y0 + 4, 0}}});
            tris.push_back({{{x0 + 4, y0, 0}, {x0 + 4, y0 + 4, 0}, {x0, y0 + 4, 0}}});
        }
    // A fixed seed and a linear congruential step make the scene the same on every run. next keeps
    // the top 24 bits, which gives a value in [0, 1).
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int k = 0; k < 40; ++k) {
        const float x = next() * 32, y = next() * 32, s = 0.5f + next() * 6;
        tris.push_back({{{x, y, 0}, {x + s, y, 0}, {x, y + s, 0}}});
    }
    // Lies below the tiled area and shares the edge from 4 to 8 with a tile, so its overlap is
    // zero.
    tris.push_back({{{4, 0, 0}, {8, 0, 0}, {4, -4, 0}}}); // outside the floor, sharing an edge
    for (int k = 0; k < 30; ++k) {
        // Each triangle rises by s * tilt at one corner, less than 0.004 of its size. Placed near
        // 3000, these triangles have normals that differ only within rounding, yet they must still
        // fall into one group.
        const float x = 3000 + next() * 40, y = 3000 + next() * 40, s = 1 + next() * 8, tilt = next() * 0.004f;
        tris.push_back({{{x, y, 0}, {x + s, y, s * tilt}, {x, y + s, 0}}});
    }
    const auto arena = Triangles(tris);
    const auto layers = Layers::Of(arena);
    EXPECT_EQ(layers, reference(arena));
    int raised = 0;
    for (std::int32_t l : layers) raised += l > 0;
    // Guards against a scene in which nothing overlaps, which would make the comparison empty.
    EXPECT_GT(raised, 20); // the case does stack triangles
}

TEST(Outlines, FlaggedEdgesInBothLooks) {
    Formats::Arena a;
    a.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 5}};
    // 0: edges 0-1 and 1-2; 1: edges 0-1 (1-3) and 2-0 (2-1, shared with 0); 2: no outline bit;
    // 3: shares 1-2 too but stands upright, so it is not coplanar.
    a.Indices = {0, 1, 2, 1, 3, 2, 0, 1, 2, 2, 1, 4};
    // The high bit marks a triangle as outlined, and the three bits below it pick its first,
    // second and third edge. Triangle 2 has all three edge bits but not the outline bit.
    a.TriangleFlags = {0x800000 | 0x100000 | 0x200000, 0x800000 | 0x100000 | 0x400000, 0x700000, 0x800000 | 0x100000};
    a.Materials = {0, 0, 0, 0};
    using P = std::vector<Vector3>;
    const P v = a.Vertices;
    const std::vector<std::int32_t> pair = {0, 1};
    // The plain look draws every flagged edge of the listed triangles, in list order, each as a
    // pair of points, shared edges included.
    EXPECT_EQ(Outlines::Of(a, pair, false), (P{v[0], v[1], v[1], v[2], v[1], v[3], v[2], v[1]}));
    // The lit look drops edge 1-2, which is shared by the two coplanar listed triangles.
    EXPECT_EQ(Outlines::Of(a, pair, true), (P{v[0], v[1], v[1], v[3]}));
    const std::vector<std::int32_t> none = {2};
    EXPECT_TRUE(Outlines::Of(a, none, false).empty());
    // An upright neighbour leaves the shared edge drawn in the lit look.
    const std::vector<std::int32_t> upright = {0, 3};
    // Triangle 3 stands upright, so the edge it shares with triangle 0 is not dropped in the lit
    // look.
    EXPECT_EQ(Outlines::Of(a, upright, true), (P{v[0], v[1], v[1], v[2], v[2], v[1]}));
    EXPECT_EQ(Outlines::Key(7, 3), Outlines::Key(3, 7));
    // The key does not depend on order: the larger index goes in the high 32 bits.
    EXPECT_EQ(Outlines::Key(3, 7), (std::uint64_t{7} << 32) | 3u);
}
