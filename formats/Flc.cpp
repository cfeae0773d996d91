#include "formats/Flc.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/core/AtomicFile.h"
#include "engine/core/Format.h"
#include "formats/Bin.h"

namespace Qel::Formats {
namespace {

enum SubChunk : std::uint16_t {
    Colour256 = 4,
    WordDeltaChunk = 7,
    Colour64 = 11,
    LineDeltaChunk = 12,
    Black = 13,
    ByteRunChunk = 15,
    CopyChunk = 16,
};

} // namespace

std::optional<Flc> Flc::Parse(SharedBytes file) {
    if (!file) return std::nullopt;
    const Bytes bytes(*file);
    if (bytes.size() < 128 || Bin::U16(bytes, 4) != Magic) return std::nullopt;
    Flc flc;
    flc.Data = file;
    flc.Frames = Bin::U16(bytes, 6);
    flc.Width = Bin::U16(bytes, 8);
    flc.Height = Bin::U16(bytes, 10);
    if (flc.Width > MaxSide || flc.Height > MaxSide)
        throw std::out_of_range(Engine::Cat("FLC picture of ", flc.Width, "x", flc.Height, ", over ", MaxSide, "x", MaxSide));
    flc.Speed = Bin::U32(bytes, 16);
    const std::uint32_t first = Bin::U32(bytes, 80);
    flc.FirstFrame = first == 0 ? 128 : first;
    flc.Rewind();
    return flc;
}

std::optional<Flc> Flc::Load(const std::filesystem::path& path) {
    return Parse(Engine::ReadAllBytes(path));
}

void Flc::Rewind() {
    Position = FirstFrame;
    FrameIndex = 0;
    Pixels.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 0);
}

bool Flc::NextFrame() {
    if (FrameIndex >= Frames) return false;
    const Bytes bytes(*Data);
    const auto length = static_cast<std::int64_t>(bytes.size());
    for (;;) {
        if (Position < 0 || length - Position < 6) return false;
        const std::int64_t chunk = Position;
        const std::uint32_t size = Bin::U32(bytes, chunk);
        const std::uint16_t type = Bin::U16(bytes, chunk + 4);
        Position = chunk + std::max<std::int64_t>(size, 6);
        if (type == FrameChunk) {
            const int count = Bin::U16(bytes, chunk + 6);
            std::int64_t sub = chunk + 16;
            for (int i = 0; i < count; ++i) {
                const std::uint32_t subSize = Bin::U32(bytes, sub);
                const std::uint16_t subType = Bin::U16(bytes, sub + 4);
                const std::int64_t at = sub + 6;
                switch (subType) {
                case Colour256: Colours(at, 0); break;
                case Colour64: Colours(at, 2); break;
                case WordDeltaChunk: WordDelta(at); break;
                case LineDeltaChunk: LineDelta(at); break;
                case Black: std::fill(Pixels.begin(), Pixels.end(), std::uint8_t{0}); break;
                case ByteRunChunk: ByteRun(at); break;
                case CopyChunk: Copy(at); break;
                default: break;
                }
                sub += std::max<std::int64_t>(subSize, 6);
            }
            ++FrameIndex;
            return true;
        }
    }
}

// u16 packet count; each packet a skip byte, a count byte (0 = 256) and that many RGB
// triples. With shift 2 the values are 64-level, scaled by 4 and clamped to 255.
void Flc::Colours(std::int64_t at, int shift) {
    const Bytes bytes(*Data);
    const int packets = Bin::U16(bytes, at);
    at += 2;
    std::int64_t index = 0;
    for (int p = 0; p < packets; ++p) {
        index += Bin::U8(bytes, at);
        int count = Bin::U8(bytes, at + 1);
        at += 2;
        if (count == 0) count = 256;
        Bin::Check(bytes, at, 3 * count);
        for (int c = 0; c < count; ++c, ++index, at += 3) {
            if (index >= 256) continue;
            for (int k = 0; k < 3; ++k) {
                const int v = bytes[static_cast<std::size_t>(at + k)] << shift;
                Palette[static_cast<std::size_t>(3 * index + k)] = static_cast<std::uint8_t>(std::min(v, 255));
            }
        }
    }
}

