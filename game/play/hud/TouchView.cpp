/*
 * Draws the on-screen touch controls onto the canvas. Buttons, the stick base and the knob are
 * rounded shapes: a 65 x 65 fill or rim mask is stretched in nine slices and coloured through the
 * material, with a palette whose bytes are all 255. Canvas maps window pixels to canvas units, 360
 * to the target height. Label fits font text into a rectangle, and Bytes caches each label's ASCII
 * form. Draw sets Opacity before every shape and label it draws.
 */
#include "game/play/hud/TouchView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Text.h"
#include "engine/platform/TouchControls.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/play/hud/FontView.h"

namespace Qel::Game::Hud {

using Engine::RectF;
using Engine::Vector2;
using Engine::Vector4;
using Engine::Render::CanvasRect;

namespace {

constexpr int MaskSide = 65;

} // namespace

TouchView::TouchView(Engine::Render::Renderer& renderer, const FontView& labelFont)
    : Renderer(&renderer), LabelFont(&labelFont) {
    FillMask = renderer.CreateIndexTexture(MaskSide, MaskSide, MaskOf(Cover::Fill));
    RimMask = renderer.CreateIndexTexture(MaskSide, MaskSide, MaskOf(Cover::Rim));
    const std::vector<std::uint8_t> white(1024, 255);
    WhitePalette = renderer.CreatePaletteTexture(std::span<const std::uint8_t>(white));
}

std::vector<std::uint8_t> TouchView::MaskOf(Cover cover) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(MaskSide * MaskSide));
    // away gives a pixel centre's distance outside the middle column or row: k = 32 gives 0, and k
    // = 0 and k = 64 give 31.5.
    auto away = [](int k) {
        const float c = static_cast<float>(k) + 0.5f;
        const float d = std::max(c - 33.0f, 32.0f - c);
        return d > 0 ? d : 0.0f; // NaN counts as 0 too
    };
    for (int i = 0; i < MaskSide; ++i) {
        const float dy = away(i);
        for (int j = 0; j < MaskSide; ++j) {
            const float dx = away(j);
            const float edge = 32.0f - std::sqrt(dx * dx + dy * dy);
            // The fill covers distances under 32 from the middle, the rim only those from 28 up to
            // 32. Pixel (0, 32) lies in both, (32, 32) only in the fill, and corner (0, 0), at
            // about 44.5, in neither.
            const bool on = cover == Cover::Rim ? edge > 0 && edge <= 4 : edge > 0;
            mask[static_cast<std::size_t>(i * MaskSide + j)] = on ? 1 : 0;
        }
    }
    return mask;
}

CanvasRect TouchView::Canvas(const RectF& rect) const {
    const Engine::Resolution size = Renderer->Target().Size();
    if (size.Height <= 0) return {};
    // On a 1080-row target the factor is 1/3, so a button at x = 300 lands at x = 100.
    const float factor = 360.0f / static_cast<float>(size.Height);
    const float left = rect.X * factor, top = rect.Y * factor;
    const float right = (rect.X + rect.Width) * factor, bottom = (rect.Y + rect.Height) * factor;
    return {left, top, right - left, bottom - top};
}

void TouchView::Shape(int mask, const CanvasRect& rect, float corner, Vector4 colour) {
    const std::array<float, 4> across{rect.X, rect.X + corner, rect.X + rect.Width - corner, rect.X + rect.Width};
    const std::array<float, 4> down{rect.Y, rect.Y + corner, rect.Y + rect.Height - corner, rect.Y + rect.Height};
    Engine::Render::Material material;
    material.Texture = mask;
    material.Palette = WhitePalette;
    material.Colour = {colour.X, colour.Y, colour.Z, colour.W * Opacity};
    material.FrameCount = 1;
    material.Pass = Engine::Render::Pass::Overlay;
    material.RowShift = 0;
    material.Shading = Engine::Render::Shading::Original;
    material.Blend = Engine::Render::Blend::Alpha;
    material.DepthLayer = 0;
    const float side = static_cast<float>(MaskSide);
    // Corners keep the corner size while edges and middle stretch. A cell of no size is skipped,
    // so a square disc whose corner is half its side draws only its four corners.
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            const float width = across[c + 1] - across[c];
            const float height = down[r + 1] - down[r];
            if (!(width > 0) || !(height > 0)) continue;
            const Vector2 uv0{static_cast<float>(SliceEdges[c]) / side, static_cast<float>(SliceEdges[r]) / side};
            const Vector2 uv1{static_cast<float>(SliceEdges[c + 1]) / side,
                              static_cast<float>(SliceEdges[r + 1]) / side};
            Renderer->AddQuad({across[c], down[r], width, height}, uv0, uv1, material);
        }
    }
}

