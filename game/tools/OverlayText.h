#pragma once
// The lines of the developer overlay.
#include <string>
#include <string_view>
#include <vector>

#include "game/tools/Placement.h"

namespace Qel::Game::Tools {

class OverlayText {
public:
    // The level play screen's two status lines: "Vuzo x y z yaw a word" (positions "0.00",
    // the yaw "0") and "level n arena name, objects k".
    static std::vector<std::string> Level(const Placement& where, int objects, std::string_view word);
};

} // namespace Qel::Game::Tools
