/*
 * Tests the reader of a sound-and-animation table: a 32-bit entry count at a given position, then
 * 24-byte entries, each a 12-byte name, 16-bit flags and volume, and 32-bit offset and length.
 * Stored offsets gain 4 when read. The tests cover lookups by name, the sound check, entries that
 * lie outside the file, and every truncated prefix.
 */
#include "formats/Sni.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Tests::ByteWriter;

namespace {

using Entry = Sni::Entry;

// A sprite animation of one 1 x 1 frame of the given index, as it lies in an entry.
std::vector<std::uint8_t> Dot(std::uint8_t index) {
    // The single frame's pixel is the given index, so a decoded frame shows which entry it came
    // from.
    return Qel::Tests::SpriteAnimationEntry({{1, 1, 0, 0, {index}}});
}

} // namespace

TEST(Sni, ReadsTheTableAtByte20) {
    // Hand-laid: 20 unread bytes, count 2, then BANG (flags 1, volume 300, offset 68 -> 72,
    // length 4) and "sprite" (flags 0x8001, volume 65535, offset 72 -> 76, length 2).
    std::vector<std::uint8_t> file(20, 0xEE);
    // Each entry is 24 bytes, so the table ends at 20 + 4 + 48 = 72 and the six trailing bytes
    // hold both entries' data.
    const std::vector<std::uint8_t> table = {
        2,   0,   0,   0,                                                       //
        'B', 'A', 'N', 'G', 0,   0,   0, 0, 0, 0, 0, 0, 1,    0,    0x2C, 0x01, //
        68,  0,   0,   0,   4,   0,   0, 0,                                     //
        's', 'p', 'r', 'i', 't', 'e', 0, 0, 0, 0, 0, 0, 0x01, 0x80, 0xFF, 0xFF, //
        72,  0,   0,   0,   2,   0,   0, 0,                                     //
        'R', 'I', 'F', 'F', 9,   9};
    file.insert(file.end(), table.begin(), table.end());
    ASSERT_EQ(file.size(), 78u);
    Sni sni(file, 20);
    ASSERT_EQ(sni.Entries.size(), 2u);
    EXPECT_EQ(sni.Entries[0].first, "BANG");
    // Volume 300 is 0x012C, stored little-endian as 0x2C 0x01.
    EXPECT_EQ(sni.Entries[0].second, (Entry{72, 4, 1, 300}));
    EXPECT_EQ(sni.Entries[1].first, "sprite"); // the game's own layout keeps the spelling
    EXPECT_EQ(sni.Entries[1].second, (Entry{76, 2, 0x8001, 65535}));
    EXPECT_EQ(sni.Entries[0].second.ToString(), "Entry { Offset = 72, Length = 4, Flags = 1, Volume = 300 }");
    EXPECT_TRUE(sni.IsSound(sni.Entries[0].second));
    // The second entry starts at 76 and holds only the two bytes 9, 9.
    EXPECT_FALSE(sni.IsSound(sni.Entries[1].second)); // only 2 bytes left in the file
    EXPECT_EQ(sni.GetBytes(sni.Entries[1].second), (std::vector<std::uint8_t>{9, 9}));
}

TEST(Sni, AnimationsComeFromTheFirstEntryOfTheirName) {
    auto file = Qel::Tests::WriteSoundTable({{"BOOM", 1, 100, Qel::Tests::TinyWav()},
                                             {"SPIN", 0, 0, Dot(3)},
                                             {"BOOM", 0, 0, Dot(4)},
                                             {"SPIN", 0, 0, Dot(5)}});
    // The lookup takes the first entry with the name and does not go on to later duplicates, so a
    // sound under that name hides a later animation.
    Sni sni(file, 20);
    EXPECT_EQ(sni.GetAnimation("BOOM"), nullptr); // the first BOOM is a sound
    auto spin = sni.GetAnimation("SPIN");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->Name, "SPIN");
    // The animation's frame data starts 4 bytes after the entry's read offset.
    EXPECT_EQ(spin->Start, sni.Entries[1].second.Offset + 4);
    EXPECT_EQ(spin->GetFrame(0).Image->Pixels, (std::vector<std::uint8_t>{3}));
    EXPECT_NE(sni.GetAnimation("SPIN"), spin); // not cached
    EXPECT_EQ(sni.GetAnimation("spin"), nullptr);
    EXPECT_EQ(sni.GetAnimation("NONE"), nullptr);
}

