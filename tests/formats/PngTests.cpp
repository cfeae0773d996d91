/*
 * Exercises the PNG reader and writer by building files byte by byte. PngFile appends the
 * signature and then chunks, each holding a length, a type, the data and a CRC. Compress wraps raw
 * filtered rows in a zlib stream, and Simple chains a header, one data chunk and an end chunk into
 * a whole file. Decoding tests compare Png::Image values with hand-worked RGBA over colour types,
 * row filters, chunk orderings and exact FormatError texts. Encoding tests walk the written chunks
 * back and inflate the data. Broken structure surfaces as FormatError, while image data that runs
 * short surfaces as std::out_of_range.
 */
#include "formats/Png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Random.h"

using namespace Qel::Formats;
using Qel::Engine::FormatError;
using ByteList = std::vector<std::uint8_t>;

namespace {

// Appends v as four bytes, most significant first, the byte order PNG uses for lengths, sizes and
// CRCs; 13 becomes 0, 0, 0, 13.
void PutBe(ByteList& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Reads four bytes at `at` back as one big-endian value; the caller must make sure at + 4 lies
// within b.
std::uint32_t GetBe(const ByteList& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A PNG file laid out chunk by chunk; CRCs come from zlib's crc32 unless told otherwise.
constexpr std::uint8_t PngSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
// Starts from the eight-byte signature; each call appends one chunk and returns the same builder,
// so chained calls lay chunks out in file order.
struct PngFile {
    ByteList bytes = ByteList(std::begin(PngSignature), std::end(PngSignature));

    // The CRC covers type and data but not the length, which is why start is taken only after the
    // length is written. With goodCrc false the real CRC is XORed with a nonzero value, so it can
    // never match. type must point at four readable chars.
    PngFile& Chunk(const char* type, const ByteList& data, bool goodCrc = true) {
        PutBe(bytes, static_cast<std::uint32_t>(data.size()));
        std::size_t start = bytes.size();
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), data.begin(), data.end());
        uLong crc = crc32(0, bytes.data() + start, static_cast<uInt>(bytes.size() - start));
        PutBe(bytes, static_cast<std::uint32_t>(goodCrc ? crc : crc ^ 0x1234u));
        return *this;
    }
    // IHDR data is 13 bytes: width, height, then depth, colour type, compression 0, filter 0 and
    // interlace.
    PngFile& Header(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, std::uint8_t depth = 8,
                    std::uint8_t interlace = 0) {
        ByteList h;
        PutBe(h, width);
        PutBe(h, height);
        h.insert(h.end(), {depth, colourType, 0, 0, interlace});
        return Chunk("IHDR", h);
    }
    PngFile& End() { return Chunk("IEND", {}); }
};

// compressBound gives the worst-case output size, so compress cannot run out of room; the buffer
// is then trimmed to the size written back through size.
ByteList Compress(const ByteList& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    ByteList out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// The 16 spare bytes let a stream that inflates slightly past expected still succeed, so a test
// sees the extra bytes instead of a buffer error.
ByteList Uncompress(const std::uint8_t* data, std::size_t size, std::size_t expected) {
    ByteList out(expected + 16);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, data, static_cast<uLong>(size)), Z_OK);
    out.resize(length);
    return out;
}

// raw must already hold filtered rows, each led by its filter byte.
ByteList Simple(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, const ByteList& raw) {
    return PngFile().Header(width, height, colourType).Chunk("IDAT", Compress(raw)).End().bytes;
}

// Returns the FormatError text, or "(decoded)" when decoding succeeds, so cases compare strings
// directly; any other exception type still escapes to the test.
std::string DecodeError(const ByteList& file) {
    try {
        Png::Decode(file);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "(decoded)";
}

} // namespace

TEST(Png, GreyPixelBecomesOpaqueRgb) {
    // raw is filter byte 0 followed by the one grey sample.
    Png::Image image = Png::Decode(Simple(1, 1, 0, {0, 200}));
    EXPECT_EQ(image, (Png::Image{1, 1, {200, 200, 200, 255}}));
    // ToString reports the pixel bytes only by their count.
    EXPECT_EQ(image.ToString(), "Image { Width = 1, Height = 1, Rgba = byte[4] }");
}

