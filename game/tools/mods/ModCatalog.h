#pragma once
// The installed mods of the user folder's "mods" folder and which of them the settings switch
// on. No mod is scanned yet: the catalog is empty.
#include <memory>
#include <vector>

#include "game/tools/mods/ModInfo.h"

namespace Qel::Game::Flow {
class Settings;
}

namespace Qel::Game::Mods {

// One mod's file source (a folder or a zip archive).
class ModFiles;

class ModCatalog {
public:
    // The mods whose switch is not Off, in catalog order.
    std::vector<ModInfo> Enabled(const Flow::Settings& settings) const;
    // The file sources of Enabled, in the same order (highest priority first).
    std::vector<std::shared_ptr<ModFiles>> Files(const Flow::Settings& settings) const;
};

} // namespace Qel::Game::Mods
