#include "game/play/hud/SniperOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/SniperScreen.h"
#include "formats/Texture.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/PlayFixture.h"
#include "tests/game/play/PlayScreen.h"

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Vector4;
using Qel::Engine::Render::CanvasRect;
using Qel::Engine::Render::Renderer;
using Qel::Formats::Bni;
using Qel::Formats::Palette;
using Qel::Formats::SniperScreen;
using Qel::Formats::Texture;
using Qel::Game::Hud::SniperHud;
using Qel::Game::Hud::SniperOverlay;
using Qel::Game::Hud::StrikeAim;
using Qel::Game::Scripts::SniperRounds;
using Qel::Tests::CanvasQuad;
using Qel::Tests::CaptureOutput;
using Qel::Tests::NullRenderer;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using Qel::Tests::WithTexture;
using RoundShot = SniperRounds::Shot;
using Camera = SniperRounds::RoundCamera;

constexpr float Scale = 0.75f;

Camera Cam(RoundShot shot, float time = 0) {
    Camera c;
    c.Shot = shot;
    c.Time = time;
    return c;
}

bool Near(float a, float b) {
    return std::abs(a - b) < 1e-3f;
}

// Whether the quad covers the canvas rectangle.
bool At(const CanvasQuad& q, CanvasRect r) {
    return Near(q.X, r.X) && Near(q.Y, r.Y) && Near(q.W, r.Width) && Near(q.H, r.Height);
}

std::vector<CanvasQuad> SniperOverlayPlain(const std::vector<CanvasQuad>& quads, Vector4 colour) {
    std::vector<CanvasQuad> out;
    std::copy_if(quads.begin(), quads.end(), std::back_inserter(out), [&](const CanvasQuad& q) {
        return q.Material.Texture == -1 && q.Material.Colour == colour;
    });
    return out;
}

// A layout rectangle on a 480-unit canvas.
CanvasRect Layout(float x, float y, float w, float h) {
    return {x * Scale, y * Scale, w * Scale, h * Scale};
}

class SniperOverlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game_ = new SyntheticGame(Qel::Tests::SyntheticGameSize::Play());
        play_ = new PlayFixture(*game_);
    }
    static void TearDownTestSuite() {
        delete play_;
        delete game_;
    }
    static const Palette& LevelPalette() { return play_->Level.Dti.Palette; }

    NullRenderer r;
    int palette = r.Renderer->CreatePaletteTexture(std::span<const std::uint8_t>(LevelPalette().Rgba));
    std::unique_ptr<SniperOverlay> overlay = Make(play_->Sprites);
    std::array<std::int32_t, 5> ammo{};
    std::array<Camera, 3> cameras{};

    std::unique_ptr<SniperOverlay> Make(Bni& sprites) {
        return std::make_unique<SniperOverlay>(*r.Renderer, sprites, LevelPalette(), palette, nullptr);
    }
    SniperHud Hud(float zoom = 1, std::int32_t selected = 0, StrikeAim strike = StrikeAim::Off) const {
        return {ammo, cameras, zoom, selected, strike};
    }
    // The quads of one Draw after an Update with the state.
    std::vector<CanvasQuad> Drawn(const SniperHud& hud, float width = 480, std::int32_t health = 100,
                                  std::int32_t blink = 0) {
        r.Renderer->Present({}, {0, 0, 0, 1});
        overlay->Update(0.0f, hud);
        return Redrawn(width, health, blink);
    }
    std::vector<CanvasQuad> Redrawn(float width = 480, std::int32_t health = 100, std::int32_t blink = 0) {
        r.Renderer->Present({}, {0, 0, 0, 1});
        overlay->Draw(width, health, blink, {464, 310}, {120, 40});
        return Qel::Tests::CanvasQuads(*r.Renderer);
    }
    // The digits drawn in the strip at the layout row y, read from their texture corners.
    std::string Number(const std::vector<CanvasQuad>& quads, float y) const {
        std::string s;
        for (const CanvasQuad& q : WithTexture(quads, overlay->Digits.Texture))
            if (Near(q.Y, y * Scale))
                s += static_cast<char>('0' + static_cast<int>(q.Uv0.X * overlay->Digits.Size.X / 8 + 0.5f));
        return s;
    }
    const std::vector<std::uint8_t>& Pixels(int handle) const {
        return *r.Renderer->Colours().IndexPixels.at(handle).Data;
    }

    static SyntheticGame* game_;
    static PlayFixture* play_;
};
SyntheticGame* SniperOverlayTest::game_ = nullptr;
PlayFixture* SniperOverlayTest::play_ = nullptr;

