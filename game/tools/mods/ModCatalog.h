#pragma once
// The installed mods of the user folder's "mods" folder and which of them the settings switch
// on. No folder is scanned yet: Scan gives an empty catalog.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "engine/core/Text.h"
#include "game/tools/mods/ModInfo.h"

namespace Qel::Game::Flow {
class Settings;
}

namespace Qel::Game::Mods {

// One mod's file source (a folder or a zip archive).
class ModFiles;

class ModCatalog {
public:
    using SourceMap =
        Engine::OrderedMap<std::string, std::shared_ptr<ModFiles>, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq>;

    // The catalog of the mods folder; empty when the folder does not exist.
    static ModCatalog Scan(const std::filesystem::path& folder);

    // The mods whose switch is not Off, in catalog order.
    std::vector<ModInfo> Enabled(const Flow::Settings& settings) const;
    // The file sources of Enabled, in the same order (highest priority first).
    std::vector<std::shared_ptr<ModFiles>> Files(const Flow::Settings& settings) const;
    // Lets go of what the mods' sources hold open.
    void Close();

    SourceMap Sources;          // one file source per mod, by folder name (ignoring case)
    std::vector<ModInfo> Mods;  // every mod of Sources in catalog order
};

} // namespace Qel::Game::Mods
