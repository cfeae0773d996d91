#include "game/flow/ScreenFactories.h"

#include "game/menu/EndMovie.h"

namespace Qel::Game::Flow {

ScreenFactories ScreenFactories::Standard() {
    ScreenFactories factories;
    factories.EndMovie = [](Menu::Ui& ui) -> Screen { return std::make_unique<Menu::EndMovie>(ui); };
    return factories;
}

} // namespace Qel::Game::Flow