TEST_F(SniperOverlayTest, LoadsItsImagesAndDrawsOnlyWithAState) {
    EXPECT_EQ(overlay->Frame.Size, (Vector2{640, 480}));
    EXPECT_EQ(overlay->Mask.Size, (Vector2{600, 360}));
    EXPECT_EQ(overlay->Cross.Size, (Vector2{15, 15}));
    EXPECT_EQ(overlay->Cross.Hotspot, (Vector2{7, 0}));
    EXPECT_EQ(overlay->Range.Size, (Vector2{60, 12}));
    EXPECT_EQ(overlay->WeaponIcons.size(), 6u);
    EXPECT_EQ(overlay->WeaponLabels.size(), 6u);
    EXPECT_EQ(overlay->MissFrames.size(), 4u);
    for (const auto* image : {&overlay->Frame, &overlay->Mask, &overlay->Cross, &overlay->Digits})
        EXPECT_GE(image->Texture, 0);
    EXPECT_EQ(overlay->Iris, 1.0f);
    EXPECT_EQ(overlay->Flash, 1.0f);

    overlay->Update(0.1f, std::nullopt);
    EXPECT_TRUE(Redrawn().empty());

    // The canvas export lists every image, the frames under their frame names.
    const auto images = SniperOverlay::Images(play_->Sprites);
    std::vector<std::string> names;
    for (const auto& [name, texture] : images) {
        names.push_back(name);
        EXPECT_TRUE(texture) << name;
    }
    EXPECT_EQ(names.size(), 2u + 1 + 3 + 12 + 4);
    for (const char* name : {"SNIPERS1", "SNIPERS2", "CROSS_0", "SNIP_RNG", "SNIP_WEP", "SNIP_TXT", "SNIP_W6",
                             "SNIP_L1", "SNIPERGA_0", "SNIPERGA_3"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The frame is exported as it is drawn: with its window cut out.
    EXPECT_EQ(images[0].second->Pixels[static_cast<std::size_t>(200 * 640 + 300)], 0);
}

TEST_F(SniperOverlayTest, TheLayoutIsCentredWithBarsOnWideCanvases) {
    EXPECT_EQ(SniperOverlay::Placement(480), std::make_pair(0.75f, 0.0f));
    EXPECT_EQ(SniperOverlay::Placement(640), std::make_pair(0.75f, 80.0f));

    // 4:3: no bars; the frame covers the canvas and the black layout bands lie around the window.
    auto quads = Drawn(Hud());
    const auto tall = [](const CanvasQuad& q) { return Near(q.H, 360); };
    EXPECT_TRUE(std::none_of(quads.begin(), quads.end(),
                             [&](const CanvasQuad& q) { return tall(q) && q.Material.Texture == -1; }));
    auto frame = WithTexture(quads, overlay->Frame.Texture);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_TRUE(At(frame[0], {0, 0, 480, 360}));
    auto black = SniperOverlayPlain(quads, SniperOverlay::Black);
    ASSERT_GE(black.size(), 4u);
    EXPECT_TRUE(At(black[0], Layout(0, 0, 640, 60)));
    EXPECT_TRUE(At(black[1], Layout(0, 420, 640, 60)));
    EXPECT_TRUE(At(black[2], Layout(0, 60, 20, 360)));
    EXPECT_TRUE(At(black[3], Layout(620, 60, 20, 360)));
    auto mask = WithTexture(quads, overlay->Mask.Texture);
    ASSERT_EQ(mask.size(), 1u);
    EXPECT_TRUE(At(mask[0], Layout(20, 60, 600, 360)));
    auto cross = WithTexture(quads, overlay->Cross.Texture);
    ASSERT_EQ(cross.size(), 1u);
    EXPECT_TRUE(At(cross[0], Layout(20 + 299 - 7, 60 + 219, 15, 15)));

    // 16:9: bars 80 wide on each side, drawn first; the layout moves right by 80.
    quads = Redrawn(640);
    ASSERT_GE(quads.size(), 2u);
    EXPECT_TRUE(At(quads[0], {0, 0, 80, 360}));
    EXPECT_TRUE(At(quads[1], {560, 0, 80, 360}));
    EXPECT_EQ(quads[0].Material.Colour, SniperOverlay::Black);
    frame = WithTexture(quads, overlay->Frame.Texture);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_TRUE(At(frame[0], {80, 0, 480, 360}));

    // A width between them: bars rounded outward so that no seam shows.
    quads = Redrawn(481);
    EXPECT_TRUE(At(quads[0], {0, 0, 1, 360}));
    EXPECT_TRUE(At(quads[1], {480, 0, 1, 360}));
}

TEST_F(SniperOverlayTest, TheZoomReadsAsAPercentageAndTheGaugeRisesThreeUnitsAFrame) {
    EXPECT_EQ(SniperOverlay::ZoomFraction(1), 0.0f);
    EXPECT_NEAR(SniperOverlay::ZoomFraction(0.25f), 0.5917f, 1e-4f);
    EXPECT_EQ(SniperOverlay::ZoomFraction(0.025f), 1.0f);
    EXPECT_EQ(SniperOverlay::ZoomFraction(-3), 1.0f);

    auto quads = Drawn(Hud(1));
    EXPECT_EQ(Number(quads, 60 + 155), "0");
    EXPECT_EQ(overlay->ZoomBar, 0);
    EXPECT_TRUE(WithTexture(quads, overlay->Range.Texture).empty());

    std::vector<std::int32_t> bars;
    for (int i = 0; i < 19; ++i) {
        overlay->Update(1 / 60.0f, Hud(0.25f));
        bars.push_back(overlay->ZoomBar);
    }
    EXPECT_EQ(bars.front(), 3);
    EXPECT_EQ(bars[16], 51);
    EXPECT_EQ(bars[17], 52);
    EXPECT_EQ(bars.back(), 52);
    quads = Redrawn();
    EXPECT_EQ(Number(quads, 60 + 155), "59");
    // The bottom 52 rows of the 88-unit gauge, at its foot.
    const auto range = WithTexture(quads, overlay->Range.Texture);
    ASSERT_EQ(range.size(), 1u);
    EXPECT_TRUE(At(range[0], Layout(20 + 552, 60 + 176 + 36, 60, 52)));
    EXPECT_NEAR(range[0].Uv0.Y, 36.0f / 12, 1e-5f);
    EXPECT_NEAR(range[0].Uv1.Y, 88.0f / 12, 1e-5f);

    // Zooming out lets the gauge fall at the same pace.
    overlay->Update(1 / 60.0f, Hud(1));
    EXPECT_EQ(overlay->ZoomBar, 49);
}

TEST_F(SniperOverlayTest, CutViewOpensTheWindowAndKeepsTheBorderWhereTheMaskIsSet) {
    const Texture frame = SniperScreen::Frame(play_->Sprites);
    Texture mask = SniperScreen::Mask(play_->Sprites);
    const std::uint8_t ink = frame.Pixels[0];
    ASSERT_NE(ink, 0);
    // One pixel of the window's top row is open in the mask.
    mask.Pixels[100] = 0;
    const Texture cut = SniperOverlay::CutView(frame, mask);
    EXPECT_EQ(cut.Name, "SNIPERS1");
    EXPECT_EQ(cut.Width, 640);
    EXPECT_EQ(cut.Height, 480);
    const auto at = [&](int x, int y) { return cut.Pixels[static_cast<std::size_t>(y * 640 + x)]; };
    EXPECT_EQ(at(21, 61), 0);   // just inside the window
    EXPECT_EQ(at(618, 418), 0); // its far corner, inside
    EXPECT_EQ(at(320, 240), 0);
    EXPECT_EQ(at(20, 60), ink); // the window's edge where the mask is set
    EXPECT_EQ(at(619, 419), ink);
    EXPECT_EQ(at(120, 60), 0);   // the edge where the mask is 0
    EXPECT_EQ(at(19, 240), ink); // outside the window
    EXPECT_EQ(at(320, 420), ink);
    // The loaded frame is the cut one.
    EXPECT_EQ(Pixels(overlay->Frame.Texture)[static_cast<std::size_t>(240 * 640 + 320)], 0);

    // A frame or mask of another size comes back uncut, with one line naming the sizes.
    Texture small;
    small.Name = "SNIPERS1";
    small.Width = 64;
    small.Height = 48;
    small.Pixels.assign(64 * 48, 7);
    Texture narrow = mask;
    narrow.Width = 300;
    struct Pair {
        const Texture* Frame;
        const Texture* Mask;
    };
    for (const auto& [f, m] : {Pair{&small, &mask}, Pair{&frame, &narrow}}) {
        CaptureOutput out;
        const Texture same = SniperOverlay::CutView(*f, *m);
        EXPECT_EQ(same.Pixels, f->Pixels);
        EXPECT_EQ(same.Width, f->Width);
        EXPECT_TRUE(out.Has("drawn uncut")) << out.Text();
    }
    // Pixels short of the stated size count as another size.
    Texture shortMask = mask;
    shortMask.Pixels.resize(100);
    CaptureOutput out;
    EXPECT_EQ(SniperOverlay::CutView(frame, shortMask).Pixels, frame.Pixels);
}

TEST_F(SniperOverlayTest, TheIrisClosesOnAClearTargetPulsesAndReopens) {
    // Selected but blocked: it stays open.
    overlay->Update(0.25f, Hud(1, 5, StrikeAim::Blocked));
    EXPECT_EQ(overlay->Iris, 1.0f);
    EXPECT_FALSE(overlay->StrikeReady);
    EXPECT_TRUE(SniperOverlayPlain(Redrawn(), SniperOverlay::IrisColour).empty());

    // Clear: shut in one second, without a ring on the way.
    for (int i = 0; i < 3; ++i) {
        overlay->Update(0.25f, Hud(1, 5, StrikeAim::Clear));
        EXPECT_EQ(overlay->Flash, 1.0f) << i;
    }
    EXPECT_EQ(overlay->Iris, 0.25f);
    auto quads = Redrawn();
    EXPECT_FALSE(SniperOverlayPlain(quads, SniperOverlay::IrisColour).empty());
    EXPECT_TRUE(SniperOverlayPlain(quads, SniperOverlay::RingColour).empty());

    // Shut, the ring pulses: the flash runs down and starts again.
    std::vector<float> flashes;
    for (int i = 0; i < 6; ++i) {
        overlay->Update(0.25f, Hud(1, 5, StrikeAim::Clear));
        flashes.push_back(overlay->Flash);
    }
    EXPECT_TRUE(overlay->StrikeReady);
    EXPECT_EQ(overlay->Iris, 0.0f);
    EXPECT_EQ(flashes, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f, 1.0f, 0.75f}));
    quads = Redrawn();
    const auto ring = SniperOverlayPlain(quads, SniperOverlay::RingColour);
    ASSERT_FALSE(ring.empty());
    // The ring lies between 376 and 392 x 0.75^2 of the centre, one row a quad.
    for (const CanvasQuad& q : ring) {
        EXPECT_NEAR(q.H, Scale, 1e-4f);
        const float dy = q.Y / Scale - 60 - 220;
        const float dx = std::max(std::abs(q.X / Scale - 20 - 300), std::abs((q.X + q.W) / Scale - 20 - 300));
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 392 * 0.5625f + 1.5f);
    }

    // While the clip cycles (Off), the lock is kept.
    overlay->Update(0.25f, Hud(1, 5, StrikeAim::Off));
    EXPECT_TRUE(overlay->StrikeReady);
    EXPECT_EQ(overlay->Iris, 0.0f);

    // Aiming at a roof reopens it in one second, and the pulse ends with it.
    for (int i = 0; i < 3; ++i)
        overlay->Update(0.25f, Hud(1, 5, StrikeAim::Blocked));
    EXPECT_FALSE(overlay->StrikeReady);
    EXPECT_EQ(overlay->Iris, 0.75f);
    overlay->Update(0.25f, Hud(1, 5, StrikeAim::Blocked));
    EXPECT_EQ(overlay->Iris, 1.0f);
    EXPECT_EQ(overlay->Flash, 1.0f);
    EXPECT_TRUE(SniperOverlayPlain(Redrawn(), SniperOverlay::IrisColour).empty());

    // Another ammunition opens it as well; leaving sniper mode resets it at once.
    for (int i = 0; i < 4; ++i)
        overlay->Update(0.25f, Hud(1, 5, StrikeAim::Clear));
    overlay->Update(0.25f, Hud(1, 0, StrikeAim::Off));
    EXPECT_EQ(overlay->Iris, 0.25f);
    overlay->Update(0.25f, std::nullopt);
    EXPECT_EQ(overlay->Iris, 1.0f);
    EXPECT_EQ(overlay->Flash, 1.0f);
}

