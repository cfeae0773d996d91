#include "game/tools/mods/ZipFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Errors.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/ZipFiles.h"

using namespace Qel;
using Engine::ZipEntry;
using Game::Mods::ModFileNotFound;
using Game::Mods::ZipFiles;
using Tests::CaptureErrors;
using Tests::TempDir;
using Tests::TextBytes;
using Tests::ZipBytes;
using Tests::ZipItem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Each logged error ends in a newline, so this counts error lines.
std::ptrdiff_t ErrorLines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

// The name stands for the archive's file name; errors use it whole, and Name() drops the .zip.
std::shared_ptr<ZipFiles> OpenBytes(const Bytes& bytes, const std::string& name = "mod.zip") {
    return ZipFiles::Open(name, std::make_shared<const Bytes>(bytes));
}

std::filesystem::path ZipFilesWriteZip(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    return dir.Write(name, bytes.data(), bytes.size());
}

// Returns the keys in the order Entries() yields them.
std::vector<std::string> ZipFilesKeys(const ZipFiles& zip) {
    std::vector<std::string> keys;
    for (const auto& [key, full] : zip.Entries()) keys.push_back(key);
    return keys;
}

// An entry that declares a size without holding the bytes; folder entries say "name/".
ZipItem Declared(std::string name, std::uint32_t size, std::uint32_t packed = 0) {
    // ZipItem fields used here are name, data, compressed flag, declared size and packed size.
    // Leaving the data empty lets a test declare sizes far beyond what it stores.
    return ZipItem{std::move(name), {}, false, size, packed};
}

// A byte pattern that depends on the seed, used as content that is not text.
Bytes Pattern(std::size_t n, int seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + i / 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return b;
}

} // namespace

TEST(ZipFiles, SafeNamesStayInsideTheMod) {
    struct Case {
        std::string name;
        bool safe;
    };
    // Refused: empty names, absolute paths, backslashes, colons, NUL, C0 and DEL controls, and C1
    // controls written in UTF-8. Also refused: empty, "." or ".." segments and a trailing slash.
    // Dots inside a segment, a leading dot, other UTF-8 and spaces are accepted.
    const Case cases[] = {
        {"", false},
        {"/etc/passwd", false},
        {"textures\\SKY.png", false},
        {"c:/x.png", false},
        {"a:b.png", false},
        {std::string("a\0b", 3), false},
        {"a\x01" "b", false},
        {"a\x1F", false},
        {"a\x7F", false},
        {"a\xC2\x80" "b", false}, // U+0080
        {"a\xC2\x9F", false},     // U+009F
        {"a//b.png", false},
        {"./a.png", false},
        {"a/./b.png", false},
        {"../a.png", false},
        {"textures/../../a.png", false},
        {"..", false},
        {"textures/", false},
        {"mod.txt", true},
        {"textures/LEVEL3/SKY.png", true},
        {"a..b/...", true},
        {".hidden", true},
        {"caf\xC3\xA9 \xC2\xA0.png", true}, // é and U+00A0 are no controls
        {"a b/c-d_e.glb", true},
    };
    // PrintToString shows embedded NUL and control bytes readably in a failure message.
    for (const Case& c : cases) EXPECT_EQ(ZipFiles::Safe(c.name), c.safe) << testing::PrintToString(c.name);
}

