#include "game/scripts/EndLevel.h"

#include "formats/Arena.h"

namespace Qel::Game::Scripts {

const std::string& EndLevel::Arena() const {
    static const std::string none;
    return TornArena ? TornArena->Name : none;
}

void EndLevel::Update(float) {}

} // namespace Qel::Game::Scripts
