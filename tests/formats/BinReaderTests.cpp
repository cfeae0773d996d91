/*
 * Tests two little-endian byte readers: BinReader, a cursor over a byte vector whose Position
 * moves forward by each value read, and the Bin free functions, which read at an absolute 64-bit
 * offset with no cursor. Fixtures are either the hand-laid Mixed bytes or buffers built with
 * ByteWriter. The tests fix the contract that a failed read throws std::out_of_range and leaves
 * the cursor where it was, and that the Try variants give nullopt instead of throwing. They also
 * fix how fixed-width name fields and ASCII text are cut.
 */
#include "formats/BinReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tests/fixtures/ByteWriter.h"

using namespace Qel::Formats;
using Qel::Tests::ByteWriter;

namespace {

// 29 bytes in all (1 + 2 + 2 + 4 + 4 + 4 + 12), so values start at offsets 0, 1, 3, 5, 9, 13 and
// 17; the absolute-offset tests below reuse these offsets.
std::vector<std::uint8_t> Mixed() {
    // Hand-laid little-endian bytes: u8 0xAB, u16 0x1234, s16 -2, u32 0xDEADBEEF, s32 -5,
    // f32 1.5, vec3 (1, -2, 0.25).
    return {0xAB,                   //
            0x34, 0x12,             //
            0xFE, 0xFF,             //
            0xEF, 0xBE, 0xAD, 0xDE, //
            0xFB, 0xFF, 0xFF, 0xFF, //
            0x00, 0x00, 0xC0, 0x3F, //
            0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x80, 0x3E};
}

} // namespace

TEST(BinReader, ReadsEachWidthLittleEndianAndAdvances) {
    auto bytes = Mixed();
    BinReader r(bytes);
    EXPECT_EQ(r.U8(), 0xAB);
    EXPECT_EQ(r.Position, 1);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.S16(), -2);
    EXPECT_EQ(r.U32(), 0xDEADBEEFu);
    EXPECT_EQ(r.S32(), -5);
    EXPECT_EQ(r.F32(), 1.5f);
    // After 1 + 2 + 2 + 4 + 4 + 4 bytes the cursor is at 17, where the three floats of Vec3 begin;
    // Vec3 takes 12 more and ends at 29, the buffer's size.
    EXPECT_EQ(r.Position, 17);
    auto v = r.Vec3();
    EXPECT_EQ(v.X, 1.0f);
    EXPECT_EQ(v.Y, -2.0f);
    EXPECT_EQ(v.Z, 0.25f);
    EXPECT_EQ(r.Position, 29);
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(BinReader, ReadPastTheEndFailsAndLeavesPositionAlone) {
    std::vector<std::uint8_t> bytes = {1, 2, 3};
    struct Case {
        const char* what;
        int start;
        void (*read)(BinReader&);
    };
    // Each case starts where the read cannot fit. U16 at 2 needs bytes 2 and 3 of a 3-byte buffer,
    // and U32 at 0 needs 4 bytes. A negative start or length must also throw, as must a start one
    // below the int32 maximum, where start + 4 would overflow a 32-bit sum.
    const Case cases[] = {
        {"U8 at end", 3, [](BinReader& r) { r.U8(); }},
        {"U16 one short", 2, [](BinReader& r) { r.U16(); }},
        {"S16 one short", 2, [](BinReader& r) { r.S16(); }},
        {"U32 one short", 0, [](BinReader& r) { r.U32(); }},
        {"S32 one short", 0, [](BinReader& r) { r.S32(); }},
        {"F32 one short", 0, [](BinReader& r) { r.F32(); }},
        {"Vec3", 0, [](BinReader& r) { r.Vec3(); }},
        {"Buffer", 1, [](BinReader& r) { r.Buffer(3); }},
        {"negative position", -1, [](BinReader& r) { r.U8(); }},
        {"negative buffer length", 0, [](BinReader& r) { r.Buffer(-1); }},
        {"far past the end", std::numeric_limits<std::int32_t>::max() - 1, [](BinReader& r) { r.U32(); }},
    };
    for (const auto& c : cases) {
        BinReader r(bytes, c.start);
        EXPECT_THROW(c.read(r), std::out_of_range) << c.what;
        // The position is checked after the throw, so a reader must validate the whole span before
        // it moves its cursor.
        EXPECT_EQ(r.Position, c.start) << c.what;
    }
}