TEST(ZipFiles, TopFindsTheOneFolderHoldingModTxt) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string root;
    };
    // Top returns a prefix only when every entry lies under one top folder that holds mod.txt,
    // with case ignored. The prefix keeps the first entry's spelling; in every other case the root
    // is "".
    const Case cases[] = {
        {"mod.txt at the top", {"mod.txt", "textures/a.png"}, ""},
        {"one top folder with mod.txt", {"Pack/textures/A.png", "pack/MOD.TXT"}, "Pack/"},
        {"an extra file at the top", {"Pack/mod.txt", "Pack/textures/A.png", "readme.txt"}, ""},
        {"mod.txt at the top and in a folder", {"Pack/mod.txt", "mod.txt", "Pack/a.png"}, ""},
        {"one top folder without mod.txt", {"Pack/a.png", "Pack/b/mod.txt"}, ""},
        {"two top folders", {"A/mod.txt", "B/mod.txt"}, ""},
        {"no entries", {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<ZipEntry> entries;
        for (const std::string& n : c.names) entries.push_back({n, 1, 1});
        EXPECT_EQ(ZipFiles::Top(entries), c.root) << c.what;
    }
}

TEST(ZipFiles, RefusalChecksDeclaredSizeAndRatio) {
    struct Case {
        std::uint64_t size, packed;
        std::optional<std::string> reason;
    };
    // Above 1 MiB the size may be at most 100 times the packed size. 10485 × 100 = 1048500 is
    // under 1048577 and is refused, while 10486 × 100 = 1048600 passes. Above 256 MiB any entry is
    // refused, and the reason gives the size in whole MB.
    const Case cases[] = {
        {1048576, 1, std::nullopt}, // at most 1 MiB: any ratio
        {1048576, 0, std::nullopt},
        {1048577, 10000, "unpacks over 100 times its size"},
        {1048577, 10485, "unpacks over 100 times its size"},
        {1048577, 10486, std::nullopt},
        {268435456, 2684355, std::nullopt},
        {268435457, 268435457, "is 256 MB unpacked, over 256 MB"},
        {std::uint64_t{1} << 40, std::uint64_t{1} << 40, "is 1048576 MB unpacked, over 256 MB"},
        {268435456, ~std::uint64_t{0}, std::nullopt}, // a forged packed size cannot overflow the check
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZipFiles::Refusal({"a.bin", c.size, c.packed}), c.reason) << c.size << " packed to " << c.packed;
}

TEST(ZipFiles, IndexDropsUnsafeAndOversizedEntriesWithTheirLines) {
    CaptureErrors errors;
    // The four bad names are reported together as one count. The folder entry is dropped without
    // counting, and each oversized entry gets a line of its own.
    const auto zip = OpenBytes(ZipBytes({
                                   {"mod.txt", TextBytes("name=x\n")},
                                   {"../evil.txt", TextBytes("x")},
                                   {"a//b.png", TextBytes("x")},
                                   {"c:/x.png", TextBytes("x")},
                                   {"textures\\x.png", TextBytes("x")},
                                   {"../folder/", {}}, // a folder entry: dropped without counting
                                   Declared("big.bin", 268435457),
                                   Declared("bomb.bin", 1048577, 10000),
                                   Declared("fine.bin", 1048577, 10486),
                               }),
                               "drops.zip");
    ASSERT_TRUE(zip);
    // The mod's name is the given file name without .zip.
    EXPECT_EQ(zip->Name(), "drops");
    EXPECT_EQ(ZipFilesKeys(*zip), (std::vector<std::string>{"mod.txt", "fine.bin"}));
    EXPECT_EQ(errors.Text(), "Mod drops.zip: 4 entries outside the mod ignored\n"
                             "Mod drops.zip: big.bin is 256 MB unpacked, over 256 MB, ignored\n"
                             "Mod drops.zip: bomb.bin unpacks over 100 times its size, ignored\n");
    EXPECT_EQ(zip->Archive(), nullptr) << "the archive is closed after indexing";
}

TEST(ZipFiles, TotalUnpackedSizeIsCappedAt2048MiB) {
    // 2048 entries of 1 MiB each (two of them with one key), a folder entry declaring almost 4 GiB.
    std::vector<ZipItem> items;
    for (int i = 0; i < 2047; ++i) items.push_back(Declared("f" + std::to_string(i), 1048576));
    items.push_back(Declared("F0", 1048576)); // same key as "f0": the first stays, both count
    // A folder entry's declared size is left out of the total, or this one alone would pass the
    // cap.
    items.push_back(Declared("folder/", 0xFFFFFFFE));
    {
        CaptureErrors errors;
        const auto zip = OpenBytes(ZipBytes(items), "total.zip");
        // 2048 × 1048576 = 2147483648 bytes, counting both f0 and F0.
        ASSERT_TRUE(zip) << "exactly 2147483648 bytes are accepted";
        // F0 shares f0's key, so one of the 2048 files adds no entry.
        EXPECT_EQ(zip->Entries().size(), 2047u);
        EXPECT_EQ(*zip->Entries().find("F0"), "f0");
        EXPECT_EQ(errors.Text(), "");
    }
    // One more byte takes the total past the cap, and the whole archive is refused.
    items.push_back(Declared("one.more", 1));
    CaptureErrors errors;
    EXPECT_EQ(OpenBytes(ZipBytes(items), "total.zip"), nullptr);
    EXPECT_EQ(errors.Text(), "Mod total.zip: 2048 MB unpacked, over 2048 MB, ignored\n");
}

TEST(ZipFiles, EntryCountIsCappedAt100000) {
    {
        CaptureErrors errors;
        // Exactly 100000 entries are accepted; 100001 refuses the archive with one line.
        const auto zip = OpenBytes(Tests::ManyEntriesZip(100000), "many.zip");
        ASSERT_TRUE(zip);
        EXPECT_EQ(zip->Entries().size(), 100000u);
        EXPECT_TRUE(zip->Has("E099999"));
        EXPECT_EQ(errors.Text(), "");
    }
    CaptureErrors errors;
    EXPECT_EQ(OpenBytes(Tests::ManyEntriesZip(100001), "many.zip"), nullptr);
    EXPECT_EQ(errors.Text(), "Mod many.zip: over 100000 entries, ignored\n");
}

TEST(ZipFiles, FilesUnderTheTopFolderAreFoundIgnoringCase) {
    const Bytes png = Pattern(300, 1);
    // Every entry, the folder entry included, lies under Pack/ next to mod.txt, so Top strips
    // Pack/.
    const std::vector<ZipItem> items = {
        {"Pack/", {}},
        {"Pack/mod.txt", TextBytes("name=Pack\n")},
        {"Pack/textures/A.png", png, true},
        {"Pack/textures/LEVEL3/SKY.png", TextBytes("sky")},
        {"Pack/models/x.glb", TextBytes("glb")},
    };
    TempDir dir;
    const auto path = ZipFilesWriteZip(dir, "Pack.zip", ZipBytes(items));
    // Opened from a path: Name comes from the file name and ZipPath keeps the path.
    const auto zip = ZipFiles::Open(path);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->Name(), "Pack");
    EXPECT_EQ(zip->ZipPath(), path);
    EXPECT_TRUE(zip->Has("textures/a.PNG"));
    EXPECT_TRUE(zip->Has("MOD.TXT"));
    // Keys are stored without the top folder, and a folder is not a file.
    EXPECT_FALSE(zip->Has("Pack/textures/A.png"));
    EXPECT_FALSE(zip->Has("textures"));
    // List matches a folder prefix without case and only on whole segments, so "text" gives
    // nothing. It returns the stored spelling.
    EXPECT_EQ(zip->List("TEXTURES"), (std::vector<std::string>{"textures/A.png", "textures/LEVEL3/SKY.png"}));
    EXPECT_EQ(zip->List("textures/level3"), (std::vector<std::string>{"textures/LEVEL3/SKY.png"}));
    EXPECT_EQ(zip->List("text"), std::vector<std::string>{});
    // Where joins the archive path and the path as requested.
    EXPECT_EQ(zip->Where("textures/a.PNG"), path.string() + ":textures/a.PNG");
    EXPECT_EQ(zip->Read("textures/a.PNG"), png);
    EXPECT_EQ(zip->Read("models/X.GLB"), TextBytes("glb"));

    // One more file at the top: the archive's top is the root and nothing is under "textures".
    std::vector<ZipItem> more = items;
    // A file at the top means Top finds no single folder, so keys keep their Pack/ prefix.
    more.push_back({"readme.txt", TextBytes("hi")});
    const auto flat = OpenBytes(ZipBytes(more));
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->Has("textures/a.png"));
    EXPECT_TRUE(flat->Has("pack/textures/a.png"));
    EXPECT_TRUE(flat->List("textures").empty());
}

