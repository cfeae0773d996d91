/*
 * Pulls the two scope pictures out of the sprite archive's shared bytes by name. The frame is a
 * straight copy, and the mask goes through DecodeMask's word-coded runs. Both come back as
 * palette-index textures sized by the class constants.
 */
#include "formats/SniperScreen.h"

#include <algorithm>
#include <cstring>

namespace Qel::Formats {

Texture SniperScreen::Frame(const Bni& sprites) {
    const auto& entry = sprites.Index.Get("SNIPERS1");
    const Bytes data(*sprites.Index.Data);
    // 640 x 480 = 307200 bytes, all checked before the copy.
    const std::int64_t count = std::int64_t{FrameWidth} * FrameHeight;
    Bin::Check(data, entry.Offset, count);
    Texture t;
    t.Name = "SNIPERS1";
    t.Width = FrameWidth;
    t.Height = FrameHeight;
    auto first = data.begin() + entry.Offset;
    t.Pixels.assign(first, first + count);
    return t;
}

Texture SniperScreen::Mask(const Bni& sprites) {
    const auto& entry = sprites.Index.Get("SNIPERS2");
    Texture t;
    t.Name = "SNIPERS2";
    t.Width = MaskWidth;
    t.Height = MaskHeight;
    t.Pixels = DecodeMask(*sprites.Index.Data, std::int64_t{entry.Offset} + 4);
    return t;
}

std::vector<std::uint8_t> SniperScreen::DecodeMask(Bytes data, std::int64_t position) {
    constexpr std::int64_t total = std::int64_t{MaskWidth} * MaskHeight;
    // The mask is zero-filled, so skipped spans and everything after an early stop read as index
    // 0.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(total));
    const auto size = static_cast<std::int64_t>(data.size());
    std::int64_t at = position;
    std::int64_t cursor = 0;
    while (cursor < total) {
        // A negative position or a trailing odd byte ends decoding quietly instead of throwing.
        if (at < 0 || size - at < 2) break;
        const std::uint16_t w = Bin::U16(data, at);
        at += 2;
        if (w == 0xFF00) break;
        std::int64_t literal;
        if (w > 0xFF00) {
            literal = w & 0xFF;
        } else if (w >= 0x8000) {
            // Only the low 12 bits count: 0x8005 skips 5 and 0xF123 skips 0x123. A skip that
            // reaches the end simply ends the loop.
            cursor += w & 0x0FFF;
            continue;
        } else {
            // For example, w = 3 gives a 12-byte literal.
            literal = 4 * std::int64_t{w};
        }
        // Only the bytes that land inside the mask are copied (and must be in the data); the
        // reading resumes after the whole literal.
        const std::int64_t copied = std::min(literal, total - cursor);
        // When a literal is cut short at the mask's end, only the copied part must exist in the
        // data.
        Bin::Check(data, at, copied);
        std::memcpy(mask.data() + cursor, data.data() + at, static_cast<std::size_t>(copied));
        cursor += copied;
        at += literal;
    }
    return mask;
}

} // namespace Qel::Formats
