/*
 * Runs the per-tick behaviours of doors, pickups and cows through the shared ScriptRuntime. A door
 * steps through the low four bits of DoorState (opening, open, closing, closed), driven by its
 * distance to the player character and by the end of its animations; its hidden lock and hatch
 * parts and its solidity then follow that state, so SetupDoor must run before the first update. A
 * pickup falls under a spawned parachute, shrinks away once collected, and the runner flees the
 * player character. A cow steers toward its target while airborne, crushes whatever its box meets,
 * and dies once its timer runs out after landing.
 */
#include "game/scripts/ObjectBehaviors.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ListCopy.h"
#include "formats/Model.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

namespace {

using Objects::QelObject;
using Engine::Vector3;

constexpr float Tick = ScriptRuntime::TickSeconds;
// Shut runs a closing animation through in at most this many steps.
constexpr int ShutSteps = 1000;
// A landed pickup's lift above the floor (the runner stays on it).
constexpr float PickupLift = 1.5f;
// The fastest fall under a parachute, units per second.
constexpr float ParachuteFall = -15.0f;
// The parachute shrinks by a thirtieth a tick down to this scale.
constexpr float ParachuteEnd = 0.2f;
// A collected pickup's spin (720 degrees a second) and a lying pickup's (180).
constexpr float CollectedSpin = 24.000002f;
constexpr float PickupSpin = 6.0000005f;
// The runner: its push along its yaw, its turn a tick, and the squared distances at which
// it stops running and at which it starts.
constexpr float RunnerPush = 40.0f;
constexpr float RunnerTurn = 9.0f;
// These are squared distances: running stops beyond about 31.6 units, measured on X and Y only,
// and starts within 20 units, measured in 3D.
constexpr float RunnerCalm = 1000.0f;
constexpr float RunnerScared = 400.0f;
// The chance of a tick's idle pause out of RunnerDraw.
constexpr std::int32_t RunnerDraw = 32768;
// 72 out of 32768 is about one tick in 455.
constexpr std::int32_t RunnerIdle = 72;
// A cow steers at 50 units a second.
constexpr float CowSteer = 50.0f / 30.0f;
// What a cow does to what it lands on.
constexpr std::int32_t CowHitEvent = -3;
constexpr std::int32_t CowHitType = -4;
constexpr std::int32_t CowDamage = 1000;
constexpr std::int32_t CowVuzoDamage = 10;
// Objects of this health or more are not crushed.
constexpr std::int32_t CowProof = 65000;

// The door's state moved to a new low state, the upper bits kept.
std::int32_t Enter(std::int32_t state, std::int32_t low) {
    // Example: state 0x48 (Closed and Locked) entering DoorOpening (0x2) gives 0x42, so the lock
    // bit survives. The low value must lie within DoorStates.
    return (state & ~ObjectBehaviors::DoorStates) | low;
}

// Exact, case-sensitive match against the three names.
bool IsStaticPickup(const std::string& type) {
    return std::find(ObjectBehaviors::StaticPickups.begin(), ObjectBehaviors::StaticPickups.end(), type) !=
           ObjectBehaviors::StaticPickups.end();
}

} // namespace

// Doors

