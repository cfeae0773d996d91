#include "game/world/objects/QelObject.h"

#include <cmath>

#include "engine/core/Numbers.h"

namespace Qel::Game::Objects {

using Engine::Matrix4x4;
using Engine::Vector3;

namespace {

// Degrees to radians as degrees x pi / 180, in that order, with the single-precision pi.
float ToRadians(float degrees) {
    return degrees * Engine::Pi / 180.0f;
}

// The angle at alpha between a previous and a current one, turning the shorter way.
float AngleAt(float previous, float current, float alpha) {
    return previous + Engine::Remainder(current - previous, 360.0f) * alpha;
}

// The squared distance up to which an object counts as moved along rather than jumped
// (50 units, with a little room for rounding).
constexpr float BlendReachSquared = 2500.0005f;

} // namespace

Matrix4x4 QelObject::RotationOf(float roll, float pitch, float yaw) {
    return Matrix4x4::CreateRotationX(ToRadians(roll)) * Matrix4x4::CreateRotationY(ToRadians(-pitch)) *
           Matrix4x4::CreateRotationZ(ToRadians(yaw));
}

Matrix4x4 QelObject::Transform() const {
    Matrix4x4 rotation = (Flags & FlagRolling) != 0 ? RollingBasis : RotationOf(Roll, Pitch, Yaw);
    return Matrix4x4::CreateScale(Scale) * rotation *
           Matrix4x4::CreateTranslation(Position.X, Position.Y, Position.Z + Lift());
}

void QelObject::SetRolling(Rolling rolling) {
    if (rolling == Rolling::Off) {
        Flags &= ~FlagRolling;
        return;
    }
    if ((Flags & FlagRolling) != 0) return;
    Flags |= FlagRolling;
    RollingBasis = RotationOf(Roll, Pitch, Yaw);
}

void QelObject::Remember() {
    previousStep_ = Step{Arena, Animation, Yaw, Pitch, Roll, AnimationTime, Position};
}

bool QelObject::Blends(float alpha) const {
    if (!(alpha < 1.0f) || !previousStep_) return false;
    if (previousStep_->Arena != Arena) return false;
    return Vector3::DistanceSquared(previousStep_->Position, Position) <= BlendReachSquared;
}

float QelObject::YawAt(float alpha) const {
    if (!Blends(alpha)) return Yaw;
    return AngleAt(previousStep_->Yaw, Yaw, alpha);
}

Matrix4x4 QelObject::TransformAt(float alpha) const {
    if (!Blends(alpha)) return Transform();
    const Step& previous = *previousStep_;
    Matrix4x4 rotation = (Flags & FlagRolling) != 0
                             ? RollingBasis
                             : RotationOf(AngleAt(previous.Roll, Roll, alpha), AngleAt(previous.Pitch, Pitch, alpha),
                                          AngleAt(previous.Yaw, Yaw, alpha));
    Vector3 at = Position * alpha + previous.Position * (1.0f - alpha);
    return Matrix4x4::CreateScale(Scale) * rotation * Matrix4x4::CreateTranslation(at.X, at.Y, at.Z + Lift());
}

std::optional<Collision::Solids::Footing> QelObject::Footing() const {
    using Collision::Solids::Footing;
    bool notSolid = (Flags & FlagNotSolid) != 0;
    bool notSolid2 = (Flags & FlagNotSolid2) != 0;
    bool platform = (Flags & FlagPlatform) != 0;
    if (!notSolid && !notSolid2) return platform ? Footing::Platform : Footing::Wall;
    if (platform && !notSolid) return Footing::Floor;
    return std::nullopt;
}

float QelObject::DistanceTo(Vector3 point) const {
    return Vector3::Distance(Position, point);
}

float QelObject::YawTo(Vector3 point) const {
    float degrees = std::atan2(point.Y - Position.Y, point.X - Position.X) * 180.0f / Engine::Pi;
    return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
}

} // namespace Qel::Game::Objects
