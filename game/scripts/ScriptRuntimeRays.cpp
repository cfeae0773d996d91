// Rays and swept boxes through the level's worlds, the sight between the objects and the
// player character, the wind zones, and where an enemy walks next: waypoints, spots to advance
// to, spots in cover, and the places that one object commands others to.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/Text.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Dti;

namespace {

// Record Type values that the searches below read from an arena's Dti records.
constexpr std::uint32_t SpotRecord = 5;
constexpr std::uint32_t WaypointRecord = 8;
constexpr std::uint32_t WindRecord = 9;

// The move commands the searches set.
constexpr std::int32_t WaypointMove = 221;
constexpr std::int32_t AdvanceMove = 197;
constexpr std::int32_t PointMove = 43;
constexpr std::int32_t FormationMove = 1;

// Commands of CommandObject.
constexpr std::int32_t FormationCommand = 1;
constexpr std::int32_t RestartCommand = 7;
constexpr std::int32_t GoToCommand = 43;
constexpr std::int32_t GosubCommand = 252;

// Each ray and sweep entry refuses non-finite input through this check and reports no hit.
bool Finite(Vector3 v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// The heading from one point to another in [0, 360).
float Heading(Vector3 from, Vector3 to) {
    // Example: from (0,0) to (0,-1), atan2 gives -90, which wraps to 270.
    return ScriptMath::Wrap360(Engine::Degrees(std::atan2(to.Y - from.Y, to.X - from.X)));
}

// The group is the top byte of the triangle's flags word, so flags 0x03000010 give 3. A triangle
// index outside the table gives 0.
std::int32_t GroupOf(const Formats::Arena& arena, std::int32_t triangle) {
    if (triangle < 0 || static_cast<std::size_t>(triangle) >= arena.TriangleFlags.size()) return 0;
    return static_cast<std::int32_t>(arena.TriangleFlags[static_cast<std::size_t>(triangle)] >> 24);
}

} // namespace

// Rays

std::span<const std::string> ScriptRuntime::RayArenas() {
    // When a current arena is set, rays test only it and then SecondArena. Otherwise every world
    // in RayBsps is tested: first those in Level.Arenas order without repeats, then the rest
    // sorted by name. The returned span points into a member, so it lasts only until the next
    // call.
    if (!CurrentArena.empty()) {
        RayArenaPair[0] = CurrentArena;
        RayArenaPair[1] = SecondArena;
        return RayArenaPair;
    }
    // The list is rebuilt only when the number of worlds in RayBsps differs from the cached count.
    if (allArenaCount_ != RayBsps.size() || AllArenaNames.size() != RayBsps.size()) {
        AllArenaNames.clear();
        for (const std::shared_ptr<Formats::Arena>& arena : Level.Arenas)
            if (arena && RayBsps.contains(arena->Name) &&
                std::find(AllArenaNames.begin(), AllArenaNames.end(), arena->Name) == AllArenaNames.end())
                AllArenaNames.push_back(arena->Name);
        // Worlds that the level's list does not hold (none in a loaded level) go last, by name.
        const std::size_t listed = AllArenaNames.size();
        for (const auto& [name, bsp] : RayBsps)
            if (std::find(AllArenaNames.begin(), AllArenaNames.begin() + static_cast<std::ptrdiff_t>(listed), name) ==
                AllArenaNames.begin() + static_cast<std::ptrdiff_t>(listed))
                AllArenaNames.push_back(name);
        std::sort(AllArenaNames.begin() + static_cast<std::ptrdiff_t>(listed), AllArenaNames.end());
        allArenaCount_ = RayBsps.size();
    }
    return AllArenaNames;
}

// Finds the nearest hit over all ray arenas and returns its point, triangle normal, arena name and
// group. A later arena replaces the best hit only when it is strictly nearer, so ties go to the
// arena listed first. Distances are compared squared, which keeps their order without a square
// root.
std::optional<ScriptRuntime::RayHit> ScriptRuntime::Raycast(Vector3 from, Vector3 to) {
    if (!Finite(from) || !Finite(to)) return std::nullopt;
    const std::string* bestArena = nullptr;
    const Collision::Bsp* bestBsp = nullptr;
    std::int32_t bestTriangle = -1;
    Vector3 bestPoint;
    float bestDistance = 0;
    for (const std::string& name : RayArenas()) {
        const auto found = RayBsps.find(name);
        if (found == RayBsps.end() || !found->second) continue;
        // Past the best crossing so far nothing can win, so later arenas walk only up to it (a
        // crossing at that very point would not be strictly nearer either).
        const Collision::Bsp::SegmentResult r = found->second->Segment(
            from, bestBsp != nullptr ? bestPoint : to, Collision::SegmentMode::Any, Collision::Clip::SkipHidden);
        if (r.Triangle < 0) continue;
        const float d = Vector3::DistanceSquared(from, r.Point);
        if (bestBsp != nullptr && !(d < bestDistance)) continue;
        bestArena = &found->first;
        bestBsp = found->second.get();
        bestTriangle = r.Triangle;
        bestPoint = r.Point;
        bestDistance = d;
    }
    if (bestBsp == nullptr) return std::nullopt;
    return RayHit{bestPoint, TriangleNormal(bestBsp->Arena(), bestTriangle), *bestArena,
                  GroupOf(bestBsp->Arena(), bestTriangle)};
}

// The same test as Raycast, but in one named world; an unknown arena or an empty entry gives no
// hit.
std::optional<ScriptRuntime::RayHit> ScriptRuntime::RayIn(const std::string& arena, Vector3 from, Vector3 to) {
    if (!Finite(from) || !Finite(to)) return std::nullopt;
    const auto found = RayBsps.find(arena);
    if (found == RayBsps.end() || !found->second) return std::nullopt;
    Collision::Bsp& bsp = *found->second;
    const Collision::Bsp::SegmentResult r = bsp.Segment(from, to, Collision::SegmentMode::Any,
                                                        Collision::Clip::SkipHidden);
    if (r.Triangle < 0) return std::nullopt;
    return RayHit{r.Point, TriangleNormal(bsp.Arena(), r.Triangle), found->first, GroupOf(bsp.Arena(), r.Triangle)};
}

// Only floor triangles count here. Non-finite points or an unknown arena answer false.
bool ScriptRuntime::CrossesFloor(const std::string& arena, Vector3 from, Vector3 to) {
    if (!Finite(from) || !Finite(to)) return false;
    const auto found = RayBsps.find(arena);
    if (found == RayBsps.end() || !found->second) return false;
    return found->second->Segment(from, to, Collision::SegmentMode::Floors, Collision::Clip::SkipHidden).Triangle >= 0;
}

// Unlike Raycast, this returns the first arena in RayArenas order whose box sweep hits, not the
// nearest hit over all arenas. The hit reports the swept box's end position and the normal of the
// node the sweep names. When that node index is out of range, the normal is straight up.
std::optional<ScriptRuntime::RayHit> ScriptRuntime::Sweep(Vector3 from, Vector3 to, Vector3 halfSize) {
    if (!Finite(from) || !Finite(to) || !Finite(halfSize)) return std::nullopt;
    for (const std::string& name : RayArenas()) {
        const auto found = RayBsps.find(name);
        if (found == RayBsps.end() || !found->second) continue;
        Collision::Bsp& bsp = *found->second;
        const Collision::Bsp::SweepResult r = bsp.SweepBox(from, to, halfSize, 0, 0);
        if (r.Triangle < 0) continue;
        const Formats::Arena& world = bsp.Arena();
        Vector3 normal{0, 0, 1};
        if (r.Node >= 0 && static_cast<std::size_t>(r.Node) < world.Nodes.size())
            normal = world.Nodes[static_cast<std::size_t>(r.Node)].Normal;
        return RayHit{r.End, normal, found->first, GroupOf(world, r.Triangle)};
    }
    return std::nullopt;
}

// Takes the normal from the cross product of the two edges leaving the first corner, so it follows
// the winding of the indices. Any bad index, a degenerate triangle or a non-finite result answers
// straight up. Example: corners (0,0,0), (1,0,0) and (0,1,0) give (0,0,1).
Vector3 ScriptRuntime::TriangleNormal(const Formats::Arena& arena, std::int32_t triangle) {
    constexpr Vector3 up{0, 0, 1};
    if (triangle < 0) return up;
    const std::size_t first = static_cast<std::size_t>(triangle) * 3;
    if (first + 2 >= arena.Indices.size()) return up;
    Vector3 corners[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t index = arena.Indices[first + i];
        if (index < 0 || static_cast<std::size_t>(index) >= arena.Vertices.size()) return up;
        corners[i] = arena.Vertices[static_cast<std::size_t>(index)];
    }
    const Vector3 cross = Vector3::Cross(corners[1] - corners[0], corners[2] - corners[0]);
    if (cross == Vector3{}) return up;
    const Vector3 normal = Vector3::Normalize(cross);
    return Finite(normal) ? normal : up;
}

// Sight

bool ScriptRuntime::CanSeeVuzo(const QelObject& obj, float range, float angle) {
    // Runs three tests in order: within range, then inside the view cone when angle is under 180,
    // then a clear line from 5 above the object to 4 above Vuzo. The cone's limit is never below
    // 10: an object at yaw 0 sees Vuzo at heading 8 even with angle 5, since max(10, 5) is 10.
    if (Vector3::Distance(obj.Position, VuzoPosition) > range) return false;
    if (angle < 180) {
        const float off = std::fabs(ScriptMath::WrapAngle(Heading(obj.Position, VuzoPosition) - obj.Yaw));
        if (off > std::max(10.0f, angle)) return false;
    }
    return !Raycast(obj.Position + Vector3{0, 0, 5}, VuzoPosition + Vector3{0, 0, 4});
}

// Vuzo must be between nearLimit and farLimit away. The gap between VuzoYaw and the heading to obj
// must lie within a tolerance that slides linearly from 90 at distance 0 to farAngle at farLimit.
// Example: farLimit 200, farAngle 30 and distance 100 give a tolerance of 60, so a gap of 70 fails
// and a gap of 300 passes. Finally, the line from Vuzo to obj must be clear.
bool ScriptRuntime::VuzoLooksAt(const QelObject& obj, float nearLimit, float farLimit, float farAngle) {
    const float d = Vector3::Distance(VuzoPosition, obj.Position);
    if (d < nearLimit || d > farLimit) return false;
    const float a = ScriptMath::Wrap360(std::fabs(VuzoYaw - Heading(VuzoPosition, obj.Position)));
    // At the far distance 0 only distance 0 is left, where the tolerance is 90.
    const float share = farLimit > 0 ? d / farLimit : 0.0f;
    const float tolerance = 90 + (farAngle - 90) * share;
    if (a > tolerance && a < 360 - tolerance) return false;
    return !Raycast(VuzoPosition + Vector3{0, 0, 5}, obj.Position + Vector3{0, 0, 2});
}

// Wind zones

void ScriptRuntime::WindZone(const std::string& arena, Wind mode, float yaw, float speed) {
    // Off ends any slide. Otherwise the first wind record of the arena whose box, from Position to
    // BoxEnd, holds Vuzo takes effect; when there is none, nothing changes. In the air and not
    // sliding, Vuzo is only marked as in the zone and loses vertical speed. On the ground or
    // sliding, a slide starts facing yaw, and the wind pushes the slide velocity.
    if (mode == Wind::Off) {
        Vuzo.StopSlide();
        return;
    }
    const Dti::Record* zone = nullptr;
    for (const Dti::Record& r : ArenaRecords(arena)) {
        if (r.Type == WindRecord && ScriptMath::Contains({r.Position, r.BoxEnd}, VuzoPosition)) {
            zone = &r;
            break;
        }
    }
    if (zone == nullptr) return;
    if (!Vuzo.OnGround && !Vuzo.Sliding) {
        Vuzo.InWindZone = true;
        Vuzo.VerticalSpeed -= 4.2666669f;
        return;
    }
    Vuzo.StartSlide();
    Vuzo.Yaw = yaw;
    const Engine::Vector2 wind = ScriptMath::FromAngle(yaw) * speed;
    // For each axis, a wind component above 0.1 adds t²/30 and one below -0.1 subtracts t²/30. A
    // component near zero eases the velocity back toward 0 by 1/15 per call. Example: a wind
    // component of 3 adds 0.3 per call.
    const auto blow = [](float c, float t) {
        if (t > 0.1f) return c + t * t / 30;
        if (t < -0.1f) return c - t * t / 30;
        return ScriptMath::MoveToward(c, 0, 1.0f / 15);
    };
    Vuzo.SlideVelocity.X = blow(Vuzo.SlideVelocity.X, wind.X);
    Vuzo.SlideVelocity.Y = blow(Vuzo.SlideVelocity.Y, wind.Y);
}

// AI spots

const std::vector<Dti::Record>& ScriptRuntime::OfType(std::span<const Dti::Record> records, std::uint32_t type) {
    // Copies the matching records into recordBuffer_ and returns that buffer. A caller must be
    // done with the result before OfType is called again.
    recordBuffer_.clear();
    for (const Dti::Record& r : records)
        if (r.Type == type) recordBuffer_.push_back(r);
    return recordBuffer_;
}

// Picks a waypoint record at random, weighted, and leaves MoveCommand 0 when nothing can be
// picked. In mode 1, only waypoints whose id lies within 3 of the nearest waypoint's id are
// eligible. In other modes, waypoints 50 to 500 away are eligible. Ineligible waypoints weigh 0.
void ScriptRuntime::PickWaypoint8(QelObject& obj, std::int32_t mode) {
    obj.MoveCommand = 0;
    const std::vector<Dti::Record>& waypoints = OfType(ArenaRecords(obj.Arena), WaypointRecord);
    if (waypoints.empty()) return;

    std::int32_t nearestId = 0;
    if (mode == 1) {
        float nearest = std::numeric_limits<float>::infinity();
        for (const Dti::Record& p : waypoints) {
            const float d = Vector3::Distance(p.Position, obj.Position);
            if (d < nearest) {
                nearest = d;
                nearestId = p.Id;
            }
        }
    }

    const float e = ScriptMath::Distance2D(obj.Position, VuzoPosition);
    weightBuffer_.clear();
    std::int64_t total = 0;
    for (const Dti::Record& p : waypoints) {
        const float d = Vector3::Distance(p.Position, obj.Position);
        const bool eligible = mode == 1 ? std::abs(std::int64_t{p.Id} - nearestId) <= 3 : d >= 50 && d <= 500;
        std::int32_t w = 0;
        if (eligible) {
            const float k = ScriptMath::Distance2D(p.Position, VuzoPosition);
            // A weight starts at 500 minus the distance. Near Vuzo (k under 200) it becomes 200
            // plus the weight minus k. It gains 250 when the waypoint is farther from the object
            // than Vuzo is, and also farther from Vuzo than from the object. It then loses half
            // the height gap, with a floor of 1. Example: d 100, k 150, height gap 20 and e 120
            // give 400, then 450, no bonus, then 440.
            w = ScriptMath::Round(500 - d);
            if (k < 200) w = ScriptMath::Round(200 + static_cast<float>(w) - k);
            if (d > e && k > d) w += 250;
            w = ScriptMath::Round(static_cast<float>(w) - std::fabs(p.Position.Z - obj.Position.Z) / 2);
            w = std::max(w, 1);
        }
        weightBuffer_.push_back(w);
        total += w;
    }
    if (total <= 0) return;

    // The walk takes the first waypoint whose running sum exceeds the draw. Example: weights 1, 0,
    // 3 and a draw of 2 give sums 1, 1, 4, so the third waypoint is taken. The total is capped at
    // INT32_MAX for Draw.
    const std::int64_t r = Draw(static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX)));
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        sum += weightBuffer_[i];
        if (sum > r) {
            obj.MoveCommand = WaypointMove;
            obj.MoveDestination = obj.Waypoint = waypoints[i].Position;
            obj.ContactFlags &= ~QelObject::ContactStuck;
            return;
        }
    }
}

