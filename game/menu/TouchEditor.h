#pragma once
// The model of the touch-layout editor: the places of the touch controls being edited, their
// rectangles in window coordinates, the selected control, dragging and resizing it, and the
// bar of tool buttons with its placement (at the top or bottom edge, or on a row of its own
// while it would cover a button). TouchLayoutPage feeds it the input, draws it and saves.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/platform/TouchLayout.h"

namespace Qel::Game::Menu {

class TouchEditor {
public:
    using PlaceTable = std::map<Engine::TouchPart, Engine::TouchPlace>;

    enum class Tool { Reset = 0, Shrink = 1, Grow = 2, Cancel = 3, Done = 4, Discard = 5, Keep = 6 };
    // What a press or a key asks of the page: stay, save and close, or close without saving.
    enum class Outcome { Stay = 0, Save = 1, Leave = 2 };
    // The edge MoveTools puts the tool bar at.
    enum class Edge { Top = 0, Bottom = 1 };
    // The tool bar's horizontal placement.
    enum class Across { Centre = 0, Left = 1, Right = 2 };

    // A laid-out tool button.
    struct ToolButton {
        TouchEditor::Tool Tool = Tool::Reset;
        Engine::RectF Rect;
        bool operator==(const ToolButton&) const = default;
    };

    // The tool sets while editing and while the "DISCARD CHANGES?" question is up.
    static const std::vector<Tool>& EditingSet();
    static const std::vector<Tool>& ConfirmingSet();
    static std::string LabelOf(Tool tool);
    // Its width in tool units (one unit is 9 units of the bar's height wide).
    static int WidthOf(Tool tool);

    // Starts on the settings' touch places.
    explicit TouchEditor(PlaceTable places);

    // Rebuilds every rectangle and the tool bar for the window, unless already measured for
    // exactly these values.
    void Measure(Engine::Vector2 size, Engine::RectF safe, float mm);
    Outcome Press(Engine::Vector2 p);
    void Drag(Engine::Vector2 p);
    Outcome Use(Tool tool);
    // The next (+1) or previous (-1) part, wrapping around.
    void Select(int d);
    // Grows (+1) or shrinks (-1) the selected part.
    void Grow(int dir);
    Outcome Cancel();
    // The places differ from the stored ones.
    bool Changed() const;
    // The resize handle of the selected part; none without a selection.
    std::optional<Engine::RectF> Handle() const;
    Engine::RectF HandleOf(const Engine::RectF& r) const;
    // Whether the rectangle's centre lies right of and below the bounds' centre.
    std::pair<bool, bool> HandleCorner(const Engine::RectF& r) const;
    // The part's rectangle spanned between the fixed corner and q, fitted.
    Engine::RectF Resized(Engine::TouchPart part, Engine::Vector2 q) const;
    // The part moved to r, fitted; nothing while the bounds have no width or height.
    void Change(Engine::TouchPart part, const Engine::RectF& r);
    void LayTools();
    // From the first tool's top-left to the last tool's bottom-right; empty without tools.
    Engine::RectF ToolsArea() const;
    // The tool bar intersects a button (the stick aside).
    bool CoversButton() const;
    void MoveTools(Edge edge);
    // Moves the tool bar off the buttons when it covers one: to the other edge, else to the
    // nearest free row.
    void AvoidButtons();
    bool Overlapping(Engine::TouchPart part) const;
    // The safe area when it has a width and a height, else the whole window.
    Engine::RectF Bounds() const;
    // One millimetre in window units.
    float Millimetre() const;

    PlaceTable Places; // the places being edited
    PlaceTable Saved;  // the stored places, for Changed
    std::map<Engine::TouchPart, Engine::RectF> Rectangles;
    std::vector<ToolButton> Tools;
    bool ToolsAtBottom = false;
    Across Placement = Across::Centre;
    bool FixedRow = false;
    float FixedY = 0;
    float Mm = 0; // the window's units per millimetre as measured; 0 or less for none
    int DragMode = 0; // 0 none, 1 move, 2 resize
    Engine::Vector2 DragOffset;
    Engine::Vector2 FixedCorner;
    bool Measured = false;
    Engine::Vector2 MeasuredSize;
    Engine::RectF MeasuredSafe;
    bool Confirming = false;
    Engine::RectF CaptionRect;
    bool HasSelection = false;
    Engine::TouchPart Selection = Engine::TouchPart::Fire;
};

} // namespace Qel::Game::Menu
