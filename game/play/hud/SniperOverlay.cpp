/*
 * Draws the sniper scope screen over the canvas. The screen's layout is scaled by 0.75 and shifted
 * right by half of the canvas width beyond 480. It draws black side bars, the scope frame with its
 * window cut out, one window per round camera, an iris that closes while a clear strike is aimed,
 * the mask and crosshair, the zoom number and gauge, the weapon icons with the ammo count, and the
 * health number. The constructor loads each picture from the sprite archive through Load; a
 * missing one is reported and left as an empty Image, which Screen::Part skips. Update stores this
 * frame's SniperHud and advances the iris, the flash and the zoom gauge, and Draw draws from what
 * Update stored. Images lists the same pictures for export without loading them.
 */
#include "game/play/hud/SniperOverlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/SniperScreen.h"
#include "formats/Texture.h"
#include "game/tools/mods/CanvasImages.h"

namespace Qel::Game::Hud {

using Engine::Vector2;
using Engine::Vector4;
using Engine::Render::CanvasRect;
using Engine::Render::Material;
using Formats::SniperScreen;
using Formats::Texture;

namespace {

constexpr Vector4 OverlayWhite{1, 1, 1, 1};
// The full canvas height, used for the black side bars.
constexpr float OverlayCanvasHeight = Engine::Render::Renderer::CanvasHeight;
// Zoom gauge frames move by at most this many units.
constexpr std::int32_t ZoomBarStep = 3;
constexpr float ZoomCurve = 1.05194f;

// An untextured overlay quad material (texture and palette -1) of the given colour.
Material PlainOverlay(Vector4 colour) {
    return Engine::Render::Renderer::OverlayMaterial(-1, -1, colour);
}

void Report(const std::string& name) {
    std::cout << "Warning: the sprite archive has no usable image " << name << "; it is not drawn"
              << std::endl;
}

// The scope frame with its window cut out and the mask, each null when the archive lacks it
// (or its bytes run short). Without a mask the window is cut out all the same, its outermost
// rows and columns kept.
std::pair<std::shared_ptr<const Texture>, std::shared_ptr<const Texture>> ScopePictures(Formats::Bni& sprites,
                                                                                        bool report) {
    // A missing entry or short pixel data is caught below and leaves the picture null, so the
    // scope screen is drawn without it.
    std::shared_ptr<const Texture> frame, mask;
    try {
        mask = std::make_shared<const Texture>(SniperScreen::Mask(sprites));
    } catch (const Engine::KeyNotFoundError&) {
    } catch (const std::out_of_range&) {
    }
    if (!mask && report) Report("SNIPERS2");
    try {
        const Texture whole = SniperScreen::Frame(sprites);
        Texture kept;
        if (!mask) {
            kept.Width = SniperScreen::MaskWidth;
            kept.Height = SniperScreen::MaskHeight;
            kept.Pixels.assign(static_cast<std::size_t>(kept.Width * kept.Height), 1);
        }
        frame = std::make_shared<const Texture>(SniperOverlay::CutView(whole, mask ? *mask : kept));
    } catch (const Engine::KeyNotFoundError&) {
    } catch (const std::out_of_range&) {
    }
    if (!frame && report) Report("SNIPERS1");
    return {frame, mask};
}

// The frames of the animation (null for a frame without an image); none when the archive lacks it.
std::vector<Formats::SpriteAnimation::Frame> FramesOf(Formats::Bni& sprites, const std::string& name) {
    std::vector<Formats::SpriteAnimation::Frame> frames;
    if (auto animation = sprites.FindAnimation(name))
        for (std::int32_t i = 0; i < animation->FrameCount; ++i)
            frames.push_back(animation->GetFrame(i));
    return frames;
}

std::string Numbered(const char* stem, int j) {
    return stem + std::to_string(j);
}

} // namespace

// Maps layout units to canvas units. Both axes are scaled, and only x is shifted by the offset:
// with scale 0.75 and offset 80, a layout x of 100 becomes 155.
CanvasRect SniperOverlay::Screen::ToCanvas(const CanvasRect& r) const {
    return {Offset + r.X * Scale, r.Y * Scale, r.Width * Scale, r.Height * Scale};
}

void SniperOverlay::Screen::Part(const Image& image, const CanvasRect& source, Vector2 position) const {
    // Images that failed to load (handle -1) or have no positive size, including a NaN size, are
    // skipped.
    if (image.Texture < 0 || !(image.Size.X > 0) || !(image.Size.Y > 0)) return;
    Renderer->DrawImage(image.Texture, Palette, image.Size, source,
                        ToCanvas({position.X, position.Y, source.Width, source.Height}), OverlayWhite);
}

void SniperOverlay::Screen::Fill(const CanvasRect& rect, Vector4 colour) const {
    Renderer->AddQuad(ToCanvas(rect), {0, 0}, {0, 0}, PlainOverlay(colour));
}

SniperOverlay::SniperOverlay(Engine::Render::Renderer& renderer, Formats::Bni& sprites,
                             const Formats::Palette& palette, int paletteTexture, Mods::ModImages* mods)
    : Renderer(&renderer), Palette(palette), Mods(mods), PaletteTexture(paletteTexture) {
    // The frame is loaded with its window already cut, so the iris and cameras drawn after it show
    // through the hole.
    const auto [frame, mask] = ScopePictures(sprites, true);
    if (frame) Frame = Load("SNIPERS1", *frame, {0, 0});
    if (mask) Mask = Load("SNIPERS2", *mask, {0, 0});

    // An absent image is reported and becomes a default Image with texture -1, which Screen::Part
    // never draws.
    const auto image = [&](const std::string& name) {
        const auto texture = sprites.FindImage(name);
        if (!texture) {
            Report(name);
            return Image{};
        }
        return Load(name, *texture, {0, 0});
    };
    const auto cross = FramesOf(sprites, "CROSS");
    // The crosshair is the first frame of the CROSS animation, kept with that frame's hotspot.
    if (!cross.empty() && cross[0].Image)
        Cross = Load(Mods::CanvasImages::FrameName("CROSS", 0), *cross[0].Image,
                     {static_cast<float>(cross[0].HotspotX), static_cast<float>(cross[0].HotspotY)});
    else
        Report("CROSS");
    Range = image("SNIP_RNG");
    Weapons = image("SNIP_WEP");
    Digits = image("SNIP_TXT");
    // Both lists always hold six entries, empty where an image is absent, so index j - 1 holds
    // SNIP_Wj and SNIP_Lj.
    for (int j = 1; j <= 6; ++j) {
        WeaponIcons.push_back(image(Numbered("SNIP_W", j)));
        WeaponLabels.push_back(image(Numbered("SNIP_L", j)));
    }
    const auto miss = FramesOf(sprites, "SNIPERGA");
    if (miss.empty()) Report("SNIPERGA");
    // Frames without an image stay in the list as empty images, so the animation keeps its frame
    // count and timing.
    for (std::size_t i = 0; i < miss.size(); ++i)
        MissFrames.push_back(
            miss[i].Image ? Load(Mods::CanvasImages::FrameName("SNIPERGA", static_cast<std::int32_t>(i)),
                                 *miss[i].Image, {0, 0})
                          : Image{});
}

SniperOverlay::Image SniperOverlay::Load(const std::string& name, const Texture& texture, Vector2 hotspot) {
    // The handle comes from CanvasImages::Create with the mod images, the palette and its texture.
    // The stored size is always the archive texture's size.
    const int handle = Mods::CanvasImages::Create(*Renderer, Mods, name, texture, Palette, PaletteTexture);
    return {handle, {static_cast<float>(texture.Width), static_cast<float>(texture.Height)}, hotspot};
}

Texture SniperOverlay::CutView(const Texture& frame, const Texture& mask) {
    Texture cut = frame;
    constexpr int fw = SniperScreen::FrameWidth, fh = SniperScreen::FrameHeight;
    constexpr int mw = SniperScreen::MaskWidth, mh = SniperScreen::MaskHeight;
    // Any size mismatch or short pixel data leaves the frame uncut.
    if (frame.Width != fw || frame.Height != fh || mask.Width != mw || mask.Height != mh ||
        frame.Pixels.size() < static_cast<std::size_t>(fw * fh) ||
        mask.Pixels.size() < static_cast<std::size_t>(mw * mh)) {
        std::cout << "Warning: the scope frame " << frame.Name << " is " << frame.Width << " x "
                  << frame.Height << " and its mask " << mask.Width << " x " << mask.Height << ", not " << fw
                  << " x " << fh << " and " << mw << " x " << mh << "; the frame is drawn uncut" << std::endl;
        return cut;
    }
    // The mask's top-left corner sits at Origin inside the frame.
    const int left = static_cast<int>(Origin.X), top = static_cast<int>(Origin.Y);
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) {
            // Interior pixels are always cleared, and border pixels only where the mask is 0; for
            // a 3 × 3 mask, only the centre is cleared unconditionally.
            const bool inside = x > 0 && y > 0 && x < mw - 1 && y < mh - 1;
            if (inside || mask.Pixels[static_cast<std::size_t>(y * mw + x)] == 0)
                cut.Pixels[static_cast<std::size_t>((top + y) * fw + left + x)] = 0;
        }
    return cut;
}

