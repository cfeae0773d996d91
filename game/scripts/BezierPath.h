#pragma once
// A smooth curve through a list of points, sampled by arc length: each span between two
// neighbouring points is a cubic Bezier curve whose handles follow the points on either side,
// cut into 64 straight pieces. Offsets along the path are distances along those pieces.
#include <cstddef>
#include <span>
#include <vector>

#include "engine/core/Math.h"

namespace Qel::Game::Scripts {

class BezierPath {
public:
    // Straight pieces per span.
    static constexpr int StepsPerSpan = 64;

    // The path through the points (one point: a path of length 0 at it; none: an empty path
    // whose samples are all the origin).
    explicit BezierPath(std::span<const Engine::Vector3> points);

    // The sample points, the first point first and the last point last.
    const std::vector<Engine::Vector3>& Points() const { return points_; }
    // The distance along the path at each sample, starting at 0.
    const std::vector<float>& Lengths() const { return lengths_; }
    // The whole path's length.
    float Length() const { return lengths_.empty() ? 0.0f : lengths_.back(); }

    // The point at the offset, which is clamped to 0 .. Length (NaN counts as 0).
    Engine::Vector3 Sample(float offset) const;
    // The offset of the point on the path nearest to the point; 0 for fewer than two samples.
    float ClosestOffset(Engine::Vector3 point) const;

private:
    std::vector<Engine::Vector3> points_;
    std::vector<float> lengths_;
};

} // namespace Qel::Game::Scripts