TEST_F(SniperOverlayTest, TheWidestIrisWithItsRingFitsTheCanvas) {
    cameras = {Cam(RoundShot::Miss), Cam(RoundShot::Hit), Cam(RoundShot::Kill)};
    ammo = {1, 2, 3, 4, 5};
    overlay->Update(0, Hud(0.25f, 3));
    // A nearly shut iris with the ring just inside the disc's half-width: the most spans a row.
    overlay->Iris = 0.01f;
    overlay->Flash = 0.7f;
    const auto quads = Redrawn(640, 999);
    EXPECT_LT(r.Renderer->CanvasVertices().size(), static_cast<std::size_t>(Renderer::CanvasCapacity));
    EXPECT_FALSE(SniperOverlayPlain(quads, SniperOverlay::RingColour).empty());
    // The last thing drawn, the health, is there.
    EXPECT_EQ(Number(quads, 60 + 310 + 15), "999");
    // Nothing of the iris leaves its band of rows or its half-width.
    for (const CanvasQuad& q : SniperOverlayPlain(quads, SniperOverlay::IrisColour)) {
        EXPECT_GE(q.Y / Scale, 60 + 80 - 1e-3f);
        EXPECT_LE((q.Y + q.H) / Scale, 60 + 360 + 1e-3f);
        EXPECT_GE((q.X - 80) / Scale, 20 + 300 - 192 - 1e-3f);
        EXPECT_LE((q.X + q.W - 80) / Scale, 20 + 300 + 192 + 1e-3f);
    }
}