Vector4 TouchView::FillOf(Shade shade) {
    switch (shade) {
    case Shade::Pressed: return PressedFill;
    case Shade::Selected: return SelectedFill;
    case Shade::Overlap: return OverlapFill;
    // Normal, and any value not listed, gets NormalFill.
    case Shade::Normal: break;
    }
    return NormalFill;
}

void TouchView::Button(const RectF& rect, const std::string& label, Shade shade, std::optional<float> size) {
    const CanvasRect r = Canvas(rect);
    // s is the size-by-size square when a size is given, otherwise the button itself. The corners
    // are a quarter of the smallest side of both, so a 200 x 100 canvas button without a size gets
    // corners of 25.
    const CanvasRect s = size ? Canvas({rect.X, rect.Y, *size, *size}) : Canvas({rect.X, rect.Y, rect.Width, rect.Height});
    const float k = 0.25f * std::min({r.Width, r.Height, s.Width, s.Height});
    Shape(FillMask, r, k, FillOf(shade));
    Shape(RimMask, r, k, RimColour);
    Label(Bytes(label), r, std::min(r.Height, s.Height));
}

void TouchView::Caption(const RectF& rect, const std::string& text) {
    const CanvasRect r = Canvas(rect);
    // Dividing by 0.3 undoes Label's factor, so the baseline scales to the rectangle's height
    // unless the width limits it.
    Label(Bytes(text), r, r.Height / 0.3f);
}

void TouchView::Disc(const RectF& rect) {
    const CanvasRect r = Canvas(rect);
    const float k = 0.5f * std::min(r.Width, r.Height);
    Shape(FillMask, r, k, PressedFill);
    Shape(RimMask, r, k, RimColour);
}

void TouchView::Label(std::span<const std::uint8_t> bytes, const CanvasRect& rect, float height) {
    const float baseline = static_cast<float>(LabelFont->Baseline);
    const float width = static_cast<float>(LabelFont->Font.Width(bytes));
    // The smaller of two limits wins: the baseline at 0.3 of the height, and the width at 0.7 of
    // the rectangle. Height 100 with baseline 10 allows 3, and text 100 wide in a 200-wide
    // rectangle allows 1.4, so 1.4 is used. The floor of 1 keeps an empty font or text from
    // dividing by zero.
    const float scale = std::min(height * 0.3f / std::max(baseline, 1.0f), 0.7f * rect.Width / std::max(width, 1.0f));
    const float x = rect.X + (rect.Width - width * scale) / 2;
    const float y = rect.Y + (baseline * scale + rect.Height) / 2;
    LabelFont->Draw(bytes, x, y, scale, Opacity * 0.85f);
}

const std::vector<std::uint8_t>& TouchView::Bytes(const std::string& text) {
    if (auto it = Labels.find(text); it != Labels.end()) return it->second;
    const std::string ascii = Engine::ToAscii(text);
    return Labels.emplace(text, std::vector<std::uint8_t>(ascii.begin(), ascii.end())).first->second;
}

void TouchView::Draw(const Engine::Window& window) {
    const Engine::Resolution size = window.Size();
    Draw(window.Touch(), {static_cast<float>(size.Width), static_cast<float>(size.Height)});
}

void TouchView::Draw(const Engine::TouchControls* touch, Vector2 windowSize) {
    // Nothing is drawn without touch controls or in VR stereo.
    if (!touch || Renderer->Stereo == Engine::Render::Stereo::Vr) return;
    Opacity = touch->Opacity();
    const auto buttons = touch->Buttons(windowSize);
    // Buttons go last to first, so the first button in the list is drawn last.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        Button(it->Rect, it->Label, touch->IsHeld(it->Part) ? Shade::Pressed : Shade::Normal);
    const auto centre = touch->StickCentre();
    const auto knob = touch->KnobPosition();
    // The stick appears only while both its centre and its knob position are known.
    if (!centre || !knob) return;
    const float radius = touch->StickRadius(windowSize);
    const CanvasRect base = Canvas({centre->X - radius, centre->Y - radius, 2 * radius, 2 * radius});
    Shape(FillMask, base, 0.5f * base.Width, StickFill);
    Shape(RimMask, base, 0.5f * base.Width, RimColour);
    // The knob is 0.4 of the stick's radius and gets no rim.
    const float small = 0.4f * radius;
    const CanvasRect top = Canvas({knob->X - small, knob->Y - small, 2 * small, 2 * small});
    Shape(FillMask, top, 0.5f * top.Width, KnobFill);
}

} // namespace Qel::Game::Hud
