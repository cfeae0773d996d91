/*
 * Picks a point to stand on in a named arena. Find takes the descriptor's records of kinds 5, 8, 2
 * and 6, and StopOf turns each one into a candidate point. FirstFloor then uses FloorBelow to drop
 * a segment through the named arena's BSP under each candidate. On a first pass it rejects floors
 * that IsCovered finds beneath another arena's floor; a second pass accepts them. The chosen floor
 * is raised four units.
 */
#include "game/world/level/ArenaStops.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "game/world/collision/Bsp.h"

namespace Qel::Game::Level::ArenaStops {
namespace {

using Engine::Vector3;

constexpr Vector3 Up4{0, 0, 4};

} // namespace

std::optional<Vector3> Find(const LevelData& level, const Collision::ArenaSpace& space,
                            const std::string& name) {
    const Formats::Dti::ArenaEntry* entry = level.EntryNamed(name);
    if (entry == nullptr || !level.IsReachable(name)) return std::nullopt;

    std::vector<Vector3> stops;
    // The kind order sets the priority: every kind-5 record is tried before any kind-8 one, and so
    // on, while records of one kind keep their stored order. Records of other kinds never become
    // stops.
    for (std::uint32_t kind : std::array<std::uint32_t, 4>{5, 8, 2, 6}) {
        for (const auto& record : entry->Records) {
            if (record.Type == kind) stops.push_back(StopOf(record));
        }
    }
    auto floor = FirstFloor(space, name, stops, false);
    // The covered pass runs only when no uncovered floor exists, so a covered floor still beats
    // none.
    if (!floor) floor = FirstFloor(space, name, stops, true);
    if (!floor) return std::nullopt;
    return *floor + Up4;
}

std::optional<Vector3> FirstFloor(const Collision::ArenaSpace& space, const std::string& name,
                                  std::span<const Vector3> stops, bool allowCovered) {
    for (const Vector3& stop : stops) {
        const auto floor = FloorBelow(space, name, stop);
        if (floor && (allowCovered || !IsCovered(space, name, *floor))) return floor;
    }
    return std::nullopt;
}

Vector3 StopOf(const Formats::Dti::Record& record) {
    if (record.Type != 6) return record.Position;
    Vector3 direction;
    // The float's raw bits are read as an integer code, not its value. An unlisted code leaves
    // direction default-constructed.
    switch (std::bit_cast<std::uint32_t>(record.Angle)) {
    case 0:
        direction = {1, 0, 0};
        break;
    case 1:
        direction = {-1, 0, 0};
        break;
    case 2:
        direction = {0, 1, 0};
        break;
    case 3:
        direction = {0, -1, 0};
        break;
    default:
        break;
    }
    // For example, Position (0,0,10) and BoxEnd (8,4,20) give the middle (4,2,10); with Angle code
    // 2 the stop becomes (4,6,10).
    const Vector3 middle{(record.Position.X + record.BoxEnd.X) / 2, (record.Position.Y + record.BoxEnd.Y) / 2,
                         record.Position.Z};
    return middle + direction * 4;
}

std::optional<Vector3> FloorBelow(const Collision::ArenaSpace& space, const std::string& name,
                                  Vector3 point) {
    const Vector3 p = point + Up4;
    std::vector<Collision::Bsp*> arenas;
    space.AddAt(p, arenas);
    for (Collision::Bsp* bsp : arenas) {
        // Only the first BSP of the named arena found at the point decides. A miss there returns
        // nothing without trying any later BSP of that name.
        if (bsp->Arena().Name != name) continue;
        // Starting 4 above the point lets a stop that lies on or just under its floor still find
        // it. The segment reaches 196 below the point.
        const auto hit = bsp->Segment(p, p - Vector3{0, 0, 200}, Collision::SegmentMode::Floors);
        if (hit.Triangle == -1) return std::nullopt;
        return hit.Point;
    }
    return std::nullopt;
}

bool IsCovered(const Collision::ArenaSpace& space, const std::string& name, Vector3 floor) {
    const Vector3 p = floor + Up4;
    const Vector3 q = floor + Vector3{0, 0, 1};
    std::vector<Collision::Bsp*> arenas;
    space.AddAt(p, arenas);
    for (Collision::Bsp* bsp : arenas) {
        // The arena's own floors are skipped. Only another arena's floor in the span from 4 down
        // to 1 above the spot counts as cover.
        if (bsp->Arena().Name == name) continue;
        if (bsp->Segment(p, q, Collision::SegmentMode::Floors).Triangle != -1) return true;
    }
    return false;
}

} // namespace Qel::Game::Level::ArenaStops
