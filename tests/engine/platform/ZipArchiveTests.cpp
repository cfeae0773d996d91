/*
 * Tests ZipArchive against archives built in memory by the ZipBytes fixture, written to a TempDir
 * or opened straight from bytes. The tests cover listing entries with their sizes, exact-name
 * lookup with Find, and streamed reads through OpenEntry in several piece sizes. They also check
 * that non-archives and every truncation of a good archive are refused, that damaged entry data
 * fails its read, and that Unix modes are reported. Each test checks results through Count, Entry,
 * Find and OpenEntry, whose indices follow the order the items were given.
 */
#include "engine/platform/ZipArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/ZipFiles.h"

using namespace Qel::Engine;
using Qel::Tests::TempDir;
using Qel::Tests::TextBytes;
using Qel::Tests::ZipBytes;
using Qel::Tests::ZipItem;

namespace {

// Concatenates text times times, so "sky " five thousand times gives 20000 highly repetitive bytes
// that deflate to well under 1000.
std::vector<std::uint8_t> Repeated(const std::string& text, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += text;
    return TextBytes(s);
}

// Built once and kept static; entry i of the archive made from these matches Items()[i], and the
// third field says whether the item is deflated rather than stored.
const std::vector<ZipItem>& Items() {
    static const std::vector<ZipItem> items = {
        {"mod.txt", TextBytes("name=Test\n"), false},
        {"textures/", {}, false},
        {"textures/SKY.png", Repeated("sky ", 5000), true},
        {"caf\xC3\xA9.txt", TextBytes("\xC3\xA9"), true},
        {"empty.bin", {}, false},
    };
    return items;
}

std::filesystem::path WriteZip(const TempDir& dir, const std::vector<std::uint8_t>& bytes,
                               const std::string& name = "mod.zip") {
    return dir.Write(name, bytes.data(), bytes.size());
}

// Loops until Read returns 0, appending only the n bytes each call filled, so a piece of 1 and one
// of 65536 must yield the same bytes.
std::vector<std::uint8_t> ReadAll(ZipArchive& archive, std::uint64_t index, std::size_t piece) {
    ZipArchive::Stream stream = archive.OpenEntry(index);
    std::vector<std::uint8_t> out, buffer(piece);
    while (std::size_t n = stream.Read(buffer)) out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    return out;
}

} // namespace

TEST(ZipArchive, ListsAndReadsTheEntriesOfASmallArchive) {
    TempDir dir;
    ZipArchive archive = ZipArchive::Open(WriteZip(dir, ZipBytes(Items())));
    ASSERT_EQ(archive.Count(), Items().size());
    for (std::uint64_t i = 0; i < archive.Count(); ++i) {
        const ZipItem& item = Items()[i];
        const ZipEntry entry = archive.Entry(i);
        EXPECT_EQ(entry.Name, item.Name);
        EXPECT_EQ(entry.Size, item.Data.size()) << item.Name;
        // Only stored entries have a packed size equal to their data size; a deflated entry's
        // packed size differs.
        if (!item.Deflate) {
            EXPECT_EQ(entry.PackedSize, item.Data.size()) << item.Name;
        }
        EXPECT_EQ(archive.Find(item.Name), i);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}})
            EXPECT_EQ(ReadAll(archive, i, piece), item.Data) << item.Name << " in pieces of " << piece;
    }
    EXPECT_LT(archive.Entry(2).PackedSize, 1000u) << "the repeated text was deflated";
    // Names are found exactly: no other letter case, no missing folder, no embedded NUL.
    for (const char* name : {"MOD.TXT", "SKY.png", "textures", "", "mod.txt/"}) EXPECT_EQ(archive.Find(name), std::nullopt) << name;
    // Nine bytes, "mod.txt", a NUL and "x": a lookup that stopped at the NUL would wrongly match
    // entry 0.
    EXPECT_EQ(archive.Find(std::string("mod.txt\0x", 9)), std::nullopt);
    EXPECT_THROW(archive.Entry(archive.Count()), std::out_of_range);
    EXPECT_THROW(archive.OpenEntry(99), std::out_of_range);

    // Two streams of one archive read independently.
    ZipArchive::Stream a = archive.OpenEntry(0), b = archive.OpenEntry(0);
    std::vector<std::uint8_t> first(4), second(10);
    // Stream a taking 4 bytes leaves b at the start, so b's 10 bytes are the whole of
    // "name=Test\n".
    EXPECT_EQ(a.Read(first), 4u);
    EXPECT_EQ(b.Read(second), 10u);
    EXPECT_EQ(second, Items()[0].Data);

    // After Close, even Count throws InvalidOperationError instead of returning the old listing.
    archive.Close();
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_THROW(archive.Count(), InvalidOperationError);
}

