/*
 * Tests the FLC animation decoder. Flc::Parse checks the 128-byte header and returns null when the
 * bytes are not this format. NextFrame then decodes one frame's sub-chunks into the shared Pixels
 * and Palette, advancing Position and FrameIndex until the header's frame count or the data runs
 * out, and Rewind starts over. Movies are built by hand with ByteWriter or through the FlcFile
 * fixture. The tests cover each sub-chunk type, clipping to the picture, size limits and truncated
 * input.
 */
#include "formats/Flc.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/Errors.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/FlcFiles.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/Truncation.h"

namespace Qel::Formats {
namespace {

using ByteList = std::vector<std::uint8_t>;
using Tests::ByteWriter;
using Tests::FlcFile;
using Tests::FlcSubChunk;

// A 2 x 2 movie laid byte by byte: the header (first frame stored as 0), one frame with a
// 256-level colour chunk (colours 1 and 2) and an uncompressed copy.
ByteList HandLaidFlc() {
    ByteWriter w;
    // Header: size, magic 0xAF12, 1 frame, 2 x 2, depth 8, flags, speed 66 at byte 16, padding to
    // the first-frame field at byte 80, then padding up to 128 bytes.
    w.U32(0).U16(0xAF12).U16(1).U16(2).U16(2).U16(8).U16(0).U32(66).Zeros(60).U32(0).Zeros(44);
    // Frame chunk: its size covers the 16-byte frame header and both sub-chunks; type 0xF1FA, with
    // 2 sub-chunks.
    w.U32(16 + 6 + 10 + 6 + 4).U16(0xF1FA).U16(2).Zeros(8);
    // Colour chunk (type 4) with one packet: skip 1, count 2, so colours 1 and 2 get 10,20,30 and
    // 40,50,60.
    w.U32(6 + 10).U16(4).U16(1).U8(1).U8(2).Bytes(ByteList{10, 20, 30, 40, 50, 60});
    // Type 16 copies width × height bytes straight into Pixels.
    w.U32(6 + 4).U16(16).Bytes(ByteList{1, 2, 2, 1});
    return w.Take();
}

TEST(Flc, HandLaidFileGivesItsHeaderAndFirstFrame) {
    auto flc = Flc::Parse(HandLaidFlc());
    ASSERT_TRUE(flc);
    EXPECT_EQ(flc->Frames, 1);
    EXPECT_EQ(flc->Width, 2);
    EXPECT_EQ(flc->Height, 2);
    EXPECT_EQ(flc->Speed, 66u);
    EXPECT_EQ(flc->FirstFrame, 128) << "a stored 0 means byte 128";
    EXPECT_EQ(flc->Position, 128);
    // Before the first NextFrame the picture is all zero.
    EXPECT_EQ(flc->Pixels, ByteList(4, 0));
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->FrameIndex, 1);
    EXPECT_EQ(flc->Pixels, (ByteList{1, 2, 2, 1}));
    EXPECT_EQ(ByteList(flc->Palette.begin(), flc->Palette.begin() + 12),
              (ByteList{0, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0, 0}));
    EXPECT_FALSE(flc->NextFrame());
}

TEST(Flc, FilesThatAreNotFlcAreNull) {
    const ByteList good = HandLaidFlc();
    // 127 bytes is one short of a full header.
    EXPECT_FALSE(Flc::Parse(ByteList(good.begin(), good.begin() + 127)));
    ByteList wrong = good;
    wrong[4] = 0x11; // 0xAF11: the FLI flavour
    EXPECT_FALSE(Flc::Parse(wrong));
    EXPECT_TRUE(Flc::Parse(ByteList(good.begin(), good.begin() + 128))) << "a header alone is a file without frames";
}

// One frame per sub-chunk type on a 4 x 3 picture, each checked against the picture before.
TEST(Flc, EachSubChunkTypeUpdatesThePicture) {
    FlcFile f;
    f.Width = 4;
    f.Height = 3;
    const ByteList start{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ByteWriter wordDelta; // 2 lines: skip a line, set its last pixel, one packet; then two packets
    wordDelta.U16(2).U16(0xFFFF).U16(0x8000 | 99).U16(1).U8(0).U8(1).U8(50).U8(51);
    wordDelta.U16(2).U8(1).U8(0xFF).U8(70).U8(71).U8(0).U8(0).U8(0xEE).U8(0xEE);
    ByteWriter lineDelta; // from line 1, 2 lines
    lineDelta.U16(1).U16(2).U8(2).U8(1).U8(2).U8(33).U8(34).U8(0).U8(0xFF).U8(37);
    lineDelta.U8(1).U8(0).U8(0xFC).U8(22);
    f.Frames = {
        {Tests::ColourChunk({{0, {1, 2, 3}}, {2, {4, 5, 6, 7, 8, 9}}}), Tests::ByteRunChunk(4, 3, start)},
        {Tests::ColourChunk({{1, {63, 64, 1}}}, true), FlcSubChunk{7, wordDelta.Take()}},
        {FlcSubChunk{12, lineDelta.Take()}},
        {FlcSubChunk{13, {}}, FlcSubChunk{0x1234, {1, 2, 3}}},
        {Tests::CopyChunk(ByteList(12, 200))},
        {FlcSubChunk{99, {}}},
    };
    auto flc = Flc::Parse(Tests::FlcBytes(f));
    ASSERT_TRUE(flc);

    ASSERT_TRUE(flc->NextFrame()); // colours 0, 3 and 4; the byte run
    EXPECT_EQ(flc->Pixels, start);
    EXPECT_EQ(ByteList(flc->Palette.begin(), flc->Palette.begin() + 15),
              (ByteList{1, 2, 3, 0, 0, 0, 0, 0, 0, 4, 5, 6, 7, 8, 9}));

    ASSERT_TRUE(flc->NextFrame()); // 64-level colour 1; the word delta
    // 64-level values are multiplied by 4 and capped at 255: 63 gives 252, 64 gives 256 and is
    // capped to 255, and 1 gives 4.
    EXPECT_EQ(ByteList(flc->Palette.begin() + 3, flc->Palette.begin() + 6), (ByteList{252, 255, 4}));
    EXPECT_EQ(flc->Palette[0], 1) << "colours not in the chunk are kept";
    EXPECT_EQ(flc->Pixels, (ByteList{1, 2, 3, 4, 50, 51, 7, 99, 9, 70, 71, 12}));

    ASSERT_TRUE(flc->NextFrame()); // the line delta
    EXPECT_EQ(flc->Pixels, (ByteList{1, 2, 3, 4, 50, 33, 34, 37, 22, 22, 22, 22}));

    ASSERT_TRUE(flc->NextFrame()); // black; an unknown type is skipped
    EXPECT_EQ(flc->Pixels, ByteList(12, 0));

    ASSERT_TRUE(flc->NextFrame()); // copy
    EXPECT_EQ(flc->Pixels, ByteList(12, 200));

    ASSERT_TRUE(flc->NextFrame()); // nothing it knows
    EXPECT_EQ(flc->Pixels, ByteList(12, 200));
    // FrameIndex counts the frames decoded, here all six.
    EXPECT_EQ(flc->FrameIndex, 6);
    EXPECT_FALSE(flc->NextFrame());
}

TEST(Flc, ColourPacketsRunOnAndDropColoursPast256) {
    FlcFile f;
    f.Width = 1;
    f.Height = 1;
    ByteList many(3 * 256);
    // 768 bytes giving colour i the value (i, i, i), one packet for the whole palette.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(i / 3);
    f.Frames = {{Tests::ColourChunk({{250, {1, 1, 1, 2, 2, 2}}, {2, {3, 3, 3, 4, 4, 4, 5, 5, 5}}})},
                {Tests::ColourChunk({{0, many}})}};
    auto flc = Flc::Parse(Tests::FlcBytes(f));
    ASSERT_TRUE(flc->NextFrame());
    // Colours 250 and 251, then 254 and 255 after a skip of 2; the fifth colour has no place.
    EXPECT_EQ(ByteList(flc->Palette.begin() + 750, flc->Palette.end()),
              (ByteList{1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 3, 3, 3, 4, 4, 4}));
    ASSERT_TRUE(flc->NextFrame()) << "a count byte of 0 means 256 colours";
    EXPECT_EQ(flc->Palette[3 * 255], 255);
}

TEST(Flc, OtherChunksAreSkippedAndTheHeaderFrameCountLimitsPlayback) {
    FlcFile f;
    f.Width = 2;
    f.Height = 1;
    f.FrameCount = 2;
    // A field of 0 means reading starts at byte 128, where BeforeFrames puts a prefix chunk and a
    // 6-byte chunk of unknown type ahead of the frames; both must be stepped over.
    f.FirstFrameField = 0;
    // A prefix chunk, then a chunk whose size of 2 counts as 6.
    f.BeforeFrames = Tests::FlcChunk(0xF100, {1, 2, 3, 4});
    ByteWriter tiny;
    tiny.U32(2).U16(0x1111);
    f.BeforeFrames.insert(f.BeforeFrames.end(), tiny.Bytes().begin(), tiny.Bytes().end());
    f.Frames = {{Tests::CopyChunk({1, 2})}, {Tests::CopyChunk({3, 4})}, {Tests::CopyChunk({5, 6})}};
    auto flc = Flc::Parse(Tests::FlcBytes(f));
    ASSERT_TRUE(flc);
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->Pixels, (ByteList{1, 2}));
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->Pixels, (ByteList{3, 4}));
    EXPECT_FALSE(flc->NextFrame()) << "the header says two frames";
}

