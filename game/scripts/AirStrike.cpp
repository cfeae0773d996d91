/*
 * Runs the air strike from the call to the explosion. Call casts a ray along the view, rejects a
 * point with anything above it, and picks bombing or diving by the level's place in the campaign
 * order. Start then builds a five-point BezierPath that runs from behind the player character over
 * the target, and spawns the plane at its start. Update flies the plane along the path each tick:
 * on a pass it drops bombs around the target, and on a dive it lets the plane go to fall under
 * gravity until Crash blows it up on contact. Plane, Path, Travelled and the two offsets are the
 * state these calls share.
 */
#include "game/scripts/AirStrike.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Numbers.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Mix = Audio::SoundMixer;

namespace {

// From the fifth level of the campaign order on, the plane dives.
constexpr std::int32_t LastBombingPlace = 3;
// The clear point is sought at 9 %, 18 %, … up to 90 % of the way.
constexpr std::int32_t ClearSteps = 10;
constexpr float ClearStep = 0.09f;

} // namespace

// A second ray, from 1 above the hit up to 1000 above it, looks for cover; any hit there means the
// point has no open sky.
std::optional<Vector3> AirStrike::FindTarget(Vector3 eye, Vector3 direction) const {
    const auto hit = runtime_->Raycast(eye, eye + direction * TargetRange);
    if (!hit) return std::nullopt;
    const Vector3 p = hit->Point;
    if (runtime_->Raycast(p + Vector3{0, 0, 1}, p + Vector3{0, 0, CoverHeight})) return std::nullopt;
    return p;
}

bool AirStrike::Call(Vector3 eye, Vector3 direction) {
    if (IsActive()) return false;
    ScriptRuntime& r = *runtime_;
    const std::optional<Vector3> target = FindTarget(eye, direction);
    // Only a dive uses the strike up; a bombing pass can be called again once its plane is gone.
    if (target && !Used) {
        const Flight flight =
            ScriptRuntime::PlaceInOrder(r.Level.Level) > LastBombingPlace ? Flight::Diving : Flight::Bombing;
        if (flight == Flight::Diving) Used = true;
        r.PlayStrikeScene(StrikeScene::Kind::Called,
                          flight == Flight::Diving ? StrikeScene::Plane::Only : StrikeScene::Plane::WithPilot);
        Start(*target, flight);
        return true;
    }
    // Reached without a target or with the strike used up; while a plane is up, the call has
    // already returned false silently.
    r.Mixer.Launch("RASPBER", Mix::Start::Restart, Mix::Place::None, {}, nullptr, nullptr, Mix::Repeat::Once, 0);
    return false;
}

void AirStrike::Start(Vector3 target, Flight flight) {
    ScriptRuntime& r = *runtime_;
    // The cruise height is 30 over the highest vertex of the current arena, or over the target
    // when the arena is missing or has no vertices.
    float top = target.Z;
    if (const Formats::Arena* arena = r.Level.ArenaNamed(r.CurrentArena); arena && !arena->Vertices.empty()) {
        top = arena->Vertices.front().Z;
        for (const Vector3& v : arena->Vertices) top = std::max(top, v.Z);
    }
    const float height = top + CruiseHeight;

    Engine::Vector2 away = r.VuzoPosition.XY() - target.XY();
    const float across = away.Length();
    // Seen from the target, the entry lies 50 beyond the player character; with him straight above
    // the target, away is zero and the entry is right over him.
    away = across > 0 ? away * (EntryDistance / across) : Engine::Vector2{};

    const Vector3 p0{r.VuzoPosition.X + away.X, r.VuzoPosition.Y + away.Y, height};
    const Vector3 m = target + Vector3{0, 0, OverTarget};
    // The end mirrors the start through the point over the target: p0 (0, 0, 130) and m (60, 0,
    // 42) give p4 (120, 0, −46). A pass climbs back to cruise height; a dive keeps the low end and
    // bends through the midpoint of m and p4.
    Vector3 p4 = m * 2.0f - p0;
    if (flight == Flight::Bombing) p4.Z = height;
    const Vector3 p1 = ClearPoint(p0, m, target);
    const Vector3 p3 = flight == Flight::Diving ? (m + p4) / 2.0f : ClearPoint(p4, m, target);

    const std::array<Vector3, 5> points{p0, p1, m, p3, p4};
    Path.emplace(points);
    // A dive leaves the path half way between the first clear point and the target. A pass keeps
    // an infinite release, which is also what lets it drop bombs.
    TargetOffset = Path->ClosestOffset(m);
    ReleaseOffset = flight == Flight::Diving ? (Path->ClosestOffset(p1) + TargetOffset) / 2
                                             : std::numeric_limits<float>::infinity();
    Travelled = 0;
    TeethDropped = 0;
    Crashing = false;

    Plane = r.Spawn(r.GetArenaState(r.CurrentArena).Controller, "X_STRIKE", p0, 0, -1, 0,
                    ScriptRuntime::Spawning::Plain);
    if (Plane) {
        Plane->Health = PlaneHealth;
        Plane->Flags = PlaneFlags;
    }
}

