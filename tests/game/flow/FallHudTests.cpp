/*
 * Tests the fall HUD by building it from the synthetic data folder's fall archive, font archive
 * and palette, drawing it on a headless renderer and reading back the canvas quads to check sizes,
 * positions, texture corners and draw order. The game, archive, fonts and palette are loaded once
 * per suite through static pointers. Each test gets a fresh renderer, palette texture, Hud and
 * empty Inventory. Drawn presents before drawing, so the quads it returns start from that one Draw
 * call.
 */
#include "game/flow/FallHud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "formats/Palette.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Render::Renderer;
using Qel::Formats::Bni;
using Qel::Formats::Fti;
using Qel::Formats::Palette;
using Hud = Qel::Game::Flow::FallHud;
using Qel::Game::Player::Inventory;
using Qel::Tests::FallFiles;
using Qel::Tests::NullRenderer;
using Qel::Tests::SyntheticGame;
using Item = Inventory::Item;
using Life = Hud::Life;
using Bytes = std::vector<std::uint8_t>;

using CanvasQuad = Qel::Tests::CanvasQuad;
using Qel::Tests::WithTexture;

// Reads back every quad queued on the renderer's canvas, in the order drawn.
std::vector<CanvasQuad> Quads(const Renderer& renderer) {
    return Qel::Tests::CanvasQuads(renderer);
}

// The digits shown, read from the texture corners in the 80-unit strip.
std::string DigitsOf(const std::vector<CanvasQuad>& quads) {
    std::string s;
    // Each digit takes a tenth of the 80-unit strip, 8 units, so Uv0.X × 80 / 8 is the digit's
    // index; the + 0.5 rounds away float error, e.g. Uv0.X = 0.3 gives 23.99… / 8 + 0.5 → 3 → '3'.
    for (const CanvasQuad& q : quads) s += static_cast<char>('0' + static_cast<int>(q.Uv0.X * 80 / 8 + 0.5f));
    return s;
}

// The fall's archive of the synthetic data folder with PICKUPS replaced by one of six frames,
// so that every item up to the super chain gun has an icon.
Bytes SixIconArchive() {
    // Starts from the standard entries so every other image the Hud needs is still present.
    auto entries = FallFiles::BniEntries();
    std::vector<Qel::Tests::SpriteFrame> frames;
    // The third field, 5, is the hotspot X that CountsAndTheSuperChainGunsRounds checks as 224 -
    // 5; the pixel buffer's length is the product of the first two fields.
    for (int i = 0; i < 6; ++i) frames.push_back({10 + i, 12, 5, 6, Bytes(static_cast<std::size_t>((10 + i) * 12), 80)});
    for (auto& e : entries)
        if (e.Name == "PICKUPS") e.Bytes = Qel::Tests::SpriteAnimationEntry(frames);
    return Qel::Tests::WriteArchive(entries, 12);
}

// The fall's archives of the synthetic data folder, read once for every test.
class FallHud : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the objects live until TearDownTestSuite, so tests
    // must not change them.
    static void SetUpTestSuite() {
        game_ = new SyntheticGame();
        const std::string root = game_->Root().string();
        // The path is resolved without regard to case, so the folder's file names may be in any
        // case.
        archive_ = new Bni(Qel::Engine::ReadAllBytes(Qel::Formats::CaseInsensitivePath::Resolve(root, "FALL3D/FALL3D.BNI")));
        fti_ = new Fti(Qel::Engine::ReadAllBytes(Qel::Formats::CaseInsensitivePath::Resolve(root, "MISC/QELFONT.FTI")));
        palette_ = new Palette(Palette::FromRgb(archive_->Index.GetBytes("FALLP1")));
    }
    // Deletes in the reverse order of creation.
    static void TearDownTestSuite() {
        delete palette_;
        delete fti_;
        delete archive_;
        delete game_;
    }

    // The members are initialised in declaration order: the renderer must exist before the palette
    // texture, and both before the Hud that takes them, so this order must be kept.
    NullRenderer r;
    int paletteTexture = r.Renderer->CreatePaletteTexture(std::span<const std::uint8_t>(palette_->Rgba));
    std::unique_ptr<Hud> hud = std::make_unique<Hud>(*r.Renderer, *archive_, paletteTexture, *fti_, palette_, nullptr);
    Inventory inventory;

    // The canvas is 360 units high and as wide as the aspect ratio allows: 480 on a 4:3 window.
    float Width() const { return r.Renderer->AspectRatio() * 360; }
    // Draws one frame of the Hud with the given health, life and red-out, using the fixture's
    // inventory.
    std::vector<CanvasQuad> Drawn(std::int32_t health, Life life = Life::Alive, float red = 0) {
        r.Renderer->Present({}, {0, 0, 0, 1});
        hud->Draw(health, inventory, life, red);
        return Quads(*r.Renderer);
    }

    static SyntheticGame* game_;
    static Bni* archive_;
    static Fti* fti_;
    static Palette* palette_;
};
// Definitions of the static members, null until SetUpTestSuite runs.
SyntheticGame* FallHud::game_ = nullptr;
Bni* FallHud::archive_ = nullptr;
Fti* FallHud::fti_ = nullptr;
Palette* FallHud::palette_ = nullptr;

