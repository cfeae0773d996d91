#pragma once
// Collision against the boxes of script objects: the Solid records that the script runtime
// builds from its objects' posed parts, a box walked against them, the highest surface under
// a point, and the objects that touch a box. The solids are only read; nothing allocates
// except the owners list of Touching when it has to grow (and then its table of owners seen).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Box.h"
#include "game/world/collision/Footing.h"

namespace Qel::Game::Objects {
class QelObject;
} // namespace Qel::Game::Objects

namespace Qel::Game::Collision {

namespace Solids {

inline const char* FootingName(Footing footing) {
    switch (footing) {
    case Footing::Wall:
        return "Wall";
    case Footing::Platform:
        return "Platform";
    case Footing::Floor:
        return "Floor";
    }
    return "?";
}

} // namespace Solids

// One solid box: a world-space box around one model part of its owner, and how it is stood on.
struct Solid {
    Formats::Box Box;
    Objects::QelObject* Owner = nullptr;
    Solids::Footing Footing = Solids::Footing::Wall;
    std::int32_t Part = 0;

    bool operator==(const Solid&) const = default;
    // "Solid { Box = Box { ... }, Owner = <type name or null>, Footing = Wall, Part = 0 }"
    std::string ToString() const;
};

namespace Solids {

// Where a segment enters a box in x and y: the fraction along it and the axis (0 x, 1 y).
struct Entering {
    float Fraction = 0;
    int Axis = 0;
    bool operator==(const Entering&) const = default;
};

// The surface found under a point: its owner and height (z).
struct Support {
    Objects::QelObject* Owner = nullptr;
    float Height = 0;
    bool operator==(const Support&) const = default;
};

// Where the segment from a to b enters the box from min to max, in x and y only; none when
// it does not.
std::optional<Entering> Entry(Engine::Vector3 a, Engine::Vector3 b, Engine::Vector3 min, Engine::Vector3 max);

// A box of the given half extents moving from centre `start` to centre `end` against the
// solids (Floor footings never block): none when it runs into none, else where its centre
// should stop, 0.01 short of the face it ran into of the first box and keeping the rest of
// the move along that face.
std::optional<Engine::Vector3> Walk(Engine::Vector3 start, Engine::Vector3 end, Engine::Vector3 halfExtents,
                                    std::span<const Solid> solids);

// The highest surface under the point, from 3 above it down to the lower of the limit and 3
// below it (Wall footings never count): an owner with a model answers through its surface,
// any other solid by its box top. Of equal heights the first wins.
std::optional<Support> Platform(Engine::Vector3 point, float lowerLimit, std::span<const Solid> solids);

// Adds to the list, once each, the owners of the solids whose box grown by the half extents
// and 0.02 contains the centre.
void Touching(Engine::Vector3 centre, Engine::Vector3 halfExtents, std::span<const Solid> solids,
              std::vector<Objects::QelObject*>& owners);

} // namespace Solids

} // namespace Qel::Game::Collision
