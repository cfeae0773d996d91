/*
 * Tests Input, the per-frame state built from keyboard, mouse and gamepad events, together with
 * GamepadMap, EnumSet and the scancode names. BeginFrame empties the one-frame sets such as
 * Pressed, MenuPressed and Clicks while held state carries over; SetKey, SetButton, SetPadButton,
 * AddWheel and the motion calls then add to it. Bind and BindPad leave one binding per action and
 * take the key or button away from its old action, and the Reset calls restore the defaults.
 * Withhold drops all held state except TestHeld.
 */
#include "engine/platform/GamepadMap.h"
#include "engine/platform/Input.h"
#include "engine/platform/Scancodes.h"

#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Qel::Engine;

namespace {

// Scancodes of the named keys, matching the names ScancodeName gives (see the Scancodes test for
// 40 and 88).
constexpr int W = 26, S = 22, E = 8, Up = 82, Down = 81, Space = 44, PageUp = 75, Equals = 46, CapsLock = 57,
              Backspace = 42, Return = 40, KeypadEnter = 88, F5 = 62;

// Copies in the set's value order, so expected lists compare in that order.
std::vector<Key> Keys(const EnumSet<Key>& set) {
    return {set.begin(), set.end()};
}

} // namespace

TEST(Input, SecondKeyOfAnActionNeitherPressesNorKeepsItHeld) {
    Input in;
    in.BeginFrame();
    // The third argument marks a repeat; false is a fresh key-down. A fresh press of a bound key
    // also sets AnyPressed and KeyName.
    in.SetKey(W, true, false);
    EXPECT_EQ(Keys(in.Pressed), std::vector<Key>{Key::Forward});
    EXPECT_TRUE(in.IsDown(Key::Forward));
    EXPECT_TRUE(in.AnyPressed);
    EXPECT_EQ(in.KeyName, "W");

    in.BeginFrame();
    EXPECT_TRUE(in.Pressed.empty());
    EXPECT_TRUE(in.IsDown(Key::Forward)); // held across frames
    // Up is Forward's second key: once W is rebound, Describe(Forward) gives Up.
    in.SetKey(Up, true, false);
    EXPECT_TRUE(in.Pressed.empty()); // already held by W

    in.BeginFrame();
    // The action follows the last event of any of its keys, so W's release lets go of Forward
    // although Up is still down.
    in.SetKey(W, false, false);
    EXPECT_FALSE(in.IsDown(Key::Forward)); // released although Up is still down
    in.SetKey(W, true, false);
    EXPECT_TRUE(in.Pressed.contains(Key::Forward));
}

TEST(Input, KeyRepeatAddsMenuAndRawKeysButNeverPresses) {
    Input in;
    in.BeginFrame();
    in.SetKey(Up, true, false);
    EXPECT_TRUE(in.Pressed.contains(Key::Forward));
    for (int frame = 0; frame < 3; ++frame) {
        in.BeginFrame();
        // A repeat feeds only menus and raw keys; it is never a new press and sets neither
        // AnyPressed nor KeyName.
        in.SetKey(Up, true, true);
        EXPECT_TRUE(in.Pressed.empty());
        EXPECT_TRUE(in.MenuPressed.contains(MenuKey::Up));
        EXPECT_TRUE(in.RawPressed.contains(RawKey::Up));
        EXPECT_FALSE(in.AnyPressed);
        EXPECT_EQ(in.KeyName, "");
    }
    // Backspace types U+0008 on every repeat as well.
    in.BeginFrame();
    // The first Backspace is a fresh press, the second a repeat; each appends one U+0008 to Typed.
    in.SetKey(Backspace, true, false);
    in.SetKey(Backspace, true, true);
    EXPECT_EQ(in.Typed, "\b\b");
    EXPECT_TRUE(in.MenuPressed.contains(MenuKey::Backspace));
    EXPECT_TRUE(in.RawPressed.contains(RawKey::Backspace));
}

