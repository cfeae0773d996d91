#pragma once
// An FLC animation played frame by frame: each frame chunk's sub-chunks update the palette
// and the palette-indexed pixels, which are kept from one frame to the next.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "formats/SharedBytes.h"

namespace Qel::Formats {

class Flc {
public:
    static constexpr std::uint16_t Magic = 0xAF12;
    static constexpr std::uint16_t FrameChunk = 0xF1FA;
    // The largest side accepted from the header.
    static constexpr std::int32_t MaxSide = 8192;

    SharedBytes Data;
    std::int32_t Frames = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint32_t Speed = 0;       // milliseconds per frame, as stored
    std::int64_t FirstFrame = 128; // where the first frame chunk is looked for
    std::int64_t Position = 0;     // where the next chunk is read
    std::int32_t FrameIndex = 0;   // frames decoded since the last rewind
    std::vector<std::uint8_t> Pixels;
    std::array<std::uint8_t, 768> Palette{};

    // Null when the file is shorter than 128 bytes or the u16 at byte 4 is not 0xAF12. A
    // width or height above MaxSide throws std::out_of_range before any pixel is allocated.
    static std::optional<Flc> Parse(SharedBytes bytes);
    static std::optional<Flc> Parse(std::vector<std::uint8_t> bytes) { return Parse(ShareBytes(std::move(bytes))); }
    // Parse of the whole file; throws IoError when it cannot be read.
    static std::optional<Flc> Load(const std::filesystem::path& path);

    // Decodes the next frame into Pixels and Palette; false once FrameIndex has reached Frames
    // or no frame chunk is left. A frame whose data runs out throws std::out_of_range; what a
    // sub-chunk would write outside the picture is dropped.
    bool NextFrame();
    // Back to the first frame: Pixels cleared to 0, the palette kept.
    void Rewind();

private:
    Flc() = default;
    void Put(std::int64_t x, std::int64_t y, std::uint8_t index) {
        if (x >= 0 && y >= 0 && x < Width && y < Height) Pixels[static_cast<std::size_t>(y * Width + x)] = index;
    }
    void Colours(std::int64_t at, int shift);
    void ByteRun(std::int64_t at);
    void WordDelta(std::int64_t at);
    void LineDelta(std::int64_t at);
    void Copy(std::int64_t at);
};

} // namespace Qel::Formats
