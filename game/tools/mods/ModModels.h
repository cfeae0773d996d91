#pragma once
// The mods' replacement model parts for one loaded level: a swap for every model that some
// enabled mod replaces, keyed by the model object itself.
//
// A mod's "models/" MODEL ".glb" replaces parts of the model MODEL in every level, and
// "models/LEVEL" n "/" MODEL ".glb" in level n only, taking precedence; files in other
// sub-folders are not used.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "engine/core/Text.h"
#include "game/tools/mods/ModFiles.h"
#include "game/tools/mods/ModelSwap.h"

namespace Qel::Formats {
class Model;
}

namespace Qel::Game::Mods {

class ModModels {
public:
    // Model name (ignoring case) to the file that replaces its parts.
    using FileMap = Engine::OrderedMap<std::string, ModFile, Engine::IgnoreCaseHash, Engine::IgnoreCaseEq>;

    // The swaps of the level's models (each model object once) that the enabled mods, in
    // catalog order, replace: the first mod with a file for a model's name gives its swap, or
    // none when that file cannot be used.
    static std::optional<ModModels> Load(const std::vector<std::shared_ptr<ModFiles>>& files, std::int32_t level,
                                         const std::vector<const Formats::Model*>& models);
    // The mod's ".glb" files of the level's folder, then of the folder "models", by name
    // without the extension; the first file of a name stays.
    static FileMap Files(const std::shared_ptr<ModFiles>& mod, std::int32_t level);
    // The swap that the file gives the model, or none. A file that cannot be read or parsed is
    // said in one "Mod model " line, and so are its meshes that match no part.
    static std::optional<ModelSwap> Read(const ModFile& file, const Formats::Model& model);

    std::unordered_map<const Formats::Model*, ModelSwap> Swaps;
    // The names of the replaced models, each once, in order of loading.
    std::vector<std::string> Names;
};

} // namespace Qel::Game::Mods
