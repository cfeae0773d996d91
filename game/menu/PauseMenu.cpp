/*
 * Runs the pause menu's rows through a MenuItems widget. ShowMain fills the main page, whose
 * actions close the menu, open the options page or set Result. Each frame, Update lays out the
 * view, handles Back, runs the widget and draws the shade, the rows and the hint. Closing clears
 * the rows and drops Open, and the owner reads Result from Update's return.
 */
#include "game/menu/PauseMenu.h"

#include <iostream>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/menu/ScreenView.h"
#include "game/menu/Ui.h"
#include "game/play/hud/FontView.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Menu {

namespace {
// The picture space the menu lays out in: the shade and the hint use these 600 x 360 units, scaled
// by the view.
constexpr float PictureWidth = 600;
constexpr float PictureHeight = 360;
} // namespace

PauseMenu::PauseMenu(Menu::Ui& ui, std::optional<Quick> quick)
    : Ui(ui), Fonts(ui.Renderer, ui.Texts, nullptr, ui.CanvasMods().get()), Items(ui, Fonts, ClickVolume),
      quick_(std::move(quick)) {}

void PauseMenu::ShowMain() {
    Items.Clear();
    InOptions = false;
    // Adds one enabled row with its text and action.
    const auto row = [this](std::string text, MenuItems::Callback action) {
        MenuItems::Entry entry;
        entry.Text = std::move(text);
        entry.Action = std::move(action);
        Items.Add(std::move(entry));
    };
    row("Resume", [this] { Resume(); });
    if (quick_) {
        row("Quick save", [this] { CloseAndRun(quick_->Save); });
        // Quick load is offered only when CanLoad is set and returns true; otherwise the row shows
        // disabled.
        if (quick_->CanLoad && quick_->CanLoad())
            row("Quick load", [this] { CloseAndRun(quick_->Load); });
        else
            Items.AddDisabled("Quick load");
    }
    row("Options", [this] {
        InOptions = true;
        // The callback passed to the options page rebuilds the main page, which also clears
        // InOptions.
        Items.ShowOptions([this] { ShowMain(); });
    });
    // Result is only set here; the menu stays open, and the owner sees the value from Update.
    row("Main menu", [this] { Result = 2; });
    row("Quit", [this] { Result = 1; });
    Items.Print();
    // The hint goes to standard output as well as being drawn.
    std::cout << "Hint: " << KeysHint(Ui.Input) << '\n';
}

void PauseMenu::CloseAndRun(const std::function<void()>& action) {
    // The callback lives in the record, not in the rows that Clear drops.
    Items.Clear();
    Open = false;
    // An empty callback just closes the menu.
    if (action) action();
}

int PauseMenu::Update(float dt) {
    Ui.View.Layout(ScreenView::Fit::Whole);
    // Back closes the menu here only when the widget has no back action of its own, returning the
    // current Result unchanged.
    if (!Items.BackAction && Ui.Input.MenuPressed.contains(Engine::MenuKey::Back)) {
        Items.Clear();
        Open = false;
        return Result;
    }
    Items.Update(dt);

    Engine::Render::Renderer& renderer = Ui.Renderer;
    Engine::Render::Material material;
    material.FrameCount = 1;
    material.Pass = Engine::Render::Pass::Overlay;
    material.Colour = Shade;
    // The shade spans the canvas width at aspect ratio x 360, e.g. 640 units at 16:9 or 480 at
    // 4:3, over the full 360 height.
    renderer.AddQuad({0, 0, renderer.AspectRatio() * PictureHeight, PictureHeight}, {0, 0}, {0, 0}, material);

    Items.Draw();
    DrawHint();
    return Result;
}

void PauseMenu::Resume() {
    Items.Clear();
    Open = false;
}

std::string PauseMenu::KeysHint(const Engine::Input& input) {
    return "Quick save: " + input.Describe(Engine::Key::QuickSave) +
           "   Quick load: " + input.Describe(Engine::Key::QuickLoad);
}

void PauseMenu::DrawHint() {
    if (InOptions || Ui.Window.Touch() != nullptr) return;
    const std::string bytes = Engine::ToAscii(KeysHint(Ui.Input));
    const Hud::FontView& font = *Fonts.Small;
    const auto width = static_cast<float>(font.Font.Width(bytes));
    // Centres the hint in 600 units and rounds to a whole unit: a 201-wide hint gives (600 - 201)
    // / 2 = 199.5, which becomes 200 under round-half-even.
    const float x = Engine::RoundHalfEven((PictureWidth - width) * 0.5f);
    const ScreenView& view = Ui.View;
    // Picture units map to the screen as offset plus units x scale.
    font.Draw(bytes, view.Offset.X + x * view.Scale, view.Offset.Y + HintBaseline * view.Scale, view.Scale, 1.0f);
}

} // namespace Qel::Game::Menu
