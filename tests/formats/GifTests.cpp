/*
 * Exercises Gif::Parse and Gif::Load on files laid by hand or built with the GifFile fixture.
 * GifBytes serialises a screen, its tables, its extensions and one image, and can take raw LZW
 * bytes in place of pixels. The tests cover decoding up to a full 4,096-entry code table,
 * interlaced row placement, sub-images clipped at the screen edges and local palettes. They also
 * cover short and bad code streams, inputs that give null instead of an image, truncation errors
 * and the side-length limit.
 */
#include "formats/Gif.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Random.h"
#include "tests/fixtures/GifFiles.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/Truncation.h"

namespace Qel::Formats {
namespace {

using ByteList = std::vector<std::uint8_t>;
using Tests::GifBytes;
using Tests::GifFile;
using Tests::PackCodes;

// Codes of a 2-bit stream (clear 4, end 5, first free 6, width 3): 1, 6 (made by this very
// code: "1 1"), 7 (again: "1 1 1"), and the width grows to 4 after entry 7; then 2, 2, end.
const ByteList HandCodes{0x8C, 0x2F, 0x52};

// A 4 × 2 screen whose flag byte marks a global table of 4 colours; the image data is one 3-byte
// sub-block holding HandCodes, then a zero block and the trailer.
ByteList HandLaidGif() {
    return {'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0, 0x81, 0, 0,
            // 4 colours
            10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120,
            // image at (0, 0), 4 x 2, no local table, minimum code size 2
            ',', 0, 0, 0, 0, 4, 0, 2, 0, 0, 2, 3, 0x8C, 0x2F, 0x52, 0, ';'};
}

ByteList RandomIndices(std::size_t count, int limit, int seed) {
    Engine::Random random(seed);
    ByteList out(count);
    for (auto& b : out) b = static_cast<std::uint8_t>(random.Next(limit));
    return out;
}

GifFile Simple(int width, int height, ByteList pixels) {
    GifFile f;
    f.Width = width;
    f.Height = height;
    f.GlobalTable = {1, 2, 3, 4, 5, 6};
    f.Image.Width = width;
    f.Image.Height = height;
    f.Image.Pixels = std::move(pixels);
    return f;
}

TEST(Gif, HandLaidFileDecodesItsCodesAndPalette) {
    ASSERT_EQ(PackCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {2, 4}, {2, 4}, {5, 4}}), HandCodes);
    const auto gif = Gif::Parse(HandLaidGif());
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->Width, 4);
    EXPECT_EQ(gif->Height, 2);
    // Codes 1, 6 and 7 give 1 + 2 + 3 = six pixels of 1, then the two 2s complete the second row.
    EXPECT_EQ(gif->Pixels, (ByteList{1, 1, 1, 1, 1, 1, 2, 2}));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(gif->Palette[static_cast<std::size_t>(i)], 10 * (i + 1));
    // Palette always spans 768 bytes; entries past the file's 12 table bytes stay zero.
    for (std::size_t i = 12; i < 768; ++i) ASSERT_EQ(gif->Palette[i], 0);
    // Data holds the whole input, not only the image.
    EXPECT_EQ(gif->Data->size(), HandLaidGif().size());
}

TEST(Gif, CodeTableGrowsTo4096AndStaysFullOrClears) {
    struct Case {
        int minimumCodeSize, limit;
        bool clearWhenFull;
    };
    for (const Case c : {Case{4, 16, false}, Case{4, 16, true}, Case{8, 256, false}, Case{2, 3, false}}) {
        // The seed is the minimum code size, so both size-4 cases encode the same pixels, once
        // with and once without a clear code when the table fills.
        const ByteList pixels = RandomIndices(256 * 256, c.limit, c.minimumCodeSize);
        int tableSize = 0;
        GifFile f = Simple(256, 256, {});
        f.Image.MinimumCodeSize = c.minimumCodeSize;
        f.Image.UseRawData = true;
        f.Image.RawData = Tests::LzwEncode(pixels, c.minimumCodeSize, c.clearWhenFull, &tableSize);
        // Confirms the encoded stream really reaches 4,096 entries, so decoding runs with codes at
        // the 12-bit limit.
        ASSERT_EQ(tableSize, 4096) << "the stream must fill the table";
        const auto gif = Gif::Parse(GifBytes(f));
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->Pixels, pixels) << "minimum code size " << c.minimumCodeSize << ", clear " << c.clearWhenFull;
    }
}

TEST(Gif, InterlacedRowsGoToTheirPassRows) {
    GifFile f;
    f.Width = 3;
    f.Height = 10;
    f.Image.Width = 3;
    f.Image.Height = 10;
    f.Image.Interlaced = true;
    for (int i = 0; i < 10; ++i) f.Image.Pixels.insert(f.Image.Pixels.end(), 3, static_cast<std::uint8_t>(i + 1));
    const auto gif = Gif::Parse(GifBytes(f));
    ASSERT_TRUE(gif);
    // Interlaced passes store rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9; stored
    // row i lands on screen row screenRowOf[i].
    const int screenRowOf[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int i = 0; i < 10; ++i)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(gif->Pixels[static_cast<std::size_t>(screenRowOf[i] * 3 + x)], i + 1) << "stored row " << i;
}

