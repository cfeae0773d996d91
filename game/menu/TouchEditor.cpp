/*
 * Keeps the touch controls' places and their window rectangles in step while they are edited, and
 * lays out the tool bar. Measure turns each place, or a part's default area when it has none, into
 * a fitted rectangle, then lays the tools and moves them off the buttons. Press checks the tools,
 * then the resize handle, then the controls; Drag moves or resizes the selected control through
 * Change, which fits the rectangle and writes its place back. The bar's edge, fixed row and
 * horizontal placement are shared state that LayTools reads and MoveTools and AvoidButtons set.
 * Measure must run before any input, since it fills every part's rectangle, which the other
 * methods read with at().
 */
#include "game/menu/TouchEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Qel::Game::Menu {

using Engine::RectF;
using Engine::TouchLayout;
using Engine::TouchPart;
using Engine::Vector2;

namespace {

constexpr int PartCount = static_cast<int>(TouchPart::Stick) + 1;
// A tool unit is this many units of the bar's height wide, and the gap between tools this many.
constexpr float ToolUnits = 9;
constexpr float GapUnits = 2;
// More candidate rows than any real window has room for means a millimetre of no real size.
constexpr double MaxRows = 100000;

bool Contains(const RectF& r, Vector2 p) {
    return p.X >= r.X && p.X < r.X + r.Width && p.Y >= r.Y && p.Y < r.Y + r.Height;
}

// Edges that only touch do not intersect.
bool Intersects(const RectF& a, const RectF& b) {
    return b.X < a.X + a.Width && a.X < b.X + b.Width && b.Y < a.Y + a.Height && a.Y < b.Y + b.Height;
}

Vector2 CentreOf(const RectF& r) {
    return {r.X + r.Width / 2, r.Y + r.Height / 2};
}

// min(max(v, lower), upper): the upper limit wins when the limits cross.
float Between(float v, float lower, float upper) {
    return std::min(std::max(v, lower), upper);
}

} // namespace

const std::vector<TouchEditor::Tool>& TouchEditor::EditingSet() {
    static const std::vector<Tool> set{Tool::Reset, Tool::Shrink, Tool::Grow, Tool::Cancel, Tool::Done};
    return set;
}

const std::vector<TouchEditor::Tool>& TouchEditor::ConfirmingSet() {
    static const std::vector<Tool> set{Tool::Discard, Tool::Keep};
    return set;
}

std::string TouchEditor::LabelOf(Tool tool) {
    switch (tool) {
    case Tool::Reset: return "RESET";
    case Tool::Shrink: return "SMALLER";
    case Tool::Grow: return "BIGGER";
    case Tool::Cancel: return "CANCEL";
    case Tool::Done: return "DONE";
    case Tool::Discard: return "DISCARD";
    case Tool::Keep: return "KEEP EDITING";
    }
    return {};
}

int TouchEditor::WidthOf(Tool tool) {
    switch (tool) {
    case Tool::Discard: return 3;
    case Tool::Keep: return 4;
    default: return 2;
    }
}

// Places is initialised before Saved because it is declared first, so it copies the argument
// before Saved moves from it; swapping the two declarations would leave Places with a moved-from
// table.
TouchEditor::TouchEditor(PlaceTable places) : Places(places), Saved(std::move(places)) {}

RectF TouchEditor::Bounds() const {
    return TouchLayout::SafeOf(MeasuredSize, MeasuredSafe);
}

float TouchEditor::Millimetre() const {
    return TouchLayout::Unit(MeasuredSize, Mm);
}

void TouchEditor::Measure(Vector2 size, RectF safe, float mm) {
    // The page calls Measure every frame, so without this return each frame would clear DragMode
    // and relay the tools, ending any drag and undoing a fixed row.
    if (Measured && size == MeasuredSize && safe == MeasuredSafe && Engine::FloatEq(mm, Mm)) return;
    MeasuredSize = size;
    MeasuredSafe = safe;
    Mm = mm;
    Measured = true;
    DragMode = 0;
    for (int i = 0; i < PartCount; ++i) {
        const auto part = static_cast<TouchPart>(i);
        const auto place = Places.find(part);
        Rectangles[part] = place != Places.end()
                               ? TouchLayout::Fit(part, TouchLayout::Place(place->second, size, safe, mm), size, safe, mm)
                               : TouchLayout::DefaultArea(part, size, safe, mm);
    }
    LayTools();
    AvoidButtons();
}

