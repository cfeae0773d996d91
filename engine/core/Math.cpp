/*
 * Matrix and quaternion operations for row vectors: a point is multiplied on the left, so
 * translation sits in M41..M43 and v * (a * b) applies a first, then b. The product writes entry
 * (row i, column j) at flat index i * 4 + j. The projections map depth to 0..1 for a camera
 * looking down -z. The quaternion conversions and Rotate do not normalize their input and hold
 * only for unit quaternions.
 */
#include "engine/core/Math.h"

#include <limits>

namespace Qel::Engine {

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            // Entry (i, j) is row i of this matrix dotted with column j of b.
            for (int k = 0; k < 4; ++k) s += At(i, k) * b.At(k, j);
            r[i * 4 + j] = s;
        }
    }
    return r;
}

Matrix4x4 Matrix4x4::CreateRotationX(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    Matrix4x4 m;
    // Only the Y–Z block is written; the other entries keep their default values. A quarter turn
    // (c = 0, s = 1) takes (0, 1, 0) to (0, 0, 1).
    m.M22 = c;
    m.M23 = s;
    m.M32 = -s;
    m.M33 = c;
    return m;
}

Matrix4x4 Matrix4x4::CreateRotationY(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    Matrix4x4 m;
    // A quarter turn takes (0, 0, 1) to (1, 0, 0).
    m.M11 = c;
    m.M13 = -s;
    m.M31 = s;
    m.M33 = c;
    return m;
}

Matrix4x4 Matrix4x4::CreateRotationZ(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    Matrix4x4 m;
    // A quarter turn takes (1, 0, 0) to (0, 1, 0).
    m.M11 = c;
    m.M12 = s;
    m.M21 = -s;
    m.M22 = c;
    return m;
}

Matrix4x4 Matrix4x4::CreateFromAxisAngle(Vector3 axis, float radians) {
    float x = axis.X, y = axis.Y, z = axis.Z;
    float sa = std::sin(radians), ca = std::cos(radians);
    float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z;
    Matrix4x4 m;
    // The terms hold only for a unit axis, which is not normalized here; for axis (0, 0, 1) they
    // reduce to CreateRotationZ: M11 = M22 = c, M12 = s, M21 = -s, M33 = 1.
    m.M11 = xx + ca * (1.0f - xx);
    m.M12 = xy - ca * xy + sa * z;
    m.M13 = xz - ca * xz - sa * y;
    m.M21 = xy - ca * xy - sa * z;
    m.M22 = yy + ca * (1.0f - yy);
    m.M23 = yz - ca * yz + sa * x;
    m.M31 = xz - ca * xz + sa * y;
    m.M32 = yz - ca * yz - sa * x;
    m.M33 = zz + ca * (1.0f - zz);
    return m;
}

Matrix4x4 Matrix4x4::CreateFromQuaternion(Quaternion q) {
    float xx = q.X * q.X, yy = q.Y * q.Y, zz = q.Z * q.Z;
    float xy = q.X * q.Y, wz = q.Z * q.W, xz = q.Z * q.X, wy = q.Y * q.W, yz = q.Y * q.Z, wx = q.X * q.W;
    Matrix4x4 m;
    // The identity quaternion (0, 0, 0, 1) gives 1 on the diagonal and 0 elsewhere.
    m.M11 = 1.0f - 2.0f * (yy + zz);
    m.M12 = 2.0f * (xy + wz);
    m.M13 = 2.0f * (xz - wy);
    m.M21 = 2.0f * (xy - wz);
    m.M22 = 1.0f - 2.0f * (zz + xx);
    m.M23 = 2.0f * (yz + wx);
    m.M31 = 2.0f * (xz + wy);
    m.M32 = 2.0f * (yz - wx);
    m.M33 = 1.0f - 2.0f * (yy + xx);
    return m;
}

namespace {

// far / (near - far), the depth scale of a right-handed 0..1 projection; its limit -1 for an
// infinite far plane, where the quotient itself would be NaN.
float depthScale(float nearPlane, float farPlane) {
    if (std::isinf(farPlane) && farPlane > 0) return -1.0f;
    return farPlane / (nearPlane - farPlane);
}

} // namespace

