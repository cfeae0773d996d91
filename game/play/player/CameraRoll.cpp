#include "game/play/player/CameraRoll.h"

namespace Qel::Game::Player {

void CameraRoll::Walk(float, float, float) {}
void CameraRoll::Follow(float, float) {}
void CameraRoll::Settle(float) {}

} // namespace Qel::Game::Player