std::pair<float, float> SniperOverlay::Placement(float canvasWidth) {
    // A canvas 640 wide gives an offset of 80 and one 480 wide gives 0; a narrower canvas gives a
    // negative offset.
    return {0.75f, (canvasWidth - 480) / 2};
}

float SniperOverlay::ZoomFraction(float zoom) {
    // Zoom 1 gives 0, and zoom 0.5 gives 0.25 × 1.05194, about 0.263. Zoom 0 reaches the cap of 1,
    // and NaN gives 0 because the f > 0 test fails.
    const float f = (1 - zoom) * (1 - zoom) * ZoomCurve;
    return f > 0 ? std::min(f, 1.0f) : 0.0f;
}

Vector4 SniperOverlay::Colour(int index) const {
    // The index is clamped into the palette, which has four bytes per colour; alpha is always 1.
    const auto i = static_cast<std::size_t>(4 * std::clamp(index, 0, Formats::Palette::ColourCount - 1));
    return {Palette.Rgba[i] / 255.0f, Palette.Rgba[i + 1] / 255.0f, Palette.Rgba[i + 2] / 255.0f, 1};
}

void SniperOverlay::Update(float dt, std::optional<SniperHud> hud) {
    Hud = hud;
    // With no hud, the iris and flash are reset, so the next scope screen opens with the iris
    // fully open.
    if (!hud) {
        Iris = 1;
        Flash = 1;
        return;
    }
    UpdateIris(dt, *hud);
    // The gauge's target height in rows comes from the zoom fraction times RangeHeight.
    const auto target = Engine::SaturatingInt(Engine::RoundHalfEven(ZoomFraction(hud->Zoom) * RangeHeight));
    // The gauge moves by at most 3 rows per update: from 10 toward a target of 30 it goes to 13.
    ZoomBar = std::clamp(target, ZoomBar - ZoomBarStep, ZoomBar + ZoomBarStep);
}

