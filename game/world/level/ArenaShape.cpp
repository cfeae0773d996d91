/*
 * Computes area-weighted measures of an arena's triangles. Face turns one triangle into a Facet,
 * with its area and its unit normal taken as the negated cross product of its edges; it rejects
 * hidden and zero-area triangles. ForEachFacet feeds every remaining facet to CoverOf, MeanUp and
 * MeanFacing, and each of them sums areas. The two mean functions divide by the total counted area
 * and return 0 when no triangle counts.
 */
#include "game/world/level/ArenaShape.h"

#include <algorithm>

namespace Qel::Game::Level::ArenaShape {
namespace {

// Calls f(facet) for every triangle that counts.
template <class F> void ForEachFacet(const Formats::Arena& arena, F&& f) {
    const std::int32_t count = arena.TriangleCount();
    for (std::int32_t t = 0; t < count; ++t) {
        if (auto facet = Face(arena, t)) f(*facet);
    }
}

} // namespace

std::optional<Facet> Face(const Formats::Arena& arena, std::int32_t triangle) {
    const auto t = static_cast<std::size_t>(triangle);
    // With a zero mask, TriangleFlags is never read, so it may be shorter than the triangle list.
    if (arena.HiddenMask != 0 && (arena.TriangleFlags.at(t) & arena.HiddenMask) != 0) return std::nullopt;
    const Engine::Vector3 p0 = arena.Vertices.at(static_cast<std::size_t>(arena.Indices.at(3 * t)));
    const Engine::Vector3 p1 = arena.Vertices.at(static_cast<std::size_t>(arena.Indices.at(3 * t + 1)));
    const Engine::Vector3 p2 = arena.Vertices.at(static_cast<std::size_t>(arena.Indices.at(3 * t + 2)));
    const Engine::Vector3 c = Engine::Vector3::Cross(p1 - p0, p2 - p0);
    const float length = c.Length();
    // The negated test also rejects a NaN length, so a non-finite triangle counts as nothing
    // instead of producing a NaN normal.
    if (!(length > 0)) return std::nullopt;
    // The cross product's length is twice the triangle's area: legs 2 and 3 at a right angle give
    // length 6 and area 3.
    return Facet{length / 2, -c / length};
}

bool CoverOf(const Formats::Arena& arena) {
    float up = 0, down = 0;
    ForEachFacet(arena, [&](const Facet& f) {
        // A normal with z above 0.5 lies within 60 degrees of straight up. A wall (z = 0) adds to
        // neither sum.
        if (f.Normal.Z > 0.5f) up += f.Area;
        if (f.Normal.Z < -0.5f) down += f.Area;
    });
    // For example, down 4 and up 10 gives 4 < 5, so false. Requiring down > 0 keeps an arena with
    // no downward faces from counting as covered.
    return down > 0 && down >= 0.5f * up;
}

float MeanUp(const Formats::Arena& arena) {
    float sum = 0, area = 0;
    ForEachFacet(arena, [&](const Facet& f) {
        sum += f.Area * f.Normal.Z;
        area += f.Area;
    });
    return area > 0 ? sum / area : 0.0f;
}

float MeanFacing(const Formats::Arena& arena, Engine::Vector3 direction) {
    const Engine::Vector3 towards = -direction / direction.Length();
    float sum = 0, area = 0;
    ForEachFacet(arena, [&](const Facet& f) {
        // A facet turned away clamps to 0 but still adds its area, so it lowers the mean: two
        // equal facets, one facing fully and one away, give 0.5.
        sum += f.Area * std::max(0.0f, Engine::Vector3::Dot(f.Normal, towards));
        area += f.Area;
    });
    return area > 0 ? sum / area : 0.0f;
}

} // namespace Qel::Game::Level::ArenaShape
