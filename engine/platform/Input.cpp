/*
 * Turns raw keyboard, mouse and pad events into game actions, menu keys and raw keys through
 * rebindable maps. Each source keeps its own held set, and IsDown reports their union, so
 * releasing one source does not cancel what another still holds. The event pump calls BeginFrame
 * once per frame before feeding events; the per-frame fields then collect presses until the next
 * BeginFrame. A key or button is resolved once, on its way down, and the action is remembered in
 * keysDown_ or buttonsDown_, so its release clears that same action even if the bindings changed
 * in between.
 */
#include "engine/platform/Input.h"

#include <cmath>
#include <vector>

#include "engine/platform/GamepadMap.h"
#include "engine/platform/Scancodes.h"

namespace Qel::Engine {
namespace {

constexpr int CapsLockKey = 57;
constexpr int BackspaceKey = 42;
// Scancode 8 is also bound to UseItem by default. SetFlyKey handles it whatever the maps say, so
// one press can hold both Up and UseItem.
constexpr int FlyUpKey = 8;    // E
constexpr int FlyDownKey = 20; // Q

struct KeyBinding {
    int Scancode;
    Key Action;
};

// The default key table in its order; the map's iteration order follows it.
constexpr KeyBinding DefaultKeys[] = {
    {26, Key::Forward},
    {82, Key::Forward},
    {22, Key::Back},
    {81, Key::Back},
    {4, Key::StrafeLeft},
    {7, Key::StrafeRight},
    {80, Key::TurnLeft},
    {79, Key::TurnRight},
    {44, Key::Jump},
    {225, Key::Turbo},
    {229, Key::Turbo},
    {224, Key::Fire},
    {228, Key::Fire},
    {40, Key::UseItem},
    {8, Key::UseItem},
    {43, Key::ItemNext},
    {48, Key::ItemNext},
    {47, Key::ItemPrevious},
    {30, Key::Item1},
    {31, Key::Item2},
    {32, Key::Item3},
    {33, Key::Item4},
    {34, Key::Item5},
    {41, Key::Escape},
    {282, Key::Escape},
    {69, Key::Screenshot},
    {58, Key::Fly},
    {29, Key::RollLeft},
    {6, Key::RollRight},
    {23, Key::Teleport},
    {226, Key::Teleport},
    {230, Key::Teleport},
    {59, Key::QuickSave},
    {66, Key::QuickLoad},
    {CapsLockKey, Key::AlwaysRun},
};
// Zoom keys have a map of their own, and TryResolve tries it first while WheelZooms is set, so a
// scancode in both maps zooms only when zooming is possible.
constexpr KeyBinding DefaultZoomKeys[] = {
    {75, Key::ZoomIn},
    {46, Key::ZoomIn},
    {78, Key::ZoomOut},
    {45, Key::ZoomOut},
};
struct ButtonBinding {
    MouseButton Button;
    Key Action;
};
// The wheel directions are listed as buttons, and AddWheel turns them into held actions whenever
// zooming does not take them.
constexpr ButtonBinding DefaultMouse[] = {
    {MouseButton::Left, Key::Fire},
    {MouseButton::Right, Key::Sniper},
    {MouseButton::WheelUp, Key::ItemPrevious},
    {MouseButton::WheelDown, Key::ItemNext},
};

// Menu keys come from fixed scancodes, whatever the bindings, so one scancode can give both a menu
// key and a game action: 82 is MenuKey::Up and also bound to Forward.
std::optional<MenuKey> MenuKeyOf(int scancode) {
    switch (scancode) {
    case 82:
        return MenuKey::Up;
    case 81:
        return MenuKey::Down;
    case 80:
        return MenuKey::Left;
    case 79:
        return MenuKey::Right;
    case 40:
    case 88:
    case 44:
        return MenuKey::Accept;
    case 41:
    case 282:
        return MenuKey::Back;
    case 42:
        return MenuKey::Backspace;
    case 76:
        return MenuKey::Delete;
    case 74:
        return MenuKey::Home;
    case 77:
        return MenuKey::End;
    default:
        return std::nullopt;
    }
}

// Raw keys are fixed in the same way. Several scancodes appear here and in MenuKeyOf, and SetKey
// records both.
std::optional<RawKey> RawKeyOf(int scancode) {
    switch (scancode) {
    case 53:
        return RawKey::Grave;
    case 60:
        return RawKey::F3;
    case 43:
        return RawKey::Tab;
    case 40:
    case 88:
        return RawKey::Enter;
    case 42:
        return RawKey::Backspace;
    case 82:
        return RawKey::Up;
    case 81:
        return RawKey::Down;
    case 75:
        return RawKey::PageUp;
    case 78:
        return RawKey::PageDown;
    case 41:
        return RawKey::Escape;
    default:
        return std::nullopt;
    }
}

// The main row (1-9 at 30-38, 0 at 39) before the keypad (1-9 at 89-97, 0 at 98).
std::optional<int> DigitOf(int scancode) {
    // Example: 30 gives 1 and 38 gives 9 on the main row; 89 gives 1 on the keypad.
    if (scancode >= 30 && scancode <= 38) return scancode - 29;
    if (scancode == 39) return 0;
    if (scancode >= 89 && scancode <= 97) return scancode - 88;
    if (scancode == 98) return 0;
    return std::nullopt;
}

bool IsZoom(Key key) {
    return key == Key::ZoomIn || key == Key::ZoomOut;
}

// Goes by the map's iteration order, so with the default keyMap_ Forward is described by 26, not
// 82.
template <class K> std::optional<K> FirstBound(const OrderedMap<K, Key>& map, Key action) {
    for (const auto& [k, a] : map)
        if (a == action) return k;
    return std::nullopt;
}

// The keys are collected first, so callers erase from the map after the iteration is done.
template <class K> std::vector<K> AllBound(const OrderedMap<K, Key>& map, Key action) {
    std::vector<K> keys;
    for (const auto& [k, a] : map)
        if (a == action) keys.push_back(k);
    return keys;
}

const Key* Find(const OrderedMap<int, Key>& map, int key) {
    return map.find(key);
}

} // namespace

Input::Input() {
    ResetBindings();
    ResetPadBindings();
}

// --- Queries ---

bool Input::IsDown(Key key) const {
    // TestHeld and TouchHeld are public sets. Nothing in this class clears them, so they keep
    // holding an action until their writers release it.
    if (keyboardHeld_.contains(key) || mouseHeld_.contains(key) || flyHeld_.contains(key) ||
        wheelHeld_.contains(key) || TestHeld.contains(key) || TouchHeld.contains(key) ||
        padHeld_.contains(key) || stickHeld_.contains(key))
        return true;
    // Turbo is reported while running is forced without being in any held set, so this path never
    // adds it to Pressed.
    return key == Key::Turbo && (AlwaysRun || CapsRuns());
}

// Caps Lock runs only while scancode 57 is bound to AlwaysRun. Rebinding that scancode, or
// unbinding AlwaysRun, stops it even while CapsLock is true.
bool Input::CapsRuns() const {
    const Key* action = Find(keyMap_, CapsLockKey);
    return CapsLock && action && *action == Key::AlwaysRun;
}

std::string Input::Describe(Key key) const {
    bool zoom = IsZoom(key);
    // Zoom actions are looked up only in the zoom maps and the others only in the plain maps,
    // which is where Bind stores each kind.
    if (auto scancode = FirstBound(zoom ? zoomKeyMap_ : keyMap_, key)) {
        std::string_view name = ScancodeName(*scancode);
        // A bound scancode with no name gives "-", the same as having no binding at all.
        return name.empty() ? "-" : std::string(name);
    }
    if (auto button = FirstBound(zoom ? mouseZoomMap_ : mouseMap_, key))
        return ButtonName(static_cast<MouseButton>(*button));
    return "-";
}

std::string Input::DescribePad(Key key) const {
    if (auto button = FirstBound(padMap_, key)) return std::string(GamepadMap::Name(*button));
    return "-";
}

std::string Input::ButtonName(MouseButton button) {
    switch (button) {
    case MouseButton::Left:
        return "Left mouse";
    case MouseButton::Right:
        return "Right mouse";
    case MouseButton::Middle:
        return "Middle mouse";
    case MouseButton::WheelUp:
        return "Wheel up";
    case MouseButton::WheelDown:
        return "Wheel down";
    default:
        // Back and Forward have no case here, so they print as "Mouse 4" and "Mouse 5".
        return "Mouse " + std::to_string(static_cast<int>(button));
    }
}

// The inverse of ButtonName. "Mouse 12" gives 12 and "Mouse 4" gives Back, while "Mouse 0", "Mouse
// 256", "Mouse " and "Mouse x" give nullopt.
std::optional<MouseButton> Input::ParseButton(std::string_view name) {
    for (MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle, MouseButton::WheelUp,
                          MouseButton::WheelDown})
        if (name == ButtonName(b)) return b;
    constexpr std::string_view prefix = "Mouse ";
    if (name.size() < prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    if (digits.empty()) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The limit is checked after every digit, so a long run of digits cannot overflow value.
        if (value > 255) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<MouseButton>(value);
}

// --- Feeding ---

void Input::BeginFrame() {
    // Clears only the per-frame output. The held sets, Look, Wheel and Zoom carry over into the
    // next frame.
    Pressed.clear();
    MenuPressed.clear();
    RawPressed.clear();
    Clicks.clear();
    PointerMoved = false;
    AnyPressed = false;
    Typed.clear();
    KeyName.clear();
    PadButtonName.clear();
    Digit = -1;
}

std::optional<Key> Input::TryResolve(int scancode) const {
    // While WheelZooms is set, a scancode in both maps gives its zoom action. Otherwise the plain
    // action wins, and zoom keys act only where nothing else is bound.
    const OrderedMap<int, Key>& first = WheelZooms ? zoomKeyMap_ : keyMap_;
    const OrderedMap<int, Key>& second = WheelZooms ? keyMap_ : zoomKeyMap_;
    if (const Key* k = first.find(scancode)) return *k;
    if (const Key* k = second.find(scancode)) return *k;
    return std::nullopt;
}

std::optional<Key> Input::TryResolve(MouseButton button) const {
    int n = static_cast<int>(button);
    const OrderedMap<int, Key>& first = WheelZooms ? mouseZoomMap_ : mouseMap_;
    const OrderedMap<int, Key>& second = WheelZooms ? mouseMap_ : mouseZoomMap_;
    if (const Key* k = first.find(n)) return *k;
    if (const Key* k = second.find(n)) return *k;
    return std::nullopt;
}

void Input::SetKey(int scancode, bool down, bool repeat) {
    // Menu and raw keys are recorded on repeats too, unlike AnyPressed, KeyName and Digit, which
    // change only on a first press.
    if (auto menu = MenuKeyOf(scancode)) {
        if (down) {
            MenuPressed.insert(*menu);
            keyboardMenuHeld_.insert(*menu);
        } else {
            keyboardMenuHeld_.erase(*menu);
        }
    }
    if (down) {
        if (auto raw = RawKeyOf(scancode)) RawPressed.insert(*raw);
        // Backspace reaches Typed as '\b' on every repeat as well.
        if (scancode == BackspaceKey) Typed += '\b';
        if (!repeat) {
            AnyPressed = true;
            KeyName = std::string(ScancodeName(scancode));
            if (auto digit = DigitOf(scancode)) Digit = *digit;
        }
    }
    // The fly keys are handled before the binding lookup, so a scancode with no binding still
    // reaches them.
    SetFlyKey(scancode, down);
    if (down) {
        Key action;
        // A scancode that is already down keeps the action resolved on its first press, so repeats
        // ignore any rebinding and the release erases exactly what was held.
        if (auto it = keysDown_.find(scancode); it != keysDown_.end()) {
            action = it->second;
        } else {
            auto resolved = TryResolve(scancode);
            if (!resolved) return;
            action = *resolved;
            keysDown_.emplace(scancode, action);
        }
        // Caps Lock runs through its lock state (CapsRuns), not as a held key.
        if (action == Key::AlwaysRun && scancode == CapsLockKey) return;
        // Pressed is set only when the keyboard did not already hold the action, so a repeat, or a
        // second key bound to the same action, gives no second press.
        if (keyboardHeld_.insert(action)) Pressed.insert(action);
    } else if (auto it = keysDown_.find(scancode); it != keysDown_.end()) {
        keyboardHeld_.erase(it->second);
        keysDown_.erase(it);
    }
}

void Input::SetFlyKey(int scancode, bool down) {
    Key action;
    if (scancode == FlyUpKey)
        action = Key::Up;
    else if (scancode == FlyDownKey)
        action = Key::Down;
    else
        return;
    if (down)
        flyHeld_.insert(action);
    else
        flyHeld_.erase(action);
}

// Only left and right have a Pointer; any other button is ignored here.
void Input::HoldPointer(MouseButton button, bool down) {
    Pointer p;
    if (button == MouseButton::Left)
        p = Pointer::Left;
    else if (button == MouseButton::Right)
        p = Pointer::Right;
    else
        return;
    if (down)
        PointersDown.insert(p);
    else
        PointersDown.erase(p);
}

void Input::AddClick(MouseButton button) {
    if (button == MouseButton::Left)
        Clicks.insert(Pointer::Left);
    else if (button == MouseButton::Right)
        Clicks.insert(Pointer::Right);
}

void Input::SetButton(MouseButton button, bool down) {
    HoldPointer(button, down);
    int n = static_cast<int>(button);
    if (down) {
        // There is no repeat flag for buttons, so every down event sets AnyPressed, KeyName and a
        // click.
        AnyPressed = true;
        KeyName = ButtonName(button);
        AddClick(button);
        Key action;
        if (auto it = buttonsDown_.find(n); it != buttonsDown_.end()) {
            action = it->second;
        } else {
            auto resolved = TryResolve(button);
            if (!resolved) return;
            action = *resolved;
            buttonsDown_.emplace(n, action);
        }
        if (mouseHeld_.insert(action)) Pressed.insert(action);
    } else if (auto it = buttonsDown_.find(n); it != buttonsDown_.end()) {
        mouseHeld_.erase(it->second);
        buttonsDown_.erase(it);
    }
}

void Input::AddWheel(float y) {
    // Wheel collects the raw amount even when the motion zooms or nothing is bound to it.
    Wheel += y;
    if (y == 0) return;
    MouseButton direction = y > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
    int n = static_cast<int>(direction);
    KeyName = ButtonName(direction);
    // While zooming is possible, a direction bound in the zoom map, or still on its default zoom,
    // adds its size to Zoom and presses nothing. With the defaults, y = -2 gives WheelDown, then
    // ZoomOut, then Zoom -= 2.
    if (WheelZooms) {
        std::optional<Key> zoom;
        if (const Key* k = mouseZoomMap_.find(n))
            zoom = *k;
        else if (defaultWheelZoom_.count(n))
            zoom = direction == MouseButton::WheelUp ? Key::ZoomIn : Key::ZoomOut;
        if (zoom) {
            Zoom += *zoom == Key::ZoomIn ? std::fabs(y) : -std::fabs(y);
            return;
        }
    }
    auto action = TryResolve(direction);
    if (!action) return;
    // The wheel sends no release, so its actions stay held until ClearMouse. Pressed is set only
    // when the action is newly held.
    if (wheelHeld_.insert(*action)) Pressed.insert(*action);
}

void Input::AddMouseMotion(float dx, float dy) {
    Look.X += dx * MouseSensitivity;
    Look.Y += (InvertMouse ? -dy : dy) * MouseSensitivity;
}

void Input::AddPadLook(Vector2 degrees) {
    if (InvertPad) degrees.Y = -degrees.Y;
    // With PadSensitivity 1, a delta of 0.15 degrees adds 1 to Look.
    Look.X += degrees.X * PadSensitivity / 0.15f;
    Look.Y += degrees.Y * PadSensitivity / 0.15f;
}

void Input::SetPadButton(PadButton button, bool down) {
    if (down) {
        // PadButtonName is set only on a fresh press, so repeated down events for a button already
        // held leave it unchanged.
        if (padButtonsHeld_.insert(button)) PadButtonName = std::string(GamepadMap::Name(button));
    } else {
        padButtonsHeld_.erase(button);
    }
    // One pad button can drive a game action and a menu key at the same time.
    if (const Key* action = padMap_.find(button)) SetPad(*action, down);
    if (auto menu = GamepadMap::Menu(button)) SetPadMenu(*menu, down);
}

void Input::SetPad(Key key, bool down) {
    if (!down) {
        padHeld_.erase(key);
        return;
    }
    // A press counts only if neither the pad buttons nor the stick already hold the action, so a
    // button and the stick on the same action give one press. A release clears only padHeld_, so
    // the stick keeps its own hold.
    bool held = padHeld_.contains(key) || stickHeld_.contains(key);
    padHeld_.insert(key);
    if (!held) {
        Pressed.insert(key);
        AnyPressed = true;
    }
}

void Input::SetPadMenu(MenuKey key, bool down) {
    if (!down) {
        padMenuHeld_.erase(key);
        return;
    }
    // The same rule as SetPad, applied to menu keys.
    bool held = padMenuHeld_.contains(key) || stickMenuHeld_.contains(key);
    padMenuHeld_.insert(key);
    if (!held) {
        MenuPressed.insert(key);
        AnyPressed = true;
    }
}

void Input::SetStick(Key key, bool down) {
    if (!down) {
        stickHeld_.erase(key);
        return;
    }
    // The mirror of SetPad: the press is checked against both sets, and the release clears only
    // stickHeld_.
    bool held = padHeld_.contains(key) || stickHeld_.contains(key);
    stickHeld_.insert(key);
    if (!held) {
        Pressed.insert(key);
        AnyPressed = true;
    }
}

void Input::SetStickMenu(MenuKey key, bool down) {
    if (!down) {
        stickMenuHeld_.erase(key);
        return;
    }
    // The mirror of SetPadMenu for the stick's menu steering.
    bool held = padMenuHeld_.contains(key) || stickMenuHeld_.contains(key);
    stickMenuHeld_.insert(key);
    if (!held) {
        MenuPressed.insert(key);
        AnyPressed = true;
    }
}

EnumSet<MenuKey> Input::PadMenuHeld() const {
    // A copy that joins the button holds and the stick holds, so callers cannot change either set
    // through it.
    EnumSet<MenuKey> held = padMenuHeld_;
    for (MenuKey key : stickMenuHeld_) held.insert(key);
    return held;
}

void Input::ReleaseStick() {
    stickHeld_.clear();
    stickMenuHeld_.clear();
}

// --- Bindings ---

bool Input::Bind(Key key, std::string_view name) {
    // The name is first tried as a mouse button, then as a key name; ScancodeFromName returning 0
    // means unknown. Unbind comes after both checks, so an unknown name leaves the existing
    // bindings intact.
    std::optional<MouseButton> button = ParseButton(name);
    int scancode = 0;
    if (!button) {
        scancode = ScancodeFromName(name);
        if (scancode == 0) return false;
    }
    // Removes every binding of the action from all four maps, so the new binding becomes its only
    // one.
    Unbind(key);
    if (button) {
        int n = static_cast<int>(*button);
        // Binding any action to a wheel direction ends that direction's default zoom in AddWheel.
        defaultWheelZoom_.erase(n);
        (IsZoom(key) ? mouseZoomMap_ : mouseMap_).set(n, key);
    } else if (IsZoom(key)) {
        zoomKeyMap_.set(scancode, key);
        // The scancode is marked as no longer a default, so a later Bind of a plain action to it
        // keeps this zoom binding.
        defaultZoomKeys_.erase(scancode);
    } else {
        keyMap_.set(scancode, key);
        // A plain action on a default zoom key removes that zoom binding. A zoom binding the user
        // chose stays, and TryResolve then chooses between the two by WheelZooms.
        if (defaultZoomKeys_.erase(scancode)) zoomKeyMap_.erase(scancode);
    }
    return true;
}

void Input::Unbind(Key key) {
    for (int scancode : AllBound(keyMap_, key))
        keyMap_.erase(scancode);
    // defaultZoomKeys_ loses only the scancodes that held this action. defaultWheelZoom_ is
    // untouched here; only Bind on a wheel direction clears it.
    for (int scancode : AllBound(zoomKeyMap_, key)) {
        zoomKeyMap_.erase(scancode);
        defaultZoomKeys_.erase(scancode);
    }
    for (int button : AllBound(mouseMap_, key))
        mouseMap_.erase(button);
    for (int button : AllBound(mouseZoomMap_, key))
        mouseZoomMap_.erase(button);
}

void Input::ResetBindings() {
    keyMap_.clear();
    zoomKeyMap_.clear();
    defaultZoomKeys_.clear();
    mouseMap_.clear();
    mouseZoomMap_.clear();
    // Both wheel directions zoom by default without any entry in mouseZoomMap_.
    defaultWheelZoom_ = {static_cast<int>(MouseButton::WheelUp), static_cast<int>(MouseButton::WheelDown)};
    for (const KeyBinding& b : DefaultZoomKeys) {
        zoomKeyMap_.set(b.Scancode, b.Action);
        defaultZoomKeys_.insert(b.Scancode);
    }
    for (const KeyBinding& b : DefaultKeys)
        keyMap_.set(b.Scancode, b.Action);
    for (const ButtonBinding& b : DefaultMouse)
        mouseMap_.set(static_cast<int>(b.Button), b.Action);
}

bool Input::BindPad(Key key, std::string_view name) {
    auto button = GamepadMap::Parse(name);
    // Start can never be bound, and every other pad binding of the action is removed before the
    // new one is set.
    if (!button || *button == PadButton::Start) return false;
    for (PadButton b : AllBound(padMap_, key))
        padMap_.erase(b);
    padMap_.set(*button, key);
    return true;
}

void Input::ResetPadBindings() {
    padMap_.clear();
    // Each button gets the game action GamepadMap gives it; buttons without one stay unbound.
    for (int i = 0; i < PadButtonCount; ++i) {
        auto button = static_cast<PadButton>(i);
        if (auto action = GamepadMap::Game(button)) padMap_.set(button, *action);
    }
}

// --- Clearing ---

void Input::ClearMouse() {
    Look = {};
    Wheel = 0;
    Zoom = 0;
    wheelHeld_.clear();
}

void Input::Withhold() {
    // Runs BeginFrame and ClearMouse, then empties every per-source held set and both down maps,
    // so releases that arrive afterwards do nothing. CapsLock, AlwaysRun, TestHeld and TouchHeld
    // keep their values, so IsDown can still report Turbo or a test hold.
    BeginFrame();
    ClearMouse();
    keyboardHeld_.clear();
    mouseHeld_.clear();
    keysDown_.clear();
    buttonsDown_.clear();
    PointersDown.clear();
    flyHeld_.clear();
    keyboardMenuHeld_.clear();
    padHeld_.clear();
    stickHeld_.clear();
    padMenuHeld_.clear();
    stickMenuHeld_.clear();
    padButtonsHeld_.clear();
}

} // namespace Qel::Engine