Vector3 AirStrike::ClearPoint(Vector3 from, Vector3 toward, Vector3 target) const {
    const Vector3 eye = target + Vector3{0, 0, 2};
    // Raycast reports a hit when the sight line from 2 above the target is blocked, so the first
    // unblocked sample is returned.
    for (int i = 1; i <= ClearSteps; ++i) {
        const Vector3 q = from + (toward - from) * (ClearStep * static_cast<float>(i));
        if (!runtime_->Raycast(eye, q)) return q;
    }
    return from * 0.1f + toward * 0.9f;
}

void AirStrike::Update(float ticks) {
    if (!IsActive() || !Path) {
        Plane = nullptr;
        return;
    }
    QelObject& plane = *Plane;
    if (Crashing) {
        Crash(plane);
        return;
    }
    const Vector3 previous = plane.Position;
    Travelled += Speed * ticks;
    if (Travelled >= Path->Length()) {
        runtime_->Remove(plane);
        return;
    }
    plane.Position = Path->Sample(Travelled);
    const Vector3 d = plane.Position - previous;
    // Yaw follows the horizontal move, kept in 0 .. 360, and is left unchanged when the plane
    // moves only straight up or down.
    if (d.X != 0 || d.Y != 0) plane.Yaw = std::fmod(Engine::Degrees(std::atan2(d.Y, d.X)) + 360.0f, 360.0f);

    if (Travelled >= ReleaseOffset) {
        Crashing = true;
        // The last displacement divided by ticks, times 30, becomes the falling plane's speed per
        // second; gravity and collision take it from there.
        plane.Velocity = d * 30.0f / ticks;
        plane.Flags |= QelObject::FlagGravity | QelObject::FlagCollides;
        return;
    }

    // due counts the bombs owed. The first falls once Travelled passes TargetOffset − 67.5, then
    // one every 15 units: the fifth within 7.5 of the target, the ninth 52.5 past it. A long tick
    // drops several bombs at once.
    const float due = Engine::RoundHalfEven((Travelled - TargetOffset) / ToothSpacing + 5);
    while (static_cast<float>(TeethDropped) < due && TeethDropped < Teeth && std::isinf(ReleaseOffset)) {
        ++TeethDropped;
        DropTooth(plane);
    }
}

void AirStrike::Crash(QelObject& plane) {
    // Nothing happens until the plane touches something or a floor. Then come two blasts, one
    // against objects and groups and one against the player character, then the explosion and its
    // sound, and the plane is removed.
    if ((plane.ContactFlags & (QelObject::ContactCollided | QelObject::ContactFloor)) == 0) return;
    ScriptRuntime& r = *runtime_;
    const Vector3 at = plane.Position;
    r.Items.Blast(at, 450, 80, Items::BlastsObjects | Items::BlastsGroups, -6, &plane, Items::Kills::Player);
    r.Items.Blast(at, 67, 80, Items::BlastsVuzo, -6, &plane, Items::Kills::Player);
    r.SpawnExplosion(plane.Arena, at, 2, 0, 3);
    r.PlaySoundAt("EXPLODE", at);
    r.Remove(plane);
}

void AirStrike::DropTooth(QelObject& plane) {
    ScriptRuntime& r = *runtime_;
    QelObject* tooth = r.Spawn(r.GetArenaState(r.CurrentArena).Controller, "X_TOOTH", plane.Position, plane.Yaw, -1,
                               0, ScriptRuntime::Spawning::Plain);
    // The bomb has already been counted, so a failed spawn still counts toward the nine.
    if (!tooth) return;
    tooth->Flags |= ToothFlags;
    tooth->ThrownKind = ToothKind;
    tooth->ItemTicks = ToothTicks;
    // With no friction, the bomb starts straight down at 5.
    tooth->Friction = 0;
    tooth->Velocity = {0, 0, -5};
    // Script objects live as long as the level, so the voice may follow the tooth by pointer.
    tooth->LoopSound = r.Mixer.Launch("DROP", Mix::Start::New, Mix::Place::Follow, {}, nullptr,
                                      [tooth] { return tooth->Position; }, Mix::Repeat::Once, 0);
}

} // namespace Qel::Game::Scripts
