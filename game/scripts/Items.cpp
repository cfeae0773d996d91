#include "game/scripts/Items.h"

namespace Qel::Game::Scripts {

void Items::UseItem() {
    (void)runtime_;
    (void)sprites_;
}

bool Items::CanUse(Player::Inventory::Item) const {
    return true;
}

void Items::TriggerBomb() {}

void Items::UpdateTwisters() {}

} // namespace Qel::Game::Scripts
