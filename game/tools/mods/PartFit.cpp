/*
 * Fits a least-squares linear map from a part's rest shape to a posed copy of the same vertices.
 * The constructor turns the rest vertices, plus one offset point per triangle, into centred
 * points, sums their scatter matrix and inverts it once. Fit builds the same points for the posed
 * vertices and sums their products with the rest points. It multiplies that sum by the stored
 * inverse and adds the shift between the two centres. Fit writes into the Posed buffer, so each
 * call overwrites the last call's scratch.
 */
#include "game/tools/mods/PartFit.h"

#include <array>
#include <cmath>
#include <utility>

namespace Qel::Game::Mods {

using Engine::Matrix4x4;
using Engine::Vector3;

namespace {

// Adds the outer product u^T v to the 3 x 3 sums, row by row: the same sums, in the same
// order, as adding Outer(u, v) matrices, without building them.
inline void AddOuter(std::array<float, 9>& sums, Vector3 u, Vector3 v) {
    sums[0] += u.X * v.X;
    sums[1] += u.X * v.Y;
    sums[2] += u.X * v.Z;
    sums[3] += u.Y * v.X;
    sums[4] += u.Y * v.Y;
    sums[5] += u.Y * v.Z;
    sums[6] += u.Z * v.X;
    sums[7] += u.Z * v.Y;
    sums[8] += u.Z * v.Z;
}

// The sums in the upper 3 x 3 block, 1 in row 3, column 3, zeros elsewhere.
Matrix4x4 Upper(const std::array<float, 9>& s) {
    return {s[0], s[1], s[2], 0, s[3], s[4], s[5], 0, s[6], s[7], s[8], 0, 0, 0, 0, 1};
}

} // namespace

void PartFit::Points(std::span<const Vector3> vertices, std::span<const std::int32_t> triangles,
                     std::vector<Vector3>& points) {
    points.assign(vertices.begin(), vertices.end());
    auto count = static_cast<std::int64_t>(vertices.size());
    // The condition t + 2 < size drops a trailing partial triangle.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        std::int32_t ia = triangles[t], ib = triangles[t + 1], ic = triangles[t + 2];
        // A bad index skips the whole triangle for both rest and posed vertices, so the two point
        // lists pair up one to one when both arrays have VertexCount vertices.
        if (ia < 0 || ib < 0 || ic < 0 || ia >= count || ib >= count || ic >= count) continue;
        Vector3 a = vertices[static_cast<std::size_t>(ia)];
        Vector3 b = vertices[static_cast<std::size_t>(ib)];
        Vector3 c = vertices[static_cast<std::size_t>(ic)];
        Vector3 n = Vector3::Cross(b - a, c - a);
        Vector3 g = (a + b + c) / 3.0f;
        float length = n.Length();
        // The offset is sqrt(|n|), and |n| is twice the area: a right triangle with legs 1 has |n|
        // = 1, so its point sits 1 off the centroid. These off-plane points give even a flat part
        // a third dimension. A degenerate triangle adds its centroid.
        points.push_back(length > 0 ? g + n / std::sqrt(length) : g);
    }
}

Vector3 PartFit::Centre(std::span<const Vector3> points) {
    if (points.empty()) return {};
    Vector3 sum;
    for (Vector3 p : points) sum += p;
    return sum / static_cast<float>(points.size());
}

Matrix4x4 PartFit::Outer(Vector3 u, Vector3 v) {
    // Starting from the zero matrix leaves row and column 4 at 0, unlike Upper, which sets the
    // corner to 1.
    Matrix4x4 m = Matrix4x4::Identity() * 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r * 4 + k] = u[static_cast<std::size_t>(r)] * v[static_cast<std::size_t>(k)];
    return m;
}

PartFit::PartFit(Formats::SharedVertices rest, std::span<const std::int32_t> triangles)
    : Triangles(triangles.begin(), triangles.end()), Rest(rest ? std::move(rest) : Formats::ShareVertices({})),
      VertexCount(static_cast<std::int32_t>(Rest->size())) {
    Points(*Rest, Triangles, RestPoints);
    RestCentre = Centre(RestPoints);
    Posed.reserve(RestPoints.size());
    std::array<float, 9> sums{};
    for (Vector3& p : RestPoints) {
        // The points are centred in place before they are summed, so RestPoints holds centred
        // points from here on, as Fit expects.
        p -= RestCentre;
        AddOuter(sums, p, p);
    }
    Matrix4x4 scatter = Upper(sums);
    // With no points, Valid stays false and Inverse is left unset; Fit returns the identity for
    // such a part before reading either.
    if (RestPoints.empty()) return;
    float trace = scatter.M11 + scatter.M22 + scatter.M33;
    // The determinant scales with size^6, like trace^3, so this test does not depend on the part's
    // size. Points lying near a plane or a line fail it, and the negated comparison also rejects
    // NaN.
    if (!(std::fabs(scatter.Determinant()) > 1e-6f * trace * trace * trace)) return;
    Matrix4x4 inverse;
    if (!Matrix4x4::Invert(scatter, inverse)) return;
    Inverse = inverse;
    Valid = true;
}

Matrix4x4 PartFit::Fit(const Formats::VertexArray& vertices) {
    // The address test maps the rest array itself to the identity; an array of another length
    // cannot be paired point by point with the rest points.
    if (RestPoints.empty() || static_cast<std::int64_t>(vertices.size()) != VertexCount || &vertices == Rest.get())
        return Matrix4x4::Identity();
    Points(vertices, Triangles, Posed);
    Vector3 c = Centre(Posed);
    if (!Valid) return Matrix4x4::CreateTranslation(c - RestCentre);
    std::array<float, 9> sums{};
    // This sums restᵢᵀ(posedᵢ − c); with row vectors, Inverse times this sum is the matrix M that
    // brings restᵢ·M closest to the centred posed points.
    for (std::size_t i = 0; i < RestPoints.size(); ++i) AddOuter(sums, RestPoints[i], Posed[i] - c);
    Matrix4x4 r = Inverse * Upper(sums);
    // The shift carries the mapped rest centre onto the posed centre and is taken from r before
    // its fourth row is overwritten.
    Vector3 shift = c - Engine::TransformNormal(RestCentre, r);
    // Clearing column 4 and setting row 4 makes the result an affine row-vector transform: the 3 x
    // 3 fit followed by the shift.
    r.M14 = r.M24 = r.M34 = 0;
    r.M41 = shift.X;
    r.M42 = shift.Y;
    r.M43 = shift.Z;
    r.M44 = 1;
    return r;
}

} // namespace Qel::Game::Mods
