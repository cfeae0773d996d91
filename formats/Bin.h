#pragma once
// Little-endian reads at absolute offsets of a byte array. Every read is bounds-checked in
// 64-bit arithmetic, so a stored 32-bit offset plus 4 cannot wrap around; a read that would
// run past either end of the array throws std::out_of_range.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace Qel::Formats {

using Bytes = std::span<const std::uint8_t>;

namespace Bin {

// Whether [offset, offset + width) lies inside the array; never throws.
constexpr bool Fits(Bytes data, std::int64_t offset, std::int64_t width) {
    const auto size = static_cast<std::int64_t>(data.size());
    return offset >= 0 && width >= 0 && offset <= size && width <= size - offset;
}

// Throws the std::out_of_range of a read of width bytes at offset, which does not fit.
[[noreturn]] void OutOfRange(Bytes data, std::int64_t offset, std::int64_t width);

// Throws std::out_of_range unless [offset, offset + width) lies inside the array. Inline, with a
// failure path the compiler knows never returns: past the check every read is known in bounds.
inline void Check(Bytes data, std::int64_t offset, std::int64_t width) {
    if (!Fits(data, offset, width)) OutOfRange(data, offset, width);
}

// The absolute position of what a stored file offset points to: offsets stored in the game's
// files count from byte 4. Computed in 64 bits so that the sum never wraps.
constexpr std::int64_t FileOffset(std::uint32_t stored) {
    return static_cast<std::int64_t>(stored) + 4;
}
constexpr std::int64_t FileOffset(std::int32_t stored) {
    return static_cast<std::int64_t>(stored) + 4;
}

inline std::uint8_t U8(Bytes data, std::int64_t offset) {
    Check(data, offset, 1);
    return data[static_cast<std::size_t>(offset)];
}
inline std::uint16_t U16(Bytes data, std::int64_t offset) {
    Check(data, offset, 2);
    const std::uint8_t* p = data.data() + offset;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t S16(Bytes data, std::int64_t offset) {
    return static_cast<std::int16_t>(U16(data, offset));
}
inline std::uint32_t U32(Bytes data, std::int64_t offset) {
    Check(data, offset, 4);
    const std::uint8_t* p = data.data() + offset;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t S32(Bytes data, std::int64_t offset) {
    return static_cast<std::int32_t>(U32(data, offset));
}
inline float F32(Bytes data, std::int64_t offset) {
    return std::bit_cast<float>(U32(data, offset));
}

// The reads above for an offset that comes from outside the code (bytecode, a save, the level's
// data): none, and no error, unless the four bytes lie inside the array.
inline std::optional<std::uint32_t> TryU32(Bytes data, std::int64_t offset) {
    if (!Fits(data, offset, 4)) return std::nullopt;
    return U32(data, offset);
}
inline std::optional<std::int32_t> TryS32(Bytes data, std::int64_t offset) {
    if (!Fits(data, offset, 4)) return std::nullopt;
    return S32(data, offset);
}
inline std::optional<float> TryF32(Bytes data, std::int64_t offset) {
    if (!Fits(data, offset, 4)) return std::nullopt;
    return F32(data, offset);
}

// The text of a fixed-length name field: the bytes from the offset, at most maxLength of them
// and never past the end of the array, cut before the first NUL; bytes above 127 become '?'.
// An offset at or past the end yields the empty string; a negative offset throws.
std::string Ascii(Bytes data, std::int64_t offset, std::int64_t maxLength);

} // namespace Bin
} // namespace Qel::Formats
