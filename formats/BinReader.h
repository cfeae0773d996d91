#pragma once
// A little-endian cursor over a byte array: each read advances Position by its width. The
// array is viewed, never copied; its owner keeps it alive while the reader is used. A read
// that would run past the end throws std::out_of_range (see Bin.h).
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Bin.h"

namespace Qel::Formats {

class BinReader {
public:
    Bytes Data;
    std::int32_t Position = 0;

    BinReader() = default;
    explicit BinReader(Bytes data, std::int32_t position = 0) : Data(data), Position(position) {}

    // Moves to an absolute position given in 64 bits (a stored offset plus 4, say). A position
    // that does not fit the 32-bit cursor throws std::out_of_range; one past the end only
    // fails at the next read.
    void Seek(std::int64_t position) {
        if (position < std::numeric_limits<std::int32_t>::min() ||
            position > std::numeric_limits<std::int32_t>::max()) {
            throw std::out_of_range("Seek position does not fit the reader.");
        }
        Position = static_cast<std::int32_t>(position);
    }
    // Skips n bytes without reading them (n may be negative).
    void Skip(std::int64_t n) { Seek(Position + n); }
    // Bytes left from Position to the end (0 when Position is past the end or negative).
    std::int64_t Remaining() const {
        auto left = static_cast<std::int64_t>(Data.size()) - Position;
        return Position < 0 || left < 0 ? 0 : left;
    }

    std::uint8_t U8() { return Advance(Bin::U8(Data, Position), 1); }
    std::uint16_t U16() { return Advance(Bin::U16(Data, Position), 2); }
    std::int16_t S16() { return Advance(Bin::S16(Data, Position), 2); }
    std::uint32_t U32() { return Advance(Bin::U32(Data, Position), 4); }
    std::int32_t S32() { return Advance(Bin::S32(Data, Position), 4); }
    float F32() { return Advance(Bin::F32(Data, Position), 4); }
    Engine::Vector3 Vec3() {
        Bin::Check(Data, Position, 12);
        float x = F32();
        float y = F32();
        float z = F32();
        return {x, y, z};
    }
    // The n-byte name field at Position, read as Bin::Ascii reads it; advances by n whatever
    // the text's length. The whole field must lie inside the data, as for any other read.
    std::string Name(std::int32_t n);
    // A copy of the next n bytes (empty when n is 0); advances by n.
    std::vector<std::uint8_t> Buffer(std::int32_t n);

private:
    template <class T> T Advance(T value, std::int64_t width) {
        Skip(width);
        return value;
    }
};

} // namespace Qel::Formats
