#pragma once
// The game's difficulty: the "difficulty" setting, the player's damage and pickups, and the
// index of the fall's and the stream's per-difficulty tables.
namespace Qel::Game::Flow {

enum class Difficulty { Easy = 0, Normal = 1, Hard = 2 };

} // namespace Qel::Game::Flow
