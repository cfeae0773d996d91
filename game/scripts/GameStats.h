#pragma once
// The statistics of one level: the chain gun's and the sniper rifle's shots and hits, head
// shots, the enemies spawned and killed, the global flags at the end of the level and the
// air strike's use. The level snapshot saves the fields under their names, in this order;
// the statistics screens show them once the level has been played.
#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/core/FieldTable.h"

namespace Qel::Game::Scripts {

#define QEL_GAME_STATS_FIELDS(X, R)      \
    X(std::int32_t, Shots, 0)           \
    X(std::int32_t, ShotHits, 0)        \
    X(std::int32_t, SniperShots, 0)     \
    X(std::int32_t, SniperHits, 0)      \
    X(std::int32_t, HeadShots, 0)       \
    X(std::int32_t, Enemies, 0)         \
    X(std::int32_t, Kills, 0)           \
    X(std::int32_t, TownFlags, 0)       \
    X(bool, StrikeUsed, false)

class GameStats {
public:
    QEL_FIELDS(GameStats, QEL_GAME_STATS_FIELDS)

    // The object types that count as enemies, compared exactly (callers upper-case first).
    static const std::unordered_set<std::string> EnemyTypes;
};

} // namespace Qel::Game::Scripts
