/*
 * Builds a chain of short straight pieces that follows a smooth curve through the given points,
 * and answers queries by distance along that chain. The constructor samples each span between
 * neighbouring points as a cubic Bezier curve and stores every sample together with its running
 * distance. Sample searches those distances and interpolates between two neighbouring samples.
 * ClosestOffset projects onto every straight piece and turns the best projection back into a
 * distance. points_ and lengths_ grow together and lengths_ never decreases, which both searches
 * rely on.
 */
#include "game/scripts/BezierPath.h"

#include <algorithm>
#include <cmath>

namespace Qel::Game::Scripts {

using Engine::Vector3;

namespace {

// Bernstein form: t = 0 gives a and t = 1 gives d, while b and c pull the curve without lying on
// it.
Vector3 Cubic(Vector3 a, Vector3 b, Vector3 c, Vector3 d, float t) {
    const float u = 1 - t;
    return a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
}

} // namespace

BezierPath::BezierPath(std::span<const Vector3> points) {
    if (points.empty()) return;
    const std::size_t n = points.size();
    // With n points there are n - 1 spans of StepsPerSpan samples each, plus the shared first
    // point: 3 points give 2 x 64 + 1 = 129 samples. n is at least 1 here, so n - 1 cannot wrap.
    points_.reserve((n - 1) * StepsPerSpan + 1);
    lengths_.reserve((n - 1) * StepsPerSpan + 1);
    points_.push_back(points[0]);
    lengths_.push_back(0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // At either end the missing neighbour is the end point itself, so on the first span the
        // out handle is from + (to - from) / 4.
        const Vector3 before = points[i == 0 ? 0 : i - 1];
        const Vector3 after = points[std::min(i + 2, n - 1)];
        const Vector3 from = points[i];
        const Vector3 to = points[i + 1];
        const Vector3 out = from + (to - before) / 4.0f;
        const Vector3 in = to - (after - from) / 4.0f;
        // j starts at 1 because a span's first point is the previous span's last sample, which is
        // already stored.
        for (int j = 1; j <= StepsPerSpan; ++j) {
            const Vector3 p = Cubic(from, out, in, to, static_cast<float>(j) / StepsPerSpan);
            lengths_.push_back(lengths_.back() + Vector3::Distance(points_.back(), p));
            points_.push_back(p);
        }
    }
}

Vector3 BezierPath::Sample(float offset) const {
    if (points_.empty()) return {};
    const float length = Length();
    // Clamping keeps the offset within the path: on a path of length 10, an offset of -3 reads 0
    // and 12 reads 10.
    offset = std::isnan(offset) ? 0.0f : std::clamp(offset, 0.0f, length);
    const auto at = std::lower_bound(lengths_.begin(), lengths_.end(), offset);
    if (at != lengths_.end() && *at == offset) return points_[static_cast<std::size_t>(at - lengths_.begin())];
    // The first sample further along (at most the last) and the one before it.
    const auto next = std::upper_bound(lengths_.begin(), lengths_.end(), offset);
    const std::size_t j = next == lengths_.end() ? lengths_.size() - 1 : static_cast<std::size_t>(next - lengths_.begin());
    if (j == 0) return points_[0];
    const float before = lengths_[j - 1], after = lengths_[j];
    // Coincident samples would divide by zero, so the earlier one is returned.
    if (after == before) return points_[j - 1];
    // Lengths of 4 and 6 with an offset of 5 give a weight of 0.5, the midpoint of the two
    // samples.
    return Vector3::Lerp(points_[j - 1], points_[j], (offset - before) / (after - before));
}

float BezierPath::ClosestOffset(Vector3 point) const {
    if (points_.size() < 2) return 0;
    float best = 0, bestDistance = 0;
    bool found = false;
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
        const Vector3 a = points_[i];
        const Vector3 segment = points_[i + 1] - a;
        const float squared = segment.LengthSquared();
        // t is the point's projection onto the piece as a fraction of its length, clamped to the
        // piece; a piece of zero length uses its start.
        float t = squared > 0 ? std::clamp(Vector3::Dot(point - a, segment) / squared, 0.0f, 1.0f) : 0.0f;
        if (std::isnan(t)) t = 0;
        const float d = Vector3::DistanceSquared(point, a + segment * t);
        if (!found || d < bestDistance) {
            found = true;
            bestDistance = d;
            // Turns the fraction into path distance: lengths of 2 and 4 with t = 0.25 give 2.5.
            // The strict comparison above keeps the earliest piece on a tie.
            best = lengths_[i] + t * (lengths_[i + 1] - lengths_[i]);
        }
    }
    return best;
}

} // namespace Qel::Game::Scripts