TEST(ZipFiles, ReadRefusesWhatIsMissingOrLargerThanDeclared) {
    const auto zip = OpenBytes(ZipBytes({
                                   {"mod.txt", TextBytes("name=x\n")},
                                   {"more.bin", TextBytes("0123456789"), false, 3u},
                                   {"more.def", TextBytes("0123456789"), true, 3u},
                                   {"less.bin", TextBytes("0123456789"), false, 20u},
                                   {"empty.bin", {}},
                               }),
                               "r.zip");
    ASSERT_TRUE(zip);
    try {
        zip->Read("missing.png");
        ADD_FAILURE() << "read";
    } catch (const ModFileNotFound& e) {
        // The message names the requested path, and Where gives the archive name with that path.
        EXPECT_STREQ(e.what(), "no missing.png");
        EXPECT_EQ(e.Where, "r.zip:missing.png");
    }
    EXPECT_THROW(zip->Read("textures"), Engine::IoError);
    for (const char* path : {"more.bin", "more.def"}) {
        try {
            zip->Read(path);
            ADD_FAILURE() << path << " read";
        } catch (const Engine::FormatError& e) {
            EXPECT_STREQ(e.what(), "unpacks larger than it declares") << path;
        }
    }
    // Data that ends before its declared size fails with the reader's own error.
    bool failed = false;
    try {
        zip->Read("less.bin");
    } catch (const Engine::IoError&) {
        failed = true;
    } catch (const Engine::FormatError&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    // An empty entry reads back as an empty vector.
    EXPECT_EQ(zip->Read("empty.bin"), Bytes{});
    EXPECT_EQ(zip->Read("MOD.txt"), TextBytes("name=x\n")) << "a failed read leaves the archive usable";
}

TEST(ZipFiles, ReadChecksTheArchiveAsItIsNow) {
    TempDir dir;
    const auto path = ZipFilesWriteZip(dir, "now.zip", ZipBytes({{"a.bin", TextBytes("aaaa")}, {"b.bin", TextBytes("bb")}}));
    const auto zip = ZipFiles::Open(path);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->Read("a.bin"), TextBytes("aaaa"));
    // Open leaves the archive closed; the first Read opens it and keeps it open.
    ASSERT_NE(zip->Archive(), nullptr) << "kept open after the first read";
    zip->Close();
    EXPECT_EQ(zip->Archive(), nullptr);

    // Replaced after indexing: an entry now declaring 256 MiB and more is refused, a missing
    // one is not found, and a missing archive is an I/O error.
    ZipFilesWriteZip(dir, "now.zip", ZipBytes({Declared("a.bin", 268435457)}));
    try {
        // Read applies Refusal to the entry as it is now declared, not to the size seen when
        // indexing.
        zip->Read("a.bin");
        ADD_FAILURE() << "read";
    } catch (const Engine::FormatError& e) {
        EXPECT_STREQ(e.what(), "is 256 MB unpacked, over 256 MB");
    }
    // b.bin is no longer in the replaced archive.
    EXPECT_THROW(zip->Read("b.bin"), ModFileNotFound);
    zip->Close();
    std::filesystem::remove(path);
    // With the file gone, reopening fails as an IoError.
    EXPECT_THROW(zip->Read("a.bin"), Engine::IoError);

    // Put back: a read after Close opens the archive again.
    ZipFilesWriteZip(dir, "now.zip", ZipBytes({{"a.bin", TextBytes("again")}}));
    // After Close, the next Read opens the file again and sees its new contents.
    EXPECT_EQ(zip->Read("a.bin"), TextBytes("again"));
}

