/*
 * Draws the head-up display on the 2-D canvas. Draw puts down the hurt and white flashes first,
 * then either the sniper overlay, or the bomber sight, status panel, health number, inventory and
 * bar, and the messages last. The constructor loads sprite images through CanvasImages so mods can
 * replace them, builds the two fonts and keeps a working copy of the panel's pixels. Enter reloads
 * the shared palette texture when an arena's palette differs from the current one. UpdateTimer
 * wipes the ring image into the panel copy and calls Upload, which re-sends the copy and, when a
 * mod panel exists, rebuilds its RGBA image from those pixels.
 */
#include "game/play/hud/HudView.h"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/Font.h"
#include "formats/Fti.h"
#include "game/play/hud/TimerRing.h"
#include "game/tools/mods/CanvasImages.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Hud {

using Engine::Vector2;
using Engine::Vector4;
using Engine::Render::CanvasRect;
using Engine::Render::Material;
using Player::Inventory;

namespace {

constexpr float CanvasHeight = Engine::Render::Renderer::CanvasHeight;
constexpr Vector4 White{1, 1, 1, 1};
// One degree: the least growth of the wiped angle that is drawn.
constexpr float RingStep = 0.017453292f;
// Scales bar values into canvas units. A value of 900 reaches the 500-unit limit, and a value of
// 360 gives 200.
constexpr float BarScale = 0.5555556f;
constexpr float BarLength = 500;

Material Plain(Vector4 colour) {
    return Engine::Render::Renderer::OverlayMaterial(-1, -1, colour);
}

// Reads palette entry i as four bytes and always sets alpha to 1.
Vector4 ColourOf(const Formats::Palette& palette, int i) {
    const auto* c = &palette.Rgba[static_cast<std::size_t>(4 * i)];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
}

// Returns the first Width × Height pixels, treating a negative size as 0 and cutting to the pixels
// actually held. For example, a 10 x 4 texture holding 60 pixels yields 40.
std::span<const std::uint8_t> FirstFrame(const Formats::Texture& t) {
    const std::size_t size = static_cast<std::size_t>(std::max(0, t.Width)) * static_cast<std::size_t>(std::max(0, t.Height));
    return {t.Pixels.data(), std::min(size, t.Pixels.size())};
}

} // namespace

// Members initialize in declaration order. Load reads Mods, LevelPalette and PaletteTexture, and
// both overlays take PaletteTexture and the fonts, so those members must be declared before the
// members built from them.
HudView::HudView(Engine::Render::Renderer& renderer, Formats::Bni& sprites, const Formats::Palette& palette,
                 const Formats::Fti& fonts, Mods::ModImages* mods)
    : Renderer(&renderer), Mods(mods), LevelPalette(palette),
      PaletteTexture(renderer.CreatePaletteTexture(std::span<const std::uint8_t>(palette.Rgba))),
      Panel(Load("SC_STAT", *sprites.GetImage("SC_STAT"), 0, 0)),
      Skull(Load("SKULL", *sprites.GetImage("SKULL"), 0, 0)),
      Digits(Load("SNIP_TXT", *sprites.GetImage("SNIP_TXT"), 0, 0)), PanelSource(sprites.GetImage("SC_STAT")),
      RingImage(sprites.GetImage("SC_BSTAT")), BarFill(ColourOf(palette, 3)), BarFrame(ColourOf(palette, 4)),
      BigFont(MakeFont(fonts, "FONTBIG", 6)), SmallFont(MakeFont(fonts, "FONTSML", 4)),
      Messages(&fonts, BigFont.get(), SmallFont.get()),
      SniperOverlay(renderer, sprites, palette, PaletteTexture, mods),
      BomberOverlay(renderer, sprites, PaletteTexture, *BigFont, palette, mods) {
    // PanelPixels is the copy that the timer ring wipes. PanelSource keeps the unwiped original
    // that resets and comparisons use.
    const auto unwiped = FirstFrame(*PanelSource);
    PanelPixels.assign(unwiped.begin(), unwiped.end());
    // The ring is used only when SC_BSTAT matches SC_STAT in width, height and pixel count.
    // Otherwise UpdateTimer does nothing.
    RingFits = RingImage->Width == PanelSource->Width && RingImage->Height == PanelSource->Height &&
               FirstFrame(*RingImage).size() == PanelPixels.size();
    if (!RingFits)
        std::cout << "Warning: SC_BSTAT is " << RingImage->Width << " x " << RingImage->Height << ", not "
                  << PanelSource->Width << " x " << PanelSource->Height << " as SC_STAT; the timer ring is not shown"
                  << std::endl;
    if (mods) {
        PanelMod = mods->Find(Mods::ModImages::Kind::Images, "SC_STAT", *PanelSource, palette);
        // This is the number of RGBA bytes the mod image should hold. The mod is dropped when that
        // number is zero, when it has no pixel array, or when it holds fewer bytes; otherwise
        // exactly that many bytes are copied.
        const std::size_t size = PanelMod ? static_cast<std::size_t>(std::max(0, PanelMod->Width)) *
                                                static_cast<std::size_t>(std::max(0, PanelMod->Height)) * 4
                                          : 0;
        if (PanelMod && (size == 0 || !PanelMod->Rgba || PanelMod->Rgba->size() < size))
            PanelMod.reset();
        if (PanelMod)
            PanelModPixels = std::make_shared<std::vector<std::uint8_t>>(PanelMod->Rgba->begin(),
                                                                         PanelMod->Rgba->begin() + static_cast<std::ptrdiff_t>(size));
    }

    auto pickups = sprites.GetAnimation("PICKUPS");
    // Only PICKUPS frames that have a picture are added to Pickups.
    for (std::int32_t i = 0; i < pickups->FrameCount; ++i) {
        const auto& frame = pickups->GetFrame(i);
        if (!frame.Image) continue;
        Pickups.push_back(Load(Mods::CanvasImages::FrameName("PICKUPS", i), *frame.Image, frame.HotspotX, frame.HotspotY));
    }
}

