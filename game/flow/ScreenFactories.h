#pragma once
// The builders of the game's screens, one per kind. The game builds every screen through them,
// so tests can put fakes in their place; Standard gives the game's own screens.
#include <functional>
#include <memory>

#include "game/flow/IScreen.h"

namespace Qel::Game::Menu {
class Ui;
}

namespace Qel::Game::Flow {

struct ScreenFactories {
    using Screen = std::unique_ptr<IScreen>;

    // The end movies after the last level.
    std::function<Screen(Menu::Ui& ui)> EndMovie;

    static ScreenFactories Standard();
};

} // namespace Qel::Game::Flow
