/*
 * Checks how TextureExport turns level textures and the player's sprite animations into HdSource
 * records for upscaling. It covers expanding one paletted frame into RGBA, finding a texture by
 * name across archives, collecting one source per texture and palette for a synthetic level 3, and
 * taking Vuzo's animations from the level before the sprite archive. TextureExportLevel3 builds
 * the synthetic game, then loads its data, level 3 and that level's CMI file in member order, so
 * each test starts from the same level.
 */
#include "game/tools/hd/TextureExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "formats/CaseInsensitivePath.h"
#include "game/play/player/VuzoSprite.h"
#include "game/tools/hd/HdKey.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel::Game::HdTextures;
using Qel::Formats::Palette;
using Qel::Formats::SpriteAnimation;
using Qel::Formats::Texture;
using Qel::Formats::TextureArchive;
using Qel::Game::Level::LevelData;
using Qel::Tests::SpriteFrame;

namespace {

// Members initialise in declaration order: Data reads Game's root, and both Level and Cmi read
// through Data. Reordering the fields would break this.
struct TextureExportLevel3 {
    Qel::Tests::SyntheticGame Game;
    Qel::Formats::QelData Data{Game.Root().string()};
    LevelData Level{Data, 3};
    Qel::Formats::Cmi Cmi{Qel::Engine::ReadAllBytes(
        Qel::Formats::CaseInsensitivePath::Resolve(Data.Root, "TRAVERSE/LEVEL3/LEVEL3.CMI"))};
};

std::vector<std::string> NamesOf(const std::vector<HdSource>& sources) {
    std::vector<std::string> names;
    for (const HdSource& s : sources) names.push_back(s.Name);
    return names;
}

// Pixels hold one palette index per pixel, w * h per frame, with frames one after another.
std::shared_ptr<Texture> TextureExportPlain(std::vector<std::uint8_t> pixels, int w, int h, int frames = 1) {
    auto t = std::make_shared<Texture>();
    t->Width = w, t->Height = h, t->Frames = frames, t->Pixels = std::move(pixels);
    return t;
}

} // namespace

TEST(TextureExport, FrameExpandsOneFrameThroughThePalette) {
    Palette palette;
    // Index 5's alpha is 0 in the palette, yet the expected output is 255. Index 7's alpha 9 also
    // becomes 255, so Frame makes nonzero indices opaque whatever alpha the palette holds.
    palette.Rgba[5 * 4 + 0] = 50, palette.Rgba[5 * 4 + 1] = 60, palette.Rgba[5 * 4 + 2] = 70; // its alpha 0
    palette.Rgba[7 * 4 + 0] = 1, palette.Rgba[7 * 4 + 3] = 9;
    palette.Rgba[3] = 255; // index 0 stays transparent black whatever the palette holds
    const auto t = TextureExportPlain({0, 5, 7, 0}, 2, 1, 2);
    // Frame 0 is the pixels {0, 5}, which give transparent black and then (50, 60, 70, 255). Frame
    // 1 is {7, 0}.
    EXPECT_EQ(TextureExport::Frame(*t, palette, 0), (std::vector<std::uint8_t>{0, 0, 0, 0, 50, 60, 70, 255}));
    EXPECT_EQ(TextureExport::Frame(*t, palette, 1), (std::vector<std::uint8_t>{1, 0, 0, 255, 0, 0, 0, 0}));
    EXPECT_THROW(TextureExport::Frame(*t, palette, 2), std::out_of_range);
    // Frame 1 of a 2 x 1 texture needs bytes 2 and 3, but only three bytes exist, so it is refused
    // like frame 2 above.
    EXPECT_THROW(TextureExport::Frame(*TextureExportPlain({1, 2, 3}, 2, 1, 2), palette, 1), std::out_of_range); // pixels cut short
}

TEST(TextureExport, FindTakesTheFirstArchiveThatHasTheName) {
    TextureArchive first, second;
    const auto a = TextureExportPlain({1}, 1, 1), b = TextureExportPlain({2}, 1, 1), c = TextureExportPlain({3}, 1, 1);
    first.Textures.set("X", a);
    first.Colours.set("PAINT", 4);
    second.Textures.set("X", b);
    second.Textures.set("Y", c);
    const std::vector<const TextureArchive*> archives{&first, &second};
    // The first archive wins for X, while Y is found only in the second. PAINT is in Colours, not
    // Textures, so it is no match.
    EXPECT_EQ(TextureExport::Find("X", archives), a);
    EXPECT_EQ(TextureExport::Find("Y", archives), c);
    EXPECT_EQ(TextureExport::Find("PAINT", archives), nullptr); // a flat colour
    EXPECT_EQ(TextureExport::Find("x", archives), nullptr);     // names are exact
}