// Each font gets its own palette texture, built from SYS_PAL rather than the level palette. With
// mods, the image named after the font can replace the uploaded atlas.
std::unique_ptr<FontView> HudView::MakeFont(const Formats::Fti& fonts, const char* name, std::int32_t blankWidth) {
    const Formats::Palette system = Formats::Palette::FromRgb(fonts.Index.GetBytes("SYS_PAL"));
    Formats::Font font = Formats::Font::Parse(fonts.Index.GetBytes(name), blankWidth);
    const int palette = Renderer->CreatePaletteTexture(std::span<const std::uint8_t>(system.Rgba));
    auto view = std::make_unique<FontView>(*Renderer, std::move(font), palette);
    if (Mods)
        Mods::CanvasImages::Replace(*Renderer, Mods, name, FontView::Atlas(view->Font, name), system, view->AtlasTexture,
                                    palette);
    return view;
}

HudView::Image HudView::Load(const std::string& name, const Formats::Texture& texture, std::int32_t hotspotX,
                             std::int32_t hotspotY) {
    const int handle = Mods::CanvasImages::Create(*Renderer, Mods, name, texture, LevelPalette, PaletteTexture);
    return {handle, {static_cast<float>(texture.Width), static_cast<float>(texture.Height)}, hotspotX, hotspotY};
}

// Unlike the constructor, this lists every PICKUPS frame, including the pointer of a frame that
// has no picture.
std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>> HudView::Images(Formats::Bni& sprites) {
    std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>> images;
    for (const char* name : {"SC_STAT", "SKULL", "SNIP_TXT"})
        images.emplace_back(name, sprites.GetImage(name));
    auto pickups = sprites.GetAnimation("PICKUPS");
    for (std::int32_t i = 0; i < pickups->FrameCount; ++i)
        images.emplace_back(Mods::CanvasImages::FrameName("PICKUPS", i), pickups->GetFrame(i).Image);
    return images;
}

// Nothing is uploaded when the same palette is already active. The first call always uploads.
// Upload later uses ArenaPalette to colour wiped panel pixels.
void HudView::Enter(const Formats::Palette& palette) {
    if (ArenaPalette && *ArenaPalette == palette) return;
    ArenaPalette = palette;
    Renderer->UpdateTexture(PaletteTexture, Formats::Palette::ColourCount, 1, ArenaPalette->Rgba);
}