void SniperOverlay::UpdateIris(float dt, const SniperHud& hud) {
    const bool strike = hud.Selected == StrikeAmmo;
    // StrikeReady follows the aim only while the strike ammo is selected and the aim is not Off;
    // otherwise it keeps its last value.
    if (strike && hud.Strike != StrikeAim::Off) {
        StrikeReady = hud.Strike == StrikeAim::Clear;
        if (StrikeReady) Iris = std::max(0.0f, Iris - dt);
    }
    // Without a ready strike, the iris opens at one unit per second, and a fully open iris resets
    // the flash and ends the update.
    if (!strike || !StrikeReady) {
        Iris += dt;
        if (Iris >= 1) {
            Iris = 1;
            Flash = 1;
            return;
        }
    }
    // Once the iris is fully closed, the flash counts down from 1. It keeps cycling after it has
    // started, wrapping back to 1 when it drops below 0.
    if (Iris == 0 || Flash != 1) {
        Flash -= dt;
        if (Flash < 0) Flash = 1;
    }
}

void SniperOverlay::Draw(float canvasWidth, std::int32_t health, std::int32_t blink, Vector2 statusPosition,
                         Vector2 statusSize) {
    if (!Hud) return;
    const auto [scale, offset] = Placement(canvasWidth);
    // Side bars only on a canvas wider than 480. Ceil and floor make them overlap the layout's
    // edges rather than leave a gap.
    if (offset > 0) {
        const Material black = PlainOverlay(Black);
        const float bar = std::ceil(offset);
        Renderer->AddQuad({0, 0, bar, OverlayCanvasHeight}, {0, 0}, {0, 0}, black);
        Renderer->AddQuad({std::floor(canvasWidth - offset), 0, bar, OverlayCanvasHeight}, {0, 0}, {0, 0}, black);
    }
    const Screen screen{Renderer, PaletteTexture, scale, offset};
    // The order matters: the frame, cameras and iris are drawn first, and the mask and crosshair
    // go over them.
    DrawFrame(screen);
    DrawCameras(screen, *Hud);
    DrawIris(screen);
    screen.Part(Mask, {0, 0, Mask.Size.X, Mask.Size.Y}, Origin);
    screen.Part(Cross, {0, 0, Cross.Size.X, Cross.Size.Y}, Origin + CrossAt - Cross.Hotspot);
    // The zoom shown as a whole number from 0 to 100.
    DrawNumber(screen, Engine::SaturatingInt(Engine::RoundHalfEven(ZoomFraction(Hud->Zoom) * 100)),
               Origin + ZoomNumberAt);
    if (ZoomBar > 0) {
        const auto shown = static_cast<float>(ZoomBar);
        // The gauge shows the bottom ZoomBar rows of the range image, placed so that its bottom
        // edge stays fixed.
        screen.Part(Range, {0, RangeHeight - shown, Range.Size.X, shown},
                    Origin + RangeAt + Vector2{0, RangeHeight - shown});
    }
    DrawAmmo(screen, *Hud);
    // The health number is hidden when blink is 1. Otherwise it is centred on half the status
    // width and, vertically, on the status height less the digit height, using floor division.
    if (blink != 1) {
        const auto x = Engine::FloorDiv(Engine::SaturatingInt(statusSize.X), 2);
        const auto y =
            Engine::FloorDiv(Engine::SaturatingInt(statusSize.Y) - Engine::SaturatingInt(Digits.Size.Y), 2);
        DrawNumber(screen, health,
                   Origin + statusPosition + Vector2{static_cast<float>(x), static_cast<float>(y)});
    }
}

