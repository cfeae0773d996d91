#pragma once
// The mode of the between-level screen: the whole statistics sequence, or the briefing alone.
namespace Qel::Game::Menu {

enum class StatsPages { Sequence = 0, BriefingOnly = 1 };

} // namespace Qel::Game::Menu
