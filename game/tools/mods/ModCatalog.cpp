#include "game/tools/mods/ModCatalog.h"

#include "game/flow/Settings.h"
#include "game/tools/mods/ModFiles.h"

namespace Qel::Game::Mods {

ModCatalog ModCatalog::Scan(const std::filesystem::path&) {
    return {};
}

std::vector<ModInfo> ModCatalog::Enabled(const Flow::Settings& settings) const {
    std::vector<ModInfo> on;
    for (const ModInfo& mod : Mods) {
        const ModState* state = settings.mod.find(mod.Folder);
        if (!state || *state != ModState::Off) on.push_back(mod);
    }
    return on;
}

std::vector<std::shared_ptr<ModFiles>> ModCatalog::Files(const Flow::Settings& settings) const {
    std::vector<std::shared_ptr<ModFiles>> files;
    for (const ModInfo& mod : Enabled(settings))
        if (const auto* source = Sources.find(mod.Folder)) files.push_back(*source);
    return files;
}

void ModCatalog::Close() {}

} // namespace Qel::Game::Mods
