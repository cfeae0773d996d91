/*
 * Connects the touch editor to the menu. Each frame Update re-measures the editor for the window,
 * turns menu keys, clicks, held pointers and Back into editor calls and an outcome, saves on Save
 * and runs the back callback on any outcome but Stay. Draw paints a darkened screen, the controls
 * from the editor's rectangles, the resize handle, the tool bar and a caption chosen from the
 * editor's state.
 */
#include "game/menu/TouchLayoutPage.h"

#include <iostream>
#include <string>
#include <utility>

#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Menu {

using Engine::MenuKey;
using Engine::RectF;
using Engine::TouchLayout;
using Engine::TouchPart;
using Engine::Vector2;
using Outcome = TouchEditor::Outcome;

namespace {

Vector2 SizeOf(const Engine::Window& window) {
    const Engine::Resolution size = window.Size();
    return {static_cast<float>(size.Width), static_cast<float>(size.Height)};
}

RectF SafeOf(const Engine::Window& window) {
    const Engine::WindowRect r = window.SafeArea();
    return {static_cast<float>(r.X), static_cast<float>(r.Y), static_cast<float>(r.Width),
            static_cast<float>(r.Height)};
}

} // namespace

// The editor copies the settings' places; measuring here fills its rectangles before the first
// Draw reads them with at().
TouchLayoutPage::TouchLayoutPage(Menu::Ui& ui, Hud::TouchView& view, std::function<void()> back)
    : Ui(ui), View(view), Editor(ui.Settings.touch), Back(std::move(back)) {
    Measure();
    std::string line = "Touch layout: ";
    for (int i = 0; i <= static_cast<int>(TouchPart::Stick); ++i) {
        if (i > 0) line += " | ";
        line += TouchLayout::LabelOf(static_cast<TouchPart>(i));
    }
    std::cout << line << '\n';
}

void TouchLayoutPage::Measure() {
    Editor.Measure(SizeOf(Ui.Window), SafeOf(Ui.Window), Ui.Window.UnitsPerMm());
}

TouchEditor::Outcome TouchLayoutPage::Keys() {
    const auto& pressed = Ui.Input.MenuPressed;
    if (pressed.contains(MenuKey::Up)) Editor.Select(-1);
    if (pressed.contains(MenuKey::Down)) Editor.Select(1);
    if (pressed.contains(MenuKey::Left)) Editor.Grow(-1);
    if (pressed.contains(MenuKey::Right)) Editor.Grow(1);
    if (pressed.contains(MenuKey::Delete)) Editor.Use(TouchEditor::Tool::Reset);
    if (!pressed.contains(MenuKey::Accept)) return Outcome::Stay;
    return Editor.Confirming ? Outcome::Leave : Outcome::Save;
}

void TouchLayoutPage::Update() {
    Measure();
    Outcome outcome = Keys();
    const Engine::Input& input = Ui.Input;
    const Vector2 pointer = input.PointerPosition;
    if (input.Clicks.contains(Engine::Pointer::Left)) {
        // A click's outcome replaces the keys' outcome; a held pointer drags. The first frame with
        // neither after a drag lets AvoidButtons move the tool bar, which Drag kept at an edge,
        // off any button.
        outcome = Editor.Press(pointer);
    } else if (input.PointersDown.contains(Engine::Pointer::Left)) {
        Editor.Drag(pointer);
    } else if (Editor.DragMode != 0) {
        Editor.AvoidButtons();
        Editor.DragMode = 0;
    }
    // Back overrides every outcome above, and the message prints only on the frame the question
    // appears.
    if (input.MenuPressed.contains(MenuKey::Back)) outcome = Editor.Cancel();
    if (Editor.Confirming && !WasConfirming) std::cout << "Touch layout: DISCARD CHANGES?\n";
    WasConfirming = Editor.Confirming;
    if (outcome == Outcome::Save) Save();
    if (outcome == Outcome::Stay || !Back) return;
    const std::function<void()> back = Back; // the callback may release this page
    back();
}

