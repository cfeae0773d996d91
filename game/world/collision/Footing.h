#pragma once
// How the collision treats the solid boxes of an object: walked against (Wall), stood on
// from above by its box tops (Platform), or stood on through its surface (Floor).
#include <cstdint>

namespace Qel::Game::Collision::Solids {

enum class Footing : std::int32_t {
    Wall = 0,
    Platform = 1,
    Floor = 2,
};

} // namespace Qel::Game::Collision::Solids
