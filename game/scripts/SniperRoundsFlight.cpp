// How the sniper rounds move: straight on, steered at a target, on the mortar's arc with its
// bounces, and along a level path.
#include <algorithm>
#include <cmath>
#include <optional>

#include "game/play/player/Scope.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/SniperRounds.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Objects::QelObject;

namespace {

// A round's level hits count as shots of its kind.
std::int32_t HitTypeOf(SniperRounds::Type type) {
    return static_cast<std::int32_t>(type);
}

float Sign(float v) {
    return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

// The height below which an arena's rounds have fallen out: 200 under its lowest vertex
// (-1000 for an arena the runtime keeps no bottom for).
constexpr float FallDepth = 200;
constexpr float UnknownBottom = -1000;

} // namespace

void SniperRounds::MoveStraight(Round& r, float seconds) {
    ScriptRuntime& runtime = *runtime_;
    const Vector3 from = r.Position;
    const Vector3 to = from + Player::Scope::Direction(r.Yaw, r.Pitch) * (r.Speed * seconds);
    const std::optional<ObjectHit> objectHit = TestObjects(from, to);
    const std::optional<RayHit> worldHit = runtime.Raycast(from, to);

    // The nearer hit wins; the level on a tie.
    if (objectHit && (!worldHit || Vector3::DistanceSquared(from, worldHit->Point) >
                                       Vector3::DistanceSquared(from, objectHit->Point))) {
        r.Position = objectHit->Point;
        HitObject(r, *objectHit->Object, objectHit->Part, objectHit->Point);
        return;
    }
    const bool bullet = r.Type == Type::Plain || r.Type == Type::Homing;
    if (worldHit) {
        // One unit off the surface, toward the shooter.
        Vector3 normal = worldHit->Normal;
        if (Vector3::Dot(normal, to - from) > 0) normal = -normal;
        r.Position = worldHit->Point + normal;
        const std::int32_t group =
            runtime.HitGroup(worldHit->Arena, worldHit->Group, bullet ? 8 : 0, 1, HitTypeOf(r.Type));
        if ((group & 1) != 0)
            runtime.SparkAt(r.Position, 1, {}, ScriptRuntime::Spark::Reacting);
        else
            runtime.SparkAt(r.Position, 3, {}, ScriptRuntime::Spark::Wall);
        if (bullet)
            End(r, State::Missed, 30);
        else
            Explode(r, 25, nullptr);
        return;
    }
    r.Position = to;
    const auto bottom = runtime.ArenaBottoms.find(runtime.CurrentArena);
    const float lowest = bottom != runtime.ArenaBottoms.end() ? bottom->second : UnknownBottom;
    if (r.Position.Z < lowest - FallDepth) End(r, State::Missed, 30);
}

void SniperRounds::Steer(Round& r, float seconds) {
    QelObject& target = *r.Target;
    if (target.Dead) {
        r.Target = nullptr;
        return;
    }
    // Straight out of the barrel for the first six ticks.
    if (r.Life > 233) return;

    ScriptRuntime& runtime = *runtime_;
    Formats::Box box = runtime.GetWorldBounds(target);
    if (r.HeadPart >= 0 && IsShown(target, static_cast<std::size_t>(r.HeadPart))) {
        const auto parts = target.PartBounds();
        const auto head = static_cast<std::size_t>(r.HeadPart);
        if (parts && head < parts->size() && (*parts)[head])
            box = runtime.GetWorldBounds(target, *(*parts)[head]);
    }
    const Vector3 aim = (box.Min + box.Max) * 0.5f;

    const Vector3 d = aim - r.Position;
    const float e = WrapAngle(Engine::Degrees(std::atan2(d.Y, d.X)) - r.Yaw);
    // The turn accelerates at 540 degrees a second squared up to 270 degrees a second, and
    // starts again from rest when the error changes side.
    if (e * r.TurnRate < 0) r.TurnRate = 0;
    r.TurnRate = std::clamp(r.TurnRate + Sign(e) * 540 * seconds, -270.0f, 270.0f);
    float step = seconds * r.TurnRate;
    if (std::fabs(step) > std::fabs(e)) step = e;
    r.Yaw = Wrap360(r.Yaw + step);

    const float p = WrapAngle(-Engine::Degrees(std::atan2(d.Z, std::hypot(d.X, d.Y))) - r.Pitch);
    r.Pitch += std::clamp(p, -120 * seconds, 120 * seconds);

    // 250 on course, else 100; speeding up at 200 units a second squared, slowing at 500.
    const float wanted = std::fabs(p) + std::fabs(e) <= 35 ? 250.0f : 100.0f;
    const float rate = wanted > r.Speed ? 200.0f : 500.0f;
    if (rate * seconds >= std::fabs(wanted - r.Speed))
        r.Speed = wanted;
    else
        r.Speed += Sign(wanted - r.Speed) * rate * seconds;
}

void SniperRounds::MoveMortar(Round& r, float seconds) {
    ScriptRuntime& runtime = *runtime_;
    // The drag of 60 units a second squared is shared between the horizontal and the upward
    // motion in proportion to their speeds; gravity is 32, the fall at most 220.
    const float f = r.Speed > 0 ? r.Speed / (std::fabs(r.Climb) + r.Speed) : 0.0f;
    r.Speed = std::max(0.0f, r.Speed - 60 * f * seconds);
    if (r.Climb > 0) r.Climb = std::max(0.0f, r.Climb - 60 * (1 - f) * seconds);
    r.Climb = std::max(-220.0f, r.Climb - 32 * seconds);

    const float yaw = Engine::Radians(r.Yaw);
    Vector3 v{std::cos(yaw) * r.Speed, std::sin(yaw) * r.Speed, r.Climb};
    const Vector3 from = r.Position;
    const Vector3 to = from + v * seconds;
    if (const std::optional<ObjectHit> hit = TestObjects(from, to)) {
        r.Position = hit->Point;
        Explode(r, 50, hit->Object);
        return;
    }
    const std::optional<RayHit> stop = runtime.Sweep(from, to, MortarHalfSize);
    if (!stop) {
        r.Position = to;
        return;
    }
    r.Position = stop->Point;
    lastMortar_ = &r;
    runtime.HitGroup(stop->Arena, stop->Group, 0, 1, HitTypeOf(Type::Mortar));

    // The normal component comes back at three quarters of its size.
    const Vector3 n = stop->Normal;
    v = v - n * (1.75f * Vector3::Dot(v, n));
    if (v.Z > 0 && v.Z < 4) v.Z = 0;
    r.Speed = std::hypot(v.X, v.Y);
    r.Climb = v.Z;
    if (r.Speed > 0) r.Yaw = Engine::Degrees(std::atan2(v.Y, v.X));
    // At rest it goes off half a second later.
    if (r.Life > 15 && r.Speed < 0.5f && r.Climb < 1) r.Life = 15;
}

bool SniperRounds::FollowPath(Round& r, float ticks) {
    const ObjectMotion& motion = runtime_->Motion;
    const std::optional<std::int32_t> lastFrame = motion.PathLastFrame(r.Path);
    if (!lastFrame) {
        r.Path = 0;
        return false;
    }
    // The fuse is held until the path's last time less one tick; there the round goes off.
    const float last = static_cast<float>(*lastFrame);
    r.PathTime += ticks;
    if (r.PathTime < last - 1) {
        r.Life = 99;
    } else {
        r.PathTime = last - 1;
        r.Life = 0;
    }
    if (const std::optional<Vector3> at = motion.PathPosition(r.Path, r.PathTime)) r.Position = *at;
    return true;
}

} // namespace Qel::Game::Scripts
