#pragma once
// The campaign order of the six levels and what follows the end of each.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Flow {

// Whether a level ended with game over, as the level's runtime says.
using GameOver = Scripts::ScriptRuntime::GameOver;

class LevelFlow {
public:
    // What follows a level: the main menu, the statistics sequence, or the last level.
    enum class After { Menu = 0, Statistics = 1, LastLevel = 2 };

    // The level numbers in the order the campaign plays them.
    static constexpr const std::array<std::int32_t, 6>& Order = Scripts::ScriptRuntime::PlayOrder;

    // The level's place in the order, -1 outside it.
    static constexpr std::int32_t PlaceOf(std::int32_t level) { return Scripts::ScriptRuntime::PlaceInOrder(level); }

    // The next level of the order; the last level gives itself, a level outside the order the
    // first level.
    static std::int32_t Next(std::int32_t level);
    // The menu after game over, after the last level and after a level outside the order; the
    // statistics after the first four; the last level after the fifth.
    static After AfterLevel(std::int32_t level, GameOver gameOver);
    // The level's place in the order counted from 1 as text, "0" outside it.
    static std::string SaveName(std::int32_t level);

    // Whether the level is one of the 1996 demo's as the game numbers them (960 + the demo's
    // own number).
    static bool IsDemoLevel(std::int32_t level);
    // Every level the game can play: the campaign's in increasing order, then the demo's.
    static std::vector<std::int32_t> Levels();
};

std::string_view ToString(LevelFlow::After after);

} // namespace Qel::Game::Flow