TEST(Gif, OffsetSubImageLeavesTheRestZeroAndIsCutAtTheScreenEdges) {
    struct Case {
        int left, top, width, height;
        bool interlaced;
    };
    // Cases: fully inside; cut at the right and bottom (columns 6 to 9 keep 6 and 7, rows 4 to 6
    // keep 4 and 5); entirely right of the 8-wide screen, leaving all zero; and interlaced, where
    // rows 3 + 4 = 7 and 3 + 3 = 6 fall off the 6-row screen.
    for (const Case c : {Case{3, 2, 3, 2, false}, Case{6, 4, 4, 3, false}, Case{9, 0, 2, 2, false},
                         Case{1, 3, 2, 5, true}}) {
        GifFile f = Simple(8, 6, {});
        // Resets the image that Simple filled in, so only the fields this case sets are present.
        f.Image = {};
        f.Image.Left = c.left;
        f.Image.Top = c.top;
        f.Image.Width = c.width;
        f.Image.Height = c.height;
        f.Image.Interlaced = c.interlaced;
        for (int i = 0; i < c.width * c.height; ++i) f.Image.Pixels.push_back(static_cast<std::uint8_t>(10 + i));
        const auto gif = Gif::Parse(GifBytes(f));
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->Pixels.size(), 48u);
        ByteList expected(48, 0);
        const int order[] = {0, 4, 2, 1, 3}; // interlaced rows of a 5-row image
        for (int i = 0; i < c.height; ++i) {
            const int row = c.top + (c.interlaced ? order[i] : i);
            for (int x = 0; x < c.width; ++x)
                if (c.left + x < 8 && row < 6)
                    expected[static_cast<std::size_t>(row * 8 + c.left + x)] = static_cast<std::uint8_t>(10 + i * c.width + x);
        }
        EXPECT_EQ(gif->Pixels, expected) << "image at " << c.left << ", " << c.top;
    }
}

TEST(Gif, LocalTableReplacesTheGlobalOneAndExtensionsAreSkipped) {
    GifFile f = Simple(2, 1, {0, 1});
    f.GlobalTable = ByteList(12, 99);
    f.Image.LocalTable = {7, 8, 9, 10, 11, 12};
    f.Extensions = {{0xF9, {1, 0, 0, 0}}, {0xFE, ByteList(300, 'c')}, {0xFF, {}}};
    const auto gif = Gif::Parse(GifBytes(f));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->Pixels, (ByteList{0, 1}));
    // The 6-byte local table supplies the first two colours and the rest reads zero; none of the
    // global table's 99s survive.
    EXPECT_EQ(ByteList(gif->Palette.begin(), gif->Palette.begin() + 8), (ByteList{7, 8, 9, 10, 11, 12, 0, 0}));
}

TEST(Gif, CodeStreamEndingEarlyLeavesMissingPixelsZero) {
    for (bool endCode : {true, false}) {
        GifFile f = Simple(3, 2, {});
        f.Image.MinimumCodeSize = 2;
        f.Image.UseRawData = true;
        std::vector<std::pair<int, int>> codes{{4, 3}, {1, 3}, {2, 3}, {3, 3}};
        if (endCode) codes.push_back({5, 3});
        f.Image.RawData = PackCodes(codes);
        const auto gif = Gif::Parse(GifBytes(f));
        ASSERT_TRUE(gif);
        // Only three codes arrive for six pixels, with or without an end code, so the second row
        // stays zero.
        EXPECT_EQ(gif->Pixels, (ByteList{1, 2, 3, 0, 0, 0}));
    }
}

TEST(Gif, BadCodesAreRefusedAsBadData) {
    struct Case {
        const char* what;
        int minimumCodeSize;
        std::vector<std::pair<int, int>> codes;
    };
    // Each case breaks one rule. A minimum code size of 12 puts the clear code at 4096, past a
    // 12-bit table. A first code of 6 or 7 after a clear names an entry that does not exist yet.
    // After clear and literal 1 the next free code is 6, so 7 is too high.
    const Case cases[] = {
        {"minimum code size 12", 12, {{4096, 13}, {1, 13}}},
        {"a first code that is not a literal", 2, {{4, 3}, {6, 3}}},
        {"a first code after a later clear that is not a literal", 2, {{4, 3}, {1, 3}, {4, 3}, {7, 3}}},
        {"a code above the next free one", 2, {{4, 3}, {1, 3}, {7, 3}}},
    };
    for (const Case& c : cases) {
        GifFile f = Simple(4, 4, {});
        f.Image.MinimumCodeSize = c.minimumCodeSize;
        f.Image.UseRawData = true;
        f.Image.RawData = PackCodes(c.codes);
        EXPECT_THROW(Gif::Parse(GifBytes(f)), Engine::FormatError) << c.what;
    }
    // Without a clear code first the table starts fresh all the same; an end code first is
    // simply an empty image.
    GifFile f = Simple(2, 1, {});
    f.Image.MinimumCodeSize = 2;
    f.Image.UseRawData = true;
    f.Image.RawData = PackCodes({{3, 3}, {2, 3}, {5, 3}});
    EXPECT_EQ(Gif::Parse(GifBytes(f))->Pixels, (ByteList{3, 2}));
    // The 1 after the end code is never read.
    f.Image.RawData = PackCodes({{5, 3}, {1, 3}});
    EXPECT_EQ(Gif::Parse(GifBytes(f))->Pixels, (ByteList{0, 0}));
}

