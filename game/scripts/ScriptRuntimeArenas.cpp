// The arenas of the runtime: which arena the player character is in, the live pair of the
// current and the second arena, the show and preload triggers, teleports, and the doorways of
// the level descriptor that join the arenas.
#include "game/scripts/ScriptRuntime.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "engine/core/Numbers.h"
#include "engine/core/Records.h"
#include "formats/Cmi.h"
#include "game/scripts/ScriptMath.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Dti;

namespace {

// The player character's place and facing are always numbers (his moves, the console's teleport
// and his restore keep them so); a script's value that is not one leaves him where he is.
bool FinitePlace(Vector3 position, float yaw) {
    return std::isfinite(position.X) && std::isfinite(position.Y) && std::isfinite(position.Z) && std::isfinite(yaw);
}

// Type codes of descriptor records, matched against Dti::Record::Type.
constexpr std::uint32_t ShowTrigger = 1;
constexpr std::uint32_t PreloadTrigger = 3;
constexpr std::uint32_t DoorwayRecord = 6;

// Either an empty name or "NONE" means there is no arena, which ShowArena and PreloadArena treat
// as "drop the second arena".
bool NoArena(const std::string& name) {
    return name.empty() || name == "NONE";
}

// Whether the segments p1-p2 and q1-q2 cross in the x-y plane, ends included; parallel ones
// never do.
bool SegmentsCross(Vector3 p1, Vector3 p2, Vector3 q1, Vector3 q2) {
    const float ax = p2.X - p1.X, ay = p2.Y - p1.Y;
    const float bx = q2.X - q1.X, by = q2.Y - q1.Y;
    // e is the 2D cross product of the two directions, and zero means parallel or zero-length. t
    // and u are the crossing's fractions along each segment. Example: p from (0,0) to (2,0) and q
    // from (1,-1) to (1,1) give e=4 and t=u=0.5, so they cross.
    const float e = ax * by - bx * ay;
    if (e == 0.0f) return false;
    const float dx = q1.X - p1.X, dy = q1.Y - p1.Y;
    const float t = (by * dx - bx * dy) / e;
    const float u = (ay * dx - ax * dy) / e;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

} // namespace

// Combines the arena name and the doorway number, so each arena's doorway number is its own key in
// Connections.
std::size_t ScriptRuntime::DoorwayHash::operator()(const Doorway& d) const {
    return Engine::HashAll(d.Arena, d.Number);
}

// Unknown arena names are cached too, as an empty span, so later lookups skip the descriptor
// search.
std::span<const Dti::Record> ScriptRuntime::ArenaRecords(const std::string& arena) {
    if (auto found = RecordCache.find(arena); found != RecordCache.end()) return found->second;
    std::span<const Dti::Record> records;
    if (const Dti::ArenaEntry* entry = Level.EntryNamed(arena)) records = entry->Records;
    RecordCache.emplace(arena, records);
    return records;
}

void ScriptRuntime::FindConnections() {
    // Doorway number -> the names of the arenas with a doorway of that number, in the
    // descriptor's order.
    std::map<std::int32_t, std::vector<const std::string*>> sides;
    for (const Dti::ArenaEntry& entry : Level.Dti.Arenas)
        for (const Dti::Record& r : entry.Records)
            if (r.Type == DoorwayRecord) sides[r.Id].push_back(&entry.Name);
    // Maps each ordered pair of differently named arenas sharing a number. With three arenas, a
    // later one overwrites: if A, B and C all hold doorway 4, the result is A→C, B→C and C→B.
    // Entries are only added or overwritten, never cleared.
    for (const auto& [number, names] : sides)
        for (const std::string* s : names)
            for (const std::string* t : names)
                if (*t != *s) Connections[Doorway{*s, number}] = *t;
}

bool ScriptRuntime::CrossesDoorway(const Dti::Record& doorway, Vector3 from, Vector3 to) {
    const Vector3 p = doorway.Position, e = doorway.BoxEnd;
    // The move's bounding range must overlap the doorway box from Position to BoxEnd on each axis.
    // The lower z bound is widened by 5 units.
    const bool x = Engine::Max(from.X, to.X) >= p.X && e.X >= Engine::Min(from.X, to.X);
    const bool y = Engine::Max(from.Y, to.Y) >= p.Y && e.Y >= Engine::Min(from.Y, to.Y);
    const bool z = Engine::Max(from.Z, to.Z) >= p.Z - 5.0f && e.Z >= Engine::Min(from.Z, to.Z);
    // The sign of the cross product of (BoxEnd−Position) and (to−Position) in x-y tells which side
    // of the doorway line the end point lies on.
    const float side = (to.X - p.X) * (e.Y - p.Y) - (e.X - p.X) * (to.Y - p.Y);
    const float plane = p.Z - 0.5f;
    // Angle holds an integer code in a float field, so its bits are reread rather than converted.
    // Codes 0–3 need a crossing of the x or y plane in one direction. Codes 6 and 7 need a
    // downward or upward crossing of the plane half a unit below Position.Z. Code 5 and every
    // other code use only the side test. Example, code 0: from.X=10 and to.X=9 with Position.X=9.5
    // crosses, given y and z overlap.
    switch (std::bit_cast<std::int32_t>(doorway.Angle)) {
    case 0: return y && z && from.X >= p.X && to.X < p.X;
    case 1: return y && z && from.X <= p.X && to.X > p.X;
    case 2: return x && z && from.Y >= p.Y && to.Y < p.Y;
    case 3: return x && z && from.Y <= p.Y && to.Y > p.Y;
    case 5: return x && y && z && side > 0.0f;
    case 6: return x && y && from.Z >= plane && to.Z < plane;
    case 7: return x && y && from.Z <= plane && to.Z > plane;
    default: return x && y && z && side < 0.0f;
    }
}

// Returns the first crossed doorway that has a partner arena, in record order, or an empty string
// if none does.
std::string ScriptRuntime::CrossedArena(const std::string& arena, Vector3 from, Vector3 to) {
    for (const Dti::Record& r : ArenaRecords(arena)) {
        if (r.Type != DoorwayRecord || !CrossesDoorway(r, from, to)) continue;
        if (auto found = Connections.find(Doorway{arena, r.Id}); found != Connections.end()) return found->second;
    }
    return {};
}

// Only a's doorways are searched, so the result depends on a's records, not b's.
bool ScriptRuntime::Connects(const std::string& a, const std::string& b) {
    for (const Dti::Record& r : ArenaRecords(a)) {
        if (r.Type != DoorwayRecord) continue;
        if (auto found = Connections.find(Doorway{a, r.Id}); found != Connections.end() && found->second == b)
            return true;
    }
    return false;
}

void ScriptRuntime::CheckTriggers() {
    static const std::string none;
    const Vector3 at = VuzoPosition, before = VuzoPreviousPosition;
    for (const Dti::Record& r : ArenaRecords(CurrentArena)) {
        if (r.Type != ShowTrigger && r.Type != PreloadTrigger) continue;
        const float minX = Engine::Min(r.Position.X, r.BoxEnd.X), maxX = Engine::Max(r.Position.X, r.BoxEnd.X);
        const float minY = Engine::Min(r.Position.Y, r.BoxEnd.Y), maxY = Engine::Max(r.Position.Y, r.BoxEnd.Y);
        // The box is half-open, and z is ignored. A trigger fires while the player stands inside
        // it, or when the step from the previous place crosses any of its four edges, so a fast
        // step that passes right through still counts.
        const bool inside = minX <= at.X && at.X < maxX && minY <= at.Y && at.Y < maxY;
        const Vector3 a{minX, minY, 0}, b{maxX, minY, 0}, c{maxX, maxY, 0}, d{minX, maxY, 0};
        if (!inside && !SegmentsCross(before, at, a, b) && !SegmentsCross(before, at, b, c) &&
            !SegmentsCross(before, at, c, d) && !SegmentsCross(before, at, d, a))
            continue;
        // The record's Id indexes the descriptor's arenas; an Id out of range gives an empty name.
        const bool known = r.Id >= 0 && static_cast<std::size_t>(r.Id) < Level.Dti.Arenas.size();
        const std::string& name = known ? Level.Dti.Arenas[static_cast<std::size_t>(r.Id)].Name : none;
        // An empty name always goes to ShowArena, which then clears the second arena, even for a
        // preload trigger.
        if (r.Type == ShowTrigger || name.empty())
            ShowArena(name);
        else
            PreloadArena(name);
    }
}

void ScriptRuntime::ShowArena(const std::string& arena) {
    if (NoArena(arena)) {
        SecondArena.clear();
        SecondActive = false;
        return;
    }
    // The name may be one of the fields changed below.
    const std::string name = arena;
    // Showing the current arena only pulls its doors again, and the second arena is left as it is.
    // Any other new name becomes the second arena.
    if (name == CurrentArena) {
        LoadArena(name);
    } else if (name != SecondArena) {
        SecondArena = name;
        LoadArena(name);
    }
    SecondActive = true;
    ArenaState& state = GetArenaState(name);
    // Started keeps SpawnDtiAliens to once per arena, however often it is shown.
    if (!state.Started) {
        state.Started = true;
        SpawnDtiAliens(name);
    }
}

void ScriptRuntime::PreloadArena(const std::string& arena) {
    // Preloading the arena that is already second is a no-op. Otherwise the arena loads but stays
    // inactive until a show trigger sets SecondActive.
    if (NoArena(arena) || arena == SecondArena) return;
    SecondArena = arena;
    LoadArena(SecondArena);
    SecondActive = false;
}

void ScriptRuntime::LoadArena(const std::string& arena) {
    // Names Mto does not have are still loaded (their doors pulled) but never become
    // LastLoadedArena, which TeleportVuzo uses to decide whether a corridor is reachable.
    if (Level.Mto.Has(arena)) LastLoadedArena = arena;
    PullDoors(arena);
}

void ScriptRuntime::PullDoors(const std::string& arena) {
    for (const Dti::Record& r : ArenaRecords(arena)) {
        if (r.Type != DoorwayRecord) continue;
        const auto found = Connections.find(Doorway{arena, r.Id});
        if (found == Connections.end()) continue;
        const std::string& other = found->second;
        // Doors facing an arena that is live now are left alone. Only doors in arenas out of sight
        // are moved.
        if (other == CurrentArena || (SecondActive && other == SecondArena)) continue;
        // Moving a door changes no list, only the door's own fields.
        for (std::size_t i = 0; i < Objects.size(); ++i) {
            QelObject& door = *Objects[i];
            if (!door.Dead && (door.Flags & QelObject::FlagDoor) != 0 && door.Arena == other && door.Connects == arena)
                Behaviors.MoveDoor(door);
        }
    }
}

void ScriptRuntime::EnterArena(const std::string& arena) {
    ArenaEntered(arena);
    if (const Formats::Arena* level = Level.ArenaNamed(arena)) Space.Add(*level);
}

void ScriptRuntime::TeleportVuzo(const std::string& arena, Vector3 position, float yaw) {
    if (!FinitePlace(position, yaw)) return;
    // The name may be one of the fields changed below.
    const std::string name = arena;
    // An empty name keeps the current arena and only places the player, with a white flash (see
    // below).
    if (!name.empty()) {
        EnterArena(name);
        const std::string old = CurrentArena;
        CurrentArena = name;
        if (Level.Mto.Has(name)) {
            SecondArena.clear();
            SecondActive = false;
        } else if (name != SecondArena && name != old && !Connects(LastLoadedArena, name)) {
            // A corridor reached from elsewhere: its neighbour is the last real arena of the
            // descriptor with a doorway into it.
            const std::string* neighbour = nullptr;
            for (const Dti::ArenaEntry& entry : Level.Dti.Arenas)
                if (Level.Mto.Has(entry.Name) && Connects(entry.Name, name)) neighbour = &entry.Name;
            // Every matching entry overwrites neighbour, so the last one in descriptor order wins.
            // It is preloaded but kept inactive.
            SecondArena = neighbour != nullptr ? *neighbour : std::string();
            SecondActive = false;
            if (neighbour != nullptr) LoadArena(SecondArena);
        }
        // Setting the previous position to the target makes the next CheckTriggers start from here
        // and not across the whole jump.
        ShowArena(name);
        VuzoPreviousPosition = position;
        Teleported = true;
    }

    PlaceVuzo(position, yaw);
    // Raises the flash to at least 255 without lowering a brighter one.
    if (name.empty()) Vuzo.WhiteFlash = std::max(255.0f, Vuzo.WhiteFlash);
}

void ScriptRuntime::PlaceVuzo(Vector3 position, float yaw) {
    if (!FinitePlace(position, yaw)) return;
    Vuzo.ChuteOpen = false;
    Mixer.Stop("CHUTEON");
    Vuzo.Keeper = nullptr;
    Vuzo.Position = position;
    Vuzo.Yaw = yaw;
    Vuzo.ForwardSpeed = Vuzo.StrafeSpeed = Vuzo.VerticalSpeed = 0;
    // Teleports counts every accepted placement, both console and script.
    Vuzo.Teleports += 1;
}

std::string ScriptRuntime::CameraArena(Vector3 camera) {
    if (LiveArenas.size() <= 1) return CurrentArena;
    // The ray starts 3 units above the player. The camera counts as in the second arena only when
    // that ray crosses a doorway of the current arena leading there.
    if (CrossedArena(CurrentArena, VuzoPosition + Vector3{0, 0, 3}, camera) == SecondArena) return SecondArena;
    return CurrentArena;
}

void ScriptRuntime::FollowArenas(QelObject& obj) {
    std::string next = CrossedArena(obj.Arena, obj.PreviousPosition, obj.Position);
    // The object's arena only changes when its last step crossed a connected doorway.
    if (!next.empty()) obj.Arena = std::move(next);
}

std::string ScriptRuntime::BetaArena() {
    const Collision::Bsp* bsp = Space.First(VuzoPosition);
    std::string found = bsp != nullptr ? bsp->Arena().Name : std::string();
    // A BSP arena not joined to the current one is ignored, and the current arena is kept; the
    // BSP's arena is taken only when there is no current arena.
    if (CurrentArena.empty() || Connects(CurrentArena, found)) return found;
    return CurrentArena;
}

std::int32_t ScriptRuntime::BetaHitPart(const QelObject& obj, Vector3 point) {
    if (!obj.Model) return -1;
    const Engine::Vector2 direction = ScriptMath::FromAngle(VuzoYaw);
    const std::shared_ptr<const Objects::PartBoxes> parts = obj.PartBounds();
    if (!parts) return -1;
    constexpr float Far = std::numeric_limits<float>::infinity();
    auto distance = [&](std::size_t i) {
        const std::optional<Formats::Box>& box = (*parts)[i];
        // Hidden parts are matched by bit i%32, so parts 0 and 32 share a bit.
        if (!box || (obj.HiddenParts & (1 << (i % 32))) != 0) return Far;
        const Formats::Box world = GetWorldBounds(obj, *box);
        const Vector3 m = (world.Min + world.Max) * 0.5f;
        // Measures the x-y offset of the part's box centre from the line through point along the
        // player's facing.
        return std::abs((m.X - point.X) * direction.Y - (m.Y - point.Y) * direction.X);
    };
    float nearest = Far;
    for (std::size_t i = 0; i < parts->size(); ++i) nearest = std::min(nearest, distance(i));
    if (nearest == Far) return -1;
    std::int32_t count = 0;
    for (std::size_t i = 0; i < parts->size(); ++i)
        if (distance(i) <= nearest + 1.5f) ++count;
    std::int32_t pick = Random.Next(count);
    for (std::size_t i = 0; i < parts->size(); ++i)
        if (distance(i) <= nearest + 1.5f && pick-- == 0) return static_cast<std::int32_t>(i);
    return -1;
}

} // namespace Qel::Game::Scripts
