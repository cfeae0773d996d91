/*
 * Tests the Vector3, Matrix4x4 and Quaternion helpers against hand-worked points. Matrices use row
 * vectors: a point is multiplied on the left, so in a * b the transform a acts first. The checks
 * cover rotation direction, inversion and its failure on singular input, element order,
 * perspective depth in [0, 1] with finite and infinite far planes, look-at views, agreement
 * between quaternions and matrices, slerp, and a vector equality that treats NaN and signed zero
 * as equal.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qel::Engine;

namespace {
// Compares each component within eps, because trigonometry at Radians(90) leaves small residues
// rather than exact zeros.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-5f) {
    EXPECT_NEAR(a.X, b.X, eps);
    EXPECT_NEAR(a.Y, b.Y, eps);
    EXPECT_NEAR(a.Z, b.Z, eps);
}
// Walks all 16 elements through operator[] and names the index on failure, so a mismatch points at
// one entry.
void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
}
} // namespace

TEST(Matrix4x4, RowVectorConventionAppliesLeftFactorFirst) {
    Matrix4x4 turn = Matrix4x4::CreateRotationZ(Radians(90));
    // Traced: turning (1,0,0) by 90 degrees about Z gives (0,1,0), and moving it gives (10,1,0).
    // Moving first gives (11,0,0), which the turn carries to (0,11,0).
    Matrix4x4 move = Matrix4x4::CreateTranslation(10, 0, 0);
    // p x (turn x move): turn first, then move.
    ExpectNear(Transform(Vector3(1, 0, 0), turn * move), Vector3(10, 1, 0));
    // p x (move x turn): move first, then turn.
    ExpectNear(Transform(Vector3(1, 0, 0), move * turn), Vector3(0, 11, 0));
    // Directions ignore the translation.
    ExpectNear(TransformNormal(Vector3(1, 0, 0), turn * move), Vector3(0, 1, 0));
}

// Each +90 degree rotation carries one axis onto the next in cyclic order X to Y to Z to X. The
// axis-angle form about +Z must agree with CreateRotationZ.
TEST(Matrix4x4, RotationsTurnTheNextAxisTowardTheOneAfter) {
    ExpectNear(Transform(Vector3(1, 0, 0), Matrix4x4::CreateRotationZ(Radians(90))), Vector3(0, 1, 0));
    ExpectNear(Transform(Vector3(0, 1, 0), Matrix4x4::CreateRotationX(Radians(90))), Vector3(0, 0, 1));
    ExpectNear(Transform(Vector3(0, 0, 1), Matrix4x4::CreateRotationY(Radians(90))), Vector3(1, 0, 0));
    ExpectNear(Transform(Vector3(1, 0, 0), Matrix4x4::CreateFromAxisAngle({0, 0, 1}, Radians(90))), Vector3(0, 1, 0));
}

TEST(Matrix4x4, InverseTimesMatrixIsIdentity) {
    // Mixes non-uniform scale, two rotations and a translation, so the inverse has to undo all of
    // them together.
    Matrix4x4 m = Matrix4x4::CreateScale(2, 3, 0.5f) * Matrix4x4::CreateRotationX(0.3f) *
                  Matrix4x4::CreateRotationZ(1.1f) * Matrix4x4::CreateTranslation(5, -7, 2);
    Matrix4x4 inv;
    ASSERT_TRUE(Matrix4x4::Invert(m, inv));
    ExpectNear(inv * m, Matrix4x4::Identity());
    ExpectNear(m * inv, Matrix4x4::Identity());
    // The round trip gets a looser tolerance because two transforms with translations of several
    // units add up their rounding.
    ExpectNear(Transform(Transform(Vector3(1, 2, 3), m), inv), Vector3(1, 2, 3), 1e-4f);

    // A zero Y scale makes the determinant zero. Invert then returns false, and the output is
    // expected to be filled with NaN.
    Matrix4x4 singular = Matrix4x4::CreateScale(1, 0, 1);
    EXPECT_FALSE(Matrix4x4::Invert(singular, inv));
    EXPECT_TRUE(std::isnan(inv.M11));
}

TEST(Matrix4x4, TransposeAndElementOrder) {
    // The constructor takes elements row by row. So the transpose's M12 is the original M21 = 5,
    // and its M41 is the original M14 = 4. operator[] uses the same row-major order, so m[4] is
    // M21.
    Matrix4x4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    Matrix4x4 t = Matrix4x4::Transpose(m);
    EXPECT_EQ(t.M12, 5);
    EXPECT_EQ(t.M41, 4);
    EXPECT_EQ(m[4], 5);
    EXPECT_EQ(Matrix4x4::Transpose(t), m);
    // The determinant of a pure scale is the product of its factors: 2 * 3 * 4 = 24.
    EXPECT_FLOAT_EQ(Matrix4x4::CreateScale(2, 3, 4).Determinant(), 24);
}

// The camera looks down -Z. A point on the near plane (z = -1) must reach depth 0, and one on the
// far plane (z = -100) depth 1.
TEST(Matrix4x4, PerspectiveMapsNearAndFarToDepthZeroAndOne) {
    Matrix4x4 p = Matrix4x4::CreatePerspectiveFieldOfView(Radians(90), 2.0f, 1.0f, 100.0f);
    Vector4 nearPoint = Transform4(Vector3(0, 0, -1), p);
    Vector4 farPoint = Transform4(Vector3(0, 0, -100), p);
    EXPECT_NEAR(nearPoint.Z / nearPoint.W, 0.0f, 1e-6f);
    EXPECT_NEAR(farPoint.Z / farPoint.W, 1.0f, 1e-6f);
    // 90 degrees vertically: a point at 45 degrees up lands on the top edge; x is halved by
    // the aspect ratio.
    Vector4 top = Transform4(Vector3(2, 1, -1), p);
    EXPECT_NEAR(top.Y / top.W, 1.0f, 1e-6f);
    EXPECT_NEAR(top.X / top.W, 1.0f, 1e-6f);
}

// With an infinite far plane, the limits of far/(near - far) and near*far/(near - far) are -1 and
// -near = -0.5. Evaluating inf/(near - inf) directly would give NaN in IEEE arithmetic, so every
// element must be finite. Traced for z = -1e6: z' = 1e6 - 0.5 and w = 1e6, so depth is 0.9999995.
TEST(Matrix4x4, PerspectivesTakeAnInfiniteFarPlane) {
    const float inf = std::numeric_limits<float>::infinity();
    Matrix4x4 fov = Matrix4x4::CreatePerspectiveFieldOfView(Radians(70), 1.5f, 0.5f, inf);
    Matrix4x4 offCentre = Matrix4x4::CreatePerspectiveOffCenter(-0.4f, 0.4f, -0.2f, 0.3f, 0.5f, inf);
    for (const Matrix4x4& p : {fov, offCentre}) {
        EXPECT_EQ(p.M33, -1.0f);
        EXPECT_EQ(p.M43, -0.5f);
        EXPECT_EQ(p.M34, -1.0f);
        for (int q = 0; q < 16; ++q) EXPECT_TRUE(std::isfinite(p[q])) << q;
        // Near still maps to depth 0, and a far point approaches 1 from below.
        Vector4 nearPoint = Transform4(Vector3(0, 0, -0.5f), p);
        Vector4 farPoint = Transform4(Vector3(0, 0, -1e6f), p);
        EXPECT_NEAR(nearPoint.Z / nearPoint.W, 0.0f, 1e-6f);
        EXPECT_GT(farPoint.Z / farPoint.W, 0.999f);
        EXPECT_LE(farPoint.Z / farPoint.W, 1.0f);
    }
    // A finite far plane keeps the ordinary quotients.
    Matrix4x4 finite = Matrix4x4::CreatePerspectiveFieldOfView(Radians(70), 1.5f, 0.5f, 100);
    // With far = 100, M33 is 100 / -99.5, about -1.005, and M43 is 50 / -99.5.
    EXPECT_FLOAT_EQ(finite.M33, 100 / (0.5f - 100));
    EXPECT_FLOAT_EQ(finite.M43, 0.5f * 100 / (0.5f - 100));
}

TEST(Matrix4x4, LookAtPutsTheTargetOnTheNegativeZAxis) {
    // The eye is at (10,0,0) looking along +Y with +Z up. The target, 5 units ahead, lands at
    // (0,0,-5), and a point 3 above the eye lands at (0,3,0), so world up becomes view +Y.
    Matrix4x4 v = Matrix4x4::CreateLookAt({10, 0, 0}, {10, 5, 0}, {0, 0, 1});
    ExpectNear(Transform(Vector3(10, 5, 0), v), Vector3(0, 0, -5));
    ExpectNear(Transform(Vector3(10, 0, 3), v), Vector3(0, 3, 0));
}

TEST(Quaternion, MatchesMatrixRotationAndSlerps) {
    Quaternion q = Quaternion::CreateFromAxisAngle({0, 0, 1}, Radians(90));
    ExpectNear(Rotate(Vector3(1, 0, 0), q), Vector3(0, 1, 0));
    ExpectNear(Transform(Vector3(1, 2, 3), Matrix4x4::CreateFromQuaternion(q)), Rotate(Vector3(1, 2, 3), q));

    // Halfway from identity to a 90 degree turn is 45 degrees, which carries (1,0,0) to (sqrt 0.5,
    // sqrt 0.5, 0).
    Quaternion half = Quaternion::Slerp(Quaternion::Identity(), q, 0.5f);
    ExpectNear(Rotate(Vector3(1, 0, 0), half), Vector3(std::sqrt(0.5f), std::sqrt(0.5f), 0));
    // The shorter arc is taken when the second quaternion is on the far side.
    Quaternion negated{-q.X, -q.Y, -q.Z, -q.W};
    ExpectNear(Rotate(Vector3(1, 0, 0), Quaternion::Slerp(Quaternion::Identity(), negated, 0.5f)),
               Vector3(std::sqrt(0.5f), std::sqrt(0.5f), 0));
    // Nearly equal rotations fall back to the straight blend without NaNs.
    Quaternion same = Quaternion::Slerp(q, q, 0.3f);
    EXPECT_NEAR(same.Z, q.Z, 1e-6f);

    // The recovered quaternion may be q or -q, both the same rotation, so only |dot| = 1 is
    // required.
    Quaternion back = Quaternion::CreateFromRotationMatrix(Matrix4x4::CreateFromQuaternion(q));
    EXPECT_NEAR(std::fabs(Quaternion::Dot(back, q)), 1.0f, 1e-6f);
}

TEST(Vector3, ArithmeticAndEquality) {
    Vector3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, Vector3(5, 7, 9));
    EXPECT_EQ(Vector3::Cross({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_FLOAT_EQ(Vector3::Dot(a, b), 32);
    EXPECT_EQ(Vector3::Lerp(a, b, 0.5f), Vector3(2.5f, 3.5f, 4.5f));
    float nan = std::numeric_limits<float>::quiet_NaN();
    // Under IEEE comparison NaN != NaN, and bitwise comparison separates 0 from -0. This equality
    // must do neither.
    EXPECT_EQ(Vector3(nan, 0.0f, 0), Vector3(nan, -0.0f, 0));
}
