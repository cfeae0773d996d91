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
constexpr float TerminalSpeed = -220;
// Bits of Flags of thrown items: in flight, gone off.
constexpr std::int32_t ThrownInFlight = 0x1000;
constexpr std::int32_t ThrownGoneOff = 0x4000;
constexpr std::int32_t NoBankingBit = 0x1;
constexpr std::int32_t MortarKind = 4;
// The level where rolling objects get no updraft.
constexpr std::int32_t NoRollingUpdraftLevel = 6;

} // namespace

ObjectMotion::ObjectMotion(ScriptRuntime& runtime) : runtime_(&runtime), contactSink_{this} {}

// The movers

void ObjectMotion::UpdateCommand(QelObject&) {}

void ObjectMotion::PlanMove(QelObject&) {}

Vector3 ObjectMotion::FormationPosition(const QelObject& leader, Vector3 offset) {
    const float a = Engine::Radians(leader.Yaw);
    const float s = std::sin(a), c = std::cos(a);
    return {offset.X * s - offset.Y * c + leader.Position.X, leader.Position.Y - offset.Y * s - offset.X * c,
            leader.Position.Z + offset.Z};
}

// One tick

void ObjectMotion::Update(QelObject& obj) {
    ScriptRuntime& r = *runtime_;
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
    if (obj.Dead) return;

    if ((obj.Flags & QelObject::FlagSwinging) != 0) Swing(obj);

    if ((obj.Flags & QelObject::FlagGravity) != 0) {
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
        if (t0 < frame && frame <= t0 + Tick * obj.AnimationRate * obj.Animation->Speed) {
            // Cleared before it plays, so that a sound that ends the object leaves no name.
            const std::string sound = std::move(obj.FrameSound);
            obj.FrameSound.clear();
            r.PlaySound(obj, sound, 0, Formats::Operand{});
        }
    }

    if ((obj.Flags & QelObject::FlagRolling) != 0) Roll(obj);
    Bank(obj);

    obj.PreviousPosition = obj.Position;
}

// Paths

std::optional<std::int32_t> ObjectMotion::PathKeys(std::int32_t path) const {
    if (path <= 0 || !runtime_->Program.Data) return std::nullopt;
    const Formats::Bytes data(*runtime_->Program.Data);
    const std::optional<std::uint32_t> count = Formats::Bin::TryU32(data, path);
    if (!count || *count < 2) return std::nullopt;
    if (!Formats::Bin::Fits(data, std::int64_t{path} + 4, std::int64_t{*count} * PathKeySize)) return std::nullopt;
    return static_cast<std::int32_t>(*count);
}

std::optional<Vector3> ObjectMotion::PathVector(std::int32_t path, std::int32_t key, PathSlot slot) const {
    const std::optional<std::int32_t> keys = PathKeys(path);
    if (!keys || key < 0 || key >= *keys) return std::nullopt;
    const auto index = static_cast<std::int32_t>(slot);
    if (index < 0 || index > 2) return std::nullopt;
    const Formats::Bytes data(*runtime_->Program.Data);
    const std::int64_t at = std::int64_t{path} + 4 + std::int64_t{key} * PathKeySize + 4 + index * 12;
    return Vector3{Formats::Bin::F32(data, at), Formats::Bin::F32(data, at + 4), Formats::Bin::F32(data, at + 8)};
}

std::optional<Vector3> ObjectMotion::PathPosition(std::int32_t path, float time) const {
    const std::optional<std::int32_t> keys = PathKeys(path);
    if (!keys) return std::nullopt;
    const Formats::Bytes data(*runtime_->Program.Data);
    const auto frameOf = [&](std::int32_t key) {
        return static_cast<float>(Formats::Bin::S32(data, std::int64_t{path} + 4 + std::int64_t{key} * PathKeySize));
    };
    std::int32_t i = *keys - 2;
    while (i > 0 && frameOf(i) >= time) --i;
    i = std::max(i, 0);
    const float fa = frameOf(i), fb = frameOf(i + 1);
    const float u = fb == fa ? 0.0f : (time - fa) / (fb - fa);
    const Vector3 p0 = *PathVector(path, i, PathSlot::Position), p1 = *PathVector(path, i + 1, PathSlot::Position);
    const Vector3 t0 = *PathVector(path, i, PathSlot::Out), t1 = *PathVector(path, i + 1, PathSlot::In);
    const Vector3 d = p1 - p0;
    return p0 + t0 * u + (d * 3 - t0 * 2 - t1) * (u * u) + (t0 + t1 - d * 2) * (u * u * u);
}