// The default synthetic archive has two pickup frames, so the Hud has two item icons, each with
// its own size and hotspot.
TEST_F(FallHud, LoadsItsImagesAndFonts) {
    EXPECT_EQ(hud->Panel.Size, (Vector2{121, 41}));
    EXPECT_EQ(hud->Skull.Size, (Vector2{32, 24}));
    EXPECT_EQ(hud->Digits.Size, (Vector2{80, 10}));
    EXPECT_EQ(hud->Panel.HotspotX, 0);
    EXPECT_EQ(hud->Panel.HotspotY, 0);
    ASSERT_EQ(hud->ItemIcons.size(), 2u);
    EXPECT_EQ(hud->ItemIcons[0].Size, (Vector2{24, 24}));
    EXPECT_EQ(hud->ItemIcons[0].HotspotX, 12);
    EXPECT_EQ(hud->ItemIcons[0].HotspotY, 20);
    EXPECT_EQ(hud->ItemIcons[1].Size, (Vector2{16, 20}));
    EXPECT_EQ(hud->ItemIcons[1].HotspotX, 8);
    EXPECT_EQ(hud->ItemIcons[1].HotspotY, 10);
    // Each image is an index texture of its own pixels, drawn through the fall's palette.
    EXPECT_EQ(*r.Renderer->Colours().IndexPixels.at(hud->Panel.Texture).Data, archive_->GetImage("SC_STAT")->Pixels);
    EXPECT_EQ(*r.Renderer->Colours().IndexPixels.at(hud->Digits.Texture).Data, archive_->GetImage("SNIP_TXT")->Pixels);
    EXPECT_EQ(*r.Renderer->Colours().IndexPixels.at(hud->ItemIcons[1].Texture).Data,
              archive_->GetAnimation("PICKUPS")->GetFrame(1).Image->Pixels);
    EXPECT_EQ(hud->PaletteTexture, paletteTexture);
    ASSERT_TRUE(hud->Palette);
    EXPECT_EQ(*hud->Palette, *palette_);
    // Both fonts draw through the fall's palette texture with their blank widths.
    ASSERT_TRUE(hud->BigFont && hud->SmallFont);
    EXPECT_EQ(hud->BigFont->PaletteTexture, paletteTexture);
    EXPECT_EQ(hud->SmallFont->PaletteTexture, paletteTexture);
    // The blank widths differ by font: 6 for the big one, 4 for the small.
    EXPECT_EQ(hud->BigFont->Font.DefaultWidth, 6);
    EXPECT_EQ(hud->SmallFont->Font.DefaultWidth, 4);
    // The message list shares the Hud's fonts and text archive, and blinking starts from zero.
    EXPECT_EQ(hud->Messages.Texts, fti_);
    EXPECT_EQ(hud->Messages.BigFont, hud->BigFont.get());
    EXPECT_EQ(hud->Messages.SmallFont, hud->SmallFont.get());
    EXPECT_EQ(hud->Blink, 0);
}

