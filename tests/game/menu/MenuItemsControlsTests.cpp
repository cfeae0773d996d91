// The control binding pages on the headless menu context: the capture of keys, mouse buttons
// and pad buttons and what it stores in "settings.cfg", the default rows, the look settings,
// leaving during a capture, the "Menu: " lines and a frame dump with a row in capture.
#include "game/menu/MenuItems.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "game/menu/Fonts.h"
#include "tests/game/menu/HeadlessUi.h"
#include "tests/fixtures/CaptureOutput.h"

namespace Qel::Game::Menu {
using Qel::Tests::CaptureOutput;

namespace {

namespace fs = std::filesystem;
using Engine::Key;
using Engine::MouseButton;
using Engine::PadButton;
using Tests::Scancode::Enter;
using Tests::Scancode::Escape;
using Tests::Scancode::Right;

// Each Update advances the menu by one 60 Hz frame.
constexpr float ControlsDt = 1.0f / 60;
// Scancodes of the keys the captures below expect to be described as "F" and "G".
constexpr int ScancodeF = 9;
constexpr int ScancodeG = 10;

// One frame of input.
struct Pressed {
    // What selects which one of the following fields Feed uses; the others are ignored.
    enum Kind { None, Key, Mouse, Pad } What = None;
    int Scancode = 0;
    MouseButton Button = MouseButton::Left;
    PadButton PadKey = PadButton::South;
};
Pressed KeyFrame(int scancode) { return {Pressed::Key, scancode, {}, {}}; }
Pressed MouseFrame(MouseButton button) { return {Pressed::Mouse, 0, button, {}}; }
Pressed PadFrame(PadButton button) { return {Pressed::Pad, 0, {}, button}; }
// A frame without input, used as the arming frame a capture needs before it takes a control.
const Pressed Nothing{};

struct Controls : Tests::HeadlessUi {
    // Built before items, which takes it by reference, so the declaration order matters.
    Fonts fonts{*Engine.Renderer, Ui.Texts, nullptr, nullptr};
    MenuItems items{Ui, fonts, 1.0f};
    // Counts calls of the back action that Open passes to the page.
    int backs = 0;

