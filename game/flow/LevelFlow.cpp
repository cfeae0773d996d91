/*
 * Answers the campaign's questions from each level's place in the play order, -1 for a level
 * outside it; the demo's levels are numbered from 960.
 */
#include "game/flow/LevelFlow.h"

#include <algorithm>

#include "formats/BetaDemo.h"

namespace Qel::Game::Flow {

namespace {

// The demo's levels are numbered from here.
constexpr std::int32_t DemoBase = 960;

} // namespace

std::int32_t LevelFlow::Next(std::int32_t level) {
    const std::int32_t i = PlaceOf(level);
    const std::int32_t last = static_cast<std::int32_t>(Order.size()) - 1;
    // The clamp turns place -1 into the first level and keeps the last place on itself.
    return Order[static_cast<std::size_t>(std::clamp(i + 1, 0, last))];
}

LevelFlow::After LevelFlow::AfterLevel(std::int32_t level, GameOver gameOver) {
    const std::int32_t i = PlaceOf(level);
    // Places 0-3 lead to the statistics and place 4 to the last level; place 5, -1 or game over
    // lead to the menu.
    if (gameOver == GameOver::Yes || i < 0 || i >= 5) return After::Menu;
    return i < 4 ? After::Statistics : After::LastLevel;
}

std::string LevelFlow::SaveName(std::int32_t level) {
    return std::to_string(PlaceOf(level) + 1);
}

bool LevelFlow::IsDemoLevel(std::int32_t level) {
    const auto& levels = Formats::BetaDemo::Levels;
    // Example: 963 is a demo level when 3 is in the demo's list; 960 and below never are.
    return level > DemoBase && std::find(levels.begin(), levels.end(), level - DemoBase) != levels.end();
}

std::vector<std::int32_t> LevelFlow::Levels() {
    std::vector<std::int32_t> levels(Order.begin(), Order.end());
    std::sort(levels.begin(), levels.end());
    // Appended after the sorted campaign levels, in the demo list's own order.
    for (int n : Formats::BetaDemo::Levels) levels.push_back(DemoBase + n);
    return levels;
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