TEST_F(FallHud, AMissingImageOrFontEndsTheConstruction) {
    // Removes each required image in turn; each absence must end the constructor with
    // KeyNotFoundError.
    for (const std::string missing : {"SC_STAT", "SKULL", "SNIP_TXT", "PICKUPS"}) {
        auto entries = FallFiles::BniEntries();
        std::erase_if(entries, [&](const auto& e) { return e.Name == missing; });
        Bni archive(Qel::Tests::WriteArchive(entries, 12));
        EXPECT_THROW(Hud(*r.Renderer, archive, paletteTexture, *fti_, palette_, nullptr), Qel::Engine::KeyNotFoundError)
            << missing;
    }
    for (const std::string font : {"FONTBIG", "FONTSML"}) {
        std::vector<Qel::Tests::ArchiveEntry> entries;
        // Rebuilds the font archive with only the other font, so exactly one font is missing.
        for (const std::string name : {"FONTBIG", "FONTSML"})
            if (name != font) entries.push_back({name, fti_->Index.GetBytes(name)});
        Fti fonts(Qel::Tests::WriteArchive(entries, 8));
        EXPECT_THROW(Hud(*r.Renderer, *archive_, paletteTexture, fonts, palette_, nullptr), Qel::Engine::KeyNotFoundError)
            << font;
    }
    // Without a palette the images are still made (no mod image can replace them).
    Hud plain(*r.Renderer, *archive_, paletteTexture, *fti_, nullptr, nullptr);
    EXPECT_FALSE(plain.Palette);
    EXPECT_EQ(plain.ItemIcons.size(), 2u);
}

TEST_F(FallHud, ThePanelSitsInTheBottomRightCorner) {
    const auto panel = WithTexture(Drawn(100), hud->Panel.Texture);
    ASSERT_EQ(panel.size(), 1u);
    // On the 4:3 canvas, 480 wide: the right edge 16 units from 480, the bottom 10 from 360.
    ASSERT_EQ(Width(), 480);
    // Right edge 480 - 16 = 464 and bottom 360 - 10 = 350, so the panel's corner is at (343, 309).
    EXPECT_EQ(panel[0].X + panel[0].W, 480 - 16);
    EXPECT_EQ(panel[0].Y + panel[0].H, 350);
    EXPECT_EQ(panel[0].W, 121);
    EXPECT_EQ(panel[0].H, 41);
    // The whole image is shown, through the palette, in the overlay pass, untinted.
    EXPECT_EQ(panel[0].Uv0, (Vector2{0, 0}));
    EXPECT_EQ(panel[0].Uv1, (Vector2{1, 1}));
    EXPECT_EQ(panel[0].Material.Palette, paletteTexture);
    EXPECT_EQ(panel[0].Material.Pass, Qel::Engine::Render::Pass::Overlay);
    EXPECT_EQ(panel[0].Material.Colour, (Qel::Engine::Vector4{1, 1, 1, 1}));

    // A wider window moves it with the right edge.
    Qel::Engine::Window wide{Qel::Engine::WindowHeadless{1280, 720}};
    auto renderer = Qel::Tests::MakeNullRenderer(wide);
    const int palette = renderer->CreatePaletteTexture(std::span<const std::uint8_t>(palette_->Rgba));
    Hud other(*renderer, *archive_, palette, *fti_, palette_, nullptr);
    renderer->Present({}, {0, 0, 0, 1});
    other.Draw(100, inventory, Life::Alive, 0);
    const auto moved = WithTexture(Quads(*renderer), other.Panel.Texture);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_FLOAT_EQ(moved[0].X + moved[0].W, renderer->AspectRatio() * 360 - 16);
}