    void Open(bool pad) {
        // Opening a page prints its "Menu: " line; the capture hides it.
        CaptureOutput quiet;
        if (pad)
            items.ShowGamepad([this] { ++backs; });
        else
            items.ShowControls([this] { ++backs; });
    }
    void Frame(const Pressed& in) {
        CaptureOutput quiet;
        Feed(in);
        // The view is laid out before every Update.
        Ui.View.Layout(ScreenView::Fit::Whole);
        items.Update(ControlsDt);
    }
    void Feed(const Pressed& in) {
        Press({});
        // Press({}) runs first for every kind of frame; then at most one device gets an event.
        switch (in.What) {
        case Pressed::None: break;
        case Pressed::Key:
            // The key goes down and up inside one frame; the capture cases show a key fed this way
            // is still taken.
            Input.SetKey(in.Scancode, true, false);
            Input.SetKey(in.Scancode, false, false);
            break;
        // Mouse and pad buttons stay held until Release, so a later frame would see them again.
        case Pressed::Mouse: Input.SetButton(in.Button, true); break;
        case Pressed::Pad: Input.SetPadButton(in.PadKey, true); break;
        }
    }
    // Releases held mouse and pad buttons between frames.
    void Release() {
        Input.SetButton(MouseButton::Left, false);
        Input.SetButton(MouseButton::Right, false);
        // Only these three pad buttons are pressed by the tests, so only they are released.
        for (PadButton b : {PadButton::South, PadButton::East, PadButton::Start}) Input.SetPadButton(b, false);
    }
    int RowOf(const std::string& prefix) const {
        // The first row whose text begins with the prefix; rfind at position 0 tests only the
        // start.
        for (std::size_t i = 0; i < items.Rows.size(); ++i)
            if (items.Rows[i].Text.rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
    std::string Text(const std::string& prefix) const {
        const int i = RowOf(prefix);
        // A missing row gives a readable placeholder, so a failed comparison shows which label was
        // absent instead of indexing out of range.
        return i < 0 ? "(no row " + prefix + ")" : items.Rows[static_cast<std::size_t>(i)].Text;
    }
    // Selects the row by its label and presses Enter.
    void Choose(const std::string& label) {
        // The colon is appended so that the label matches only its own row and not a longer label
        // that begins with it.
        const int i = RowOf(label + ":");
        ASSERT_GE(i, 0) << label;
        items.Select(i);
        // Enter on a binding row starts its capture; the next frame is the arming frame.
        Frame(KeyFrame(Enter));
        Release();
    }
    std::string SettingsFile() const {
        const fs::path file = User.Path() / "settings.cfg";
        // No file, or a folder in its place, reads as empty text.
        if (!fs::is_regular_file(file)) return {};
        const auto bytes = Engine::ReadAllBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }
    // The "settings.cfg" lines that begin with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        std::istringstream text(SettingsFile());
        for (std::string line; std::getline(text, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }
};

std::string Describe(Key key) { return Engine::Input().Describe(key); }
std::string DescribePad(Key key) { return Engine::Input().DescribePad(key); }

// A capture ignores the frame right after the Enter that starts it, then takes only a control of
// its page's device; Back, or on the pad page a key, a click or Start, ends it without storing.
TEST(MenuItems, ACaptureStoresTheNextControlOfItsDevice) {
    struct CaptureCase {
        const char* name;
        bool pad;
        const char* label;
        std::vector<Pressed> frames; // after the Enter that starts the capture
        std::vector<std::string> lines; // the "bind." or "pad." lines of "settings.cfg"
        std::string row;
        bool capturing;
    };
    const std::string fire = "Fire: " + Describe(Key::Fire);
    const std::string jump = "Jump: " + DescribePad(Key::Jump);
    const CaptureCase cases[] = {
        {"a key after the arming frame", false, "Fire", {Nothing, KeyFrame(ScancodeF)}, {"bind.Fire=F"}, "Fire: F",
         false},
        {"a key in the arming frame is not taken", false, "Fire", {KeyFrame(ScancodeF)}, {}, "Fire: press a key...",
         true},
        {"the arming frame, then a key", false, "Fire", {KeyFrame(ScancodeF), KeyFrame(ScancodeG)}, {"bind.Fire=G"},
         "Fire: G", false},
        {"Back cancels", false, "Fire", {Nothing, KeyFrame(Escape)}, {}, fire, false},
        {"a right click binds", false, "Fire", {Nothing, MouseFrame(MouseButton::Right)}, {"bind.Fire=Right mouse"},
         "Fire: Right mouse", false},
        {"pad buttons are ignored on the keyboard page", false, "Fire", {Nothing, PadFrame(PadButton::East)}, {},
         "Fire: press a key...", true},
        {"nothing pressed keeps waiting", false, "Quick save", {Nothing, Nothing, Nothing}, {},
         "Quick save: press a key...", true},
        {"a pad button binds", true, "Jump", {Nothing, PadFrame(PadButton::East)}, {"pad.Jump=B"}, "Jump: B", false},
        {"a key ends a pad capture", true, "Jump", {Nothing, KeyFrame(ScancodeF)}, {}, jump, false},
        {"Start is refused", true, "Jump", {Nothing, PadFrame(PadButton::Start)}, {}, jump, false},
        {"a click ends a pad capture", true, "Jump", {Nothing, MouseFrame(MouseButton::Left)}, {}, jump, false},
        {"the pad waits", true, "Jump", {PadFrame(PadButton::East), Nothing}, {}, "Jump: press a button...", true},
    };
    // Reset the settings, bind the defaults into Input and delete the file, so no case sees the
    // bindings of the one before it.
    Controls o; // one context: each case starts from the default bindings and no file
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        o.Settings = Flow::Settings{};
        o.Settings.Bind(o.Input);
        fs::remove(o.User.Path() / "settings.cfg");
        o.Open(c.pad);
        o.Choose(c.label);
        EXPECT_TRUE(o.items.Capturing);
        EXPECT_EQ(o.items.Rows[static_cast<std::size_t>(o.items.CaptureRow)].Text,
                  std::string(c.label) + (c.pad ? ": press a button..." : ": press a key..."));
        for (const Pressed& in : c.frames) {
            o.Frame(in);
            o.Release();
        }
        // The lines are compared whole, so a case that stores nothing must leave no line of its
        // prefix.
        EXPECT_EQ(o.Lines(c.pad ? "pad." : "bind."), c.lines);
        EXPECT_EQ(o.Text(c.label), c.row);
        EXPECT_EQ(o.items.Capturing, c.capturing);
        EXPECT_EQ(o.backs, 0) << "a capture never leaves the page";
    }
}

// Fire is bound to F, then to G; only the last binding remains, once in the file and once in
// Settings.
TEST(MenuItems, AStoredBindingReplacesTheActionsEarlierOneAndIsApplied) {
    Controls o;
    o.Open(false);
    for (int scancode : {ScancodeF, ScancodeG}) {
        o.Choose("Fire");
        // The arming frame, then the key that is stored.
        o.Frame(Nothing);
        o.Frame(KeyFrame(scancode));
    }
    EXPECT_EQ(o.Lines("bind."), std::vector<std::string>{"bind.Fire=G"});
    EXPECT_EQ(o.Input.Describe(Key::Fire), "G");
    EXPECT_EQ(o.Settings.bind.size(), 1u);
}

// "Default keys" drops every "bind." line but leaves "pad." lines, and the reverse holds for
// "Default buttons".
TEST(MenuItems, TheDefaultRowsRemoveEveryBindingOfTheirDevice) {
    Controls o;
    o.Settings.bind.set(Key::Fire, "F");
    o.Settings.bind.set(Key::Jump, "G");
    o.Settings.pad.set(Key::Jump, "Y");
    // Applies the bindings to Input, so the rows show F, G and Y before any default row is used.
    o.Ui.ApplySettings();
    o.Open(false);
    EXPECT_EQ(o.Text("Fire"), "Fire: F");
    o.items.Select(o.RowOf("Default keys"));
    o.Frame(KeyFrame(Enter));
    EXPECT_TRUE(o.Lines("bind.").empty());
    EXPECT_EQ(o.Lines("pad."), std::vector<std::string>{"pad.Jump=Y"});
    EXPECT_EQ(o.Text("Fire"), "Fire: " + Describe(Key::Fire));
    EXPECT_EQ(o.Text("Jump"), "Jump: " + Describe(Key::Jump));
    o.Frame(KeyFrame(Escape));
    // After the defaults the page is rebuilt, and Escape still reaches the back action given by
    // Open.
    EXPECT_EQ(o.backs, 1) << "rebuilt with the same back action";

    o.Open(true);
    EXPECT_EQ(o.Text("Jump"), "Jump: Y");
    o.items.Select(o.RowOf("Default buttons"));
    o.Frame(KeyFrame(Enter));
    EXPECT_TRUE(o.Lines("pad.").empty());
    EXPECT_EQ(o.Text("Jump"), "Jump: " + DescribePad(Key::Jump));
}

TEST(MenuItems, TheGamepadPageListsOnlyTheActionsAboveTheMovement) {
    Controls o;
    o.Open(true);
    std::vector<std::string> labels;
    // The label is the text before the colon; rows without one, such as "Back", are kept whole.
    for (const auto& row : o.items.Rows) labels.push_back(row.Text.substr(0, row.Text.find(':')));
    const std::vector<std::string> expected{"Look sensitivity", "Invert look", "Jump",      "Run",
                                            "Always run",       "Fire",        "Sniper mode", "Zoom in",
                                            "Zoom out",         "Use item",    "Next item",  "Previous item",
                                            "Quick save",       "Quick load",  "Default buttons", "Back"};
    EXPECT_EQ(labels, expected);
    o.Open(false);
    // Rows[2] being Forward shows two rows come before the bindings on the keyboard page; the
    // count adds those, 18 bindings and two rows after them.
    EXPECT_EQ(o.items.Rows.size(), 2u + 18u + 2u);
    EXPECT_EQ(o.items.Rows[2].Text, "Forward: " + Describe(Key::Forward));
}

TEST(MenuItems, LeftAndRightDoNothingOnBindingRows) {
    Controls o;
    o.Open(false);
    // A binding row has no step, so Left and Right must neither start a capture nor change any
    // row.
    o.items.Select(o.RowOf("Fire"));
    const std::string before = o.items.Describe();
    o.Frame(KeyFrame(Right));
    o.Frame(KeyFrame(Tests::Scancode::Left));
    EXPECT_FALSE(o.items.Capturing);
    EXPECT_EQ(o.items.Describe(), before);
    // Nothing was applied, so no settings file was written.
    EXPECT_EQ(o.SettingsFile(), "") << "nothing applied or saved";
}

TEST(MenuItems, TheLookRowsStepTheSensitivityAndFlipTheInversion) {
    Controls o;
    o.Settings.mouse_sensitivity = 1.1f; // not in the table: position 3
    o.Settings.pad_sensitivity = 1.1f;
    o.Open(false);
    EXPECT_EQ(o.Text("Mouse sensitivity"), "Mouse sensitivity: 1.10");
    o.items.Select(o.RowOf("Mouse sensitivity"));
    // Right from 1.1 goes to 1.25, and the step is saved at once.
    o.Frame(KeyFrame(Right));
    EXPECT_EQ(o.Text("Mouse sensitivity"), "Mouse sensitivity: 1.25");
    EXPECT_NE(o.SettingsFile().find("mouse_sensitivity=1.25\n"), std::string::npos);
    o.items.Select(o.RowOf("Invert mouse"));
    // Enter flips a switch row and applies it to Input straight away.
    o.Frame(KeyFrame(Enter));
    EXPECT_EQ(o.Text("Invert mouse"), "Invert mouse: On");
    EXPECT_TRUE(o.Input.InvertMouse) << "applied";

    o.Open(true);
    o.items.Select(o.RowOf("Look sensitivity"));
    // Left from 1.1 goes to 0.75, the entry below the position 1.1 falls at.
    o.Frame(KeyFrame(Tests::Scancode::Left));
    EXPECT_EQ(o.Text("Look sensitivity"), "Look sensitivity: 0.75");
    o.items.Select(o.RowOf("Invert look"));
    // Left flips the inversion just as Right or Enter would.
    o.Frame(KeyFrame(Tests::Scancode::Left));
    EXPECT_EQ(o.Text("Invert look"), "Invert look: On");
    EXPECT_TRUE(o.Settings.invert_pad);
}

TEST(MenuItems, LeavingThePageEndsACapture) {
    Controls o;
    o.Open(false);
    o.Choose("Fire");
    ASSERT_TRUE(o.items.Capturing);
    // Opening any page ends the capture of the page before it.
    o.Open(true); // any page change
    EXPECT_FALSE(o.items.Capturing);
    o.Frame(Nothing);
    // The pad button reaches no capture, so no file is written.
    o.Frame(PadFrame(PadButton::East));
    EXPECT_EQ(o.SettingsFile(), "");
    o.Choose("Jump");
    ASSERT_TRUE(o.items.Capturing);
    // Clearing the page ends a capture as well.
    o.items.ClearPage();
    EXPECT_FALSE(o.items.Capturing);
}

TEST(MenuItems, ASavedBindingThatCannotBeWrittenStaysApplied) {
    Controls o;
    // A folder at the settings path makes every save fail.
    fs::create_directories(o.User.Path() / "settings.cfg");
    o.Open(false);
    o.Choose("Fire");
    o.Frame(Nothing);
    Tests::CaptureErrors errors;
    // The store fails to save and logs an error, yet the binding reaches Input and the row.
    o.Frame(KeyFrame(ScancodeF));
    EXPECT_NE(errors.Text().find("Settings not saved: "), std::string::npos);
    EXPECT_EQ(o.Input.Describe(Key::Fire), "F");
    EXPECT_EQ(o.Text("Fire"), "Fire: F");
}

TEST(MenuItems, BothBindingPagesPrintTheirMenuLines) {
    for (bool pad : {false, true}) {
        Controls o;
        CaptureOutput out;
        if (pad)
            o.items.ShowGamepad([] {});
        else
            o.items.ShowControls([] {});
        // Each page prints exactly one line: "Menu: " followed by its Describe text.
        EXPECT_EQ(out.Text(), "Menu: " + o.items.Describe() + "\n");
    }
}

TEST(MenuItems, AHeadlessFrameDumpOfTheKeyboardPageInCapture) {
    Controls o;
    o.Open(false);
    o.Choose("Fire");
    o.Frame(Nothing);
    ASSERT_TRUE(o.items.Capturing);
    // Drawn while the row shows its capture prompt.
    o.items.Draw();
    const fs::path file = o.User.Path() / "controls.bmp";
    o.Ui.Present(file);
    const auto bmp = Engine::ReadAllBytes(file);
    // At least the 54 bytes of the BMP file and info headers, beginning with "BM".
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
}

} // namespace
} // namespace Qel::Game::Menu