// Picks at random among spot records that bring the object closer to Vuzo. A spot must be 5 to 400
// away in the plane, no farther than Vuzo is, and nearer to Vuzo than the object is. All distances
// here are planar, and the negated comparison also rejects a NaN distance. Success sets
// AdvanceMove and clears the stuck contact flag.
void ScriptRuntime::FindAdvanceSpot(QelObject& obj) {
    obj.MoveCommand = 0;
    const float e = ScriptMath::Distance2D(obj.Position, VuzoPosition);
    spotBuffer_.clear();
    for (const Dti::Record& p : OfType(ArenaRecords(obj.Arena), SpotRecord)) {
        const float d = ScriptMath::Distance2D(p.Position, obj.Position);
        if (d < 5 || d > 400 || d > e) continue;
        if (!(ScriptMath::Distance2D(p.Position, VuzoPosition) < e)) continue;
        spotBuffer_.emplace_back(d, p.Position);
    }
    if (spotBuffer_.empty()) return;
    const Vector3 spot = spotBuffer_[static_cast<std::size_t>(Draw(static_cast<std::int32_t>(spotBuffer_.size())))].second;
    obj.MoveCommand = AdvanceMove;
    obj.MoveDestination = obj.Waypoint = spot;
    obj.ContactFlags &= ~QelObject::ContactStuck;
}

