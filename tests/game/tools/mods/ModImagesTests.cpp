/*
 * Drives ModImages over in-memory mods, and one zip, to pin how a replacement image is chosen for
 * a texture or image name. Open indexes each source per kind into top, level and content-key maps
 * and decodes the current level's folders at once, caching every result, failures included. Find
 * walks the mods in the given order, decodes other files on first use, records found names in Used
 * and reports each unusable file once. FirstFile and Prefetch make the same choice without, or
 * ahead of, Find, and Load and Premultiply turn one PNG into premultiplied RGBA.
 */
#include "game/tools/mods/ModImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/Palette.h"
#include "formats/Png.h"
#include "formats/Texture.h"
#include "game/tools/hd/HdKey.h"
#include "game/tools/mods/ZipFiles.h"
#include "tests/fixtures/MemoryMod.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/ZipFiles.h"

using namespace Qel;
using Formats::Palette;
using Formats::Png;
using Formats::Texture;
using Game::HdTextures::HdImage;
using Game::HdTextures::HdKey;
using Game::Mods::ModFile;
using Game::Mods::ModFiles;
using Game::Mods::ModImages;
using Tests::CaptureErrors;
using Tests::MemoryMod;
using Tests::PngOf;
using Bytes = std::vector<std::uint8_t>;
using Kind = ModImages::Kind;

namespace {

// A paletted texture of square frames stacked vertically, filled with a repeating 0 to 6 pattern.
// Frame count and size change its HD content key, while, as the OTHER case shows, its name does
// not.
Texture Wall(std::string name = "WALL", std::int32_t frames = 1, std::int32_t size = 32) {
    Texture t;
    t.Name = std::move(name);
    t.Width = size;
    t.Height = size;
    t.Frames = frames;
    t.Pixels.resize(static_cast<std::size_t>(size * size * frames));
    for (std::size_t i = 0; i < t.Pixels.size(); ++i) t.Pixels[i] = static_cast<std::uint8_t>(i % 7);
    return t;
}

Palette ModImagesColours() {
    Palette p;
    // Entry i gets i * 3, cut to a byte.
    for (std::size_t i = 0; i < p.Rgba.size(); ++i) p.Rgba[i] = static_cast<std::uint8_t>(i * 3);
    return p;
}

// A mod of (path, bytes) files in that order.
using Files = std::vector<std::pair<std::string, Bytes>>;

// Files are added in list order, which decides the case where two paths differ only in letter
// case.
std::shared_ptr<MemoryMod> ModOf(const std::string& name, const Files& files) {
    auto mod = MemoryMod::Make(name);
    for (const auto& [path, bytes] : files) mod->Add(path, bytes);
    return mod;
}

std::vector<std::shared_ptr<ModFiles>> Sources(const std::vector<std::shared_ptr<MemoryMod>>& mods) {
    return {mods.begin(), mods.end()};
}

// The seed PngOf gave the image's first pixel: which file the image came from.
int SeedOf(const HdImage& image) { return image.Rgba && !image.Rgba->empty() ? (*image.Rgba)[0] : -1; }

// A PNG cut in half, and what decoding it says.
const std::string DamagedSays = "PNG chunk past the end";
Bytes Damaged() {
    Bytes png = PngOf(32, 32, 1);
    png.resize(png.size() / 2);
    return png;
}

} // namespace

