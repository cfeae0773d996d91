/*
 * Holds the enemy type names, looked up by exact, case-sensitive match, so a name in another case
 * or with padding is not found.
 */
#include "game/scripts/GameStats.h"

namespace Qel::Game::Scripts {

const std::unordered_set<std::string> GameStats::EnemyTypes = {
    "XB",   "XB1",     "XB2",  "XB3",     "XBSHARK", "XBSHIP", "XBT",    "XC",    "XCARGO", "XD",    "XD6GUN",
    "XE",   "XEARTH",  "XF",   "XFORK",   "XG",      "XG_BOMB1", "XGEN", "XGHTARG", "XGSNOW", "XGSMOKE", "XG_MISS",
    "XGTARG", "XGUNTA", "XM3", "XMART",   "XPER",    "XS",     "XT",     "XTANK", "XTGUN",  "XTUR",  "XU",
};

} // namespace Qel::Game::Scripts