TEST_F(FallHud, HealthIsCentredOnThePanelAndBlinksWhenLow) {
    struct Case {
        std::int32_t Health, Blink;
        std::string Shown;
    };
    // Health over 999 shows 999. At 20 or below, digits vanish while Blink is 16 to 31 and show at
    // 0 to 15; at 21 they always show.
    for (const Case& c : {Case{100, 0, "100"}, Case{100, 20, "100"}, Case{1234, 0, "999"}, Case{999, 0, "999"},
                          Case{20, 0, "20"}, Case{20, 15, "20"}, Case{20, 16, ""}, Case{20, 31, ""},
                          Case{21, 16, "21"}, Case{21, 31, "21"}, Case{7, 3, "7"}, Case{0, 16, ""}}) {
        hud->Blink = c.Blink;
        const auto digits = WithTexture(Drawn(c.Health), hud->Digits.Texture);
        EXPECT_EQ(DigitsOf(digits), c.Shown) << c.Health << " at " << c.Blink;
        if (digits.empty()) continue;
        // The panel is at (343, 309); its middle is 121 >> 1 = 60 in, and the digits' top is
        // (41 - 10) >> 1 = 15 below its top; 8 units a digit.
        const float middle = 343 + 60;
        // The digits are centred on x = 403, 4 units back per digit: "100" starts at 391 and "20"
        // at 395.
        EXPECT_EQ(digits[0].X, middle - 4 * static_cast<float>(c.Shown.size())) << c.Health;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            EXPECT_EQ(digits[i].X, digits[0].X + 8 * static_cast<float>(i));
            // 309 + 15 = 324 for every digit's top.
            EXPECT_EQ(digits[i].Y, 324);
            EXPECT_EQ(digits[i].W, 8);
            EXPECT_EQ(digits[i].H, 10);
            EXPECT_FLOAT_EQ(digits[i].Uv1.X - digits[i].Uv0.X, 0.1f);
            EXPECT_EQ(digits[i].Uv0.Y, 0);
            EXPECT_EQ(digits[i].Uv1.Y, 1);
            EXPECT_EQ(digits[i].Material.Palette, paletteTexture);
            EXPECT_EQ(digits[i].Material.FrameCount, 1);
        }
    }
    // With Blink back at zero, three digits again start 12 units left of the middle.
    hud->Blink = 0;
    EXPECT_EQ(WithTexture(Drawn(100), hud->Digits.Texture).at(0).X, 403 - 12);
}

TEST_F(FallHud, TheSkullGrowsWithTheRedOut) {
    // A living player shows no skull, whatever the red-out.
    EXPECT_TRUE(WithTexture(Drawn(0, Life::Alive, 1), hud->Skull.Texture).empty());
    struct Case {
        float Red, Scale;
    };
    // The cases fit a scale of min(red × 255 / 256, 1): at red 0.5 the skull is 32 × 127.5 / 256 ≈
    // 15.94 wide, and from about red 1.004 it is full size.
    for (const Case c : {Case{0, 0}, Case{0.5f, 127.5f / 256}, Case{1, 255.0f / 256}, Case{2, 1}}) {
        const auto skull = WithTexture(Drawn(0, Life::Dead, c.Red), hud->Skull.Texture);
        ASSERT_EQ(skull.size(), 1u) << c.Red;
        EXPECT_FLOAT_EQ(skull[0].W, 32 * c.Scale) << c.Red;
        EXPECT_FLOAT_EQ(skull[0].H, 24 * c.Scale) << c.Red;
        // Centred on the canvas, the whole image shown whatever the size.
        EXPECT_FLOAT_EQ(skull[0].X + skull[0].W / 2, 240) << c.Red;
        EXPECT_FLOAT_EQ(skull[0].Y + skull[0].H / 2, 180) << c.Red;
        EXPECT_EQ(skull[0].Uv1, (Vector2{1, 1}));
    }
    // Drawn first, under everything else.
    const auto quads = Drawn(50, Life::Dead, 1);
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads.front().Material.Texture, hud->Skull.Texture);
}

TEST_F(FallHud, ItemsHangFromTheirHotspotsAlongTheBottom) {
    // Slot i hangs from (32 + 48 i, 328), and each icon's top-left is that point minus its
    // hotspot.
    inventory.Restore(std::vector<Inventory::Slot>{{Item::Dummy, 1}, {Item::InterestingBomb, 1}, {Item::Tornado, 4}}, 0,
                      {}, 0, 0);
    const auto quads = Drawn(100);
    const auto first = WithTexture(quads, hud->ItemIcons[0].Texture);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].X, 32 - 12);
    EXPECT_EQ(first[0].Y, 328 - 20);
    EXPECT_EQ(first[0].W, 24);
    EXPECT_EQ(first[0].H, 24);
    const auto second = WithTexture(quads, hud->ItemIcons[1].Texture);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].X, 80 - 8);
    EXPECT_EQ(second[0].Y, 328 - 10);
    // Counts of 1 show no number, and the tornado (no icon here) is skipped with its count:
    // the only digits are the health's.
    EXPECT_EQ(DigitsOf(WithTexture(quads, hud->Digits.Texture)), "100");
}

