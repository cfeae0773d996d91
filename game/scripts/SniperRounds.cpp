// The slots of the sniper rounds: firing, the tick, the cameras and the drawn transforms. The
// flight is in SniperRoundsFlight.cpp, the hits and explosions in SniperRoundsHits.cpp.
#include "game/scripts/SniperRounds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "game/play/player/Scope.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Matrix4x4;
using Engine::Vector3;
using Objects::QelObject;

namespace {

// a moved toward b by the fraction, the shorter way round.
float AngleBetween(float a, float b, float blend) {
    // The sum is not wrapped into any range, so the blended angle may fall outside [0, 360).
    return a + Engine::Remainder(b - a, 360.0f) * blend;
}

} // namespace

bool SniperRounds::Fire(std::int32_t kind, Vector3 eye, float yaw, float pitch, QelObject* target) {
    // Negative kinds are rejected before the cast to size_t. Without that order, a negative kind
    // would wrap to a huge index and slip past the size test.
    if (kind < 0 || static_cast<std::size_t>(kind) >= Lives.size()) return false;
    // The lowest free slot is taken, so slot 0 is preferred whenever it is free.
    const auto free =
        std::find_if(slots_.begin(), slots_.end(), [](const Round& r) { return r.State == State::Free; });
    if (free == slots_.end()) return false;
    Round& r = *free;
    // A slot taken anew is no longer the mortar that touched the level.
    if (lastMortar_ == &r) lastMortar_ = nullptr;

    const auto k = static_cast<std::size_t>(kind);
    r.State = State::Flying;
    // The Type values 0 to 4 match the indexes of Models, Lives and Speeds, so k reads the table
    // entries of this kind.
    r.Type = static_cast<Type>(kind);
    // CameraDistance starts at 0, so the round's camera begins at the eye and trails back as Fly
    // runs.
    r.Position = r.CameraPosition = eye;
    r.Yaw = yaw;
    r.Pitch = pitch;
    r.Spin = 0;
    // Update turns ticks into seconds by dividing by 30, so the mortar's 450 ticks are 15 seconds
    // of flight.
    r.Life = static_cast<float>(Lives[k]);
    r.EndTime = 0;
    r.Speed = Speeds[k];
    r.Climb = 0;
    r.TurnRate = 0;
    r.Path = 0;
    r.PathTime = 0;
    r.CameraDistance = 0;
    r.Watch = 0;

    const bool homing = r.Type == Type::Homing || r.Type == Type::HomingGrenade;
    // A target passed with a non-homing kind is dropped here.
    r.Target = homing ? target : nullptr;
    r.HeadPart = r.Target != nullptr ? HeadOf(*r.Target) : -1;
    // The mortar's launch speed is split into horizontal and vertical parts. A positive pitch
    // points down, hence the minus sign. For example, pitch -30 and speed 150 give Speed 150·cos
    // 30° ≈ 129.9 and Climb 75 upward.
    if (r.Type == Type::Mortar) {
        const float p = Engine::Radians(pitch);
        r.Speed = Speeds[k] * std::cos(p);
        r.Climb = -Speeds[k] * std::sin(p);
    }

    ScriptRuntime& runtime = *runtime_;
    const std::string name(Models[k]);
    if (auto model = runtime.FindModel(runtime.CurrentArena, name)) {
        r.Visual = std::make_unique<QelObject>();
        r.Visual->TypeName = name;
        r.Visual->Model = std::move(model);
        r.Visual->Arena = runtime.CurrentArena;
        r.Visual->Flags = QelObject::FlagRolling;
        // Drawn at the muzzle from the first frame, before the round's first tick.
        r.Visual->Position = eye;
        r.Visual->RollingBasis = Orientation(yaw, pitch, 0);
    } else {
        // This resets a reused slot, so it never draws the model of an earlier round.
        r.Visual.reset();
    }
    // This clears the old pose, so the first frames are not blended from the slot's previous
    // round.
    r.Previous = {};
    return true;
}

void SniperRounds::Update(float ticks) {
    for (Round& r : slots_) {
        if (r.State == State::Free) continue;
        // The pose is saved before any movement, so Camera and TransformOf can blend from it
        // towards this tick's result.
        r.Previous = {true, r.Yaw, r.Pitch, r.Spin, r.Position, r.CameraPosition};
        if (r.State == State::Flying) {
            Fly(r, ticks, ticks / 30);
            continue;
        }
        // Watch may go below zero; Camera only tests whether it is at most 0.
        r.EndTime -= ticks;
        r.Watch -= ticks;
        if (r.EndTime <= 0) r.State = State::Free;
    }
}

