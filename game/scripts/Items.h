#pragma once
// The player's usable items as the level runs them. So far it holds the live twisters of the
// tornado item, which the effects view draws.
#include <memory>
#include <vector>

#include "game/scripts/Twister.h"

namespace Qel::Game::Scripts {

class Items {
public:
    // The live twisters, in the order they were made.
    std::vector<std::unique_ptr<Twister>> Twisters;
};

} // namespace Qel::Game::Scripts