Matrix4x4 Matrix4x4::CreatePerspectiveFieldOfView(float fieldOfViewY, float aspectRatio, float nearPlane,
                                                  float farPlane) {
    // yScale is cot(fov / 2): a field of view of pi / 2 gives 1, and an aspect of 2 then gives
    // xScale 0.5.
    float yScale = 1.0f / std::tan(fieldOfViewY * 0.5f);
    float xScale = yScale / aspectRatio;
    Matrix4x4 m{};
    m.M11 = xScale;
    m.M22 = yScale;
    m.M33 = depthScale(nearPlane, farPlane);
    m.M34 = -1.0f;
    // M34 = -1 moves -z into w; with M43 = near * far / (near - far), z = -near lands at depth 0
    // and z = -far at 1, and an infinite far plane makes M43 = -near.
    m.M43 = nearPlane * m.M33;
    m.M44 = 0.0f;
    return m;
}

Matrix4x4 Matrix4x4::CreatePerspectiveOffCenter(float left, float right, float bottom, float top, float nearPlane,
                                                float farPlane) {
    Matrix4x4 m{};
    m.M11 = 2.0f * nearPlane / (right - left);
    m.M22 = 2.0f * nearPlane / (top - bottom);
    // These shift the frustum's centre by z, which becomes w; a symmetric frustum, left = -right,
    // makes them 0.
    m.M31 = (left + right) / (right - left);
    m.M32 = (top + bottom) / (top - bottom);
    m.M33 = depthScale(nearPlane, farPlane);
    m.M34 = -1.0f;
    m.M43 = nearPlane * m.M33;
    m.M44 = 0.0f;
    return m;
}

Matrix4x4 Matrix4x4::CreateOrthographicOffCenter(float left, float right, float bottom, float top, float nearPlane,
                                                 float farPlane) {
    Matrix4x4 m;
    m.M11 = 2.0f / (right - left);
    m.M22 = 2.0f / (top - bottom);
    // z = -near maps to 0 and z = -far to 1; M41 takes x = left to -1 and right to +1.
    m.M33 = 1.0f / (nearPlane - farPlane);
    m.M41 = (left + right) / (left - right);
    m.M42 = (top + bottom) / (bottom - top);
    m.M43 = nearPlane / (nearPlane - farPlane);
    return m;
}

Matrix4x4 Matrix4x4::CreateLookAt(Vector3 eye, Vector3 target, Vector3 up) {
    // z points from target back to eye, so the camera looks down -z; x = up x z and y = z x x
    // complete a right-handed basis, with y perpendicular even when up is not.
    Vector3 z = Vector3::Normalize(eye - target);
    Vector3 x = Vector3::Normalize(Vector3::Cross(up, z));
    Vector3 y = Vector3::Cross(z, x);
    Matrix4x4 m;
    // The basis goes into columns, the inverse of the camera's rotation, and the last row
    // subtracts it from the eye, so the eye maps to the origin.
    m.M11 = x.X;
    m.M12 = y.X;
    m.M13 = z.X;
    m.M21 = x.Y;
    m.M22 = y.Y;
    m.M23 = z.Y;
    m.M31 = x.Z;
    m.M32 = y.Z;
    m.M33 = z.Z;
    m.M41 = -Vector3::Dot(x, eye);
    m.M42 = -Vector3::Dot(y, eye);
    m.M43 = -Vector3::Dot(z, eye);
    return m;
}

float Matrix4x4::Determinant() const {
    float a = M11, b = M12, c = M13, d = M14, e = M21, f = M22, g = M23, h = M24;
    float i = M31, j = M32, k = M33, l = M34, m = M41, n = M42, o = M43, p = M44;
    // Cofactor expansion along the first row; the six 2x2 minors of the lower two rows serve all
    // four 3x3 cofactors.
    float kp_lo = k * p - l * o, jp_ln = j * p - l * n, jo_kn = j * o - k * n;
    float ip_lm = i * p - l * m, io_km = i * o - k * m, in_jm = i * n - j * m;
    return a * (f * kp_lo - g * jp_ln + h * jo_kn) - b * (e * kp_lo - g * ip_lm + h * io_km) +
           c * (e * jp_ln - f * ip_lm + h * in_jm) - d * (e * jo_kn - f * io_km + g * in_jm);
}

