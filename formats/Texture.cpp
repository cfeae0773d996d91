/*
 * Turns palette-index pictures at a byte position into Texture values. Parse copies one frame.
 * ParseAnimated reads the frame count and either copies the stacked frames or expands deltas
 * through ApplyDeltas. CheckPixelCount guards each total before any allocation, so frame counts
 * from the file cannot overflow the 32-bit sizes. Copy bounds-checks each slice before taking it.
 */
#include "formats/Texture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/core/Format.h"

namespace Qel::Formats {
namespace {

constexpr std::int64_t MaxPixels = std::numeric_limits<std::int32_t>::max();

// Refuses frames x frameSize pixels unless the product fits the 32-bit sizes of a texture;
// computed without overflow.
void CheckPixelCount(std::int64_t frameSize, std::int64_t frames) {
    if (frameSize < 0 || frames < 0 || frames > MaxPixels ||
        (frameSize != 0 && frames > MaxPixels / frameSize)) {
        throw std::out_of_range(
            Engine::Cat("Texture of ", frames, " frames of ", frameSize, " pixels does not fit."));
    }
}

std::vector<std::uint8_t> Copy(Bytes bytes, std::int64_t position, std::int64_t count) {
    // The check comes first, so no iterator is formed outside the bytes.
    Bin::Check(bytes, position, count);
    auto first = bytes.begin() + position;
    return std::vector<std::uint8_t>(first, first + count);
}

} // namespace

Texture Texture::Parse(std::string name, Bytes bytes, std::int64_t position) {
    Texture t;
    t.Name = std::move(name);
    t.Width = Bin::U16(bytes, position);
    t.Height = Bin::U16(bytes, position + 2);
    // The u16 sizes keep the product at or below 4294836225, which fits in int64; Copy refuses it
    // unless the bytes hold that many.
    t.Pixels = Copy(bytes, position + 4, std::int64_t{t.Width} * t.Height);
    return t;
}

Texture Texture::ParseAnimated(std::string name, Bytes bytes, std::int64_t position, std::int32_t flags) {
    const std::uint32_t frames = Bin::U32(bytes, position);
    Texture t;
    t.Name = std::move(name);
    t.Width = Bin::U16(bytes, position + 4);
    t.Height = Bin::U16(bytes, position + 6);
    const std::int64_t frameSize = std::int64_t{t.Width} * t.Height;
    // frames x width x height is checked in 64 bits before anything is allocated.
    CheckPixelCount(frameSize, frames);
    // The cast is exact, because the check above keeps frames at or below 2^31 - 1.
    t.Frames = static_cast<std::int32_t>(frames);
    if ((flags & DeltaFlag) != 0) {
        t.Pixels = ApplyDeltas(bytes, position + 8, frameSize, t.Frames);
    } else {
        t.Pixels = Copy(bytes, position + 8, frameSize * t.Frames);
    }
    return t;
}

std::vector<std::uint8_t> Texture::ApplyDeltas(Bytes bytes, std::int64_t position, std::int64_t frameSize,
                                               std::int64_t frameCount) {
    CheckPixelCount(frameSize, frameCount);
    // The first frame and both offset tables must be there before the result is allocated.
    Bin::Check(bytes, position, frameSize);
    // After the first frame come 4 bytes not read here, then two tables of frameCount u32 offsets
    // counted from tables: run descriptions first, source bytes second.
    const std::int64_t tables = position + frameSize + 4;
    if (frameCount > 0) Bin::Check(bytes, tables, 8 * frameCount);
    if (frameCount == 0) return {};

    std::vector<std::uint8_t> result(static_cast<std::size_t>(frameSize * frameCount));
    std::uint8_t* working = result.data();
    if (frameSize > 0) std::memcpy(working, bytes.data() + position, static_cast<std::size_t>(frameSize));
    // Frame i + 1 starts as a copy of frame i and then takes the i-th delta, so the last entry of
    // each table is never read.
    for (std::int64_t i = 0; i + 1 < frameCount; ++i) {
        std::uint8_t* next = working + frameSize;
        if (frameSize > 0) std::memcpy(next, working, static_cast<std::size_t>(frameSize));
        working = next;

        std::int64_t run = tables + Bin::U32(bytes, tables + 4 * i);
        std::int64_t source = tables + Bin::U32(bytes, tables + 4 * (frameCount + i));
        // A run begins with a u16 target and a u16 pair count. Each pair holds a copy byte and a
        // skip byte; the target and both bytes are in 4-byte units. For example, target 3 with the
        // pair (2, 1) copies 8 source bytes to 12..19 and moves the target to 24.
        std::int64_t target = 4 * std::int64_t{Bin::U16(bytes, run)};
        const std::uint16_t pairs = Bin::U16(bytes, run + 2);
        run += 4;
        Bin::Check(bytes, run, 2 * std::int64_t{pairs});
        for (std::uint16_t k = 0; k < pairs; ++k) {
            const std::int64_t copy = 4 * std::int64_t{bytes[static_cast<std::size_t>(run)]};
            const std::int64_t skip = 4 * std::int64_t{bytes[static_cast<std::size_t>(run + 1)]};
            run += 2;
            // The source bytes are checked even when none of them land inside the frame.
            Bin::Check(bytes, source, copy);
            // Bytes aimed at or past the frame's end are consumed without being written.
            const std::int64_t written = std::clamp<std::int64_t>(frameSize - target, 0, copy);
            if (written > 0) {
                std::memcpy(working + target, bytes.data() + source, static_cast<std::size_t>(written));
            }
            source += copy;
            target += copy + skip;
        }
    }
    return result;
}

} // namespace Qel::Formats
