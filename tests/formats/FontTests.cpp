/*
 * Checks Font::Parse against hand-built font bytes. The bytes are a 1,024-byte table, four bytes
 * per character code holding a little-endian glyph offset, followed by glyph records. Each record
 * holds signed ascent, signed descent and width, then its indices row by row. The tests cover
 * decoding, string widths, out-of-range offsets and rows, and every truncated prefix.
 */
#include "formats/Font.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Errors.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Tests::ByteWriter;
using Bytes8 = std::vector<std::uint8_t>;

namespace {

// Two glyphs laid by hand after the 1,024-byte table: 'A' at 1024 (ascent 1, descent 0,
// width 2: two rows of two) and 'i' at 1031 (ascent 2, descent -1, width 1: two rows of one).
Bytes8 TwoGlyphs() {
    // A zero offset counts as no glyph, so every code except 'A' and 'i' stays absent here.
    Bytes8 font(1024, 0);
    font[4 * 'A'] = 0x00;
    font[4 * 'A' + 1] = 0x04;
    font[4 * 'i'] = 0x07;
    font[4 * 'i' + 1] = 0x04;
    // The row count is ascent + descent + 1. 'A' gives 1 + 0 + 1 = 2 rows of width 2, four
    // indices; 'i' gives 2 - 1 + 1 = 2 rows of width 1, two indices.
    const Bytes8 glyphs = {1, 0, 2, 1, 2, 3, 4, 2, 0xFF, 1, 5, 6};
    font.insert(font.end(), glyphs.begin(), glyphs.end());
    return font;
}

} // namespace

TEST(Font, ReadsGlyphsWithSignedAscentAndDescent) {
    auto font = Font::Parse(TwoGlyphs(), 6);
    EXPECT_EQ(font.DefaultWidth, 6);
    ASSERT_TRUE(font.Glyphs['A']);
    EXPECT_EQ(*font.Glyphs['A'], (Font::Glyph{1, 0, 2, {1, 2, 3, 4}}));
    ASSERT_TRUE(font.Glyphs['i']);
    EXPECT_EQ(*font.Glyphs['i'], (Font::Glyph{2, -1, 1, {5, 6}}));
    int present = 0;
    for (const auto& g : font.Glyphs)
        present += g.has_value();
    EXPECT_EQ(present, 2);
}

TEST(Font, WidthAddsGlyphWidthsAndTheDefaultForMissingGlyphs) {
    auto font = Font::Parse(TwoGlyphs(), 4);
    EXPECT_EQ(font.Width(""), 0);
    EXPECT_EQ(font.Width("A"), 2);
    EXPECT_EQ(font.Width("AiA"), 5);
    EXPECT_EQ(font.Width("A?i"), 2 + 4 + 1);
    const Bytes8 high = {0xFF, 'A'};
    // Byte 0xFF has no glyph, so it takes the default 4, plus 2 for 'A'.
    EXPECT_EQ(font.Width(Bytes(high)), 6);
}

TEST(Font, GlyphsOutsideTheBytesOrWithNegativeRowsFail) {
    auto font = TwoGlyphs();
    // Dropping the last byte leaves 'i' one index short, which Parse reports as out_of_range.
    font.pop_back();
    EXPECT_THROW(Font::Parse(font, 4), std::out_of_range);
    // A table one byte short of 1,024 cannot be read at all.
    EXPECT_THROW(Font::Parse(Bytes8(1023, 0), 4), std::out_of_range);
    auto far = TwoGlyphs();
    far[4 * 'z' + 3] = 0x80; // a glyph position past 2 GB
    EXPECT_THROW(Font::Parse(far, 4), std::out_of_range);
    auto negative = TwoGlyphs();
    negative[1024] = 0xFE; // ascent -2, descent 0: -1 rows
    EXPECT_THROW(Font::Parse(negative, 4), Qel::Engine::FormatError);
    auto empty = TwoGlyphs();
    empty[1031 + 1] = 0xFD; // ascent 2, descent -3: no rows, no indices
    EXPECT_TRUE(Font::Parse(empty, 4).Glyphs['i']->Indices.empty());
    // With an all-zero table every character is absent, so three characters cost 3 × 4 = 12.
    EXPECT_EQ(Font::Parse(Bytes8(1024, 0), 4).Width("abc"), 12);
}

TEST(Font, WriterAndReaderAgree) {
    std::map<std::uint8_t, Qel::Tests::FontGlyph> glyphs;
    glyphs['W'] = {7, 2, 9, Bytes8(10 * 9, 3)};
    glyphs[0xE4] = {-1, 3, 2, {1, 2, 3, 4, 5, 6}};
    auto font = Font::Parse(Qel::Tests::FontFile(glyphs), 4);
    EXPECT_EQ(*font.Glyphs['W'], (Font::Glyph{7, 2, 9, Bytes8(90, 3)}));
    EXPECT_EQ(*font.Glyphs[0xE4], (Font::Glyph{-1, 3, 2, {1, 2, 3, 4, 5, 6}}));
}

TEST(Font, EveryPrefixReadsOrFailsOutOfRange) {
    Qel::Tests::SweepPrefixes(TwoGlyphs(), [](const Bytes8& b) { Font::Parse(b, 6); });
}