TEST_F(SniperOverlayTest, NumbersAreClampedAndTheHealthBlinks) {
    ammo = {0, -4, 0, 0, 0};
    // The health, centred in the status panel: x 20 + 464 + 60, y 60 + 310 + (40 - 10) / 2.
    auto quads = Drawn(Hud(1, 2), 480, 1234);
    EXPECT_EQ(Number(quads, 60 + 310 + 15), "999");
    auto health = WithTexture(quads, overlay->Digits.Texture);
    const auto first = std::find_if(health.begin(), health.end(),
                                    [](const CanvasQuad& q) { return Near(q.Y, (60 + 310 + 15) * Scale); });
    ASSERT_NE(first, health.end());
    EXPECT_TRUE(At(*first, Layout(20 + 464 + 60 - 12, 60 + 325, 8, 10)));
    // A negative count shows 0.
    EXPECT_EQ(Number(quads, 60 + 315), "0");
    quads = Redrawn(480, -5);
    EXPECT_EQ(Number(quads, 60 + 310 + 15), "0");
    // Blinked off.
    quads = Redrawn(480, 10, 1);
    EXPECT_EQ(Number(quads, 60 + 310 + 15), "");
}

TEST_F(SniperOverlayTest, TheAmmunitionPanelShowsTheKindsInStockAndTheSelectedCount) {
    ammo = {0, 7, 0, 0, 2};
    auto quads = Drawn(Hud(1, 0));
    const auto icons = [&](const std::vector<CanvasQuad>& drawn) {
        std::vector<int> shown;
        for (int i = 0; i < 6; ++i)
            for (const CanvasQuad& q :
                 WithTexture(drawn, overlay->WeaponIcons[static_cast<std::size_t>(i)].Texture)) {
                const Vector2 at = SniperOverlay::WeaponIconAt[static_cast<std::size_t>(i)];
                EXPECT_TRUE(At(q, Layout(20 + at.X, 60 + at.Y, 16, 16))) << i;
                shown.push_back(i + 1);
            }
        return shown;
    };
    EXPECT_EQ(icons(quads), (std::vector<int>{1, 3, 6}));
    const auto weapons = WithTexture(quads, overlay->Weapons.Texture);
    ASSERT_EQ(weapons.size(), 1u);
    EXPECT_TRUE(At(weapons[0], Layout(20 + 112, 60 + 304, 96, 24)));
    // Plain rounds: their label, no count.
    EXPECT_EQ(WithTexture(quads, overlay->WeaponLabels[0].Texture).size(), 1u);
    EXPECT_EQ(Number(quads, 60 + 315), "");

    // A special kind: its label at its place and its count.
    quads = Drawn(Hud(1, 2));
    const auto label = WithTexture(quads, overlay->WeaponLabels[2].Texture);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_TRUE(At(label[0], Layout(20 + 12, 60 + 308, 40, 8)));
    EXPECT_TRUE(WithTexture(quads, overlay->WeaponLabels[0].Texture).empty());
    EXPECT_EQ(Number(quads, 60 + 315), "7");

    // A state without counts or with a kind out of range draws what it can.
    overlay->Update(0, SniperHud{{}, {}, 1, 5, StrikeAim::Off});
    quads = Redrawn();
    EXPECT_EQ(icons(quads), (std::vector<int>{1}));
    EXPECT_EQ(Number(quads, 60 + 315), "0");
    overlay->Update(0, SniperHud{ammo, {}, 1, 9, StrikeAim::Off});
    EXPECT_FALSE(Redrawn().empty());
}

