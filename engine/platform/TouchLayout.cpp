/*
 * Turns touch-control settings into window rectangles and back again. A TouchPlace stores an edge
 * on each axis, a fraction of the safe area measured from that edge, and a size in units u;
 * TryParse accepts the text only when all six fields are valid. Place maps a TouchPlace to a
 * rectangle, and PlaceOf maps a rectangle back by choosing the nearer edges. DefaultArea lays out
 * the fixed button grid from the static Slots table, Fit clamps an edited rectangle's size and
 * position into the safe area, and Overlaps tests buttons against one another.
 */
#include "engine/platform/TouchLayout.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"

namespace Qel::Engine {
namespace {

// A field may be the name of enumerator 0 or 1 or the number itself, so for Across both "Right"
// and "1" give Right; surrounding spaces are trimmed.
template <class E>
std::optional<E> ParseMember(std::string_view text, std::string_view first, std::string_view second) {
    std::string_view t = Trim(text);
    if (t == first) return static_cast<E>(0);
    if (t == second) return static_cast<E>(1);
    if (auto n = ParseInt(t); n && (*n == 0 || *n == 1)) return static_cast<E>(*n);
    return std::nullopt;
}

std::optional<float> Fraction(std::string_view text) {
    auto v = ParseFloat(text);
    if (!v || !(*v >= 0.0f && *v <= 1.0f)) return std::nullopt; // refuses NaN as well
    return v;
}

float Right(RectF r) {
    return r.X + r.Width;
}
float Bottom(RectF r) {
    return r.Y + r.Height;
}

} // namespace

std::string_view ToString(TouchPart part) {
    constexpr std::string_view names[] = {"Fire",   "Jump",    "Use",   "Sniper", "Item",
                                          "ZoomIn", "ZoomOut", "Pause", "Stick"};
    int i = static_cast<int>(part);
    // A value outside the nine-entry table gives an empty name instead of reading past the table.
    return i >= 0 && i < 9 ? names[i] : std::string_view();
}

// --- TouchPlace ---

std::string TouchPlace::ToString() const {
    return Cat(Across == Engine::Across::Right ? "Right" : "Left", ",", X, ",",
               Along == Engine::Along::Bottom ? "Bottom" : "Top", ",", Y, ",", Width, ",", Height);
}

std::optional<float> TouchPlace::Size(std::string_view text) {
    auto v = ParseFloat(text);
    // Zero, negative values, NaN and values above 1000 are refused.
    if (!v || !(*v > 0.0f && *v <= 1000.0f)) return std::nullopt;
    return v;
}

std::optional<TouchPlace> TouchPlace::TryParse(std::string_view text) {
    std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 6) return std::nullopt;
    auto across = ParseMember<Engine::Across>(parts[0], "Left", "Right");
    auto x = Fraction(parts[1]);
    auto along = ParseMember<Engine::Along>(parts[2], "Top", "Bottom");
    auto y = Fraction(parts[3]);
    auto w = Size(parts[4]);
    auto h = Size(parts[5]);
    // Every field is parsed first, and a single bad field rejects the whole place.
    if (!across || !x || !along || !y || !w || !h) return std::nullopt;
    return TouchPlace{*across, *x, *along, *y, *w, *h};
}

// --- Slots ---

std::string TouchLayout::Slot::ToString() const {
    return Cat("Slot { Part = ", Engine::ToString(Part), ", Key = ", Engine::ToString(Key),
               ", Label = ", Label, ", Column = ", Column, ", Row = ", Row, " }");
}

const std::vector<TouchLayout::Slot>& TouchLayout::Slots() {
    // Pause has the grid cell (0, 0) like Fire, but DefaultArea returns the top-right corner for
    // Pause before it ever reads a slot's Column or Row.
    static const std::vector<Slot> slots = {
        {TouchPart::Pause, Key::Escape, "||", 0, 0},     {TouchPart::Fire, Key::Fire, "FIRE", 0, 0},
        {TouchPart::Jump, Key::Jump, "JUMP", 1, 0},      {TouchPart::Use, Key::UseItem, "USE", 0, 1},
        {TouchPart::Sniper, Key::Sniper, "SNIPE", 1, 1}, {TouchPart::Item, Key::ItemNext, "ITEM", 0, 2},
        {TouchPart::ZoomIn, Key::ZoomIn, "+", 1, 2},     {TouchPart::ZoomOut, Key::ZoomOut, "-", 2, 2},
    };
    return slots;
}

const std::vector<TouchPart>& TouchLayout::Parts() {
    // Built once on first use, so the order follows Slots with Stick appended as the ninth part.
    static const std::vector<TouchPart> parts = [] {
        std::vector<TouchPart> list;
        for (const Slot& s : Slots())
            list.push_back(s.Part);
        list.push_back(TouchPart::Stick);
        return list;
    }();
    return parts;
}

std::string TouchLayout::LabelOf(TouchPart part) {
    // Stick is handled here because SlotOf throws for it.
    return part == TouchPart::Stick ? "MOVE" : SlotOf(part).Label;
}

const TouchLayout::Slot& TouchLayout::SlotOf(TouchPart part) {
    for (const Slot& s : Slots())
        if (s.Part == part) return s;
    throw std::invalid_argument(Cat("No touch slot for ", Engine::ToString(part)));
}

// --- Geometry ---

float TouchLayout::Unit(Vector2 size, float u) {
    // The fallback fits 11 units into 15% of the height: for a window 720 high, u = 720 × 0.15 /
    // 11 ≈ 9.82, so an 11-unit button is 108 high.
    return u > 0 ? u : size.Y * 0.15f / 11.0f;
}

