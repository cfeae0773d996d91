/*
 * Gives every triangle of an arena a depth layer from 0 to 3. Planes sorts the triangles into
 * buckets by a plane key quantised to 1/64 and orders each bucket largest first. Stack then walks
 * each bucket and lifts each triangle one layer above any earlier triangle it overlaps by more
 * than 0.001 in area. Overlap projects two triangles into 2D plane coordinates, clips one by each
 * edge of the other with ClipBy, and returns the shoelace area. Layers start at zero and only ever
 * rise.
 */
#include "game/world/level/Layers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "engine/core/Numbers.h"
#include "engine/core/Records.h"

namespace Qel::Game::Level {

using Engine::Vector2;
using Engine::Vector3;

namespace {

// A plane in units of 1/64: the three normal components and the distance from the origin.
struct PlaneKey {
    std::int32_t A, B, C, D;
    bool operator==(const PlaneKey&) const = default;
};
struct PlaneKeyHash {
    std::size_t operator()(const PlaneKey& k) const { return Engine::HashAll(k.A, k.B, k.C, k.D); }
};

Vector3 Corner(const Formats::Arena& arena, std::int32_t t, int i) {
    const auto k = static_cast<std::size_t>(3 * t + i);
    return arena.Vertices.at(static_cast<std::size_t>(arena.Indices.at(k)));
}

// For example, 0.7071 gives 45.25, which rounds to 45. Saturating keeps a far plane's large
// distance from overflowing the int32.
std::int32_t KeyPart(float v) { return Engine::SaturatingInt(Engine::RoundHalfEven(64.0f * v)); }

float Cross2(Vector2 x, Vector2 y) { return x.X * y.Y - x.Y * y.X; }

} // namespace

std::vector<std::int32_t> Layers::Of(const Formats::Arena& arena) {
    const auto count = static_cast<std::int32_t>(arena.Indices.size() / 3);
    std::vector<std::int32_t> layers(static_cast<std::size_t>(count), 0);
    for (const auto& group : Planes(arena, count)) Stack(arena, group, layers);
    return layers;
}

std::vector<Layers::PlaneGroup> Layers::Planes(const Formats::Arena& arena, std::int32_t count) {
    std::vector<PlaneGroup> groups;
    std::unordered_map<PlaneKey, std::size_t, PlaneKeyHash> index;
    for (std::int32_t t = 0; t < count; ++t) {
        const Vector3 p0 = Corner(arena, t, 0), p1 = Corner(arena, t, 1), p2 = Corner(arena, t, 2);
        // The edges are crossed as (p2 - p0) x (p1 - p0), the negation of the usual order, which
        // matches ArenaShape's negated normal.
        const Vector3 n = Vector3::Cross(p2 - p0, p1 - p0);
        const float s = n.Length();
        // A zero-area triangle joins no group, so it keeps layer 0.
        if (s == 0) continue;
        const Vector3 u = n / s;
        // Two coplanar triangles facing opposite ways get different keys, because both the normal
        // and the distance change sign.
        const PlaneKey key{KeyPart(u.X), KeyPart(u.Y), KeyPart(u.Z), KeyPart(Vector3::Dot(p0, u))};
        // try_emplace leaves an existing index alone, so groups stay in the order their planes
        // were first met.
        auto [it, added] = index.try_emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back({t, s, u});
    }
    for (auto& group : groups)
        std::stable_sort(group.begin(), group.end(), [](const Entry& a, const Entry& b) {
            // Sorting by size, then by triangle index, is a total order, so the result is the same
            // on every run and equal sizes keep the lower index first.
            if (a.Size != b.Size) return a.Size > b.Size;
            return a.Triangle < b.Triangle;
        });
    return groups;
}

void Layers::Stack(const Formats::Arena& arena, const PlaneGroup& group, std::span<std::int32_t> layers) {
    // A bounding circle of each triangle: projected along any normal, the triangle stays within
    // the circle of the same radius around its projected centre. Two triangles whose circles
    // lie apart along a normal cannot overlap there, so the clip is skipped for them; a large
    // tiled floor makes almost every pair of its plane such a pair.
    struct Circle {
        Vector3 Centre;
        float Radius = 0;
    };
    std::vector<Circle> circles(group.size());
    for (std::size_t k = 0; k < group.size(); ++k) {
        const std::int32_t t = group[k].Triangle;
        const Vector3 p0 = Corner(arena, t, 0), p1 = Corner(arena, t, 1), p2 = Corner(arena, t, 2);
        const Vector3 c = (p0 + p1 + p2) / 3.0f;
        // Every corner lies within this radius of the centroid, so the circle encloses the
        // triangle.
        const float r = std::max({(p0 - c).Length(), (p1 - c).Length(), (p2 - c).Length()});
        circles[k] = {c, r};
    }
    auto apart = [&](std::size_t i, std::size_t j, Vector3 n) {
        const Vector3 d = circles[i].Centre - circles[j].Centre;
        const float along = Vector3::Dot(d, n);
        const float across = Vector3::Dot(d, d) - along * along; // squared distance in the plane
        // The reach is padded by 0.1% plus 0.001, so circles that merely touch, or are near enough
        // that rounding matters, still get the exact clip.
        const float reach = (circles[i].Radius + circles[j].Radius) * 1.001f + 0.001f;
        return std::isfinite(across) && across > reach * reach; // NaN corners take the full test
    };
    // Triangle j < i already holds its final layer, because the inner loop only ever writes
    // layers[ti]. This relies on the largest-first order.
    for (std::size_t i = 1; i < group.size(); ++i) {
        const auto ti = static_cast<std::size_t>(group[i].Triangle);
        for (std::size_t j = 0; j < i; ++j) {
            const auto tj = static_cast<std::size_t>(group[j].Triangle);
            // A pair whose earlier triangle sits below the current layer cannot raise it, so the
            // clip is skipped for it. For example, overlapping earlier triangles at layers 0 then
            // 2 take ti to 1 and then to 3, which is the cap.
            if (layers[tj] >= layers[ti] && !apart(i, j, group[i].Normal) &&
                Overlap(arena, group[i].Triangle, group[j].Triangle, group[i].Normal) > 0.001f)
                layers[ti] = std::min(layers[tj] + 1, 3);
        }
    }
}

float Layers::Overlap(const Formats::Arena& arena, std::int32_t a, std::int32_t b, Vector3 n) {
    // The helper axis is x unless the normal is within about 26 degrees of x, in which case y is
    // used, so the cross product never nearly vanishes. u and v then form an orthonormal basis of
    // the plane.
    const Vector3 d = std::fabs(n.X) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    const Vector3 u = Vector3::Normalize(Vector3::Cross(n, d));
    const Vector3 v = Vector3::Cross(n, u);
    // Putting the origin at a corner of a keeps the 2D coordinates small and so more precise.
    const Vector3 o = Corner(arena, a, 0);
    auto flat = [&](Vector3 p) { return Vector2{Vector3::Dot(p - o, u), Vector3::Dot(p - o, v)}; };
    Polygon poly = {flat(Corner(arena, a, 0)), flat(Corner(arena, a, 1)), flat(Corner(arena, a, 2))};
    const std::array<Vector2, 3> f = {flat(Corner(arena, b, 0)), flat(Corner(arena, b, 1)), flat(Corner(arena, b, 2))};
    // The orientation of b in the 2D frame. ClipBy multiplies its tests by this sign, so b's
    // inside is positive whichever way it winds.
    const float c = Cross2(f[1] - f[0], f[2] - f[0]);
    const float sign = c > 0 ? 1.0f : c < 0 ? -1.0f : 0.0f;
    for (std::size_t k = 0; k < 3 && !poly.empty(); ++k) poly = ClipBy(poly, f[k], f[(k + 1) % 3], sign);
    float sum = 0;
    // Shoelace formula. The absolute value makes the area independent of the clipped polygon's
    // winding.
    for (std::size_t j = 0; j < poly.size(); ++j) sum += Cross2(poly[j], poly[(j + 1) % poly.size()]);
    return 0.5f * std::fabs(sum);
}

Layers::Polygon Layers::ClipBy(const Polygon& polygon, Vector2 a, Vector2 b, float sign) {
    Polygon out;
    // Clipping a convex polygon by one line adds at most one vertex.
    out.reserve(polygon.size() + 1);
    const Vector2 edge = b - a;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vector2 q = polygon[i];
        const Vector2 r = polygon[(i + 1) % polygon.size()];
        // A non-negative value puts the point on the inner side of the edge line, or on the line
        // itself.
        const float fq = Cross2(edge, q - a) * sign;
        const float fr = Cross2(edge, r - a) * sign;
        if (fq >= 0) out.push_back(q);
        // The crossing lies at the fraction fq / (fq - fr) of the way from q to r: fq = 1 and fr =
        // -3 give 0.25.
        if ((fq >= 0) != (fr >= 0)) out.push_back(q + (r - q) * (fq / (fq - fr)));
    }
    return out;
}

} // namespace Qel::Game::Level