// Every row: an ignored packet-count byte, then packets until the row is full: a negative
// count copies that many literal bytes, a non-negative one repeats the next byte.
void Flc::ByteRun(std::int64_t at) {
    const Bytes bytes(*Data);
    for (std::int64_t y = 0; y < Height; ++y) {
        Bin::U8(bytes, at++);
        for (std::int64_t x = 0; x < Width;) {
            const auto count = static_cast<std::int8_t>(Bin::U8(bytes, at++));
            if (count < 0) {
                const int n = -count;
                Bin::Check(bytes, at, n);
                for (int k = 0; k < n; ++k) Put(x + k, y, bytes[static_cast<std::size_t>(at + k)]);
                at += n;
                x += n;
            } else {
                const std::uint8_t v = Bin::U8(bytes, at++);
                for (int k = 0; k < count; ++k) Put(x + k, y, v);
                x += count;
            }
        }
    }
}

// u16 line count; before each line's packets, words whose top bits say: 11 skip lines, 10 the
// last pixel of the line, 00 the packet count. Packets: column skip byte, signed count of
// words to copy (positive) or of one word to repeat (negative); zero consumes a word.
void Flc::WordDelta(std::int64_t at) {
    const Bytes bytes(*Data);
    const int lines = Bin::U16(bytes, at);
    at += 2;
    std::int64_t y = 0;
    for (int line = 0; line < lines; ++line, ++y) {
        int packets = 0;
        for (;;) {
            const std::uint16_t word = Bin::U16(bytes, at);
            at += 2;
            if ((word & 0xC000) == 0xC000) {
                y -= static_cast<std::int16_t>(word);
            } else if ((word & 0xC000) == 0x8000) {
                Put(Width - 1, y, static_cast<std::uint8_t>(word & 0xFF));
            } else {
                packets = word;
                break;
            }
        }
        std::int64_t x = 0;
        for (int p = 0; p < packets; ++p) {
            x += Bin::U8(bytes, at);
            const auto count = static_cast<std::int8_t>(Bin::U8(bytes, at + 1));
            at += 2;
            if (count > 0) {
                Bin::Check(bytes, at, 2 * count);
                for (int k = 0; k < 2 * count; ++k, ++x) Put(x, y, bytes[static_cast<std::size_t>(at + k)]);
                at += 2 * count;
            } else if (count < 0) {
                const std::uint8_t a = Bin::U8(bytes, at), b = Bin::U8(bytes, at + 1);
                at += 2;
                for (int k = 0; k < -count; ++k, x += 2) {
                    Put(x, y, a);
                    Put(x + 1, y, b);
                }
            } else {
                Bin::Check(bytes, at, 2);
                at += 2;
            }
        }
    }
}

// u16 first line, u16 line count; each line a packet-count byte, each packet a column skip
// byte and a signed count: positive copies that many bytes, otherwise the next byte is
// repeated -count times.
void Flc::LineDelta(std::int64_t at) {
    const Bytes bytes(*Data);
    const std::int64_t first = Bin::U16(bytes, at);
    const int lines = Bin::U16(bytes, at + 2);
    at += 4;
    for (int line = 0; line < lines; ++line) {
        const std::int64_t y = first + line;
        const int packets = Bin::U8(bytes, at++);
        std::int64_t x = 0;
        for (int p = 0; p < packets; ++p) {
            x += Bin::U8(bytes, at);
            const auto count = static_cast<std::int8_t>(Bin::U8(bytes, at + 1));
            at += 2;
            if (count > 0) {
                Bin::Check(bytes, at, count);
                for (int k = 0; k < count; ++k, ++x) Put(x, y, bytes[static_cast<std::size_t>(at + k)]);
                at += count;
            } else {
                const std::uint8_t v = Bin::U8(bytes, at++);
                for (int k = 0; k < -count; ++k, ++x) Put(x, y, v);
            }
        }
    }
}

void Flc::Copy(std::int64_t at) {
    const Bytes bytes(*Data);
    Bin::Check(bytes, at, static_cast<std::int64_t>(Pixels.size()));
    if (Pixels.empty()) return; // an empty picture has no buffer to copy into
    std::memcpy(Pixels.data(), bytes.data() + at, Pixels.size());
}

} // namespace Qel::Formats
