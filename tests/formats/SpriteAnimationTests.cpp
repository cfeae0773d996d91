#include "formats/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Random.h"
#include "formats/Bni.h"
#include "formats/SniperScreen.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Tests::ByteWriter;
using Bytes8 = std::vector<std::uint8_t>;

namespace {

// Four frames laid by hand at start 4, their codes written out one by one:
// A (4 x 2): run 128 of 7 (4 pixels), end; literal 0 of 9 (1 pixel), end 254.
// B (129 x 3): run 253 of 3 (129 pixels), end; literal 127 of 0..127 (128 pixels), end; end.
// C (2 x 2): literal 2 of 1, 2, 3 spilling into row 1, end; row 1 ends at once.
// D (2 x 1): run 128 (4 pixels) in a 2-pixel image.
Bytes8 HandFrames() {
    ByteWriter w;
    w.U32(0xEEEEEEEE).U32(4);
    std::size_t table = w.Size();
    for (int i = 0; i < 4; ++i)
        w.U32(0);
    w.PatchOffsetHere(table, 4);
    w.U16(4).U16(2).S16(-3).S16(5);
    w.U8(128).U8(7).U8(255).U8(0).U8(9).U8(254);
    w.PatchOffsetHere(table + 4, 4);
    w.U16(129).U16(3).S16(0).S16(0);
    w.U8(253).U8(3).U8(255).U8(127);
    for (int i = 0; i < 128; ++i)
        w.U8(static_cast<std::uint8_t>(i));
    w.U8(255).U8(255);
    w.PatchOffsetHere(table + 8, 4);
    w.U16(2).U16(2).S16(1).S16(-1);
    w.U8(2).U8(1).U8(2).U8(3).U8(255).U8(255);
    w.PatchOffsetHere(table + 12, 4);
    w.U16(2).U16(1).S16(0).S16(0);
    w.U8(128).U8(5);
    return w.Take();
}

} // namespace

