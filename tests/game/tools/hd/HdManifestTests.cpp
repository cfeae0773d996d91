/*
 * Tests loading and saving the HD texture manifest, a text file named manifest.txt in a folder,
 * and the equality of HdImage. Load gives no manifest when the file is missing or its format or
 * scale header is absent or unreadable, and throws IoError when the file cannot be read. Otherwise
 * it silently drops each entry line that does not parse or names an unsafe file. Save writes
 * headers, then entries in a fixed order, and loading the result gives back equal entries.
 */
#include "game/tools/hd/HdManifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/core/Errors.h"
#include "game/tools/hd/HdImage.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Game::HdTextures::HdImage;
using Game::HdTextures::HdManifest;
using Tests::TempDir;
using Entry = HdManifest::Entry;

namespace {

const std::string K1 = "0123456789abcdef", K2 = "fedcba9876543210";

// Writes the text as manifest.txt in a new temporary folder and loads that folder.
std::optional<HdManifest> LoadText(const std::string& text) {
    TempDir dir;
    dir.Write("manifest.txt", text);
    return HdManifest::Load(dir.Path());
}

} // namespace

// An entry line is key, level, name, width, height, frames and file, split by single spaces. A
// missing model line still loads, with an empty model; header names are case-sensitive. A bad
// entry costs only that entry: doubled spaces, = in a name, a negative or non-numeric number, a
// path with .., a leading slash or an empty component, or a key with upper case, the wrong length
// or a non-hex digit.
TEST(HdManifest, LoadReadsHeadersAndTrustedEntries) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::size_t> entries; // none: no manifest
        std::string model;
    };
    const std::string header = "format=1\nmodel=realesrgan-x4plus\nscale=4\n";
    const Case cases[] = {
        {"no model line", "format=1\nscale=2\n", 0, ""},
        {"no format", "model=m\nscale=2\n", std::nullopt, ""},
        {"no scale", "format=1\nmodel=m\n", std::nullopt, ""},
        {"Format is not format", "Format=1\nscale=2\n", std::nullopt, ""},
        {"scale does not read", "format=1\nscale=x\n", std::nullopt, ""},
        {"entries", header + K1 + " 3 SKY 64 32 1 textures/LEVEL3/SKY.png\n" + K2 + " 0 TITLE 600 360 2 images/TITLE.png\n", 2,
         "realesrgan-x4plus"},
        {"CR LF", "format=1\r\nmodel=m\r\nscale=2\r\n" + K1 + " 3 SKY 64 32 1 a.png\r\n", 1, "m"},
        {"two spaces", header + K1 + " 3  SKY 64 32 1 a.png\n", 0, "realesrgan-x4plus"},
        {"a name with =", header + K1 + " 3 SK=Y 64 32 1 a.png\n", 0, "realesrgan-x4plus"},
        {"negative or unreadable numbers", header + K1 + " -3 SKY 64 32 1 a.png\n" + K1 + " 3 SKY x 32 1 a.png\n", 0, "realesrgan-x4plus"},
        {"unsafe files", header + K1 + " 3 A 1 1 1 ../../x\n" + K1 + " 3 A 1 1 1 /etc/x\n" + K1 + " 3 A 1 1 1 a//b\n", 0,
         "realesrgan-x4plus"},
        {"bad keys", header + "0123456789ABCDEF 3 A 1 1 1 a.png\n0123 3 A 1 1 1 a.png\n0123456789abcdeg 3 A 1 1 1 a.png\n", 0,
         "realesrgan-x4plus"},
    };
    for (const Case& c : cases) {
        const std::optional<HdManifest> m = LoadText(c.text);
        ASSERT_EQ(m.has_value(), c.entries.has_value()) << c.what;
        if (!m) continue;
        EXPECT_EQ(m->Entries.size(), *c.entries) << c.what;
        EXPECT_EQ(m->Model, c.model) << c.what;
    }
    // Two lines with key K1 leave one entry, the later line's.
    const auto later = LoadText(header + K1 + " 3 SKY 64 32 1 a.png\n" + K1 + " 4 WALL 8 8 1 b.png\n");
    ASSERT_TRUE(later);
    ASSERT_EQ(later->Entries.size(), 1u);
    EXPECT_EQ(later->Entries.at(K1), (Entry{K1, 4, "WALL", 8, 8, 1, "b.png"})) << "a later entry replaces an earlier one";
    EXPECT_EQ(later->Scale, 4);

    TempDir dir;
    EXPECT_EQ(HdManifest::Load(dir.Path()), std::nullopt);
    // A folder named manifest.txt cannot be read as a file, which must raise an error, not count
    // as no manifest.
    dir.MakeDir("manifest.txt");
    EXPECT_THROW(HdManifest::Load(dir.Path()), Engine::IoError) << "a manifest that cannot be read";
}

