// The control binding pages on the menu widget: Keyboard & mouse and Gamepad, with the capture
// of the next key, mouse button or pad button pressed.
#include <string>
#include <utility>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "game/flow/Settings.h"
#include "game/menu/MenuItems.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Menu {

using Engine::Key;

namespace {

std::string OnOff(bool on) { return on ? "On" : "Off"; }

// The label of the action in the table; captures start only from rows built from it.
std::string_view LabelOf(const std::vector<Flow::Settings::Action>& actions, Key action) {
    for (const Flow::Settings::Action& a : actions)
        if (a.Key == action) return a.Label;
    return {};
}

} // namespace

std::string MenuItems::BindingText(Key action, std::string_view label) const {
    return std::string(label) + ": " + Ui.Input.Describe(action);
}

std::string MenuItems::PadBindingText(Key action, std::string_view label) const {
    return std::string(label) + ": " + Ui.Input.DescribePad(action);
}

void MenuItems::ShowControls(Callback back) {
    ClearPage();
    Flow::Settings& s = Ui.Settings;
    AddOption([&s] { return "Mouse sensitivity: " + Engine::FormatFixed(s.mouse_sensitivity, 2); },
              [&s](int d) { s.mouse_sensitivity = SensitivityStep(s.mouse_sensitivity, d); });
    AddOption([&s] { return "Invert mouse: " + OnOff(s.invert_mouse); }, [&s](int) { s.invert_mouse = !s.invert_mouse; });
    for (const Flow::Settings::Action& a : Flow::Settings::KeyActions()) {
        const int index = static_cast<int>(Rows.size());
        Entry row;
        row.Text = BindingText(a.Key, a.Label);
        row.Action = [this, index, action = a.Key, label = std::string(a.Label)] {
            Capturing = true;
            CaptureAction = action;
            CapturePad = false;
            CaptureRow = index;
            CaptureArmed = false;
            Rows[static_cast<std::size_t>(index)].Text = label + ": press a key...";
        };
        Add(std::move(row));
    }
    Entry defaults;
    defaults.Text = "Default keys";
    defaults.Action = [this, back] {
        Ui.Settings.bind.clear();
        Ui.ApplySettings();
        ShowControls(back);
    };
    Add(std::move(defaults));
    EndPage(std::move(back));
}

void MenuItems::ShowGamepad(Callback back) {
    ClearPage();
    Flow::Settings& s = Ui.Settings;
    AddOption([&s] { return "Look sensitivity: " + Engine::FormatFixed(s.pad_sensitivity, 2); },
              [&s](int d) { s.pad_sensitivity = SensitivityStep(s.pad_sensitivity, d); });
    AddOption([&s] { return "Invert look: " + OnOff(s.invert_pad); }, [&s](int) { s.invert_pad = !s.invert_pad; });
    for (const Flow::Settings::Action& a : Flow::Settings::PadActions()) {
        const int index = static_cast<int>(Rows.size());
        Entry row;
        row.Text = PadBindingText(a.Key, a.Label);
        row.Action = [this, index, action = a.Key, label = std::string(a.Label)] {
            Capturing = true;
            CaptureAction = action;
            CapturePad = true;
            CaptureRow = index;
            CaptureArmed = false;
            Rows[static_cast<std::size_t>(index)].Text = label + ": press a button...";
        };
        Add(std::move(row));
    }
    Entry defaults;
    defaults.Text = "Default buttons";
    defaults.Action = [this, back] {
        Ui.Settings.pad.clear();
        Ui.ApplySettings();
        ShowGamepad(back);
    };
    Add(std::move(defaults));
    EndPage(std::move(back));
}

void MenuItems::WaitForControl(Engine::Input& input) {
    if (!CaptureArmed) {
        CaptureArmed = true; // whatever this frame pressed belongs to starting the capture
        return;
    }
    if (CapturePad) {
        WaitForButton(input, CaptureAction);
        return;
    }
    if (input.KeyName.empty()) return;
    if (!input.MenuPressed.contains(Engine::MenuKey::Back)) {
        Ui.Settings.bind.set(CaptureAction, input.KeyName);
        Ui.ApplySettings();
    }
    if (CaptureRow >= 0 && CaptureRow < static_cast<int>(Rows.size()))
        Rows[static_cast<std::size_t>(CaptureRow)].Text =
            BindingText(CaptureAction, LabelOf(Flow::Settings::KeyActions(), CaptureAction));
    Capturing = false;
}

void MenuItems::WaitForButton(Engine::Input& input, Key action) {
    if (!input.PadButtonName.empty()) {
        if (input.BindPad(action, input.PadButtonName)) {
            Ui.Settings.pad.set(action, input.PadButtonName);
            Ui.ApplySettings();
        }
    } else if (input.KeyName.empty()) {
        return;
    }
    if (CaptureRow >= 0 && CaptureRow < static_cast<int>(Rows.size()))
        Rows[static_cast<std::size_t>(CaptureRow)].Text =
            PadBindingText(action, LabelOf(Flow::Settings::PadActions(), action));
    Capturing = false;
}

} // namespace Qel::Game::Menu