bool TouchEditor::Changed() const {
    if (Places.size() != Saved.size()) return true;
    for (const auto& [part, place] : Places) {
        const auto saved = Saved.find(part);
        if (saved == Saved.end() || !(saved->second == place)) return true;
    }
    return false;
}

std::pair<bool, bool> TouchEditor::HandleCorner(const RectF& r) const {
    const Vector2 c = CentreOf(r), b = CentreOf(Bounds());
    return {c.X > b.X, c.Y > b.Y};
}

std::optional<RectF> TouchEditor::Handle() const {
    if (!HasSelection) return std::nullopt;
    return HandleOf(Rectangles.at(Selection));
}

// The handle is a 7 mm square centred on the control's corner that faces the bounds' centre, kept
// half a handle from the left and top and one and a half handles from the right and bottom.
// Example at 10 units per mm: d = 70, o = 35, and a control at X = 900 on bounds 0..1000 gives x0
// = 900 and x = 865, under the upper limit of 895.
RectF TouchEditor::HandleOf(const RectF& r) const {
    const RectF b = Bounds();
    const float d = 7 * Millimetre(), o = d / 2;
    const auto [right, below] = HandleCorner(r);
    const float x0 = right ? r.X : r.X + r.Width;
    const float y0 = below ? r.Y : r.Y + r.Height;
    const float x = Between(x0 - o, b.X + o, std::max(b.X, b.X + b.Width - 1.5f * d));
    const float y = Between(y0 - o, b.Y + o, std::max(b.Y, b.Y + b.Height - 1.5f * d));
    return {x, y, d, d};
}

TouchEditor::Outcome TouchEditor::Press(Vector2 p) {
    for (const ToolButton& tool : Tools)
        if (Contains(tool.Rect, p)) return Use(tool.Tool);
    if (Confirming) return Outcome::Stay;
    if (const auto handle = Handle(); handle && Contains(*handle, p)) {
        const RectF& r = Rectangles.at(Selection);
        const auto [right, below] = HandleCorner(r);
        // FixedCorner is the corner opposite the handle; DragOffset runs from the pointer to the
        // handle's corner, so in Drag p + DragOffset is where that corner moves and Resized spans
        // the rectangle between the two.
        FixedCorner = {right ? r.X + r.Width : r.X, below ? r.Y + r.Height : r.Y};
        DragOffset = Vector2{right ? r.X : r.X + r.Width, below ? r.Y : r.Y + r.Height} - p;
        DragMode = 2;
        return Outcome::Stay;
    }
    HasSelection = false;
    DragMode = 0;
    // The lowest-numbered part containing the point wins, the same part the page draws on top by
    // drawing from Stick downwards.
    for (int i = 0; i < PartCount; ++i) {
        const auto part = static_cast<TouchPart>(i);
        const RectF& r = Rectangles.at(part);
        if (!Contains(r, p)) continue;
        HasSelection = true;
        Selection = part;
        DragOffset = p - Vector2{r.X, r.Y};
        DragMode = 1;
        break;
    }
    return Outcome::Stay;
}

void TouchEditor::Drag(Vector2 p) {
    if (DragMode == 0 || !HasSelection) return;
    const RectF& old = Rectangles.at(Selection);
    const Vector2 at = p - DragOffset;
    const RectF r = DragMode == 1 ? RectF{at.X, at.Y, old.Width, old.Height} : Resized(Selection, p + DragOffset);
    Change(Selection, r);
    // The bar goes to the edge away from the control: a control whose centre is above the bounds'
    // centre sends it to the bottom.
    const bool upper = CentreOf(Bounds()).Y > CentreOf(Rectangles.at(Selection)).Y;
    MoveTools(upper ? Edge::Bottom : Edge::Top);
}

