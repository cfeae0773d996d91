/*
 * Plain value types for 2-, 3- and 4-component vectors, quaternions and 4x4 matrices, with
 * arithmetic, interpolation and the transforms that connect them. Vectors and quaternions are
 * passed and returned by value, and most operations are inline constexpr expressions over the
 * named fields. Equality on every type compares each component through FloatEq, not with exact
 * float equality. Quaternions turn into matrices through Matrix4x4::CreateFromQuaternion, and the
 * free Transform functions then apply a matrix to a point or direction. Matrix layout and the
 * Transform functions both use the bottom row M41..M43 as translation.
 */
#pragma once
// Vectors, quaternions and 4x4 matrices in the row-vector convention: a point p maps to
// p x M, and in A x B, A applies first. Angles passed to the rotation constructors are
// radians; Radians() converts degrees with pi/180.
#include <cmath>
#include <cstddef>

#include "engine/core/Records.h"

namespace Qel::Engine {

// The float nearest pi, so Radians(180) returns exactly Pi and Radians(90) is about 1.5707964.
inline constexpr float Pi = 3.1415927f;

constexpr float Radians(float degrees) {
    return degrees * (Pi / 180.0f);
}
constexpr float Degrees(float radians) {
    return radians * (180.0f / Pi);
}

// Binary operator* between two Vector2 values multiplies component by component; it is not a dot
// product, which is Dot.
struct Vector2 {
    float X = 0, Y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : X(x), Y(y) {}
    constexpr explicit Vector2(float v) : X(v), Y(v) {}

    constexpr Vector2 operator+(Vector2 o) const { return {X + o.X, Y + o.Y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {X - o.X, Y - o.Y}; }
    constexpr Vector2 operator*(Vector2 o) const { return {X * o.X, Y * o.Y}; }
    constexpr Vector2 operator*(float s) const { return {X * s, Y * s}; }
    constexpr Vector2 operator/(float s) const { return {X / s, Y / s}; }
    constexpr Vector2 operator-() const { return {-X, -Y}; }
    constexpr Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    constexpr Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    constexpr Vector2& operator*=(float s) { return *this = *this * s; }
    // Every component must compare equal under FloatEq; one mismatch makes the vectors unequal.
    constexpr bool operator==(const Vector2& o) const { return FloatEq(X, o.X) && FloatEq(Y, o.Y); }

    float Length() const { return std::sqrt(X * X + Y * Y); }
    constexpr float LengthSquared() const { return X * X + Y * Y; }
    static constexpr float Dot(Vector2 a, Vector2 b) { return a.X * b.X + a.Y * b.Y; }
    // Divides by the length, so a zero vector gives 0/0, NaN in each component; callers must pass
    // a non-zero vector.
    static Vector2 Normalize(Vector2 v) { return v / v.Length(); }
    // t is not clamped: a=(0,0), b=(2,4) gives (1,2) at t=0.5 and extrapolates to (4,8) at t=2.
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).Length(); }
};
constexpr Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

struct Vector3 {
    float X = 0, Y = 0, Z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x, float y, float z) : X(x), Y(y), Z(z) {}
    // Explicit, so a single float never silently converts into a vector argument.
    constexpr explicit Vector3(float v) : X(v), Y(v), Z(v) {}
    constexpr Vector3(Vector2 xy, float z) : X(xy.X), Y(xy.Y), Z(z) {}

    static constexpr Vector3 Zero() { return {}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 UnitX() { return {1, 0, 0}; }
    static constexpr Vector3 UnitY() { return {0, 1, 0}; }
    static constexpr Vector3 UnitZ() { return {0, 0, 1}; }

    constexpr Vector3 operator+(Vector3 o) const { return {X + o.X, Y + o.Y, Z + o.Z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {X - o.X, Y - o.Y, Z - o.Z}; }
    constexpr Vector3 operator*(Vector3 o) const { return {X * o.X, Y * o.Y, Z * o.Z}; }
    constexpr Vector3 operator/(Vector3 o) const { return {X / o.X, Y / o.Y, Z / o.Z}; }
    constexpr Vector3 operator*(float s) const { return {X * s, Y * s, Z * s}; }
    constexpr Vector3 operator/(float s) const { return {X / s, Y / s, Z / s}; }
    constexpr Vector3 operator-() const { return {-X, -Y, -Z}; }
    constexpr Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    constexpr Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    constexpr Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr Vector3& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vector3& o) const {
        return FloatEq(X, o.X) && FloatEq(Y, o.Y) && FloatEq(Z, o.Z);
    }
    // Any index other than 0 or 1 selects Z, so index 7 reads Z rather than failing.
    constexpr float operator[](std::size_t i) const { return i == 0 ? X : i == 1 ? Y : Z; }
    constexpr float& operator[](std::size_t i) { return i == 0 ? X : i == 1 ? Y : Z; }
    constexpr Vector2 XY() const { return {X, Y}; }

    float Length() const { return std::sqrt(X * X + Y * Y + Z * Z); }
    constexpr float LengthSquared() const { return X * X + Y * Y + Z * Z; }
    static constexpr float Dot(Vector3 a, Vector3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
    // Right-handed: Cross(UnitX, UnitY) gives X=0*0-0*1=0, Y=0*0-1*0=0, Z=1*1-0*0=1, which is
    // UnitZ.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
    }
    static Vector3 Normalize(Vector3 v) { return v / v.Length(); }
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Length(); }
    // Skips the square root; it orders distances the same way Distance does, so it suits
    // nearest-point comparisons.
    static constexpr float DistanceSquared(Vector3 a, Vector3 b) { return (a - b).LengthSquared(); }
    // Component by component, not the shorter vector: Min((1,5,0),(3,2,0)) is (1,2,0). When a
    // component is NaN the comparison is false and b's component wins.
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {a.X < b.X ? a.X : b.X, a.Y < b.Y ? a.Y : b.Y, a.Z < b.Z ? a.Z : b.Z};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {a.X > b.X ? a.X : b.X, a.Y > b.Y ? a.Y : b.Y, a.Z > b.Z ? a.Z : b.Z};
    }
    static Vector3 Abs(Vector3 v) { return {std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z)}; }
};
constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

