#pragma once
// The mods' replacement model parts for one loaded level: a swap for every model that some
// enabled mod replaces, keyed by the model object itself.
#include <string>
#include <unordered_map>
#include <vector>

#include "game/tools/mods/ModelSwap.h"

namespace Qel::Formats {
class Model;
}

namespace Qel::Game::Mods {

class ModModels {
public:
    std::unordered_map<const Formats::Model*, ModelSwap> Swaps;
    // The names of the replaced models, each once, in order of loading.
    std::vector<std::string> Names;
};

} // namespace Qel::Game::Mods