TEST(Sni, OlderTablesAtByte4AreLookedUpInUpperCase) {
    auto file =
        Qel::Tests::WriteSoundTable({{"k_run", 0, 0, Dot(7)}, {"Shot", 0, 0, Qel::Tests::TinyWav()}}, 4);
    // Names from this layout are read in upper case, and lookups then match only the upper-case
    // spelling.
    Sni sni(file, 4);
    EXPECT_EQ(sni.Entries[0].first, "K_RUN");
    EXPECT_EQ(sni.Entries[1].first, "SHOT");
    ASSERT_NE(sni.GetAnimation("K_RUN"), nullptr);
    EXPECT_EQ(sni.GetAnimation("k_run"), nullptr);
    EXPECT_TRUE(sni.IsSound(sni.Entries[1].second));
}

TEST(Sni, RefusesEntriesOutsideTheFile) {
    auto file = Qel::Tests::WriteSoundTable({{"A", 0, 0, {1, 2, 3, 4}}});
    auto withOffset = [&](std::uint32_t stored) {
        auto bytes = file;
        ByteWriter w;
        w.U32(stored);
        // The first entry begins at 24, and its stored offset sits 16 bytes in, after the 12-byte
        // name, flags and volume; the length follows at 20.
        std::copy(w.Bytes().begin(), w.Bytes().end(), bytes.begin() + 24 + 16);
        return bytes;
    };
    auto withLength = [&](std::uint32_t length) {
        auto bytes = file;
        ByteWriter w;
        w.U32(length);
        std::copy(w.Bytes().begin(), w.Bytes().end(), bytes.begin() + 24 + 20);
        return bytes;
    };
    const auto size = static_cast<std::uint32_t>(file.size());
    // A stored size - 3 is read as size + 1, one byte past the end.
    EXPECT_THROW(Sni(withOffset(size - 3), 20), std::out_of_range);    // starts past the end
    EXPECT_THROW(Sni(withOffset(0xFFFFFFFF), 20), std::out_of_range);  // plus 4 passes 32 bits
    EXPECT_THROW(Sni(withLength(0x80000000u), 20), std::out_of_range); // negative as a length
    // A length one byte too long is accepted when the table is read, and fails only when the bytes
    // are fetched.
    Sni longer(withLength(5), 20);
    EXPECT_THROW(longer.GetBytes(longer.Entries[0].second), std::out_of_range);
    // A stored size - 4 is read as exactly the file's end; the entry is accepted but is not a
    // sound.
    Sni empty(withOffset(size - 4), 20);
    EXPECT_FALSE(empty.IsSound(empty.Entries[0].second));

    auto counted = file;
    // Byte 20 is the low byte of the entry count.
    counted[20] = 3; // three entries claimed, one stored
    EXPECT_THROW(Sni(counted, 20), std::out_of_range);
}

TEST(Sni, EveryPrefixReadsOrFailsOutOfRange) {
    auto file =
        Qel::Tests::WriteSoundTable({{"BOOM", 1, 100, Qel::Tests::TinyWav()}, {"SPIN", 0, 0, Dot(3)}});
    // Each prefix must either read fully or throw std::out_of_range; the sweep fails on any other
    // outcome.
    Qel::Tests::SweepPrefixes(file, [](const std::vector<std::uint8_t>& bytes) {
        Sni sni(bytes, 20);
        for (const auto& [name, entry] : sni.Entries) {
            sni.GetBytes(entry);
            if (auto animation = sni.GetAnimation(name)) animation->GetFrame(0);
        }
    });
}