void SniperRounds::Fly(Round& r, float ticks, float seconds) {
    r.Life -= ticks;
    // The round spins at 720 degrees a second, and fmod keeps Spin within ±360. Mortars keep Spin
    // 0.
    if (r.Type != Type::Mortar) r.Spin = std::fmod(r.Spin + 720 * seconds, 360.0f);

    // FollowPath is only called for a round that has a path. A refused path falls through to the
    // mortar's own arc.
    const bool guided = r.Path != 0 && FollowPath(r, ticks);
    if (guided) {
        // A guided mortar tests no collisions on its path.
    } else if (r.Type == Type::Mortar) {
        MoveMortar(r, seconds);
    } else {
        if (r.Target != nullptr) Steer(r, seconds);
        MoveStraight(r, seconds);
    }

    // The State test skips rounds that a move above already ended. Plain and homing rounds miss
    // and show it for 30 ticks. The other kinds explode, with radius 50 for the mortar and 25 for
    // grenades.
    if (r.State == State::Flying && r.Life <= 0) {
        if (r.Type == Type::Plain || r.Type == Type::Homing)
            End(r, State::Missed, 30);
        else
            Explode(r, r.Type == Type::Mortar ? 50.0f : 25.0f, nullptr);
    }
    if (r.State != State::Flying) return;
    // At 10 units a second, the camera reaches its full trail of 10 after one second.
    r.CameraDistance = std::min(10.0f, r.CameraDistance + 10 * seconds);
    r.CameraPosition = r.Position - Player::Scope::Direction(r.Yaw, r.Pitch) * r.CameraDistance;
    if (r.Visual) {
        r.Visual->Position = r.Position;
        r.Visual->RollingBasis = Orientation(r.Yaw, r.Pitch, r.Spin);
    }
}

void SniperRounds::End(Round& r, State state, float time) {
    r.State = state;
    r.EndTime = time;
    // After a hit or kill, the camera keeps following for 30 ticks before Camera shows the
    // outcome.
    r.Watch = state == State::KilledTarget || state == State::HitTarget ? 30.0f : 0.0f;
}

std::span<QelObject* const> SniperRounds::Visuals() {
    // The buffer is reused, so a span returned earlier no longer holds after the next call.
    visuals_.clear();
    for (const Round& r : slots_)
        if (r.State == State::Flying && r.Visual) visuals_.push_back(r.Visual.get());
    return visuals_;
}

SniperRounds::RoundCamera SniperRounds::Camera(std::int32_t slot, float blend) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return {};
    const Round& r = slots_[static_cast<std::size_t>(slot)];
    if (r.State == State::Free) return {};
    RoundCamera camera;
    if (r.State != State::Flying && r.Watch <= 0) {
        camera.Shot = r.State == State::HitTarget ? Shot::Hit
                      : r.State == State::Missed  ? Shot::Miss
                                                  : Shot::Kill;
        // Time counts up from a 30-tick outcome. For example, a miss ended with 30 ticks shows
        // Time 10 after 10 more ticks.
        camera.Time = 30 - r.EndTime;
        return camera;
    }
    camera.Shot = Shot::Watching;
    // With no saved pose, or with blend at 1 or above, the current tick's values are used
    // unblended.
    if (r.Previous.Set && blend < 1) {
        camera.Forward = Player::Scope::Direction(AngleBetween(r.Previous.Yaw, r.Yaw, blend),
                                                  AngleBetween(r.Previous.Pitch, r.Pitch, blend));
        camera.Position = r.CameraPosition * blend + r.Previous.CameraPosition * (1 - blend);
    } else {
        camera.Forward = Player::Scope::Direction(r.Yaw, r.Pitch);
        camera.Position = r.CameraPosition;
    }
    return camera;
}

const SniperRounds::Round* SniperRounds::SlotOf(const QelObject& visual) const {
    for (const Round& r : slots_)
        if (r.Visual.get() == &visual) return &r;
    return nullptr;
}

Matrix4x4 SniperRounds::TransformOf(const QelObject& visual, float blend) const {
    const Round* r = SlotOf(visual);
    // Writing !(blend < 1) also sends a NaN blend to the object's own Transform.
    if (r == nullptr || !r->Previous.Set || !(blend < 1)) return visual.Transform();
    const Pose& p = r->Previous;
    const Vector3 at = r->Position * blend + p.Position * (1 - blend);
    return Matrix4x4::CreateScale(visual.Scale) *
           Orientation(AngleBetween(p.Yaw, r->Yaw, blend), AngleBetween(p.Pitch, r->Pitch, blend),
                       AngleBetween(p.Spin, r->Spin, blend)) *
           Matrix4x4::CreateTranslation(at.X, at.Y, at.Z + visual.Lift());
}

void SniperRounds::GuideLastMortar(std::int32_t path) {
    Round* r = lastMortar_;
    // Only a flying mortar that is not yet guided can be taken over.
    if (r == nullptr || r->State != State::Flying || r->Type != Type::Mortar || r->Path != 0) return;
    if (!runtime_->Motion.PathLastFrame(path)) return;
    r->Path = path;
    // The time restarts at 0, so the round follows the new path from its start.
    r->PathTime = 0;
}

std::int32_t SniperRounds::HeadOf(const QelObject& obj) {
    if (!obj.Model) return -1;
    const auto& parts = obj.Model->Parts;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (Engine::ToUpperAscii(parts[i].Name).find("HEAD") != std::string::npos)
            return static_cast<std::int32_t>(i);
    return -1;
}

float SniperRounds::WrapAngle(float degrees) {
    return ScriptMath::WrapAngle(degrees);
}

float SniperRounds::Wrap360(float degrees) {
    return ScriptMath::Wrap360(degrees);
}

Matrix4x4 SniperRounds::Orientation(float yaw, float pitch, float spin) {
    return Matrix4x4::CreateRotationZ(Engine::Radians(spin)) *
           Matrix4x4::CreateRotationY(Engine::Radians(pitch + 90)) *
           Matrix4x4::CreateRotationZ(Engine::Radians(yaw));
}

} // namespace Qel::Game::Scripts