bool Matrix4x4::Invert(const Matrix4x4& mat, Matrix4x4& result) {
    float a = mat.M11, b = mat.M12, c = mat.M13, d = mat.M14;
    float e = mat.M21, f = mat.M22, g = mat.M23, h = mat.M24;
    float i = mat.M31, j = mat.M32, k = mat.M33, l = mat.M34;
    float m = mat.M41, n = mat.M42, o = mat.M43, p = mat.M44;

    float kp_lo = k * p - l * o, jp_ln = j * p - l * n, jo_kn = j * o - k * n;
    float ip_lm = i * p - l * m, io_km = i * o - k * m, in_jm = i * n - j * m;
    // a11..a14 are the first row's signed cofactors; they give det and fill the result's first
    // column, since the inverse is the transposed cofactor matrix over det.
    float a11 = f * kp_lo - g * jp_ln + h * jo_kn;
    float a12 = -(e * kp_lo - g * ip_lm + h * io_km);
    float a13 = e * jp_ln - f * ip_lm + h * in_jm;
    float a14 = -(e * jo_kn - f * io_km + g * in_jm);
    float det = a * a11 + b * a12 + c * a13 + d * a14;
    // The bound is absolute: a matrix scaling each axis by 0.004 has det 6.4e-8, below float
    // epsilon, and gets NaNs and false.
    if (std::fabs(det) < std::numeric_limits<float>::epsilon()) {
        float nan = std::numeric_limits<float>::quiet_NaN();
        for (int q = 0; q < 16; ++q) result[q] = nan;
        return false;
    }
    float invDet = 1.0f / det;
    result.M11 = a11 * invDet;
    result.M21 = a12 * invDet;
    result.M31 = a13 * invDet;
    result.M41 = a14 * invDet;
    result.M12 = -(b * kp_lo - c * jp_ln + d * jo_kn) * invDet;
    result.M22 = (a * kp_lo - c * ip_lm + d * io_km) * invDet;
    result.M32 = -(a * jp_ln - b * ip_lm + d * in_jm) * invDet;
    result.M42 = (a * jo_kn - b * io_km + c * in_jm) * invDet;
    // The third row's cofactors need minors of rows two and four; the fourth row's need rows two
    // and three.
    float gp_ho = g * p - h * o, fp_hn = f * p - h * n, fo_gn = f * o - g * n;
    float ep_hm = e * p - h * m, eo_gm = e * o - g * m, en_fm = e * n - f * m;
    result.M13 = (b * gp_ho - c * fp_hn + d * fo_gn) * invDet;
    result.M23 = -(a * gp_ho - c * ep_hm + d * eo_gm) * invDet;
    result.M33 = (a * fp_hn - b * ep_hm + d * en_fm) * invDet;
    result.M43 = -(a * fo_gn - b * eo_gm + c * en_fm) * invDet;
    float gl_hk = g * l - h * k, fl_hj = f * l - h * j, fk_gj = f * k - g * j;
    float el_hi = e * l - h * i, ek_gi = e * k - g * i, ej_fi = e * j - f * i;
    result.M14 = -(b * gl_hk - c * fl_hj + d * fk_gj) * invDet;
    result.M24 = (a * gl_hk - c * el_hi + d * ek_gi) * invDet;
    result.M34 = -(a * fl_hj - b * el_hi + d * ej_fi) * invDet;
    result.M44 = (a * fk_gj - b * ek_gi + c * ej_fi) * invDet;
    return true;
}

Matrix4x4 Matrix4x4::Lerp(const Matrix4x4& a, const Matrix4x4& b, float t) {
    Matrix4x4 r;
    // t is not clamped: 0 gives a, 1 gives b, other values extrapolate.
    for (int q = 0; q < 16; ++q) r[q] = a[q] + (b[q] - a[q]) * t;
    return r;
}

