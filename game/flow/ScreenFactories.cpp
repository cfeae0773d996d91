/*
 * Fills ScreenFactories with lambdas that build the game's concrete screens from the same
 * arguments each builder receives. Two more lambdas read results back from a finished screen by
 * checking its dynamic type: a Viewer yields its script statistics and player health, a
 * StreamScreen yields its flight's health, and any other screen yields nothing.
 */
#include "game/flow/ScreenFactories.h"

#include "game/flow/FallScreen.h"
#include "game/flow/SavePromptScreen.h"
#include "game/flow/StreamScreen.h"
#include "game/menu/EndMovie.h"
#include "game/menu/MainMenu.h"
#include "game/menu/StatsScreen.h"
#include "game/play/Viewer.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Flow {

ScreenFactories ScreenFactories::Standard() {
    ScreenFactories factories;
    factories.MainMenu = [](Menu::Ui& ui, GameState& state, SaveGames& saves, MenuPage page) -> Screen {
        return std::make_unique<Menu::MainMenu>(ui, state, saves, page);
    };
    factories.EndMovie = [](Menu::Ui& ui) -> Screen { return std::make_unique<Menu::EndMovie>(ui); };
    factories.StatsScreen = [](Menu::Ui& ui, GameState& state, SaveGames& saves, Menu::StatsPages pages,
                               std::optional<std::int32_t> firstPhase) -> Screen {
        std::optional<Menu::StatsScreen::Phase> first;
        // The number is cast to StatsScreen::Phase as it stands; an absent number leaves first
        // empty.
        if (firstPhase) first = static_cast<Menu::StatsScreen::Phase>(*firstPhase);
        return std::make_unique<Menu::StatsScreen>(ui, state, saves, pages, first);
    };
    factories.FallScreen = [](Menu::Ui& ui, GameState& state, const Play::ViewerOptions& options) -> Screen {
        return std::make_unique<Flow::FallScreen>(ui, state, options);
    };
    factories.SavePromptScreen = [](Menu::Ui& ui, SaveGames& saves, SaveGame save, const std::string& name) -> Screen {
        return std::make_unique<Flow::SavePromptScreen>(ui, saves, std::move(save), name);
    };
    factories.Viewer = [](Menu::Ui& ui, const Play::ViewerOptions& options, GameState& state,
                          LoadProgress& progress) -> Screen {
        return std::make_unique<Play::Viewer>(ui, options, state, progress);
    };
    factories.LevelOf = [](const IScreen& screen) -> std::optional<LevelResult> {
        // dynamic_cast gives null for any screen that is not a Viewer, which becomes "no result".
        const auto* viewer = dynamic_cast<const Play::Viewer*>(&screen);
        if (!viewer) return std::nullopt;
        // A viewer without a runtime or without Vuzo leaves that field at its default, so Health
        // stays 100.
        LevelResult result;
        if (viewer->Runtime) result.Stats = viewer->Runtime->Stats;
        if (viewer->Vuzo) result.Health = viewer->Vuzo->Health;
        return result;
    };
    factories.StreamScreen = [](Menu::Ui& ui, std::int32_t level, std::int32_t health, WatcomRandom random) -> Screen {
        return std::make_unique<Flow::StreamScreen>(ui, level, health, random);
    };
    factories.StreamHealthOf = [](const IScreen& screen) -> std::optional<std::int32_t> {
        // Only a StreamScreen has a flight; every other screen gives no health.
        const auto* stream = dynamic_cast<const Flow::StreamScreen*>(&screen);
        if (!stream) return std::nullopt;
        return stream->Flight.Health;
    };
    return factories;
}

} // namespace Qel::Game::Flow
