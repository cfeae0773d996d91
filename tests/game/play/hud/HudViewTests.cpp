/*
 * These tests exercise the head-up display as HudView builds it from the play layout's sprite
 * archive, the font archive and the level palette, drawing each frame onto NullGpu through
 * NullRenderer. Each draw starts from an emptied canvas, and the quads are read back and filtered
 * either by texture or by untextured flat colour to check the status panel, the blinking health
 * digits, the inventory slots, the boss bar, the flashes and the death skull. Palette and panel
 * uploads are counted from the upload records NullGpu keeps. The timer-ring wipe of the panel is
 * compared against TimerRing::Wipe applied to the archive's own pixels, both for the archive panel
 * and for a mod's larger replacement panel.
 */
#include "game/play/hud/HudView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "game/play/hud/TimerRing.h"
#include "game/tools/mods/ModImages.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/HudLevel.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/PlayFixture.h"

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Vector4;
using Qel::Engine::Render::NullGpu;
using Qel::Engine::Render::Renderer;
using Qel::Formats::Bni;
using Qel::Formats::Fti;
using Qel::Formats::Palette;
using Qel::Game::Hud::HudState;
using Qel::Game::Hud::HudView;
using Qel::Game::Hud::TimerRing;
using Qel::Game::Player::Inventory;
using Qel::Tests::NullRenderer;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using Item = Inventory::Item;
using Bytes = std::vector<std::uint8_t>;

using CanvasQuad = Qel::Tests::CanvasQuad;
using Qel::Tests::WithTexture;

std::vector<CanvasQuad> HudViewQuads(const Renderer& renderer) {
    return Qel::Tests::CanvasQuads(renderer);
}

// Keeps only untextured quads (texture -1) whose colour equals the given one exactly: the flat
// fills of the bar, the slot selection and the flashes.
std::vector<CanvasQuad> WithColour(const std::vector<CanvasQuad>& quads, Vector4 colour) {
    std::vector<CanvasQuad> out;
    std::copy_if(quads.begin(), quads.end(), std::back_inserter(out),
                 [&](const CanvasQuad& q) { return q.Material.Texture == -1 && q.Material.Colour == colour; });
    return out;
}

// The digits the quads show, read from their texture corners in the 80-unit digit strip.
std::string HudViewDigitsOf(const std::vector<CanvasQuad>& quads) {
    std::string s;
    for (const CanvasQuad& q : quads)
        s += static_cast<char>('0' + static_cast<int>(q.Uv0.X * 80 / 8 + 0.5f));
    return s;
}

// The play layout's archives, made once for every test.
class HudViewTest : public Qel::Tests::HudLevel {
protected:
    // Rereads the sprite archive from the game root, resolving the path without regard to case, so
    // a test can build its own Bni and add entries to it.
    static Bytes SpriteBytes() {
        return Qel::Engine::ReadAllBytes(
            Qel::Formats::CaseInsensitivePath::Resolve(game_->Root().string(), "TRAVERSE/TRAVSPRT.BNI"));
    }

    // Declared before hud, which is built from it in its initializer.
    NullRenderer r;
    std::unique_ptr<HudView> hud =
        std::make_unique<HudView>(*r.Renderer, play_->Sprites, LevelPalette(), *fonts_, nullptr);
    // Copied into every state that State builds; tests set it before drawing.
    std::vector<Inventory::Slot> slots;

    // The canvas width in units: 360 units high times the renderer's aspect ratio.
    float Width() const { return r.Renderer->AspectRatio() * 360; }
    HudState State(std::int32_t health = 100) const {
        HudState s;
        s.Slots = slots;
        s.Health = health;
        return s;
    }
    // Present empties the canvas first, so the result is exactly what this Draw added.
    std::vector<CanvasQuad> Drawn(const HudState& state) {
        r.Renderer->Present({}, {0, 0, 0, 1});
        hud->Draw(state);
        return HudViewQuads(*r.Renderer);
    }
    // Uploads recorded into a texture so far.
    int UploadsInto(int handle) const {
        // Maps the renderer's handle to the GPU texture id, then counts the recorded uploads that
        // went into a texture with that id.
        const auto id = NullGpu::Id(r.Renderer->TextureOf(handle));
        return static_cast<int>(
            std::count_if(r.Gpu->Uploads.begin(), r.Gpu->Uploads.end(),
                          [&](const auto& u) { return u.ToTexture && u.Destination == id; }));
    }
    // The index pixels the renderer holds for the panel texture, that is, the last ones uploaded
    // to it.
    const Bytes& PanelBytes() const { return *r.Renderer->Colours().IndexPixels.at(hud->Panel.Texture).Data; }
};