void SniperOverlay::DrawFrame(const Screen& screen) const {
    screen.Fill({0, 0, LayoutWidth, Origin.Y}, Black);
    screen.Fill({0, Origin.Y + WindowHeight, LayoutWidth, LayoutHeight - Origin.Y - WindowHeight}, Black);
    screen.Fill({0, Origin.Y, Origin.X, WindowHeight}, Black);
    screen.Fill({Origin.X + WindowWidth, Origin.Y, LayoutWidth - Origin.X - WindowWidth, WindowHeight},
                Black);
    screen.Part(Frame, {0, 0, Frame.Size.X, Frame.Size.Y}, {0, 0});
}

void SniperOverlay::DrawCameras(const Screen& screen, const SniperHud& hud) const {
    using Shot = Scripts::SniperRounds::Shot;
    // Only as many cameras as there are round windows are drawn.
    const std::size_t count = std::min(RoundWindows.size(), hud.Cameras.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& camera = hud.Cameras[i];
        CanvasRect window = RoundWindows[i];
        window.X += Origin.X;
        window.Y += Origin.Y;
        switch (camera.Shot) {
        case Shot::Watching:
            break;
        case Shot::Empty:
            screen.Fill(window, Colour(EmptyColour));
            break;
        case Shot::Hit:
            screen.Fill(window, Colour(HitColour));
            break;
        case Shot::Kill:
            screen.Fill(window, Colour(KillColour));
            break;
        case Shot::Miss: {
            screen.Fill(window, Black);
            if (MissFrames.empty()) break;
            // Two ticks a frame; a time that is no number shows the first frame.
            const double n = static_cast<double>(MissFrames.size());
            // The frame is floor(time / 2) modulo the frame count. With 5 frames, time 13 gives
            // floor(6.5) = 6, so frame 1. Time -3 gives floor(-1.5) = -2, fmod gives -2, and
            // adding 5 makes it frame 3.
            double k = std::fmod(std::floor(0.5 * static_cast<double>(camera.Time)), n);
            if (!std::isfinite(k)) k = 0;
            if (k < 0) k += n;
            // The min guards against a rounded index equal to the count.
            const Image& frame = MissFrames[std::min(static_cast<std::size_t>(k), MissFrames.size() - 1)];
            screen.Part(frame, {0, 0, frame.Size.X, frame.Size.Y},
                        {window.X + (window.Width - frame.Size.X) / 2,
                         window.Y + (window.Height - frame.Size.Y) / 2});
            break;
        }
        }
    }
}

