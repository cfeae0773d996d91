#pragma once
// The state of the on-screen touch controls as the touch view draws it. This build has no
// touch play, so Window::Touch() hands out none; the interface holds what drawing the controls
// needs, so that a touch state can be supplied (the tests make one of their own).
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/platform/TouchLayout.h"

namespace Qel::Engine {

class TouchControls {
public:
    // One on-screen button: its label, the control it stands for and its rectangle in window
    // coordinates.
    struct Button {
        std::string Label;
        TouchPart Part = TouchPart::Fire;
        RectF Rect;
        bool operator==(const Button&) const = default;
    };

    virtual ~TouchControls() = default;

    // Multiplies the alpha of everything the controls draw.
    virtual float Opacity() const = 0;
    // The buttons for a window of that size, in window coordinates; the first lies on top.
    virtual std::vector<Button> Buttons(Vector2 windowSize) const = 0;
    // Whether the control is held now.
    virtual bool IsHeld(TouchPart part) const = 0;
    // The stick's centre and its knob, in window coordinates, each none while not shown.
    virtual std::optional<Vector2> StickCentre() const = 0;
    virtual std::optional<Vector2> KnobPosition() const = 0;
    // The stick's radius for a window of that size, in window units.
    virtual float StickRadius(Vector2 windowSize) const = 0;
};

} // namespace Qel::Engine