TEST_F(HudViewTest, LoadsItsImagesAndFonts) {
    EXPECT_EQ(hud->Panel.Size, (Vector2{120, 40}));
    EXPECT_EQ(hud->Skull.Size, (Vector2{16, 16}));
    EXPECT_EQ(hud->Digits.Size, (Vector2{80, 10}));
    ASSERT_EQ(hud->Pickups.size(), 9u);
    EXPECT_EQ(hud->Pickups[0].Size, (Vector2{24, 24}));
    EXPECT_EQ(hud->Pickups[0].HotspotX, 12);
    EXPECT_TRUE(hud->RingFits);
    EXPECT_EQ(hud->PanelPixels, play_->Sprites.GetImage("SC_STAT")->Pixels);
    // The level palette's colours 3 and 4 are system colours (200, 4 i, 100).
    EXPECT_EQ(hud->BarFill, (Vector4{200 / 255.0f, 12 / 255.0f, 100 / 255.0f, 1}));
    EXPECT_EQ(hud->BarFrame, (Vector4{200 / 255.0f, 16 / 255.0f, 100 / 255.0f, 1}));
    EXPECT_EQ(*r.Renderer->Colours().PaletteBytes.at(hud->PaletteTexture),
              Bytes(LevelPalette().Rgba.begin(), LevelPalette().Rgba.end()));
    // Each font draws through its own texture of the system palette.
    ASSERT_TRUE(hud->BigFont && hud->SmallFont);
    // The two fonts draw through separate palette textures; the big font's is checked below to
    // hold SYS_PAL.
    EXPECT_NE(hud->BigFont->PaletteTexture, hud->SmallFont->PaletteTexture);
    EXPECT_EQ(hud->BigFont->Font.DefaultWidth, 6);
    EXPECT_EQ(hud->SmallFont->Font.DefaultWidth, 4);
    EXPECT_EQ(hud->Messages.BigFont, hud->BigFont.get());
    EXPECT_EQ(hud->Messages.Texts, fonts_);
    // SYS_PAL is stored as RGB bytes in the font archive and widened to RGBA by FromRgb.
    const auto system = Palette::FromRgb(fonts_->Index.GetBytes("SYS_PAL"));
    EXPECT_EQ(*r.Renderer->Colours().PaletteBytes.at(hud->BigFont->PaletteTexture),
              Bytes(system.Rgba.begin(), system.Rgba.end()));
}

TEST_F(HudViewTest, MessagesTakeTheirTextsFromTheFontArchive) {
    // Push queues a message only when the font archive has a text under that name; otherwise it
    // returns false and queues nothing.
    EXPECT_TRUE(hud->Messages.Push("SW_KEY", 1, 2));
    EXPECT_FALSE(hud->Messages.Push("NO_TEXT", 1, 2));
    ASSERT_EQ(hud->Messages.Queue.size(), 1u);
    const std::string text = SyntheticGame::PickupText("SW_KEY");
    EXPECT_EQ(hud->Messages.Queue.front().Lines, std::vector<Bytes>{Bytes(text.begin(), text.end())});
    hud->Messages.Update(0.01f);
    hud->Messages.Update(0.5f);
    const auto quads = Drawn(State());
    // After the updates the message is drawn with the big font's atlas.
    EXPECT_FALSE(WithTexture(quads, hud->BigFont->AtlasTexture).empty());
}

TEST_F(HudViewTest, ImagesListsTheCanvasImagesInOrder) {
    const auto images = HudView::Images(play_->Sprites);
    std::vector<std::string> names;
    for (const auto& [name, texture] : images) {
        names.push_back(name);
        EXPECT_TRUE(texture) << name;
    }
    // The order is fixed: panel, skull, sniper text, then the nine pickup frames, each named with
    // its frame number.
    EXPECT_EQ(names, (std::vector<std::string>{"SC_STAT", "SKULL", "SNIP_TXT", "PICKUPS_0", "PICKUPS_1",
                                               "PICKUPS_2", "PICKUPS_3", "PICKUPS_4", "PICKUPS_5",
                                               "PICKUPS_6", "PICKUPS_7", "PICKUPS_8"}));
    EXPECT_EQ(images[0].second, play_->Sprites.GetImage("SC_STAT"));
}