TEST(BinReader, NameAdvancesByItsFieldWhateverTheTextLength) {
    ByteWriter w;
    // Name(n) reads an n-byte field. The last field holds 0xC8, 'x', NUL, 'y' and reads as "?x": a
    // byte above 127 becomes '?', and the NUL ends the text while the cursor still moves the full
    // 4 bytes, to 20.
    w.Name("ABC", 8).Name("LONGNAME", 8).U8(0xC8).U8('x').U8(0).U8('y');
    auto bytes = w.Take();
    BinReader r(bytes);
    EXPECT_EQ(r.Name(8), "ABC");
    EXPECT_EQ(r.Position, 8);
    EXPECT_EQ(r.Name(8), "LONGNAME");
    EXPECT_EQ(r.Name(4), "?x");
    EXPECT_EQ(r.Position, 20);
    // A zero-width field at the very end reads as empty and does not throw.
    EXPECT_EQ(r.Name(0), "");
}

TEST(BinReader, BufferCopiesTheBytes) {
    std::vector<std::uint8_t> bytes = {9, 8, 7, 6};
    BinReader r(bytes, 1);
    auto copy = r.Buffer(2);
    EXPECT_EQ(copy, (std::vector<std::uint8_t>{8, 7}));
    EXPECT_EQ(r.Position, 3);
    // Changing the source after the read leaves the copy untouched, so Buffer returns bytes of its
    // own, not a view.
    bytes[1] = 0;
    EXPECT_EQ(copy[0], 8);
    EXPECT_TRUE(r.Buffer(0).empty());
    EXPECT_TRUE(BinReader(bytes, 4).Buffer(0).empty()); // empty read at the very end is fine
}

TEST(BinReader, SeekRefusesPositionsBeyondTheCursorRange) {
    std::vector<std::uint8_t> bytes(8);
    BinReader r(bytes);
    // A stored offset of 4 seeks to Position 8, the end of the 8-byte buffer; the seek itself is
    // allowed, but the next read there throws.
    r.Seek(Bin::FileOffset(std::uint32_t{4}));
    EXPECT_EQ(r.Position, 8);
    EXPECT_THROW(r.U8(), std::out_of_range);
    // A stored 0xFFFFFFFC plus 4 is 2^32: it must not wrap to 0.
    EXPECT_THROW(r.Seek(Bin::FileOffset(std::uint32_t{0xFFFFFFFCu})), std::out_of_range);
    // A refused seek leaves the cursor unchanged, just as a refused read does.
    EXPECT_EQ(r.Position, 8);
}

TEST(Bin, ReadsAtAbsoluteOffsets) {
    auto bytes = Mixed();
    // These are the same offsets the cursor walk passed through, now read without state; offset 25
    // is where the vector's Z starts.
    EXPECT_EQ(Bin::U8(bytes, 0), 0xAB);
    EXPECT_EQ(Bin::U16(bytes, 1), 0x1234);
    EXPECT_EQ(Bin::S16(bytes, 3), -2);
    EXPECT_EQ(Bin::U32(bytes, 5), 0xDEADBEEFu);
    EXPECT_EQ(Bin::S32(bytes, 9), -5);
    EXPECT_EQ(Bin::F32(bytes, 13), 1.5f);
    EXPECT_EQ(Bin::U32(bytes, 25), 0x3E800000u); // the last four bytes
}