TEST_F(SniperOverlayTest, TheRoundWindowsShowTheOutcomeOfEachShot) {
    const auto windowAt = [](int i) {
        const CanvasRect w = SniperOverlay::RoundWindows[static_cast<std::size_t>(i)];
        return Layout(20 + w.X, 60 + w.Y, w.Width, w.Height);
    };
    const auto filled = [&](const std::vector<CanvasQuad>& quads, int i) {
        std::vector<CanvasQuad> out;
        for (const CanvasQuad& q : quads)
            if (q.Material.Texture == -1 && At(q, windowAt(i))) out.push_back(q);
        return out;
    };
    struct Case {
        RoundShot Outcome;
        int Colour;
    };
    for (const Case c : {Case{RoundShot::Empty, 0}, Case{RoundShot::Hit, 60}, Case{RoundShot::Kill, 244}}) {
        cameras = {Cam(RoundShot::Watching), Cam(c.Outcome), Cam(RoundShot::Watching)};
        const auto quads = Drawn(Hud());
        const auto box = filled(quads, 1);
        ASSERT_EQ(box.size(), 1u) << c.Colour;
        const auto* rgba = &LevelPalette().Rgba[static_cast<std::size_t>(4 * c.Colour)];
        EXPECT_EQ(box[0].Material.Colour, (Vector4{rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, 1}));
        EXPECT_EQ(box[0].Material.Pass, Qel::Engine::Render::Pass::Overlay);
        // Watching windows let the live inset show through.
        EXPECT_TRUE(filled(quads, 0).empty());
        EXPECT_TRUE(filled(quads, 2).empty());
    }

    // A miss: a black box and the SNIPERGA frames, two ticks each, centred in the window.
    std::vector<std::size_t> shown;
    for (float time : {0.0f, 1.5f, 2.0f, 4.0f, 6.0f, 8.0f, 9.9f}) {
        cameras = {Cam(RoundShot::Empty), Cam(RoundShot::Empty), Cam(RoundShot::Miss, time)};
        const auto quads = Drawn(Hud());
        const auto box = filled(quads, 2);
        ASSERT_EQ(box.size(), 1u);
        EXPECT_EQ(box[0].Material.Colour, SniperOverlay::Black);
        for (std::size_t f = 0; f < overlay->MissFrames.size(); ++f)
            for (const CanvasQuad& q : WithTexture(quads, overlay->MissFrames[f].Texture)) {
                EXPECT_TRUE(At(q, Layout(20 + 384 + 54, 60 + 10 + 23, 32, 24)));
                shown.push_back(f);
            }
    }
    EXPECT_EQ(shown, (std::vector<std::size_t>{0, 0, 1, 2, 3, 0, 0}));

    // Fewer cameras than windows: only those are painted.
    overlay->Update(0, SniperHud{ammo, std::span<const Camera>(cameras.data(), 1), 1, 0, StrikeAim::Off});
    const auto quads = Redrawn();
    EXPECT_EQ(filled(quads, 0).size(), 1u);
    EXPECT_TRUE(filled(quads, 1).empty());
}