void ObjectMotion::UpdatePath(QelObject& obj) {
    const std::int32_t path = obj.Path;
    const std::optional<std::int32_t> keys = PathKeys(path);
    if (!keys) {
        if (refusedPaths_.insert(path).second)
            std::cerr << "object path at " << path << ": not a path of two keys or more within the program\n";
        obj.Path = 0;
        return;
    }
    if (obj.PathStop >= 0 && Engine::SaturatingInt(Engine::RoundHalfAway(obj.PathTime)) == obj.PathStop) return;

    const Formats::Bytes data(*runtime_->Program.Data);
    const auto last = static_cast<float>(
        Formats::Bin::S32(data, std::int64_t{path} + 4 + std::int64_t{*keys - 1} * PathKeySize));
    const float s = obj.PathSpeed;
    const auto stop = static_cast<float>(obj.PathStop);
    const bool once = (obj.Flags & QelObject::FlagPathOnce) != 0;
    if (s >= 0) {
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
    if ((obj.Flags & QelObject::FlagNoTurning) == 0 && std::fabs(d.X) + std::fabs(d.Y) > 1.0f / 60)
        obj.Yaw = ScriptMath::Wrap360(Engine::Degrees(std::atan2(d.Y, d.X)) + obj.PathYawOffset);
    if (pushes) {
        obj.Push.X += d.X * 30;
        obj.Push.Y += d.Y * 30;
    } else {
        obj.Position = target;
    }
}

void ObjectMotion::UpdatePathSpeed(QelObject& obj) {
    const Engine::Vector2 forward = ScriptMath::FromAngle(obj.Yaw);
    const Vector3 away = obj.Position - runtime_->VuzoPosition;
    const float d = forward.X * away.X + forward.Y * away.Y;
    const QelObject::Floats4& speeds = obj.PathSpeeds;
    const float a = speeds[0];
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
    if (std::isnan(v)) return;
    obj.Velocity.Z = v;
    const bool inFlight =
        (obj.Flags & (ThrownInFlight | ThrownGoneOff | QelObject::FlagCollected)) == ThrownInFlight;
    if (inFlight && obj.ThrownKind != MortarKind) {
        obj.Velocity.X *= 0.1f;
        obj.Velocity.Y *= 0.1f;
    }
}

void ObjectMotion::ApplyVelocity(QelObject& obj) {
    ScriptRuntime& r = *runtime_;
    obj.ContactFlags &= ~(QelObject::ContactCollided | QelObject::ContactFloor | QelObject::ContactItemTouched);

    const bool gravity = (obj.Flags & QelObject::FlagGravity) != 0;
    const float speed = gravity ? Engine::Vector2{obj.Velocity.X, obj.Velocity.Y}.Length() : obj.Velocity.Length();
    if (speed > 0) {
        const float k = std::max(0.0f, speed - obj.Friction / 30) / speed;
        obj.Velocity.X *= k;
        obj.Velocity.Y *= k;
        if (!gravity) obj.Velocity.Z *= k;
    }

    const Vector3 move = (obj.Velocity + obj.Push) * Tick;
    obj.Push = {};
    if (move.X == 0 && move.Y == 0 && move.Z == 0) return;

    if ((obj.Flags & QelObject::FlagCollides) != 0) {
        if (const std::optional<Vector3> n = Sweep(obj, move)) {
            obj.ContactFlags |= QelObject::ContactCollided;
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
    if (obj.Position.Z < floor - 200) r.FallOut(obj);
}

std::optional<Vector3> ObjectMotion::Sweep(QelObject& obj, Vector3 move) {
    const auto found = runtime_->RayBsps.find(obj.Arena);
    if (found == runtime_->RayBsps.end() || !found->second) {
        obj.Position += move;
        return std::nullopt;
    }
    Collision::Bsp& bsp = *found->second;

    const Formats::Box box = obj.Model ? obj.PoseBounds() : DefaultBounds;
    const Vector3 size = (box.Max - box.Min) * obj.Scale;
    const float yaw = Engine::Radians(obj.Yaw);
    const float c = std::fabs(std::cos(yaw)), s = std::fabs(std::sin(yaw));
    Vector3 half{(c * size.X + s * size.Y) / 4, (s * size.X + c * size.Y) / 4,
                 std::max(0.5f, box.Max.Z * obj.Scale + obj.Lift()) / 2};
    Vector3 centre = ScriptMath::RotatedZ((box.Min + box.Max) * 0.5f, obj.Yaw) * obj.Scale;
    centre.Z = half.Z + (move.Z == 0 ? 0.5f : 0.05f);
    if (move.Z != 0) {
        const float h = obj.HeightOffset - obj.Lift();
        half.Z += h / 2;
        centre.Z -= h / 2;
    }

    const Vector3 start = obj.Position + centre;
    firstNormal_.reset();
    sweepBsp_ = &bsp;
    const Collision::Bsp::SweepResult result = bsp.SweepBox(start, start + move, half, 2, 0.75f, contactSink_);
    sweepBsp_ = nullptr;
    obj.Position += result.End - start;
    return firstNormal_;
}

void ObjectMotion::FirstContact(const Collision::Contact& contact) {
    if (firstNormal_) return;
    Vector3 normal{0, 0, 1};
    if (sweepBsp_ != nullptr && contact.Node >= 0) {
        const auto& nodes = sweepBsp_->Arena().Nodes;
        if (static_cast<std::size_t>(contact.Node) < nodes.size()) normal = nodes[static_cast<std::size_t>(contact.Node)].Normal;
    }
    firstNormal_ = normal;
}

void ObjectMotion::Swing(QelObject& obj) {
    const float w = obj.SwingSpeed;
    obj.SwingSpeed = w - std::sin(Engine::Radians(obj.Pitch)) * obj.SwingGain;
    obj.Pitch += obj.SwingGain * obj.SwingSpeed;

    const float yaw = Engine::Radians(obj.Yaw), pitch = Engine::Radians(obj.Pitch);
    obj.Position = obj.SwingPivot + Vector3{std::cos(yaw) * std::sin(pitch), std::sin(yaw) * std::sin(pitch),
                                            -std::cos(pitch)} *
                                        obj.SwingLength;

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
    const Engine::Matrix4x4 turn =
        Engine::Matrix4x4::CreateFromQuaternion(Engine::Quaternion::CreateFromAxisAngle(axis, d / radius));
    obj.RollingBasis = Orthonormal(obj.RollingBasis * turn);
}

Engine::Matrix4x4 ObjectMotion::Orthonormal(const Engine::Matrix4x4& m) {
    const Vector3 r0 = Vector3::Normalize({m.M11, m.M12, m.M13});
    const Vector3 row1{m.M21, m.M22, m.M23};
    const Vector3 r1 = Vector3::Normalize(row1 - r0 * Vector3::Dot(row1, r0));
    const Vector3 r2 = Vector3::Cross(r0, r1);
    return {r0.X, r0.Y, r0.Z, 0, r1.X, r1.Y, r1.Z, 0, r2.X, r2.Y, r2.Z, 0, 0, 0, 0, 1};
}

void ObjectMotion::Bank(QelObject& obj) {
    const float d = std::clamp(ScriptMath::WrapAngle(obj.Yaw - obj.BankingYaw), -2.0f, 2.0f);
    obj.BankingYaw = obj.Yaw;
    if ((obj.Flags & (QelObject::FlagRolling | QelObject::FlagNoBanking | NoBankingBit)) != 0 || obj.ThrownKind > 0)
        return;
    obj.Roll = std::clamp((ScriptMath::WrapAngle(obj.Roll) - d) * 0.95f, -10.0f, 10.0f);
}

} // namespace Qel::Game::Scripts