TEST(Input, EventsWithoutAnActionStillFeedMenusRawKeysNamesAndDigits) {
    struct Case {
        int Scancode;
        std::optional<MenuKey> Menu;
        std::optional<RawKey> Raw;
        int Digit;
        const char* Name;
    };
    // Scancode 0 has no name, menu key, raw key or digit, yet still sets AnyPressed. Number row
    // and keypad both give digits, the 0 keys counting as 0.
    const Case cases[] = {
        {KeypadEnter, MenuKey::Accept, RawKey::Enter, -1, "Keypad Enter"},
        {Return, MenuKey::Accept, RawKey::Enter, -1, "Return"},
        {30, std::nullopt, std::nullopt, 1, "1"},
        {39, std::nullopt, std::nullopt, 0, "0"},
        {98, std::nullopt, std::nullopt, 0, "Keypad 0"},
        {97, std::nullopt, std::nullopt, 9, "Keypad 9"},
        {53, std::nullopt, RawKey::Grave, -1, "`"},
        {282, MenuKey::Back, std::nullopt, -1, "AC Back"},
        {0, std::nullopt, std::nullopt, -1, ""},
    };
    for (const Case& c : cases) {
        Input in;
        in.BeginFrame();
        in.SetKey(c.Scancode, true, false);
        // MenuPressed is empty exactly when no menu key is expected.
        EXPECT_EQ(in.MenuPressed.empty(), !c.Menu) << c.Scancode;
        if (c.Menu) {
            EXPECT_TRUE(in.MenuPressed.contains(*c.Menu)) << c.Scancode;
        }
        EXPECT_EQ(in.RawPressed.empty(), !c.Raw) << c.Scancode;
        if (c.Raw) {
            EXPECT_TRUE(in.RawPressed.contains(*c.Raw)) << c.Scancode;
        }
        EXPECT_EQ(in.Digit, c.Digit) << c.Scancode;
        EXPECT_EQ(in.KeyName, c.Name) << c.Scancode;
        EXPECT_TRUE(in.AnyPressed);
        // A repeat of a digit key does not set the digit.
        in.BeginFrame();
        in.SetKey(c.Scancode, true, true);
        EXPECT_EQ(in.Digit, -1);
    }
}

TEST(Input, FlyKeysHoldUpAndDownBesidesTheirBinding) {
    Input in;
    // E is bound to UseItem and also holds the fly key Up; Q does the same for Down.
    in.SetKey(E, true, false);
    EXPECT_TRUE(in.IsDown(Key::Up));
    EXPECT_TRUE(in.Pressed.contains(Key::UseItem));
    in.SetKey(20, true, false); // Q
    EXPECT_TRUE(in.IsDown(Key::Down));
    // Releasing each key drops both its binding's action and its fly key.
    in.SetKey(E, false, false);
    in.SetKey(20, false, false);
    EXPECT_FALSE(in.IsDown(Key::Up));
    EXPECT_FALSE(in.IsDown(Key::Down));
    EXPECT_FALSE(in.IsDown(Key::UseItem));
}

TEST(Input, WheelZoomsWhileZoomingElseSelectsItemsOnce) {
    Input in;
    in.WheelZooms = true;
    in.BeginFrame();
    // While zooming, the amount adds to both Zoom and Wheel and presses nothing; KeyName follows
    // the sign. 1.5 then -2 leaves Zoom at -0.5.
    in.AddWheel(1.5f);
    EXPECT_FLOAT_EQ(in.Zoom, 1.5f);
    EXPECT_FLOAT_EQ(in.Wheel, 1.5f);
    EXPECT_TRUE(in.Pressed.empty());
    EXPECT_FALSE(in.AnyPressed);
    EXPECT_EQ(in.KeyName, "Wheel up");
    in.AddWheel(-2);
    EXPECT_FLOAT_EQ(in.Zoom, -0.5f);
    EXPECT_EQ(in.KeyName, "Wheel down");

    in.WheelZooms = false;
    in.ClearMouse();
    in.BeginFrame();
    // Without zooming, wheel up presses ItemPrevious and Zoom stays 0.
    in.AddWheel(1);
    EXPECT_EQ(Keys(in.Pressed), std::vector<Key>{Key::ItemPrevious});
    EXPECT_FLOAT_EQ(in.Zoom, 0);
    in.BeginFrame();
    in.AddWheel(1);
    // The wheel holds its action until ClearMouse, which also zeroes Wheel; after that the next
    // notch presses again.
    EXPECT_TRUE(in.Pressed.empty()); // still held by the first notch
    EXPECT_TRUE(in.IsDown(Key::ItemPrevious));
    in.ClearMouse();
    EXPECT_FALSE(in.IsDown(Key::ItemPrevious));
    EXPECT_FLOAT_EQ(in.Wheel, 0);
    in.AddWheel(1);
    EXPECT_TRUE(in.Pressed.contains(Key::ItemPrevious));

    // A zero amount only adds to the wheel.
    in.BeginFrame();
    in.AddWheel(0);
    EXPECT_EQ(in.KeyName, "");
}

