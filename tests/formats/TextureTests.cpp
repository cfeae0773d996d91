#include "formats/Texture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "formats/TextureArchive.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Tests::ByteWriter;
using Bytes8 = std::vector<std::uint8_t>;

namespace {

// A delta-coded 4 x 2 animation of three frames, laid by hand. The first frame is 1..8 at 8,
// 4 unread bytes, then the tables at D = 20: run offsets (24, 34, unused), pixel offsets
// (30, 42, unused). Frame 1: start group 1, one pair (copy 1, skip 0) with A0..A3. Frame 2:
// start 0, pairs (1, 1) and (1, 0) with B0..B7, the second pair aimed past the frame's end.
Bytes8 HandDelta() {
    return {3,    0,    0,    0,    4,    0,    2,    0,               // frames, width, height
            1,    2,    3,    4,    5,    6,    7,    8,               // first frame
            0xEE, 0xEE, 0xEE, 0xEE,                                    // not read
            24,   0,    0,    0,    34,   0,    0,    0,   0, 0, 0, 0, // run offsets
            30,   0,    0,    0,    42,   0,    0,    0,   0, 0, 0, 0, // pixel offsets
            1,    0,    1,    0,    1,    0,                           // run table of frame 1 (at 44)
            0xA0, 0xA1, 0xA2, 0xA3,                                    // pixels of frame 1 (at 50)
            0,    0,    2,    0,    1,    1,    1,    0,               // run table of frame 2 (at 54)
            0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};           // pixels of frame 2 (at 62)
}

} // namespace

TEST(Texture, PlainImageAtAPosition) {
    const Bytes8 bytes = {9, 9, 3, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7};
    auto t = Texture::Parse("WALL", bytes, 2);
    EXPECT_EQ(t.Name, "WALL");
    EXPECT_EQ(t.Width, 3);
    EXPECT_EQ(t.Height, 2);
    EXPECT_EQ(t.Frames, 1);
    EXPECT_EQ(t.Pixels, (Bytes8{1, 2, 3, 4, 5, 6}));
    EXPECT_THROW(Texture::Parse("WALL", bytes, 3), std::out_of_range);
    EXPECT_THROW(Texture::Parse("WALL", Bytes8{255, 255, 255, 255, 1}, 0), std::out_of_range);
}

TEST(Texture, StackedAndDeltaCodedFrames) {
    const Bytes8 stacked = {2, 0, 0, 0, 2, 0, 1, 0, 0, 1, 2, 0};
    auto s = Texture::ParseAnimated("FAN", stacked, 0, 0x10000);
    EXPECT_EQ(s.Frames, 2);
    EXPECT_EQ(s.Width, 2);
    EXPECT_EQ(s.Height, 1);
    EXPECT_EQ(s.Pixels, (Bytes8{0, 1, 2, 0}));

    auto d = Texture::ParseAnimated("WATER", HandDelta(), 0, Texture::DeltaFlag);
    EXPECT_EQ(d.Frames, 3);
    EXPECT_EQ(d.Pixels, (Bytes8{1,    2,    3,    4,    5,    6,    7,    8,    //
                                1,    2,    3,    4,    0xA0, 0xA1, 0xA2, 0xA3, //
                                0xB0, 0xB1, 0xB2, 0xB3, 0xA0, 0xA1, 0xA2, 0xA3}));
    // Without the delta flag the same bytes are three stacked frames, which they do not hold.
    const auto delta = HandDelta();
    EXPECT_THROW(Texture::ParseAnimated("WATER", Bytes8(delta.begin(), delta.begin() + 30), 0, 0x10000),
                 std::out_of_range);
}

TEST(Texture, DeltaPixelDataMustBeInTheFile) {
    auto bytes = HandDelta();
    bytes.resize(bytes.size() - 1); // frame 2's last pixel byte, aimed past the frame, is missing
    EXPECT_THROW(Texture::ParseAnimated("WATER", bytes, 0, Texture::DeltaFlag), std::out_of_range);
}

