// The options pages of the menu widget.
#include "game/menu/MenuItems.h"

#include <utility>

namespace Qel::Game::Menu {

// The options list comes with the options pages; until then it holds only its "Back" row.
void MenuItems::ShowOptions(Callback back) {
    ClearPage();
    EndPage(std::move(back));
}

} // namespace Qel::Game::Menu
