#pragma once
// A bitmap font: 256 u32 glyph positions at byte 0 (0 = no glyph); a glyph holds s8 ascent,
// s8 descent, u8 width and (ascent + descent + 1) rows of width palette indices.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/Bin.h"

namespace Qel::Formats {

class Font {
public:
    struct Glyph {
        std::int32_t Ascent = 0;
        std::int32_t Descent = 0;
        std::int32_t Width = 0;
        std::vector<std::uint8_t> Indices;
        bool operator==(const Glyph&) const = default;
    };

    std::array<std::optional<Glyph>, 256> Glyphs;
    // The advance of a byte without a glyph.
    std::int32_t DefaultWidth = 0;

    // Throws std::out_of_range when the table or a glyph lies past the end of the bytes and
    // FormatError when a glyph's ascent and descent give a negative row count.
    static Font Parse(Bytes bytes, std::int32_t defaultWidth);
    // The sum of the advances of the text's bytes.
    std::int32_t Width(std::string_view text) const;
    std::int32_t Width(Bytes text) const;
};

} // namespace Qel::Formats