TEST_F(FallHud, CountsAndTheSuperChainGunsRounds) {
    Bni archive(SixIconArchive());
    // With six frames the Hud has six icons, so every item in this inventory but the key gets
    // drawn.
    Hud six(*r.Renderer, archive, paletteTexture, *fti_, palette_, nullptr);
    ASSERT_EQ(six.ItemIcons.size(), 6u);
    // The 250 passed last to Restore is the number shown for the super chain gun.
    inventory.Restore(std::vector<Inventory::Slot>{{Item::Grenade, 7}, {Item::SuperChainGun, 1}, {Item::Key, 3},
                                                   {Item::Dummy, 1}, {Item::Mortar, 12}},
                      0, {}, 0, 250);
    r.Renderer->Present({}, {0, 0, 0, 1});
    six.Draw(100, inventory, Life::Alive, 0);
    const auto quads = Quads(*r.Renderer);
    // Numbers stand 12 units above each slot's point (32 + 48 i, 328), centred on it.
    std::vector<CanvasQuad> counts;
    for (const CanvasQuad& q : WithTexture(quads, six.Digits.Texture))
        if (q.Y == 316) counts.push_back(q);
    // The grenades' 7, the gun's rounds (not its count of 1), nothing for the key (no icon) nor
    // the single dummy, and the mortars' 12 in the fifth slot.
    EXPECT_EQ(DigitsOf(counts), "725012");
    ASSERT_EQ(counts.size(), 6u);
    // Centring at 4 units per digit: one digit at 32 - 4, three at 80 - 12, and two at 224 - 8,
    // since slot 4 is at 32 + 48 × 4 = 224.
    EXPECT_EQ(counts[0].X, 32 - 4);
    EXPECT_EQ(counts[1].X, 80 - 12);
    EXPECT_EQ(counts[4].X, 224 - 8);
    EXPECT_EQ(WithTexture(quads, six.ItemIcons[6 - 1].Texture).size(), 1u);
    // The mortar's icon is the fourth frame, whose hotspot X is 5.
    EXPECT_EQ(WithTexture(quads, six.ItemIcons[4 - 1].Texture).at(0).X, 224 - 5);
    // All five slots, the most an inventory holds, are drawn but the key without an icon.
    std::size_t icons = 0;
    for (const auto& icon : six.ItemIcons) icons += WithTexture(quads, icon.Texture).size();
    EXPECT_EQ(icons, 4u);
}

TEST_F(FallHud, APushedMessageIsDrawn) {
    // No message has been pushed yet, so no big-font glyphs are drawn.
    EXPECT_TRUE(WithTexture(Drawn(100), hud->BigFont->AtlasTexture).empty());
    const std::string text = "HELLO";
    EXPECT_TRUE(hud->Messages.PushText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 1, 3));
    // The updates advance the message's time before it is drawn.
    hud->Messages.Update(0.01f);
    hud->Messages.Update(0.5f);
    const auto quads = Drawn(100);
    const auto glyphs = WithTexture(quads, hud->BigFont->AtlasTexture);
    // One glyph quad per character of "HELLO".
    EXPECT_EQ(glyphs.size(), text.size());
    EXPECT_EQ(glyphs.at(0).Material.Palette, paletteTexture);
    // Before the panel: the messages come second.
    const auto panelAt = std::find_if(quads.begin(), quads.end(), [&](const CanvasQuad& q) { return q.Material.Texture == hud->Panel.Texture; });
    const auto glyphAt = std::find_if(quads.begin(), quads.end(), [&](const CanvasQuad& q) { return q.Material.Texture == hud->BigFont->AtlasTexture; });
    EXPECT_LT(glyphAt - quads.begin(), panelAt - quads.begin());
}

} // namespace
