#pragma once
// A run-length coded sprite animation inside an archive's bytes: at Start a u32 frame count
// and a table of u32 frame offsets relative to Start. A frame holds u16 width, u16 height,
// s16 hotspot x and y, then per row codes: 254/255 end the row, 128..253 repeat the next byte
// (code - 124) times, 0..127 copy the next (code + 1) bytes. Frames decode on first use.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/Format.h"
#include "formats/Bin.h"
#include "formats/SharedBytes.h"
#include "formats/Texture.h"

namespace Qel::Formats {

class SpriteAnimation {
public:
    struct Frame {
        std::shared_ptr<const Texture> Image;
        std::int32_t HotspotX = 0;
        std::int32_t HotspotY = 0;
        bool operator==(const Frame&) const = default;
        std::string ToString() const {
            return Engine::Cat("Frame { Image = ", Image ? "Texture" : "", ", HotspotX = ", HotspotX,
                               ", HotspotY = ", HotspotY, " }");
        }
    };

    std::string Name;
    SharedBytes Data;
    std::int32_t Start = 0;
    std::int32_t FrameCount = 0;

    // Reads the frame count at start. Throws std::out_of_range when the count or the frame
    // table it implies lies outside the data.
    SpriteAnimation(std::string name, SharedBytes data, std::int64_t start);

    // Frame i, decoded and cached on first use. Throws std::out_of_range for a frame number
    // outside 0 .. FrameCount - 1 and for a frame that lies or runs outside the data.
    const Frame& GetFrame(std::int32_t i);

    // Decodes the frame whose header is at the position.
    static Frame Decode(const std::string& name, Bytes data, std::int64_t position);

private:
    std::unordered_map<std::int32_t, Frame> frames_;
};

} // namespace Qel::Formats