RectF TouchEditor::Resized(TouchPart part, Vector2 q) const {
    const Vector2 a = FixedCorner;
    // Controls other than the stick stay square with the larger span. Example: a = (100, 100) and
    // q = (60, 130) give a 40 by 40 square at (60, 100), if Fit keeps that size.
    float w = std::abs(q.X - a.X), h = std::abs(q.Y - a.Y);
    if (part != TouchPart::Stick) w = h = std::max(w, h);
    const RectF fitted = TouchLayout::Fit(part, {0, 0, w, h}, MeasuredSize, MeasuredSafe, Mm);
    const float fw = fitted.Width, fh = fitted.Height;
    return {q.X < a.X ? a.X - fw : a.X, q.Y < a.Y ? a.Y - fh : a.Y, fw, fh};
}

void TouchEditor::Change(TouchPart part, const RectF& r) {
    const RectF b = Bounds();
    if (!(b.Width > 0) || !(b.Height > 0)) return;
    const RectF fitted = TouchLayout::Fit(part, r, MeasuredSize, MeasuredSafe, Mm);
    Rectangles[part] = fitted;
    Places[part] = TouchLayout::PlaceOf(fitted, MeasuredSize, MeasuredSafe, Mm);
}

void TouchEditor::Grow(int dir) {
    if (!HasSelection) return;
    const RectF& r = Rectangles.at(Selection);
    // The step is 10% of the larger side but at least a millimetre, split over both sides so the
    // control grows about its centre. Example at 10 units per mm: 80 by 80 gives max(8, 10) = 10,
    // so 90 by 90 at X − 5 before fitting.
    const float step = std::max(std::max(r.Width, r.Height) * 0.1f, Millimetre()) * static_cast<float>(dir);
    Change(Selection, {r.X - step * 0.5f, r.Y - step * 0.5f, r.Width + step, r.Height + step});
}

void TouchEditor::Select(int d) {
    // Without a selection, +1 picks the first part and −1 the last. The double modulo wraps
    // negatives: Selection 0 with d = −1 gives i = −1, then PartCount − 1.
    const int i = HasSelection ? static_cast<int>(Selection) + d : (d > 0 ? 0 : PartCount - 1);
    Selection = static_cast<TouchPart>((i % PartCount + PartCount) % PartCount);
    HasSelection = true;
}

TouchEditor::Outcome TouchEditor::Use(Tool tool) {
    switch (tool) {
    case Tool::Reset:
        // Clearing Measured forces Measure past its early return, so every part falls back to its
        // default area; the settings change only if the page saves.
        Places.clear();
        Measured = false;
        Measure(MeasuredSize, MeasuredSafe, Mm);
        return Outcome::Stay;
    case Tool::Shrink: Grow(-1); return Outcome::Stay;
    case Tool::Grow: Grow(1); return Outcome::Stay;
    case Tool::Cancel: return Cancel();
    case Tool::Done: return Outcome::Save;
    case Tool::Discard: return Outcome::Leave;
    case Tool::Keep:
        Confirming = false;
        DragMode = 0;
        LayTools();
        return Outcome::Stay;
    }
    return Outcome::Stay;
}

TouchEditor::Outcome TouchEditor::Cancel() {
    // Closes the question if it is up, asks it when there are edits, and leaves at once otherwise;
    // the first two stay and relay the bar for the new tool set.
    if (Confirming)
        Confirming = false;
    else if (Changed())
        Confirming = true;
    else
        return Outcome::Leave;
    DragMode = 0;
    LayTools();
    return Outcome::Stay;
}

