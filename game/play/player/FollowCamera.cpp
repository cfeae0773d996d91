/*
 * Update is the step-rate path: it eases the pitch, tracks the fall and the climb, and places the
 * orbit point. It then clears the line of sight, orients, shakes and rolls, and records a Pose.
 * Blend rebuilds the camera between steps from the last two poses, the current LookOffset and the
 * current ShakeOffset. The shake and the climb advance in whole 30 Hz ticks through fractional
 * clocks, so the frame rate does not change them. The top view skips all of this through LookDown.
 */
#include "game/play/player/FollowCamera.h"

#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "game/play/player/CameraMath.h"
#include "game/play/player/Scope.h"
#include "game/play/player/Vuzo.h"
#include "game/world/collision/ArenaSpace.h"

namespace Qel::Game::Player {

using Engine::Vector2;
using Engine::Vector3;

namespace {

// Looking up steeper than this (radians, -20 degrees) brings the camera closer.
constexpr float SteepUp = -0.34906587f;

// Yaw in degrees; RightOf is the facing turned a quarter clockwise seen from +z.
Vector3 FacingOf(float yaw) {
    const float a = Engine::Radians(yaw);
    return {std::cos(a), std::sin(a), 0};
}

Vector3 RightOf(float yaw) {
    const float a = Engine::Radians(yaw);
    return {std::sin(a), -std::cos(a), 0};
}

// The vector cut to at most the length.
template <class V> V CutTo(V v, float length) {
    const float l = v.Length();
    return l > length ? v * (length / l) : v;
}

bool IsDead(const Vuzo& vuzo) {
    return vuzo.CurrentState == Vuzo::State::Dead;
}

} // namespace

void FollowCamera::Update(Vuzo& vuzo, float pitchGoal, Engine::Input& input, float dt) {
    if (vuzo.TopView) {
        LookDown(vuzo.Position, vuzo.Facing(), vuzo.Right(), vuzo.TopViewHeight);
        return;
    }
    // A 15 % ease per 30 Hz tick, scaled to dt: k is 0.85 at 1/30 s and about 0.922 at 1/60 s.
    const float k = std::pow(0.85f, 30 * dt);
    Pitch = pitchGoal * (1 - k) + Pitch * k;
    // MouseLook zeroes Look.Y each frame, so this adds only look input that arrived without it.
    if (!vuzo.SniperMode) LookOffset += 0.15f * input.Look.Y;

    UpdateAirTime(vuzo, dt);
    UpdateClimb(vuzo.Position.Z, dt);
    if (vuzo.NoLookDown)
        FallPitch = 0;
    else if (AirTime != 0)
        FallPitch = std::max(FallPitch, std::min(40.0f, 20.01f * AirTime));
    else
        FallPitch = std::max(0.0f, FallPitch - 40 * dt);

    // A climb tilts the view up: the largest ClimbRate, 0.5 units per tick, takes off 20 degrees.
    const float p = Pitch + FallPitch - 40 * ClimbRate + vuzo.CameraPitch;
    // Reclamped against this step's pitch so that the sum stays within limits.
    LookOffset = ClampLook(LookOffset, p);
    // Kept short of ±90 so Orient's horizontal right vector never shrinks to zero.
    const float a = Engine::Radians(Engine::Clamp(p + LookOffset, -89.0f, 89.0f));
    const Vector3 facing = vuzo.Facing();
    CameraPosition = Point(vuzo.Position, facing, a, vuzo.CameraPivot);
    if (space_ && !vuzo.SniperMode && !vuzo.Frozen && !IsDead(vuzo)) CameraPosition = Clear(vuzo, CameraPosition, dt);

    Orient(facing, a);
    UpdateShake(dt);
    // Screen units to radians: the X limit of 19 units is about 0.066 radians.
    Turn(ShakeOffset * (RadiansPerScreen / 360), Engine::Radians(vuzo.CameraRoll.Angle));

    const Pose now{p, vuzo.CameraPivot, vuzo.CameraRoll.Angle};
    // On the first update, Previous equals the new pose, so the first blend has nothing to jump
    // from.
    Previous = Updated ? Current : now;
    Current = now;
    Updated = true;
}

void FollowCamera::MouseLook(Vuzo& vuzo, Engine::Input& input) {
    if (vuzo.TopView || vuzo.SniperMode) return;
    LookOffset = ClampLook(LookOffset + 0.15f * input.Look.Y, Current.Pitch);
    input.Look.Y = 0;
}

void FollowCamera::Blend(const Vuzo& vuzo, Vector3 position, float yaw, float fraction) {
    if (vuzo.TopView) {
        LookDown(position, FacingOf(yaw), RightOf(yaw), vuzo.TopViewHeight);
        return;
    }
    // Before any Update there is no pose, and the camera keeps its last placement.
    if (!Updated) return;
    Pose pose = Current;
    if (fraction < 1) {
        const auto mix = [fraction](float previous, float current) {
            return current * fraction + previous * (1 - fraction);
        };
        pose = {mix(Previous.Pitch, Current.Pitch), mix(Previous.Pivot, Current.Pivot),
                mix(Previous.Roll, Current.Roll)};
    }
    const float a = Engine::Radians(Engine::Clamp(pose.Pitch + LookOffset, -89.0f, 89.0f));
    const Vector3 facing = FacingOf(yaw);
    CameraPosition = Point(position, facing, a, pose.Pivot);
    Orient(facing, a);
    Turn(ShakeOffset * (RadiansPerScreen / 360), Engine::Radians(pose.Roll));
}

Engine::Render::View FollowCamera::View(float aspect) const {
    return CameraMath::View(CameraPosition, CameraForward, CameraUp, CameraMath::KeepWidth(FieldOfView, aspect),
                            aspect, Near, Far);
}

Engine::Render::View FollowCamera::SniperView(const Vuzo& vuzo, float aspect) {
    const Vector3 eye = Scope::Eye(vuzo.Position, vuzo.Facing(), vuzo.Scope.Pitch);
    const Vector3 direction = Scope::Direction(vuzo.Yaw, vuzo.Scope.Pitch);
    return CameraMath::ScopeView(eye, direction, vuzo.Scope.Zoom, aspect, Near, Far);
}

float FollowCamera::ClampLook(float look, float p) {
    // For p = 10 the look may run -40..50; for p = 70 the range is -100..0, so 0 stays allowed
    // even past the 60-degree limit.
    return Engine::Clamp(look, std::min(0.0f, -30 - p), std::max(0.0f, 60 - p));
}

Vector3 FollowCamera::Point(Vector3 position, Vector3 facing, float a, float pivot) {
    const float c = std::cos(a);
    float h = -Radius * c;
    float r = Radius;
    if (a > 0) {
        // Straight down (c = 0) puts the camera 8 units up and 5 ahead of him.
        h = -Radius * c + 5 * (1 - c);
    } else if (a < SteepUp) {
        // Shrinks the orbit as the view looks up: 8 at -20 degrees, where it matches the plain
        // radius, down to 1.1 at -89.
        r = (Engine::Degrees(a) + 100) / 10;
        h = -r * c;
    }
    return position + facing * h + Vector3(0, 0, r * std::sin(a) + pivot);
}

void FollowCamera::Orient(Vector3 facing, float a) {
    CameraForward = Vector3::Normalize(facing * std::cos(a) - Vector3(0, 0, 1) * std::sin(a));
    CameraRight = Vector3::Normalize({CameraForward.Y, -CameraForward.X, 0});
    CameraUp = Vector3::Normalize(Vector3::Cross(CameraRight, CameraForward));
}

void FollowCamera::Turn(Vector2 angles, float roll) {
    if (angles.X != 0 || angles.Y != 0) {
        // Moves forward by the tangents along right and up, then rebuilds right and up square to
        // it.
        CameraForward =
            Vector3::Normalize(CameraForward + CameraRight * std::tan(angles.X) + CameraUp * std::tan(angles.Y));
        CameraRight = Vector3::Normalize(Vector3::Cross(CameraForward, CameraUp));
        CameraUp = Vector3::Normalize(Vector3::Cross(CameraRight, CameraForward));
    }
    if (roll != 0) {
        const float s = std::sin(roll), c = std::cos(roll);
        // Rotates right and up within their own plane by the roll.
        const Vector3 up = CameraRight * s + CameraUp * c;
        const Vector3 right = CameraRight * c - CameraUp * s;
        CameraUp = up;
        CameraRight = right;
    }
}

void FollowCamera::UpdateShake(float dt) {
    if (Shake <= 0) {
        ShakeOffset = {};
        return;
    }
    ShakeClock += 30 * dt;
    // Between ticks the last offset stays in place.
    if (ShakeClock < 1) return;
    const float ticks = std::floor(ShakeClock);
    ShakeClock -= ticks;
    // Shake 2 jitters for the 4 ticks at 2, 1.75, 1.5 and 1.25, stays still at 1.0 down to 0.25,
    // and reaches 0 after 8 ticks; the jitter reaches ±3.28 units at 2.
    for (float i = 0; i < ticks && Shake > 0; ++i) {
        ShakeOffset = {};
        if (Shake > 1) {
            const float u = Random.NextSingle(), v = Random.NextSingle();
            const float x = Engine::Clamp((2 * u - 1) * 1.6384f * Shake, -ShakeLimitX, ShakeLimitX);
            const float y = Engine::Clamp((2 * v - 1) * 1.6384f * Shake, -ShakeLimitY, ShakeLimitY);
            ShakeOffset = {Engine::RoundHalfEven(x), Engine::RoundHalfEven(y)};
        }
        Shake -= 0.25f;
        if (Shake < 0.25f) Shake = 0;
    }
}

void FollowCamera::UpdateAirTime(const Vuzo& vuzo, float dt) {
    if (AirTime != 0) {
        AirTime += dt;
        // A fall ends on rising, or on standing on the ground with no vertical speed.
        if (vuzo.VerticalSpeed > 0 || (vuzo.VerticalSpeed == 0 && vuzo.OnGround)) AirTime = 0;
    } else if (vuzo.VerticalSpeed < -16) {
        AirTime = dt;
    }
}

void FollowCamera::UpdateClimb(float height, float dt) {
    ClimbClock += 30 * dt;
    if (ClimbClock < 1) return;
    const float n = std::floor(ClimbClock);
    ClimbClock -= n;
    // The first tick has nothing to compare with: no climb.
    const float rate = LastHeight ? Engine::Clamp((height - *LastHeight) / n, -0.5f, 0.5f) : 0.0f;
    LastHeight = height;
    ClimbRate = Climb(ClimbRate, rate, n);
}

float FollowCamera::Climb(float climbRate, float rate, float n) {
    const float k = std::pow(0.97f, n);
    const float c = climbRate * k + rate * (1 - k);
    // Reversals are taken faster: 0.2 with a rate of -0.1 over one tick eases to 0.191, and the
    // extra 0.02 makes it 0.171.
    if (c < 0 && rate >= 0) return std::min(c + 0.02f * n, rate);
    if (c > 0 && rate <= 0) return std::max(c - 0.02f * n, rate);
    return c;
}

Vector3 FollowCamera::Clear(Vuzo& vuzo, Vector3 c, float dt) {
    const float most = ShoveSpeed * dt;
    const Vector3 head = vuzo.Position + Vector3(0, 0, Head);
    if (const auto stop = space_->Sight(head, c, SightBox)) {
        Vector2 nh = stop->Node.Normal.XY();
        // Flips the horizontal normal onto the head's side of the struck plane.
        if (Vector3::Dot(stop->Node.Normal, head) + stop->Node.D < 0) nh = -nh;
        const float l = (c.XY() - stop->Point.XY()).Length();
        // a pushes away from the wall by the length of sight behind the hit; b is half that length
        // along the wall.
        const Vector2 a = nh * l;
        const Vector2 b = Vector2(nh.Y, -nh.X) * (l / 2);
        if (const auto push = Push(*space_, vuzo.Position, vuzo.OnGround, a, b))
            c += vuzo.Shove(Vector3(CutTo(*push, most), 0));
    }
    if (ClipView) {
        const Vector3 g = CutTo(ClipView(head, c) - c, most);
        // The pull toward the clipped point also goes through Shove and is bounded by the same
        // per-step limit.
        c += vuzo.Shove(g);
    }
    return c;
}

std::optional<Vector2> FollowCamera::Push(Collision::ArenaSpace& space, Vector3 position, bool onGround, Vector2 a,
                                          Vector2 b) {
    // In the air, a is taken with no floor check.
    if (!onGround) return a;
    for (const Vector2 push : {a, a + b, a - b}) {
        const Vector3 top = position + Vector3(push, 4);
        const Vector3 bottom = position + Vector3(push, -4);
        Collision::Bsp* arena = space.FirstSolid();
        if (!arena) arena = space.First(top);
        // A candidate counts when the segment from 4 above to 4 below finds a triangle in the
        // solid arena, or else in the arena holding the top point.
        if (arena && arena->Segment(top, bottom).Triangle >= 0) return push;
    }
    return std::nullopt;
}

void FollowCamera::LookDown(Vector3 position, Vector3 facing, Vector3 right, float height) {
    CameraPosition = position + Vector3(0, 0, height);
    CameraForward = {0, 0, -1};
    // Up follows the facing, so the top of the screen points where he faces.
    CameraUp = facing;
    CameraRight = right;
}

} // namespace Qel::Game::Player