// Cover spots use 3D distances. A spot must be 9 to 400 away, no farther than Vuzo is, and nearer
// to Vuzo than the object is. It must also be hidden from Vuzo (the line from 5 above Vuzo hits
// something) yet in clear line from the object. Unlike the advance search, this one resets Path
// and keeps the stuck flag.
void ScriptRuntime::FindCoverSpot(QelObject& obj) {
    const float e = Vector3::Distance(obj.Position, VuzoPosition);
    const Vector3 up{0, 0, 5};
    spotBuffer_.clear();
    for (const Dti::Record& p : OfType(ArenaRecords(obj.Arena), SpotRecord)) {
        const float d = Vector3::Distance(p.Position, obj.Position);
        if (!(d >= 9 && d <= 400 && d <= e)) continue;
        if (!(Vector3::Distance(p.Position, VuzoPosition) < e)) continue;
        if (!Raycast(VuzoPosition + up, p.Position + up)) continue;
        if (Raycast(obj.Position + up, p.Position + up)) continue;
        spotBuffer_.emplace_back(d, p.Position);
    }
    obj.MoveCommand = 0;
    if (spotBuffer_.empty()) return;
    // Spots are sorted nearest first, and the stable sort keeps record order among ties. With at
    // least three spots, CoverWeights maps one of six draws to an index in this sorted list; with
    // fewer, any spot may be drawn.
    std::stable_sort(spotBuffer_.begin(), spotBuffer_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t count = spotBuffer_.size();
    const std::size_t index =
        count >= 3 ? static_cast<std::size_t>(CoverWeights[static_cast<std::size_t>(Draw(6))])
                   : static_cast<std::size_t>(Draw(static_cast<std::int32_t>(count)));
    obj.MoveCommand = PointMove;
    obj.MoveDestination = obj.Waypoint = spotBuffer_[index].second;
    obj.Path = 0;
}

// Returns a point around TargetPosition. The offset (a, b) is rotated by the heading from obj to
// the target and scaled by one hundredth of their distance, so at distance 200 the offset is
// doubled. The height is the target's plus obj.HeightOffset.
Vector3 ScriptRuntime::NearTargetDestination(const QelObject& obj, float a, float b) {
    const float h = Heading(obj.Position, TargetPosition);
    const Engine::Vector2 v =
        ScriptMath::Rotated({a, b}, h) * (0.01f * Vector3::Distance(obj.Position, TargetPosition));
    return {TargetPosition.X + v.X, TargetPosition.Y + v.Y, TargetPosition.Z + obj.HeightOffset};
}

// Commands

void ScriptRuntime::CommandObjects(QelObject& commander, std::int32_t command, std::int32_t argument, Vector3 point,
                                   std::int32_t selector, const std::string& type, float range,
                                   std::int32_t instance) {
    // Selector 9 commands only the linked object, with slot 0. Otherwise the commander's living
    // arena objects are filtered: type match ignoring case (except for selectors 3 and 8),
    // MayCommand, led by the commander (7 and 8), the right instance (5), in range and in clear
    // line from 8 up (6), and Y at least range (10). Objects already restarted to this label, and
    // objects at zero health, are skipped.
    if (selector == 9) {
        if (commander.Linked != nullptr && !commander.Linked->Dead)
            CommandObject(commander, *commander.Linked, command, argument, point, 0);
        return;
    }
    const bool anyType = selector == 3 || selector == 8;
    std::int32_t placed = 0;
    for (QelObject* o : GetArenaObjects(commander)) {
        if (o->Dead) continue;
        if (!anyType && !Engine::EqualsIgnoreCase(o->TypeName, type)) continue;
        if (!MayCommand(commander, *o)) continue;
        if ((selector == 7 || selector == 8) && o->Leader != &commander) continue;
        if (selector == 5 && o->InstanceId != instance) continue;
        if (selector == 6) {
            if (!(Vector3::Distance(commander.Position, o->Position) <= range)) continue;
            const Vector3 up{0, 0, 8};
            if (Raycast(commander.Position + up, o->Position + up)) continue;
        }
        if (selector == 10 && !(o->Position.Y >= range)) continue;
        if (command == RestartCommand && o->CommandTarget == argument) continue;
        if (o->Health == 0) continue;
        // placed counts only the objects that accept, and formation is the one command that
        // reports acceptance, so formation slots are handed out 0, 1, 2 and so on. Selector 4
        // stops after the first object that passes every filter.
        if (CommandObject(commander, *o, command, argument, point, placed)) ++placed;
        if (selector == 4) break;
    }
}

// Applies one command to obj and returns true only when obj took a formation slot.
bool ScriptRuntime::CommandObject(QelObject& commander, QelObject& obj, std::int32_t command, std::int32_t argument,
                                  Vector3 point, std::int32_t index) {
    switch (command) {
    case FormationCommand: {
        const bool large = Engine::EqualsIgnoreCase(obj.TypeName, "XE");
        const float sx = large ? 4.0f : 1.0f, sy = large ? 2.5f : 1.0f;
        // Slots alternate sides and rank up every two. Index 0 gives (-5, -4, 8) and index 3 gives
        // (10, -4, 8); type XE stretches X by 4 and Y by 2.5. Waypoint keeps this offset, not a
        // world point.
        const float side = index % 2 != 0 ? 1.0f : -1.0f;
        const auto rank = static_cast<float>(index / 2 + 1);
        const Vector3 offset{5 * sx * side * rank, -4 * sy, 8};
        obj.Waypoint = offset;
        obj.MoveDestination = ObjectMotion::FormationPosition(commander, offset);
        obj.Leader = &commander;
        obj.MoveCommand = FormationMove;
        obj.Path = 0;
        return true;
    }
    case RestartCommand:
        // Restarts obj's script at argument: the wait is cleared, the stack emptied and the first
        // level timer reset. CommandTarget remembers the label, so CommandObjects skips repeating
        // the same restart.
        obj.WaitTime = 0;
        obj.Restart = obj.WaitResume = argument;
        obj.Leader = &commander;
        ScriptVm::ClearStack(obj);
        obj.LevelTimers[0] = 0;
        obj.CommandTarget = argument;
        return false;
    case GoToCommand:
        // Only objects in CurrentArena are moved; all others ignore the command.
        if (obj.Arena != CurrentArena) return false;
        obj.MoveDestination = point;
        obj.Leader = &commander;
        obj.MoveCommand = PointMove;
        obj.Path = 0;
        Motion.PlanMove(obj);
        return false;
    case GosubCommand: {
        // Refused once MaxDepth returns are stacked. Otherwise the current Restart is pushed on
        // both stacks and the script jumps to argument. The timer of the new depth is reset when
        // that slot exists: the first gosub resets LevelTimers[1].
        if (obj.GosubReturns.size() >= static_cast<std::size_t>(ScriptVm::MaxDepth)) return false;
        obj.GosubReturns.push_back(obj.Restart);
        obj.GosubRestarts.push_back(obj.Restart);
        obj.WaitTime = 0;
        obj.Restart = obj.WaitResume = argument;
        obj.Leader = &commander;
        const std::size_t depth = obj.GosubReturns.size();
        if (depth < obj.LevelTimers.size()) obj.LevelTimers[depth] = 0;
        return false;
    }
    // Any other command changes nothing.
    default: return false;
    }
}

} // namespace Qel::Game::Scripts