// Entries are set in the order K2, K1, yet the file must list a/SKY.png before images/TITLE.png.
TEST(HdManifest, SaveWritesSortedByFileAndLoadsBackEqual) {
    HdManifest m;
    m.Model = "realesr-animevideov3";
    m.Scale = 2;
    m.Entries.set(K2, {K2, 0, "TITLE", 600, 360, 2, "images/TITLE.png"});
    m.Entries.set(K1, {K1, 3, "SKY", 64, 32, 1, "a/SKY.png"});
    TempDir dir;
    m.Save(dir.Path());
    // Save must leave no manifest.txt.tmp behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "manifest.txt.tmp"));
    std::ifstream in(dir.Path() / "manifest.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "format=1\nmodel=realesr-animevideov3\nscale=2\n" + K1 + " 3 SKY 64 32 1 a/SKY.png\n" + K2 +
                        " 0 TITLE 600 360 2 images/TITLE.png\n");
    const auto back = HdManifest::Load(dir.Path());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Entries.at(K1), m.Entries.at(K1));
    EXPECT_EQ(back->Entries.at(K2), m.Entries.at(K2));
    EXPECT_EQ(back->Model, m.Model);
    // Saving into a folder that does not exist throws, and the manifest saved before still loads
    // with both entries.
    EXPECT_THROW(m.Save(dir.Path() / "missing"), Engine::IoError);
    EXPECT_EQ(HdManifest::Load(dir.Path())->Entries.size(), 2u) << "a failed save leaves the manifest";
    EXPECT_EQ(m.Entries.at(K1).ToString(), "Entry { Key = " + K1 + ", Level = 3, Name = SKY, Width = 64, Height = 32, Frames = 1, File = a/SKY.png }");
}

// Every prefix of a file mixing CR LF and LF endings, from empty to whole, must load with at most
// two entries or give no manifest, and none may throw.
TEST(HdManifest, EveryPrefixOfAFileLoadsOrIsNoManifest) {
    const std::string whole = "format=1\r\nmodel=m\r\nscale=2\r\n" + K1 + " 3 SKY 64 32 1 a.png\r\n" + K2 + " 0 T 1 1 1 b.png\n";
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const auto m = LoadText(whole.substr(0, n));
        if (m) {
            EXPECT_LE(m->Entries.size(), 2u);
        }
    }
    EXPECT_EQ(LoadText(whole)->Entries.size(), 2u);
}

// Equality compares the shared byte pointer, so a copy is equal but the same 16 bytes in another
// vector are not; ToString shows only the byte count.
TEST(HdImage, ComparesItsBytesByIdentity) {
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(16, 7);
    const HdImage a{2, 2, 1, bytes};
    const HdImage copy = a;
    EXPECT_EQ(a, copy);
    EXPECT_NE(a, (HdImage{2, 2, 1, std::make_shared<const std::vector<std::uint8_t>>(16, 7)}));
    EXPECT_EQ(a.ToString(), "HdImage { Width = 2, Height = 2, Frames = 1, Rgba = Byte[16] }");
}