void ObjectBehaviors::UpdateDoor(QelObject& door) {
    ScriptRuntime& r = *runtime_;
    // A door whose far side is the current arena is swapped over before anything else, so it
    // counts as part of the current arena from this tick on.
    if (door.Arena != r.CurrentArena && door.Connects == r.CurrentArena) MoveDoor(door);

    if ((door.DoorState & DoorOpening) != 0 && door.IsAnimationDone()) {
        // Only NotSolidOpen, NeverCloses and Locked survive. Example: 0x142 (Opening, Locked,
        // LockHidden) becomes 0x41, which drops DoorLockHidden and DoorNuked.
        door.DoorState = (door.DoorState & DoorKeptWhenOpen) | DoorOpen;
        // DoorSounds: index 0 plays when opening starts, 1 when closing starts, 2 when fully open,
        // 3 when fully closed.
        Play(door, door.DoorSounds[2]);
    } else if ((door.DoorState & DoorClosing) != 0 && door.IsAnimationDone()) {
        door.DoorState = Enter(door.DoorState, DoorClosed);
        Play(door, door.DoorSounds[3]);
        // Called with an empty name once the door has shut; ShowBehind passes an arena name when
        // opening starts.
        r.ShowArena("");
    }

    const float d = (door.Position - r.VuzoPosition).Length();
    // A locked door never opens. Closing is not in the excluded set, so coming near again reverses
    // a door that is still closing.
    if (d < door.DoorDistance && (door.DoorState & (DoorOpen | DoorOpening | DoorLocked)) == 0) {
        door.PlayAnimation(nullptr, QelObject::Looping::Once);
        door.PlayAnimation(r.GetAnimation(door, door.DoorAnimations[0]), QelObject::Looping::Once);
        door.DoorState = Enter(door.DoorState, DoorOpening);
        Play(door, door.DoorSounds[0]);
        ShowBehind(door);
    } else if (d >= door.DoorDistance && (door.DoorState & (DoorClosing | DoorClosed | DoorNeverCloses)) == 0) {
        // Opening is not excluded here either, so a door that is still opening starts closing as
        // soon as the player character leaves the range.
        door.PlayAnimation(r.GetAnimation(door, door.DoorAnimations[1]), QelObject::Looping::Once);
        door.DoorState = Enter(door.DoorState, DoorClosing);
        Play(door, door.DoorSounds[1]);
    }

    if ((door.DoorState & DoorClosed) != 0) {
        // When closed, the hatches are hidden and the lock shows only when Locked is set and
        // LockHidden is clear. In every other state the lock is hidden and the hatches show.
        door.HiddenParts |= door.HatchParts;
        if ((door.DoorState & (DoorLocked | DoorLockHidden)) == DoorLocked)
            door.HiddenParts &= ~door.LockParts;
        else
            door.HiddenParts |= door.LockParts;
    } else {
        door.HiddenParts = (door.HiddenParts | door.LockParts) & ~door.HatchParts;
    }

    // Only doors with DoorNotSolidOpen change solidity, and they are passable only in the Open
    // state, not while opening or closing.
    if ((door.DoorState & DoorNotSolidOpen) != 0) {
        if ((door.DoorState & DoorOpen) != 0)
            door.Flags |= QelObject::FlagNotSolid;
        else
            door.Flags &= ~QelObject::FlagNotSolid;
    }
}

void ObjectBehaviors::Shut(QelObject& door) {
    if ((door.DoorState & (DoorClosed | DoorNeverCloses)) != 0) return;
    door.PlayAnimation(runtime_->GetAnimation(door, door.DoorAnimations[1]), QelObject::Looping::Once);
    // The cap of ShutSteps ticks ends the loop even for an animation that never reports done. The
    // door is marked closed either way.
    for (int i = 0; i < ShutSteps && !door.IsAnimationDone(); ++i) door.AdvanceAnimation(Tick);
    door.DoorState = Enter(door.DoorState, DoorClosed);
}

void ObjectBehaviors::MoveDoor(QelObject& door) {
    std::swap(door.Arena, door.Connects);
    door.Yaw += 180;
    // Example: a yaw of 270 becomes 450, then 90.
    if (door.Yaw >= 360) door.Yaw -= 360;
}

void ObjectBehaviors::SetupDoor(QelObject& door) {
    door.DoorState = DoorClosed;
    door.LockParts = door.HatchParts = 0;
    if (!door.Model) return;
    const auto& parts = door.Model->Parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i].Name;
        // Parts past 31 wrap onto the same bits, so part 33 shares a bit with part 1.
        const auto bit = static_cast<std::int32_t>(1u << (i % 32));
        // Names are compared case-sensitively: only the exact "LOCK" marks a lock part.
        if (name == "LOCK")
            door.LockParts |= bit;
        else if (name.size() >= 2 && name.starts_with("HC"))
            door.HatchParts |= bit;
    }
}

void ObjectBehaviors::ShowBehind(const QelObject& door) {
    ScriptRuntime& r = *runtime_;
    // Connects is tried before Arena. At most one arena is shown: the first that is non-empty, not
    // current and not the active second arena.
    for (const std::string* name : {&door.Connects, &door.Arena}) {
        if (name->empty() || *name == r.CurrentArena || (r.SecondActive && *name == r.SecondArena)) continue;
        r.ShowArena(*name);
        return;
    }
}

