#pragma once
// The export of the game's assets into a folder tree of standard files. The export arrives
// with its own work; until then Run writes nothing and says so.
#include <filesystem>
#include <string>

#include "formats/QelData.h"

namespace Qel::Game::Mods {

class AssetExport {
public:
    // The summary line of what was written.
    static std::string Run(const Formats::QelData& data, const std::filesystem::path& folder) {
        (void)data;
        (void)folder;
        return "nothing exported yet";
    }
};

} // namespace Qel::Game::Mods
