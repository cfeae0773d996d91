#pragma once
// The builders of the game's screens, one per kind. The game builds every screen through them,
// so tests can put fakes in their place; Standard gives the game's own screens. A kind without
// a builder is reported by the game, which then ends its loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/flow/IScreen.h"
#include "game/flow/SaveGame.h"
#include "game/flow/WatcomRandom.h"
#include "game/menu/StatsPages.h"
#include "game/scripts/GameStats.h"

namespace Qel::Game::Menu {
class Ui;
}
namespace Qel::Game::Play {
struct ViewerOptions;
}

namespace Qel::Game::Flow {

class GameState;
class LoadProgress;
class SaveGames;
enum class MenuPage;

struct ScreenFactories {
    using Screen = std::unique_ptr<IScreen>;

    // What a level play screen leaves behind when its level ends.
    struct LevelResult {
        Scripts::GameStats Stats;       // of its script runtime
        std::int32_t Health = 100;      // of its player character
    };

    // The title screen, opened on the page.
    std::function<Screen(Menu::Ui& ui, GameState& state, SaveGames& saves, MenuPage page)> MainMenu;
    // The between-level screen: the briefing alone, or the statistics sequence from a first
    // phase (a phase number: 1 score, 2 intermission, 3 briefing, 4 debriefing).
    std::function<Screen(Menu::Ui& ui, GameState& state, SaveGames& saves, Menu::StatsPages pages,
                         std::optional<std::int32_t> firstPhase)>
        StatsScreen;
    // The fall into the campaign's level.
    std::function<Screen(Menu::Ui& ui, GameState& state, const Play::ViewerOptions& options)> FallScreen;
    // The stream after a level, starting with the health.
    std::function<Screen(Menu::Ui& ui, std::int32_t level, std::int32_t health, WatcomRandom random)> StreamScreen;
    // The end movies after the last level.
    std::function<Screen(Menu::Ui& ui)> EndMovie;
    // The save prompt before the last level.
    std::function<Screen(Menu::Ui& ui, SaveGames& saves, SaveGame save, const std::string& name)> SavePromptScreen;
    // The level play screen; it loads the level in the builder, reporting to the progress.
    std::function<Screen(Menu::Ui& ui, const Play::ViewerOptions& options, GameState& state, LoadProgress& progress)>
        Viewer;

    // The statistics and the player's health of a level play screen; none for another screen.
    std::function<std::optional<LevelResult>(const IScreen& screen)> LevelOf;
    // The flight's health of a stream screen; none for another screen.
    std::function<std::optional<std::int32_t>(const IScreen& screen)> StreamHealthOf;

    static ScreenFactories Standard();
};

} // namespace Qel::Game::Flow