void SniperOverlay::DrawIris(const Screen& screen) const {
    if (Iris >= 1) return;
    // The hole's radius grows with the square of Iris, and the flash rings shrink with the square
    // of Flash.
    const float r = IrisOpen * Iris * Iris;
    const float f = Flash;
    std::array<std::pair<float, Vector4>, 3> rings;
    std::size_t count = 0;
    // Flash rings are added only while flashing and only if they reach beyond the hole. The inner
    // ring needs the outer one.
    if (RingOuter * f * f > r && f != 1) {
        rings[count++] = {RingOuter * f * f, RingColour};
        if (RingInner * f * f > r) rings[count++] = {RingInner * f * f, IrisColour};
    }
    // The last ring is transparent, so whatever lies inside the hole is never filled.
    rings[count++] = {r, Vector4{0, 0, 0, 0}};
    // Each row is filled from IrisHalfWidth inward. Each ring's half-chord, sqrt(R² − dy²), caps
    // where the colour before it ends: a radius of 10 at dy 6 gives 8. The span between successive
    // half-chords takes the previous colour, starting with IrisColour.
    for (int y = IrisTop; y <= IrisBottom; ++y) {
        const float dy = static_cast<float>(y) - IrisCentre.Y;
        float e = IrisHalfWidth;
        Vector4 colour = IrisColour;
        for (std::size_t i = 0; i < count; ++i) {
            const auto [radius, next] = rings[i];
            const float h = radius > std::abs(dy) ? std::sqrt(radius * radius - dy * dy) : 0.0f;
            const float m = std::min(h, e);
            DrawSpan(screen, y, m, e, colour);
            colour = next;
            e = m;
        }
        // After the loop, the colour is the hole's transparent one, so this span is skipped by
        // DrawSpan.
        DrawSpan(screen, y, 0, e, colour);
    }
}

void SniperOverlay::DrawSpan(const Screen& screen, int y, float inner, float outer, Vector4 colour) {
    // Transparent colours and empty or inverted spans draw nothing.
    if (colour.W == 0 || !(inner < outer)) return;
    const float top = Origin.Y + static_cast<float>(y);
    // Two one-unit-high spans, mirrored left and right of the iris centre.
    screen.Fill({Origin.X + IrisCentre.X - outer, top, outer - inner, 1}, colour);
    screen.Fill({Origin.X + IrisCentre.X + inner, top, outer - inner, 1}, colour);
}