void TouchEditor::LayTools() {
    Tools.clear();
    const RectF b = Bounds();
    const float m = Millimetre();
    const std::vector<Tool>& set = Confirming ? ConfirmingSet() : EditingSet();
    int widths = 0;
    for (Tool tool : set) widths += WidthOf(tool);
    // Tool widths in units plus the gaps: the editing set gives 10 × 9 + 4 × 2 = 98, the
    // confirming set 7 × 9 + 2 = 65.
    const float total = static_cast<float>(widths) * ToolUnits + static_cast<float>(set.size() - 1) * GapUnits;
    // A unit is a millimetre unless the bar would then exceed 90% of the bounds' width. Example:
    // 98 units, 10 units per mm and 800 wide give min(10, 720 / 98 ≈ 7.35).
    const float u = std::min(m, b.Width * 0.9f / total);
    const float v = ToolUnits * u, g = GapUnits * u;

    float x = b.X + (b.Width - total * u) / 2;
    if (!Confirming && Placement == Across::Left) x = b.X + g;
    if (!Confirming && Placement == Across::Right) x = b.X + b.Width - g - total * u;
    float y = b.Y + g;
    if (Confirming)
        y = b.Y + (b.Height - v) / 2;
    else if (FixedRow)
        y = FixedY;
    else if (ToolsAtBottom)
        y = b.Y + b.Height - g - v;

    const float left = x;
    for (Tool tool : set) {
        const float w = static_cast<float>(WidthOf(tool)) * ToolUnits * u;
        Tools.push_back({tool, {x, y, w, v}});
        x += w + g;
    }
    // The caption is 0.45 of the bar's height and spans the bar; it goes above the bar while
    // confirming or when the bar sits in the lower half, and below it otherwise.
    const float c = 0.45f * v;
    const float right = Tools.back().Rect.X + Tools.back().Rect.Width;
    const bool above = Confirming || y + v / 2 > CentreOf(b).Y;
    CaptionRect = {left, above ? y - g - c : y + v + g, right - left, c};
}

RectF TouchEditor::ToolsArea() const {
    if (Tools.empty()) return {};
    const RectF& first = Tools.front().Rect;
    const RectF& last = Tools.back().Rect;
    return {first.X, first.Y, last.X + last.Width - first.X, last.Y + last.Height - first.Y};
}

bool TouchEditor::CoversButton() const {
    const RectF area = ToolsArea();
    for (const auto& [part, r] : Rectangles)
        if (part != TouchPart::Stick && Intersects(area, r)) return true;
    return false;
}

void TouchEditor::MoveTools(Edge edge) {
    const bool bottom = edge == Edge::Bottom;
    if (ToolsAtBottom == bottom && !FixedRow && Placement == Across::Centre) return;
    ToolsAtBottom = bottom;
    FixedRow = false;
    Placement = Across::Centre;
    LayTools();
}

void TouchEditor::AvoidButtons() {
    // Tries the other edge first; if that still covers a button, tries rows 2 mm apart, nearest
    // the bar's previous height first, each centred then left then right, and goes back to the
    // starting edge when none is free.
    if (Confirming || !CoversButton()) return;
    const Edge edge = ToolsAtBottom ? Edge::Bottom : Edge::Top;
    const float was = Tools.empty() ? 0 : Tools.front().Rect.Y;
    MoveTools(edge == Edge::Bottom ? Edge::Top : Edge::Bottom);
    if (!CoversButton()) return;

    const RectF b = Bounds();
    const float step = 2 * Millimetre();
    const float height = Tools.empty() ? 0 : Tools.front().Rect.Height;
    // Room counts the steps the bar can move between 2 mm margins, and the checks on it and on
    // step keep the row loop bounded. Example: height 600, step 20 and a bar 66 high give room
    // 24.7 and 25 rows, from Y + 20 to Y + 500.
    const double room = (static_cast<double>(b.Height) - 2.0 * step - height) / step;
    std::vector<float> rows;
    if (step > 0 && room >= 0 && room < MaxRows) {
        for (int k = 1;; ++k) {
            const float y = b.Y + step * static_cast<float>(k);
            if (!(y + height <= b.Y + b.Height - step)) break;
            rows.push_back(y);
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [was](float a, float c) { return std::abs(a - was) < std::abs(c - was); });
    for (float y : rows) {
        for (Across placement : {Across::Centre, Across::Left, Across::Right}) {
            FixedRow = true;
            FixedY = y;
            Placement = placement;
            LayTools();
            if (!CoversButton()) return;
        }
    }
    MoveTools(edge);
}

bool TouchEditor::Overlapping(TouchPart part) const {
    return TouchLayout::Overlaps(part, Rectangles);
}

} // namespace Qel::Game::Menu