// W defaults to 0, unlike Quaternion; the (Vector3, w) constructor builds a homogeneous point with
// w=1 or a direction with w=0.
struct Vector4 {
    float X = 0, Y = 0, Z = 0, W = 0;

    constexpr Vector4() = default;
    constexpr Vector4(float x, float y, float z, float w) : X(x), Y(y), Z(z), W(w) {}
    constexpr Vector4(Vector3 v, float w) : X(v.X), Y(v.Y), Z(v.Z), W(w) {}
    constexpr explicit Vector4(float v) : X(v), Y(v), Z(v), W(v) {}

    constexpr Vector4 operator+(Vector4 o) const { return {X + o.X, Y + o.Y, Z + o.Z, W + o.W}; }
    constexpr Vector4 operator-(Vector4 o) const { return {X - o.X, Y - o.Y, Z - o.Z, W - o.W}; }
    constexpr Vector4 operator*(Vector4 o) const { return {X * o.X, Y * o.Y, Z * o.Z, W * o.W}; }
    constexpr Vector4 operator*(float s) const { return {X * s, Y * s, Z * s, W * s}; }
    constexpr Vector4 operator/(float s) const { return {X / s, Y / s, Z / s, W / s}; }
    constexpr Vector4 operator-() const { return {-X, -Y, -Z, -W}; }
    constexpr bool operator==(const Vector4& o) const {
        return FloatEq(X, o.X) && FloatEq(Y, o.Y) && FloatEq(Z, o.Z) && FloatEq(W, o.W);
    }
    constexpr Vector3 XYZ() const { return {X, Y, Z}; }

    float Length() const { return std::sqrt(X * X + Y * Y + Z * Z + W * W); }
    static constexpr float Dot(Vector4 a, Vector4 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W; }
    static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float t) { return a + (b - a) * t; }
};

