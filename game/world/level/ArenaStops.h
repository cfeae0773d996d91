#pragma once
// A place to stand in a named arena: where the player is put into an arena at the start of a
// level, by the console's teleport and by the soak test. The candidates are the arena's
// placement records; the first one above a floor that no other arena's floor covers wins.
#include <optional>
#include <span>
#include <string>

#include "engine/core/Math.h"
#include "formats/Dti.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Level::ArenaStops {

// Four units above the floor under the arena's first good stop; nothing for an arena the
// descriptor does not list, one not reachable from the start, or one where no stop has a
// floor below it.
std::optional<Engine::Vector3> Find(const LevelData& level, const Collision::ArenaSpace& space,
                                    const std::string& name);

// The steps of Find.
// The floor under the first stop that has one and, unless covered stops are allowed, is not
// covered.
std::optional<Engine::Vector3> FirstFloor(const Collision::ArenaSpace& space, const std::string& name,
                                          std::span<const Engine::Vector3> stops, bool allowCovered);
// A record's position; for a box (kind 6), four units out of its middle, at the height of its
// Position, in the direction its Angle word names (0 +x, 1 -x, 2 +y, 3 -y, else none).
Engine::Vector3 StopOf(const Formats::Dti::Record& record);
// Where a segment from 4 above the point down 200 first meets a floor of the named arena.
std::optional<Engine::Vector3> FloorBelow(const Collision::ArenaSpace& space, const std::string& name,
                                          Engine::Vector3 point);
// Whether a floor of another arena lies between 1 and 4 units above the spot.
bool IsCovered(const Collision::ArenaSpace& space, const std::string& name, Engine::Vector3 floor);

} // namespace Qel::Game::Level::ArenaStops