TEST(Flc, RewindStartsOverWithABlackFrameAndTheLastPalette) {
    FlcFile f;
    f.Width = 2;
    f.Height = 1;
    f.Frames = {{Tests::CopyChunk({1, 2})}, {Tests::ColourChunk({{0, {9, 9, 9}}}), Tests::CopyChunk({3, 4})}};
    auto flc = Flc::Parse(Tests::FlcBytes(f));
    while (flc->NextFrame()) {
    }
    EXPECT_EQ(flc->FrameIndex, 2);
    // Rewind resets FrameIndex, moves Position back to 128 and clears Pixels, but keeps the
    // palette the second frame set.
    flc->Rewind();
    EXPECT_EQ(flc->FrameIndex, 0);
    EXPECT_EQ(flc->Position, 128);
    EXPECT_EQ(flc->Pixels, (ByteList{0, 0}));
    EXPECT_EQ(flc->Palette[0], 9);
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->Pixels, (ByteList{1, 2}));
}

TEST(Flc, FrameChunksMissingGiveNoFrame) {
    FlcFile f;
    f.Width = 2;
    f.Height = 1;
    f.FrameCount = 5;
    f.Frames = {{Tests::CopyChunk({1, 2})}};
    ByteList bytes = Tests::FlcBytes(f);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5}); // fewer than 6 bytes: no chunk
    auto flc = Flc::Parse(bytes);
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_FALSE(flc->NextFrame());
    // The copy keeps the frame count of 5, so only the first-frame offset differs.
    FlcFile far = f;
    far.FirstFrameField = 0xFFFFFFF0u;
    auto past = Flc::Parse(Tests::FlcBytes(far));
    EXPECT_FALSE(past->NextFrame()) << "a first frame past the end";
}