struct Quaternion {
    // W defaults to 1 so a default-constructed quaternion equals Identity().
    float X = 0, Y = 0, Z = 0, W = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x, float y, float z, float w) : X(x), Y(y), Z(z), W(w) {}

    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
    constexpr bool operator==(const Quaternion& o) const {
        return FloatEq(X, o.X) && FloatEq(Y, o.Y) && FloatEq(Z, o.Z) && FloatEq(W, o.W);
    }

    float Length() const { return std::sqrt(X * X + Y * Y + Z * Z + W * W); }
    static constexpr float Dot(Quaternion a, Quaternion b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W; }
    // Multiplies by one reciprocal instead of four divisions; a zero quaternion gives 1/0 =
    // infinity times 0, NaN in each field.
    static Quaternion Normalize(Quaternion q) {
        float inv = 1.0f / q.Length();
        return {q.X * inv, q.Y * inv, q.Z * inv, q.W * inv};
    }
    // For a unit quaternion this equals Inverse without the division, so rotations already
    // normalised can use it.
    static constexpr Quaternion Conjugate(Quaternion q) { return {-q.X, -q.Y, -q.Z, q.W}; }
    // The conjugate divided by the squared length; for a unit quaternion the divisor is 1 and the
    // result equals Conjugate.
    static Quaternion Inverse(Quaternion q) {
        float inv = 1.0f / (q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W);
        return {-q.X * inv, -q.Y * inv, -q.Z * inv, q.W * inv};
    }
    // The rotation of `angle` radians about a unit axis.
    static Quaternion CreateFromAxisAngle(Vector3 axis, float angle) {
        // Quaternions store half the angle: a rotation of pi about UnitZ gives (0, 0, sin(pi/2),
        // cos(pi/2)), about (0,0,1,0) in float.
        float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
        return {axis.X * s, axis.Y * s, axis.Z * s, c};
    }
    static Quaternion CreateFromRotationMatrix(const struct Matrix4x4& m);
    // Yaw about the y axis, pitch about x and roll about z, in radians, applied roll first,
    // then pitch, then yaw: yaw * pitch * roll.
    static Quaternion CreateFromYawPitchRoll(float yaw, float pitch, float roll) {
        // Half-angle sines and cosines for each axis; with pitch = roll = 0 the result is (0,
        // sin(yaw/2), 0, cos(yaw/2)), a pure rotation about y.
        const float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
        const float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
        const float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
        return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
                cy * cp * cr + sy * sp * sr};
    }
    // a * b: the rotation b followed by a (as for System-style quaternions, q = a * b applies
    // b first when rotating vectors with q v q*).
    constexpr Quaternion operator*(Quaternion b) const {
        // The Hamilton product; it does not commute, so swapping the operands changes the combined
        // rotation, while Identity() * q returns q.
        const Quaternion& a = *this;
        return {a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y, a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,
                a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W, a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z};
    }
    // Spherical interpolation along the shorter arc; falls back to a normalised lerp when
    // the two are nearly equal.
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
};

// Rotates v by the unit quaternion q (q v q*).
Vector3 Rotate(Vector3 v, Quaternion q);

// Fields default to the identity, so Matrix4x4{} and Identity() are the same matrix.
struct Matrix4x4 {
    float M11 = 1, M12 = 0, M13 = 0, M14 = 0;
    float M21 = 0, M22 = 1, M23 = 0, M24 = 0;
    float M31 = 0, M32 = 0, M33 = 1, M34 = 0;
    float M41 = 0, M42 = 0, M43 = 0, M44 = 1;

    constexpr Matrix4x4() = default;
    constexpr Matrix4x4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                        float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : M11(m11), M12(m12), M13(m13), M14(m14), M21(m21), M22(m22), M23(m23), M24(m24), M31(m31), M32(m32),
          M33(m33), M34(m34), M41(m41), M42(m42), M43(m43), M44(m44) {}

    static constexpr Matrix4x4 Identity() { return {}; }
    constexpr bool operator==(const Matrix4x4& o) const {
        for (int i = 0; i < 16; ++i)
            if (!FloatEq((*this)[i], o[i])) return false;
        return true;
    }
    // Element i in row-major order (M11, M12, ... M44).
    constexpr float operator[](int i) const { return (&M11)[i]; }
    constexpr float& operator[](int i) { return (&M11)[i]; }
    // Zero-based row and column into the sixteen fields read as consecutive floats in row-major
    // order: At(3,0) is M41, the x translation.
    constexpr float At(int row, int column) const { return (&M11)[row * 4 + column]; }
    // CreateTranslation writes these bottom-row fields, so the translation is read back from the
    // same place.
    constexpr Vector3 Translation() const { return {M41, M42, M43}; }
    // Goes through operator==, so a matrix within FloatEq of the identity in every element also
    // counts.
    constexpr bool IsIdentity() const { return *this == Identity(); }

    Matrix4x4 operator*(const Matrix4x4& b) const;
    // Scales all sixteen elements, M44 included: Identity() * 2 has M44 = 2, which differs from
    // CreateScale(2), whose M44 stays 1.
    constexpr Matrix4x4 operator*(float s) const {
        Matrix4x4 r = *this;
        for (int i = 0; i < 16; ++i) r[i] *= s;
        return r;
    }
    constexpr Matrix4x4 operator+(const Matrix4x4& b) const {
        Matrix4x4 r = *this;
        for (int i = 0; i < 16; ++i) r[i] += b[i];
        return r;
    }

