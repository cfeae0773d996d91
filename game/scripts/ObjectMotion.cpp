/*
 * Moves script objects one tick at a time. Update is the entry point: it plays out effect frames,
 * follows a keyed path in the program data, runs the move command (walks, flights, chases,
 * formations, chains, projectiles, jumps), applies gravity, fan updraft, friction and a box sweep
 * against the arena's BSP, then hands thrown items, pickups and cows to their own updaters before
 * animation, rolling and banking. Most movers add to Push, which ApplyVelocity folds into one
 * tick's move and then clears, so a push lasts only one tick. The sweep reports contacts through
 * contactSink_, and FirstContact records the first normal while sweepBsp_ is set around that call.
 */
#include "game/scripts/ObjectMotion.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "engine/core/Math.h"
#include "engine/core/Numbers.h"
#include "formats/Bin.h"
#include "formats/Cmi.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/collision/Bsp.h"
#include "game/world/level/LevelData.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Objects::QelObject;

namespace {

constexpr float Tick = ScriptRuntime::TickSeconds;
// The fall speed floor in units per second, applied after the updraft.
constexpr float TerminalSpeed = -220;
// Bits of Flags of thrown items: in flight, gone off.
constexpr std::int32_t ThrownInFlight = 0x1000;
constexpr std::int32_t ThrownGoneOff = 0x4000;
// A further Flags bit that Bank treats like FlagNoBanking.
constexpr std::int32_t NoBankingBit = 0x1;
// The thrown kind that keeps its horizontal speed in an updraft.
constexpr std::int32_t MortarKind = 4;
// The level where rolling objects get no updraft.
constexpr std::int32_t NoRollingUpdraftLevel = 6;

// The movers.
// The alarm keeps AlarmTicks at this while it runs and sounds every AlarmPeriod ticks.
constexpr std::int32_t AlarmHold = 10;
// The alert sounds on ticks where TickCount % 32 is 0.
constexpr std::int32_t AlarmPeriod = 32;
// A walk or flight ends within this (|dx| + |dy|) of its destination.
constexpr float Arrival = 5;
// Rays of the move planning run this far over the feet.
constexpr Vector3 Raise{0, 0, 8};
// The chase: its top and least speed (units per tick), and how near on both axes a point
// behind may be to be flown past.
constexpr float ChaseTop = 2.3333333f;
constexpr float ChaseLeast = 0.3333333f;
constexpr float ChaseNear = 30;

// Zero and NaN both give 0.
float Sign(float v) {
    return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

// Compares X and Y only, so a point straight above or below keeps the current yaw rather than
// asking YawTo for a heading.
bool SameSpot(Vector3 a, Vector3 b) {
    return a.X == b.X && a.Y == b.Y;
}

// The sideways of the way from c to e for the detour search: the sine of its heading for x
// and the cosine for y.
Vector3 DetourSide(Vector3 c, Vector3 e) {
    // Example: a heading along +X (a = 0) gives (0, 1, 0).
    const float a = std::atan2(e.Y - c.Y, e.X - c.X);
    return {std::sin(a), std::cos(a), 0};
}

// Where the object's nose points: along the yaw, raised by the pitch.
Vector3 Heading(const QelObject& obj) {
    // Example: yaw 90 with pitch 0 gives (0, 1, 0). The result always has length 1.
    const float yaw = Engine::Radians(obj.Yaw), pitch = Engine::Radians(obj.Pitch);
    return {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
}

// The end of a walk or flight at its destination.
void Arrive(QelObject& obj) {
    obj.MoveCommand = 0;
    obj.Speed = 0;
    obj.ContactFlags &= ~QelObject::ContactStuck;
}

} // namespace

ObjectMotion::ObjectMotion(ScriptRuntime& runtime) : runtime_(&runtime), contactSink_{this} {}

// The movers

void ObjectMotion::UpdateCommand(QelObject& obj) {
    ScriptRuntime& r = *runtime_;
    // Each case is one tick of that command. Zero and unknown commands do nothing.
    switch (obj.MoveCommand) {
    case FormationMove:
        FollowFormation(obj);
        break;
    case ChaseMove:
        // The chase aims 8 units above TargetPosition.
        Chase(obj, r.TargetPosition + Vector3{0, 0, 8});
        break;
    case AlarmMove:
        // Only an alarm in the current arena refreshes AlarmTicks, once every tick.
        if (obj.Arena == r.CurrentArena) {
            r.AlarmTicks = AlarmHold;
            if (r.TickCount % AlarmPeriod == 0) r.PlaySoundAt("ALERT", obj.Position);
        }
        break;
    case ChainMove:
        UpdateChain(obj);
        break;
    case NearTargetMove:
    case PointMove:
    case AdvanceMove: {
        // The yaw before the move lets HandleStuck see how far this tick turned.
        const float yaw = obj.Yaw;
        const bool flies = (obj.Flags & QelObject::FlagGravity) == 0;
        if (flies)
            Fly(obj);
        else
            Walk(obj);
        // A move that arrived this tick has command 0 and skips the stuck checks.
        if (obj.MoveCommand != 0) {
            DetectStuck(obj, flies);
            HandleStuck(obj, std::fabs(ScriptMath::WrapAngle(obj.Yaw - yaw)));
        }
        break;
    }
    case ProjectileMove:
        FlyProjectile(obj);
        break;
    case AttachMove:
        FollowAttachment(obj);
        break;
    case ForwardMove:
        MoveForward(obj);
        break;
    case JumpMove:
        obj.ParameterTimer += Tick;
        // ParameterTimer counts seconds against the flight time that TurnAndJump stored. Waiting
        // for half the flight time keeps the floor contact at takeoff from ending the jump.
        if (obj.ParameterTimer >= obj.Parameter * 0.5f && (obj.ContactFlags & QelObject::ContactFloor) != 0) {
            obj.MoveCommand = 0;
            obj.Velocity = {};
        }
        break;
    default: // the waypoint marker (221) and every unknown command move nothing
        break;
    }
}

bool ObjectMotion::ClearWay(Vector3 c, Vector3 p, Vector3 e) {
    // Both legs, c to p and p to e, must be free of ray hits.
    return !runtime_->Raycast(c, p) && !runtime_->Raycast(p, e);
}

float ObjectMotion::TurnTowards(QelObject& obj, Vector3 point) {
    // Yaw turns by at most MaxTurn, but the full wrapped difference is returned. Example: a point
    // 100 degrees off turns by MaxTurn and returns 100.
    const float wanted = SameSpot(obj.Position, point) ? obj.Yaw : obj.YawTo(point);
    const float d = ScriptMath::WrapAngle(wanted - obj.Yaw);
    obj.Yaw = ScriptMath::Wrap360(obj.Yaw + std::max(-MaxTurn, std::min(d, MaxTurn)));
    return d;
}

void ObjectMotion::Accelerate(QelObject& obj, float wanted) {
    // Acceleration and Deceleration are per second, so a thirtieth is applied each tick, and speed
    // never passes the wanted value. Example: speed 10, wanted 20, acceleration 60 gives 12.
    if (obj.Speed > wanted)
        obj.Speed = std::max(obj.Speed - obj.Deceleration / 30, wanted);
    else if (obj.Speed < wanted)
        obj.Speed = std::min(obj.Speed + obj.Acceleration / 30, wanted);
}

float ObjectMotion::TurnSpeedFactor(float turn) {
    // A turn of more than 80 degrees halves the wanted speed.
    return std::fabs(turn) > 80 ? 0.5f : 1.0f;
}

// Clears the stuck state and aims at the destination. A detour is searched only when the ray
// between points raised 8 units is blocked.
void ObjectMotion::PlanMove(QelObject& obj) {
    obj.Waypoint = obj.MoveDestination;
    obj.StuckCount = 0;
    obj.StuckTicks = 0;
    obj.StuckMoved = {};
    obj.ContactFlags &= ~QelObject::ContactStuck;

    const Vector3 c = obj.Position + Raise;
    const Vector3 e = obj.MoveDestination + Raise;
    if (!runtime_->Raycast(c, e)) return;
    const Vector3 side = DetourSide(c, e);
    const float length = Vector3::Distance(c, e);
    const Vector3 middle = (c + e) * 0.5f;
    // Offsets run from 10% to 110% of the length, on each side in DetourSides order. Example: for
    // length 100, i = 1 is 10 units and i = 11 is 110. The first clear one wins; if none is clear,
    // the waypoint stays at the destination.
    for (int i = 1; i <= 11; ++i)
        for (const float s : DetourSides) {
            const Vector3 p = middle + side * (0.1f * static_cast<float>(i) * s * length);
            if (ClearWay(c, p, e)) {
                obj.Waypoint = p;
                return;
            }
        }
}

void ObjectMotion::Walk(QelObject& obj) {
    // Arrival uses |dx| + |dy| only, so Z is ignored. Example: dx 3 and dy 1 sum to 4, which is
    // under 5. Reaching a detour waypoint switches to the destination.
    if (std::fabs(obj.Waypoint.X - obj.Position.X) + std::fabs(obj.Waypoint.Y - obj.Position.Y) < Arrival) {
        if (obj.Waypoint == obj.MoveDestination) {
            Arrive(obj);
            return;
        }
        obj.Waypoint = obj.MoveDestination;
    }
    const float turn = TurnTowards(obj, obj.Waypoint);
    Accelerate(obj, obj.MaxSpeed * TurnSpeedFactor(turn));
    const Engine::Vector2 forward = ScriptMath::FromAngle(obj.Yaw);
    // Walkers move only through Push along their yaw. Collision and friction come later in
    // ApplyVelocity.
    obj.Push.X += forward.X * obj.Speed;
    obj.Push.Y += forward.Y * obj.Speed;
}

void ObjectMotion::Fly(QelObject& obj) {
    const Vector3 d = obj.Waypoint - obj.Position;
    const bool atDestination = obj.Waypoint == obj.MoveDestination;
    const bool noTurning = (obj.Flags & QelObject::FlagNoTurning) != 0;

    float turn = 0;
    // Within 3 units (|dx| + |dy|), turning stops so the object does not spin over the point.
    if (!noTurning && std::fabs(d.X) + std::fabs(d.Y) > 3) turn = TurnTowards(obj, obj.Waypoint);
    Accelerate(obj, obj.MaxSpeed * TurnSpeedFactor(turn));

    if (noTurning) {
        const float m = std::fabs(d.X) + std::fabs(d.Y) + std::fabs(d.Z);
        if (m < 1) {
            if (atDestination) {
                obj.Position = obj.Waypoint;
                Arrive(obj);
                return;
            }
            obj.Waypoint = obj.MoveDestination;
        }
        // When m is 0 or NaN, nothing moves and no division happens.
        if (!(m > 0)) return;
        // A step of Speed/30 in the |dx|+|dy|+|dz| measure, clamped per axis to the remaining
        // distance. It is multiplied by 30 because Push is per second. Example: d = (6, 0, 0) at
        // speed 60 gives m = 6, k = 1/3, a step of (2, 0, 0) and a push of 60.
        const float k = obj.Speed / 30 / m;
        const auto cut = [](float step, float limit) {
            const float size = std::fabs(limit);
            return std::max(-size, std::min(step, size));
        };
        const Vector3 step{cut(d.X * k, d.X), cut(d.Y * k, d.Y), cut(d.Z * k, d.Z)};
        obj.Push += step * 30;
        return;
    }

    const float h = Engine::Vector2{d.X, d.Y}.Length();
    const float z = std::fabs(d.Z);
    // Speed is split between the yaw direction and vertical by f = |dz|/(h+|dz|). Example: h 30
    // and dz 10 give f = 0.25, so 75% goes forward and 25% up.
    const float f = h + z > 0 ? z / (h + z) : 0.0f;
    const Engine::Vector2 forward = ScriptMath::FromAngle(obj.Yaw);
    obj.Push.X += forward.X * obj.Speed * (1 - f);
    obj.Push.Y += forward.Y * obj.Speed * (1 - f);
    obj.Push.Z += Sign(d.Z) * f * obj.Speed;
    if (h < 4 && z < 3) {
        if (atDestination)
            Arrive(obj);
        else
            obj.Waypoint = obj.MoveDestination;
    }
}

void ObjectMotion::DetectStuck(QelObject& obj, bool flies) {
    const bool walker = !flies;
    const bool collided = (obj.ContactFlags & QelObject::ContactCollided) != 0;
    const auto reset = [&] {
        obj.StuckCount = 0;
        obj.StuckTicks = 0;
        obj.StuckMoved = {};
    };
    // A walker moving near its target counts as stuck on any collision, with StuckTicks set
    // straight to 30.
    if (walker && obj.MoveCommand == NearTargetMove) {
        if (collided) {
            obj.ContactFlags |= QelObject::ContactStuck;
            obj.StuckTicks = 30;
        } else {
            reset();
        }
        return;
    }
    if (!collided || obj.Speed <= 2) {
        reset();
        return;
    }
    // Otherwise, movement is summed over 9 ticks (walkers on AdvanceMove) or 16 ticks. The move is
    // stuck if the summed |x|+|y|+|z| is under half of Speed. Example: speed 40 needs 20 units.
    const float window = walker && obj.MoveCommand == AdvanceMove ? 9.0f : 16.0f;
    if (obj.StuckTicks < window) {
        obj.StuckMoved += obj.Position - obj.PreviousPosition;
        obj.StuckTicks += 1;
        return;
    }
    const Vector3 moved = obj.StuckMoved;
    if (std::fabs(moved.X) + std::fabs(moved.Y) + std::fabs(moved.Z) >= obj.Speed * 0.5f) {
        obj.StuckTicks = 0;
        obj.StuckMoved = {};
    } else {
        // StuckTicks stays at the window while stuck, so the test repeats on every colliding tick.
        obj.ContactFlags |= QelObject::ContactStuck;
    }
}

void ObjectMotion::HandleStuck(QelObject& obj, float turn) {
    // Stuck handling waits until this tick's turn is under 3 degrees; a NaN turn also waits.
    if ((obj.ContactFlags & QelObject::ContactStuck) == 0 || !(turn < 3)) return;
    obj.StuckCount += 1;
    if (obj.MoveCommand == AdvanceMove) {
        Arrive(obj);
    } else if (obj.StuckCount < 3) {
        Replan(obj);
        obj.StuckCount += 1;
    } else if (obj.MoveCommand == PointMove) {
        // A PointMove that is still stuck moves straight toward the waypoint by up to Speed/30 per
        // axis, bypassing collision.
        const float limit = std::fabs(obj.Speed / 30);
        const auto nudge = [limit](float v) { return std::max(-limit, std::min(v, limit)); };
        const Vector3 d = obj.Waypoint - obj.Position;
        obj.Position += Vector3{nudge(d.X), nudge(d.Y), nudge(d.Z)};
    } else {
        obj.MoveCommand = 0;
        obj.Speed = 0;
    }
}

void ObjectMotion::Replan(QelObject& obj) {
    // On a detour, the first remedy is to drop back to the destination and restart the stuck
    // window.
    if (obj.Waypoint != obj.MoveDestination) {
        obj.Waypoint = obj.MoveDestination;
        obj.StuckTicks = 0;
        obj.StuckMoved = {};
        obj.ContactFlags &= ~QelObject::ContactStuck;
        return;
    }
    const Vector3 c = obj.Position + Raise;
    const Vector3 e = obj.MoveDestination + Raise;
    const Vector3 side = DetourSide(c, e);
    const float length = Vector3::Distance(c, e);
    for (const Vector3 centre : {e * 0.75f + c * 0.25f, c})
        for (int i = 0; i <= 6; ++i)
            for (const float s : DetourSides) {
                // Searches around the point three quarters of the way to the destination, then
                // around the object itself, at (0.3i + 0.1) of the length. Example: length 50
                // gives 5, 20, 35, and so on up to 95.
                const Vector3 p = centre + side * ((0.3f * static_cast<float>(i) + 0.1f) * s * length);
                if (ClearWay(c, p, e)) {
                    obj.Waypoint = p;
                    return;
                }
            }
}

void ObjectMotion::Chase(QelObject& obj, Vector3 point) {
    const float wanted = SameSpot(obj.Position, point) ? obj.Yaw : obj.YawTo(point);
    const float off = std::fabs(ScriptMath::WrapAngle(obj.Yaw - wanted));
    // A target behind and within 30 units on both axes is flown past, keeping the current yaw and
    // speed.
    const bool behindAndNear = off >= 90 && std::fabs(point.X - obj.Position.X) <= ChaseNear &&
                               std::fabs(point.Y - obj.Position.Y) <= ChaseNear;
    if (!behindAndNear) {
        TurnTowards(obj, point);
        // Example: 0 degrees off gains about 0.1667 a tick, up to the top speed of about 2.33.
        if (off <= 22.5f)
            obj.Speed = std::min(ChaseTop, obj.Speed + (22.5f - off) * 0.0074074f);
        else
            obj.Speed = std::max(ChaseLeast, obj.Speed - 0.05f);
    }
    const Engine::Vector2 forward = ScriptMath::FromAngle(obj.Yaw);
    // The chase sets Position directly, without Push or collision. Z closes at a quarter of the
    // speed.
    obj.Position.X += forward.X * obj.Speed;
    obj.Position.Y += forward.Y * obj.Speed;
    obj.Position.Z = ScriptMath::MoveToward(obj.Position.Z, point.Z, obj.Speed * 0.25f);
}

Vector3 ObjectMotion::FormationPosition(const QelObject& leader, Vector3 offset) {
    const float a = Engine::Radians(leader.Yaw);
    const float s = std::sin(a), c = std::cos(a);
    // Example: at leader yaw 0, an offset (ox, oy, oz) lands at (lx - oy, ly - ox, lz + oz).
    return {offset.X * s - offset.Y * c + leader.Position.X, leader.Position.Y - offset.Y * s - offset.X * c,
            leader.Position.Z + offset.Z};
}

void ObjectMotion::FollowFormation(QelObject& obj) {
    if (obj.Leader == nullptr || obj.Leader->Dead) {
        obj.MoveCommand = 0;
        return;
    }
    const QelObject& leader = *obj.Leader;
    // For a formation, Waypoint holds the offset from the leader, not a point.
    const Vector3 slot = FormationPosition(leader, obj.Waypoint);
    obj.MoveDestination = slot;
    // Within one tick of MaxSpeed, the follower snaps into its slot and eases its yaw toward the
    // leader's.
    if (Vector3::Distance(obj.Position, slot) < obj.MaxSpeed / 30) {
        obj.Position = slot;
        obj.Yaw = ScriptMath::MoveToward(obj.Yaw, leader.Yaw, MaxTurn);
        return;
    }
    TurnTowards(obj, slot);
    const Engine::Vector2 forward = ScriptMath::FromAngle(obj.Yaw);
    obj.Push.X += forward.X * obj.MaxSpeed;
    obj.Push.Y += forward.Y * obj.MaxSpeed;
    // Z is pushed by 1 toward the slot, or set to the exact gap within 1 unit. That last branch
    // replaces any earlier Z push.
    if (obj.Position.Z <= slot.Z - 1)
        obj.Push.Z += 1;
    else if (obj.Position.Z >= slot.Z + 1)
        obj.Push.Z -= 1;
    else
        obj.Push.Z = slot.Z - obj.Position.Z;
}

void ObjectMotion::MoveForward(QelObject& obj) {
    // A nonzero MoveParameter accelerates to MaxSpeed, and zero brakes. The command ends once both
    // are zero.
    Accelerate(obj, obj.MoveParameter != 0 ? obj.MaxSpeed : 0.0f);
    if ((obj.Flags & QelObject::FlagGravity) != 0) {
        const Engine::Vector2 forward = ScriptMath::FromAngle(obj.Yaw);
        obj.Push.X += forward.X * obj.Speed;
        obj.Push.Y += forward.Y * obj.Speed;
    } else {
        // Objects without gravity move along their pitch as well as their yaw.
        obj.Push += Heading(obj) * obj.Speed;
    }
    if (obj.MoveParameter == 0 && obj.Speed == 0) obj.MoveCommand = 0;
}

void ObjectMotion::FollowAttachment(QelObject& obj) {
    const QelObject* leader = obj.Leader;
    if (leader == nullptr || leader->Dead || leader->Health <= 0) {
        obj.MoveCommand = 0;
        return;
    }
    // Moves the object so its reference point AttachPoints.first lands on the leader's reference
    // point AttachPoints.second.
    obj.Position += leader->ReferencePoint(obj.AttachPoints.second) - obj.ReferencePoint(obj.AttachPoints.first);
    obj.Yaw = leader->Yaw;
    obj.Pitch = leader->Pitch;
}

void ObjectMotion::FlyProjectile(QelObject& obj) {
    ScriptRuntime& r = *runtime_;
    const Vector3 start = obj.Position;
    obj.Position += Heading(obj) * (obj.Speed / 30);

    // Parameter is the lifetime in seconds. The checks run in order: lifetime, level hit (snapped
    // to the hit point), then the player character's box grown by 1.
    obj.Parameter -= Tick;
    if (obj.Parameter <= 0) {
        r.Kill(obj, 0);
        return;
    }
    if (const std::optional<RayHit> hit = r.Raycast(start, obj.Position)) {
        obj.Position = hit->Point;
        r.Kill(obj, 0);
        return;
    }
    if (const std::optional<Vector3> entry =
            ScriptMath::SegmentEntry(ScriptMath::Grow(r.GetVuzoBox(), 1), start, obj.Position)) {
        obj.ContactFlags |= QelObject::ContactTouchedVuzo;
        obj.Position = *entry;
        if (obj.TouchDamage > 0) r.HurtVuzo(obj.TouchDamage);
        r.Kill(obj, 0);
        return;
    }
    // The touched flag is cleared on any tick that ends in free flight.
    obj.ContactFlags &= ~QelObject::ContactTouchedVuzo;
}

void ObjectMotion::TurnAndJump(QelObject& obj, float rate) {
    const float wanted = obj.YawTo(obj.MoveDestination);
    const float d = ScriptMath::WrapAngle(wanted - obj.Yaw);
    const float step = rate / 30;
    // The object turns at rate/30 degrees a tick, and the jump starts only once it faces the
    // destination within one step.
    if (std::fabs(d) > step) {
        obj.Yaw = ScriptMath::Wrap360(obj.Yaw + Sign(d) * step);
        return;
    }
    obj.Yaw = wanted;
    const float g = obj.Gravity;
    if (!(g > 0)) {
        // Without a pull downward the flight time divides by nothing: no jump.
        obj.MoveCommand = 0;
        return;
    }
    obj.MoveCommand = JumpMove;
    const float z0 = obj.Position.Z, z1 = obj.MoveDestination.Z;
    // The apex is at least 10 above the higher end and 30 above the lower end. Example: z0 0 and
    // z1 50 give 60. With g = 30: vz = 60, and t = (sqrt(-3000 + 3600) + 60) / 30, about 2.82.
    const float apex = z0 > z1 ? std::max(z0 + 10, z1 + 30) : std::max(z1 + 10, z0 + 30);
    const float vz = std::sqrt(2 * g * (apex - z0));
    const float t = (std::sqrt(std::max(0.0f, 2 * g * (z0 - z1) + vz * vz)) + vz) / g;
    obj.Parameter = t;
    obj.ParameterTimer = 0;

    const Engine::Vector2 away{obj.MoveDestination.X - obj.Position.X, obj.MoveDestination.Y - obj.Position.Y};
    const float distance = away.Length();
    // The horizontal speed adds what friction takes over the flight. Directly above the
    // destination, the direction is zero.
    const float v = (obj.Friction * 0.5f * t * t + distance) / t;
    const Engine::Vector2 direction = distance > 0 ? away * (1 / distance) : Engine::Vector2{};
    obj.Velocity = {direction.X * v, direction.Y * v, vz};
}

const std::vector<QelObject*>& ObjectMotion::Links(const QelObject& head) {
    // ChainLinks is reused, so the returned list changes on the next call. It holds the live links
    // of the head, in Objects order, sorted by InstanceId.
    ChainLinks.clear();
    for (QelObject* o : runtime_->Objects)
        if (!o->Dead && o->Leader == &head) ChainLinks.push_back(o);
    // An insertion sort: stable, in place and quick for the few links of a chain.
    for (std::size_t i = 1; i < ChainLinks.size(); ++i) {
        QelObject* link = ChainLinks[i];
        std::size_t j = i;
        for (; j > 0 && ChainLinks[j - 1]->InstanceId > link->InstanceId; --j) ChainLinks[j] = ChainLinks[j - 1];
        ChainLinks[j] = link;
    }
    return ChainLinks;
}

void ObjectMotion::UpdateChain(QelObject& obj) {
    if (obj.Leader == nullptr || obj.Leader->Dead) {
        obj.Leader = nullptr;
        obj.MoveCommand = 0;
        return;
    }
    const QelObject& head = *obj.Leader;
    const std::vector<QelObject*>& links = Links(head);
    const std::int32_t k = obj.InstanceId;
    // InstanceId is the link's place in the chain. A link above 0 only checks that links 0 to k-1
    // exist in order, and lets go if any is missing.
    if (k > 0) {
        for (std::int32_t i = 0; i < k; ++i)
            if (static_cast<std::size_t>(i) >= links.size() || links[static_cast<std::size_t>(i)]->InstanceId != i) {
                obj.Leader = nullptr;
                obj.MoveCommand = 0;
                return;
            }
        return;
    }
    if (k < 0) return;
    const QelObject* prev = &head;
    // Link 0 moves the whole chain, as far as the ids run 0, 1, 2, and so on. Each link turns 90
    // degrees more than the head (head yaw 30 gives 30, 120, 210). Each link's point 0 is placed
    // on the previous object's point 1, or on its point 0 when that model has fewer than two extra
    // points.
    for (std::size_t i = 0; i < links.size() && links[i]->InstanceId == static_cast<std::int32_t>(i); ++i) {
        QelObject& link = *links[i];
        link.Yaw = Engine::PositiveMod(static_cast<float>(i) * 90 + head.Yaw, 360.0f);
        const bool twoPoints = prev->Model && prev->Model->ExtraPoints.size() >= 2;
        const Vector3 point = prev->ReferencePoint(twoPoints ? 1 : 0);
        link.Position += point - link.ReferencePoint(0);
        prev = &link;
    }
}

// One tick

void ObjectMotion::Update(QelObject& obj) {
    ScriptRuntime& r = *runtime_;
    // Effect objects only count frames. Example: with EffectFrames 4, they show frames 1 to 3 and
    // are removed on the fourth tick.
    if (obj.EffectFrames > 0) {
        obj.EffectTime += 1;
        if (obj.EffectTime >= static_cast<float>(obj.EffectFrames))
            r.Remove(obj);
        else
            obj.TextureFrame = Engine::SaturatingInt(obj.EffectTime);
        return;
    }

    if (obj.Path != 0) {
        if ((obj.Flags & QelObject::FlagPathSpeedByVuzo) != 0) UpdatePathSpeed(obj);
        UpdatePath(obj);
    }

    UpdateCommand(obj);
    // A command such as a projectile hit can kill the object.
    if (obj.Dead) return;

    if ((obj.Flags & QelObject::FlagSwinging) != 0) Swing(obj);

    if ((obj.Flags & QelObject::FlagGravity) != 0) {
        // Gravity is per second, so the updraft can replace the result before the terminal floor
        // applies.
        obj.Velocity.Z -= obj.Gravity * Tick;
        Updraft(obj);
        obj.Velocity.Z = std::max(TerminalSpeed, obj.Velocity.Z);
    }

    ApplyVelocity(obj);
    if (obj.Dead) return;

    if ((obj.Flags & QelObject::FlagChangesArena) != 0) r.FollowArenas(obj);

    if (obj.ThrownKind > 0) {
        r.Items.UpdateThrown(obj);
        if (obj.Dead) return;
    } else if ((obj.Flags & QelObject::FlagPickup) != 0) {
        r.Behaviors.UpdatePickup(obj);
    } else if ((obj.Flags & QelObject::FlagCow) != 0) {
        r.Behaviors.UpdateCow(obj);
        if (obj.Dead) return;
    }

    const float t0 = obj.AnimationTime;
    obj.AdvanceAnimation(Tick);
    if (!obj.FrameSound.empty() && obj.Animation) {
        const float frame = static_cast<float>(obj.FrameSoundFrame);
        // The sound fires once, when the frame falls within this tick's estimated animation step.
        // Example: t0 9.8 and a step of 0.5 fire frame 10.
        if (t0 < frame && frame <= t0 + Tick * obj.AnimationRate * obj.Animation->Speed) {
            // Cleared before it plays, so that a sound that ends the object leaves no name.
            const std::string sound = std::move(obj.FrameSound);
            obj.FrameSound.clear();
            r.PlaySound(obj, sound, 0, Formats::Operand{});
        }
    }

    if ((obj.Flags & QelObject::FlagRolling) != 0) Roll(obj);
    Bank(obj);

    // Recorded last, so DetectStuck and Roll see this tick's movement.
    obj.PreviousPosition = obj.Position;
}

// Paths

std::optional<std::int32_t> ObjectMotion::PathKeys(std::int32_t path) const {
    // path is a byte offset into the program data: a u32 key count, then that many keys of
    // PathKeySize. At least two keys are needed, and all must fit.
    if (path <= 0 || !runtime_->Program.Data) return std::nullopt;
    const Formats::Bytes data(*runtime_->Program.Data);
    const std::optional<std::uint32_t> count = Formats::Bin::TryU32(data, path);
    if (!count || *count < 2) return std::nullopt;
    if (!Formats::Bin::Fits(data, std::int64_t{path} + 4, std::int64_t{*count} * PathKeySize)) return std::nullopt;
    return static_cast<std::int32_t>(*count);
}

std::optional<std::int32_t> ObjectMotion::PathLastFrame(std::int32_t path) const {
    const std::optional<std::int32_t> keys = PathKeys(path);
    if (!keys) return std::nullopt;
    return PathFrame(path, *keys - 1);
}

std::optional<Vector3> ObjectMotion::PathVector(std::int32_t path, std::int32_t key, PathSlot slot) const {
    const std::optional<std::int32_t> keys = PathKeys(path);
    if (!keys || key < 0 || key >= *keys) return std::nullopt;
    const auto index = static_cast<std::int32_t>(slot);
    if (index < 0 || index > 2) return std::nullopt;
    const Formats::Bytes data(*runtime_->Program.Data);
    // Each key holds an s32 frame, then three vectors of 12 bytes, picked by slot.
    const std::int64_t at = std::int64_t{path} + 4 + std::int64_t{key} * PathKeySize + 4 + index * 12;
    return Vector3{Formats::Bin::F32(data, at), Formats::Bin::F32(data, at + 4), Formats::Bin::F32(data, at + 8)};
}

std::optional<std::int32_t> ObjectMotion::PathFrame(std::int32_t path, std::int32_t key) const {
    const std::optional<std::int32_t> keys = PathKeys(path);
    if (!keys || key < 0 || key >= *keys) return std::nullopt;
    const Formats::Bytes data(*runtime_->Program.Data);
    return Formats::Bin::S32(data, std::int64_t{path} + 4 + std::int64_t{key} * PathKeySize);
}

std::optional<Vector3> ObjectMotion::PathPosition(std::int32_t path, float time) const {
    const std::optional<std::int32_t> keys = PathKeys(path);
    if (!keys) return std::nullopt;
    const auto frameOf = [&](std::int32_t key) { return static_cast<float>(*PathFrame(path, key)); };
    // Starts at the last segment and steps back while its start frame is at or after time.
    // Example: frames 0, 10, 20 at time 15 give segment 1 with u = 0.5.
    std::int32_t i = *keys - 2;
    while (i > 0 && frameOf(i) >= time) --i;
    i = std::max(i, 0);
    const float fa = frameOf(i), fb = frameOf(i + 1);
    const float u = fb == fa ? 0.0f : (time - fa) / (fb - fa);
    const Vector3 p0 = *PathVector(path, i, PathSlot::Position), p1 = *PathVector(path, i + 1, PathSlot::Position);
    const Vector3 t0 = *PathVector(path, i, PathSlot::Out), t1 = *PathVector(path, i + 1, PathSlot::In);
    const Vector3 d = p1 - p0;
    // A cubic Hermite segment from p0 to p1, with the Out tangent of key i and the In tangent of
    // key i+1. u = 1 gives p1 exactly.
    return p0 + t0 * u + (d * 3 - t0 * 2 - t1) * (u * u) + (t0 + t1 - d * 2) * (u * u * u);
}

void ObjectMotion::UpdatePath(QelObject& obj) {
    const std::int32_t path = obj.Path;
    const std::optional<std::int32_t> keys = PathKeys(path);
    if (!keys) {
        // Each bad offset is reported once, and the object stops following a path.
        if (refusedPaths_.insert(path).second)
            std::cerr << "object path at " << path << ": not a path of two keys or more within the program\n";
        obj.Path = 0;
        return;
    }
    // The object holds still while the rounded time equals PathStop.
    if (obj.PathStop >= 0 && Engine::SaturatingInt(Engine::RoundHalfAway(obj.PathTime)) == obj.PathStop) return;

    const auto last = static_cast<float>(*PathFrame(path, *keys - 1));
    const float s = obj.PathSpeed;
    const auto stop = static_cast<float>(obj.PathStop);
    const bool once = (obj.Flags & QelObject::FlagPathOnce) != 0;
    if (s >= 0) {
        // A stop within this tick's step is landed on exactly. A looping path wraps by last - 1
        // (example: last 100 and time 99.5 become 0.5). A path run once ends at last - 2.
        if (obj.PathStop >= 0 && obj.PathTime <= stop && stop <= obj.PathTime + s)
            obj.PathTime = stop;
        else
            obj.PathTime += s;
        if (!once) {
            if (obj.PathTime >= last - 1) obj.PathTime -= last - 1;
        } else if (obj.PathTime >= last - 2) {
            obj.Path = 0;
            obj.PathTime = last - 2;
        }
    } else {
        // The backward direction mirrors this: a looping path wraps below 0 by adding last - 1.
        if (obj.PathStop >= 0 && obj.PathTime + s <= stop && stop <= obj.PathTime)
            obj.PathTime = stop;
        else
            obj.PathTime += s;
        if (obj.PathTime < 0) {
            if (!once) {
                obj.PathTime += last - 1;
            } else {
                obj.Path = 0;
                obj.PathTime = 0;
            }
        }
    }

    Vector3 target = *PathPosition(path, obj.PathTime) + obj.PathOrigin;
    const bool pushes = (obj.Flags & QelObject::FlagPathPushes) != 0;
    if (pushes) target.Z = obj.Position.Z;
    const Vector3 d = target - obj.Position;
    // Yaw faces the motion, plus PathYawOffset, only when it moves more than 1/60 in |dx|+|dy|.
    if ((obj.Flags & QelObject::FlagNoTurning) == 0 && std::fabs(d.X) + std::fabs(d.Y) > 1.0f / 60)
        obj.Yaw = ScriptMath::Wrap360(Engine::Degrees(std::atan2(d.Y, d.X)) + obj.PathYawOffset);
    if (pushes) {
        // A pushed object keeps its own Z and is pushed by the full gap per second, so one tick
        // covers it and collision still applies.
        obj.Push.X += d.X * 30;
        obj.Push.Y += d.Y * 30;
    } else {
        obj.Position = target;
    }
}

void ObjectMotion::UpdatePathSpeed(QelObject& obj) {
    const Engine::Vector2 forward = ScriptMath::FromAngle(obj.Yaw);
    const Vector3 away = obj.Position - runtime_->VuzoPosition;
    // Positive when the object is ahead of the player character along its own forward direction.
    const float d = forward.X * away.X + forward.Y * away.Y;
    const QelObject::Floats4& speeds = obj.PathSpeeds;
    const float a = speeds[0];
    // Beyond speeds[0] + 5 it uses speeds[1], below speeds[0] - 5 it uses speeds[3], and in
    // between speeds[2]. The speed moves a sixtieth of (speeds[3] - speeds[1]) each tick.
    const float wanted = d > a + 5 ? speeds[1] : d < a - 5 ? speeds[3] : speeds[2];
    const float step = (speeds[3] - speeds[1]) / 60;
    if (wanted >= obj.PathSpeed)
        obj.PathSpeed = std::min(obj.PathSpeed + step, wanted);
    else
        obj.PathSpeed = std::max(obj.PathSpeed - step, wanted);
}

// Motion

void ObjectMotion::Updraft(QelObject& obj) {
    if (runtime_->Level.Level == NoRollingUpdraftLevel && (obj.Flags & QelObject::FlagRolling) != 0) return;
    const float v = runtime_->Fans.Query(obj.Arena, obj.Position, obj.Velocity.Z, 2, Tick);
    // A NaN answer leaves the velocity alone.
    if (std::isnan(v)) return;
    obj.Velocity.Z = v;
    // Thrown items in flight (the in-flight bit set, the gone-off and collected bits clear),
    // except mortars, lose 90% of their horizontal speed.
    const bool inFlight =
        (obj.Flags & (ThrownInFlight | ThrownGoneOff | QelObject::FlagCollected)) == ThrownInFlight;
    if (inFlight && obj.ThrownKind != MortarKind) {
        obj.Velocity.X *= 0.1f;
        obj.Velocity.Y *= 0.1f;
    }
}

void ObjectMotion::ApplyVelocity(QelObject& obj) {
    ScriptRuntime& r = *runtime_;
    // Contact flags describe only this tick's move.
    obj.ContactFlags &= ~(QelObject::ContactCollided | QelObject::ContactFloor | QelObject::ContactItemTouched);

    const bool gravity = (obj.Flags & QelObject::FlagGravity) != 0;
    const float speed = gravity ? Engine::Vector2{obj.Velocity.X, obj.Velocity.Y}.Length() : obj.Velocity.Length();
    if (speed > 0) {
        // Friction is taken off the speed magnitude per tick; with gravity, only horizontally.
        // Example: speed 10 and friction 60 give 8.
        const float k = std::max(0.0f, speed - obj.Friction / 30) / speed;
        obj.Velocity.X *= k;
        obj.Velocity.Y *= k;
        if (!gravity) obj.Velocity.Z *= k;
    }

    // Push is used for this tick only.
    const Vector3 move = (obj.Velocity + obj.Push) * Tick;
    obj.Push = {};
    if (move.X == 0 && move.Y == 0 && move.Z == 0) return;

    if ((obj.Flags & QelObject::FlagCollides) != 0) {
        if (const std::optional<Vector3> n = Sweep(obj, move)) {
            obj.ContactFlags |= QelObject::ContactCollided;
            // Any contact with a move that is not upward sets ContactFloor, walls included.
            if (move.Z <= 0) obj.ContactFlags |= QelObject::ContactFloor;
            if ((obj.Flags & QelObject::FlagBounces) != 0)
                obj.Velocity -= *n * (1.8f * Vector3::Dot(obj.Velocity, *n));
            else
                obj.Velocity.Z = 0;
        }
    } else {
        obj.Position += move;
    }

    const auto bottom = r.ArenaBottoms.find(obj.Arena);
    const float floor = bottom != r.ArenaBottoms.end() ? bottom->second : -1000.0f;
    // The object falls out 200 below its arena's bottom, with -1000 as the default.
    if (obj.Position.Z < floor - 200) r.FallOut(obj);
}

std::optional<Vector3> ObjectMotion::Sweep(QelObject& obj, Vector3 move) {
    const auto found = runtime_->RayBsps.find(obj.Arena);
    // Without a BSP the object moves freely and reports no contact.
    if (found == runtime_->RayBsps.end() || !found->second) {
        obj.Position += move;
        return std::nullopt;
    }
    Collision::Bsp& bsp = *found->second;

    const Formats::Box box = obj.Model ? obj.PoseBounds() : DefaultBounds;
    const Vector3 size = (box.Max - box.Min) * obj.Scale;
    const float yaw = Engine::Radians(obj.Yaw);
    const float c = std::fabs(std::cos(yaw)), s = std::fabs(std::sin(yaw));
    // A quarter of the yaw-rotated extent. Example: yaw 0 and a size X of 20 give a half.X of 5.
    Vector3 half{(c * size.X + s * size.Y) / 4, (s * size.X + c * size.Y) / 4,
                 std::max(0.5f, box.Max.Z * obj.Scale + obj.Lift()) / 2};
    Vector3 centre = ScriptMath::RotatedZ((box.Min + box.Max) * 0.5f, obj.Yaw) * obj.Scale;
    // The box is raised by a small gap, 0.5 when not moving vertically and 0.05 otherwise. On a
    // vertical move, it also reaches down by HeightOffset - Lift.
    centre.Z = half.Z + (move.Z == 0 ? 0.5f : 0.05f);
    if (move.Z != 0) {
        const float h = obj.HeightOffset - obj.Lift();
        half.Z += h / 2;
        centre.Z -= h / 2;
    }

    const Vector3 start = obj.Position + centre;
    // Set only around the sweep, for FirstContact.
    firstNormal_.reset();
    sweepBsp_ = &bsp;
    const Collision::Bsp::SweepResult result = bsp.SweepBox(start, start + move, half, 2, 0.75f, contactSink_);
    sweepBsp_ = nullptr;
    obj.Position += result.End - start;
    return firstNormal_;
}

void ObjectMotion::FirstContact(const Collision::Contact& contact) {
    if (firstNormal_) return;
    // Only the first contact counts. A missing or out-of-range node gives straight up.
    Vector3 normal{0, 0, 1};
    if (sweepBsp_ != nullptr && contact.Node >= 0) {
        const auto& nodes = sweepBsp_->Arena().Nodes;
        if (static_cast<std::size_t>(contact.Node) < nodes.size()) normal = nodes[static_cast<std::size_t>(contact.Node)].Normal;
    }
    firstNormal_ = normal;
}

void ObjectMotion::Swing(QelObject& obj) {
    const float w = obj.SwingSpeed;
    // A pendulum: the swing speed loses sin(pitch) × gain, and pitch 0 hangs straight below the
    // pivot at SwingLength.
    obj.SwingSpeed = w - std::sin(Engine::Radians(obj.Pitch)) * obj.SwingGain;
    obj.Pitch += obj.SwingGain * obj.SwingSpeed;

    const float yaw = Engine::Radians(obj.Yaw), pitch = Engine::Radians(obj.Pitch);
    obj.Position = obj.SwingPivot + Vector3{std::cos(yaw) * std::sin(pitch), std::sin(yaw) * std::sin(pitch),
                                            -std::cos(pitch)} *
                                        obj.SwingLength;

    // At a turning point the aim is picked again, toward the target within 15 degrees. Folding
    // into ±90 lets either side of the swing face it.
    if (w * obj.SwingSpeed <= 0) {
        obj.Yaw = ScriptMath::Wrap360(obj.Yaw);
        float d = ScriptMath::WrapAngle(obj.YawTo(runtime_->TargetPosition) - obj.Yaw);
        if (d > 90)
            d -= 180;
        else if (d < -90)
            d += 180;
        obj.SwingYaw = obj.Yaw + std::clamp(d, -15.0f, 15.0f);
    }
    obj.Yaw = ScriptMath::MoveToward(obj.Yaw, obj.SwingYaw, 1.0f / 3);

    obj.RopeColor = 1;
    obj.RopeMask = 1;
    obj.RopePoints[0] = obj.Position;
    obj.RopePoints[1] = obj.SwingPivot;
}

void ObjectMotion::Roll(QelObject& obj) {
    const Engine::Vector2 m{obj.Position.X - obj.PreviousPosition.X, obj.Position.Y - obj.PreviousPosition.Y};
    const float d = m.Length();
    if (!(d > 0)) return;
    const float radius = obj.RollRadius > 0 ? obj.RollRadius : 1.0f;
    const Vector3 axis{-m.Y / d, m.X / d, 0};
    // Turns about the horizontal axis across the motion by arc length over radius. Example: a move
    // of 2 with radius 4 gives 0.5 radians.
    const Engine::Matrix4x4 turn =
        Engine::Matrix4x4::CreateFromQuaternion(Engine::Quaternion::CreateFromAxisAngle(axis, d / radius));
    // Re-orthonormalised on every roll.
    obj.RollingBasis = Orthonormal(obj.RollingBasis * turn);
}

Engine::Matrix4x4 ObjectMotion::Orthonormal(const Engine::Matrix4x4& m) {
    // The first row is normalised, the second has its projection on the first removed, and the
    // third is their cross product. Translation is dropped.
    const Vector3 r0 = Vector3::Normalize({m.M11, m.M12, m.M13});
    const Vector3 row1{m.M21, m.M22, m.M23};
    const Vector3 r1 = Vector3::Normalize(row1 - r0 * Vector3::Dot(row1, r0));
    const Vector3 r2 = Vector3::Cross(r0, r1);
    return {r0.X, r0.Y, r0.Z, 0, r1.X, r1.Y, r1.Z, 0, r2.X, r2.Y, r2.Z, 0, 0, 0, 0, 1};
}

void ObjectMotion::Bank(QelObject& obj) {
    const float d = std::clamp(ScriptMath::WrapAngle(obj.Yaw - obj.BankingYaw), -2.0f, 2.0f);
    // BankingYaw is updated even when banking is skipped.
    obj.BankingYaw = obj.Yaw;
    if ((obj.Flags & (QelObject::FlagRolling | QelObject::FlagNoBanking | NoBankingBit)) != 0 || obj.ThrownKind > 0)
        return;
    // Roll leans against the turn and decays by 0.95. Example: a steady 2 degrees a tick would
    // tend to -38, so it is held at -10.
    obj.Roll = std::clamp((ScriptMath::WrapAngle(obj.Roll) - d) * 0.95f, -10.0f, 10.0f);
}

} // namespace Qel::Game::Scripts
