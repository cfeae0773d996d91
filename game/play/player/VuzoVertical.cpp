// Vuzo's vertical motion: the jump and its hold ticks, gravity, the parachute, fan updrafts,
// the vertical move with the platforms of script objects and the objects that carry him,
// climbing out of a floor he sank into, landing and the crash landing, the death below the
// level, and the chute's sounds.
#include "game/play/player/Vuzo.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Player {

using Engine::Input;
using Engine::Key;
using Engine::Vector3;
using Mixer = Audio::SoundMixer;
using Motion = Collision::ArenaSpace::Motion;

namespace {

// A jump sets the vertical speed to 40 with six hold ticks. Letting go early takes 3.333 off for
// each tick still left, so releasing at once leaves about 40 − 6 × 3.333 ≈ 20, a short hop.
constexpr float TakeOffSpeed = 40;
constexpr std::int32_t TakeOffHold = 6;
constexpr float ReleasePerTick = 3.333f;
// Gravity takes 64 a second off the speed (2.133 a step at dt 1/30), and the fall never gets
// faster than 250.
constexpr float Gravity = 64, FallLimit = 250;
// With the chute open, gravity is 21.33 and a speed below −8 is pulled up by 256 a second, capped
// at −8: from −100 at dt 1/30 it goes to −100 − 0.71 + 8.53 ≈ −92.2. Without ChuteReady, the chute
// opens only once he falls faster than 16.
constexpr float ChuteGravity = 21.33f, ChuteSpeed = -8, ChutePull = 256;
constexpr float ChuteOpening = -16;
constexpr float UpdraftExit = 40;
// Downhill gluing works only where the upward normal's Z exceeds 0.25, and when capped it never
// asks for a descent faster than 90.
constexpr float GlueSlope = 0.25f, GlueLimit = 90;
constexpr float Clearance = 0.05f;
// A landing step that moved him less than 10.5 × dt (0.35 at dt 1/30) puts him back at its start,
// so he does not creep.
constexpr float Settling = 10.5f;
// Sinking deeper than 0.5 and up to 2.5 into a floor is climbed out of; other depths are left
// alone.
constexpr float ClimbMin = 0.5f, ClimbMax = 2.5f;
// Landing faster than 100 downwards costs 10 health; ending 50 below the level's bottom kills.
constexpr float HardLandingSpeed = -100;
constexpr std::int32_t HardLandingDamage = 10;
constexpr float DeathDepth = 50;
constexpr float FallSlide = 0.5f;
constexpr float HardLandHold = 4;

} // namespace

// --- The vertical step ---

void Vuzo::UpdateVertical(const Input& input, Vector3 step, float dt) {
    // Letting go of jump rearms it and spends the remaining hold ticks as lost upward speed; while
    // the key is held, UpdateAir counts them down.
    const bool jump = input.IsDown(Key::Jump);
    if (!jump) {
        JumpReleased = true;
        if (JumpHold > 0) {
            VerticalSpeed -= static_cast<float>(JumpHold) * ReleasePerTick;
            JumpHold = 0;
        }
    }
    if (OnGround) {
        ChuteOpen = false;
        // Taking off needs the key to have been up since the last jump, so holding it does not
        // bounce him again on landing.
        if (jump && JumpReleased) {
            VerticalSpeed = TakeOffSpeed;
            JumpHold = TakeOffHold;
            JumpReleased = false;
        } else {
            GlueDownhill(step, dt, true);
        }
    } else {
        UpdateAir(jump, dt);
    }
    // The updraft runs after the ground or air step, so a fan's lift replaces the speed that
    // gravity or the chute just set, and Fall moves by the result; the wind zone flag lasts only
    // this step.
    UpdateUpdraft(dt);
    Fall(dt);
    InWindZone = false;
}

void Vuzo::UpdateAir(bool jump, float dt) {
    // Hold ticks run at 30 a second: dt 0.05 spends ceil(1.5) = 2.
    JumpHold = std::max(0, JumpHold - Engine::SaturatingInt(std::ceil(30 * dt)));
    // The chute opens only with jump held outside a wind zone. It closes in a wind zone, or once
    // jump is let go unless an updraft holds it open.
    if (!ChuteOpen && jump && !InWindZone && (VerticalSpeed < ChuteOpening || ChuteReady)) {
        ChuteOpen = true;
        Launch("CHUTEOUT");
    }
    if (ChuteOpen && (InWindZone || (!jump && !InUpdraft))) ChuteOpen = false;
    if (ChuteOpen) {
        VerticalSpeed -= ChuteGravity * dt;
        if (VerticalSpeed < ChuteSpeed) VerticalSpeed = std::min(VerticalSpeed + ChutePull * dt, ChuteSpeed);
    } else {
        ApplyGravity(dt);
    }
}

