#include "game/tools/OverlayText.h"

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"

namespace Qel::Game::Tools {

std::vector<std::string> OverlayText::Level(const Placement& where, int objects, std::string_view word) {
    using Engine::FormatFixed;
    return {
        Engine::Cat("Vuzo ", FormatFixed(where.Position.X, 2), " ", FormatFixed(where.Position.Y, 2), " ",
                    FormatFixed(where.Position.Z, 2), " yaw ", FormatFixed(where.Yaw, 0), " ", word),
        Engine::Cat("level ", where.Level, " arena ", where.Arena, ", objects ", objects),
    };
}

} // namespace Qel::Game::Tools
