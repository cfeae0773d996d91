#pragma once
// Value equality and hashing for records: floats compare as values (NaN equals NaN,
// +0 equals -0) and equal values hash alike.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Qel::Engine {

constexpr bool FloatEq(float a, float b) {
    return a == b || (a != a && b != b);
}
constexpr bool FloatEq(double a, double b) {
    return a == b || (a != a && b != b);
}

inline std::size_t FloatHash(float v) {
    if (v == 0.0f) return 0; // +0 and -0
    if (std::isnan(v)) return 0x7fc00000u;
    return std::hash<std::uint32_t>{}(std::bit_cast<std::uint32_t>(v));
}
inline std::size_t FloatHash(double v) {
    if (v == 0.0) return 0;
    if (std::isnan(v)) return 0x7ff8000000000000ull & SIZE_MAX;
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
}

// Mixes the hash of one more field into a running seed.
inline void HashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

template <class T> inline std::size_t HashOf(const T& v) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        return FloatHash(v);
    } else {
        return std::hash<T>{}(v);
    }
}

// HashAll(a, b, c): the combined hash of several fields, floats by value.
template <class... T> inline std::size_t HashAll(const T&... fields) {
    std::size_t seed = 0;
    (HashCombine(seed, HashOf(fields)), ...);
    return seed;
}

} // namespace Qel::Engine
