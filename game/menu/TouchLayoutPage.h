#pragma once
// The touch-layout editor's page inside the menu widget, which hands it each frame's input and
// drawing while it is open. The editor arrives with its own work; until then the page draws
// nothing and holds only its way back: Back (or Accept) runs the back callback.
#include <functional>
#include <utility>

#include "engine/platform/Input.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Hud {
class TouchView;
}

namespace Qel::Game::Menu {

class TouchLayoutPage {
public:
    TouchLayoutPage() = default;
    TouchLayoutPage(Menu::Ui& ui, Hud::TouchView& view, std::function<void()> back)
        : ui_(&ui), view_(&view), back_(std::move(back)) {}

    void Update() {
        if (!ui_ || !back_) return;
        const auto& pressed = ui_->Input.MenuPressed;
        if (!pressed.contains(Engine::MenuKey::Back) && !pressed.contains(Engine::MenuKey::Accept)) return;
        const std::function<void()> back = back_; // the callback may close this page
        back();
    }
    void Draw() {}
    void DrawLook() {}

private:
    Menu::Ui* ui_ = nullptr;
    Hud::TouchView* view_ = nullptr;
    std::function<void()> back_;
};

} // namespace Qel::Game::Menu
