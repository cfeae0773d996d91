#include "game/scripts/SniperRounds.h"

namespace Qel::Game::Scripts {

void SniperRounds::Update(float) {
    (void)runtime_;
}

} // namespace Qel::Game::Scripts
