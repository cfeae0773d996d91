// The control binding pages on the menu widget: Keyboard & mouse and Gamepad. Their rows come
// with the binding capture; until then each page holds only "Back".
#include <utility>

#include "game/menu/MenuItems.h"

namespace Qel::Game::Menu {

void MenuItems::ShowControls(Callback back) {
    ClearPage();
    EndPage(std::move(back));
}

void MenuItems::ShowGamepad(Callback back) {
    ClearPage();
    EndPage(std::move(back));
}

} // namespace Qel::Game::Menu