TEST_F(HudViewTest, AMissingEntryFailsWithTheArchivesError) {
    // A sprite archive that holds only SC_STAT: building the view fails on the first missing entry
    // with the archive's KeyNotFoundError rather than a view with empty images.
    Bni empty(Qel::Tests::WriteArchive({{"SC_STAT", Qel::Tests::PlainImage(2, 2, Bytes(4, 1))}}, 12));
    EXPECT_THROW(HudView(*r.Renderer, empty, LevelPalette(), *fonts_, nullptr),
                 Qel::Engine::KeyNotFoundError);
    // A font archive with a palette but no fonts fails the same way.
    Fti noFonts(Qel::Tests::WriteArchive({{"SYS_PAL", Bytes(192, 5)}}, 8));
    EXPECT_THROW(HudView(*r.Renderer, play_->Sprites, LevelPalette(), noFonts, nullptr),
                 Qel::Engine::KeyNotFoundError);
}

TEST_F(HudViewTest, TheStatusPanelSitsInTheBottomRightCorner) {
    const auto quads = Drawn(State());
    const auto panel = WithTexture(quads, hud->Panel.Texture);
    ASSERT_EQ(panel.size(), 1u);
    // 136 is the panel's 120-unit width plus a 16-unit margin, so the panel ends 16 units from the
    // right edge.
    EXPECT_EQ(panel[0].X, Width() - 136);
    // 310 plus the panel's 40-unit height is 350, 10 units above the 360-unit bottom.
    EXPECT_EQ(panel[0].Y, 310);
    EXPECT_EQ(panel[0].W, 120);
    EXPECT_EQ(panel[0].H, 40);
    EXPECT_EQ(panel[0].Material.Palette, hud->PaletteTexture);
    EXPECT_EQ(panel[0].Material.Pass, Qel::Engine::Render::Pass::Overlay);
}

TEST_F(HudViewTest, HealthIsCentredOnThePanelAndLowHealthBlinks) {
    struct Case {
        std::int32_t Health, Counter;
        std::string Shown;
    };
    // Health at 20 or below hides its digits while the counter is 16 to 31 and shows them from 0
    // to 15; 21 never blinks; 1500 is capped at 999 and -3 shows as 0.
    for (const Case& c : {Case{100, 0, "100"}, Case{20, 15, "20"}, Case{20, 16, ""}, Case{20, 31, ""},
                          Case{5, 20, ""}, Case{21, 16, "21"}, Case{21, 31, "21"}, Case{250, 0, "250"},
                          Case{1500, 0, "999"}, Case{-3, 0, "0"}}) {
        hud->FrameCounter = c.Counter;
        const auto digits = WithTexture(Drawn(State(c.Health)), hud->Digits.Texture);
        EXPECT_EQ(HudViewDigitsOf(digits), c.Shown) << c.Health << " at " << c.Counter;
        if (digits.empty()) continue;
        // Centred on the panel's middle (x + 60) and half the free height below its top (y + 15).
        const float centre = Width() - 136 + 60;
        // Each digit is 8 units wide, so the first starts half the string's width left of the
        // centre: "100" starts 12 units left of it.
        EXPECT_EQ(digits[0].X, centre - 4 * static_cast<float>(c.Shown.size())) << c.Health;
        // 325 is the panel's top 310 plus 15.
        EXPECT_EQ(digits[0].Y, 325) << c.Health;
        EXPECT_EQ(digits[0].W, 8);
        EXPECT_EQ(digits[0].H, 10);
        // One 8-unit digit out of the 80-unit strip is a tenth of the texture's width.
        EXPECT_FLOAT_EQ(digits[0].Uv1.X - digits[0].Uv0.X, 0.1f);
        EXPECT_EQ(digits[0].Uv0.Y, 0);
        EXPECT_EQ(digits[0].Uv1.Y, 1);
    }
}

TEST_F(HudViewTest, TheBlinkClockWraps) {
    // The counter counts 0 to 31 and then wraps: 30 becomes 31, and 31 becomes 0.
    hud->FrameCounter = 30;
    hud->Tick();
    EXPECT_EQ(hud->FrameCounter, 31);
    hud->Tick();
    EXPECT_EQ(hud->FrameCounter, 0);
}