Quaternion Quaternion::CreateFromRotationMatrix(const Matrix4x4& m) {
    // Expects a pure rotation in the upper 3x3. The branch picks the largest of the trace and the
    // diagonal entries so s stays well above 0; the identity gives s = 2, W = 1, X = Y = Z = 0.
    float trace = m.M11 + m.M22 + m.M33;
    Quaternion q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        q.W = s * 0.5f;
        s = 0.5f / s;
        q.X = (m.M23 - m.M32) * s;
        q.Y = (m.M31 - m.M13) * s;
        q.Z = (m.M12 - m.M21) * s;
    } else if (m.M11 >= m.M22 && m.M11 >= m.M33) {
        float s = std::sqrt(1.0f + m.M11 - m.M22 - m.M33);
        float inv = 0.5f / s;
        q.X = 0.5f * s;
        q.Y = (m.M12 + m.M21) * inv;
        q.Z = (m.M13 + m.M31) * inv;
        q.W = (m.M23 - m.M32) * inv;
    } else if (m.M22 > m.M33) {
        float s = std::sqrt(1.0f + m.M22 - m.M11 - m.M33);
        float inv = 0.5f / s;
        q.X = (m.M21 + m.M12) * inv;
        q.Y = 0.5f * s;
        q.Z = (m.M32 + m.M23) * inv;
        q.W = (m.M31 - m.M13) * inv;
    } else {
        float s = std::sqrt(1.0f + m.M33 - m.M11 - m.M22);
        float inv = 0.5f / s;
        q.X = (m.M31 + m.M13) * inv;
        q.Y = (m.M32 + m.M23) * inv;
        q.Z = 0.5f * s;
        q.W = (m.M12 - m.M21) * inv;
    }
    return q;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    constexpr float epsilon = 1e-6f;
    float cosOmega = Dot(a, b);
    bool flip = false;
    // q and -q are the same rotation; negating b's weight takes the shorter arc.
    if (cosOmega < 0.0f) {
        flip = true;
        cosOmega = -cosOmega;
    }
    float s1, s2;
    // For nearly equal a and b, sin(omega) nears 0, so linear weights replace the division; that
    // result is not renormalized.
    if (cosOmega > 1.0f - epsilon) {
        s1 = 1.0f - t;
        s2 = flip ? -t : t;
    } else {
        float omega = std::acos(cosOmega);
        float invSin = 1.0f / std::sin(omega);
        // t = 0 gives weights 1 and 0, returning a; t = 1 returns b, or -b when flipped.
        s1 = std::sin((1.0f - t) * omega) * invSin;
        s2 = flip ? -std::sin(t * omega) * invSin : std::sin(t * omega) * invSin;
    }
    return {s1 * a.X + s2 * b.X, s1 * a.Y + s2 * b.Y, s1 * a.Z + s2 * b.Z, s1 * a.W + s2 * b.W};
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    float t1 = 1.0f - t;
    Quaternion r;
    if (Dot(a, b) >= 0.0f) {
        r = {t1 * a.X + t * b.X, t1 * a.Y + t * b.Y, t1 * a.Z + t * b.Z, t1 * a.W + t * b.W};
    } else {
        r = {t1 * a.X - t * b.X, t1 * a.Y - t * b.Y, t1 * a.Z - t * b.Z, t1 * a.W - t * b.W};
    }
    // Blending shortens the quaternion between the ends, so the result is normalized; the sign
    // test keeps the shorter arc.
    return Normalize(r);
}

Vector3 Rotate(Vector3 v, Quaternion q) {
    float x2 = q.X + q.X, y2 = q.Y + q.Y, z2 = q.Z + q.Z;
    float wx2 = q.W * x2, wy2 = q.W * y2, wz2 = q.W * z2;
    float xx2 = q.X * x2, xy2 = q.X * y2, xz2 = q.X * z2;
    float yy2 = q.Y * y2, yz2 = q.Y * z2, zz2 = q.Z * z2;
    // The same terms as CreateFromQuaternion, so for a unit q this equals v times that matrix's
    // upper 3x3.
    return {v.X * (1.0f - yy2 - zz2) + v.Y * (xy2 - wz2) + v.Z * (xz2 + wy2),
            v.X * (xy2 + wz2) + v.Y * (1.0f - xx2 - zz2) + v.Z * (yz2 - wx2),
            v.X * (xz2 - wy2) + v.Y * (yz2 + wx2) + v.Z * (1.0f - xx2 - yy2)};
}

} // namespace Qel::Engine