TEST(Input, BindingAKeyTakesItOutOfTheDefaultZoomKeys) {
    Input in;
    EXPECT_EQ(in.Describe(Key::ZoomIn), "PageUp");
    // PageUp moves from ZoomIn to Fire, and ZoomIn's description falls to its next key, "=".
    ASSERT_TRUE(in.Bind(Key::Fire, "PageUp"));
    in.WheelZooms = true;
    in.SetKey(PageUp, true, false);
    EXPECT_TRUE(in.Pressed.contains(Key::Fire));
    EXPECT_FALSE(in.IsDown(Key::ZoomIn));
    EXPECT_EQ(in.Describe(Key::ZoomIn), "=");
    EXPECT_EQ(in.Describe(Key::Fire), "PageUp");
    // The other Fire bindings are gone: Bind leaves exactly one.
    in.SetKey(224, true, false);
    in.SetButton(MouseButton::Left, true);
    in.SetKey(PageUp, false, false);
    EXPECT_FALSE(in.IsDown(Key::Fire));
    // Equals still zooms; without zooming a zoom key still resolves through the zoom map.
    in.SetKey(Equals, true, false);
    EXPECT_TRUE(in.IsDown(Key::ZoomIn));
}

TEST(Input, BindingAWheelDirectionTakesItOutOfTheDefaultWheelZoom) {
    Input in;
    // Wheel up now presses Jump instead of adding to Zoom, while wheel down keeps zooming.
    ASSERT_TRUE(in.Bind(Key::Jump, "Wheel up"));
    in.WheelZooms = true;
    in.AddWheel(1);
    EXPECT_TRUE(in.Pressed.contains(Key::Jump));
    EXPECT_FLOAT_EQ(in.Zoom, 0);
    in.AddWheel(-1); // wheel down still zooms out
    EXPECT_FLOAT_EQ(in.Zoom, -1);
    // Space no longer jumps.
    in.ClearMouse();
    in.SetKey(Space, true, false);
    EXPECT_FALSE(in.IsDown(Key::Jump));
}

TEST(Input, BindingReplacesWhatTheKeyHadAndRefusesUnknownNames) {
    Input in;
    // W leaves Forward, whose description falls back to Up.
    ASSERT_TRUE(in.Bind(Key::Jump, "w")); // key names compare ignoring case
    in.SetKey(W, true, false);
    EXPECT_TRUE(in.IsDown(Key::Jump));
    EXPECT_FALSE(in.IsDown(Key::Forward));
    EXPECT_EQ(in.Describe(Key::Forward), "Up");
    EXPECT_EQ(in.Describe(Key::Jump), "W");

    // Each refused name returns false and leaves Forward's binding as it was. "mouse 4" fails
    // because button names, unlike key names, are case-sensitive.
    for (const char* bad : {"", "NoSuchKey", "mouse 4", "Mouse 0", "Mouse 256"}) {
        EXPECT_FALSE(in.Bind(Key::Forward, bad)) << bad;
        EXPECT_EQ(in.Describe(Key::Forward), "Up") << bad;
    }
    // Mouse 4 replaces ZoomOut's keys; with WheelZooms on, that button holds ZoomOut.
    ASSERT_TRUE(in.Bind(Key::ZoomOut, "Mouse 4"));
    EXPECT_EQ(in.Describe(Key::ZoomOut), "Mouse 4");
    in.WheelZooms = true;
    in.SetButton(static_cast<MouseButton>(4), true);
    EXPECT_TRUE(in.IsDown(Key::ZoomOut));

    // ResetBindings restores every default, including the ones replaced above.
    in.ResetBindings();
    EXPECT_EQ(in.Describe(Key::Jump), "Space");
    EXPECT_EQ(in.Describe(Key::ZoomOut), "PageDown");
}