TEST_F(HudViewTest, SlotsShowTheirPickupsCountsAndSelection) {
    // The pickup frames are indexed by the item's value minus one, as the lookup below uses.
    slots = {{Item::Dummy, 1}, {Item::Grenade, 2}, {Item::SuperChainGun, 1}};
    HudState s = State();
    s.SuperChainGun = 150;
    s.Selected = 1;
    hud->FrameCounter = 0;
    const auto quads = Drawn(s);

    // Each pickup frame hangs from its hotspot at the slot's centre (32 + 48 i, 328).
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto image =
            WithTexture(quads, hud->Pickups[static_cast<std::size_t>(slots[i].Item) - 1].Texture);
        ASSERT_EQ(image.size(), 1u) << i;
        // Slot i's centre is at 32 + 48 i, so slot 1's frame starts at 80 - 12 = 68 with its
        // 12-unit hotspot.
        EXPECT_EQ(image[0].X, 32 + 48 * static_cast<float>(i) - 12) << i;
        EXPECT_EQ(image[0].Y, 328) << i;
    }
    // Counts above 1 stand 12 units above the centre: none for the single dummy, "2" for the
    // grenades, the rounds for the super chain gun.
    std::vector<CanvasQuad> counts;
    for (const CanvasQuad& q : WithTexture(quads, hud->Digits.Texture))
        if (q.Y == 316) counts.push_back(q);
    EXPECT_EQ(HudViewDigitsOf(counts), "2150");
    ASSERT_EQ(counts.size(), 4u);
    // "2" is centred on slot 1's 80 (80 - 4), and "150" on slot 2's 128 (128 - 3 x 4).
    EXPECT_EQ(counts[0].X, 80 - 4);
    EXPECT_EQ(counts[1].X, 128 - 12);

    // The selected slot is shaded inside its 47-unit box and framed.
    const auto shade = WithColour(quads, HudView::SlotShade);
    ASSERT_EQ(shade.size(), 1u);
    // The box of slot 1 runs from 56 to 103 and from 304 down; the shade is inset by one unit on
    // every side, so it starts at 57 and 305 and is 45 units square.
    EXPECT_EQ(shade[0].X, 57);
    EXPECT_EQ(shade[0].Y, 305);
    EXPECT_EQ(shade[0].W, 45);
    EXPECT_EQ(shade[0].H, 45);
    const auto frame = WithColour(quads, HudView::SlotFrame);
    // The frame is drawn as four edge quads, the first of which spans the whole 47-unit box.
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_EQ(frame[0].X, 56);
    EXPECT_EQ(frame[0].Y, 304);
    EXPECT_EQ(frame[0].W, 47);

    // Selecting the super chain gun draws no selection; neither does a selection past the slots.
    for (std::int32_t selected : {2, 3}) {
        s.Selected = selected;
        const auto again = Drawn(s);
        EXPECT_TRUE(WithColour(again, HudView::SlotShade).empty()) << selected;
        EXPECT_TRUE(WithColour(again, HudView::SlotFrame).empty()) << selected;
    }
}

TEST_F(HudViewTest, EmptySlotsAndItemsWithoutAFrameDrawNothing) {
    // A None slot draws nothing even with a count of 3.
    slots = {{Item::None, 3}, {Item::Key, 1}};
    // With five frames the key's index 6 lies past the end, and the slot draws no frame without
    // failing.
    hud->Pickups.resize(5); // the key's frame (index 6) is missing
    const auto quads = Drawn(State());
    for (const auto& p : hud->Pickups)
        EXPECT_TRUE(WithTexture(quads, p.Texture).empty());
}

