#pragma once
// What the fall (or the stream before the last level) hands to the next level: the player
// character's health and the pickups collected.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Format.h"

namespace Qel::Game::Flow {

struct FallCarry {
    std::int32_t Health = 0;
    std::vector<std::string> Pickups{};

    bool operator==(const FallCarry&) const = default;
    std::string ToString() const {
        return Engine::Cat("FallCarry { Health = ", Health, ", Pickups = ", Engine::ListText(Pickups), " }");
    }
};

} // namespace Qel::Game::Flow
