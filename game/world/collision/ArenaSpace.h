#pragma once
// The level as the collision sees it: every arena with a world, wrapped in a Bsp and kept with
// the box around its vertices in ascending order of box volume, and the arenas that the
// script runtime declares solid for the moment. Moves are given by feet positions; the box is
// centred half its height plus a lift above the feet.
//
// The working lists are kept in the object and refilled by each query, so queries must not
// overlap; none of them allocates. The arenas added must outlive the space.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Arena.h"
#include "formats/BspNode.h"
#include "game/world/collision/Bsp.h"
#include "game/world/collision/Solids.h"

namespace Qel::Game::Collision {

class ArenaSpace {
public:
    // The box a move carries.
    enum class Motion : std::int32_t {
        Ground = 0,
        Air = 1,
    };
    struct Shape {
        Engine::Vector3 HalfSize;
        float Lift = 0; // how far the box's bottom lies above the feet
    };
    static constexpr Shape GroundBox{{0.6f, 0.6f, 2.5f}, 0.5f};
    static constexpr Shape AirBox{{0.4f, 0.4f, 2.5f}, 0.01f};
    static constexpr const Shape& BoxOf(Motion motion) { return motion == Motion::Air ? AirBox : GroundBox; }
    // An arena's box contains a point when the point lies within it grown by this much.
    static constexpr float Margin = 2.0f;

    // What a move did: the arena that stopped the box (none when nothing did), the triangle
    // and node (-1 for none) and the feet position where it ends.
    struct Result {
        Collision::Bsp* Bsp = nullptr;
        std::int32_t Triangle = -1;
        std::int32_t Node = -1;
        Engine::Vector3 End;

        // The plane of the node that stopped the move; (0, 0, 1) when nothing did.
        Engine::Vector3 Normal() const;
        bool operator==(const Result&) const = default;
    };

    // A floor crossing: the arena, the triangle and the crossing point.
    struct Surface {
        Collision::Bsp* Bsp = nullptr;
        std::int32_t Triangle = -1;
        Engine::Vector3 Point;
        bool operator==(const Surface&) const = default;
    };

    // Where a box swept for a line of sight stopped, and the node that stopped it.
    struct SightStop {
        Engine::Vector3 Point;
        Formats::BspNode Node;
        bool operator==(const SightStop&) const = default;
    };

    ArenaSpace() = default;
    ArenaSpace(const ArenaSpace&) = delete;
    ArenaSpace& operator=(const ArenaSpace&) = delete;
    ArenaSpace(ArenaSpace&&) = default;
    ArenaSpace& operator=(ArenaSpace&&) = default;

    // Adds an arena after the last one of no greater box volume. An arena without vertices,
    // or one already added (the same object), is ignored.
    void Add(const Formats::Arena& arena);
    // The arenas that moves, floor crossings, lines of sight and Bottom use instead of those
    // around their points: for each name, the first arena (in volume order) of exactly that
    // name; unknown names are skipped. An empty list ends the override.
    void SetSolid(std::span<const std::string> names);

    // Appends to the list, in volume order, every arena whose box contains the point and
    // that the list does not hold yet.
    void AddAt(Engine::Vector3 point, std::vector<Bsp*>& list) const;
    // The smallest arena whose box contains the point; none when there is none.
    Bsp* First(Engine::Vector3 point) const;
    // The first arena of the solid override; none while there is no override.
    Bsp* FirstSolid() const { return solid_.empty() ? nullptr : solid_.front(); }

    // The box of the motion moved from the feet by delta through the arenas around the start
    // and the end (or the override): slides in the first of them, straight sweeps in the rest.
    Result Move(Engine::Vector3 feet, Engine::Vector3 delta, Motion motion, float slideThreshold);
    // The same, then against the object boxes: they stop horizontal motion only.
    Result Move(Engine::Vector3 feet, Engine::Vector3 delta, Motion motion, float slideThreshold,
                std::span<const Solid> solids);

    // How far an Air box standing at the feet must rise to rest on the floor plane that
    // stopped the move; 0 for a free move or a plane steeper than 60 degrees.
    static float Sunk(const Result& result, Engine::Vector3 feet);
    // Adds to the list the owners of the solids that the Ground box at the feet touches.
    static void Touching(Engine::Vector3 feet, std::span<const Solid> solids,
                         std::vector<Objects::QelObject*>& owners);

    // Of the floor crossings of the segment in the arenas around its ends, the one nearest to
    // its start; none when there is none. The override is not used.
    std::optional<Engine::Vector3> Floor(Engine::Vector3 from, Engine::Vector3 to);
    // The first floor crossing of the segment in the arenas around its start (or the override).
    std::optional<Surface> FloorCrossing(Engine::Vector3 from, Engine::Vector3 to);
    // Where a box of the half extents swept from `from` to `to` without sliding first stops
    // in the arenas around `from` (or the override); none when nothing stops it.
    std::optional<SightStop> Sight(Engine::Vector3 from, Engine::Vector3 to, Engine::Vector3 halfExtents);
    // The lowest box bottom of the arenas around the point, always counting the override's
    // first arena (or else the smallest arena around the point); none when none counts.
    std::optional<float> Bottom(Engine::Vector3 point) const;

private:
    struct Entry {
        std::unique_ptr<Collision::Bsp> Bsp;
        Engine::Vector3 Min, Max;
        float Volume = 0;
    };
    static bool Contains(const Entry& entry, Engine::Vector3 point);
    // The override when set, else the list refilled with the arenas around the points.
    std::vector<Bsp*>& ArenasFor(std::vector<Bsp*>& list, Engine::Vector3 a);
    std::vector<Bsp*>& ArenasFor(std::vector<Bsp*>& list, Engine::Vector3 a, Engine::Vector3 b);

    std::vector<Entry> entries_;
    std::vector<Bsp*> solid_;
    std::vector<Bsp*> moveArenas_;  // Move and Floor
    std::vector<Bsp*> probeArenas_; // FloorCrossing and Sight
};

} // namespace Qel::Game::Collision