void Vuzo::UpdateUpdraft(float dt) {
    if (!FanLift || Health <= 0) return;
    std::optional<float> lift = FanLift(VerticalSpeed, dt);
    // The fans answer "no lift" with NaN; nothing that is not a number may become a speed.
    if (lift && !std::isfinite(*lift)) lift.reset();
    // A lift sets the speed outright and forces the chute open. The FAN loop starts only on
    // entering the updraft, and returning here skips the exit cap below.
    if (lift) {
        VerticalSpeed = *lift;
        if (!ChuteOpen) {
            ChuteOpen = true;
            Launch("CHUTEOUT");
        }
        if (!InUpdraft) {
            InUpdraft = true;
            FanVoice = mixer_->Launch("FAN", Mixer::Start::New, Mixer::Place::None, {}, nullptr, nullptr,
                                      Mixer::Repeat::Loop, 0);
        }
        return;
    }
    if (FanVoice != 0) {
        mixer_->StopVoice(FanVoice);
        FanVoice = 0;
    }
    InUpdraft = false;
    // Leaving the updraft caps the rise at 40, except while knocked, so a knock-back keeps its
    // speed.
    if (CurrentState != State::Knocked) VerticalSpeed = std::min(VerticalSpeed, UpdraftExit);
}

void Vuzo::ApplyGravity(float dt) { VerticalSpeed = std::max(-FallLimit, VerticalSpeed - Gravity * dt); }

void Vuzo::GlueDownhill(Vector3 step, float dt, bool capped) {
    Vector3 n = GroundNormal;
    if (n.Z < 0) n = -n;
    // With the normal turned up, d is the step along its horizontal part, positive when walking
    // downhill. Normal (0.6, 0, 0.8), step (1, 0) and dt 1/30 give d = 0.6 and a capped limit of
    // −22.5. A faster fall already under way is kept, and gravity is added in either case.
    const float d = n.X * step.X + n.Y * step.Y;
    if (n.Z > GlueSlope && d > 0) {
        const float limit = capped ? -std::min(d / n.Z / dt, GlueLimit) : -d / dt;
        VerticalSpeed = std::min(VerticalSpeed, limit);
    }
    ApplyGravity(dt);
}

// --- Falling and landing ---

void Vuzo::Fall(float dt) {
    FallMove(dt);
    const std::optional<float> bottom = space_->Bottom(Position);
    // Unless God is 1, falling 50 below the level's bottom kills; OnGround is set so the air code
    // stops moving him.
    if (bottom && Position.Z <= *bottom - DeathDepth && God != 1) {
        Health = 0;
        VerticalSpeed = 0;
        OnGround = true;
    }
}

void Vuzo::FallMove(float dt) {
    const Vector3 start = Position;
    float dz = dt * VerticalSpeed;
    // A carrier he rides is tried before other platforms. With a platform, the step is aimed to
    // end 0.05 above its top, and the exact standing height is set afterwards.
    std::optional<Collision::Solids::Support> platform = KeptPlatform(dz);
    if (!platform) platform = FindPlatform(dz);
    if (platform) dz = platform->Height + Clearance - Position.Z;

    const auto moved = space_->Move(Position, {0, 0, dz}, Motion::Air, FallSlide);
    RecordContact(moved);
    Position = moved.End;
    // StandingOn is cleared every step and set again only by landing on a platform.
    StandingOn = nullptr;

    // On a hit against level geometry: while sliding, the speed becomes the rate he actually moved
    // and he stays grounded; rising means a head bump; otherwise he lands.
    if (moved.Bsp != nullptr) {
        if (Sliding) {
            VerticalSpeed = (Position.Z - start.Z) / dt;
            OnGround = true;
            GroundNormal = moved.Normal();
        } else if (VerticalSpeed > 0) {
            // A head bump.
            VerticalSpeed = 0;
            OnGround = false;
        } else {
            ClimbOut(moved);
            Land(start, moved.Normal(), dt);
        }
        return;
    }
    if (!platform) {
        // In free air, a step that went down rewrites the speed from the distance actually moved,
        // so a shortened move slows him too.
        if (Position.Z < start.Z) VerticalSpeed = (Position.Z - start.Z) / dt;
        OnGround = false;
        return;
    }
    // The move cleared the surface; he stands on it.
    Position.Z = platform->Height;
    StandingOn = platform->Owner;
    KeepOn(platform->Owner);
    Land(start, Vector3::UnitZ(), dt);
}

std::optional<Collision::Solids::Support> Vuzo::FindPlatform(float dz) const {
    // Only a step that does not rise looks for platforms, and only for one whose top lies at or
    // above the step's lowest point.
    if (VerticalSpeed > 0) return std::nullopt;
    const float lowest = Position.Z + dz;
    const auto found = Collision::Solids::Platform(Position, lowest, Nearby(Position + Vector3{0, 0, dz}));
    if (found && found->Height >= lowest) return found;
    return std::nullopt;
}