TEST(Gif, FilesThatAreNotGifsOrHoldNoImageAreNull) {
    const ByteList full = HandLaidGif();
    // 13 bytes of signature and screen descriptor plus 12 of global table, with no image block
    // after them.
    const ByteList header(full.begin(), full.begin() + 13 + 12); // the screen and its table only
    // In order: empty input, 12 bytes (one short of the screen descriptor), a lower-case
    // signature, a trailer with no image, an unknown block type, a comment extension cut short
    // with no image, and the header with nothing after it. None throws; each gives null.
    const ByteList cases[] = {
        {},
        ByteList(full.begin(), full.begin() + 12),
        [] { auto b = HandLaidGif(); b[0] = 'g'; return b; }(),
        [&] { auto b = header; b.push_back(';'); return b; }(),
        [&] { auto b = header; b.push_back('x'); return b; }(),
        [&] { auto b = header; b.insert(b.end(), {'!', 0xFE, 5, 'a', 'b'}); return b; }(),
        header,
    };
    int i = 0;
    for (const ByteList& bytes : cases) EXPECT_FALSE(Gif::Parse(bytes)) << "case " << i++;
}

TEST(Gif, TablesAndDescriptorsCutShortAreOutOfRange) {
    const ByteList full = HandLaidGif();
    // The table runs from 13 to 25 and the 10-byte image descriptor from 25 to 35, so 20 cuts the
    // table, 30 cuts the descriptor and 35 stops just before the minimum code size byte.
    EXPECT_THROW(Gif::Parse(ByteList(full.begin(), full.begin() + 20)), std::out_of_range) << "global table";
    EXPECT_THROW(Gif::Parse(ByteList(full.begin(), full.begin() + 30)), std::out_of_range) << "descriptor";
    EXPECT_THROW(Gif::Parse(ByteList(full.begin(), full.begin() + 35)), std::out_of_range) << "code size";
    GifFile f = Simple(2, 1, {0, 1});
    f.Image.LocalTable = ByteList(3 * 16, 1);
    ByteList bytes = GifBytes(f);
    // 13 screen bytes, the 6-byte global table, the 10-byte descriptor and 20 of the 48
    // local-table bytes.
    bytes.resize(13 + 6 + 10 + 20);
    EXPECT_THROW(Gif::Parse(bytes), std::out_of_range) << "local table";
}

TEST(Gif, ScreenSidesAboveTheLimitAreRefusedBeforeAllocating) {
    // 29 bytes: a 65,535 x 65,535 screen, a 2-colour table and a 1 x 1 image.
    const ByteList huge{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 1, 2, 3, 4, 5, 6,
                        ',', 0, 0, 0, 0, 1, 0, 1, 0, 0};
    // Both 16-bit sides are 65,535; the screen is refused as a format error although the 1 × 1
    // image itself is valid.
    EXPECT_THROW(Gif::Parse(huge), Engine::FormatError);
    struct Case {
        int width, height;
        bool refused;
    };
    // Either side one past MaxSide is refused; exactly MaxSide by 1 is decoded.
    const Case cases[] = {{Gif::MaxSide + 1, 1, true}, {1, Gif::MaxSide + 1, true}, {Gif::MaxSide, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        GifFile f = Simple(1, 1, {1});
        f.Width = c.width;
        f.Height = c.height;
        if (c.refused) {
            EXPECT_THROW(Gif::Parse(GifBytes(f)), Engine::FormatError);
        } else {
            auto gif = Gif::Parse(GifBytes(f));
            ASSERT_TRUE(gif);
            EXPECT_EQ(gif->Pixels[0], 1);
        }
    }
}

TEST(Gif, EveryPrefixReadsOrIsOutOfRange) {
    // Interlacing, a local table and an extension put each kind of block into the swept prefixes.
    GifFile f = Simple(16, 12, RandomIndices(16 * 12, 8, 3));
    f.Image.Interlaced = true;
    f.Image.LocalTable = ByteList(24, 5);
    f.Extensions = {{0xF9, {1, 2, 3, 4}}};
    Tests::SweepPrefixes(GifBytes(f), [](const ByteList& bytes) { Gif::Parse(bytes); });
}

TEST(Gif, LoadReadsTheFile) {
    Tests::TempDir dir;
    const ByteList bytes = HandLaidGif();
    const auto path = dir.Write("QELS_001.GIF", bytes.data(), bytes.size());
    const auto gif = Gif::Load(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->Pixels, (ByteList{1, 1, 1, 1, 1, 1, 2, 2}));
    // A missing path throws IoError rather than giving null.
    EXPECT_THROW(Gif::Load(dir.Path() / "missing.gif"), Engine::IoError);
}

} // namespace
} // namespace Qel::Formats