TEST(Input, ParsesAndNamesMouseButtons) {
    struct Case {
        const char* Name;
        int Button; // 0: refused
    };
    // "Mouse N" takes only digits after exactly one space, N from 1 to 255, leading zeros allowed
    // ("Mouse 007" is 7), no sign and no trailing space. Wheel directions map to 256 and 257.
    const Case cases[] = {
        {"Left mouse", 1},
        {"Right mouse", 3},
        {"Middle mouse", 2},
        {"Wheel up", 256},
        {"Wheel down", 257},
        {"Mouse 1", 1},
        {"Mouse 4", 4},
        {"Mouse 255", 255},
        {"Mouse 007", 7},
        {"Mouse 0", 0},
        {"Mouse 256", 0},
        {"mouse 4", 0},
        {"Mouse ", 0},
        {"Mouse +4", 0},
        {"Mouse 4 ", 0},
        {"Mouse  4", 0},
        {"Mouse 99999999999999999999", 0},
        {"left mouse", 0},
        {"Mouse", 0},
    };
    for (const Case& c : cases) {
        auto b = Input::ParseButton(c.Name);
        EXPECT_EQ(b ? static_cast<int>(*b) : 0, c.Button) << c.Name;
    }
    EXPECT_EQ(Input::ButtonName(MouseButton::Left), "Left mouse");
    // Buttons beyond the three main ones print as "Mouse N".
    EXPECT_EQ(Input::ButtonName(MouseButton::Back), "Mouse 4");
    EXPECT_EQ(Input::ButtonName(static_cast<MouseButton>(255)), "Mouse 255");
    EXPECT_EQ(Input::ButtonName(MouseButton::WheelDown), "Wheel down");

    Input in;
    // A numbered button bound to Fire presses it and becomes the KeyName.
    ASSERT_TRUE(in.Bind(Key::Fire, "Mouse 4"));
    in.SetButton(static_cast<MouseButton>(4), true);
    EXPECT_TRUE(in.Pressed.contains(Key::Fire));
    EXPECT_EQ(in.KeyName, "Mouse 4");
}

TEST(Input, MouseButtonsClickHoldAndPress) {
    Input in;
    in.BeginFrame();
    // Left is a pointer button: it goes into Clicks for this frame and PointersDown while held,
    // and also presses Fire.
    in.SetButton(MouseButton::Left, true);
    EXPECT_TRUE(in.Clicks.contains(Pointer::Left));
    EXPECT_TRUE(in.PointersDown.contains(Pointer::Left));
    EXPECT_TRUE(in.Pressed.contains(Key::Fire));
    EXPECT_EQ(in.KeyName, "Left mouse");
    in.BeginFrame();
    // Clicks last one frame; the Fire it holds does not end with it.
    EXPECT_TRUE(in.Clicks.empty());
    EXPECT_TRUE(in.IsDown(Key::Fire));
    in.SetButton(MouseButton::Left, false);
    EXPECT_FALSE(in.IsDown(Key::Fire));
    EXPECT_FALSE(in.PointersDown.contains(Pointer::Left));
    // A middle click is no pointer button and has no action, but counts as a press.
    in.SetButton(MouseButton::Middle, true);
    EXPECT_TRUE(in.Clicks.empty());
    EXPECT_TRUE(in.AnyPressed);
}

