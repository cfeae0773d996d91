/*
 * Pins how ModInfo turns a mod's mod.txt into its fields. Text decodes raw bytes to UTF-8 by the
 * byte order mark, Parse reads key=value lines over folder-based defaults and Format writes them
 * back. Load reads the file from a FolderFiles or ZipFiles source and falls back to the defaults
 * when the file is missing or unreadable.
 */
#include "game/tools/mods/ModInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/tools/mods/FolderFiles.h"
#include "game/tools/mods/ZipFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/ZipFiles.h"

using namespace Qel;
using Game::Mods::ModInfo;
using Tests::CaptureErrors;
using Tests::TextBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Counts error lines by their newlines.
std::ptrdiff_t ModInfoLines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

ModInfo Info(std::string folder, std::string name, std::string author, std::string version, std::string description,
             std::int32_t priority) {
    return ModInfo{std::move(folder), std::move(name), std::move(author), std::move(version), std::move(description),
                   priority};
}

// Writes a byte order mark, then each UTF-16 code unit in the chosen byte order; characters beyond
// 16 bits already sit in a u16string as surrogate pairs.
Bytes Utf16(const std::u16string& text, bool bigEndian) {
    Bytes out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char16_t u : text) {
        const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace

TEST(ModInfo, ParseReadsTheKnownKeys) {
    struct Case {
        const char* what;
        std::string text;
        ModInfo expected;
    };
    // Keys and values are trimmed and keys ignore case. # starts a comment even after spaces, and
    // a line without = is skipped. The value is everything after the first =, and a later key
    // replaces an earlier one. CR before LF is dropped. Unknown keys, folder among them, are
    // ignored. An empty or absent name becomes the folder. Priority must be a whole int32 with an
    // optional sign; anything else, such as 1.5, abc or 99999999999, leaves 0.
    const Case cases[] = {
        {"empty", "", Info("sky", "sky", "", "", "", 0)},
        {"all keys", "name=Sharper sky\nauthor=Ann\nversion=1.2\ndescription=Sky and walls\npriority=7\n",
         Info("sky", "Sharper sky", "Ann", "1.2", "Sky and walls", 7)},
        {"spaces around =", "  Name = My Mod  \n", Info("sky", "My Mod", "", "", "", 0)},
        {"a comment", "#priority=9\n  # name = x\n", Info("sky", "sky", "", "", "", 0)},
        {"a line without =", "abc\npriority=2", Info("sky", "sky", "", "", "", 2)},
        {"priority abc", "priority=abc", Info("sky", "sky", "", "", "", 0)},
        {"priority out of range", "priority=99999999999", Info("sky", "sky", "", "", "", 0)},
        {"priority with spaces and sign", "priority= -3 ", Info("sky", "sky", "", "", "", -3)},
        {"priority 1.5", "priority=1.5", Info("sky", "sky", "", "", "", 0)},
        {"empty name", "name=\n", Info("sky", "sky", "", "", "", 0)},
        {"= in the value", "description=a=b", Info("sky", "sky", "", "", "a=b", 0)},
        {"keys ignore case, the later wins", "NAME=first\nname=second\nPriority=4", Info("sky", "second", "", "", "", 4)},
        {"CR LF and unknown keys", "name=Sky\r\nfolder=other\r\ncolour=red\r\n", Info("sky", "Sky", "", "", "", 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(ModInfo::Parse("sky", c.text), c.expected) << c.what;
}

TEST(ModInfo, FormatWritesFiveLinesThatReadBack) {
    const ModInfo info = Info("hd", "HD textures", "Generator", "2", "Upscaled x4", -100);
    // Format writes the five keys in this fixed order, and Parse of that text gives the same
    // ModInfo back.
    EXPECT_EQ(info.Format(), "name=HD textures\nauthor=Generator\nversion=2\ndescription=Upscaled x4\npriority=-100\n");
    EXPECT_EQ(ModInfo::Parse("hd", info.Format()), info);
    EXPECT_EQ(info.ToString(),
              "ModInfo { Folder = hd, Name = HD textures, Author = Generator, Version = 2, Description = Upscaled x4, "
              "Priority = -100 }");
}

TEST(ModInfo, TextDecodesByTheByteOrderMark) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    // Bad input never fails. Malformed UTF-8, a lone surrogate, a code point beyond the Unicode
    // range and a trailing partial unit each become one replacement sequence. A UTF-8 mark is
    // dropped. The UTF-32 LE mark begins with the UTF-16 LE mark, so it must be told apart by the
    // two zero bytes after it.
    const Case cases[] = {
        {"plain UTF-8", TextBytes("name=Caf\xC3\xA9"), "name=Caf\xC3\xA9"},
        {"UTF-8 mark", TextBytes("\xEF\xBB\xBFname=x"), "name=x"},
        {"malformed UTF-8", Bytes{'a', 0xFF, 'b', 0xC3}, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"UTF-16 LE", Utf16(u"name=\u00DCber\n", false), "name=\xC3\x9C" "ber\n"},
        {"UTF-16 BE with a pair", Utf16(u"n=\U0001F600", true), "n=\xF0\x9F\x98\x80"},
        {"UTF-16 lone surrogate and odd byte", [] { Bytes b = Utf16(u"a\xD800" "b", false); b.push_back('c'); return b; }(),
         "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"UTF-32 LE", Bytes{0xFF, 0xFE, 0, 0, 'x', 0, 0, 0, 0xAC, 0x20, 0, 0}, "x\xE2\x82\xAC"},
        {"UTF-32 BE out of range and cut", Bytes{0, 0, 0xFE, 0xFF, 0, 0x11, 0, 0, 0, 0, 0, 'y', 0}, "\xEF\xBF\xBDy\xEF\xBF\xBD"},
        {"empty", Bytes{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ModInfo::Text(c.bytes), c.text) << c.what;
    // A UTF-16 file reads as its text does.
    EXPECT_EQ(ModInfo::Parse("x", ModInfo::Text(Utf16(u"name = Wide\r\npriority=3\r\n", false))),
              Info("x", "Wide", "", "", "", 3));
}

TEST(ModInfo, EveryPrefixOfAFileDecodesAndParses) {
    const Bytes whole = Utf16(u"name=Wide \U0001F600\r\npriority=12\r\ndescription=a=b\r\n", true);
    // Cutting the bytes anywhere, even mid code unit or mid surrogate pair, must still decode and
    // parse, and the folder always comes through.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        const ModInfo info = ModInfo::Parse("x", ModInfo::Text(cut));
        EXPECT_EQ(info.Folder, "x");
    }
    // The whole file's CR LF lines still give the priority.
    EXPECT_EQ(ModInfo::Parse("x", ModInfo::Text(whole)).Priority, 12);
}

TEST(ModInfo, LoadGivesDefaultsWhenTheFileIsMissingOrUnreadable) {
    Tests::TempDir dir;
    dir.Write("plain/MOD.TXT", "name=Plain\npriority=3\n");
    dir.MakeDir("bare/textures");
    Game::Mods::FolderFiles plain(dir.Path() / "plain"), bare(dir.Path() / "bare");
    CaptureErrors errors;
    // MOD.TXT is found ignoring case.
    EXPECT_EQ(ModInfo::Load(plain), Info("plain", "Plain", "", "", "", 3));
    // A mod with no mod.txt at all is not an error; the defaults come back silently.
    EXPECT_EQ(ModInfo::Load(bare), Info("bare", "bare", "", "", "", 0));
    EXPECT_EQ(errors.Text(), "");

    // A mod.txt whose stored bytes fail their checksum.
    Bytes bytes = Tests::ZipBytes({{"mod.txt", TextBytes("name=Broken\n")}});
    bytes[30 + 7] ^= 0x20; // the entry's data follows the 30-byte local header and its name
    const auto zip = Game::Mods::ZipFiles::Open("broken.zip", std::make_shared<const Bytes>(bytes));
    ASSERT_TRUE(zip);
    // The checksum failure is reported, yet Load still returns the defaults, with the folder taken
    // from broken.zip without its extension.
    EXPECT_EQ(ModInfo::Load(*zip), Info("broken", "broken", "", "", "", 0));
    EXPECT_TRUE(errors.Text().starts_with("Mod broken: ")) << errors.Text();
    // Exactly one error line is written.
    EXPECT_EQ(ModInfoLines(errors.Text()), 1);
}