TEST(SpriteAnimation, RunAndLiteralCodesAtTheirLimits) {
    SpriteAnimation anim("HERO", Qel::Formats::ShareBytes(HandFrames()), 4);
    EXPECT_EQ(anim.FrameCount, 4);
    EXPECT_EQ(anim.Start, 4);

    const auto& a = anim.GetFrame(0);
    EXPECT_EQ(a.HotspotX, -3);
    EXPECT_EQ(a.HotspotY, 5);
    EXPECT_EQ(a.Image->Name, "HERO");
    EXPECT_EQ(a.Image->Width, 4);
    EXPECT_EQ(a.Image->Height, 2);
    EXPECT_EQ(a.Image->Pixels, (Bytes8{7, 7, 7, 7, 9, 0, 0, 0}));
    EXPECT_EQ(a.ToString(), "Frame { Image = Texture, HotspotX = -3, HotspotY = 5 }");

    Bytes8 b(129 * 3, 0);
    std::fill(b.begin(), b.begin() + 129, 3);
    for (int i = 0; i < 128; ++i)
        b[static_cast<std::size_t>(129 + i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(anim.GetFrame(1).Image->Pixels, b);

    EXPECT_EQ(anim.GetFrame(2).Image->Pixels, (Bytes8{1, 2, 3, 0}));
    EXPECT_EQ(anim.GetFrame(2).HotspotY, -1);
    EXPECT_THROW(anim.GetFrame(3), std::out_of_range);
}

TEST(SpriteAnimation, FramesAreCachedAndNumbersOutOfRangeRefused) {
    SpriteAnimation anim("HERO", Qel::Formats::ShareBytes(HandFrames()), 4);
    const auto* first = &anim.GetFrame(0);
    auto image = first->Image;
    EXPECT_EQ(&anim.GetFrame(0), first);
    EXPECT_EQ(anim.GetFrame(0).Image, image);
    EXPECT_THROW(anim.GetFrame(4), std::out_of_range);
    EXPECT_THROW(anim.GetFrame(-1), std::out_of_range);
}

TEST(SpriteAnimation, HeadersThatCannotDecodeAreRefusedBeforeAllocating) {
    // A frame table longer than the data.
    EXPECT_THROW(SpriteAnimation("X", Qel::Formats::ShareBytes({2, 0, 0, 0, 8, 0, 0, 0}), 0),
                 std::out_of_range);
    EXPECT_THROW(SpriteAnimation("X", Qel::Formats::ShareBytes({1, 0, 0}), 0), std::out_of_range);
    // 65535 x 65535 pixels with two bytes of codes: every row needs at least its end code.
    ByteWriter w;
    w.U32(1).U32(8).U16(0xFFFF).U16(0xFFFF).S16(0).S16(0).U8(255).U8(255);
    SpriteAnimation huge("X", Qel::Formats::ShareBytes(w.Take()), 0);
    EXPECT_THROW(huge.GetFrame(0), std::out_of_range);
    // A frame offset pointing past the data.
    ByteWriter far;
    far.U32(1).U32(1000);
    SpriteAnimation pointed("X", Qel::Formats::ShareBytes(far.Take()), 0);
    EXPECT_THROW(pointed.GetFrame(0), std::out_of_range);
}

TEST(SpriteAnimation, WriterAndReaderAgreeOnMixedRows) {
    Qel::Engine::Random random(7);
    std::vector<Qel::Tests::SpriteFrame> frames;
    for (int f = 0; f < 3; ++f) {
        Qel::Tests::SpriteFrame frame{150 + f, 20, f, -f, {}};
        for (int i = 0; i < frame.Width * frame.Height; ++i) {
            // Long stretches of one index (runs, transparent gaps) mixed with noise (literals).
            int band = (i / 37) % 3;
            frame.Pixels.push_back(band == 0   ? 0
                                   : band == 1 ? 42
                                               : static_cast<std::uint8_t>(random.Next(256)));
        }
        frames.push_back(frame);
    }
    SpriteAnimation anim("MIX", Qel::Formats::ShareBytes(Qel::Tests::SpriteAnimationEntry(frames)), 4);
    ASSERT_EQ(anim.FrameCount, 3);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(anim.GetFrame(f).Image->Pixels, frames[static_cast<std::size_t>(f)].Pixels) << f;
        EXPECT_EQ(anim.GetFrame(f).HotspotX, f);
        EXPECT_EQ(anim.GetFrame(f).HotspotY, -f);
    }
}

TEST(SpriteAnimation, EveryPrefixReadsOrFailsOutOfRange) {
    auto good = HandFrames();
    // Frame D is broken on purpose; the sweep reads the first three.
    Qel::Tests::SweepPrefixes(good, [](const Bytes8& b) {
        SpriteAnimation anim("HERO", Qel::Formats::ShareBytes(b), 4);
        for (int i = 0; i < 3; ++i)
            anim.GetFrame(i);
    });
}

namespace {

Bytes8 ScopeFrame() {
    Bytes8 pixels(640 * 480);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 251);
    return pixels;
}

} // namespace

TEST(SniperScreen, FrameIsTheEntrysRawBytes) {
    auto pixels = ScopeFrame();
    Bni sprites(Qel::Tests::WriteArchive({{"SNIPERS1", pixels}, {"OTHER", {1}}}, 12));
    auto frame = SniperScreen::Frame(sprites);
    EXPECT_EQ(frame.Name, "SNIPERS1");
    EXPECT_EQ(frame.Width, 640);
    EXPECT_EQ(frame.Height, 480);
    EXPECT_EQ(frame.Pixels, pixels);

    pixels.pop_back();
    Bni shortFile(Qel::Tests::WriteArchive({{"SNIPERS1", pixels}}, 12));
    EXPECT_THROW(SniperScreen::Frame(shortFile), std::out_of_range);
    EXPECT_THROW(SniperScreen::Mask(shortFile), Qel::Engine::KeyNotFoundError);
}