void TouchLayoutPage::Save() {
    std::map<TouchPart, Engine::TouchPlace>& touch = Ui.Settings.touch;
    // Clearing first leaves the settings holding exactly the edited places, none after a Reset;
    // map order lists the parts in part order.
    touch.clear();
    std::string parts;
    for (const auto& [part, place] : Editor.Places) {
        touch[part] = place;
        if (!parts.empty()) parts += " | ";
        parts += Engine::ToString(part);
    }
    Ui.ApplySettings();
    std::cout << "Touch layout saved: " << parts << '\n';
}

Hud::TouchView::Shade TouchLayoutPage::ShadeOf(TouchPart part) const {
    if (Editor.Overlapping(part)) return Hud::TouchView::Shade::Overlap;
    if (Editor.HasSelection && Editor.Selection == part) return Hud::TouchView::Shade::Selected;
    return Hud::TouchView::Shade::Normal;
}

void TouchLayoutPage::Darken() {
    Engine::Render::Renderer& renderer = Ui.Renderer;
    Engine::Render::Material material;
    material.FrameCount = 1;
    material.Pass = Engine::Render::Pass::Overlay;
    material.Colour = Colour;
    const float h = Engine::Render::Renderer::CanvasHeight;
    // One quad over the whole canvas: its width is the aspect ratio times the fixed canvas height.
    renderer.AddQuad({0, 0, renderer.AspectRatio() * h, h}, {0, 0}, {0, 0}, material);
}

void TouchLayoutPage::Draw() {
    Darken();
    // The default fire button's width sizes the stick's label and the LOOK caption.
    const float k = TouchLayout::DefaultArea(TouchPart::Fire, SizeOf(Ui.Window), SafeOf(Ui.Window),
                                             Ui.Window.UnitsPerMm())
                        .Width;
    // Drawn from Stick down so the lowest-numbered part ends on top, the same part Press picks
    // where controls overlap.
    for (int i = static_cast<int>(TouchPart::Stick); i >= 0; --i) {
        const auto part = static_cast<TouchPart>(i);
        const auto size = part == TouchPart::Stick ? std::optional<float>(k) : std::nullopt;
        View.Button(Editor.Rectangles.at(part), TouchLayout::LabelOf(part), ShadeOf(part), size);
    }
    if (const auto handle = Editor.Handle()) View.Disc(*handle);
    // While confirming, a second darkening covers the controls and handle but not the tool bar
    // drawn after it.
    if (Editor.Confirming)
        Darken();
    else
        DrawLook(k);
    for (const TouchEditor::ToolButton& tool : Editor.Tools)
        View.Button(tool.Rect, TouchEditor::LabelOf(tool.Tool), Hud::TouchView::Shade::Pressed);
    bool overlap = false;
    for (const auto& [part, rect] : Editor.Rectangles) overlap = overlap || Editor.Overlapping(part);
    const char* caption = Editor.Confirming ? "DISCARD CHANGES?"
                          : overlap         ? "RED BUTTONS OVERLAP: ONE TOUCH PRESSES BOTH"
                                            : "DRAG TO MOVE - HANDLE OR +/- TO RESIZE";
    View.Caption(Editor.CaptionRect, caption);
}

void TouchLayoutPage::DrawLook(float k) {
    const RectF safe = Editor.Bounds();
    const RectF& stick = Editor.Rectangles.at(TouchPart::Stick);
    const float free = safe.X + safe.Width - (stick.X + stick.Width);
    // Skipped when the stick reaches the bounds' right edge or beyond; the negated test also skips
    // NaN.
    if (!(free / 2 > 0)) return;
    const float w = free / 2, h = k / 2;
    // Half the free width and half k high, centred in the free space and in the bounds' height.
    // Example: bounds 0..1000 and a stick ending at 400 give free 600, w 300 and X 550.
    View.Caption({stick.X + stick.Width + (free - w) / 2, safe.Y + (safe.Height - h) / 2, w, h}, "LOOK");
}

} // namespace Qel::Game::Menu
