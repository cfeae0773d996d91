#pragma once
// The installed mods of the user folder's "mods" folder: one file source per mod folder or
// zip archive, each mod's "mod.txt", the mods in priority order, and which of them the
// settings switch on ("mod." + folder name; a mod without a switch is on).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "engine/core/Text.h"
#include "game/tools/mods/ModFiles.h"
#include "game/tools/mods/ModInfo.h"

namespace Qel::Game::Flow {
class Settings;
}

namespace Qel::Game::Mods {

class ModCatalog {
public:
    // Folder name (ignoring case) to the mod's files, in the order found.
    using SourceMap = Engine::OrderedMap<std::string, std::shared_ptr<ModFiles>, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq>;

    // The mods of the folder: every sub-folder and ".zip" file whose name does not begin with
    // "."; a folder wins over a zip of the same name. Empty when the folder does not exist.
    static ModCatalog Scan(const std::filesystem::path& folder);
    // Adds the zip mods of the folder to the sources found so far, in ordinal order of their
    // paths; a name already taken is skipped with a "the folder wins" line.
    static void AddZips(const std::filesystem::path& folder, SourceMap& sources);

    // The mods whose switch is not Off, in catalog order.
    std::vector<ModInfo> Enabled(const Flow::Settings& settings) const;
    // The file sources of Enabled, in the same order (highest priority first).
    std::vector<std::shared_ptr<ModFiles>> Files(const Flow::Settings& settings) const;
    // Closes every source (open zip archives are closed).
    void Close();
    // Switches on the mods named (ignoring case) and off every other mod of the catalog;
    // names that match no mod are not written.
    void Only(Flow::Settings& settings, const std::vector<std::string>& names) const;

    SourceMap Sources;         // one file source per mod
    std::vector<ModInfo> Mods; // every mod of Sources: priority descending, then folder name
                               // ascending (ordinal, ignoring case)
};

} // namespace Qel::Game::Mods