TEST(SniperScreen, MaskWordsSkipCopyAndEnd) {
    // 4 unread bytes, then: skip 3; short literal of 2; long literal of 1 group (4 bytes);
    // 0xF005, a skip of 5 (bits 12 to 14 ignored); short literal of 1; end; a stray literal.
    ByteWriter w;
    w.U32(0);
    w.U16(0x8003).U16(0xFF02).U8(5).U8(6).U16(0x0001).U8(1).U8(2).U8(3).U8(4);
    w.U16(0xF005).U16(0xFF01).U8(9).U16(0xFF00).U16(0xFF01).U8(8);
    Bni sprites(Qel::Tests::WriteArchive({{"SNIPERS2", w.Take()}}, 12));
    auto mask = SniperScreen::Mask(sprites);
    EXPECT_EQ(mask.Name, "SNIPERS2");
    EXPECT_EQ(mask.Width, 600);
    EXPECT_EQ(mask.Height, 360);
    Bytes8 expected(216000, 0);
    expected[3] = 5;
    expected[4] = 6;
    expected[5] = 1;
    expected[6] = 2;
    expected[7] = 3;
    expected[8] = 4;
    expected[14] = 9;
    EXPECT_EQ(mask.Pixels, expected);
}

TEST(SniperScreen, MaskStopsAtItsEndAndAtTheDataEnd) {
    // Skips up to 215998, then a literal of 4 of which only 2 fit; reading stops there.
    ByteWriter w;
    for (int i = 0; i < 52; ++i)
        w.U16(0x8FFF);
    w.U16(static_cast<std::uint16_t>(0x8000 | (215998 - 52 * 4095)));
    w.U16(0xFF04).U8(1).U8(2).U8(3).U8(4);
    auto mask = SniperScreen::DecodeMask(w.Bytes(), 0);
    EXPECT_EQ(mask[215997], 0);
    EXPECT_EQ(mask[215998], 1);
    EXPECT_EQ(mask[215999], 2);

    // Fewer than 2 bytes left ends the mask quietly; a literal cut by the data's end fails.
    EXPECT_EQ(SniperScreen::DecodeMask(Bytes8{0x01, 0xFF, 7, 0x05}, 0), [] {
        Bytes8 m(216000, 0);
        m[0] = 7;
        return m;
    }());
    EXPECT_THROW(SniperScreen::DecodeMask(Bytes8{0x02, 0xFF, 7}, 0), std::out_of_range);
}

TEST(SniperScreen, MaskWriterAndReaderAgree) {
    Bytes8 pixels(216000, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::size_t x = i % 600, y = i / 600;
        std::size_t dx = x > 300 ? x - 300 : 300 - x, dy = y > 180 ? y - 180 : 180 - y;
        if (dx * dx + dy * dy > 150 * 150) pixels[i] = static_cast<std::uint8_t>(1 + (x + y) % 3);
    }
    Bni sprites(Qel::Tests::WriteArchive({{"SNIPERS2", Qel::Tests::MaskEntry(pixels)}}, 12));
    EXPECT_EQ(SniperScreen::Mask(sprites).Pixels, pixels);
}

TEST(SniperScreen, EveryPrefixReadsOrFailsOutOfRange) {
    Bytes8 pixels(216000, 0);
    for (std::size_t i = 0; i < 120; ++i)
        pixels[i * 1777 % pixels.size()] = static_cast<std::uint8_t>(i + 1);
    for (std::size_t i = 0; i < 9; ++i)
        pixels[100000 + i] = 7; // a long literal among the short ones
    auto file = Qel::Tests::WriteArchive({{"SNIPERS2", Qel::Tests::MaskEntry(pixels)}}, 12);
    Qel::Tests::SweepPrefixes(file, [](const Bytes8& b) { SniperScreen::Mask(Bni(b)); });
    // The scope frame is 307,200 bytes: every prefix around the table and the frame's end,
    // and every 4099th in between.
    auto frame = Qel::Tests::WriteArchive({{"SNIPERS1", ScopeFrame()}}, 12);
    Qel::Tests::SweepPrefixes(
        frame, [](const Bytes8& b) { SniperScreen::Frame(Bni(b)); }, 4099);
    Qel::Tests::SweepPrefixes(Bytes8(frame.begin(), frame.begin() + 40), [](const Bytes8& b) {
        try {
            SniperScreen::Frame(Bni(b));
        } catch (const std::out_of_range&) {
        }
    });
    Bytes8 missingOne(frame.begin(), frame.end() - 1);
    EXPECT_THROW(SniperScreen::Frame(Bni(missingOne)), std::out_of_range);
}