TEST(Input, LookAddsMouseAndPadTurnsWithSensitivityAndInversion) {
    Input in;
    // Motion is scaled by sensitivity and added to Look: (3,4)*2 = (6,8). Inverted, (1,1) adds
    // (2,-2), giving (8,6).
    in.MouseSensitivity = 2;
    in.AddMouseMotion(3, 4);
    EXPECT_EQ(in.Look, Vector2(6, 8));
    in.InvertMouse = true;
    in.AddMouseMotion(1, 1);
    EXPECT_EQ(in.Look, Vector2(8, 6));
    // ClearMouse zeroes Look. Pad look uses its own sensitivity and inversion: both axes scale by
    // one factor and inversion negates Y.
    in.ClearMouse();
    in.PadSensitivity = 0.5f;
    in.InvertPad = true;
    in.AddPadLook({18, 3});
    EXPECT_NEAR(in.Look.X, 60, 1e-4);
    EXPECT_NEAR(in.Look.Y, -10, 1e-4);
}

TEST(Input, CapsLockRunsOnlyWhileBoundToAlwaysRun) {
    Input in;
    // The Caps Lock key event neither holds AlwaysRun nor presses anything; the CapsLock
    // lock-state field drives running instead.
    in.SetKey(CapsLock, true, false);
    EXPECT_FALSE(in.IsDown(Key::AlwaysRun)); // runs through its lock state instead
    EXPECT_TRUE(in.Pressed.empty());
    EXPECT_FALSE(in.IsDown(Key::Turbo));
    // While AlwaysRun is on its default Caps Lock binding, the lock state holds Turbo.
    in.CapsLock = true;
    EXPECT_TRUE(in.CapsRuns());
    EXPECT_TRUE(in.IsDown(Key::Turbo));
    // Once bound elsewhere the lock state stops counting; F5 then presses AlwaysRun, and the
    // AlwaysRun flag holds Turbo.
    ASSERT_TRUE(in.Bind(Key::AlwaysRun, "F5"));
    EXPECT_FALSE(in.CapsRuns());
    EXPECT_FALSE(in.IsDown(Key::Turbo));
    in.SetKey(F5, true, false);
    EXPECT_TRUE(in.Pressed.contains(Key::AlwaysRun));
    in.AlwaysRun = true;
    EXPECT_TRUE(in.IsDown(Key::Turbo));
}

TEST(Input, WithholdForgetsEverythingHeldButTestHolds) {
    Input in;
    // One held thing of each kind: a key, a mouse button, a fly key, a pad button, a wheel notch
    // and look motion.
    in.SetKey(W, true, false);
    in.SetButton(MouseButton::Right, true);
    in.SetKey(E, true, false);
    in.SetPadButton(PadButton::South, true);
    in.WheelZooms = false;
    in.AddWheel(1);
    in.AddMouseMotion(5, 5);
    // TestHeld is the only held set Withhold keeps.
    in.TestHeld.insert(Key::Fire);
    in.Withhold();
    for (Key k : {Key::Forward, Key::Sniper, Key::Up, Key::Jump, Key::ItemPrevious, Key::UseItem})
        EXPECT_FALSE(in.IsDown(k)) << static_cast<int>(k);
    EXPECT_TRUE(in.IsDown(Key::Fire));
    EXPECT_TRUE(in.PointersDown.empty());
    EXPECT_EQ(in.Look, Vector2());
    EXPECT_TRUE(in.Pressed.empty());
    // Releasing a withheld key changes nothing; its next repeat presses again.
    in.SetKey(W, true, true);
    EXPECT_TRUE(in.Pressed.contains(Key::Forward));
    in.SetKey(W, false, false);
    EXPECT_FALSE(in.IsDown(Key::Forward));
}