TEST(ZipFiles, TwoThreadsReadOneArchive) {
    const Bytes a = Pattern(70000, 1), b = Pattern(50000, 2);
    // a.bin is compressed and b.bin is stored, so both read paths run at once.
    const auto zip = OpenBytes(ZipBytes({{"a.bin", a, true}, {"b.bin", b, false}}));
    ASSERT_TRUE(zip);
    int wrongA = 0, wrongB = 0;
    auto reader = [&](const char* path, const Bytes& expected, int& wrong) {
        for (int i = 0; i < 50; ++i) {
            if (zip->Read(path) != expected) ++wrong;
            // Each thread closes the shared archive after every tenth read, possibly while the
            // other thread is mid-read.
            if (i % 10 == 9) zip->Close();
        }
    };
    // std::cref and std::ref keep std::thread from copying the expected bytes and the per-thread
    // counters.
    std::thread first(reader, "a.bin", std::cref(a), std::ref(wrongA));
    std::thread second(reader, "b.bin", std::cref(b), std::ref(wrongB));
    first.join();
    second.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST(ZipFiles, OpenRefusesUnreadableArchivesWithOneLine) {
    TempDir dir;
    struct Case {
        const char* file;
        Bytes bytes;
        std::string line;
    };
    const Case cases[] = {
        {"text.zip", TextBytes("not a zip at all, only text"), "Mod text.zip: Not a zip archive\n"},
        {"empty.zip", {}, "Mod empty.zip: Not a zip archive\n"},
    };
    for (const Case& c : cases) {
        CaptureErrors errors;
        EXPECT_EQ(ZipFiles::Open(ZipFilesWriteZip(dir, c.file, c.bytes)), nullptr) << c.file;
        EXPECT_EQ(errors.Text(), c.line);
    }
    CaptureErrors errors;
    EXPECT_EQ(ZipFiles::Open(dir.Path() / "missing.zip"), nullptr);
    // The reason for a missing file comes from the open call, so only the prefix and the single
    // line are checked.
    EXPECT_TRUE(errors.Text().starts_with("Mod missing.zip: ")) << errors.Text();
    EXPECT_EQ(ErrorLines(errors.Text()), 1);
}

TEST(ZipFiles, EveryPrefixOfAnArchiveIsRefusedWithOneLineOrIndexed) {
    const Bytes whole = ZipBytes({
        {"Pack/mod.txt", TextBytes("name=Pack\npriority=2\n")},
        {"Pack/textures/A.png", Pattern(600, 3), true},
        {"Pack/textures/", {}},
        {"Pack/b.bin", TextBytes("bbbbbbbb")},
    });
    int indexed = 0;
    // Tries every length from 0 bytes up to the whole archive, which must index.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        CaptureErrors errors;
        const auto zip = OpenBytes(cut, "cut.zip");
        if (!zip) {
            EXPECT_EQ(ErrorLines(errors.Text()), 1) << n << " bytes";
            EXPECT_TRUE(errors.Text().starts_with("Mod cut.zip: ")) << errors.Text();
            continue;
        }
        ++indexed;
        for (const auto& [key, full] : zip->Entries()) {
            try {
                // Reads of an indexed prefix may fail only with IoError or FormatError; any other
                // exception fails the test.
                zip->Read(key);
            } catch (const Engine::IoError&) {
            } catch (const Engine::FormatError&) {
            }
        }
    }
    EXPECT_GE(indexed, 1) << "the whole archive is indexed";
}
