#pragma once
// The snowboard ride: the board the player character stands on and steers downhill.
namespace Qel::Game::Scripts {

class Snowboard {};

} // namespace Qel::Game::Scripts