TEST(TextureExport, CollectGivesOneSourcePerTextureAndPalette) {
    TextureExportLevel3 level;
    const std::vector<HdSource> sources = TextureExport::Collect(level.Level, level.Cmi);
    // ROOM1 with its corridor and the extra world XROOM1 share ROOM1's colours; ROOM2 has its
    // own, so the level's WALL and LAVA come twice.
    EXPECT_EQ(NamesOf(sources),
              (std::vector<std::string>{"F1_0", "F1_1", "WALL", "LAVA", "F2_0", "F2_1", "WALL", "LAVA"}));
    std::set<std::string> keys;
    for (const HdSource& s : sources) {
        EXPECT_EQ(s.Level, 3);
        EXPECT_EQ(s.Alpha, HdAlpha::Hard);
        EXPECT_EQ(s.Kind, Qel::Game::Mods::ModImages::Kind::Textures);
        EXPECT_EQ(s.Key, HdKey::Of(*s.Texture, *s.Palette));
        keys.insert(s.Key);
    }
    // Equal texture and palette give equal keys, so this checks that no source repeats.
    EXPECT_EQ(keys.size(), sources.size());
    ASSERT_EQ(sources.size(), 8u);
    // sources[2] is the first WALL and sources[6] the second. Each carries the palette of its own
    // arena.
    EXPECT_EQ(*sources[2].Palette, level.Level.PaletteOf(*level.Level.Arenas[0]));
    EXPECT_EQ(*sources[6].Palette, level.Level.PaletteOf(*level.Level.ArenaNamed("ROOM2")));
    // LAVA stays one source with all three frames.
    EXPECT_EQ(sources[3].Texture->Frames, 3); // every frame of the animated texture
}

TEST(TextureExport, VuzoTakesHisLevelAnimationsFromTheLevelAndTheRestFromTheArchive) {
    TextureExportLevel3 level;
    const SpriteFrame a{4, 4, 2, 3, std::vector<std::uint8_t>(16, 20)};
    SpriteFrame b = a, c = a, e = a;
    // b differs from a in a single pixel, while c and e are each a new flat colour.
    b.Pixels[5] = 0, c.Pixels.assign(16, 30), e.Pixels.assign(16, 40);
    Qel::Formats::Bni sprites(Qel::Tests::WriteArchive({{"K_STILL", Qel::Tests::SpriteAnimationEntry({a, b})},
                                                        {"K_SLIP", Qel::Tests::SpriteAnimationEntry({c})},
                                                        {"K_SURF", Qel::Tests::SpriteAnimationEntry({c})}},
                                                       12));
    // The level's K_SLIP: its first frame is K_STILL's first, so only its second is new.
    const auto slip = std::make_shared<SpriteAnimation>(
        "K_SLIP", Qel::Formats::ShareBytes(Qel::Tests::SpriteAnimationBytes({a, e})), 0);
    std::vector<std::string> asked;
    // The lookup records every name asked and supplies only K_SLIP. Every other name falls back to
    // the archive.
    const auto lookup = [&](const std::string& name) -> std::shared_ptr<SpriteAnimation> {
        asked.push_back(name);
        return name == "K_SLIP" ? slip : nullptr;
    };
    const std::vector<HdSource> sources = TextureExport::Vuzo(level.Level, sprites, lookup);

    // K_SURF is not in the level, so the archive's serves; the archive's K_SLIP is not used.
    std::vector<std::string> names = NamesOf(sources);
    // K_SURF_0 holds c, the same frame as the archive's K_SLIP, which is not used, so K_SURF_0
    // counts as new.
    EXPECT_EQ(names, (std::vector<std::string>{"K_STILL_0", "K_STILL_1", "K_SLIP_1", "K_SURF_0"}));
    for (const HdSource& s : sources) {
        EXPECT_EQ(s.Alpha, HdAlpha::Soft);
        EXPECT_EQ(*s.Palette, level.Level.Dti.Palette);
        EXPECT_EQ(s.Key, HdKey::Of(*s.Texture, *s.Palette));
    }
    // Sorting both lists checks that the lookup was asked exactly once for each name in
    // VuzoSprite::SniList, duplicates included, in any order.
    std::sort(asked.begin(), asked.end());
    std::vector<std::string> own(Qel::Game::Player::VuzoSprite::SniList.begin(),
                                 Qel::Game::Player::VuzoSprite::SniList.end());
    std::sort(own.begin(), own.end());
    EXPECT_EQ(asked, own);
}
