#pragma once
// The game's difficulty: the "difficulty" setting, the player's damage and pickups, and the
// index of the fall's and the stream's per-difficulty tables.
namespace Qel::Game::Flow {

enum class Difficulty { Easy = 0, Normal = 1, Hard = 2 };

// The difficulty clamped to Easy..Hard: what every table indexed by difficulty reads.
constexpr Difficulty DifficultyOf(Difficulty d) {
    int v = static_cast<int>(d);
    return v < 0 ? Difficulty::Easy : v > 2 ? Difficulty::Hard : d;
}

} // namespace Qel::Game::Flow
