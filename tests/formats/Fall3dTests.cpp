/*
 * Tests reading haze layers and pickup name lists from named entries of an archive indexed by
 * ArchiveIndex::Read. FromEntries writes the entries with the fixture writer and wraps the index
 * in Fall3d. Each test then asks for entries by name and checks the decoded bytes, out_of_range on
 * overruns and truncation, and KeyNotFoundError for a missing haze entry.
 */
#include "formats/Fall3d.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Errors.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/Truncation.h"

using namespace Qel::Formats;
using Qel::Tests::ByteWriter;

namespace {

Fall3d FromEntries(const std::vector<Qel::Tests::ArchiveEntry>& entries) {
    // The same 12 goes to the writer and to Read, so the index is parsed with the value the
    // archive was written with.
    return Fall3d(ArchiveIndex::Read(Qel::Tests::WriteArchive(entries, 12), 12));
}

} // namespace

TEST(Fall3d, HazeRowsWithGapsAndASpillIntoTheNextRow) {
    // Laid by hand: 4 unread bytes, then row 0: n 1 (bytes 1..4), gap 2, m 1 (bytes 5..8);
    // row 1: n 0, gap 149, m 2 (8 bytes from 596, 4 of them spilling into row 2); row 2 and
    // the rest empty.
    ByteWriter w;
    // The leading word is skipped by the reader; its 0xFF bytes would show up in the layer if it
    // were read.
    w.U32(0xFFFFFFFF);
    w.U32(1).U8(1).U8(2).U8(3).U8(4).U32(2).U32(1).U8(5).U8(6).U8(7).U8(8);
    w.U32(0).U32(149).U32(2).U32(0x44332211).U32(0x88776655);
    for (int row = 2; row < 180; ++row)
        w.U32(0).U32(0).U32(0);
    auto fall = FromEntries({{"HAZE1", w.Take()}});
    auto layer = fall.Haze("HAZE1");
    // 108000 is 180 rows of 600 bytes; the writer pads out to 180 rows.
    ASSERT_EQ(layer.size(), 108000u);
    std::vector<std::uint8_t> expected(108000, 0);
    for (int i = 0; i < 4; ++i)
        expected[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 + i);
    for (int i = 0; i < 4; ++i)
        expected[static_cast<std::size_t>(12 + i)] = static_cast<std::uint8_t>(5 + i);
    for (int i = 0; i < 8; ++i)
        expected[static_cast<std::size_t>(600 + 596 + i)] = static_cast<std::uint8_t>(0x11 * (i + 1));
    EXPECT_EQ(layer, expected);
}

TEST(Fall3d, HazeRowRunningPastTheLayerOrTheFileFails) {
    std::vector<Qel::Tests::HazeRow> rows(180);
    rows[179].Gap = 149;
    rows[179].Right.assign(8, 1); // 4 bytes past the last row
    // SHORT claims one word in its first row but ends right after the counts, so the read runs out
    // of file.
    auto fall = FromEntries({{"SPILL", Qel::Tests::HazeEntry(rows)}, {"SHORT", {0, 0, 0, 0, 1, 0, 0, 0}}});
    EXPECT_THROW(fall.Haze("SPILL"), std::out_of_range);
    EXPECT_THROW(fall.Haze("SHORT"), std::out_of_range);
    EXPECT_THROW(fall.Haze("NONE"), Qel::Engine::KeyNotFoundError);

    rows[179].Right.assign(4, 1); // ends exactly at the layer's end
    auto exact = FromEntries({{"EXACT", Qel::Tests::HazeEntry(rows)}}).Haze("EXACT");
    EXPECT_EQ(exact[107999], 1);
}

TEST(Fall3d, PickupsReadWholeNamesUpToAnEmptyOne) {
    // 40 bytes hold three whole names and 4 bytes that are not a name.
    ByteWriter full;
    full.Name("GUN", 12).Name("AMMO", 12).Name("CHUTE12345678", 12).Name("XYZ", 4);
    ByteWriter stopped;
    stopped.Name("GUN", 12).Zeros(12).Name("AMMO", 12);
    auto fall = FromEntries({{"FULL", full.Take()}, {"STOP", stopped.Take()}});
    // Each name is a 12-byte field, so the 13-character name comes back cut to 12, and the 4
    // leftover bytes form no name.
    EXPECT_EQ(fall.Pickups("FULL"), (std::vector<std::string>{"GUN", "AMMO", "CHUTE1234567"}));
    // An all-zero field ends the list, and AMMO after it is not returned.
    EXPECT_EQ(fall.Pickups("STOP"), (std::vector<std::string>{"GUN"}));
    // A missing pickup entry gives an empty list, unlike a missing haze entry, which throws.
    EXPECT_TRUE(fall.Pickups("NONE").empty());
}

TEST(Fall3d, EveryPrefixReadsOrFailsOutOfRange) {
    std::vector<Qel::Tests::HazeRow> rows(3);
    rows[0] = {{1, 2, 3, 4}, 3, {5, 6, 7, 8}};
    rows[2] = {{}, 10, {9, 9, 9, 9, 9, 9, 9, 9}};
    auto file = Qel::Tests::WriteArchive(
        {{"PICKUPS", Qel::Tests::PickupEntry({"A", "B"})}, {"HAZE", Qel::Tests::HazeEntry(rows)}}, 12);
    // Runs both reads on every truncation of the archive; each must either succeed or fail with
    // out_of_range.
    Qel::Tests::SweepPrefixes(file, [](const std::vector<std::uint8_t>& bytes) {
        Fall3d fall(ArchiveIndex::Read(bytes, 12));
        fall.Pickups("PICKUPS");
        fall.Haze("HAZE");
    });
}
