#include "game/menu/PauseMenu.h"

#include "engine/platform/Input.h"
#include "game/menu/Ui.h"

namespace Qel::Game::Menu {

int PauseMenu::Update(float) {
    if (!InOptions && ui_->Input.MenuPressed.contains(Engine::MenuKey::Back)) {
        Open = false;
        return Result;
    }
    return Result;
}

} // namespace Qel::Game::Menu