TEST(Texture, DeltaWriterAndReaderAgreeOnLongRuns) {
    // 64 x 40 = 640 groups of 4: frames that change everything, nothing, and scattered groups,
    // so that copies and skips pass 255 groups.
    const int w = 64, h = 40;
    std::vector<Bytes8> frames(4, Bytes8(static_cast<std::size_t>(w * h)));
    for (std::size_t i = 0; i < frames[0].size(); ++i) {
        frames[0][i] = static_cast<std::uint8_t>(i);
        frames[1][i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    frames[2] = frames[1];
    frames[3] = frames[2];
    frames[3][5] = 200;
    frames[3][2000] = 201;
    auto t = Texture::ParseAnimated("DELTA", Qel::Tests::DeltaImage(w, h, frames), 0,
                                    Texture::DeltaFlag | 0x10000);
    ASSERT_EQ(t.Frames, 4);
    Bytes8 expected;
    for (const auto& f : frames)
        expected.insert(expected.end(), f.begin(), f.end());
    EXPECT_EQ(t.Pixels, expected);
}

TEST(Texture, SizesThatDoNotFit32BitsAreRefusedBeforeAllocating) {
    // 0x10000 frames of 256 x 256 is 2^32 pixels; the bytes are only the header.
    const Bytes8 huge = {0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_THROW(Texture::ParseAnimated("BIG", huge, 0, 0x10000), std::out_of_range);
    EXPECT_THROW(Texture::ParseAnimated("BIG", huge, 0, Texture::DeltaFlag), std::out_of_range);
    const Bytes8 most = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_THROW(Texture::ParseAnimated("BIG", most, 0, 0x10000), std::out_of_range);
    EXPECT_THROW(Texture::ParseAnimated("BIG", most, 0, Texture::DeltaFlag), std::out_of_range);
    // A frame count whose delta tables the file cannot hold.
    const Bytes8 tables = {0xFF, 0xFF, 0, 0, 1, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_THROW(Texture::ParseAnimated("BIG", tables, 0, Texture::DeltaFlag), std::out_of_range);
}

TEST(Texture, EveryPrefixReadsOrFailsOutOfRange) {
    Qel::Tests::SweepPrefixes(HandDelta(),
                              [](const Bytes8& b) { Texture::ParseAnimated("W", b, 0, Texture::DeltaFlag); });
    Qel::Tests::SweepPrefixes(Qel::Tests::StackedImage(2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}),
                              [](const Bytes8& b) { Texture::ParseAnimated("S", b, 0, 0x10000); });
    Qel::Tests::SweepPrefixes(Qel::Tests::PlainImage(3, 1, {1, 2, 3}),
                              [](const Bytes8& b) { Texture::Parse("P", b, 0); });
}

TEST(TextureArchive, EntriesOfEachKindWithTheOpaqueRule) {
    // Base 4, skip 16: the table at 20 with WALL (flags 0, plain 2 x 1 at 96), SKYCOL (a colour
    // entry of index 77) and KEEP (flags 1, plain 2 x 1 at 102). Stored offsets count from 4.
    Bytes8 file(20, 0xEE);
    ByteWriter w;
    w.U32(3);
    w.Name("WALL", 8).S32(0).U32(0).F32(1.5f).U32(92);
    w.Name("SKYCOL", 8).S32(-1).U32(77).F32(0).U32(0xFFFFFFFF);
    w.Name("KEEP", 8).S32(1).U32(0).F32(0).U32(98);
    w.U16(2).U16(1).U8(0).U8(5);
    w.U16(2).U16(1).U8(0).U8(6);
    file.insert(file.end(), w.Bytes().begin(), w.Bytes().end());
    ASSERT_EQ(file.size(), 108u);

    auto opaque = TextureArchive::Parse(file, 4, 16, false, true);
    ASSERT_EQ(opaque.Textures.size(), 2u);
    EXPECT_EQ(opaque.Textures.at_index(0).first, "WALL");
    EXPECT_EQ(opaque.Textures.at("WALL")->Pixels, (Bytes8{16, 5}));
    EXPECT_EQ(opaque.Textures.at("WALL")->Name, "WALL");
    EXPECT_EQ(opaque.Textures.at("KEEP")->Pixels, (Bytes8{0, 6}));
    EXPECT_EQ(opaque.Colours.at("SKYCOL"), 77);
    EXPECT_EQ(opaque.Textures.find("SKYCOL"), nullptr);

    auto asStored = TextureArchive::Parse(file, 4, 16, false, false);
    EXPECT_EQ(asStored.Textures.at("WALL")->Pixels, (Bytes8{0, 5}));
}

TEST(TextureArchive, AnimatedEntriesKeepTheirZeros) {
    auto file = Qel::Tests::TextureFile({
        {"FAN", 0x10000, 0, Qel::Tests::StackedImage(2, 2, {{0, 1, 0, 2}, {3, 0, 4, 0}})},
        {"WATER", Texture::DeltaFlag, 0, Qel::Tests::DeltaImage(2, 2, {{0, 0, 0, 0}, {0, 9, 0, 9}})},
        {"ROCK", 0x20, 0, Qel::Tests::PlainImage(2, 1, {0, 3})}, // low bits other than bit 0
    });
    auto archive = TextureArchive::Parse(file, 4, 16, false, true);
    const auto& fan = *archive.Textures.at("FAN");
    EXPECT_EQ(fan.Frames, 2);
    EXPECT_EQ(fan.Pixels, (Bytes8{0, 1, 0, 2, 3, 0, 4, 0}));
    const auto& water = *archive.Textures.at("WATER");
    EXPECT_EQ(water.Frames, 2);
    EXPECT_EQ(water.Pixels, (Bytes8{0, 0, 0, 0, 0, 9, 0, 9}));
    EXPECT_EQ(archive.Textures.at("ROCK")->Frames, 1);
    EXPECT_EQ(archive.Textures.at("ROCK")->Pixels, (Bytes8{16, 3}));
}

TEST(TextureArchive, NamesRepeatUpperCaseAndBothKinds) {
    auto file = Qel::Tests::TextureFile({
        {"door", 0, 0, Qel::Tests::PlainImage(1, 1, {1})},
        {"Lamp", -1, 12, {}},
        {"DOOR", 1, 0, Qel::Tests::PlainImage(1, 1, {2})},
        {"lamp", 0, 0, Qel::Tests::PlainImage(1, 1, {3})},
        {"Lamp", -1, 13, {}},
    });
    auto stored = TextureArchive::Parse(file, 4, 16, false, false);
    EXPECT_EQ(stored.Textures.size(), 3u);
    EXPECT_EQ(stored.Colours.at("Lamp"), 13);

    auto upper = TextureArchive::Parse(file, 4, 16, true, false);
    ASSERT_EQ(upper.Textures.size(), 2u);
    // The later DOOR replaced the earlier one in the place the name first took.
    EXPECT_EQ(upper.Textures.at_index(0).first, "DOOR");
    EXPECT_EQ(upper.Textures.at("DOOR")->Pixels, (Bytes8{2}));
    EXPECT_EQ(upper.Textures.at("DOOR")->Name, "DOOR");
    EXPECT_EQ(upper.Textures.at("LAMP")->Pixels, (Bytes8{3}));
    EXPECT_EQ(upper.Colours.at("LAMP"), 13);
}

TEST(TextureArchive, TableAtAnotherBaseAndSkip) {
    // An embedded table as arenas keep it: the table right at base + 16, pictures counted from
    // base, which is not 4.
    ByteWriter w;
    w.Zeros(37);
    const std::size_t base = w.Size();
    w.Zeros(16);
    Qel::Tests::WriteTextureTable(w, base, {{"TILE", 0, 0, Qel::Tests::PlainImage(1, 2, {0, 4})}});
    auto archive = TextureArchive::Parse(w.Bytes(), static_cast<std::int64_t>(base), 16, false, true);
    EXPECT_EQ(archive.Textures.at("TILE")->Pixels, (Bytes8{16, 4}));
    // A skip of 0 reads the table at the base.
    ByteWriter z;
    z.Zeros(3);
    Qel::Tests::WriteTextureTable(z, 3, {{"T", 0, 0, Qel::Tests::PlainImage(1, 1, {7})}});
    EXPECT_EQ(TextureArchive::Parse(z.Bytes(), 3, 0, false, false).Textures.at("T")->Pixels, (Bytes8{7}));
}

TEST(TextureArchive, CountsAndOffsetsOutsideTheFileFail) {
    auto file = Qel::Tests::TextureFile({{"A", 0, 0, Qel::Tests::PlainImage(1, 1, {1})}});
    auto counted = file;
    counted[20] = 0xFF;
    counted[23] = 0x7F;
    EXPECT_THROW(TextureArchive::Parse(counted, 4, 16, false, false), std::out_of_range);
    auto pointed = file;
    pointed[24 + 20 + 3] = 0xFF; // the picture's offset far past the end
    EXPECT_THROW(TextureArchive::Parse(pointed, 4, 16, false, false), std::out_of_range);
    EXPECT_THROW(TextureArchive::Parse(file, 4, 1000, false, false), std::out_of_range);
}

TEST(TextureArchive, EveryPrefixReadsOrFailsOutOfRange) {
    auto file = Qel::Tests::TextureFile({
        {"WALL", 0, 0, Qel::Tests::PlainImage(2, 2, {0, 1, 2, 3})},
        {"COL", -1, 5, {}},
        {"FAN", 0x10000, 0, Qel::Tests::StackedImage(2, 1, {{1, 2}, {3, 4}})},
        {"WATER", Texture::DeltaFlag, 0,
         Qel::Tests::DeltaImage(4, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}, {5, 6, 7, 8}})},
    });
    Qel::Tests::SweepPrefixes(file, [](const Bytes8& b) { TextureArchive::Parse(b, 4, 16, false, true); });
}
