#pragma once
// An image of 8-bit palette indices, one frame or several stacked: frame f begins at
// f * Width * Height in Pixels. Plain images are laid out as u16 width, u16 height and the
// indices; animated ones as u32 frame count, u16 width, u16 height and the frames, either
// stacked or as a first frame followed by delta-coded frames.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/Bin.h"

namespace Qel::Formats {

class Texture {
public:
    // Flag bit of an animated texture entry that selects delta-coded frames.
    static constexpr std::int32_t DeltaFlag = 0x20000;

    std::string Name;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Frames = 1;
    // Frames * Width * Height palette indices, row by row.
    std::vector<std::uint8_t> Pixels;

    // A plain image at the position; Frames = 1. Throws std::out_of_range when the header or
    // the pixels lie outside the bytes.
    static Texture Parse(std::string name, Bytes bytes, std::int64_t position);
    // An animated image at the position with the stored frame count; delta-coded when flags
    // has DeltaFlag. Throws std::out_of_range when the frames lie outside the bytes or their
    // total size does not fit 32 bits.
    static Texture ParseAnimated(std::string name, Bytes bytes, std::int64_t position, std::int32_t flags);
    // The expanded pixels of all frames of a delta-coded animation whose first frame is at the
    // position. Writes past a frame's end are dropped; reads outside the bytes throw
    // std::out_of_range.
    static std::vector<std::uint8_t> ApplyDeltas(Bytes bytes, std::int64_t position, std::int64_t frameSize,
                                                 std::int64_t frameCount);
};

} // namespace Qel::Formats