void ObjectBehaviors::Play(QelObject& obj, const std::string& sound) {
    if (sound.empty() || sound == "NONE") return;
    runtime_->PlaySound(obj, sound, 0, Formats::Operand{});
}

// Pickups

void ObjectBehaviors::UpdatePickup(QelObject& pickup) {
    ScriptRuntime& r = *runtime_;
    if ((pickup.Flags & QelObject::FlagCollected) != 0) {
        // The timer falls by one each tick and the scale follows as timer/30. Example: at 15 the
        // scale is 0.5. The pickup is removed once the timer reaches 0, and the early return skips
        // falling and spinning.
        pickup.ParameterTimer -= 1;
        pickup.Scale = std::max(0.0f, pickup.ParameterTimer / 30);
        pickup.Yaw = ScriptMath::Wrap360(pickup.Yaw + CollectedSpin);
        if (pickup.ParameterTimer <= 0) r.Remove(pickup);
        return;
    }
    // While it is falling, Fall is the only update: the parachute does not shrink and the pickup
    // does not spin.
    if ((pickup.Flags & QelObject::FlagGravity) != 0 && (pickup.Flags & QelObject::FlagLanded) == 0) {
        Fall(pickup);
        return;
    }
    if (QelObject* chute = pickup.Attached) {
        // Once the scale reaches ParachuteEnd, the parachute is removed and detached, which lets a
        // runner start its own update.
        if (chute->Scale > ParachuteEnd) chute->Scale -= Tick;
        if (chute->Scale <= ParachuteEnd) {
            r.Remove(*chute);
            pickup.Attached = nullptr;
        }
    }
    if (pickup.TypeName == Runner && pickup.Attached == nullptr) UpdateRunner(pickup);
    if (!IsStaticPickup(pickup.TypeName)) pickup.Yaw = ScriptMath::Wrap360(pickup.Yaw + PickupSpin);
}

void ObjectBehaviors::Fall(QelObject& pickup) {
    // Landing happens on the tick the floor is touched. FlagLanded keeps UpdatePickup from calling
    // Fall again, so the lift is added only once.
    if ((pickup.ContactFlags & QelObject::ContactFloor) != 0) {
        const float h = pickup.TypeName == Runner ? 0.0f : PickupLift;
        pickup.HeightOffset = h;
        pickup.Flags |= QelObject::FlagLanded;
        pickup.Position.Z += h;
    }
    // The fall speed is capped, and a parachute is spawned only when none is attached. If Spawn
    // returns null, Attached stays null and the spawn is retried on the next capped tick.
    if (pickup.Velocity.Z < ParachuteFall) {
        pickup.Velocity.Z = ParachuteFall;
        if (pickup.Attached == nullptr) {
            QelObject* chute = runtime_->Spawn(pickup, std::string(Parachute), pickup.Position, pickup.Yaw, -1, 0,
                                               ScriptRuntime::Spawning::Plain);
            if (chute != nullptr) {
                // Flags are replaced outright. FlagNotTarget makes CowHits and BlastObjects skip
                // the parachute.
                chute->Flags = QelObject::FlagNotSolid2 | QelObject::FlagNotTarget;
                chute->Leader = &pickup;
                // FollowAttachment reads Leader and AttachPoints: point 0 of the parachute is kept
                // on point 0 of the pickup.
                chute->AttachPoints = {0, 0};
                chute->MoveCommand = FollowCommand;
                pickup.Attached = chute;
            }
        }
    }
}

