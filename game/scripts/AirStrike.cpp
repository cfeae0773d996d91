#include "game/scripts/AirStrike.h"

namespace Qel::Game::Scripts {

void AirStrike::Update(float) {
    (void)runtime_;
}

} // namespace Qel::Game::Scripts
