#include "game/scripts/Rides.h"

namespace Qel::Game::Scripts {

void Rides::Update() {
    (void)runtime_;
}

void Rides::Follow() {}

} // namespace Qel::Game::Scripts
