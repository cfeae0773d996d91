/*
 * Collects line segments along the flagged edges of a list of triangles. Of visits each triangle
 * whose flag word has HasOutlines and emits both end positions of each edge whose bit is set,
 * using EdgeTable to turn bits into corner pairs. In the lit look it first asks InnerEdges for the
 * edges that coplanar triangles share, and skips them. InnerEdges compares face normals from
 * Normal, with edges matched through Key.
 */
#include "game/world/level/Outlines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace Qel::Game::Level {

using Engine::Vector3;

namespace {

// One side of a triangle: the flag bit that selects it and its two corner slots, each 0 to 2.
struct Edge {
    std::uint32_t Bit;
    int From, To;
};
constexpr std::array<Edge, 3> EdgeTable = {{{0x100000, 0, 1}, {0x200000, 1, 2}, {0x400000, 2, 0}}};

// Triangles are stored as flat index triples, so corner 2 of triangle 4 is read from Indices[14];
// at() throws std::out_of_range past the end.
std::int32_t IndexOf(const Formats::Arena& arena, std::int32_t t, int corner) {
    return arena.Indices.at(static_cast<std::size_t>(3 * t + corner));
}

} // namespace

// The two indices are ordered before packing, so (7, 3) and (3, 7) give the same key and
// neighbours that walk an edge in opposite directions meet.
std::uint64_t Outlines::Key(std::int32_t a, std::int32_t b) {
    const auto lo = static_cast<std::uint32_t>(std::min(a, b));
    const auto hi = static_cast<std::uint32_t>(std::max(a, b));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

Vector3 Outlines::Normal(const Formats::Arena& arena, std::int32_t t) {
    const Vector3 p0 = arena.Vertices.at(static_cast<std::size_t>(IndexOf(arena, t, 0)));
    const Vector3 p1 = arena.Vertices.at(static_cast<std::size_t>(IndexOf(arena, t, 1)));
    const Vector3 p2 = arena.Vertices.at(static_cast<std::size_t>(IndexOf(arena, t, 2)));
    // The normal's sign follows the winding, which is why InnerEdges ignores it.
    return Vector3::Normalize(Vector3::Cross(p1 - p0, p2 - p0));
}

std::unordered_set<std::uint64_t> Outlines::InnerEdges(const Formats::Arena& arena,
                                                       std::span<const std::int32_t> triangles) {
    std::unordered_map<std::uint64_t, Vector3> normals;
    std::unordered_set<std::uint64_t> inner;
    for (std::int32_t t : triangles) {
        const Vector3 n = Normal(arena, t);
        for (const Edge& e : EdgeTable) {
            const std::uint64_t key = Key(IndexOf(arena, t, e.From), IndexOf(arena, t, e.To));
            // Only the first triangle to reach an edge stores its normal, and later ones are
            // compared with that normal, not with each other.
            auto [it, added] = normals.try_emplace(key, n);
            // Taking the absolute dot value lets back-to-back faces count as coplanar; 0.999
            // allows about 2.6 degrees between the normals.
            if (!added && std::fabs(Vector3::Dot(it->second, n)) > 0.999f) inner.insert(key);
        }
    }
    return inner;
}

std::vector<Vector3> Outlines::Of(const Formats::Arena& arena, std::span<const std::int32_t> triangles, bool lit) {
    // Unlit, the set is empty, so every flagged edge is drawn.
    const auto skip = lit ? InnerEdges(arena, triangles) : std::unordered_set<std::uint64_t>{};
    std::vector<Vector3> points;
    for (std::int32_t t : triangles) {
        const std::uint32_t w = arena.TriangleFlags.at(static_cast<std::size_t>(t));
        if ((w & HasOutlines) == 0) continue;
        for (const Edge& e : EdgeTable) {
            if ((w & e.Bit) == 0) continue;
            const std::int32_t a = IndexOf(arena, t, e.From), b = IndexOf(arena, t, e.To);
            // The key is shared, so both triangles on an inner edge drop it.
            if (skip.contains(Key(a, b))) continue;
            points.push_back(arena.Vertices.at(static_cast<std::size_t>(a)));
            points.push_back(arena.Vertices.at(static_cast<std::size_t>(b)));
        }
    }
    return points;
}

} // namespace Qel::Game::Level