std::optional<Collision::Solids::Support> Vuzo::KeptPlatform(float dz) const {
    if (Keeper == nullptr || VerticalSpeed > 0 || !KeeperAt) return std::nullopt;
    const std::optional<Vector3> at = KeeperAt(*Keeper);
    if (!at) return std::nullopt;
    const float height = at->Z + KeeperOffset;
    // A carrier top below where the step ends is not reached this step.
    if (height < Position.Z + dz) return std::nullopt;
    return Collision::Solids::Support{Keeper, height};
}

void Vuzo::ClimbOut(const Collision::ArenaSpace::Result& hit) {
    // Nothing is climbed out of while he drives a ride, and the climb is kept only when the upward
    // move hits nothing.
    if (RideDriver) return;
    const float depth = Collision::ArenaSpace::Sunk(hit, Position);
    if (!(depth > ClimbMin && depth <= ClimbMax)) return;
    const auto up = space_->Move(Position, {0, 0, depth}, Motion::Air, FallSlide);
    if (up.Bsp == nullptr) Position = up.End;
}

void Vuzo::Land(Vector3 start, Vector3 normal, float dt) {
    // A hard landing skips the settling back to the start.
    if (VerticalSpeed < HardLandingSpeed && !RideDriver)
        HardLanding();
    else if (Vector3::Distance(Position, start) < Settling * dt)
        Position = start;
    VerticalSpeed = 0;
    OnGround = true;
    GroundNormal = normal;
}

void Vuzo::HardLanding() {
    // Damage is dealt only while alive, and the crash pose is skipped when dead, knocked or
    // getting up.
    if (Health > 0) Damage(HardLandingDamage);
    KnockDamage = 0;
    if (Health <= 0 || CurrentState == State::Knocked || CurrentState == State::GetUp || CurrentState == State::Dead)
        return;
    StopFiring();
    ChuteOpen = false;
    SetState(State::HardLand);
}

void Vuzo::UpdateHardLand(float dt) {
    StateTime += dt;
    ApplyGravity(dt);
    Fall(dt);
    UpdateTouched();
    // (30 × dt + 2 × Frame) / 2 is Frame + 15 × dt, so the pose plays at 15 frames a second (0.5 a
    // step at dt 1/30); past the last frame he turns Still.
    float next = (30 * dt + 2 * Frame) / 2;
    // The crash pose holds while he is still coming down.
    if (!OnGround && VerticalSpeed < 0 && !ChuteOpen && Frame <= HardLandHold && next > HardLandHold)
        next = HardLandHold;
    Frame = next;
    if (Frame >= static_cast<float>(FrameCount(State::HardLand))) SetState(State::Still);
}

// --- Objects that carry him ---

void Vuzo::KeepOn(Objects::QelObject* object) {
    // Only the first carrier is kept, and the offset keeps his height above it: standing at 12 on
    // one at 10 gives 2.
    if (Keeper != nullptr || object == nullptr || !KeeperAt) return;
    if (const std::optional<Vector3> at = KeeperAt(*object)) {
        Keeper = object;
        KeeperOffset = Position.Z - at->Z;
    }
}

void Vuzo::CheckKeeper() {
    // A carrier whose position can no longer be had is dropped.
    if (Keeper != nullptr && !(KeeperAt && KeeperAt(*Keeper))) Keeper = nullptr;
}

void Vuzo::StayOnKeeper() {
    if (Keeper == nullptr || !KeeperAt) return;
    const std::optional<Vector3> at = KeeperAt(*Keeper);
    if (!at) return;
    const float height = at->Z + KeeperOffset;
    StandingOn = Keeper;
    // He moves across with the carrier and is never below its top plus the offset; at that height
    // he is grounded and cannot sink.
    Position = {at->X, at->Y, std::max(Position.Z, height)};
    if (!(Position.Z > height)) {
        OnGround = true;
        VerticalSpeed = std::max(0.0f, VerticalSpeed);
    }
}

// --- Sounds ---

void Vuzo::UpdateChuteSound() {
    if (ChuteOpen) {
        // CHUTEON plays once from frame 4 of the Chute state. When the chute closes while it
        // sounds, it is stopped and CHUTEIN plays.
        if (CurrentState == State::Chute && Frame >= 4 && !mixer_->IsPlaying("CHUTEON"))
            mixer_->Launch("CHUTEON", Mixer::Start::Once, Mixer::Place::None, {}, nullptr, nullptr,
                           Mixer::Repeat::Once, 0);
    } else if (mixer_->IsPlaying("CHUTEON")) {
        mixer_->Stop("CHUTEON");
        Launch("CHUTEIN");
    }
}

} // namespace Qel::Game::Player
