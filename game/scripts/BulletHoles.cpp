/*
 * Finds where a shot meets a model part and paints a hole into a texture. Nearest scans the
 * triangles of the part. For each one it drops the shot's point onto the triangle's plane and
 * pulls it inside with Weights, then keeps the triangle whose pulled point lies closest. Its
 * weights locate the hit within that triangle. Stamp copies a hole image around a texel of a
 * target texture, wrapping across the texture's edges.
 */
#include "game/scripts/BulletHoles.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "engine/core/Numbers.h"
#include "formats/Texture.h"
#include "game/scripts/ScriptMath.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;

std::optional<BulletHoles::Face> BulletHoles::Nearest(const Formats::Model::Part& part,
                                                      std::span<const Vector3> vertices, Vector3 point,
                                                      const Filter& filter) {
    const auto count = static_cast<std::int64_t>(vertices.size());
    // Reads a corner through the index list, refusing slots past the list and indices outside the
    // vertices, so bad part data skips a triangle instead of reading out of range.
    auto corner = [&](std::size_t slot, Vector3& out) {
        if (slot >= part.Indices.size()) return false;
        const std::int32_t index = part.Indices[slot];
        if (index < 0 || index >= count) return false;
        out = vertices[static_cast<std::size_t>(index)];
        return true;
    };
    std::optional<Face> best;
    // A score that is NaN (from a nearly flat triangle) never wins.
    float bestScore = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < part.TriangleCount(); ++i) {
        // The filter receives the triangle's own material index, taken from part.Materials at the
        // same position.
        if (filter && !filter(part.Materials[i])) continue;
        Vector3 a, b, c;
        if (!corner(3 * i, a) || !corner(3 * i + 1, b) || !corner(3 * i + 2, c)) continue;
        Vector3 n = Vector3::Cross(b - a, c - a);
        // A zero cross product means a degenerate triangle, with no plane to project onto and no
        // normal to normalise.
        if (n == Vector3{}) continue;
        n = Vector3::Normalize(n);
        // Subtracts the point's signed distance from the plane along the unit normal, which leaves
        // its foot on the plane.
        const Vector3 q = point - n * Vector3::Dot(n, point - a);
        const std::array<float, 3> w = Weights(q, a, b, c);
        const Vector3 closest = a * w[0] + b * w[1] + c * w[2];
        const float score = (closest - point).LengthSquared();
        if (score < bestScore) {
            bestScore = score;
            best = Face{static_cast<std::int32_t>(i), w};
        }
    }
    return best;
}

std::array<float, 3> BulletHoles::Weights(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
    const Vector3 e = b - a, f = c - a, r = p - a;
    const float ee = Vector3::Dot(e, e), ef = Vector3::Dot(e, f), ff = Vector3::Dot(f, f);
    const float re = Vector3::Dot(r, e), rf = Vector3::Dot(r, f);
    // Solves the two normal equations for r = v e + w f. The denominator is zero only for a
    // degenerate triangle, and Nearest skips those.
    const float denominator = ee * ff - ef * ef;
    const float v = (ff * re - ef * rf) / denominator;
    const float w = (ee * rf - ef * re) / denominator;
    const float u = 1 - v - w;
    // Weights of (-0.2, 0.6, 0.6) clamp to (0, 0.6, 0.6), and dividing by 1.2 gives (0, 0.5, 0.5),
    // the midpoint of edge b-c.
    std::array<float, 3> weights{std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f), std::clamp(w, 0.0f, 1.0f)};
    // The floor keeps the division finite when all three weights clamp to 0.
    const float sum = std::max(weights[0] + weights[1] + weights[2], 1e-6f);
    for (float& x : weights) x /= sum;
    return weights;
}

void BulletHoles::Stamp(Formats::Texture& target, Engine::Vector2 texel, const Formats::Texture& hole) {
    const std::int64_t width = target.Width, height = target.Height;
    const std::int64_t holeWidth = hole.Width, holeHeight = hole.Height;
    if (width <= 0 || height <= 0 || holeWidth <= 0 || holeHeight <= 0) return;
    // The pixel checks compare against width x height, so only that many bytes of each image are
    // read or written.
    if (target.Pixels.size() < static_cast<std::size_t>(width * height) ||
        hole.Pixels.size() < static_cast<std::size_t>(holeWidth * holeHeight))
        return;
    // 64-bit sums: a saturated texel position must not overflow.
    const std::int64_t left = std::int64_t{ScriptMath::Round(texel.X)} - holeWidth / 2;
    const std::int64_t top = std::int64_t{ScriptMath::Round(texel.Y)} - holeHeight / 2;
    for (std::int64_t y = 0; y < holeHeight; ++y) {
        // Rows and columns go through PositiveMod, so a hole crossing an edge continues from the
        // opposite edge.
        const std::int64_t row = Engine::PositiveMod(top + y, height) * width;
        for (std::int64_t x = 0; x < holeWidth; ++x) {
            const std::uint8_t index = hole.Pixels[static_cast<std::size_t>(y * holeWidth + x)];
            // Index 0 is transparent in the hole image and leaves the target's byte unchanged.
            if (index == 0) continue;
            target.Pixels[static_cast<std::size_t>(row + Engine::PositiveMod(left + x, width))] = index;
        }
    }
}

} // namespace Qel::Game::Scripts
