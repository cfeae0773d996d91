/*
 * Checks Fonts, which builds the big and small menu fonts from an FTI archive's FONTBIG, FONTSML
 * and SYS_PAL entries. It adds one palette texture to the renderer for each font, filled from
 * SYS_PAL or, when given, from a palette passed in. A mod image set may replace a font's glyph
 * picture; the renderer records that as a replacement keyed by the font's atlas and palette. An
 * absent entry fails with the archive's KeyNotFoundError, and a cut-short glyph table fails with
 * std::out_of_range.
 */
#include "game/menu/Fonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/render/Renderer.h"
#include "formats/Fti.h"
#include "formats/Palette.h"
#include "game/play/hud/FontView.h"
#include "game/tools/mods/ModImages.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"

namespace Qel::Game::Menu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the synthetic game's QELFONT.FTI, which holds the FONTBIG, FONTSML and SYS_PAL entries the
// tests rely on.
Formats::Fti SyntheticTexts() {
    Tests::SyntheticGame game;
    return Formats::Fti(Engine::ReadAllBytes(game.Root() / "MISC/QELFONT.FTI"));
}

// Returns the RGBA bytes the renderer keeps for a palette handle; at throws if the handle was
// never added.
Bytes Kept(const Engine::Render::Renderer& renderer, int palette) {
    return *renderer.Colours().PaletteBytes.at(palette);
}

Bytes RgbaOf(const Formats::Palette& palette) {
    return Bytes(palette.Rgba.begin(), palette.Rgba.end());
}

TEST(Fonts, EachFontHasItsOwnPaletteOfTheSystemColours) {
    Tests::NullRenderer engine;
    const Formats::Fti texts = SyntheticTexts();
    const std::size_t palettes = engine.Renderer->Colours().PaletteBytes.size();
    Fonts fonts(*engine.Renderer, texts, nullptr, nullptr);
    ASSERT_TRUE(fonts.Big);
    ASSERT_TRUE(fonts.Small);
    EXPECT_EQ(fonts.Big->Font.DefaultWidth, 6);
    EXPECT_EQ(fonts.Small->Font.DefaultWidth, 4);
    // The fixture's FONTBIG glyphs are 6 wide with ascent 9, FONTSML's 4 wide with ascent 5.
    EXPECT_EQ(fonts.Big->Baseline, 9);
    EXPECT_EQ(fonts.Small->Baseline, 5);

    // Two new palettes appear even though both fonts hold the same colours: each font gets its
    // own.
    EXPECT_EQ(engine.Renderer->Colours().PaletteBytes.size(), palettes + 2) << "one palette per font";
    EXPECT_NE(fonts.Big->PaletteTexture, fonts.Small->PaletteTexture);
    const Bytes system = RgbaOf(Formats::Palette::FromRgb(texts.Index.GetBytes("SYS_PAL")));
    EXPECT_EQ(Kept(*engine.Renderer, fonts.Big->PaletteTexture), system);
    EXPECT_EQ(Kept(*engine.Renderer, fonts.Small->PaletteTexture), system);

    // A palette of all 9s takes the place of SYS_PAL for both fonts.
    Formats::Palette own;
    own.Rgba.fill(9);
    Fonts coloured(*engine.Renderer, texts, &own, nullptr);
    EXPECT_EQ(Kept(*engine.Renderer, coloured.Big->PaletteTexture), RgbaOf(own));
    EXPECT_EQ(Kept(*engine.Renderer, coloured.Small->PaletteTexture), RgbaOf(own));
}

TEST(Fonts, AnAbsentEntryIsTheArchivesError) {
    Tests::NullRenderer engine;
    const Bytes font = Tests::FontFile({{'A', {1, 0, 1, {5, 5}}}});
    const Bytes palette(12, 7);
    const struct {
        const char* Missing;
        std::vector<Tests::ArchiveEntry> Entries;
    } cases[] = {
        {"SYS_PAL", {{"FONTBIG", font}, {"FONTSML", font}}},
        {"FONTBIG", {{"SYS_PAL", palette}, {"FONTSML", font}}},
        {"FONTSML", {{"SYS_PAL", palette}, {"FONTBIG", font}}},
    };
    // Each case leaves one entry out; the constructor must throw, and the message must name that
    // entry.
    for (const auto& c : cases) {
        const Formats::Fti texts(Tests::WriteArchive(c.Entries, 8));
        try {
            Fonts fonts(*engine.Renderer, texts, nullptr, nullptr);
            ADD_FAILURE() << "no " << c.Missing;
        } catch (const Engine::KeyNotFoundError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Missing), std::string::npos) << e.what();
        }
    }
    const Formats::Fti damaged(Tests::WriteArchive({{"SYS_PAL", palette}, {"FONTBIG", Bytes(100, 0)}}, 8));
    // FONTSML is absent here too, yet the error is out_of_range, so the damaged FONTBIG is read
    // and fails before FONTSML is looked up.
    EXPECT_THROW(Fonts(*engine.Renderer, damaged, nullptr, nullptr), std::out_of_range) << "a glyph table cut short";
}

// Mod images with a picture for every image of one name.
class OneImage final : public Mods::ModImages {
public:
    explicit OneImage(std::string name) : name_(std::move(name)) {}
    std::optional<HdTextures::HdImage> Find(Kind kind, std::string_view name, const Formats::Texture&,
                                            const Formats::Palette&) override {
        // Only an Images lookup of exactly this name yields a picture, always the same one of 128
        // bytes of 200; everything else keeps its own pixels.
        if (kind != Kind::Images || name != name_) return std::nullopt;
        return HdTextures::HdImage{8, 4, 1, std::make_shared<const Bytes>(128, 200)};
    }

private:
    std::string name_;
};

TEST(Fonts, AModImageOfAFontsNameReplacesItsGlyphs) {
    Tests::NullRenderer engine;
    OneImage mods("FONTSML");
    Fonts fonts(*engine.Renderer, SyntheticTexts(), nullptr, &mods);
    const auto& replacements = engine.Renderer->Colours().Replacements;
    // Only FONTSML matches, so exactly one replacement exists, and it is keyed by the small font's
    // atlas and palette textures.
    ASSERT_EQ(replacements.size(), 1u);
    const auto& key = replacements.begin()->first;
    EXPECT_EQ(key.Texture, fonts.Small->AtlasTexture);
    EXPECT_EQ(key.Palette, fonts.Small->PaletteTexture);
}

} // namespace
} // namespace Qel::Game::Menu