void ObjectBehaviors::UpdateRunner(QelObject& pickup) {
    ScriptRuntime& r = *runtime_;
    const QelObject::AnimationRef run = r.Items.GetAnimation(std::string(RunAnimation));
    const QelObject::AnimationRef idle = r.Items.GetAnimation(std::string(IdleAnimation));
    const Vector3 away = r.VuzoPosition - pickup.Position;
    // The run branch needs the run animation to exist and to be the one playing.
    if (run && pickup.Animation == run) {
        const Engine::Vector2 forward = ScriptMath::FromAngle(pickup.Yaw);
        pickup.Push.X += forward.X * RunnerPush;
        pickup.Push.Y += forward.Y * RunnerPush;
        // The runner turns at most 9 degrees a tick toward the heading away from the player
        // character. Example: yaw 0 with the player at 90 degrees gives a wanted 270, a wrapped
        // difference of -90, a clamped -9, and a new yaw of 351.
        const float d =
            std::clamp(ScriptMath::WrapAngle(pickup.YawTo(r.VuzoPosition) + 180 - pickup.Yaw), -RunnerTurn, RunnerTurn);
        pickup.Yaw = ScriptMath::Wrap360(pickup.Yaw + d);
        // Setting gravity makes the runner fall and collide through the normal motion update.
        pickup.Flags |= QelObject::FlagGravity;
        if (away.X * away.X + away.Y * away.Y > RunnerCalm) pickup.PlayAnimation(idle, QelObject::Looping::Once);
        return;
    }
    // The idle draw happens only once the current animation has finished; otherwise the runner
    // falls through to the fear check.
    if (pickup.IsAnimationDone() && r.Random.Next(RunnerDraw) < RunnerIdle) {
        pickup.PlayAnimation(idle, QelObject::Looping::Once);
        return;
    }
    if (away.X * away.X + away.Y * away.Y + away.Z * away.Z < RunnerScared) {
        pickup.PlayAnimation(run, QelObject::Looping::Loop);
        r.Mixer.Launch(std::string(RunnerSound), Audio::SoundMixer::Start::Once, Audio::SoundMixer::Place::None, {},
                       nullptr, nullptr, Audio::SoundMixer::Repeat::Once, 0);
    }
}

// Cows

void ObjectBehaviors::UpdateCow(QelObject& cow) {
    ScriptRuntime& r = *runtime_;
    // A missing or dead CowTarget falls back to the player character's position.
    const Vector3 target = cow.CowTarget != nullptr && !cow.CowTarget->Dead ? cow.CowTarget->Position : r.VuzoPosition;
    const bool landed = (cow.ContactFlags & QelObject::ContactFloor) != 0;
    // A cow that has hit something or has landed becomes NotTarget, which ends both its hits and
    // its steering.
    if ((cow.Flags & QelObject::FlagNotTarget) == 0) {
        CowHits(cow);
        if (!landed) {
            // Steering works on X and Y only: about 1.67 units a tick while airborne. The fall
            // itself is left to gravity.
            cow.Position.X = ScriptMath::MoveToward(cow.Position.X, target.X, CowSteer);
            cow.Position.Y = ScriptMath::MoveToward(cow.Position.Y, target.Y, CowSteer);
        }
    }
    // CowHits still runs on the landing tick, before the cow is marked NotTarget here.
    if (landed) {
        cow.Flags |= QelObject::FlagNotTarget;
        cow.ParameterTimer -= Tick;
        // ParameterTimer counts down in seconds, and the cow is killed once it drops below zero.
        if (cow.ParameterTimer < 0) r.Kill(cow, 0);
    }
}

void ObjectBehaviors::CowHits(QelObject& cow) {
    ScriptRuntime& r = *runtime_;
    const Formats::Box box = r.GetWorldBounds(cow);
    bool hit = false;
    // The walk goes over a copy because Kill can change Objects.
    const Engine::ListCopy<QelObject*> copy(r.Objects);
    for (QelObject* o : copy) {
        if (o == &cow || o->Dead || o->Arena != cow.Arena) continue;
        if ((o->Flags & (QelObject::FlagNotSolid2 | QelObject::FlagNotTarget)) != 0) continue;
        if (!ScriptMath::Intersects(box, r.GetWorldBounds(*o))) continue;
        hit = true;
        // Every overlapping object gets the hit event, including objects too tough to crush.
        o->HitEvent = CowHitEvent;
        o->HitType = CowHitType;
        if (o->Health < CowProof) {
            // Example: health 800 drops to -200 and the object is killed. Health 65000 or more is
            // left untouched.
            o->Health -= CowDamage;
            if (o->Health <= 0) r.Kill(*o, 0);
        }
    }
    if (ScriptMath::Intersects(box, r.GetVuzoBox())) {
        hit = true;
        r.HurtVuzo(CowVuzoDamage);
    }
    // All overlaps in this call are still hit. Only later ticks hit nothing, because UpdateCow
    // checks NotTarget.
    if (hit) cow.Flags |= QelObject::FlagNotTarget;
}

} // namespace Qel::Game::Scripts