TEST(Png, EachColourTypeExpandsToRgba) {
    struct Case {
        std::uint8_t type;
        std::uint32_t width, height;
        ByteList raw;
        ByteList rgba;
    };
    // Types 0, 4, 2 and 6 take 1, 2, 3 and 4 bytes a pixel. Sub adds the byte that many places
    // earlier modulo 256, so in the second case 20 + 10 = 30 and 156 + 200 = 356 wraps to 100.
    const Case cases[] = {
        {0, 2, 1, {0, 7, 9}, {7, 7, 7, 255, 9, 9, 9, 255}},
        // Sub with a byte distance of 2: (10, 200), (30, 100).
        {4, 2, 1, {1, 10, 200, 20, 156}, {10, 10, 10, 200, 30, 30, 30, 100}},
        {2, 2, 1, {0, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        // Sub with a byte distance of 4.
        {6, 2, 1, {1, 1, 2, 3, 4, 4, 4, 4, 4}, {1, 2, 3, 4, 5, 6, 7, 8}},
        // One pixel wide over two rows: the widening in place at its tightest.
        {0, 1, 2, {0, 7, 0, 9}, {7, 7, 7, 255, 9, 9, 9, 255}},
        {4, 1, 2, {0, 10, 200, 0, 30, 100}, {10, 10, 10, 200, 30, 30, 30, 100}},
        {2, 1, 2, {0, 1, 2, 3, 0, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {6, 1, 2, {0, 1, 2, 3, 4, 0, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's type and size.
        SCOPED_TRACE(testing::Message() << "type " << int{c.type} << ", " << c.width << "x" << c.height);
        EXPECT_EQ(Png::Decode(Simple(c.width, c.height, c.type, c.raw)),
                  (Png::Image{static_cast<std::int32_t>(c.width), static_cast<std::int32_t>(c.height), c.rgba}));
    }
}

TEST(Png, RowFiltersAgainstHandWrittenPixels) {
    // 3 x 2 RGB: row 0 (10,20,30) (40,50,60) (70,80,90); row 1 (15,25,35) (50,40,30) (200,100,0).
    const ByteList expected = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255,
                            15, 25, 35, 255, 50, 40, 30, 255, 200, 100, 0, 255};
    struct Case {
        const char* name;
        ByteList raw;
    };
    // In the first row nothing lies above, so up and upper-left count as zero. For "average", the
    // second red byte is 40 - (10 + 0) / 2 = 35. Paeth there reduces to Sub, which is why its row
    // 0 matches the sub case. "mixed" checks that each row keeps its own filter.
    const Case cases[] = {
        {"none", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 15, 25, 35, 50, 40, 30, 200, 100, 0}},
        {"sub", {1, 10, 20, 30, 30, 30, 30, 30, 30, 30, 1, 15, 25, 35, 35, 15, 251, 150, 60, 226}},
        {"up", {2, 10, 20, 30, 40, 50, 60, 70, 80, 90, 2, 5, 5, 5, 10, 246, 226, 130, 20, 166}},
        {"average", {3, 10, 20, 30, 35, 40, 45, 50, 55, 60, 3, 10, 15, 20, 23, 3, 239, 140, 40, 196}},
        // Row 1 takes the upper byte everywhere except the last blue, which takes the upper-left.
        {"paeth", {4, 10, 20, 30, 30, 30, 30, 30, 30, 30, 4, 5, 5, 5, 10, 246, 226, 130, 20, 196}},
        {"mixed", {3, 10, 20, 30, 35, 40, 45, 50, 55, 60, 1, 15, 25, 35, 35, 15, 251, 150, 60, 226}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Png::Decode(Simple(3, 2, 2, c.raw)), (Png::Image{3, 2, expected}));
    }
}

TEST(Png, PaethTiesPreferLeftThenUp) {
    // Grey 3 x 2: row 0 60, 50, 90; row 1 80, 30, 95 with Paeth. Pixel (1, 1): left 80, up 50,
    // upper-left 60 ties left and upper-left, takes left. Pixel (2, 1): left 30, up 90,
    // upper-left 50 ties up and upper-left, takes up.
    const ByteList raw = {0, 60, 50, 90, 4, 20, 206, 5};
    const ByteList expected = {60, 60, 60, 255, 50, 50, 50, 255, 90, 90, 90, 255,
                            80, 80, 80, 255, 30, 30, 30, 255, 95, 95, 95, 255};
    // Both ties in the comment above decide the result, so a decoder that broke ties in another
    // order gives a different row 1.
    EXPECT_EQ(Png::Decode(Simple(3, 2, 0, raw)), (Png::Image{3, 2, expected}));
}

TEST(Png, UpFilterOverWideRows) {
    // 37 RGBA pixels a row: the 16-byte steps and the tail both run.
    const int width = 37;
    ByteList raw, expected;
    for (int y = 0; y < 3; ++y) {
        raw.push_back(y == 0 ? 0 : 2);
        for (int i = 0; i < width * 4; ++i) {
            raw.push_back(static_cast<std::uint8_t>(y == 0 ? i : 3 * i + y));
        }
    }
    // Expected row y adds each Up delta 3i + k for k from 1 to y to row 0's value i, wrapped to a
    // byte; byte 1 of row 2 is 1 + 4 + 5 = 10.
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < width * 4; ++i) {
            int v = i;
            for (int k = 1; k <= y; ++k) v += 3 * i + k;
            expected.push_back(static_cast<std::uint8_t>(v));
        }
    EXPECT_EQ(Png::Decode(Simple(width, 3, 6, raw)), (Png::Image{width, 3, expected}));
}

TEST(Png, EveryFilterForEveryPixelWidth) {
    // Random pixels, each row filtered forward here with a random filter of the PNG standard;
    // decoding must give the pixels back for every byte distance.
    Qel::Engine::Random random(99);
    // Breaks ties toward a, then b, then c; the tie order changes results, as the test above
    // shows.
    auto paeth = [](int a, int b, int c) {
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    };
    // Pairs each colour type with its bytes per pixel, which is the distance Sub, Average and
    // Paeth look back.
    for (auto [type, bpp] : {std::pair{0, 1}, std::pair{4, 2}, std::pair{2, 3}, std::pair{6, 4}}) {
        SCOPED_TRACE(type);
        const int width = 23, height = 9, rowBytes = width * bpp;
        std::vector<ByteList> rows(height, ByteList(static_cast<std::size_t>(rowBytes)));
        for (auto& row : rows)
            for (auto& v : row) v = static_cast<std::uint8_t>(random.Next(256));
        ByteList raw;
        for (int y = 0; y < height; ++y) {
            // The first five rows use filters 0 to 4 in turn, so each filter runs at least once;
            // the fixed seed 99 keeps the later random choices repeatable.
            const int filter = y < 5 ? y : random.Next(5);
            raw.push_back(static_cast<std::uint8_t>(filter));
            for (int i = 0; i < rowBytes; ++i) {
                const std::size_t at = static_cast<std::size_t>(i);
                int x = rows[y][at];
                // Neighbours left of the row start or above the first row count as zero, as the
                // decoder must assume.
                int a = i >= bpp ? rows[y][at - bpp] : 0;
                int b = y > 0 ? rows[y - 1][at] : 0;
                int c = i >= bpp && y > 0 ? rows[y - 1][at - bpp] : 0;
                // Average uses integer division of the sum, so (255 + 254) / 2 = 254.
                int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
                // The cast wraps the difference modulo 256, the inverse of the decoder's wrapping
                // addition.
                raw.push_back(static_cast<std::uint8_t>(x - predictor));
            }
        }
        // Expected pixels come from the unfiltered rows: grey is copied into all three colour
        // bytes, and alpha is 255 where the type has none.
        ByteList rgba;
        for (const auto& row : rows)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = row.data() + x * bpp;
                switch (bpp) {
                case 1: rgba.insert(rgba.end(), {p[0], p[0], p[0], 255}); break;
                case 2: rgba.insert(rgba.end(), {p[0], p[0], p[0], p[1]}); break;
                case 3: rgba.insert(rgba.end(), {p[0], p[1], p[2], 255}); break;
                default: rgba.insert(rgba.end(), p, p + 4); break;
                }
            }
        EXPECT_EQ(Png::Decode(Simple(width, height, static_cast<std::uint8_t>(type), raw)), (Png::Image{width, height, rgba}));
    }
}

TEST(Png, ChunkWalk) {
    const ByteList raw = {0, 1, 2, 3, 0, 4, 5, 6};
    const Png::Image expected{1, 2, {1, 2, 3, 255, 4, 5, 6, 255}};
    const ByteList stream = Compress(raw);
    // With at least three bytes, a and b split the stream into three non-empty pieces.
    ASSERT_GE(stream.size(), 3u);

    // The stream split over three data chunks, with an ancillary chunk between them.
    std::size_t a = stream.size() / 3, b = 2 * stream.size() / 3;
    // Decoding must join the data of all IDAT chunks in order and step over the tIME chunk between
    // them.
    PngFile split;
    split.Header(1, 2, 2)
        .Chunk("IDAT", ByteList(stream.begin(), stream.begin() + static_cast<long>(a)))
        .Chunk("IDAT", ByteList(stream.begin() + static_cast<long>(a), stream.begin() + static_cast<long>(b)))
        .Chunk("tIME", {7, 232, 1, 1, 0, 0, 0})
        .Chunk("IDAT", ByteList(stream.begin() + static_cast<long>(b), stream.end()))
        .End();
    EXPECT_EQ(Png::Decode(split.bytes), expected);

    // Wrong CRCs everywhere are accepted.
    PngFile badCrc;
    badCrc.bytes = {137, 80, 78, 71, 13, 10, 26, 10};
    // Written by hand for 1 by 2 RGB because Header always writes a correct CRC.
    ByteList header = {0, 0, 0, 1, 0, 0, 0, 2, 8, 2, 0, 0, 0};
    badCrc.Chunk("IHDR", header, false).Chunk("IDAT", stream, false).Chunk("IEND", {}, false);
    EXPECT_EQ(Png::Decode(badCrc.bytes), expected);

    // Ancillary chunks before the header and text chunks after the data are skipped; an empty
    // data chunk joins nothing.
    PngFile ancillary;
    // gAMA comes before IHDR, yet decoding still finds the header that follows.
    ancillary.Chunk("gAMA", {0, 0, 177, 143})
        .Header(1, 2, 2)
        .Chunk("IDAT", {})
        .Chunk("IDAT", stream)
        .Chunk("tEXt", {'K', 'e', 'y', 0, 'v', 'a', 'l'})
        .Chunk("zTXt", {'K', 0, 0, 1, 2})
        .End();
    EXPECT_EQ(Png::Decode(ancillary.bytes), expected);

    // A later header replaces an earlier one.
    PngFile twoHeaders;
    // The first header claims 9 by 9 RGBA; decoding as 1 by 2 RGB shows only the second counts.
    twoHeaders.Header(9, 9, 6).Header(1, 2, 2).Chunk("IDAT", stream).End();
    EXPECT_EQ(Png::Decode(twoHeaders.bytes), expected);

    // Nothing after IEND is looked at, nor are fewer than 8 trailing bytes; bytes after the
    // stream's last needed byte are ignored.
    PngFile trailing;
    // An IDAT after IEND would corrupt the stream if it were joined, so passing proves it is not
    // read.
    trailing.Header(1, 2, 2).Chunk("IDAT", stream).End().Chunk("IDAT", {1, 2, 3});
    trailing.bytes.insert(trailing.bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Png::Decode(trailing.bytes), expected);
    PngFile noEnd;
    noEnd.Header(1, 2, 2).Chunk("IDAT", stream);
    // Seven bytes cannot hold a chunk's length and type, so decoding stops there without a
    // missing-IEND error.
    noEnd.bytes.insert(noEnd.bytes.end(), {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(Png::Decode(noEnd.bytes), expected);
    ByteList longer = raw;
    longer.insert(longer.end(), {0, 9, 9, 9, 0, 9, 9, 9});
    // The extra raw bytes inflate to two more rows that the 1 by 2 image never reads.
    EXPECT_EQ(Png::Decode(Simple(1, 2, 2, longer)), expected);
}

TEST(Png, SizeLimits) {
    // 8193 bytes is one filter byte plus 8192 grey samples; a width of 8192 is the largest
    // accepted.
    Png::Image wide = Png::Decode(Simple(8192, 1, 0, ByteList(8193, 0)));
    EXPECT_EQ(wide.Width, 8192);
    EXPECT_EQ(wide.Rgba.size(), 8192u * 4);
    EXPECT_EQ(wide.Rgba[4 * 8191 + 3], 255);
    EXPECT_EQ(DecodeError(Simple(8193, 1, 0, ByteList(8194, 0))), "PNG of 8193x1, over 8192x8192");
    // Rows of a one-pixel grey image take two bytes each, hence 2 * 8193.
    EXPECT_EQ(DecodeError(Simple(1, 8193, 0, ByteList(2 * 8193, 0))), "PNG of 1x8193, over 8192x8192");
}

TEST(Png, RefusalTexts) {
    const ByteList grey = Compress({0, 5});
    // Takes the IHDR body as given, so headers of the wrong length can be written.
    auto withHeader = [&](ByteList header) { return PngFile().Chunk("IHDR", header).Chunk("IDAT", grey).End().bytes; };
    ByteList shortChunk = PngFile().Header(1, 1, 0).bytes;
    // Length 9 needs 9 data bytes plus a 4-byte CRC, 13 in all, but only 8 follow the type.
    shortChunk.insert(shortChunk.end(), {0, 0, 0, 9, 'I', 'D', 'A', 'T', 1, 2, 3, 4, 5, 6, 7, 8}); // 9 + CRC > 8 left
    ByteList negativeLength = PngFile().Header(1, 1, 0).bytes;
    // 0x80000000 is negative as a signed 32-bit length and is refused with the same text as a
    // chunk running past the end.
    negativeLength.insert(negativeLength.end(), {0x80, 0, 0, 0, 't', 'E', 'X', 't', 0, 0, 0, 0});

    struct Case {
        const char* name;
        ByteList file;
        std::string text;
    };
    const Case cases[] = {
        {"seven bytes", {137, 80, 78, 71, 13, 10, 26}, "Not a PNG"},
        {"wrong signature", {137, 80, 78, 71, 13, 10, 26, 11, 0, 0, 0, 0}, "Not a PNG"},
        {"chunk too long", shortChunk, "PNG chunk past the end"},
        {"negative length", negativeLength, "PNG chunk past the end"},
        {"no header", PngFile().Chunk("IDAT", grey).End().bytes, "PNG without a header"},
        {"signature only", PngFile().bytes, "PNG without a header"},
        {"width 0", Simple(0, 1, 0, {0}), "PNG without a header"},
        {"negative height", Simple(1, 0x80000001u, 0, {0, 5}), "PNG without a header"},
        {"12-byte header", withHeader({0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0}), "PNG not of 8-bit channels, or interlaced"},
        {"16-bit", withHeader({0, 0, 0, 1, 0, 0, 0, 1, 16, 0, 0, 0, 0}), "PNG not of 8-bit channels, or interlaced"},
        {"interlaced", withHeader({0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 1}), "PNG not of 8-bit channels, or interlaced"},
        {"palette", Simple(1, 1, 3, {0, 5}), "PNG colour type 3 not read"},
        {"type 7", Simple(1, 1, 7, {0, 5}), "PNG colour type 7 not read"},
        {"filter 5", Simple(1, 2, 0, {0, 5, 5, 5}), "PNG row filter 5"},
        {"filter 255", Simple(1, 1, 0, {255, 5}), "PNG row filter 255"},
    };
    // Width 0 and a height with its top bit set are both reported as a missing header, so such
    // sizes leave no header in force.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeError(c.file), c.text);
    }
}

TEST(Png, BrokenImageData) {
    // A stream that ends before the last row is the inflater's end-of-stream error.
    EXPECT_THROW(Png::Decode(Simple(2, 2, 0, {0, 1, 2})), std::out_of_range);
    // With no IDAT at all, the empty stream ends at once.
    EXPECT_THROW(Png::Decode(PngFile().Header(2, 2, 0).End().bytes), std::out_of_range);
    ByteList stream = Compress({0, 1, 2, 0, 3, 4});
    // Cutting the last 6 bytes removes the 4-byte Adler-32 trailer and the end of the deflate
    // data.
    stream.resize(stream.size() - 6);
    EXPECT_THROW(Png::Decode(PngFile().Header(2, 2, 0).Chunk("IDAT", stream).End().bytes), std::out_of_range);
    // A claimed size the data could never fill fails the same way without inflating.
    EXPECT_THROW(Png::Decode(Simple(8192, 8192, 6, {0, 1, 2, 3, 4})), std::out_of_range);
    // ByteList that are not a zlib stream are bad data.
    EXPECT_THROW(Png::Decode(PngFile().Header(1, 1, 0).Chunk("IDAT", {1, 2, 3, 4, 5, 6}).End().bytes), FormatError);
}

TEST(Png, EncodeLayout) {
    const ByteList rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        // Encode takes pixels as RGBA whatever alpha is; alpha picks whether the file keeps the
        // fourth byte.
        ByteList file = Png::Encode(rgba, 3, 2, alpha);
        ASSERT_EQ(ByteList(file.begin(), file.begin() + 8), (ByteList{137, 80, 78, 71, 13, 10, 26, 10}));
        // IHDR, one IDAT, IEND, each with a CRC over type and data.
        std::vector<std::string> types;
        ByteList stream;
        std::size_t at = 8;
        // Each chunk adds 12 bytes besides its data: length, type and CRC.
        while (at < file.size()) {
            std::uint32_t length = GetBe(file, at);
            std::string type(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8);
            types.push_back(type);
            // The CRC is checked over type and data, which is length + 4 bytes starting at at + 4.
            uLong crc = crc32(0, file.data() + at + 4, length + 4);
            EXPECT_EQ(GetBe(file, at + 8 + length), crc) << type;
            if (type == "IHDR") {
                // Bytes 8 to 20 are the 13-byte IHDR body; colour type 6 is RGBA and 2 is RGB.
                EXPECT_EQ(ByteList(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at) + 21),
                          (ByteList{0, 0, 0, 3, 0, 0, 0, 2, 8, static_cast<std::uint8_t>(alpha ? 6 : 2), 0, 0, 0}));
            }
            if (type == "IDAT") stream.assign(file.begin() + static_cast<long>(at) + 8,
                                              file.begin() + static_cast<long>(at) + 8 + length);
            at += 12 + length;
        }
        EXPECT_EQ(at, file.size());
        EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        // 100 leaves room for the 26 bytes of the larger layout.
        ByteList rows = Uncompress(stream.data(), stream.size(), 100);
        if (alpha) {
            // Each row starts with filter byte 0, so the rows are stored unfiltered.
            EXPECT_EQ(rows, (ByteList{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
        } else {
            // Without alpha, every fourth input byte (4, 8, 12 and so on) is dropped.
            EXPECT_EQ(rows, (ByteList{0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 0, 13, 14, 15, 17, 18, 19, 21, 22, 23}));
        }
    }
}

TEST(Png, EncodeThenDecode) {
    const int width = 67, height = 41;
    ByteList rgba(static_cast<std::size_t>(width * height * 4));
    // Mixes the index with a scaled copy of itself so the bytes vary and the rows are not uniform.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 7919) >> 3 ^ i);
    EXPECT_EQ(Png::Decode(Png::Encode(rgba, width, height, true)), (Png::Image{width, height, rgba}));
    ByteList opaque = rgba;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    // Encoding without alpha drops the fourth byte, so decoding restores it as 255.
    EXPECT_EQ(Png::Decode(Png::Encode(rgba, width, height, false)), (Png::Image{width, height, opaque}));
    // Longer pixel arrays are read only as far as the image reaches.
    ByteList longer = rgba;
    longer.resize(longer.size() + 9, 77);
    // The 9 extra pixel bytes past width * height * 4 are ignored.
    EXPECT_EQ(Png::Decode(Png::Encode(longer, width, height, true)), (Png::Image{width, height, rgba}));
}

TEST(Png, EncodeRefusesPixelsThatDoNotFit) {
    const ByteList rgba(15, 0);
    // 2 * 2 * 4 = 16 bytes are needed but only 15 are given.
    EXPECT_THROW(Png::Encode(rgba, 2, 2, true), std::invalid_argument);
    EXPECT_THROW(Png::Encode(rgba, -1, 2, true), std::invalid_argument);
    // 0x7FFFFFFF squared times 4 does not fit in 32 or 64-bit signed arithmetic as written
    // naively, and must still be refused rather than wrap.
    EXPECT_THROW(Png::Encode(rgba, 0x7FFFFFFF, 0x7FFFFFFF, false), std::invalid_argument);
    // 1 * 3 * 4 = 12 bytes fit within 15.
    EXPECT_NO_THROW(Png::Encode(rgba, 1, 3, false));
}

TEST(Png, TruncationSweep) {
    ByteList rgba(5 * 4 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
    const ByteList file = Png::Encode(rgba, 5, 4, true);
    const Png::Image whole = Png::Decode(file);
    // Every proper prefix, from empty to one byte short, must either decode to the whole image or
    // throw one of the two caught types; any other exception fails the test.
    for (std::size_t n = 0; n < file.size(); ++n) {
        ByteList prefix(file.begin(), file.begin() + static_cast<long>(n));
        try {
            // A prefix that keeps all the image data decodes to the whole image.
            EXPECT_EQ(Png::Decode(prefix), whole) << n;
        } catch (const FormatError&) {
        } catch (const std::out_of_range&) {
        }
    }
}