void HudView::Draw(const HudState& state) {
    const float w = Renderer->AspectRatio() * CanvasHeight;
    DrawFlashes(state, w);
    const bool blink = Blinking(state.Health);
    // While blinking, the health number is hidden and the sniper overlay is passed 1. The sniper
    // panel is positioned against the 600-wide display space rather than the canvas width.
    if (SniperOverlay.Hud) {
        SniperOverlay.Draw(w, state.Health, blink ? 1 : 0,
                           {600 - (Panel.Size.X + PanelRight), CanvasHeight - (Panel.Size.Y + PanelBottom)}, Panel.Size);
    } else {
        if (state.Bomber) BomberOverlay.Draw(w, *state.Bomber);
        UpdateTimer(state.TownTimeLeft);
        // The panel is anchored to the bottom-right corner of the canvas, inset by PanelRight and
        // PanelBottom.
        const Vector2 p{w - (Panel.Size.X + PanelRight), CanvasHeight - (Panel.Size.Y + PanelBottom)};
        DrawImage(Panel, p, White);
        if (!blink) {
            const auto width = static_cast<std::int32_t>(Panel.Size.X);
            const auto height = static_cast<std::int32_t>(Panel.Size.Y) - static_cast<std::int32_t>(Digits.Size.Y);
            // The number is centred on the panel. For a panel of 80 x 40 and digits 16 high, the
            // offset is (40, 12).
            DrawNumber(state.Health, p + Vector2{static_cast<float>(Engine::FloorDiv(width, 2)),
                                                 static_cast<float>(Engine::FloorDiv(height, 2))});
        }
        DrawInventory(state);
        DrawBar(state.BarValue, state.BarMax);
    }
    Messages.Draw(w);
}

void HudView::DrawImage(const Image& image, Vector2 position, Vector4 colour) {
    Renderer->DrawImage(image.Texture, PaletteTexture, image.Size, {0, 0, image.Size.X, image.Size.Y},
                        {position.X, position.Y, image.Size.X, image.Size.Y}, colour);
}

// When dead, the skull fades in as HurtFlash / 255, limited to 0 to 1. Otherwise a red wash
// reaches alpha 0.4 at HurtFlash 255. The white flash, capped at alpha 1, is drawn over either
// one.
void HudView::DrawFlashes(const HudState& state, float width) {
    const float h = CanvasHeight;
    if (state.Dead) {
        const float a = std::clamp(state.HurtFlash / 255, 0.0f, 1.0f);
        DrawImage(Skull, Vector2{width, h} * 0.5f - Skull.Size * 0.5f, {1, 1, 1, a});
    } else if (state.HurtFlash > 0) {
        Renderer->AddQuad({0, 0, width, h}, {}, {}, Plain({1, 0, 0, 0.4f * state.HurtFlash / 255}));
    }
    if (state.WhiteFlash > 0)
        Renderer->AddQuad({0, 0, width, h}, {}, {}, Plain({1, 1, 1, std::min(1.0f, state.WhiteFlash / 255)}));
}

void HudView::DrawInventory(const HudState& state) {
    const auto count = static_cast<std::int64_t>(state.Slots.size());
    // The selection box is drawn only for an index inside the slots and only when the selected
    // item is not the super chain gun.
    if (state.Selected >= 0 && state.Selected < count &&
        state.Slots[static_cast<std::size_t>(state.Selected)].Item != Inventory::Item::SuperChainGun) {
        const CanvasRect box{SlotX + SlotPitch * static_cast<float>(state.Selected), SlotY, SlotWidth, SlotHeight};
        Renderer->AddQuad({box.X + 1, box.Y + 1, box.Width - 2, box.Height - 2}, {}, {}, Plain(SlotShade));
        Renderer->FrameRect(box, 1, SlotFrame);
    }
    for (std::size_t i = 0; i < state.Slots.size(); ++i) {
        const Inventory::Slot& slot = state.Slots[i];
        if (slot.Item == Inventory::Item::None) continue;
        // The item's value minus one picks its Pickups image. A value with no image there is
        // skipped.
        const auto index = static_cast<std::int64_t>(slot.Item) - 1;
        if (index < 0 || index >= static_cast<std::int64_t>(Pickups.size())) continue;
        const Image& image = Pickups[static_cast<std::size_t>(index)];
        const Vector2 c{SlotCentre.X + SlotPitch * static_cast<float>(i), SlotCentre.Y};
        DrawImage(image, c - Vector2{static_cast<float>(image.HotspotX), static_cast<float>(image.HotspotY)}, White);
        // The super chain gun's count comes from the state, every other item's from its slot. The
        // number appears only above 1, 12 units above the slot centre.
        const std::int32_t shown = slot.Item == Inventory::Item::SuperChainGun ? state.SuperChainGun : slot.Count;
        if (shown > 1) DrawNumber(shown, c - Vector2{0, 12});
    }
}

void HudView::DrawNumber(std::int32_t value, Vector2 position) {
    DrawDigits(*Renderer, Digits.Texture, Digits.Size, PaletteTexture, value, position);
}

