#pragma once
// The gamepad's vocabulary: button names, the default pad bindings, the menu meaning of pad
// buttons, and the numbers of the sticks (walking, menu steering, the look response).
#include <optional>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/platform/InputKeys.h"

namespace Qel::Engine {

class GamepadMap {
public:
    // The full-deflection turn rate of the right stick in degrees per second.
    static constexpr float TurnRateX = 180.0f;
    static constexpr float TurnRateY = 120.0f;
    static constexpr float StickThreshold = 0.5f;
    static constexpr float LookDeadZone = 0.15f;

    // "A", "B", "X", "Y", "Back", "Start", "L3", "R3", "LB", "RB", "D-pad up", ... "LT", "RT".
    static std::string_view Name(PadButton button);
    // The button whose name equals the text exactly.
    static std::optional<PadButton> Parse(std::string_view text);
    // The default pad binding of the button.
    static std::optional<Key> Game(PadButton button);
    // The menu key the button stands for.
    static std::optional<MenuKey> Menu(PadButton button);

    // Whether the left stick at (x, y) walks in the direction of the action (Forward, Back,
    // StrafeLeft, StrafeRight; y grows downwards); false for every other action.
    static bool Walks(float x, float y, Key key);
    // Whether the stick at (x, y) steers the menu in the key's direction (Up, Down, Left,
    // Right); false for every other menu key.
    static bool Steers(float x, float y, MenuKey key);
    // The view turn in degrees for the right stick over dt seconds: a radial dead zone of
    // 0.15 and a squared response.
    static Vector2 Look(Vector2 stick, float dt);
};

} // namespace Qel::Engine
