#pragma once
// Depth layers of an arena's triangles: of two overlapping triangles of one plane, the smaller
// goes one layer above the larger (at most 3), and the renderer pulls higher layers towards the
// camera so that decals drawn on a wall stay in front of it.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Arena.h"

namespace Qel::Game::Level {

class Layers {
public:
    struct Entry {
        std::int32_t Triangle = 0;
        float Size = 0; // twice the triangle's area
        Engine::Vector3 Normal;
    };
    using PlaneGroup = std::vector<Entry>;
    using Polygon = std::vector<Engine::Vector2>;

    // One layer (0 to 3) per triangle.
    static std::vector<std::int32_t> Of(const Formats::Arena& arena);
    // The triangles of each plane (normals and distances agreeing to 1/64), largest first, in
    // the order the planes were first met; zero-area triangles belong to none.
    static std::vector<PlaneGroup> Planes(const Formats::Arena& arena, std::int32_t count);
    static void Stack(const Formats::Arena& arena, const PlaneGroup& group, std::span<std::int32_t> layers);
    // The area of the intersection of triangles a and b projected onto the plane of normal n.
    static float Overlap(const Formats::Arena& arena, std::int32_t a, std::int32_t b, Engine::Vector3 n);
    // The part of the polygon on the inner side of the line from a to b, for a clipping
    // triangle of orientation sign.
    static Polygon ClipBy(const Polygon& polygon, Engine::Vector2 a, Engine::Vector2 b, float sign);
};

} // namespace Qel::Game::Level
