#include "game/flow/LevelFlow.h"

#include <algorithm>

namespace Qel::Game::Flow {

std::int32_t LevelFlow::Next(std::int32_t level) {
    const std::int32_t i = PlaceOf(level);
    const std::int32_t last = static_cast<std::int32_t>(Order.size()) - 1;
    return Order[static_cast<std::size_t>(std::clamp(i + 1, 0, last))];
}

LevelFlow::After LevelFlow::AfterLevel(std::int32_t level, GameOver gameOver) {
    const std::int32_t i = PlaceOf(level);
    if (gameOver == GameOver::Yes || i < 0 || i >= 5) return After::Menu;
    return i < 4 ? After::Statistics : After::LastLevel;
}

std::string LevelFlow::SaveName(std::int32_t level) {
    return std::to_string(PlaceOf(level) + 1);
}

std::string_view ToString(LevelFlow::After after) {
    switch (after) {
    case LevelFlow::After::Menu: return "Menu";
    case LevelFlow::After::Statistics: return "Statistics";
    case LevelFlow::After::LastLevel: return "LastLevel";
    }
    return {};
}

} // namespace Qel::Game::Flow
