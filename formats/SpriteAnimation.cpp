/*
 * Keeps an animation as a view over shared archive bytes. The constructor validates only the count
 * and the frame table. GetFrame decodes a frame through the static Decode the first time it is
 * asked for and caches it by number. Decoded frames hold their Texture through shared pointers, so
 * a caller holding a copy of a Frame keeps its image after the animation is gone.
 */
#include "formats/SpriteAnimation.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace Qel::Formats {

SpriteAnimation::SpriteAnimation(std::string name, SharedBytes data, std::int64_t start)
    : Name(std::move(name)), Data(data ? std::move(data) : ShareBytes({})) {
    const Bytes bytes(*Data);
    const std::uint32_t count = Bin::U32(bytes, start);
    // The whole frame table must be there, so that every frame number below the count has
    // an offset to read.
    Bin::Check(bytes, start + 4, 4 * std::int64_t{count});
    // Start and FrameCount are int32 fields, and the narrowing below is exact only after this
    // test.
    if (start > std::numeric_limits<std::int32_t>::max() ||
        count > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("Sprite animation does not fit 32-bit positions.");
    }
    Start = static_cast<std::int32_t>(start);
    FrameCount = static_cast<std::int32_t>(count);
}

const SpriteAnimation::Frame& SpriteAnimation::GetFrame(std::int32_t i) {
    // Only in-range numbers ever enter the cache, so returning cached frames before the range
    // check changes nothing. An unordered_map keeps element references stable on insertion, so
    // returned references stay valid as more frames are decoded.
    if (auto it = frames_.find(i); it != frames_.end()) return it->second;
    if (i < 0 || i >= FrameCount) {
        throw std::out_of_range(Engine::Cat("Frame ", i, " of sprite animation \"", Name,
                                            "\" is outside 0 .. ", FrameCount - 1, "."));
    }
    const Bytes bytes(*Data);
    const std::int64_t position =
        std::int64_t{Start} + Bin::U32(bytes, std::int64_t{Start} + 4 + 4 * std::int64_t{i});
    return frames_.emplace(i, Decode(Name, bytes, position)).first->second;
}

SpriteAnimation::Frame SpriteAnimation::Decode(const std::string& name, Bytes data, std::int64_t position) {
    const std::int32_t width = Bin::U16(data, position);
    const std::int32_t height = Bin::U16(data, position + 2);
    Frame frame;
    frame.HotspotX = Bin::S16(data, position + 4);
    frame.HotspotY = Bin::S16(data, position + 6);
    std::int64_t at = position + 8;
    // Every row ends with a code of its own, so a frame has at least one byte per row: a
    // height beyond the bytes left cannot decode and is refused before the allocation.
    Bin::Check(data, at, height);

    auto image = std::make_shared<Texture>();
    image->Name = name;
    image->Width = width;
    image->Height = height;
    // Pixels that a row's codes never reach stay at index 0.
    image->Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const std::int64_t total = std::int64_t{width} * height;
    std::uint8_t* pixels = image->Pixels.data();
    const std::uint8_t* bytes = data.data();
    const auto size = static_cast<std::int64_t>(data.size());

    for (std::int32_t row = 0; row < height; ++row) {
        // Each row starts again at row * width. Runs are bounded only by the image's end, so a
        // long run may spill into the start of the following row, where that row's own codes then
        // begin writing.
        std::int64_t cursor = std::int64_t{row} * width;
        for (;;) {
            // Reading past the last byte goes through Bin::Check, so it fails the same way as
            // every other overrun.
            if (at >= size) Bin::Check(data, at, 1);
            const std::uint8_t code = bytes[at];
            // A code of 254 or 255 ends the row and is consumed.
            if (code >= 254) {
                ++at;
                break;
            }
            if (code >= 128) {
                // Run codes 128..253 give 4..129 copies; code 130 repeats the next byte 6 times.
                const std::int64_t count = code - 124;
                Bin::Check(data, at + 1, 1);
                if (cursor + count > total) {
                    throw std::out_of_range(
                        Engine::Cat("Sprite \"", name, "\" run passes the end of its image."));
                }
                std::memset(pixels + cursor, bytes[at + 1], static_cast<std::size_t>(count));
                cursor += count;
                at += 2;
            } else {
                // Literal codes 0..127 copy 1..128 bytes; code 0 copies a single byte.
                const std::int64_t count = code + 1;
                Bin::Check(data, at + 1, count);
                if (cursor + count > total) {
                    throw std::out_of_range(
                        Engine::Cat("Sprite \"", name, "\" literal passes the end of its image."));
                }
                std::memcpy(pixels + cursor, bytes + at + 1, static_cast<std::size_t>(count));
                cursor += count;
                // Moves past the code byte and the copied bytes.
                at += count + 1;
            }
        }
    }
    frame.Image = std::move(image);
    return frame;
}

} // namespace Qel::Formats
