// The bomb sight on the play layout's sprite archive (BOMBTARG: one 64 x 64 frame with its
// hotspot at (32, 0); CROSS: one 15 x 15 frame, hotspot (7, 0)) and its big font (glyphs 6
// wide with an ascent of 9), drawn on NullGpu.
#include "game/play/hud/BomberOverlay.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "game/play/hud/FontView.h"
#include "game/play/hud/HudView.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/HudLevel.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/PlayFixture.h"

namespace {

using Qel::Engine::Vector2;
using Qel::Formats::Bni;
using Qel::Formats::Fti;
using Qel::Formats::Palette;
using Qel::Game::Hud::BomberOverlay;
using Qel::Game::Hud::BomberSight;
using Qel::Game::Hud::HudState;
using Qel::Game::Hud::HudView;
using Qel::Tests::CanvasQuad;
using Qel::Tests::NullRenderer;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using Qel::Tests::WithTexture;
using Bytes = std::vector<std::uint8_t>;

// Fixture that builds a HudView on HudLevel's play layout and font archive with no mod images, so
// the overlay under test is the one the head-up display owns and shares its palette texture and
// big font with.
class BomberOverlayTest : public Qel::Tests::HudLevel {
protected:
    // Declared before hud because members are built in declaration order and hud's initializer
    // dereferences r.Renderer.
    NullRenderer r;
    // The head-up display owns the overlay and its font.
    std::unique_ptr<HudView> hud =
        std::make_unique<HudView>(*r.Renderer, play_->Sprites, LevelPalette(), *fonts_, nullptr);
    BomberOverlay& overlay() { return hud->BomberOverlay; }

    // Present runs first to empty the canvas, so the returned quads are only those this one Draw
    // call added.
    std::vector<CanvasQuad> Drawn(BomberOverlay& o, float width, const BomberSight& sight) {
        r.Renderer->Present({}, {0, 0, 0, 1});
        o.Draw(width, sight);
        return Qel::Tests::CanvasQuads(*r.Renderer);
    }
    // The quads that use the big font's atlas, which in these tests are the glyphs of the bomb
    // count.
    std::vector<CanvasQuad> Count(const std::vector<CanvasQuad>& quads) {
        return WithTexture(quads, hud->BigFont->AtlasTexture);
    }
};

TEST_F(BomberOverlayTest, LoadsFrameZeroOfTheTargetAndTheCrossWithTheirHotspots) {
    EXPECT_EQ(overlay().Target.Size, (Vector2{64, 64}));
    EXPECT_EQ(overlay().Target.Hotspot, (Vector2{32, 0}));
    EXPECT_EQ(overlay().Cross.Size, (Vector2{15, 15}));
    EXPECT_EQ(overlay().Cross.Hotspot, (Vector2{7, 0}));
    // The overlay draws through the head-up display's palette texture and font rather than its
    // own.
    EXPECT_EQ(overlay().PaletteTexture, hud->PaletteTexture);
    EXPECT_EQ(overlay().Font, hud->BigFont.get());
    // With no mod images the textures are the archive's own frames.
    for (const auto& [image, name] :
         {std::pair{overlay().Target, "BOMBTARG"}, std::pair{overlay().Cross, "CROSS"}}) {
        const auto frame = play_->Sprites.GetAnimation(name)->GetFrame(0).Image;
        ASSERT_NE(image.Texture, -1) << name;
        // The index pixels the renderer kept for the uploaded texture must equal the archive
        // frame's pixels byte for byte.
        EXPECT_EQ(*r.Renderer->Colours().IndexPixels.at(image.Texture).Data, frame->Pixels) << name;
    }
}

TEST_F(BomberOverlayTest, TheTargetSitsInTheMiddleAndTheCrossAtTheRoundedSight) {
    struct Case {
        Vector2 Offset;
        Vector2 Rounded; // halves to even
    };
    // Each case pairs a sight offset with its expected rounding: 300.5 gives 300 and 301.5 gives
    // 302 (halves go to even), 250.4 gives 250 and 70.6 gives 71.
    for (const Case& c : {Case{{300, 180}, {300, 180}}, Case{{300.5f, 100.5f}, {300, 100}},
                          Case{{301.5f, 101.5f}, {302, 102}}, Case{{250.4f, 70.6f}, {250, 71}}}) {
        // 480 units wide: the 600-unit display space starts at -60.
        const auto quads = Drawn(overlay(), 480, {c.Offset, 10});
        const auto target = WithTexture(quads, overlay().Target.Texture);
        ASSERT_EQ(target.size(), 1u);
        EXPECT_EQ(target[0].X + 32, 240) << "the hotspot lands in the middle of the canvas";
        // The target's top stays at 180 whatever the sight's vertical offset is.
        EXPECT_EQ(target[0].Y, 180);
        EXPECT_EQ(target[0].W, 64);
        EXPECT_EQ(target[0].H, 64);
        EXPECT_EQ(target[0].Material.Palette, hud->PaletteTexture);
        const auto cross = WithTexture(quads, overlay().Cross.Texture);
        ASSERT_EQ(cross.size(), 1u);
        // The cross's left edge is the display origin plus the rounded x minus the hotspot, so
        // 300.5 gives -60 + 300 - 7 = 233.
        EXPECT_EQ(cross[0].X, -60 + c.Rounded.X - 7) << c.Offset.X;
        // The cross hotspot's y is 0 and there is no vertical shift, so its top is the rounded y
        // itself.
        EXPECT_EQ(cross[0].Y, c.Rounded.Y) << c.Offset.Y;
        EXPECT_EQ(cross[0].W, 15);
    }
    // On a wider canvas the display space stays centred.
    const auto wide = WithTexture(Drawn(overlay(), 640, {{300, 180}, 1}), overlay().Target.Texture);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].X + 32, 320);
}

