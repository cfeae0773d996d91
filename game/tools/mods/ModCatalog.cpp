#include "game/tools/mods/ModCatalog.h"

namespace Qel::Game::Mods {

std::vector<ModInfo> ModCatalog::Enabled(const Flow::Settings&) const {
    return {};
}

std::vector<std::shared_ptr<ModFiles>> ModCatalog::Files(const Flow::Settings&) const {
    return {};
}

} // namespace Qel::Game::Mods
