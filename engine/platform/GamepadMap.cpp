/*
 * Maps pad buttons to display names, default game actions and menu keys, and turns stick positions
 * into walking, menu steering and view turning. The name table is indexed by the button's numeric
 * value, so Name and Parse depend on PadButton's order matching the table.
 */
#include "engine/platform/GamepadMap.h"

#include <algorithm>
#include <array>

namespace Qel::Engine {
namespace {

// Entry i names the PadButton with value i, so this order must follow the enum.
constexpr std::array<std::string_view, PadButtonCount> Names = {
    "A",  "B",  "X",        "Y",          "Back",       "Start",       "L3", "R3",
    "LB", "RB", "D-pad up", "D-pad down", "D-pad left", "D-pad right", "LT", "RT",
};

} // namespace

std::string_view GamepadMap::Name(PadButton button) {
    int i = static_cast<int>(button);
    // Values outside 0 to PadButtonCount - 1 give an empty view.
    return i >= 0 && i < PadButtonCount ? Names[static_cast<std::size_t>(i)] : std::string_view();
}

// A linear, case-sensitive search, so "a" or "d-pad up" gives none.
std::optional<PadButton> GamepadMap::Parse(std::string_view text) {
    for (int i = 0; i < PadButtonCount; ++i)
        if (Names[static_cast<std::size_t>(i)] == text) return static_cast<PadButton>(i);
    return std::nullopt;
}

// Several buttons share an action: North, RightShoulder and DpadRight give ItemNext, and
// LeftShoulder and DpadLeft give ItemPrevious. Back and RightStick have no default.
std::optional<Key> GamepadMap::Game(PadButton button) {
    switch (button) {
    case PadButton::South:
        return Key::Jump;
    case PadButton::East:
        return Key::Turbo;
    case PadButton::West:
        return Key::UseItem;
    case PadButton::North:
        return Key::ItemNext;
    case PadButton::Start:
        return Key::Escape;
    case PadButton::LeftStick:
        return Key::AlwaysRun;
    case PadButton::LeftShoulder:
        return Key::ItemPrevious;
    case PadButton::RightShoulder:
        return Key::ItemNext;
    case PadButton::DpadUp:
        return Key::ZoomIn;
    case PadButton::DpadDown:
        return Key::ZoomOut;
    case PadButton::DpadLeft:
        return Key::ItemPrevious;
    case PadButton::DpadRight:
        return Key::ItemNext;
    case PadButton::LeftTrigger:
        return Key::Sniper;
    case PadButton::RightTrigger:
        return Key::Fire;
    default:
        return std::nullopt;
    }
}

// East and Start both mean Back; the shoulders, sticks and triggers have no menu meaning.
std::optional<MenuKey> GamepadMap::Menu(PadButton button) {
    switch (button) {
    case PadButton::South:
        return MenuKey::Accept;
    case PadButton::East:
    case PadButton::Start:
        return MenuKey::Back;
    case PadButton::DpadUp:
        return MenuKey::Up;
    case PadButton::DpadDown:
        return MenuKey::Down;
    case PadButton::DpadLeft:
        return MenuKey::Left;
    case PadButton::DpadRight:
        return MenuKey::Right;
    default:
        return std::nullopt;
    }
}

// The stick must be strictly beyond the threshold, so 0.5 itself does not walk. A diagonal such as
// (0.6, -0.6) holds both Forward and StrafeRight.
bool GamepadMap::Walks(float x, float y, Key key) {
    switch (key) {
    case Key::Forward:
        return y < -StickThreshold;
    case Key::Back:
        return y > StickThreshold;
    case Key::StrafeLeft:
        return x < -StickThreshold;
    case Key::StrafeRight:
        return x > StickThreshold;
    default:
        return false;
    }
}

bool GamepadMap::Steers(float x, float y, MenuKey key) {
    switch (key) {
    case MenuKey::Up:
        return y < -StickThreshold;
    case MenuKey::Down:
        return y > StickThreshold;
    case MenuKey::Left:
        return x < -StickThreshold;
    case MenuKey::Right:
        return x > StickThreshold;
    default:
        return false;
    }
}

// Clamps the deflection to 1 and rescales the part beyond the dead zone to 0..1. It squares that,
// then scales the unit direction by the per-axis rates and dt. For example, a stick at (0.575, 0)
// gives (0.575 - 0.15) / 0.85 = 0.5, squared 0.25, so X turns 45 degrees per second times dt.
Vector2 GamepadMap::Look(Vector2 stick, float dt) {
    float m = stick.Length();
    float c = std::min(1.0f, m);
    // A centred stick gives 0, which is below the dead zone, so the division by m below never sees
    // zero.
    if (!(c >= LookDeadZone)) return {}; // also a NaN deflection
    float r = (c - LookDeadZone) / (1.0f - LookDeadZone);
    r *= r;
    return (stick / m) * r * Vector2(TurnRateX, TurnRateY) * dt;
}

} // namespace Qel::Engine