TEST_F(SniperOverlayTest, AnArchiveMissingImagesStillLoadsAndDraws) {
    using Qel::Tests::ArchiveEntry;
    // A short frame, a mask, SNIPERGA without frames, CROSS and nothing else.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(600 * 360), 3);
    const std::vector<ArchiveEntry> entries{
        {"SNIPERS1", std::vector<std::uint8_t>(1000, 5)},
        {"SNIPERS2", Qel::Tests::MaskEntry(mask)},
        {"SNIPERGA", Qel::Tests::SpriteAnimationEntry({})},
        {"CROSS", Qel::Tests::SpriteAnimationEntry({{3, 3, 1, 1, std::vector<std::uint8_t>(9, 2)}})},
    };
    Bni sprites(Qel::Tests::WriteArchive(entries, Bni::NameLength));
    std::unique_ptr<SniperOverlay> sparse;
    {
        CaptureOutput out;
        sparse = Make(sprites);
        for (const char* name :
             {"SNIPERS1", "SNIP_RNG", "SNIP_WEP", "SNIP_TXT", "SNIP_W1", "SNIP_L6", "SNIPERGA"})
            EXPECT_TRUE(out.Has(std::string(name) + ";")) << name << "\n" << out.Text();
        EXPECT_FALSE(out.Has("SNIPERS2;"));
        EXPECT_FALSE(out.Has("CROSS;"));
    }
    EXPECT_EQ(sparse->Frame, SniperOverlay::Image{});
    EXPECT_EQ(sparse->Range, SniperOverlay::Image{});
    EXPECT_GE(sparse->Mask.Texture, 0);
    EXPECT_GE(sparse->Cross.Texture, 0);
    EXPECT_TRUE(sparse->MissFrames.empty());
    ASSERT_EQ(sparse->WeaponIcons.size(), 6u);

    overlay = std::move(sparse);
    cameras = {Cam(RoundShot::Miss, 3), Cam(RoundShot::Hit), Cam(RoundShot::Watching)};
    ammo = {1, 1, 1, 1, 1};
    for (int i = 0; i < 4; ++i)
        overlay->Update(0.25f, Hud(0.25f, 5, StrikeAim::Clear));
    const auto quads = Redrawn(640);
    // Only the mask, the cross and plain quads are drawn; the miss window stays black.
    for (const CanvasQuad& q : quads) {
        EXPECT_TRUE(q.Material.Texture == -1 || q.Material.Texture == overlay->Mask.Texture ||
                    q.Material.Texture == overlay->Cross.Texture);
        EXPECT_TRUE(std::isfinite(q.Uv0.X) && std::isfinite(q.Uv1.Y));
    }
    EXPECT_EQ(SniperOverlay::Images(sprites).size(), 2u);

    // Without a mask the window is still cut out, its edge kept.
    const std::vector<ArchiveEntry> frameOnly{{"SNIPERS1", std::vector<std::uint8_t>(640 * 480, 5)}};
    Bni bare(Qel::Tests::WriteArchive(frameOnly, Bni::NameLength));
    CaptureOutput out;
    const auto images = SniperOverlay::Images(bare);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].second->Pixels[static_cast<std::size_t>(240 * 640 + 320)], 0);
    EXPECT_EQ(images[0].second->Pixels[static_cast<std::size_t>(60 * 640 + 320)], 5);
}

} // namespace
