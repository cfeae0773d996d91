#pragma once
// What a ray or a swept box hit in the level's worlds: where it stopped, the unit normal of
// the hit triangle (of the hit BSP node for a swept box; (0, 0, 1) for a degenerate triangle),
// the arena and the triangle's group (the top 8 bits of its flags word, 0 for none). The
// script runtime knows it as ScriptRuntime::RayHit; it lives in a header of its own so that
// the effects and the debris, which the runtime owns, can take rays too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Format.h"
#include "engine/core/Math.h"
#include "engine/core/Records.h"
#include "formats/BspNode.h"

namespace Qel::Game::Scripts {

struct RayHit {
    Engine::Vector3 Point;
    Engine::Vector3 Normal{0, 0, 1};
    std::string Arena;
    std::int32_t Group = 0;

    // Vectors compare as values (NaN equals NaN, +0 equals -0).
    bool operator==(const RayHit&) const = default;
    std::string ToString() const {
        return Engine::Cat("RayHit { Point = ", Formats::VectorText(Point), ", Normal = ", Formats::VectorText(Normal),
                           ", Arena = ", Arena, ", Group = ", Group, " }");
    }
};

} // namespace Qel::Game::Scripts

template <> struct std::hash<Qel::Game::Scripts::RayHit> {
    std::size_t operator()(const Qel::Game::Scripts::RayHit& h) const {
        return Qel::Engine::HashAll(h.Point.X, h.Point.Y, h.Point.Z, h.Normal.X, h.Normal.Y, h.Normal.Z, h.Arena,
                                    h.Group);
    }
};