TEST_F(HudViewTest, TheBossBar) {
    HudState s = State();
    // A maximum of 0 hides the whole bar, whatever the value.
    s.BarMax = 0;
    s.BarValue = 100;
    auto quads = Drawn(s);
    EXPECT_TRUE(WithColour(quads, hud->BarFill).empty());
    EXPECT_TRUE(WithColour(quads, hud->BarFrame).empty());

    s.BarMax = 900;
    s.BarValue = 450;
    quads = Drawn(s);
    const auto fill = WithColour(quads, hud->BarFill);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].X, 0);
    EXPECT_EQ(fill[0].Y, 4);
    // The fill is one unit plus its share of 500: 450 of 900 gives 1 + 250 = 251.
    EXPECT_EQ(fill[0].W, 251);
    EXPECT_EQ(fill[0].H, 7);
    const auto frame = WithColour(quads, hud->BarFrame);
    ASSERT_EQ(frame.size(), 4u);
    // The frame's top edge is 501 wide, matching a full fill.
    EXPECT_EQ(frame[0].W, 501); // the top edge spans the frame

    // Fill and frame stop at 500 units; a negative value leaves a one-unit sliver.
    s.BarMax = 5000;
    // A negative value gives a fill of a single unit while the frame keeps its full width.
    s.BarValue = -50;
    quads = Drawn(s);
    EXPECT_EQ(WithColour(quads, hud->BarFill).at(0).W, 1);
    EXPECT_EQ(WithColour(quads, hud->BarFrame).at(0).W, 501);
}

TEST_F(HudViewTest, FlashesAndTheDeathSkull) {
    const float w = Width();
    HudState s = State();
    s.HurtFlash = 127.5f;
    // White alpha is the flash divided by 255: 51 gives 0.2. The hurt flash of 127.5 is expected
    // to show as red at 0.2 as well.
    s.WhiteFlash = 51;
    auto quads = Drawn(s);
    const auto red = WithColour(quads, {1, 0, 0, 0.2f});
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].W, w);
    EXPECT_EQ(red[0].H, 360);
    EXPECT_EQ(WithColour(quads, {1, 1, 1, 0.2f}).size(), 1u);
    EXPECT_TRUE(WithTexture(quads, hud->Skull.Texture).empty());

    // 600 over 255 is above one, so the white flash is capped at fully opaque.
    s.WhiteFlash = 600; // at most opaque
    s.HurtFlash = 0;
    quads = Drawn(s);
    EXPECT_EQ(WithColour(quads, {1, 1, 1, 1}).size(), 1u);
    // With no hurt flash no red quad is drawn at all, not even a transparent one.
    EXPECT_TRUE(WithColour(quads, {1, 0, 0, 0}).empty());

    // After death the red flash fades the skull in, in the middle of the canvas.
    s.WhiteFlash = 0;
    s.Dead = true;
    // The skull's alpha is the hurt flash over 255, capped at one: 127.5 gives 0.5 and 400 gives
    // 1.
    for (float flash : {0.0f, 127.5f, 255.0f, 400.0f}) {
        s.HurtFlash = flash;
        quads = Drawn(s);
        const auto skull = WithTexture(quads, hud->Skull.Texture);
        ASSERT_EQ(skull.size(), 1u) << flash;
        EXPECT_EQ(skull[0].X, w / 2 - 8);
        // The 16 x 16 skull is centred: w / 2 - 8 across and 180 - 8 = 172 down.
        EXPECT_EQ(skull[0].Y, 172);
        EXPECT_EQ(skull[0].Material.Colour, (Vector4{1, 1, 1, std::min(1.0f, flash / 255)})) << flash;
        // While dead no full-width red flash quad is drawn; the flash only fades the skull.
        for (const CanvasQuad& q : quads)
            EXPECT_FALSE(q.Material.Texture == -1 && q.Material.Colour.X == 1 && q.Material.Colour.Y == 0 &&
                         q.W == w);
    }
}

TEST_F(HudViewTest, TheArenaPaletteIsUploadedOnlyWhenItsColoursChange) {
    Palette first = LevelPalette();
    // Changing colour 70's red byte makes this palette differ from the level palette, so the first
    // Enter must upload it.
    first.Rgba[4 * 70] = 1;
    Palette same = first; // another object, the same colours
    Palette second = first;
    second.Rgba[4 * 71] = 2;
    const int before = UploadsInto(hud->PaletteTexture);
    hud->Enter(first);
    EXPECT_EQ(UploadsInto(hud->PaletteTexture), before + 1);
    // Entering a different object with equal colours uploads nothing, and neither does entering
    // the current palette again.
    hud->Enter(same);
    hud->Enter(first);
    EXPECT_EQ(UploadsInto(hud->PaletteTexture), before + 1);
    hud->Enter(second);
    EXPECT_EQ(UploadsInto(hud->PaletteTexture), before + 2);
    EXPECT_EQ(*r.Renderer->Colours().PaletteBytes.at(hud->PaletteTexture),
              Bytes(second.Rgba.begin(), second.Rgba.end()));
    EXPECT_EQ(hud->ArenaPalette, second);
}