void SniperOverlay::DrawAmmo(const Screen& screen, const SniperHud& hud) const {
    // A kind the state holds no count for counts as none.
    const auto ammo = [&](std::int32_t kind) {
        // The count of kind k is Ammo[k − 1], and any kind outside the list counts as 0.
        const auto i = static_cast<std::size_t>(kind - 1);
        return kind >= 1 && i < hud.Ammo.size() ? hud.Ammo[i] : 0;
    };
    screen.Part(Weapons, {0, 0, Weapons.Size.X, Weapons.Size.Y}, Origin + WeaponsAt);
    for (std::size_t i = 0; i < WeaponIcons.size() && i < WeaponIconAt.size(); ++i) {
        // Icon 0 is always drawn, while icon i for a kind i appears only with ammo left.
        if (i != 0 && ammo(static_cast<std::int32_t>(i)) <= 0) continue;
        const Image& icon = WeaponIcons[i];
        screen.Part(icon, {0, 0, icon.Size.X, icon.Size.Y}, Origin + WeaponIconAt[i]);
    }
    const auto selected = static_cast<std::size_t>(hud.Selected);
    if (hud.Selected < 0 || selected >= WeaponLabels.size() || selected >= WeaponLabelAt.size()) return;
    const Image& label = WeaponLabels[selected];
    screen.Part(label, {0, 0, label.Size.X, label.Size.Y}, Origin + WeaponLabelAt[selected]);
    // The count is drawn only for a selected kind of 1 or above.
    if (hud.Selected >= 1) DrawNumber(screen, ammo(hud.Selected), Origin + CountAt);
}

void SniperOverlay::DrawNumber(const Screen& screen, std::int32_t value, Vector2 position) const {
    char text[4];
    // Clamping to 0..999 keeps the text within three characters of the four-byte buffer.
    const auto end = std::to_chars(text, text + sizeof text, std::clamp(value, 0, 999)).ptr;
    // The digits are centred on the position's x: three digits start 1.5 digit widths to its left.
    float x = position.X - DigitWidth / 2 * static_cast<float>(end - text);
    for (const char* c = text; c != end; ++c, x += DigitWidth)
        screen.Part(Digits, {DigitWidth * static_cast<float>(*c - '0'), 0, DigitWidth, Digits.Size.Y},
                    {x, position.Y});
}

std::vector<std::pair<std::string, std::shared_ptr<const Texture>>>
SniperOverlay::Images(Formats::Bni& sprites) {
    std::vector<std::pair<std::string, std::shared_ptr<const Texture>>> images;
    // The same names the constructor loads, with nothing reported. Absent entries are left out, so
    // positions in this list do not match the constructor's slots.
    const auto [frame, mask] = ScopePictures(sprites, false);
    if (frame) images.emplace_back("SNIPERS1", frame);
    if (mask) images.emplace_back("SNIPERS2", mask);
    const auto cross = FramesOf(sprites, "CROSS");
    if (!cross.empty() && cross[0].Image)
        images.emplace_back(Mods::CanvasImages::FrameName("CROSS", 0), cross[0].Image);
    const auto image = [&](const std::string& name) {
        if (auto texture = sprites.FindImage(name)) images.emplace_back(name, std::move(texture));
    };
    for (const char* name : {"SNIP_RNG", "SNIP_WEP", "SNIP_TXT"})
        image(name);
    for (int j = 1; j <= 6; ++j) {
        image(Numbered("SNIP_W", j));
        image(Numbered("SNIP_L", j));
    }
    const auto miss = FramesOf(sprites, "SNIPERGA");
    for (std::size_t i = 0; i < miss.size(); ++i)
        if (miss[i].Image)
            images.emplace_back(Mods::CanvasImages::FrameName("SNIPERGA", static_cast<std::int32_t>(i)),
                                miss[i].Image);
    return images;
}

} // namespace Qel::Game::Hud
