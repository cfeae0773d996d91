/*
 * Tests CanvasExport, which turns the game's 2D images into HdSource entries. Level gives a
 * level's HUD, sniper and bomber images, each name once, under the level's palette. Menus gives,
 * in a fixed order, the options background, the loading pictures, the fall's HUD images once per
 * FALLP palette, and optionally the font atlases. PaletteAt reads a 768-byte RGB palette at an
 * offset in a byte buffer and throws std::out_of_range when that does not fit. Every source is
 * expected to be Soft, of kind Images, and keyed by the content of its texture and palette.
 */
#include "game/tools/mods/CanvasExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "formats/ArchiveIndex.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Font.h"
#include "game/play/hud/BomberOverlay.h"
#include "game/play/hud/FontView.h"
#include "game/play/hud/HudView.h"
#include "game/play/hud/SniperOverlay.h"
#include "game/tools/hd/HdKey.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel;
using Game::HdTextures::HdSource;
using Game::Mods::CanvasExport;
namespace fs = std::filesystem;

namespace {

using Named = std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>>;

// The synthetic campaign and its data. Write replaces a game file atomically so a test can remove
// or shorten inputs.
struct CanvasCampaign {
    Tests::SyntheticGame Game{Tests::SyntheticGameSize::Campaign()};
    Formats::QelData Data{Game.Root().string()};

    Formats::Bni Sprites() const {
        return Formats::Bni(
            Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(Data.Root, "TRAVERSE/TRAVSPRT.BNI")));
    }
    void Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        Engine::WriteFileAtomic(Game.Root() / relative, bytes);
    }
};

std::vector<std::string> CanvasNamesOf(const std::vector<HdSource>& sources) {
    std::vector<std::string> names;
    for (const HdSource& s : sources)
        names.push_back(s.Name);
    return names;
}

std::vector<std::string> CanvasNamesOf(const Named& images) {
    std::vector<std::string> names;
    for (const auto& [name, texture] : images)
        names.push_back(name);
    return names;
}

// Every source as the canvas export makes them: Soft, of kind Images, keyed by its content.
void ExpectCanvasSources(const std::vector<HdSource>& sources, std::int32_t level) {
    for (const HdSource& s : sources) {
        // An ASSERT failure here returns only from this helper, so the remaining sources go
        // unchecked but the test goes on.
        ASSERT_TRUE(s.Texture && s.Palette) << s.Name;
        EXPECT_EQ(s.Level, level) << s.Name;
        EXPECT_EQ(s.Alpha, Game::HdTextures::HdAlpha::Soft) << s.Name;
        EXPECT_EQ(s.Kind, Game::Mods::ModImages::Kind::Images) << s.Name;
        // The key is computed from texture and palette content, so equal pixels under equal
        // colours share a key.
        EXPECT_EQ(s.Key, Game::HdTextures::HdKey::Of(*s.Texture, *s.Palette)) << s.Name;
    }
}

// Builds a 256-entry RGB table by calling colour for each index and channel. The function-pointer
// parameter accepts only captureless lambdas.
std::vector<std::uint8_t> CanvasExportRgb(int (*colour)(int i, int channel)) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(static_cast<std::uint8_t>(colour(i, c)));
    return rgb;
}

} // namespace

TEST(CanvasExport, LevelGivesTheHudAndOverlayImagesInTheLevelsPalette) {
    const CanvasCampaign game;
    Game::Level::LevelData level(game.Data, 4);
    Formats::Bni sprites = game.Sprites();
    const std::vector<HdSource> sources = CanvasExport::Level(level, sprites);

    // An image two displays share (the digits, the cross) is listed once.
    std::vector<std::string> expected = CanvasNamesOf(Game::Hud::HudView::Images(sprites));
    // Builds the expected order the same way the export should: HUD names first, then overlay
    // names not already present.
    for (const Named& more :
         {Game::Hud::SniperOverlay::Images(sprites), Game::Hud::BomberOverlay::Images(sprites)})
        for (const std::string& name : CanvasNamesOf(more))
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
    EXPECT_EQ(CanvasNamesOf(sources), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), "CROSS_0"), 1);
    for (const char* name : {"SC_STAT", "SKULL", "SNIP_TXT", "PICKUPS_0"})
        EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end()) << name;
    // Level sources carry the level number, here 4.
    ExpectCanvasSources(sources, 4);
    for (const HdSource& s : sources)
        EXPECT_EQ(*s.Palette, level.Dti.Palette) << s.Name;
}