TEST_F(HudViewTest, TheTimerRingWipesAsTheTownTimeRunsOut) {
    const Bytes unwiped = play_->Sprites.GetImage("SC_STAT")->Pixels;
    const auto& ring = *play_->Sprites.GetImage("SC_BSTAT");
    HudState s = State();
    const int start = UploadsInto(hud->Panel.Texture);
    // With all the time left the angle is 0 and nothing is wiped or uploaded.
    s.TownTimeLeft = 1;
    Drawn(s);
    EXPECT_EQ(UploadsInto(hud->Panel.Texture), start);
    EXPECT_EQ(hud->RingAngle, 0);

    s.TownTimeLeft = 0.5f;
    Drawn(s);
    EXPECT_EQ(UploadsInto(hud->Panel.Texture), start + 1);
    // The angle is (1 - time left) x 2 pi: 0.5 gives pi, which wipes SC_STAT's pixels with the
    // SC_BSTAT ring and uploads once.
    EXPECT_EQ(hud->RingAngle, TimerRing::Pi);
    Bytes expected = unwiped;
    TimerRing::Wipe(expected, ring, 0, TimerRing::Pi);
    EXPECT_NE(expected, unwiped);
    EXPECT_EQ(hud->PanelPixels, expected);
    EXPECT_EQ(PanelBytes(), expected);

    // Less than a degree more wipes and uploads nothing.
    s.TownTimeLeft = 0.499f;
    Drawn(s);
    EXPECT_EQ(UploadsInto(hud->Panel.Texture), start + 1);
    EXPECT_EQ(hud->RingAngle, TimerRing::Pi);

    // The time left rising restarts from the unwiped panel.
    s.TownTimeLeft = 0.75f;
    Drawn(s);
    // 0.75 gives a quarter turn, pi / 2, wiped from the unwiped pixels rather than undone from the
    // half wipe.
    const float a = (1 - 0.75f) * TimerRing::TwoPi;
    EXPECT_EQ(hud->RingAngle, a);
    Bytes again = unwiped;
    TimerRing::Wipe(again, ring, 0, a);
    EXPECT_EQ(PanelBytes(), again);

    // Back to full time: the panel is whole again.
    s.TownTimeLeft = 1;
    Drawn(s);
    EXPECT_EQ(PanelBytes(), unwiped);
    EXPECT_EQ(hud->RingAngle, 0);
}

TEST_F(HudViewTest, ARingOfAnotherSizeLeavesThePanelUnwiped) {
    // A copy of the play archive whose SC_BSTAT is replaced by a 60 x 20 image that does not fit
    // the panel.
    Bni sprites(SpriteBytes());
    sprites.Index.Add("SC_BSTAT", Qel::Tests::PlainImage(60, 20, Bytes(1200, 9)));
    Qel::Tests::CaptureErrors errors;
    testing::internal::CaptureStdout();
    HudView odd(*r.Renderer, sprites, LevelPalette(), *fonts_, nullptr);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(odd.RingFits);
    EXPECT_NE(said.find("SC_BSTAT is 60 x 20"), std::string::npos) << said;
    // The mismatch is reported on exactly one line of standard output.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    const int start = UploadsInto(odd.Panel.Texture);
    HudState s = State();
    // Even with no time left, a ring that does not fit wipes and uploads nothing, and the panel
    // keeps the archive's pixels.
    s.TownTimeLeft = 0;
    odd.Draw(s);
    EXPECT_EQ(UploadsInto(odd.Panel.Texture), start);
    EXPECT_EQ(odd.PanelPixels, sprites.GetImage("SC_STAT")->Pixels);
}

// Mods that replace SC_STAT with an image twice its size, each pixel's colour its own.
class PanelMods : public Qel::Game::Mods::ModImages {
public:
    std::optional<Qel::Game::HdTextures::HdImage>
    Find(Kind, std::string_view name, const Qel::Formats::Texture&, const Palette&) override {
        // Only SC_STAT is replaced; every other image keeps the archive's own.
        if (name != "SC_STAT") return std::nullopt;
        auto rgba = std::make_shared<std::vector<std::uint8_t>>();
        // 240 x 80 is twice the panel's 120 x 40, and each pixel's red and green hold the low and
        // high bytes of its index.
        for (int i = 0; i < 240 * 80; ++i)
            rgba->insert(rgba->end(),
                         {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7, 255});
        return Qel::Game::HdTextures::HdImage{240, 80, 1, rgba};
    }
};