// Skips, counts and line numbers that reach past the picture write nothing outside it, and
// nothing spills from one row into the next.
TEST(Flc, DeltasAndRunsAreClippedToThePicture) {
    FlcFile f;
    f.Width = 4;
    f.Height = 2;
    ByteWriter word;
    word.U16(3);
    word.U16(1).U8(3).U8(2).U8(1).U8(2).U8(3).U8(4);            // line 0: 2 words from column 3
    // 0xC000 skips 16384 lines, far below the 2-row picture. The last-pixel word, the run of three
    // 8,8 words and the 127-word copy after a skip of 255 all land outside the picture.
    word.U16(0xC000).U16(0x8005).U16(2).U8(0).U8(0xFD).U8(8).U8(8) // skip 16384 lines, then write there
        .U8(255).U8(0x7F).Zeros(254);
    word.U16(0);
    ByteWriter line;
    line.U16(1).U16(3);
    // Count 0x81 (-127) runs 7 from column 2, but only columns 2 and 3 of the row take it; the
    // packet after a skip of 250 writes nothing.
    line.U8(2).U8(2).U8(0x81).U8(7).U8(250).U8(3).U8(1).U8(2).U8(3); // run past the row, skip past it
    line.U8(1).U8(0).U8(4).Bytes(ByteList{5, 5, 5, 5});            // line 2: below the picture
    line.U8(0);
    ByteWriter run;
    run.U8(1).U8(5).U8(7);                      // row 0: a run of 5 in a row of 4
    // Count -6 copies six literal bytes into a 4-wide row; only 1 to 4 land, and row 0 keeps its
    // four 7s.
    run.U8(1).U8(static_cast<std::uint8_t>(-6)).Bytes(ByteList{1, 2, 3, 4, 5, 6});
    ByteWriter farLine;
    farLine.U16(65535).U16(2).U8(1).U8(0).U8(0xFF).U8(6).U8(1).U8(0).U8(0xFF).U8(6);
    f.Frames = {{FlcSubChunk{7, word.Take()}}, {FlcSubChunk{12, line.Take()}}, {FlcSubChunk{15, run.Take()}},
                {FlcSubChunk{12, farLine.Take()}}};
    auto flc = Flc::Parse(Tests::FlcBytes(f));
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->Pixels, (ByteList{0, 0, 0, 1, 0, 0, 0, 0}));
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->Pixels, (ByteList{0, 0, 0, 1, 0, 0, 7, 7}));
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->Pixels, (ByteList{7, 7, 7, 7, 1, 2, 3, 4}));
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->Pixels, (ByteList{7, 7, 7, 7, 1, 2, 3, 4}));
}

