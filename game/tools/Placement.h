#pragma once
// Where the player character is: the level, the arena, the position and the yaw.
#include <cstdint>
#include <string>

#include "engine/core/Format.h"
#include "engine/core/Math.h"
#include "formats/BspNode.h"

namespace Qel::Game::Tools {

struct Placement {
    std::int32_t Level = 0;
    std::string Arena{};
    Engine::Vector3 Position{};
    float Yaw = 0; // degrees

    bool operator==(const Placement& o) const {
        return Level == o.Level && Arena == o.Arena && Position == o.Position && Engine::FloatEq(Yaw, o.Yaw);
    }
    std::string ToString() const {
        return Engine::Cat("Placement { Level = ", Level, ", Arena = ", Arena,
                           ", Position = ", Formats::VectorText(Position), ", Yaw = ", Yaw, " }");
    }
};

} // namespace Qel::Game::Tools
