#pragma once
// Number conversions used everywhere instead of ad-hoc casts, and culture-invariant number
// text (a point as decimal separator, never the C locale).
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace Qel::Engine {

// Rounds to the nearest integer value, ties to even.
inline double RoundHalfEven(double v) {
    return std::nearbyint(v);
}
inline float RoundHalfEven(float v) {
    return std::nearbyint(v);
}
// Rounds to the nearest integer value, ties away from zero.
inline double RoundHalfAway(double v) {
    return std::round(v);
}
inline float RoundHalfAway(float v) {
    return std::round(v);
}

// Truncates toward zero into the range of T, NaN to 0 (a plain cast of an out-of-range
// float is undefined).
template <class T = std::int32_t, class F> constexpr T SaturatingCast(F v) {
    static_assert(std::is_integral_v<T> && std::is_floating_point_v<F>);
    if (v != v) return 0;
    constexpr F lo = static_cast<F>(std::numeric_limits<T>::min());
    constexpr F hi = static_cast<F>(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}
constexpr std::int32_t SaturatingInt(double v) {
    return SaturatingCast<std::int32_t>(v);
}
constexpr std::int32_t SaturatingInt(float v) {
    return SaturatingCast<std::int32_t>(v);
}
// Clamps a 64-bit integer into the 32-bit range.
constexpr std::int32_t ClampToInt(std::int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
}

// Division and remainder rounding toward minus infinity (b > 0 or b < 0, never 0).
template <class T> constexpr T FloorDiv(T a, T b) {
    T q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
// a mod b in 0 .. |b| - 1 for integers.
template <class T> constexpr T PositiveMod(T a, T b) {
    T r = a % b;
    return r < 0 ? r + (b < 0 ? -b : b) : r;
}
// a mod b in [0, b) for floats (b > 0).
inline float PositiveMod(float a, float b) {
    float r = std::fmod(a, b);
    if (r < 0) r += b;
    return r >= b ? 0.0f : r;
}
// The IEEE remainder: a - n b with n the integer nearest a / b.
inline double Remainder(double a, double b) {
    return std::remainder(a, b);
}
inline float Remainder(float a, float b) {
    return std::remainder(a, b);
}

// Min and Max that return NaN when either side is NaN.
template <class F> constexpr F Min(F a, F b) {
    if (a != a) return a;
    if (b != b) return b;
    return a < b ? a : b;
}
template <class F> constexpr F Max(F a, F b) {
    if (a != a) return a;
    if (b != b) return b;
    return a > b ? a : b;
}
template <class T> constexpr T Clamp(T v, T lo, T hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

inline constexpr float SmallestFloat = std::numeric_limits<float>::denorm_min();

// Invariant parsing: surrounding white space and a leading sign are accepted; integers
// refuse overflow; floats accept exponents, "NaN", "Infinity" and "-Infinity" and overflow to
// infinity. Nothing else may follow the number.
std::optional<std::int32_t> ParseInt(std::string_view text);
std::optional<std::int64_t> ParseLong(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
// ParseFloat that also takes "," group separators in the integer part after its first digit
// ("1,234.5", "1,5" reads 15), for the texts people and saves write; everything else is as
// strict as ParseFloat.
std::optional<float> ParseFloatGrouped(std::string_view text);

// The shortest text that reads back as the same value ("1.5", "0.1", "1E+20", "NaN",
// "Infinity", "-Infinity"); integers print without a point.
std::string FormatFloat(float v);
std::string FormatDouble(double v);
// A fixed number of decimals ("0.0", "0.00", ...), rounding half away from zero on the exact
// value.
std::string FormatFixed(double v, int decimals);
std::string FormatInt(std::int64_t v);

} // namespace Qel::Engine