TEST(Flc, DataRunningOutInsideAFrameIsOutOfRange) {
    FlcFile f;
    f.Width = 4;
    f.Height = 4;
    // A 4 × 4 copy needs 16 bytes but the chunk holds 10, so decoding the frame throws
    // out_of_range.
    f.Frames = {{Tests::CopyChunk(ByteList(10, 1))}};
    auto flc = Flc::Parse(Tests::FlcBytes(f));
    EXPECT_THROW(flc->NextFrame(), std::out_of_range);
}

TEST(Flc, SidesAboveTheLimitAreRefusedBeforeAllocating) {
    // The header alone: 65,535 x 65,535 would ask for 4 GiB of pixels.
    struct Case {
        int width, height;
        bool refused;
    };
    const Case cases[] = {{65535, 65535, true}, {Flc::MaxSide + 1, 1, true}, {1, Flc::MaxSide + 1, true},
                          {Flc::MaxSide, 1, false}, {640, 480, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        FlcFile f;
        f.Width = c.width;
        f.Height = c.height;
        const ByteList bytes = Tests::FlcBytes(f);
        // Each file is the bare 128-byte header, so a refusal can only come from the sides.
        ASSERT_EQ(bytes.size(), 128u);
        if (c.refused) {
            EXPECT_THROW(Flc::Parse(bytes), std::out_of_range);
        } else {
            auto flc = Flc::Parse(bytes);
            ASSERT_TRUE(flc);
            EXPECT_EQ(flc->Pixels.size(), static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
        }
    }
}

TEST(Flc, EmptyPictureTakesEverySubChunk) {
    // Nothing to copy, fill or clip into: a 0-wide and a 0-high picture decode their frames.
    for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}}) {
        FlcFile f;
        f.Width = width;
        f.Height = height;
        f.Frames = {{Tests::CopyChunk({}), FlcSubChunk{13, {}}, Tests::ByteRunChunk(width, height, {})}};
        auto flc = Flc::Parse(Tests::FlcBytes(f));
        ASSERT_TRUE(flc);
        EXPECT_TRUE(flc->NextFrame());
        EXPECT_TRUE(flc->Pixels.empty());
    }
}

TEST(Flc, EveryPrefixReadsOrIsOutOfRange) {
    FlcFile f;
    f.Width = 5;
    f.Height = 3;
    ByteList pixels(15);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 4 == 0 ? 9 : i);
    ByteWriter word;
    word.U16(1).U16(0xFFFF).U16(1).U8(1).U8(0xFE).U8(3).U8(4);
    ByteWriter line;
    line.U16(0).U16(1).U8(1).U8(2).U8(2).U8(8).U8(9);
    f.Frames = {{Tests::ColourChunk({{0, {1, 2, 3, 4, 5, 6}}}), Tests::ByteRunChunk(5, 3, pixels)},
                {Tests::ColourChunk({{3, {10, 20, 30}}}, true), FlcSubChunk{7, word.Take()}},
                {FlcSubChunk{12, line.Take()}, FlcSubChunk{13, {}}},
                {Tests::CopyChunk(pixels)}};
    // Parse may give null for a short prefix. Otherwise frames are decoded until NextFrame returns
    // false, and any failure must be out_of_range.
    Tests::SweepPrefixes(Tests::FlcBytes(f), [](const ByteList& bytes) {
        auto flc = Flc::Parse(bytes);
        if (!flc) return;
        while (flc->NextFrame()) {
        }
    });
}

TEST(Flc, LoadReadsTheFile) {
    Tests::TempDir dir;
    const ByteList bytes = HandLaidFlc();
    // Write returns the full path of the file it wrote, which Load then opens.
    const auto path = dir.Write("MISC/FLIC/QELEND.FLC", bytes.data(), bytes.size());
    auto flc = Flc::Load(path);
    ASSERT_TRUE(flc);
    ASSERT_TRUE(flc->NextFrame());
    EXPECT_EQ(flc->Pixels, (ByteList{1, 2, 2, 1}));
    // A missing file throws IoError instead of giving null.
    EXPECT_THROW(Flc::Load(dir.Path() / "missing.flc"), Engine::IoError);
}

} // namespace
} // namespace Qel::Formats
