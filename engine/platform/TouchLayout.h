#pragma once
// The geometry of on-screen touch controls: seven square buttons in a grid at the right edge,
// a pause button in the top right corner and a stick zone on the left. Lengths are in a unit u,
// the window's units per millimetre (or, when that is 0 or less, the window height x 0.15 / 11),
// so that buttons keep a physical size. Rectangles are (x, y, width, height) in window units,
// y downwards.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Records.h"
#include "engine/platform/InputKeys.h"

namespace Qel::Engine {

enum class TouchPart {
    Fire = 0,
    Jump = 1,
    Use = 2,
    Sniper = 3,
    Item = 4,
    ZoomIn = 5,
    ZoomOut = 6,
    Pause = 7,
    Stick = 8
};
// Which vertical edge of the safe area a control is measured from.
enum class Across { Left = 0, Right = 1 };
// Which horizontal edge.
enum class Along { Top = 0, Bottom = 1 };

struct RectF {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    bool operator==(const RectF& o) const {
        return FloatEq(X, o.X) && FloatEq(Y, o.Y) && FloatEq(Width, o.Width) && FloatEq(Height, o.Height);
    }
};

// Where a control sits, as the settings store it: "Right,0.05,Bottom,0.1,11,11".
struct TouchPlace {
    Engine::Across Across = Engine::Across::Left;
    float X = 0; // from that edge, a fraction of the safe area's width (to the near side)
    Engine::Along Along = Engine::Along::Top;
    float Y = 0;      // likewise of its height
    float Width = 0;  // in units u
    float Height = 0; // in units u

    bool operator==(const TouchPlace& o) const {
        return Across == o.Across && FloatEq(X, o.X) && Along == o.Along && FloatEq(Y, o.Y) &&
               FloatEq(Width, o.Width) && FloatEq(Height, o.Height);
    }
    std::string ToString() const;
    // Six parts: edge, fraction 0 to 1, edge, fraction 0 to 1, size, size; none otherwise.
    static std::optional<TouchPlace> TryParse(std::string_view text);
    // A float greater than 0 and at most 1000.
    static std::optional<float> Size(std::string_view text);
};

class TouchLayout {
public:
    struct Slot {
        TouchPart Part = TouchPart::Fire;
        Engine::Key Key = Engine::Key::Fire;
        std::string Label;
        int Column = 0; // from the right
        int Row = 0;    // from the bottom
        bool operator==(const Slot&) const = default;
        // "Slot { Part = Fire, Key = Fire, Label = FIRE, Column = 0, Row = 0 }"
        std::string ToString() const;
    };

    // The button slots: Pause, Fire, Jump, Use, Sniper, Item, ZoomIn, ZoomOut.
    static const std::vector<Slot>& Slots();
    // The slots' parts in their order followed by Stick.
    static const std::vector<TouchPart>& Parts();
    // "MOVE" for the stick, else the slot's label.
    static std::string LabelOf(TouchPart part);
    // The part's slot; the stick has none (std::invalid_argument).
    static const Slot& SlotOf(TouchPart part);

    // The safe area when it has a width and a height, else the whole window.
    static RectF SafeOf(Vector2 size, RectF safe);
    static RectF DefaultArea(TouchPart part, Vector2 size, RectF safe, float u);
    static RectF Place(const TouchPlace& place, Vector2 size, RectF safe, float u);
    static TouchPlace PlaceOf(RectF rect, Vector2 size, RectF safe, float u);
    // The rectangle resized to the allowed size and moved inside the safe area.
    static RectF Fit(TouchPart part, RectF rect, Vector2 size, RectF safe, float u);
    // The allowed size of a button (square) and of the stick zone.
    static Vector2 ButtonSide(RectF rect, Vector2 size, RectF safe, float u);
    static Vector2 ZoneSize(RectF rect, Vector2 size, RectF safe, float u);
    // Whether the part's rectangle intersects that of another part (the stick aside); edges
    // that only touch do not.
    static bool Overlaps(TouchPart part, const std::map<TouchPart, RectF>& rects);
    // u itself when it is greater than 0, else the window height x 0.15 / 11.
    static float Unit(Vector2 size, float u);
};

std::string_view ToString(TouchPart part);

} // namespace Qel::Engine

template <> struct std::hash<Qel::Engine::TouchPlace> {
    std::size_t operator()(const Qel::Engine::TouchPlace& p) const noexcept {
        return Qel::Engine::HashAll(static_cast<int>(p.Across), p.X, static_cast<int>(p.Along), p.Y, p.Width,
                                    p.Height);
    }
};