// With a mod panel, wiped pixels take the arena palette's colour of the wiped index, while unwiped
// ones keep the mod's own RGBA.
TEST_F(HudViewTest, AModPanelTakesTheWipeInTheArenaColours) {
    PanelMods mods;
    HudView modded(*r.Renderer, play_->Sprites, LevelPalette(), *fonts_, &mods);
    ASSERT_TRUE(modded.PanelMod);
    Palette arena = LevelPalette();
    // Reversing the red channel makes the arena colours differ from the level palette's, so the
    // test can tell which palette the wipe used.
    for (int i = 0; i < 256; ++i)
        arena.Rgba[static_cast<std::size_t>(4 * i)] = static_cast<std::uint8_t>(255 - i);
    modded.Enter(arena);
    HudState s = State();
    s.TownTimeLeft = 0.5f;
    modded.Draw(s);

    Qel::Engine::Render::ColourKey key{modded.Panel.Texture, modded.PaletteTexture, 1};
    // The replacement image the renderer holds for the panel texture drawn through this palette
    // texture.
    const auto& replaced = r.Renderer->Colours().Replacements.at(key);
    ASSERT_EQ(replaced.Width, 240);
    ASSERT_EQ(replaced.Height, 80);
    const Bytes& out = *replaced.Data;
    const Bytes& own = *modded.PanelMod->Rgba;
    const Bytes& unwiped = play_->Sprites.GetImage("SC_STAT")->Pixels;
    int wiped = 0;
    for (int i = 0; i < 80; ++i)
        for (int j = 0; j < 240; ++j) {
            // Every mod pixel (j, i) covers panel pixel (j / 2, i / 2) in the 120-wide index
            // panel.
            const auto panel = static_cast<std::size_t>(i / 2 * 120 + j / 2);
            const auto at = static_cast<std::size_t>(4 * (i * 240 + j));
            const Bytes pixel(out.begin() + static_cast<std::ptrdiff_t>(at),
                              out.begin() + static_cast<std::ptrdiff_t>(at + 4));
            // Panel pixels equal to the archive's are unwiped, so the mod's own colour must come
            // through unchanged.
            if (modded.PanelPixels[panel] == unwiped[panel]) {
                ASSERT_EQ(pixel, Bytes(own.begin() + static_cast<std::ptrdiff_t>(at),
                                       own.begin() + static_cast<std::ptrdiff_t>(at + 4)))
                    << j << ", " << i;
            } else {
                ++wiped;
                const auto c = static_cast<std::size_t>(4 * modded.PanelPixels[panel]);
                ASSERT_EQ(pixel, Bytes(arena.Rgba.begin() + static_cast<std::ptrdiff_t>(c),
                                       arena.Rgba.begin() + static_cast<std::ptrdiff_t>(c + 4)))
                    << j << ", " << i;
            }
        }
    // At half the time some pixels are wiped but not all of them.
    EXPECT_GT(wiped, 0);
    EXPECT_LT(wiped, 240 * 80);
}

TEST_F(HudViewTest, TheSniperScreenTakesThePanelsPlace) {
    // Giving the sniper overlay a Hud replaces the status panel, the health and count digits, the
    // boss bar and the slot pickups.
    hud->SniperOverlay.Hud = Qel::Game::Hud::SniperHud{};
    slots = {{Item::Grenade, 2}};
    HudState s = State(50);
    s.BarMax = 900;
    s.BarValue = 900;
    hud->Messages.PushText(Bytes{'H', 'I'}, 0, 2);
    hud->Messages.Update(0.01f);
    const auto quads = Drawn(s);
    EXPECT_TRUE(WithTexture(quads, hud->Panel.Texture).empty());
    EXPECT_TRUE(WithTexture(quads, hud->Digits.Texture).empty());
    EXPECT_TRUE(WithColour(quads, hud->BarFill).empty());
    // Index 4 is the grenade slot's pickup frame.
    EXPECT_TRUE(WithTexture(quads, hud->Pickups[4].Texture).empty());
    // The messages are still drawn, last.
    ASSERT_FALSE(quads.empty());
    // The message overlay is still drawn and comes last, so the final quad uses the big font's
    // atlas.
    EXPECT_EQ(quads.back().Material.Texture, hud->BigFont->AtlasTexture);
}

} // namespace
