/*
 * Runs the sniper scope's per-step controls and the projection its users share. Look turns by key
 * rates built with Accelerate and by look deltas, both scaled by Zoom. Wheel queues zoom ticks
 * that UpdateZoom spends. UpdateClip loads, fires and reloads a clip of up to ClipSize rounds,
 * drawing on the Inventory's selected ammunition. Eye, Direction and ToScreen form a camera that
 * maps a world point around Centre, and Locks and LockLimit test targets against it.
 */
#include "game/play/player/Scope.h"

#include "engine/core/Numbers.h"
#include "game/play/player/Inventory.h"
#include "game/scripts/ScriptMath.h"

#include <algorithm>
#include <cmath>

namespace Qel::Game::Player {

using Engine::Vector2;
using Engine::Vector3;
using Scripts::ScriptMath;

namespace {

// The rounds of the selected kind in stock; normal rounds (kind 0) count as plenty.
std::int32_t Stock(const Inventory& inventory) {
    const std::int32_t kind = inventory.SelectedAmmo;
    // 999 only needs to exceed ClipSize, so normal rounds always allow a full clip.
    return kind == 0 ? 999 : inventory.AmmoOf(kind);
}

} // namespace

void Scope::Reset() {
    Pitch = 0;
    Zoom = 1;
    Rounds = 0;
    ClipTime = 0;
    YawRate = 0;
    PitchRate = 0;
    ZoomSpeed = 0;
    WheelTicks = 0;
    // SinceShot starts at the maximum so the first shot is not held back by the 1/6 s gap.
    SinceShot = std::numeric_limits<float>::max();
}

float Scope::Accelerate(float rate, float axis, Turbo turbo, float dt) {
    // With no axis the rate brakes toward 0, faster above 120 deg/s. For example, 180 at dt 1/30
    // loses 48.
    if (axis == 0) return ScriptMath::MoveToward(rate, 0, (std::fabs(rate) > 120 ? 1440.0f : 960.03f) * dt);
    const bool fast = turbo == Turbo::On;
    // Pushing against the current turn drops the rate to 0 first, so a reversal starts at once.
    if (rate * axis < 0) rate = 0;
    // Example: rate 0, axis 1, no turbo and dt 0.1 give 36. The result is clamped to ±120, or ±180
    // with turbo.
    rate += axis * (fast ? 540.0f : 360.0f) * dt;
    const float limit = fast ? 180.0f : 120.0f;
    return Engine::Clamp(rate, -limit, limit);
}

float Scope::Look(float yawAxis, float pitchAxis, Vector2 look, Turbo turbo, float dt) {
    YawRate = Accelerate(YawRate, yawAxis, turbo, dt);
    PitchRate = Accelerate(PitchRate, pitchAxis, turbo, dt);
    // Key turning is scaled by Zoom times 0.416667: the full 120 deg/s rate turns 50 deg/s at zoom
    // 1 and only 12.5 at zoom 0.25.
    const float f = Zoom * 0.416667f * dt;
    Pitch = Engine::Clamp(Pitch + f * PitchRate + look.Y * Zoom, -50.0f, 50.0f);
    // Mouse look also scales with Zoom, and the sign makes a positive look.X lower the player's
    // yaw.
    return -(Zoom * look.X + f * YawRate);
}

void Scope::Wheel(float delta) {
    if (delta == 0) return;
    const float direction = delta > 0 ? -1.0f : 1.0f;
    float ticks = std::fabs(delta) * 6;
    // Wheel notches in the same direction add to the ticks still owed; a reversal drops them. Two
    // notches of +1 owe 12 ticks of zooming in.
    if (direction == WheelDirection) ticks += WheelTicks;
    WheelTicks = ticks;
    WheelDirection = direction;
}

Scope::Zooming Scope::UpdateZoom(float axis, float dt) {
    // s counts 30 Hz ticks in this step, so the per-tick rates below hold at any frame rate.
    const float s = 30 * dt;
    if (WheelTicks > 0) {
        WheelTicks -= s;
        // Owed wheel ticks act as the axis only while no key axis is given.
        if (axis == 0) axis = WheelDirection;
    }
    // Speed ramps 0.01 per tick toward the axis, capped at ±0.15, and brakes 0.015 per tick
    // without one.
    if (axis != 0)
        ZoomSpeed = Engine::Clamp(ZoomSpeed + axis * 0.01f * s, -0.15f, 0.15f);
    else
        ZoomSpeed = ScriptMath::MoveToward(ZoomSpeed, 0, 0.015f * s);
    // Zoom changes geometrically. At speed -0.15 over one tick, zoom 1 becomes 1/1.15, about 0.87,
    // and it is held within MinZoom..1.
    if (ZoomSpeed > 0)
        Zoom = std::min(1.0f, Zoom * std::pow(1 + ZoomSpeed, s));
    else if (ZoomSpeed < 0)
        Zoom = std::max(MinZoom, Zoom / std::pow(1 - ZoomSpeed, s));
    // Reported only while an axis pushes and the zoom is not already at the limit it pushes
    // toward.
    const bool zooming = axis != 0 && (Zoom < 1 || axis < 0) && (Zoom > MinZoom || axis > 0);
    return zooming ? Zooming::On : Zooming::Off;
}

std::int32_t Scope::ClipLimit(const Inventory& inventory) {
    return std::max(0, std::min(Stock(inventory), ClipSize));
}

Scope::Clip Scope::UpdateClip(Inventory& inventory, Trigger trigger,
                              const std::function<bool(std::int32_t)>& fire, float dt) {
    Clip result = Clip::None;
    SinceShot += dt;
    const std::int32_t kind = inventory.SelectedAmmo;
    const std::int32_t available = Stock(inventory);
    // One round is loaded per call while the timer runs, up to the stock-limited ClipLimit.
    if (ClipTime > 0 && Rounds < ClipLimit(inventory)) {
        Rounds += 1;
        result |= Clip::Loaded;
    }
    // An empty clip with no timer starts a reload of 3 quarter seconds. Before that, a special
    // kind out of stock falls back to normal rounds.
    if (Rounds == 0 && ClipTime <= 0) {
        if (kind != 0 && available <= 0) inventory.SelectedAmmo = 0;
        ClipTime = 3;
    }
    // The timer drops 4 units per second, so 3 lasts 0.75 s.
    ClipTime = std::max(0.0f, ClipTime - 4 * dt);
    // fire is asked only when loading is over, at least 1/6 s has passed and a round is loaded; &&
    // stops before calling it otherwise.
    if (trigger == Trigger::Held && ClipTime <= 0 && SinceShot >= 1.0f / 6 && Rounds > 0 && fire(kind)) {
        SinceShot = 0;
        Rounds -= 1;
        inventory.UseAmmo(kind);
        // Each shot holds the next one back a quarter second, and the last round starts a full
        // reload.
        ClipTime += 1;
        if (Rounds == 0) ClipTime = 3;
        result |= Clip::Fired;
    }
    return result;
}

Vector3 Scope::Eye(Vector3 position, Vector3 facing, float pitch) {
    Vector3 eye = position + Vector3(0, 0, 4);
    // Looking down moves the eye forward by 5(1 - cos pitch), about 1.79 units at 50 degrees.
    if (pitch > 0) eye += facing * (5 * (1 - std::cos(Engine::Radians(pitch))));
    return eye;
}

Vector3 Scope::Direction(float yaw, float pitch) {
    const float y = Engine::Radians(yaw);
    const float p = Engine::Radians(pitch);
    // Yaw 0 and pitch 0 point along +x; positive pitch gives negative z, matching the rule that
    // positive pitch looks down.
    return {std::cos(y) * std::cos(p), std::sin(y) * std::cos(p), -std::sin(p)};
}

std::optional<Vector2> Scope::ToScreen(Vector3 eye, Vector3 direction, float zoom, Vector3 point) {
    // right and up come from the view direction and world up, so the direction must not be
    // vertical; Pitch's ±50 range keeps it from being vertical.
    const Vector3 right = Vector3::Normalize(Vector3::Cross(direction, Vector3::UnitZ()));
    const Vector3 up = Vector3::Cross(right, direction);
    const Vector3 d = point - eye;
    const float depth = Vector3::Dot(direction, d);
    // Points at or behind the eye's plane have no screen position.
    if (depth <= 0) return std::nullopt;
    // Example at zoom 1: a point 100 ahead and 10 to the right lands at x = 319 + 10 × 384 / 100 =
    // 357.4.
    return Centre + Vector2(Vector3::Dot(right, d), -Vector3::Dot(up, d)) * (Scale / zoom) / depth;
}

bool Scope::Locks(Vector2 min, Vector2 max) {
    // The square spans x 287..351 and y 247..311, Centre ±32 on each axis.
    return min.X <= 351 && max.X >= 287 && min.Y <= 311 && max.Y >= 247;
}

float Scope::LockLimit(float height, float distance) {
    // Example: height 20 at distance 100 gives 0.075. Heights below 10 count as 10, distances
    // below 1 count as 1, and the result never exceeds 0.25.
    return std::min(0.25f, std::max(10.0f, height) * 0.375f / std::max(1.0f, distance));
}

} // namespace Qel::Game::Player
