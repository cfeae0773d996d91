#pragma once
// The mods' replacement model parts for one loaded level: a swap for every model that some
// enabled mod replaces, keyed by the model object itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/tools/mods/ModelSwap.h"

namespace Qel::Formats {
class Model;
}

namespace Qel::Game::Mods {

class ModFiles;

class ModModels {
public:
    // The swaps of the level's models that the enabled mods replace; none while no mod is
    // indexed.
    static std::optional<ModModels> Load(const std::vector<std::shared_ptr<ModFiles>>& files, std::int32_t level,
                                         const std::vector<const Formats::Model*>& models);

    std::unordered_map<const Formats::Model*, ModelSwap> Swaps;
    // The names of the replaced models, each once, in order of loading.
    std::vector<std::string> Names;
};

inline std::optional<ModModels> ModModels::Load(const std::vector<std::shared_ptr<ModFiles>>&, std::int32_t,
                                               const std::vector<const Formats::Model*>&) {
    return std::nullopt;
}

} // namespace Qel::Game::Mods
