#pragma once
// The trail a twister leaves: the last five points it passed, shown as a vertical band of
// triangles textured with the effects texture. The band is thin at the old end and a unit
// above and below the point at the two newest points.
#include <array>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "engine/core/Math.h"

namespace Qel::Game::Scripts {

class Ribbon {
public:
    // Points the trail keeps; the oldest is dropped when a sixth arrives.
    static constexpr std::size_t MaxPoints = 5;

    // Texture rows, in texels, of one segment of the band: from Start at its older point to
    // End at its newer one.
    struct Rows {
        float Start = 0;
        float End = 0;
    };
    static constexpr Rows FirstRows{0.5f, 16.0f};
    static constexpr Rows MiddleRows{16.0f, 32.0f};
    static constexpr Rows LastRows{32.0f, 47.5f};
    // Texture columns, in texels, of the bottom and the top edge of the band.
    static constexpr float BottomColumn = 0.5f;
    static constexpr float TopColumn = 15.5f;

    // A vertex of the band: its position and its texture coordinate in texels.
    using Point = std::pair<Engine::Vector3, Engine::Vector2>;

    // The trail, oldest first; never more than MaxPoints.
    std::deque<Engine::Vector3> Points;
    // Scratch: the bottom and top of the band at each point (only read inside Triangles).
    mutable std::array<std::pair<Engine::Vector3, Engine::Vector3>, MaxPoints> Pairs{};

    // Adds a point at the new end, dropping the oldest when the trail is full.
    void Add(Engine::Vector3 point);

    // Empties the list and refills it with the band, three vertices per triangle, two
    // triangles per segment between neighbouring points; empty with fewer than two points.
    void Triangles(std::vector<Point>& output) const;

    // How far the band reaches above and below point i of count: 1 for the two newest points;
    // otherwise (i - count + 6) / 4 in integers rounded toward zero, which is 0 for every
    // older point of a trail of at most five.
    static float ScaleOf(int i, int count);
};

} // namespace Qel::Game::Scripts