TEST(Bin, OutOfRangeOffsetsFailIn64Bits) {
    std::vector<std::uint8_t> bytes(16);
    // Offsets are int64, so values made by FileOffset from a stored u32 or s32, and both int64
    // extremes, are range-checked without wrapping. Offset 13 leaves only 3 of 16 bytes for a
    // 4-byte read; 16 and 17 are at and past the end.
    const std::int64_t offsets[] = {-1, 13, 16, 17, Bin::FileOffset(std::uint32_t{0xFFFFFFFCu}),
                                    Bin::FileOffset(std::uint32_t{0xFFFFFFFFu}),
                                    Bin::FileOffset(std::int32_t{-8}),
                                    std::numeric_limits<std::int64_t>::max(),
                                    std::numeric_limits<std::int64_t>::min()};
    for (auto offset : offsets) {
        EXPECT_THROW(Bin::U32(bytes, offset), std::out_of_range) << offset;
        EXPECT_THROW(Bin::S32(bytes, offset), std::out_of_range) << offset;
        EXPECT_THROW(Bin::F32(bytes, offset), std::out_of_range) << offset;
    }
    EXPECT_THROW(Bin::U16(bytes, 15), std::out_of_range);
    EXPECT_THROW(Bin::S16(bytes, 15), std::out_of_range);
    EXPECT_THROW(Bin::U8(bytes, 16), std::out_of_range);
    // 12 is the last offset at which 4 bytes still fit in 16.
    EXPECT_NO_THROW(Bin::U32(bytes, 12));
    // An empty array refuses even offset 0.
    EXPECT_THROW(Bin::U8(Bytes{}, 0), std::out_of_range);
}

TEST(Bin, TryReadsGiveNoneOutsideTheArrayAndTheValueInside) {
    auto bytes = Mixed();
    const auto size = static_cast<std::int64_t>(bytes.size());
    EXPECT_EQ(Bin::TryU32(bytes, 5), 0xDEADBEEFu);
    EXPECT_EQ(Bin::TryS32(bytes, 9), -5);
    EXPECT_EQ(Bin::TryF32(bytes, 13), 1.5f);
    EXPECT_EQ(Bin::TryU32(bytes, size - 4), 0x3E800000u); // the last four bytes
    // size - 3 fails because only three bytes remain. -4 would end exactly at 0, so the negative
    // start itself must be what is refused.
    const std::int64_t outside[] = {-1,
                                    -4,
                                    size - 3,
                                    size,
                                    size + 1,
                                    Bin::FileOffset(std::uint32_t{0xFFFFFFFFu}),
                                    std::numeric_limits<std::int64_t>::max(),
                                    std::numeric_limits<std::int64_t>::min()};
    for (auto offset : outside) {
        EXPECT_EQ(Bin::TryU32(bytes, offset), std::nullopt) << offset;
        EXPECT_EQ(Bin::TryS32(bytes, offset), std::nullopt) << offset;
        EXPECT_EQ(Bin::TryF32(bytes, offset), std::nullopt) << offset;
    }
    EXPECT_EQ(Bin::TryU32(Bytes{}, 0), std::nullopt);
}

TEST(Bin, AsciiCutsAtNulLengthAndEnd) {
    ByteWriter w;
    // Layout: a 12-character name filling its field from 0, a NUL at 12, "Hi" in a 4-byte field at
    // 13, then 'a', 0xFF and 'b' at 17 to 19, for 20 bytes in all.
    w.Name("ABCDEFGHIJKL", 12).U8(0).Name("Hi", 4).U8('a').U8(0xFF).U8('b');
    auto bytes = w.Take();
    struct Case {
        std::int64_t offset, max;
        const char* expected;
    } cases[] = {
        {0, 12, "ABCDEFGHIJKL"}, // a full field without a NUL keeps all its characters
        {0, 5, "ABCDE"},
        {12, 12, ""},            // starts with a NUL
        {13, 12, "Hi"},
        {17, 10, "a?b"},         // never past the end; bytes above 127 become '?'
        {20, 4, ""},             // at the end
        {100, 4, ""},            // past the end
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bin::Ascii(bytes, c.offset, c.max), c.expected) << c.offset << "," << c.max;
    }
    // Only a negative offset throws; an offset at or past the end gives an empty string.
    EXPECT_THROW(Bin::Ascii(bytes, -1, 4), std::out_of_range);
}
