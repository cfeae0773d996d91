// The soak run's watch. Nothing here stops the run or raises: every finding is a line.
#include "game/tools/SoakTest.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ObjectBehaviors.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/collision/Bsp.h"
#include "game/world/level/ArenaStops.h"
#include "game/world/level/LevelData.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Tools {
namespace {

// One fixed step in seconds. Each Check call adds it to the timers, so the thresholds assume one
// call per 1/60 s: 3 s means 180 calls in a row.
constexpr float Step = 1.0f / 60.0f;
// The door rules' closed state (bit value 8): a shut door shows nothing behind it.
constexpr std::int32_t DoorShut = Scripts::ObjectBehaviors::DoorClosed;

// True only when all three coordinates are finite; a NaN or infinity in any one of them fails.
bool Finite(Engine::Vector3 p) {
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

// "<x, y, z>", each coordinate in its shortest round-trip form.
std::string PositionText(Engine::Vector3 p) {
    return Engine::Cat("<", Engine::FormatFloat(p.X), ", ", Engine::FormatFloat(p.Y), ", ", Engine::FormatFloat(p.Z), ">");
}

// Fixed decimals with spaces between them, as used in the teleport line, Where and the summary.
std::string Coordinates(Engine::Vector3 p, int decimals) {
    return Engine::Cat(Engine::FormatFixed(p.X, decimals), " ", Engine::FormatFixed(p.Y, decimals), " ",
                       Engine::FormatFixed(p.Z, decimals));
}

// The name of the arena a BSP was built from; empty for none.
std::string NameOf(const Collision::Bsp* bsp) {
    // An empty name for a null BSP, which Check counts as not being in the world.
    return bsp == nullptr ? std::string() : bsp->Arena().Name;
}

} // namespace

SoakTest::SoakTest(const Level::LevelData& level, const Collision::ArenaSpace& collision, Play::SoakRoute route,
                   float length)
    : Length(length) {
    // Only the tour route gets stops. For any other route TourStops stays empty and Travel returns
    // at once.
    if (route == Play::SoakRoute::Tour) TourStops = Stops(level, collision);
}

std::vector<SoakTest::Stop> SoakTest::Stops(const Level::LevelData& level, const Collision::ArenaSpace& collision) {
    std::vector<Stop> stops;
    for (const auto& entry : level.Dti.Arenas) {
        if (!level.IsReachable(entry.Name)) continue;
        auto place = Level::ArenaStops::Find(level, collision, entry.Name);
        if (!place) continue;
        // Places are compared by exact coordinates, so when two arenas give the same point only
        // the one earlier in descriptor order is kept.
        bool seen = std::any_of(stops.begin(), stops.end(), [&](const Stop& s) {
            return s.second.X == place->X && s.second.Y == place->Y && s.second.Z == place->Z;
        });
        if (!seen) stops.emplace_back(entry.Name, *place);
    }
    return stops;
}

void SoakTest::Travel(Scripts::ScriptRuntime& runtime, Collision::ArenaSpace& collision, float t) {
    auto n = static_cast<std::int32_t>(TourStops.size());
    if (n == 0) return;
    // NaN gives the first stop, a quotient beyond int the last; a negative time or length the
    // first (an index below 0 would name no stop).
    std::int32_t i = std::clamp(Engine::SaturatingInt(t / (Length / static_cast<float>(n))), 0, n - 1);
    // Travel is called every step but acts only when the index changes, so each stop is entered
    // once, when its time slice begins.
    if (i == StopIndex) return;
    StopIndex = i;
    const auto& [arena, p] = TourStops[static_cast<std::size_t>(i)];
    std::cout << "Soak t " << Engine::FormatFixed(t, 1) << ": teleport to " << arena << " " << Coordinates(p, 0)
              << "\n";
    // Doors are shut before the teleport, and collision is limited to the destination arena alone.
    runtime.ShutDoors();
    runtime.TeleportVuzo(arena, p, runtime.Vuzo.Yaw);
    const std::string only[] = {arena};
    collision.SetSolid(only);
    // The timers and both remembered places restart at the stop, so the outside, astray, fall and
    // floor checks do not count the jump itself.
    OutsideTime = AstrayTime = FallTime = 0;
    LastStand = p;
    LastPosition = p;
}

void SoakTest::Check(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Collision::ArenaSpace& collision,
                     float t) {
    using State = Player::Vuzo::State;
    const std::string a = runtime.CurrentArena;
    const Engine::Vector3 p = vuzo.Position;
    const bool dead = vuzo.CurrentState == State::Dead;
    // The level's end set piece freezes him where he stood and lifts him without collision
    // until the level is left: where he stands or falls says nothing then.
    const bool lifted = runtime.SetPiece != nullptr;

    // 1-2. Positions that are not numbers.
    if (!Finite(p) || !std::isfinite(vuzo.Yaw))
        Problem(t, a, "Vuzo's position is not a number", PositionText(p) + " yaw " + Engine::FormatFloat(vuzo.Yaw));
    // Problem keys on message and arena, and the message holds only the type name, so a bad
    // position prints once per type and arena, not once per instance.
    for (const auto* obj : runtime.Objects) {
        if (Finite(obj->Position)) continue;
        Problem(t, obj->Arena, obj->TypeName + " position is not a number",
                obj->TypeName + "_" + std::to_string(obj->InstanceId) + " " + PositionText(obj->Position));
    }

    // 3-5. Where he stands.
    if (vuzo.OnGround && !dead && !lifted) LastStand = p;
    const Collision::Bsp* first = collision.First(p);
    // In the world only when some BSP lies at the point and it has a non-empty arena name.
    const bool inWorld = first != nullptr && !NameOf(first).empty();
    if (dead && !inWorld) Note(a, "Vuzo fell out of the arena", Where(vuzo));

    // 6. Outside every arena.
    OutsideTime = !inWorld && vuzo.OnGround && !dead && !lifted ? OutsideTime + Step : 0;
    if (OutsideTime >= 3) Problem(t, a, "Vuzo outside every arena", Where(vuzo));

    // 7. On the floor of other arenas only.
    AstrayTime = vuzo.OnGround && !dead && !lifted && StandsAstray(collision, a, p) ? AstrayTime + Step : 0;
    if (AstrayTime >= 3) Problem(t, a, "Vuzo stands outside his arena", Engine::Cat("on ", NameOf(first), ", ", Where(vuzo)));

    // 8. An open door that shows an arena the runtime does not draw.
    const Objects::QelObject* door = nullptr;
    // Picks the first visible, live door whose shut bit is clear, that connects to a named arena
    // and whose arena is not in the runtime's live list.
    for (const auto* obj : runtime.Objects) {
        if (!obj->Visible || obj->Dead || (obj->Flags & Objects::QelObject::FlagDoor) == 0) continue;
        if ((obj->DoorState & DoorShut) != 0 || obj->Connects.empty()) continue;
        const auto& shown = runtime.LiveArenas;
        if (std::find(shown.begin(), shown.end(), obj->Connects) != shown.end()) continue;
        door = obj;
        break;
    }
    // The timer counts steps with any such door, not one door in particular, so a change from one
    // door to another does not reset it; a report needs 0.5 s, 30 steps.
    DoorTime = door != nullptr ? DoorTime + Step : 0;
    if (door != nullptr && DoorTime >= 0.5f)
        Problem(t, a, "open door shows an undrawn arena",
                door->TypeName + "_" + std::to_string(door->InstanceId) + " in " + door->Arena + " to " +
                    door->Connects + ", " + Where(vuzo));

    // 9. In the air, not carried.
    FallTime = !vuzo.OnGround && vuzo.Keeper == nullptr && !lifted ? FallTime + Step : 0;

    // 10. Through a floor since the last check.
    if (!vuzo.OnGround && !lifted && p.Z < LastPosition.Z && Engine::Vector3::Distance(LastPosition, p) < 10) {
        // The segment runs from just above the last place down to the new one. Example: last Z 10,
        // now Z 8, a floor hit at Z 9.9 lies above 8.5 and is reported.
        auto floor = collision.Floor(LastPosition + Engine::Vector3{0, 0, 0.05f}, p);
        if (floor && floor->Z > p.Z + 0.5f)
            Problem(t, a, "Vuzo fell through a floor", Where(vuzo) + ", floor at " + Engine::FormatFixed(floor->Z, 1));
    }

    // 11-12.
    LastPosition = p;
    // Six seconds of falling, 360 steps, gives a note once per arena rather than a problem.
    if (FallTime >= 6) Note(a, "Vuzo falls into a pit", Where(vuzo));
}

// Casts a two-unit vertical segment through p against the floors of each BSP near p. A floor hit
// in the named arena returns false at once; if no BSP gives a floor hit, the result is also false.
bool SoakTest::StandsAstray(const Collision::ArenaSpace& collision, const std::string& arena, Engine::Vector3 p) {
    std::vector<Collision::Bsp*> around;
    collision.AddAt(p, around);
    bool any = false;
    for (auto* bsp : around) {
        auto hit = bsp->Segment(p + Engine::Vector3{0, 0, 1}, p - Engine::Vector3{0, 0, 1}, Collision::SegmentMode::Floors,
                                Collision::Clip::Default);
        if (hit.Triangle < 0) continue;
        if (NameOf(bsp) == arena) return false;
        any = true;
    }
    return any;
}

void SoakTest::Problem(float t, const std::string& arena, const std::string& message, const std::string& detail) {
    // The key is message plus arena: the same message in another arena prints again, and the
    // printed time is that of the first finding.
    if (!Problems.insert(message + " in " + arena).second) return;
    std::cout << "Soak problem t " << Engine::FormatFixed(t, 2) << " in " << arena << ": " << message << ": "
              << detail << "\n";
}

void SoakTest::Note(const std::string& arena, const std::string& message, const std::string& detail) {
    if (!Notes.insert(message + " in " + arena).second) return;
    std::cout << "Soak note in " << arena << ": " << message << ": " << detail << "\n";
}

// Includes LastStand, the last place he was seen standing alive, so a report shows where he came
// from.
std::string SoakTest::Where(const Player::Vuzo& vuzo) const {
    return Engine::Cat("at ", Coordinates(vuzo.Position, 1), " ", Player::Vuzo::StateName(vuzo.CurrentState), " vz ",
                       Engine::FormatFixed(vuzo.VerticalSpeed, 1), ", stood at ", Coordinates(LastStand, 1));
}

void SoakTest::Report(Scripts::ScriptRuntime& runtime, Player::Vuzo& vuzo, float t) {
    // Counts the non-empty names in Visited; Heals and Visited are filled outside these methods.
    auto arenas = std::count_if(Visited.begin(), Visited.end(), [](const std::string& s) { return !s.empty(); });
    const auto& stats = runtime.Stats;
    std::cout << "Soak end t " << Engine::FormatFixed(t, 1) << ": arenas " << arenas << " (" << runtime.CurrentArena
              << "), objects " << runtime.Objects.size() << ", shots " << stats.Shots << ", hits " << stats.ShotHits
              << ", kills " << stats.Kills << ", heals " << Heals << ", Vuzo at " << Coordinates(vuzo.Position, 0)
              << " " << Player::Vuzo::StateName(vuzo.CurrentState) << ", problems " << Problems.size() << "\n";
}

} // namespace Qel::Game::Tools
