/*
 * Parses a font's glyph table into per-glyph rows of palette indices, and measures text by summing
 * glyph advances.
 */
#include "formats/Font.h"

#include "engine/core/Errors.h"
#include "engine/core/Format.h"

namespace Qel::Formats {

Font Font::Parse(Bytes bytes, std::int32_t defaultWidth) {
    Font font;
    font.DefaultWidth = defaultWidth;
    Bin::Check(bytes, 0, 4 * 256);
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t at = Bin::U32(bytes, 4 * i);
        if (at == 0) continue;
        Glyph g;
        g.Ascent = static_cast<std::int8_t>(Bin::U8(bytes, at));
        g.Descent = static_cast<std::int8_t>(Bin::U8(bytes, std::int64_t{at} + 1));
        g.Width = Bin::U8(bytes, std::int64_t{at} + 2);
        // Ascent and descent are signed bytes, so the sum can be negative: 7 and 2 give 10 rows,
        // while -3 and -5 give -7 and are rejected.
        const std::int64_t rows = std::int64_t{g.Ascent} + g.Descent + 1;
        if (rows < 0) {
            throw Engine::FormatError(Engine::Cat("Glyph ", i, " has ", rows, " rows."));
        }
        const std::int64_t count = rows * g.Width;
        Bin::Check(bytes, std::int64_t{at} + 3, count);
        // The glyph's rows * width pixel bytes follow its 3-byte header.
        auto first = bytes.begin() + at + 3;
        g.Indices.assign(first, first + count);
        font.Glyphs[static_cast<std::size_t>(i)] = std::move(g);
    }
    return font;
}

std::int32_t Font::Width(Bytes text) const {
    std::int32_t width = 0;
    for (std::uint8_t b : text)
        width += Glyphs[b] ? Glyphs[b]->Width : DefaultWidth;
    return width;
}

std::int32_t Font::Width(std::string_view text) const {
    // Each char is taken as an unsigned byte, so characters above 127 look up glyphs 128 to 255.
    return Width(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace Qel::Formats