TEST(CanvasExport, MenusGiveTheOptionsLoadingFallAndFontImagesInOrder) {
    const CanvasCampaign game;
    // Menu sources belong to no level, so their level is 0.
    const std::vector<HdSource> sources = CanvasExport::Menus(game.Data, CanvasExport::Fonts::Include);
    ExpectCanvasSources(sources, 0);

    Formats::Bni fall(Tests::FallFiles::Bni());
    const std::vector<std::string> hud = CanvasNamesOf(Game::Hud::HudView::Images(fall));
    // The fall's HUD names repeat once for each of its five palettes, FALLP1 to FALLP5, before the
    // two fonts.
    std::vector<std::string> expected{"QELOPT", "LOAD_3", "LOAD_4", "LOAD_5", "LOAD_6", "LOAD_7", "LOAD_8"};
    for (int k = 1; k <= 5; ++k)
        expected.insert(expected.end(), hud.begin(), hud.end());
    expected.insert(expected.end(), {"FONTBIG", "FONTSML"});
    ASSERT_EQ(CanvasNamesOf(sources), expected);

    // The options background: its palette, then its picture.
    const HdSource& options = sources[0];
    // The options palette of the synthetic game: red i, green 2i mod 256, blue 255 - i. For
    // example, index 200 is (200, 144, 55).
    EXPECT_EQ(*options.Palette, Formats::Palette::FromRgb(CanvasExportRgb([](int i, int c) {
        return c == 0 ? i : c == 1 ? 2 * i % 256 : 255 - i;
    })));
    EXPECT_EQ(options.Texture->Width, Tests::SyntheticGame::TitleWidth);
    EXPECT_EQ(options.Texture->Pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // A loading picture.
    const std::vector<std::uint8_t> loading = Tests::SyntheticGame::LoadingPicture();
    // A loading picture's file starts with its 768-byte palette.
    EXPECT_EQ(*sources[1].Palette, Formats::Palette::FromRgb(std::span(loading).first(768)));
    EXPECT_EQ(sources[1].Texture->Width, Tests::SyntheticGame::LoadingWidth);
    // The fall's images once under each of its palettes, in the palettes' order.
    for (int k = 1; k <= 5; ++k) {
        // The first fall image under FALLPk sits after the 7 menu pictures and k - 1 full HUD
        // runs. For example, k = 2 lands at 7 + hud.size().
        const HdSource& s = sources[7 + static_cast<std::size_t>(k - 1) * hud.size()];
        EXPECT_EQ(s.Name, hud[0]);
        EXPECT_EQ(*s.Palette, CanvasExport::PaletteAt(*fall.Index.Data,
                                                      fall.Index.Get("FALLP" + std::to_string(k)).Offset));
    }
    // The texture is the fall archive's own image, unchanged.
    EXPECT_EQ(sources[7].Texture->Pixels, fall.GetImage(hud[0])->Pixels);
    // The fonts' atlases under the system palette.
    const Formats::ArchiveIndex fonts = Formats::ArchiveIndex::Read(
        Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(game.Data.Root, "MISC/QELFONT.FTI")), 8);
    // FONTBIG is second to last, before FONTSML.
    const HdSource& big = sources[sources.size() - 2];
    EXPECT_EQ(*big.Palette, Formats::Palette::FromRgb(fonts.GetBytes("SYS_PAL")));
    const Formats::Texture atlas =
        Game::Hud::FontView::Atlas(Formats::Font::Parse(fonts.GetBytes("FONTBIG"), 6), "FONTBIG");
    EXPECT_EQ(big.Texture->Width, atlas.Width);
    EXPECT_EQ(big.Texture->Pixels, atlas.Pixels);

    // Dropping the two font names gives the Skip list.
    expected.resize(expected.size() - 2);
    EXPECT_EQ(CanvasNamesOf(CanvasExport::Menus(game.Data, CanvasExport::Fonts::Skip)), expected)
        << "without the fonts";
}

TEST(CanvasExport, MenusLeaveOutWhatIsNotThere) {
    const CanvasCampaign game;
    // No QELOPT; LOAD_5 missing, LOAD_6 no longer than its palette, LOAD_7 one byte longer.
    game.Write("MISC/OPTIONS.BNI", Tests::WriteArchive({{"INTRO1A", std::vector<std::uint8_t>(800)}}, 12));
    fs::remove(game.Game.Root() / "MISC/LOAD_5.LBB");
    game.Write("MISC/LOAD_6.LBB", std::vector<std::uint8_t>(768, 7));
    std::vector<std::uint8_t> tiny(768, 7);
    tiny.insert(tiny.end(), {1, 0, 1, 0, 9});
    game.Write("MISC/LOAD_7.LBB", tiny);

    const std::vector<std::string> names = CanvasNamesOf(CanvasExport::Menus(game.Data, CanvasExport::Fonts::Skip));
    ASSERT_GE(names.size(), 4u);
    // QELOPT, LOAD_5 and LOAD_6 are left out, while the short LOAD_7 is kept.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"LOAD_3", "LOAD_4", "LOAD_7", "LOAD_8"}));

    fs::remove(game.Game.Root() / "FALL3D/FALL3D.BNI");
    // Unlike the optional menu pictures, a missing fall archive is an error.
    EXPECT_THROW(CanvasExport::Menus(game.Data, CanvasExport::Fonts::Skip), Engine::IoError)
        << "a missing game file";
}

TEST(CanvasExport, PaletteAtReadsTheTriplesAtTheOffset) {
    // Byte 2 + i holds i / 3, so palette entry j is (j, j, j).
    std::vector<std::uint8_t> bytes(2 + 768, 0);
    for (int i = 0; i < 768; ++i)
        bytes[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>(i / 3);
    const Formats::Palette palette = CanvasExport::PaletteAt(bytes, 2);
    EXPECT_EQ(palette, Formats::Palette::FromRgb(std::span(bytes).subspan(2)));
    // Entry 9 sits at RGBA offset 36, and its alpha is opaque.
    EXPECT_EQ(palette.Rgba[4 * 9], 9);
    EXPECT_EQ(palette.Rgba[4 * 9 + 3], 255);
    // Offset 3 leaves only 767 bytes, -1 is negative, 771 is past the end, and 2^40 is far out of
    // range. Each of these throws.
    for (const std::int64_t offset :
         {std::int64_t{3}, std::int64_t{-1}, std::int64_t{771}, std::int64_t{1} << 40})
        EXPECT_THROW(CanvasExport::PaletteAt(bytes, offset), std::out_of_range) << offset;
    EXPECT_THROW(CanvasExport::PaletteAt({}, 0), std::out_of_range);
}