    // Only the bottom row changes, so Transform(p, CreateTranslation(t)) is p + t: (1,2,3) with
    // t=(10,0,0) becomes (11,2,3).
    static constexpr Matrix4x4 CreateTranslation(Vector3 t) {
        Matrix4x4 m;
        m.M41 = t.X;
        m.M42 = t.Y;
        m.M43 = t.Z;
        return m;
    }
    static constexpr Matrix4x4 CreateTranslation(float x, float y, float z) { return CreateTranslation({x, y, z}); }
    // Puts the factors on the diagonal; a zero factor makes the matrix singular, and Invert then
    // returns false.
    static constexpr Matrix4x4 CreateScale(Vector3 s) {
        Matrix4x4 m;
        m.M11 = s.X;
        m.M22 = s.Y;
        m.M33 = s.Z;
        return m;
    }
    static constexpr Matrix4x4 CreateScale(float s) { return CreateScale({s, s, s}); }
    static constexpr Matrix4x4 CreateScale(float x, float y, float z) { return CreateScale({x, y, z}); }
    // Rotations by `radians`, counter-clockwise looking down the axis toward the origin
    // (a z rotation turns +x toward +y).
    static Matrix4x4 CreateRotationX(float radians);
    static Matrix4x4 CreateRotationY(float radians);
    static Matrix4x4 CreateRotationZ(float radians);
    static Matrix4x4 CreateFromAxisAngle(Vector3 axis, float radians);
    static Matrix4x4 CreateFromQuaternion(Quaternion q);
    // Right-handed perspective projections onto depth 0..1 (near maps to 0); the far plane may be
    // +infinity (row 3 column 3 then -1, row 4 column 3 -near).
    static Matrix4x4 CreatePerspectiveFieldOfView(float fieldOfViewY, float aspectRatio, float nearPlane,
                                                  float farPlane);
    static Matrix4x4 CreatePerspectiveOffCenter(float left, float right, float bottom, float top, float nearPlane,
                                                float farPlane);
    static Matrix4x4 CreateOrthographicOffCenter(float left, float right, float bottom, float top, float nearPlane,
                                                 float farPlane);
    // Right-handed view matrix: the camera at `eye` looks toward `target`.
    static Matrix4x4 CreateLookAt(Vector3 eye, Vector3 target, Vector3 up);

    // Swaps rows and columns; for a rotation-only matrix the transpose is also its inverse,
    // without calling Invert.
    static constexpr Matrix4x4 Transpose(const Matrix4x4& m) {
        return {m.M11, m.M21, m.M31, m.M41, m.M12, m.M22, m.M32, m.M42,
                m.M13, m.M23, m.M33, m.M43, m.M14, m.M24, m.M34, m.M44};
    }
    float Determinant() const;
    // The inverse; false (and a matrix of NaNs) when the matrix is singular.
    static bool Invert(const Matrix4x4& m, Matrix4x4& result);
    static Matrix4x4 Lerp(const Matrix4x4& a, const Matrix4x4& b, float t);
};

// p x M for a point (w = 1), without the perspective divide.
constexpr Vector3 Transform(Vector3 p, const Matrix4x4& m) {
    return {p.X * m.M11 + p.Y * m.M21 + p.Z * m.M31 + m.M41, p.X * m.M12 + p.Y * m.M22 + p.Z * m.M32 + m.M42,
            p.X * m.M13 + p.Y * m.M23 + p.Z * m.M33 + m.M43};
}
// p x M for a point (w = 1), keeping w.
constexpr Vector4 Transform4(Vector3 p, const Matrix4x4& m) {
    return {p.X * m.M11 + p.Y * m.M21 + p.Z * m.M31 + m.M41, p.X * m.M12 + p.Y * m.M22 + p.Z * m.M32 + m.M42,
            p.X * m.M13 + p.Y * m.M23 + p.Z * m.M33 + m.M43, p.X * m.M14 + p.Y * m.M24 + p.Z * m.M34 + m.M44};
}
// General form for a homogeneous input: W=1 applies translation as for a point, W=0 drops it as
// for a direction.
constexpr Vector4 Transform(Vector4 p, const Matrix4x4& m) {
    return {p.X * m.M11 + p.Y * m.M21 + p.Z * m.M31 + p.W * m.M41, p.X * m.M12 + p.Y * m.M22 + p.Z * m.M32 + p.W * m.M42,
            p.X * m.M13 + p.Y * m.M23 + p.Z * m.M33 + p.W * m.M43, p.X * m.M14 + p.Y * m.M24 + p.Z * m.M34 + p.W * m.M44};
}
// d x M for a direction (w = 0): no translation.
constexpr Vector3 TransformNormal(Vector3 d, const Matrix4x4& m) {
    return {d.X * m.M11 + d.Y * m.M21 + d.Z * m.M31, d.X * m.M12 + d.Y * m.M22 + d.Z * m.M32,
            d.X * m.M13 + d.Y * m.M23 + d.Z * m.M33};
}

} // namespace Qel::Engine
