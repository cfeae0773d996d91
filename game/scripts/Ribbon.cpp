/*
 * Builds the trail's triangle list on demand. Add keeps a bounded queue of points. Triangles lifts
 * each point up and down by ScaleOf into the Pairs scratch, then joins each pair of neighbouring
 * points into a quad of two triangles with fixed texture rows and columns.
 */
#include "game/scripts/Ribbon.h"

namespace Qel::Game::Scripts {

using Engine::Vector2;
using Engine::Vector3;

void Ribbon::Add(Vector3 point) {
    if (Points.size() >= MaxPoints) Points.pop_front();
    Points.push_back(point);
}

float Ribbon::ScaleOf(int i, int count) {
    // With count 5, indices 3 and 4 get 1. Indices 0 to 2 give 1/4, 2/4 and 3/4, which integer
    // division makes 0.
    if (i >= count - 2) return 1.0f;
    return static_cast<float>((i - count + 6) / 4);
}

void Ribbon::Triangles(std::vector<Point>& output) const {
    output.clear();
    // Add keeps at most MaxPoints; should more have been pushed directly, only the newest
    // MaxPoints are shown, so that the scratch pairs are never overrun.
    const std::size_t skip = Points.size() > MaxPoints ? Points.size() - MaxPoints : 0;
    const int count = static_cast<int>(Points.size() - skip);
    if (count < 2) return;
    for (int k = 0; k < count; ++k) {
        const Vector3 p = Points[skip + static_cast<std::size_t>(k)];
        const Vector3 lift{0, 0, ScaleOf(k, count)};
        Pairs[static_cast<std::size_t>(k)] = {p - lift, p + lift};
    }
    for (int i = 1; i < count; ++i) {
        // With only two points the single segment takes FirstRows, because i == 1 is tested first.
        // Five points give four segments with rows First, Middle, Middle, Last: 24 vertices.
        const Rows rows = i == 1 ? FirstRows : i == count - 1 ? LastRows : MiddleRows;
        const auto& [bottom0, top0] = Pairs[static_cast<std::size_t>(i - 1)];
        const auto& [bottom1, top1] = Pairs[static_cast<std::size_t>(i)];
        output.emplace_back(bottom0, Vector2{BottomColumn, rows.Start});
        output.emplace_back(top0, Vector2{TopColumn, rows.Start});
        output.emplace_back(top1, Vector2{TopColumn, rows.End});
        // Second triangle of the quad: bottom0, bottom1, top1; the first was bottom0, top0, top1.
        output.emplace_back(bottom0, Vector2{BottomColumn, rows.Start});
        output.emplace_back(bottom1, Vector2{BottomColumn, rows.End});
        output.emplace_back(top1, Vector2{TopColumn, rows.End});
    }
}

} // namespace Qel::Game::Scripts
