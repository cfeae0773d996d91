#pragma once
// Keyboard, mouse and gamepad input in the game's vocabulary: the bindings of the game actions
// to keys, mouse buttons and pad buttons, what is held across frames (per source), and what
// happened this frame. The window's event pump feeds it; every screen reads it.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/Math.h"
#include "engine/core/OrderedMap.h"
#include "engine/platform/InputKeys.h"

namespace Qel::Engine {

class Input {
public:
    Input();

    // --- Queries ---
    // Whether the action is held by any source (keyboard, mouse, fly keys, wheel, test holds,
    // touch, pad, stick); Turbo also while AlwaysRun is set or CapsRuns holds.
    bool IsDown(Key key) const;
    // Caps Lock is on and the key map binds Caps Lock to AlwaysRun.
    bool CapsRuns() const;
    // The name of the first key bound to the action, else of the first mouse button; "-".
    std::string Describe(Key key) const;
    // The name of the first pad button bound to the action; "-".
    std::string DescribePad(Key key) const;
    // The menu keys held on the keyboard now.
    const EnumSet<MenuKey>& MenuHeld() const { return keyboardMenuHeld_; }
    // The menu keys held on a gamepad now: by its buttons or by the stick's menu steering.
    EnumSet<MenuKey> PadMenuHeld() const;
    static std::string ButtonName(MouseButton button);
    // One of the five mouse button names, or "Mouse " and a number from 1 to 255.
    static std::optional<MouseButton> ParseButton(std::string_view name);

    // --- Feeding (the window's event pump, the gamepad service) ---
    void BeginFrame();
    void SetKey(int scancode, bool down, bool repeat);
    void SetButton(MouseButton button, bool down);
    void AddWheel(float y);
    void AddMouseMotion(float dx, float dy);
    void SetPadButton(PadButton button, bool down);
    // A look delta in degrees (pad sticks).
    void AddPadLook(Vector2 degrees);
    void SetFlyKey(int scancode, bool down);
    // An action held or released by a pad button.
    void SetPad(Key key, bool down);
    // A menu key held or released by a pad button.
    void SetPadMenu(MenuKey key, bool down);
    // Walking and menu steering from the left stick, held apart from what pad buttons hold, so
    // that the stick releases only what it set.
    void SetStick(Key key, bool down);
    void SetStickMenu(MenuKey key, bool down);
    // Releases everything the stick holds (the pad that moved it is gone).
    void ReleaseStick();

    // --- Bindings (settings, controls pages) ---
    // Binds the action to a mouse button name or a key name as its only binding; false (and
    // nothing changed) for an unknown name.
    bool Bind(Key key, std::string_view name);
    void Unbind(Key key);
    void ResetBindings();
    // Binds the action to the named pad button as its only pad binding; Start is refused.
    bool BindPad(Key key, std::string_view name);
    void ResetPadBindings();

    // --- Clearing (the game) ---
    // Look, Wheel and Zoom back to 0; the wheel's held actions released.
    void ClearMouse();
    // Nothing counts as held until pressed again (test holds and touch excepted).
    void Withhold();

    // --- State held across frames ---
    EnumSet<Key> TestHeld;  // written by the test harnesses
    EnumSet<Key> TouchHeld; // filled by touch controls (none exist)
    EnumSet<Pointer> PointersDown;
    Vector2 Look; // view turn in mouse units
    float Wheel = 0;
    float Zoom = 0;
    Vector2 PointerPosition;
    bool CapsLock = false;
    float MouseSensitivity = 1;
    float PadSensitivity = 1;
    bool InvertMouse = false;
    bool InvertPad = false;
    bool AlwaysRun = false;  // the always-run toggle
    bool WheelZooms = false; // zooming is possible

    // --- This frame (reset by BeginFrame) ---
    EnumSet<Key> Pressed;
    EnumSet<MenuKey> MenuPressed; // repeats included
    EnumSet<RawKey> RawPressed;   // repeats included
    EnumSet<Pointer> Clicks;
    std::string Typed;
    bool AnyPressed = false;
    bool PointerMoved = false;
    std::string KeyName;
    std::string PadButtonName;
    int Digit = -1;

private:
    std::optional<Key> TryResolve(int scancode) const;
    std::optional<Key> TryResolve(MouseButton button) const;
    void HoldPointer(MouseButton button, bool down);
    void AddClick(MouseButton button);

    OrderedMap<int, Key> keyMap_;
    OrderedMap<int, Key> zoomKeyMap_;
    std::set<int> defaultZoomKeys_;
    OrderedMap<int, Key> mouseMap_;
    OrderedMap<int, Key> mouseZoomMap_;
    std::set<int> defaultWheelZoom_;
    OrderedMap<PadButton, Key> padMap_;

    std::unordered_map<int, Key> keysDown_;
    std::unordered_map<int, Key> buttonsDown_;
    EnumSet<Key> keyboardHeld_;
    EnumSet<Key> mouseHeld_;
    EnumSet<Key> flyHeld_;
    EnumSet<Key> wheelHeld_;
    EnumSet<Key> padHeld_;
    EnumSet<Key> stickHeld_;
    EnumSet<MenuKey> keyboardMenuHeld_;
    EnumSet<MenuKey> padMenuHeld_;
    EnumSet<MenuKey> stickMenuHeld_;
    EnumSet<PadButton> padButtonsHeld_;
};

} // namespace Qel::Engine
