#pragma once
// Something the collision can stand on: it answers the height of its walkable surface along
// a segment (the collision asks along vertical segments, from above down).
#include <optional>

#include "engine/core/Math.h"

namespace Qel::Game::Collision {

class ISurface {
public:
    // The world height (z) of the point where the segment from `from` to `to` first meets
    // the given model part in its current pose, or none.
    virtual std::optional<float> Floor(int part, Engine::Vector3 from, Engine::Vector3 to) const = 0;

protected:
    ISurface() = default;
    ISurface(const ISurface&) = default;
    ISurface& operator=(const ISurface&) = default;
    ~ISurface() = default;
};

} // namespace Qel::Game::Collision