TEST_F(BomberOverlayTest, TheCountEndsAtTheSameRightEdgeWhateverItsLength) {
    // The count's right edge, 472 in display space, moved by the -60 origin to 412 on a 480-unit
    // canvas.
    const float right = -60 + 472;
    // Two digits, one digit and zero, which still draws one glyph, so right alignment is checked
    // for several lengths.
    for (std::int32_t bombs : {10, 9, 0}) {
        const auto count = Count(Drawn(overlay(), 480, {{300, 180}, bombs}));
        ASSERT_EQ(count.size(), std::to_string(bombs).size()) << bombs;
        EXPECT_EQ(count.back().X + count.back().W, right) << bombs;
        // Each glyph's top is the baseline 56 minus the big font's ascent 9, which is 47.
        EXPECT_EQ(count.back().Y, 56 - 9) << "the baseline at 56";
    }
    // A negative count shows its minus sign.
    const auto negative = Count(Drawn(overlay(), 480, {{300, 180}, -3}));
    ASSERT_EQ(negative.size(), 2u);
    const auto& font = *hud->BigFont;
    // The first glyph of -3 is the minus: its left texture coordinate is the '-' slot's atlas
    // column divided by the atlas width.
    EXPECT_FLOAT_EQ(negative[0].Uv0.X, static_cast<float>(font.Positions['-']) / font.AtlasSize.X);
    EXPECT_EQ(negative[1].X + negative[1].W, right);
}

TEST_F(BomberOverlayTest, ImagesListsBothFramesUnderTheirFrameNames) {
    // Each entry pairs the animation name plus "_0" with the archive's own frame-0 image pointer,
    // target first and then cross.
    const auto images = BomberOverlay::Images(play_->Sprites);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].first, "BOMBTARG_0");
    EXPECT_EQ(images[0].second, play_->Sprites.GetAnimation("BOMBTARG")->GetFrame(0).Image);
    EXPECT_EQ(images[1].first, "CROSS_0");
    EXPECT_EQ(images[1].second, play_->Sprites.GetAnimation("CROSS")->GetFrame(0).Image);
}

TEST_F(BomberOverlayTest, AMissingOrEmptyAnimationLeavesItsImageEmptyAndTheRestIsDrawn) {
    // A 15 x 15 cross frame with hotspot (7, 0) and all 225 pixels set to index 3.
    const Qel::Tests::SpriteFrame cross{15, 15, 7, 0, Bytes(225, 3)};
    // No BOMBTARG at all; then a BOMBTARG without frames.
    for (bool empty : {false, true}) {
        // The archive always holds CROSS; in the second pass BOMBTARG is present but has no
        // frames.
        std::vector<Qel::Tests::ArchiveEntry> entries{{"CROSS", Qel::Tests::SpriteAnimationEntry({cross})}};
        if (empty) entries.push_back({"BOMBTARG", Qel::Tests::SpriteAnimationEntry({})});
        Bni sprites(Qel::Tests::WriteArchive(entries, 12));

        // Standard output is redirected to a string while the overlay is built, then restored
        // before any assertion, so the constructor's message can be checked to name BOMBTARG and
        // not CROSS.
        std::ostringstream out;
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        BomberOverlay o(*r.Renderer, sprites, hud->PaletteTexture, *hud->BigFont, LevelPalette(), nullptr);
        std::cout.rdbuf(old);
        // A texture handle of -1 marks the image left empty.
        EXPECT_EQ(o.Target.Texture, -1);
        EXPECT_NE(out.str().find("BOMBTARG"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("CROSS"), std::string::npos) << out.str();

        const auto quads = Drawn(o, 480, {{300, 180}, 7});
        EXPECT_TRUE(WithTexture(quads, -1).empty()) << "the empty image draws nothing";
        EXPECT_EQ(WithTexture(quads, o.Cross.Texture).size(), 1u);
        // The count 7 still draws as one glyph even though the target is missing.
        EXPECT_EQ(Count(quads).size(), 1u);
        const auto images = BomberOverlay::Images(sprites);
        // Images skips the animation with no frame and lists only the cross.
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].first, "CROSS_0");
    }
}

// The head-up display draws the bomb sight only when the state carries one and the sniper overlay
// holds no Hud.
TEST_F(BomberOverlayTest, TheHudDrawsTheSightOnlyWithOneAndOutsideSniperMode) {
    // Draws the whole head-up display on an emptied canvas and counts the quads that use the
    // target's texture.
    auto targets = [&](const HudState& state) {
        r.Renderer->Present({}, {0, 0, 0, 1});
        hud->Draw(state);
        return WithTexture(Qel::Tests::CanvasQuads(*r.Renderer), overlay().Target.Texture).size();
    };
    HudState state;
    state.Health = 100;
    EXPECT_EQ(targets(state), 0u);
    state.Bomber = BomberSight{{300, 180}, 10};
    EXPECT_EQ(targets(state), 1u);
    // Update is expected to set the sniper overlay's Hud, and the assertion checks that before
    // relying on it.
    hud->SniperOverlay.Update(0, Qel::Game::Hud::SniperHud{});
    ASSERT_TRUE(hud->SniperOverlay.Hud);
    EXPECT_EQ(targets(state), 0u);
}

} // namespace