TEST(Input, HeldMenuKeysAreKeptPerSourceUntilReleasedOrWithheld) {
    using Menu = std::vector<MenuKey>;
    // EnumSet's value order fixes the order of each expected list.
    auto list = [](const EnumSet<MenuKey>& set) { return Menu(set.begin(), set.end()); };
    struct Case {
        const char* what;
        std::function<void(Input&)> events;
        Menu keyboard;
        Menu pad;
    };
    // Keyboard menu keys go to MenuHeld; pad buttons and the stick share PadMenuHeld.
    const std::vector<Case> cases = {
        {"keys", [](Input& in) { in.SetKey(Up, true, false); in.SetKey(Return, true, false); },
         {MenuKey::Up, MenuKey::Accept}, {}},
        {"a key repeat keeps it held", [](Input& in) { in.SetKey(Down, true, false); in.SetKey(Down, true, true); },
         {MenuKey::Down}, {}},
        {"a released key", [](Input& in) { in.SetKey(Up, true, false); in.SetKey(Up, false, false); }, {}, {}},
        {"pad buttons", [](Input& in) { in.SetPadButton(PadButton::South, true); in.SetPadButton(PadButton::DpadLeft, true); },
         {}, {MenuKey::Left, MenuKey::Accept}},
        {"the stick", [](Input& in) { in.SetStickMenu(MenuKey::Right, true); }, {}, {MenuKey::Right}},
        {"stick and button on one key, the stick let go",
         [](Input& in) {
             // The pad button keeps Up held after the stick lets go of it.
             in.SetPadMenu(MenuKey::Up, true);
             in.SetStickMenu(MenuKey::Up, true);
             in.SetStickMenu(MenuKey::Up, false);
         },
         {}, {MenuKey::Up}},
        {"the stick released with its pad", [](Input& in) { in.SetStickMenu(MenuKey::Down, true); in.ReleaseStick(); }, {}, {}},
        {"every source at once",
         [](Input& in) {
             in.SetKey(Backspace, true, false);
             in.SetPadButton(PadButton::East, true);
             in.SetStickMenu(MenuKey::Down, true);
         },
         {MenuKey::Backspace}, {MenuKey::Down, MenuKey::Back}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input in;
        c.events(in);
        in.BeginFrame(); // held sets live across frames
        EXPECT_EQ(list(in.MenuHeld()), c.keyboard);
        EXPECT_EQ(list(in.PadMenuHeld()), c.pad);
        // Withhold must empty both menu sets yet keep TestHeld.
        in.TestHeld.insert(Key::Fire);
        in.Withhold();
        EXPECT_TRUE(in.MenuHeld().empty());
        EXPECT_TRUE(in.PadMenuHeld().empty());
        EXPECT_TRUE(in.TestHeld.contains(Key::Fire));
    }
}

TEST(Input, DescribesTheFirstBinding) {
    Input in;
    // Describe names the action's first binding; DescribePad does the same for pad buttons.
    EXPECT_EQ(in.Describe(Key::ZoomIn), "PageUp");
    EXPECT_EQ(in.Describe(Key::Forward), "W");
    EXPECT_EQ(in.Describe(Key::Sniper), "Right mouse"); // no key: the mouse map
    EXPECT_EQ(in.Describe(Key::Up), "-");               // fly keys are no binding
    EXPECT_EQ(in.DescribePad(Key::Fire), "RT");
    EXPECT_EQ(in.DescribePad(Key::ItemNext), "Y");
    EXPECT_EQ(in.DescribePad(Key::Forward), "-");
    // Unbind removes the mouse binding as well as keys.
    in.Unbind(Key::Sniper);
    EXPECT_EQ(in.Describe(Key::Sniper), "-");
}

TEST(Input, PadButtonsPressActionsAndMenuKeys) {
    Input in;
    in.BeginFrame();
    // South presses Jump and Accept together and names itself in PadButtonName.
    in.SetPadButton(PadButton::South, true);
    EXPECT_TRUE(in.Pressed.contains(Key::Jump));
    EXPECT_TRUE(in.MenuPressed.contains(MenuKey::Accept));
    EXPECT_TRUE(in.AnyPressed);
    EXPECT_EQ(in.PadButtonName, "A");
    in.BeginFrame();
    in.SetPadButton(PadButton::South, true); // no repeat for pads
    // A second down event for a button already down presses nothing, and BeginFrame has cleared
    // the name.
    EXPECT_TRUE(in.Pressed.empty());
    EXPECT_TRUE(in.MenuPressed.empty());
    EXPECT_EQ(in.PadButtonName, "");
    in.SetPadButton(PadButton::South, false);
    EXPECT_FALSE(in.IsDown(Key::Jump));
    // Back has no action and no menu meaning, but is named.
    in.SetPadButton(PadButton::Back, true);
    EXPECT_EQ(in.PadButtonName, "Back");
    // Unlike keys and mouse buttons, Back does not count for AnyPressed.
    EXPECT_FALSE(in.AnyPressed);
}

TEST(Input, BindPadRefusesStartAndUnknownNames) {
    Input in;
    // Start is refused, and pad names are case-sensitive, so "a" fails; refusals leave RT on Fire.
    EXPECT_FALSE(in.BindPad(Key::Fire, "Start"));
    EXPECT_FALSE(in.BindPad(Key::Fire, "a"));
    EXPECT_EQ(in.DescribePad(Key::Fire), "RT");
    // Binding A moves it from Jump to Fire and takes RT off Fire.
    ASSERT_TRUE(in.BindPad(Key::Fire, "A"));
    EXPECT_EQ(in.DescribePad(Key::Fire), "A");
    EXPECT_EQ(in.DescribePad(Key::Jump), "-"); // A's old action lost it
    in.SetPadButton(PadButton::RightTrigger, true);
    EXPECT_FALSE(in.IsDown(Key::Fire));
    in.SetPadButton(PadButton::South, true);
    EXPECT_TRUE(in.IsDown(Key::Fire));
    ASSERT_TRUE(in.BindPad(Key::ItemNext, "Back"));
    EXPECT_EQ(in.DescribePad(Key::ItemNext), "Back"); // one button left of its three
    // ResetPadBindings restores both Jump's and ItemNext's defaults.
    in.ResetPadBindings();
    EXPECT_EQ(in.DescribePad(Key::Jump), "A");
    EXPECT_EQ(in.DescribePad(Key::ItemNext), "Y");
}

TEST(EnumSet, IteratesInValueOrder) {
    EnumSet<Key> s;
    // insert reports whether the value was new; erase reports whether it was there.
    EXPECT_TRUE(s.insert(Key::AlwaysRun));
    EXPECT_TRUE(s.insert(Key::Forward));
    EXPECT_FALSE(s.insert(Key::Forward));
    // Iteration follows enum value, not insertion order.
    EXPECT_EQ(Keys(s), (std::vector<Key>{Key::Forward, Key::AlwaysRun}));
    EXPECT_EQ(s.size(), 2);
    EXPECT_TRUE(s.erase(Key::Forward));
    EXPECT_FALSE(s.erase(Key::Forward));
    EXPECT_EQ(Keys(s), std::vector<Key>{Key::AlwaysRun});
}

TEST(GamepadMap, NamesParseBackExactly) {
    // Every pad button's name parses back to itself; relies on PadButton values running from 0 to
    // PadButtonCount - 1.
    for (int i = 0; i < PadButtonCount; ++i) {
        auto b = static_cast<PadButton>(i);
        EXPECT_EQ(GamepadMap::Parse(GamepadMap::Name(b)), b);
    }
    EXPECT_EQ(GamepadMap::Name(PadButton::LeftStick), "L3");
    EXPECT_EQ(GamepadMap::Name(PadButton::DpadLeft), "D-pad left");
    // Parsing is exact: lowercase "lb" and the empty string give nothing.
    EXPECT_FALSE(GamepadMap::Parse("lb"));
    EXPECT_FALSE(GamepadMap::Parse(""));
    // Game and Menu give nothing for buttons without an action or a menu meaning.
    EXPECT_FALSE(GamepadMap::Game(PadButton::Back));
    EXPECT_FALSE(GamepadMap::Game(PadButton::RightStick));
    EXPECT_EQ(GamepadMap::Game(PadButton::LeftStick), Key::AlwaysRun);
    EXPECT_EQ(GamepadMap::Menu(PadButton::Start), MenuKey::Back);
    EXPECT_FALSE(GamepadMap::Menu(PadButton::North));
}

TEST(GamepadMap, StickWalksAndSteersBeyondHalfDeflection) {
    // Negative y is up. Only past half deflection counts: exactly -0.5 does not.
    EXPECT_TRUE(GamepadMap::Walks(0, -1, Key::Forward));
    EXPECT_TRUE(GamepadMap::Steers(0, -1, MenuKey::Up));
    EXPECT_FALSE(GamepadMap::Walks(0, -0.5f, Key::Forward));
    EXPECT_FALSE(GamepadMap::Steers(0, -0.5f, MenuKey::Up));
    // A diagonal gives both axes at once, positive y back and positive x right. Non-movement
    // actions and non-direction menu keys never come from the stick.
    EXPECT_TRUE(GamepadMap::Walks(0.6f, 0.6f, Key::Back));
    EXPECT_TRUE(GamepadMap::Walks(0.6f, 0.6f, Key::StrafeRight));
    EXPECT_FALSE(GamepadMap::Walks(0.6f, 0.6f, Key::StrafeLeft));
    EXPECT_FALSE(GamepadMap::Walks(-1, -1, Key::Jump));
    EXPECT_FALSE(GamepadMap::Steers(-1, -1, MenuKey::Accept));
}

TEST(GamepadMap, LookHasARadialDeadZoneAndASquaredResponse) {
    struct Case {
        Vector2 Stick;
        float Dt;
        Vector2 Turn;
    };
    // Worked: (0.575 - 0.15) / 0.85 = 0.5, squared 0.25, so the 0.575 case turns 180 * 0.25 = 45
    // over dt 1.
    const float q = 0.25f; // ((0.575 - 0.15) / 0.85)^2
    // Full deflection turns 18 per 0.1 s horizontally and 12 vertically, i.e. 180 and 120 per
    // second, sign kept. (0.6, 0.8) has length 1: 0.6*180*0.5 = 54 and 0.8*120*0.5 = 48. Below
    // length 0.15, or with dt 0, nothing turns.
    const Case cases[] = {
        {{0.1f, 0}, 0.1f, {0, 0}},
        {{0.1f, 0.1f}, 0.1f, {0, 0}}, // length 0.141: still inside
        {{1, 0}, 0.1f, {18, 0}},
        {{0, -1}, 0.1f, {0, -12}},
        {{0.575f, 0}, 1, {180 * q, 0}},
        {{0.6f, 0.8f}, 0.5f, {54, 48}},           // full deflection on a diagonal
        {{-32768 / 32767.0f, 0}, 0.1f, {-18, 0}}, // past full deflection counts as full
        {{1, 0}, 0, {0, 0}},
        {{0, 0}, 0.1f, {0, 0}},
    };
    for (const Case& c : cases) {
        Vector2 t = GamepadMap::Look(c.Stick, c.Dt);
        EXPECT_NEAR(t.X, c.Turn.X, 1e-4) << c.Stick.X << "," << c.Stick.Y;
        EXPECT_NEAR(t.Y, c.Turn.Y, 1e-4) << c.Stick.X << "," << c.Stick.Y;
    }
}

TEST(Scancodes, NamesAndLookUpsWithoutSdl) {
    // Lookups work without SDL. Unnamed, negative and out-of-range codes give "".
    EXPECT_EQ(ScancodeName(4), "A");
    EXPECT_EQ(ScancodeName(225), "Left Shift");
    EXPECT_EQ(ScancodeName(282), "AC Back");
    EXPECT_EQ(ScancodeName(0), "");
    EXPECT_EQ(ScancodeName(232), "");
    EXPECT_EQ(ScancodeName(-1), "");
    EXPECT_EQ(ScancodeName(100000), "");
    // ScancodeFromName ignores case and gives 0 for an unknown, partial or empty name.
    EXPECT_EQ(ScancodeFromName("left shift"), 225);
    EXPECT_EQ(ScancodeFromName("RETURN"), 40); // the first of the two "Return" keys
    EXPECT_EQ(ScancodeFromName("Keypad Enter"), 88);
    EXPECT_EQ(ScancodeFromName("Shift"), 0);
    EXPECT_EQ(ScancodeFromName(""), 0);
}