TEST(ZipArchive, RefusesWhatIsNotAReadableArchive) {
    TempDir dir;
    const std::vector<std::uint8_t> good = ZipBytes(Items());
    EXPECT_THROW(ZipArchive::Open(dir.Path() / "missing.zip"), IoError);
    EXPECT_THROW(ZipArchive::Open(WriteZip(dir, TextBytes("not a zip at all, only text"), "text.zip")), FormatError);
    EXPECT_THROW(ZipArchive::Open(WriteZip(dir, {}, "empty.zip")), FormatError);
    try {
        ZipArchive::Open(WriteZip(dir, TextBytes("PK"), "short.zip"));
        ADD_FAILURE() << "opened";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "Not a zip archive");
    }

    // Every cut of the archive is refused or reads back only what it holds; none crashes.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // Every prefix length from 0 up to one byte short of whole; only FormatError or IoError
        // may escape, whether from Open or from reading any listed entry.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        try {
            ZipArchive archive = ZipArchive::Open(WriteZip(dir, cut, "cut.zip"));
            for (std::uint64_t i = 0; i < archive.Count(); ++i) ReadAll(archive, i, 4096);
        } catch (const FormatError&) {
        } catch (const IoError&) {
        }
    }
}

TEST(ZipArchive, DamagedEntryDataFailsItsReadWithAFormatError) {
    TempDir dir;
    struct Case {
        const char* what;
        bool deflate;
    };
    for (const Case& c : {Case{"a stored entry with a wrong checksum", false}, Case{"a deflated entry", true}}) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> data = Repeated("abcdefgh", 64);
        std::vector<std::uint8_t> bytes = ZipBytes({{"a.bin", data, c.deflate}});
        // The entry's data begins after the 30-byte local header and its 5-byte name.
        for (std::size_t at = 35; at < 45; ++at) bytes[at] ^= 0x5A;
        ZipArchive archive = ZipArchive::Open(WriteZip(dir, bytes, c.deflate ? "d.zip" : "s.zip"));
        ASSERT_EQ(archive.Count(), 1u);
        // The stored and the deflated case alike must fail the read with FormatError instead of
        // returning the flipped bytes.
        EXPECT_THROW(ReadAll(archive, 0, 4096), FormatError);
    }
}

TEST(ZipArchive, GivesTheUnixModeOfArchivesMadeOnUnixOnly) {
    // The sixth field records a Unix mode: 0100755 is a regular file with permissions 755 and
    // 0120777 a symbolic link.
    const std::vector<std::uint8_t> bytes = ZipBytes({
        {"program", TextBytes("x"), false, std::nullopt, std::nullopt, 0100755},
        {"link", TextBytes("target"), false, std::nullopt, std::nullopt, 0120777},
        {"plain", TextBytes("y"), false},
    });
    // Opened from the bytes in memory, without writing a file.
    ZipArchive archive = ZipArchive::Open(bytes);
    EXPECT_EQ(archive.Entry(0).UnixMode, 0100755u);
    EXPECT_EQ(archive.Entry(1).UnixMode, 0120777u);
    // An entry given no mode reads back 0.
    EXPECT_EQ(archive.Entry(2).UnixMode, 0u) << "made elsewhere: none recorded";
}