TEST(ModImages, FindsTheReplacementInTheOrderOfModsAndSources) {
    const Palette palette = ModImagesColours();
    const std::string key = HdKey::Of(Wall(), palette);
    const std::string key4 = HdKey::Of(Wall("WALL", 4), palette);

    struct Case {
        const char* What;
        // Whole mods, highest first; each becomes a MemoryMod named a, b and so on.
        std::vector<Files> Mods;
        // The current level given to Open; nullopt means no level folder is searched.
        std::optional<std::int32_t> Level;
        std::string Name;
        // Frame count of the texture asked for; a strip must hold exactly that many frame heights.
        std::int32_t Frames;
        int Seed;              // of the file that answers; -1 for none
        std::int32_t Height;   // of one frame of the answer
        std::string Said = ""; // the whole error stream
    };
    const std::vector<Case> cases = {
        {"the level file in its level",
         {{{"textures/WALL.png", PngOf(32, 32, 1)}, {"textures/LEVEL3/WALL.png", PngOf(32, 32, 2)}}}, 3, "WALL", 1, 2, 32},
        {"the top file in another level",
         {{{"textures/WALL.png", PngOf(32, 32, 1)}, {"textures/LEVEL3/WALL.png", PngOf(32, 32, 2)}}}, 4, "WALL", 1, 1, 32},
        {"no level file without a level",
         {{{"textures/LEVEL3/WALL.png", PngOf(32, 32, 2)}, {"textures/WALL.png", PngOf(32, 32, 1)}}}, std::nullopt,
         "WALL", 1, 1, 32},
        {"letter case ignored",
         {{{"Textures/level3/wall.PNG", PngOf(32, 32, 2)}}}, 3, "WALL", 1, 2, 32},
        {"a higher mod's top file over a lower mod's level file",
         {{{"textures/WALL.png", PngOf(32, 32, 1)}}, {{"textures/LEVEL3/WALL.png", PngOf(32, 32, 2)}}}, 3, "WALL", 1, 1,
         32},
        {"an HD file of another level by content",
         {{{"textures/LEVEL3/WALL.png", PngOf(32, 32, 2)}, {"textures/LEVEL5/WALL@" + key + ".png", PngOf(64, 64, 3)}}},
         3, "WALL", 1, 3, 64},
        {"an HD file for a texture of any name",
         {{{"textures/hd/x/STONE@" + key + ".png", PngOf(64, 64, 3)}}}, 3, "OTHER", 1, 3, 64},
        {"an HD key ignores case",
         {{{"textures/WALL@" + Engine::ToUpperAscii(key) + ".png", PngOf(64, 64, 3)}}}, std::nullopt, "WALL", 1, 3,
         64},
        {"an HD file of other content",
         {{{"textures/WALL@0123456789abcdef.png", PngOf(64, 64, 3)}}}, 3, "WALL", 1, -1, 0},
        {"a strip of 4 frames",
         {{{"textures/WALL.png", PngOf(32, 128, 4)}}}, 3, "WALL", 4, 4, 32},
        {"an HD strip of 4 frames",
         {{{"textures/W@" + key4 + ".png", PngOf(64, 256, 4)}}}, 3, "WALL", 4, 4, 64},
        {"a strip of the wrong height, then the next mod",
         {{{"textures/WALL.png", PngOf(32, 130, 4)}}, {{"textures/WALL.png", PngOf(32, 128, 5)}}}, 3, "WALL", 4, 5, 32,
         "Mod image mem:a/textures/WALL.png: 130 rows aren't 4 frames\n"},
        {"a level strip of the wrong height, then the top file",
         {{{"textures/LEVEL3/WALL.png", PngOf(32, 130, 4)}, {"textures/WALL.png", PngOf(32, 128, 5)}}}, 3, "WALL", 4, 5,
         32, "Mod image mem:a/textures/LEVEL3/WALL.png: 130 rows aren't 4 frames\n"},
        {"an unusable strip hides the frame files beside it",
         {{{"textures/WALL.png", PngOf(32, 130, 4)},
           {"textures/WALL_0.png", PngOf(32, 32, 10)},
           {"textures/WALL_1.png", PngOf(32, 32, 11)},
           {"textures/WALL_2.png", PngOf(32, 32, 12)},
           {"textures/WALL_3.png", PngOf(32, 32, 13)}}},
         3, "WALL", 4, -1, 0, "Mod image mem:a/textures/WALL.png: 130 rows aren't 4 frames\n"},
        {"frame files",
         {{{"textures/WALL_3.png", PngOf(32, 32, 13)},
           {"textures/WALL_1.png", PngOf(32, 32, 11)},
           {"textures/WALL_0.png", PngOf(32, 32, 10)},
           {"textures/WALL_2.png", PngOf(32, 32, 12)}}},
         3, "WALL", 4, 10, 32},
        {"frame files with one missing, then the next mod",
         {{{"textures/WALL_0.png", PngOf(32, 32, 10)},
           {"textures/WALL_1.png", PngOf(32, 32, 11)},
           {"textures/WALL_3.png", PngOf(32, 32, 13)}},
          {{"textures/WALL.png", PngOf(32, 128, 5)}}},
         3, "WALL", 4, 5, 32},
        {"frame files of different sizes",
         {{{"textures/WALL_0.png", PngOf(32, 32, 10)}, {"textures/WALL_1.png", PngOf(32, 16, 11)}}}, 3, "WALL", 2, -1, 0,
         "Mod image WALL: frames of different sizes\n"},
        {"a 1-frame texture ignores NAME_0",
         {{{"textures/WALL_0.png", PngOf(32, 32, 10)}}}, 3, "WALL", 1, -1, 0},
        {"other sub-folders and other files ignored",
         {{{"textures/old/WALL.png", PngOf(32, 32, 1)},
           {"textures/LEVEL4/WALL.png", PngOf(32, 32, 2)},
           {"textures/WALL.bmp", PngOf(32, 32, 3)},
           {"textures/WALL.png.txt", PngOf(32, 32, 4)},
           {"images/WALL.png", PngOf(32, 32, 5)},
           {"WALL.png", PngOf(32, 32, 6)}}},
         3, "WALL", 1, -1, 0},
        {"the first of two files of one name",
         {{{"textures/wall.png", PngOf(32, 32, 1)}, {"textures/WALL.PNG", PngOf(32, 32, 2)}}}, 3, "WALL", 1, 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::shared_ptr<MemoryMod>> mods;
        // Mods get one-letter names in order, which is where mem:a in the expected error lines
        // comes from.
        for (std::size_t i = 0; i < c.Mods.size(); ++i) mods.push_back(ModOf(std::string(1, static_cast<char>('a' + i)), c.Mods[i]));
        CaptureErrors errors;
        auto images = ModImages::Open(Sources(mods), c.Level);
        // A NAME.png of H rows serves F frames only when H divides by F: 128 rows give 4 frames of
        // 32, while 130 rows are reported and the search moves on. Frame files NAME_0 to
        // NAME_{F-1} count only for F above 1 when the mod has no NAME.png. They need every frame
        // present and all at one size: a gap moves on silently, and a size mismatch is reported
        // under the texture name.
        const std::optional<HdImage> found = images->Find(Kind::Textures, c.Name, Wall(c.Name, c.Frames), palette);
        EXPECT_EQ(errors.Text(), c.Said);
        // An absent or refused answer leaves Used empty; only found names are recorded.
        if (c.Seed < 0) {
            EXPECT_FALSE(found) << found->ToString();
            EXPECT_TRUE(images->Used().empty());
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(SeedOf(*found), c.Seed);
        EXPECT_EQ(found->Frames, c.Frames);
        // Height is per frame: the 32 by 128 strip reports 32.
        EXPECT_EQ(found->Height, c.Height);
        // Rgba holds every frame's RGBA bytes: a 4-frame 32 by 32 answer has 32 * 32 * 4 * 4 =
        // 16384.
        EXPECT_EQ(found->Width * found->Height * found->Frames * 4, static_cast<std::int32_t>(found->Rgba->size()));
        EXPECT_EQ(images->Used(), std::vector<std::string>{c.Name});
    }
}

TEST(ModImages, FrameFilesAreJoinedInFrameOrder) {
    auto mod = ModOf("a", {{"textures/WALL_1.png", PngOf(2, 2, 11)}, {"textures/WALL_0.png", PngOf(2, 2, 10)}});
    auto images = ModImages::Open({mod}, 3);
    const auto found = images->Find(Kind::Textures, "WALL", Wall("WALL", 2, 2), ModImagesColours());
    ASSERT_TRUE(found);
    Bytes expected = Png::Decode(PngOf(2, 2, 10)).Rgba;
    const Bytes second = Png::Decode(PngOf(2, 2, 11)).Rgba;
    // Expected pixels are frame 0's decoded RGBA followed by frame 1's. WALL_1 is added first, so
    // the order must come from the frame number.
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(*found->Rgba, expected);
    EXPECT_EQ((std::pair{found->Width, found->Height}), (std::pair{2, 2}));
}

TEST(ModImages, KeepsTheKindsApart) {
    auto mod = ModOf("a", {{"images/HEAD.png", PngOf(8, 8, 1)}, {"textures/WALL.png", PngOf(8, 8, 2)}});
    auto images = ModImages::Open({mod}, std::nullopt);
    const Texture head = Wall("HEAD", 1, 8);
    // Kind::Textures searches only textures/ and Kind::Images only images/, so a name in one
    // folder is invisible to the other kind.
    EXPECT_FALSE(images->Find(Kind::Textures, "HEAD", head, ModImagesColours()));
    EXPECT_FALSE(images->Find(Kind::Images, "WALL", head, ModImagesColours()));
    const auto found = images->Find(Kind::Images, "HEAD", head, ModImagesColours());
    ASSERT_TRUE(found);
    EXPECT_EQ(SeedOf(*found), 1);
}

TEST(ModImages, IndexesEachModAndKind) {
    auto mod = ModOf("a", {{"textures/WALL.png", PngOf(4, 4)},
                           {"textures/LEVEL3/FLOOR.png", PngOf(4, 4)},
                           {"textures/LEVEL3/X@abc.png", PngOf(4, 4)},
                           {"textures/deep/er/Y@DEF@1.png", PngOf(4, 4)},
                           {"images/LEVEL3/PANEL.png", PngOf(4, 4)}});
    auto images = ModImages::Open({mod, nullptr}, 3);
    // Mods holds one kind-keyed index per remaining source.
    ASSERT_EQ(images->Mods.size(), 1u) << "a missing source is passed over";
    const auto keys = [](const ModImages::FileMap& map) {
        std::vector<std::string> out;
        for (const auto& [k, file] : map) out.push_back(k + "=" + file.Path);
        return out;
    };
    const ModImages::Index& textures = images->Mods[0].at(Kind::Textures);
    // Top holds files straight in textures and Level those in the current level's folder, both
    // keyed by name without extension.
    EXPECT_EQ(keys(textures.Top), std::vector<std::string>{"WALL=textures/WALL.png"});
    EXPECT_EQ(keys(textures.Level), std::vector<std::string>{"FLOOR=textures/LEVEL3/FLOOR.png"});
    EXPECT_EQ(keys(textures.ByKey),
              (std::vector<std::string>{"abc=textures/LEVEL3/X@abc.png", "DEF@1=textures/deep/er/Y@DEF@1.png"}));
    const ModImages::Index& pictures = images->Mods[0].at(Kind::Images);
    EXPECT_EQ(keys(pictures.Level), std::vector<std::string>{"PANEL=images/LEVEL3/PANEL.png"});
    EXPECT_TRUE(pictures.Top.empty());

    // The level's own folders are decoded while opening, the rest is not.
    EXPECT_EQ(mod->Reads("textures/LEVEL3/FLOOR.png"), 1);
    EXPECT_EQ(mod->Reads("textures/LEVEL3/X@abc.png"), 1);
    EXPECT_EQ(mod->Reads("images/LEVEL3/PANEL.png"), 1);
    EXPECT_EQ(mod->TotalReads(), 3);
    // The cache holds one entry per decoded (source, path) pair.
    EXPECT_EQ(images->Cache.size(), 3u);
}

TEST(ModImages, LevelFolderNamesTheLevel) {
    // The folder is LEVEL followed by the number in decimal, unpadded.
    EXPECT_EQ(ModImages::LevelFolder(3), "LEVEL3");
    EXPECT_EQ(ModImages::LevelFolder(12), "LEVEL12");
}

TEST(ModImages, PremultipliesColourByAlpha) {
    struct Case {
        Bytes In, Out;
    };
    // Each colour channel becomes channel * alpha / 255, rounded to nearest, with alpha kept. 200
    // at alpha 128 gives 100.39, so 100; 128 at alpha 1 gives 0.50, so 1; 1 at alpha 1 gives
    // 0.004, so 0.
    const std::vector<Case> cases = {
        {{200, 100, 50, 128}, {100, 50, 25, 128}},
        {{255, 255, 255, 0}, {0, 0, 0, 0}},
        {{200, 100, 50, 255}, {200, 100, 50, 255}},
        {{255, 1, 2, 254}, {254, 1, 2, 254}}, // rounded to nearest
        {{255, 128, 1, 1}, {1, 1, 0, 1}},
        {{10, 20, 30, 128, 10, 20, 30, 255}, {5, 10, 15, 128, 10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        Bytes pixels = c.In;
        // Premultiply works in place, four bytes per pixel, over every pixel in the buffer.
        ModImages::Premultiply(pixels);
        EXPECT_EQ(pixels, c.Out);
    }
}

TEST(ModImages, LoadGivesPremultipliedPixels) {
    Bytes rgba = {200, 100, 50, 128, 1, 2, 3, 255};
    auto mod = ModOf("a", {{"textures/A.png", Png::Encode(rgba, 2, 1, true)}});
    // Load decodes one file named by a ModFile and premultiplies it: the first pixel, 200 100 50
    // at alpha 128, comes back 100 50 25, and the opaque second is unchanged.
    const ModImages::Image image = ModImages::Load({mod, "textures/A.png"});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Rgba, (Bytes{100, 50, 25, 128, 1, 2, 3, 255}));
}

TEST(ModImages, UsedHoldsEachFoundNameOnceInOrder) {
    auto mod = ModOf("a", {{"textures/WALL.png", PngOf(32, 32, 1)}, {"textures/FLOOR.png", PngOf(32, 32, 2)}});
    auto images = ModImages::Open({mod}, 3);
    const Palette palette = ModImagesColours();
    EXPECT_FALSE(images->Find(Kind::Textures, "ROOF", Wall("ROOF"), palette));
    EXPECT_TRUE(images->Used().empty());
    // Repeated finds of WALL add it to Used only once.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(images->Find(Kind::Textures, "WALL", Wall(), palette));
    EXPECT_TRUE(images->Find(Kind::Textures, "FLOOR", Wall("FLOOR"), palette));
    EXPECT_TRUE(images->Find(Kind::Textures, "wall", Wall("wall"), palette)) << "the files ignore case";
    EXPECT_FALSE(images->Find(Kind::Textures, "ROOF", Wall("ROOF"), palette));
    // Used keeps first-found order and compares names exactly, so wall is a second entry. It maps
    // to the same file, which the cache serves without a second read.
    EXPECT_EQ(images->Used(), (std::vector<std::string>{"WALL", "FLOOR", "wall"})) << "names compare exactly";
    EXPECT_EQ(mod->Reads("textures/WALL.png"), 1) << "decoded once on first use";
}

TEST(ModImages, AnUnusableFileIsSaidOnceAndPassedOver) {
    auto mod = ModOf("a", {{"textures/LEVEL3/WALL.png", Damaged()}, {"textures/WALL.png", PngOf(32, 32, 5)}});
    // Unreadable makes reading that path fail with the given message; its result takes Add, so the
    // two calls chain.
    mod->Unreadable("textures/LEVEL3/FLOOR.png", "disk on fire").Add("textures/FLOOR.png", PngOf(32, 32, 6));
    CaptureErrors errors;
    auto images = ModImages::Open({mod}, 3);
    const std::string opened = errors.Text();
    // Open decodes the LEVEL3 files, so both failures are said while opening.
    EXPECT_EQ(opened, "Mod image mem:a/textures/LEVEL3/WALL.png: " + DamagedSays + "\n"
                      "Mod image mem:a/textures/LEVEL3/FLOOR.png: disk on fire\n");
    EXPECT_EQ(images->Cache.size(), 2u);
    // A failed decode is cached as nullptr, which keeps it from being read or reported again; Find
    // then falls through to the top folder file.
    EXPECT_EQ(images->Cache.at({mod, "textures/LEVEL3/WALL.png"}), nullptr);

    for (int i = 0; i < 2; ++i) {
        const auto wall = images->Find(Kind::Textures, "WALL", Wall(), ModImagesColours());
        ASSERT_TRUE(wall);
        EXPECT_EQ(SeedOf(*wall), 5);
        const auto floor = images->Find(Kind::Textures, "FLOOR", Wall("FLOOR"), ModImagesColours());
        ASSERT_TRUE(floor);
        EXPECT_EQ(SeedOf(*floor), 6);
    }
    EXPECT_EQ(errors.Text(), opened) << "nothing said again";
    EXPECT_EQ(mod->Reads("textures/LEVEL3/WALL.png"), 1);
    EXPECT_EQ(mod->Reads("textures/LEVEL3/FLOOR.png"), 1);

    // A file decoded on first use fails just as once.
    auto later = ModOf("b", {{"textures/WALL.png", Bytes{1, 2, 3}}});
    auto other = ModImages::Open({later}, 3);
    CaptureErrors again;
    EXPECT_FALSE(other->Find(Kind::Textures, "WALL", Wall(), ModImagesColours()));
    EXPECT_FALSE(other->Find(Kind::Textures, "WALL", Wall(), ModImagesColours()));
    // Bytes that are no PNG at all are reported on the first Find, and the cached failure keeps
    // the second Find quiet.
    EXPECT_EQ(again.Text(), "Mod image mem:b/textures/WALL.png: Not a PNG\n");
    EXPECT_EQ(later->Reads("textures/WALL.png"), 1);
}

TEST(ModImages, FirstFileDecodesNothing) {
    const Palette palette = ModImagesColours();
    const std::string key = HdKey::Of(Wall(), palette);
    auto high = ModOf("a", {{"textures/FLOOR.png", PngOf(4, 4)}});
    auto low = ModOf("b", {{"textures/WALL.png", PngOf(4, 4)},
                           {"textures/LEVEL3/WALL.png", PngOf(4, 4)},
                           {"textures/LEVEL9/S@" + key + ".png", PngOf(4, 4)},
                           {"textures/LEVEL3/ROOF.png", PngOf(4, 4)},
                           {"textures/ROOF.png", PngOf(4, 4)},
                           {"textures/DOOR.png", PngOf(4, 4)},
                           {"textures/PIPE_0.png", PngOf(4, 4)},
                           {"images/LAMP.png", PngOf(4, 4)}});
    auto images = ModImages::Open({high, low}, 3);
    const int opened = low->TotalReads();
    // FirstFile names the file Find would try first for a texture without decoding anything; the
    // result's source name and path are printed here.
    const auto path = [&](std::string name, const Texture& texture) {
        const auto file = images->FirstFile(name, texture, palette);
        return file ? file->Source->Name() + ":" + file->Path : std::string("none");
    };
    // The LEVEL9 HD file wins because its key matches Wall(), even though LEVEL9 is not the
    // current level.
    EXPECT_EQ(path("WALL", Wall()), "b:textures/LEVEL9/S@" + key + ".png");
    // The HD key belongs to the 1-frame WALL pixels, so ROOF falls to its level file, which beats
    // the top ROOF.png.
    EXPECT_EQ(path("ROOF", Wall("ROOF", 2)), "b:textures/LEVEL3/ROOF.png");
    EXPECT_EQ(path("DOOR", Wall("DOOR", 2)), "b:textures/DOOR.png");
    // FLOOR comes from the higher mod a, yet a is never read.
    EXPECT_EQ(path("FLOOR", Wall("FLOOR", 2)), "a:textures/FLOOR.png");
    EXPECT_EQ(path("PIPE", Wall("PIPE", 1, 16)), "none") << "frame files are no first file";
    EXPECT_EQ(path("LAMP", Wall("LAMP", 2)), "none") << "textures only";
    // Only Open's level-folder decodes touched low; FirstFile itself read nothing.
    EXPECT_EQ(low->TotalReads(), opened);
    EXPECT_EQ(high->TotalReads(), 0);
}

TEST(ModImages, PrefetchDecodesEachFirstFileOnce) {
    auto mod = ModOf("a", {{"textures/WALL.png", PngOf(4, 4, 1)},
                           {"textures/FLOOR.png", PngOf(4, 4, 2)},
                           {"textures/LEVEL3/DOOR.png", PngOf(4, 4, 3)},
                           {"textures/ROOF.png", Damaged()}});
    auto images = ModImages::Open({mod}, 3);
    const Texture wall = Wall(), floor = Wall("FLOOR"), door = Wall("DOOR"), roof = Wall("ROOF"), none = Wall("NONE");
    CaptureErrors errors;
    // The list repeats WALL, names a texture no mod has and passes a null texture; none of these
    // adds a decode or an error of its own.
    images->Prefetch({{"WALL", &wall}, {"FLOOR", &floor}, {"WALL", &wall}, {"DOOR", &door}, {"ROOF", &roof},
                      {"NONE", &none}, {"NULL", nullptr}},
                     ModImagesColours());
    EXPECT_EQ(mod->Reads("textures/WALL.png"), 1);
    EXPECT_EQ(mod->Reads("textures/FLOOR.png"), 1);
    EXPECT_EQ(mod->Reads("textures/LEVEL3/DOOR.png"), 1) << "decoded by Open already";
    EXPECT_EQ(mod->Reads("textures/ROOF.png"), 1);
    // Four entries: WALL, FLOOR and ROOF from Prefetch plus DOOR from Open, ROOF's failure among
    // them.
    EXPECT_EQ(images->Cache.size(), 4u);
    EXPECT_NE(images->Cache.at({mod, "textures/WALL.png"}), nullptr);
    EXPECT_EQ(errors.Text(), "Mod image mem:a/textures/ROOF.png: " + DamagedSays + "\n");

    // A second Prefetch and a Find over prefetched files read nothing new.
    images->Prefetch({{"WALL", &wall}, {"ROOF", &roof}}, ModImagesColours());
    EXPECT_TRUE(images->Find(Kind::Textures, "FLOOR", floor, ModImagesColours()));
    EXPECT_EQ(mod->TotalReads(), 4) << "nothing decoded twice";
    EXPECT_EQ(images->Used(), std::vector<std::string>{"FLOOR"}) << "prefetching finds nothing";
}

TEST(ModImages, ParallelDecodingCachesWhatASerialRunDoes) {
    Files files;
    std::vector<Tests::ZipItem> items;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "textures/LEVEL3/T" + std::to_string(i) + ".png";
        // T17 is damaged; the others vary in width, 8 to 12, and in seed, so each decode differs.
        Bytes png = i == 17 ? Damaged() : PngOf(8 + i % 5, 8, i, static_cast<std::uint8_t>(100 + i));
        files.emplace_back(path, png);
        items.push_back({path, png, i % 2 == 0, std::nullopt, std::nullopt});
    }
    auto memory = ModOf("mem", files);
    // The same 40 files packed into a zip and opened from shared bytes.
    auto zip = Game::Mods::ZipFiles::Open("zipped.zip", std::make_shared<const Bytes>(Tests::ZipBytes(items)));
    ASSERT_NE(zip, nullptr);

    for (const std::shared_ptr<ModFiles>& source : std::vector<std::shared_ptr<ModFiles>>{memory, zip}) {
        SCOPED_TRACE(source->Name());
        CaptureErrors errors;
        // Open decodes all 40 LEVEL3 files up front. Each cached result, T17's nullptr included,
        // must match a fresh serial Load of the same file.
        auto images = ModImages::Open({source}, 3);
        ASSERT_EQ(images->Cache.size(), files.size());
        for (const auto& [path, bytes] : files) {
            const ModFile file{source, path};
            const ModImages::Image serial = ModImages::Load(file);
            const ModImages::Image& parallel = images->Cache.at(file);
            ASSERT_EQ(parallel == nullptr, serial == nullptr) << path;
            if (serial) {
                EXPECT_EQ(*parallel, *serial) << path;
            }
        }
        const std::string line = "Mod image " + source->Where("textures/LEVEL3/T17.png") +
                                 ": " + DamagedSays + "\n";
        EXPECT_EQ(errors.Text(), line + line) << "once by Open and once by the serial load";
    }
}
