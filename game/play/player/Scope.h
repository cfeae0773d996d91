#pragma once
// The player's sniper scope: its pitch, zoom and clip of three rounds, and the maths every
// user of the sniper view shares (eye point, view direction, projection onto the 640 x 480
// sniper screen, target locks).
#include "engine/core/Math.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace Qel::Game::Player {

class Inventory;

class Scope {
public:
    enum class Turbo { Off = 0, On = 1 };
    enum class Trigger { Released = 0, Held = 1 };
    enum class Zooming { Off = 0, On = 1 };
    // What one UpdateClip did.
    enum class Clip : std::uint8_t { None = 0, Loaded = 1, Fired = 2 };

    // The sniper screen's optical centre (x right, y down) and the projection scale at zoom 1.
    static constexpr Engine::Vector2 Centre{319, 279};
    static constexpr float Scale = 384;

    // Degrees, -50..50; positive looks down.
    float Pitch = 0;
    // 1 at the widest, down to MinZoom; the projection scale is 384 / Zoom.
    float Zoom = 1;
    float MinZoom = 0.25f;
    // Rounds in the clip (0..ClipSize, never more than the stock) and the clip timer in
    // quarter seconds.
    static constexpr std::int32_t ClipSize = 3;
    std::int32_t Rounds = 0;
    float ClipTime = 0;
    // Zoom change rate per 30 Hz tick, -0.15..0.15.
    float ZoomSpeed = 0;
    // Ticks of zooming still owed to the mouse wheel, and their direction (-1 in, 1 out).
    float WheelTicks = 0;
    float WheelDirection = 1;
    float SinceShot = std::numeric_limits<float>::max();
    // Degrees per second from the keys.
    float YawRate = 0;
    float PitchRate = 0;

    // Empties the clip and centres the view; called at each entry into sniper mode.
    void Reset();
    // The most rounds the clip may hold from the inventory's selected kind: ClipSize, or fewer
    // when the stock is smaller (normal rounds never run out).
    static std::int32_t ClipLimit(const Inventory& inventory);

    // Turns by the keys' axes (yaw: right minus left, pitch: back minus forward) and the look
    // deltas; returns the change of the player's yaw. Turning slows with the zoom.
    float Look(float yawAxis, float pitchAxis, Engine::Vector2 look, Turbo turbo, float dt);
    // A key rate accelerated along the axis, or braked toward 0 without one.
    static float Accelerate(float rate, float axis, Turbo turbo, float dt);

    // Schedules wheel zooming: a positive delta zooms in, six ticks a notch.
    void Wheel(float delta);
    // Zooms by the axis (out minus in) or the owed wheel ticks.
    Zooming UpdateZoom(float axis, float dt);
    // Loads and fires the clip; fire is asked with the ammunition kind and says whether a
    // shot went off.
    Clip UpdateClip(Inventory& inventory, Trigger trigger, const std::function<bool(std::int32_t)>& fire,
                    float dt);

    // The eye above the player's feet; looking down moves it forward over a parapet.
    static Engine::Vector3 Eye(Engine::Vector3 position, Engine::Vector3 facing, float pitch);
    static Engine::Vector3 Direction(float yaw, float pitch);
    // The point on the sniper screen, none behind the eye.
    static std::optional<Engine::Vector2> ToScreen(Engine::Vector3 eye, Engine::Vector3 direction, float zoom,
                                                   Engine::Vector3 point);
    // Whether a screen rectangle overlaps the 64 x 64 square around the centre.
    static bool Locks(Engine::Vector2 min, Engine::Vector2 max);
    static float LockLimit(float height, float distance);
};

constexpr Scope::Clip operator|(Scope::Clip a, Scope::Clip b) {
    return static_cast<Scope::Clip>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Scope::Clip operator&(Scope::Clip a, Scope::Clip b) {
    return static_cast<Scope::Clip>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr Scope::Clip& operator|=(Scope::Clip& a, Scope::Clip b) {
    return a = a | b;
}
constexpr bool Has(Scope::Clip flags, Scope::Clip flag) {
    return (flags & flag) == flag;
}

} // namespace Qel::Game::Player