// The value is limited to 0 to 999, so at most three digits fit in text[4]. The digits are centred
// on position.X, and each samples cell d of the strip. For example, 42 with DigitWidth 8 starts at
// x - 8, and '4' samples from u = 32 / size.X.
void HudView::DrawDigits(Engine::Render::Renderer& renderer, int digits, Vector2 size, int palette, std::int32_t value,
                         Vector2 position) {
    // A value below 0 has no digits in the image: it shows as 0.
    char text[4];
    const auto end = std::to_chars(text, text + sizeof text, std::clamp(value, 0, 999)).ptr;
    const auto length = static_cast<float>(end - text);
    Material m = Plain(White);
    m.Texture = digits;
    m.Palette = palette;
    float x = position.X - DigitWidth / 2 * length;
    for (const char* c = text; c != end; ++c, x += DigitWidth) {
        const auto d = static_cast<float>(*c - '0');
        renderer.AddQuad({x, position.Y, DigitWidth, size.Y}, {DigitWidth * d / size.X, 0},
                         {(DigitWidth * d + DigitWidth) / size.X, 1}, m);
    }
}

void HudView::DrawBar(std::int32_t value, std::int32_t max) {
    // A maximum below 1 draws no bar.
    if (max < 1) return;
    // The fill and frame widths are each scaled, rounded half to even and limited to 0 to 500.
    // Both rects are one unit wider than that, at y 4 and 7 high.
    const float fill = std::clamp(Engine::RoundHalfEven(static_cast<float>(value) * BarScale), 0.0f, BarLength);
    const float frame = std::clamp(Engine::RoundHalfEven(static_cast<float>(max) * BarScale), 0.0f, BarLength);
    Renderer->AddQuad({0, 4, 1 + fill, 7}, {}, {}, Plain(BarFill));
    Renderer->FrameRect({0, 4, 1 + frame, 7}, 1, BarFrame);
}

void HudView::UpdateTimer(float timeLeft) {
    if (!RingFits) return;
    // The wiped angle grows as time runs out. A timeLeft of 1 gives 0, and 0.75 gives a quarter
    // turn.
    const float a = (1 - timeLeft) * TimerRing::TwoPi;
    // An angle smaller than the one already wiped means the timer went back, so the unwiped panel
    // is restored before wiping again.
    if (RingAngle > a) {
        const auto unwiped = FirstFrame(*PanelSource);
        std::copy(unwiped.begin(), unwiped.end(), PanelPixels.begin());
        RingAngle = 0;
        Upload();
    }
    // The panel is wiped and re-uploaded only once the angle has grown by more than a degree.
    if (a > RingAngle + RingStep) {
        TimerRing::Wipe(PanelPixels, *RingImage, RingAngle, a);
        RingAngle = a;
        Upload();
    }
}

// Sends the wiped index pixels, then rebuilds the mod panel's RGBA image. Each mod pixel maps to
// the nearest panel pixel; it keeps the mod colour where that panel pixel is unwiped and takes the
// palette colour of the panel's index where it is wiped.
void HudView::Upload() {
    const std::int32_t pw = PanelSource->Width, ph = PanelSource->Height;
    Renderer->UpdateTexture(Panel.Texture, pw, ph, PanelPixels);
    if (!PanelMod) return;
    const std::int32_t mw = PanelMod->Width, mh = PanelMod->Height;
    const auto unwiped = FirstFrame(*PanelSource);
    const Formats::Palette& colours = ArenaPalette ? *ArenaPalette : LevelPalette;
    // A new array each time: the renderer keeps the one it was handed.
    auto out = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(mw) * static_cast<std::size_t>(mh) * 4);
    const std::vector<std::uint8_t>& own = *PanelMod->Rgba;
    for (std::int32_t i = 0; i < mh; ++i) {
        const std::int64_t row = std::int64_t{i} * ph / mh;
        for (std::int32_t j = 0; j < mw; ++j) {
            // This scales mod coordinates down to panel coordinates. For example, with a panel 100
            // wide and a mod 200 wide, mod column 150 reads panel column 75.
            const std::int64_t column = std::int64_t{j} * pw / mw;
            const auto at = static_cast<std::size_t>(row * pw + column);
            const auto to = (static_cast<std::size_t>(i) * static_cast<std::size_t>(mw) + static_cast<std::size_t>(j)) * 4;
            const std::uint8_t* from = PanelPixels[at] == unwiped[at] ? &own[to] : &colours.Rgba[PanelPixels[at] * 4u];
            std::copy_n(from, 4, out->begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    // PanelModPixels holds the array handed over most recently.
    PanelModPixels = out;
    Renderer->ReplaceImage(Panel.Texture, PaletteTexture, mw, mh, out);
}

} // namespace Qel::Game::Hud