RectF TouchLayout::SafeOf(Vector2 size, RectF safe) {
    if (safe.Width > 0 && safe.Height > 0) return safe;
    return {0, 0, size.X, size.Y};
}

RectF TouchLayout::DefaultArea(TouchPart part, Vector2 size, RectF safe, float u) {
    const float h = size.Y;
    // The stick zone covers the left 40% of the whole window and ignores the safe area.
    if (part == TouchPart::Stick) return {0, 0, 0.4f * size.X, h};
    // The right and top edges come from the safe area when it has a size, but never lie outside
    // the window.
    float right = safe.Width > 0 ? std::min(Right(safe), size.X) : size.X;
    float top = safe.Height > 0 ? std::max(safe.Y, 0.0f) : 0.0f;
    // Buttons take 15% of the height with 2.5% gaps, capped at 11 and 3 units when u is given: h =
    // 720 and u = 5 give s = min(108, 55) = 55 and g = min(18, 15) = 15.
    float s = h * 0.15f;
    float g = h * 0.025f;
    if (u > 0) {
        s = std::min(s, 11 * u);
        g = std::min(g, 3 * u);
    }
    if (part == TouchPart::Pause) return {right - g - s, top + g, s, s};
    const Slot& slot = SlotOf(part);
    return {right - g - s - slot.Column * (s + g), h - h * 0.2f - s - slot.Row * (s + g), s, s};
}

RectF TouchLayout::Place(const TouchPlace& p, Vector2 size, RectF safe, float u) {
    RectF s = SafeOf(size, safe);
    u = Unit(size, u);
    float w = u * p.Width, h = u * p.Height;
    // Measured from the right, X is the gap after the rectangle's right side, hence the − w: a
    // safe width of 1000 at x 0 with X = 0.05 and w = 100 gives x = 850.
    float x = p.Across == Across::Right ? Right(s) - p.X * s.Width - w : s.X + p.X * s.Width;
    float y = p.Along == Along::Bottom ? Bottom(s) - p.Y * s.Height - h : s.Y + p.Y * s.Height;
    return {x, y, w, h};
}

TouchPlace TouchLayout::PlaceOf(RectF r, Vector2 size, RectF safe, float u) {
    RectF s = SafeOf(size, safe);
    u = Unit(size, u);
    TouchPlace p;
    // The edge is the side of the safe area's centre on which the rectangle's centre lies; a
    // centre exactly on it counts as Right.
    p.Across = r.X + r.Width / 2 >= s.X + s.Width / 2 ? Across::Right : Across::Left;
    // Clamping to 0..1 keeps the stored fraction acceptable to Fraction even when the rectangle
    // reaches outside the safe area.
    p.X = Clamp(p.Across == Across::Right ? (Right(s) - Right(r)) / s.Width : (r.X - s.X) / s.Width, 0.0f,
                1.0f);
    p.Along = r.Y + r.Height / 2 >= s.Y + s.Height / 2 ? Along::Bottom : Along::Top;
    p.Y = Clamp(p.Along == Along::Bottom ? (Bottom(s) - Bottom(r)) / s.Height : (r.Y - s.Y) / s.Height, 0.0f,
                1.0f);
    p.Width = r.Width / u;
    p.Height = r.Height / u;
    return p;
}

Vector2 TouchLayout::ButtonSide(RectF r, Vector2 size, RectF safe, float u) {
    RectF s = SafeOf(size, safe);
    u = Unit(size, u);
    // A side runs from 7 to 25 units but never exceeds half the safe area's shorter side, and the
    // lower bound gives way when that cap is smaller; the larger of width and height sets the
    // square.
    float hi = std::min(25 * u, 0.5f * std::min(s.Width, s.Height));
    float lo = std::min(7 * u, hi);
    float side = Clamp(std::max(r.Width, r.Height), lo, hi);
    return {side, side};
}

Vector2 TouchLayout::ZoneSize(RectF r, Vector2 size, RectF safe, float u) {
    RectF s = SafeOf(size, safe);
    u = Unit(size, u);
    // The zone's minimum is 2m on each axis, kept within the safe area, and its width may take at
    // most 60% of the safe width.
    float m = std::min(size.Y * 0.12f, 14 * u);
    float w = Clamp(r.Width, std::min(2 * m, 0.6f * s.Width), 0.6f * s.Width);
    float h = Clamp(r.Height, std::min(2 * m, s.Height), s.Height);
    return {w, h};
}

RectF TouchLayout::Fit(TouchPart part, RectF r, Vector2 size, RectF safe, float u) {
    RectF s = SafeOf(size, safe);
    Vector2 wh = part == TouchPart::Stick ? ZoneSize(r, size, safe, u) : ButtonSide(r, size, safe, u);
    // The outer max keeps the clamp range valid when the control is larger than the safe area,
    // which pins it to the left or top edge.
    float x = Clamp(r.X, s.X, std::max(s.X, Right(s) - wh.X));
    float y = Clamp(r.Y, s.Y, std::max(s.Y, Bottom(s) - wh.Y));
    return {x, y, wh.X, wh.Y};
}

bool TouchLayout::Overlaps(TouchPart part, const std::map<TouchPart, RectF>& rects) {
    // The stick zone may lie under buttons, so it is never tested and never tested against.
    if (part == TouchPart::Stick) return false;
    auto it = rects.find(part);
    if (it == rects.end()) return false;
    const RectF& a = it->second;
    for (const auto& [other, b] : rects) {
        if (other == part || other == TouchPart::Stick) continue;
        // Strict comparisons mean that rectangles sharing only an edge do not count as
        // overlapping.
        if (b.X < Right(a) && a.X < Right(b) && b.Y < Bottom(a) && a.Y < Bottom(b)) return true;
    }
    return false;
}

} // namespace Qel::Engine
