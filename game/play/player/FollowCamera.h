#pragma once
// The third-person camera behind the player character. It orbits 8 units behind him about a
// pivot above his feet, eases its pitch toward the arena's pitch, looks down while he falls
// and follows his climbs and drops, lets the mouse tilt it within limits, shakes when the
// script runtime raises a shake, rolls with his CameraRoll, and keeps its line of sight to his
// head clear by walking him (not the camera) away from walls and camera-blocking objects. It
// also gives the top-down view of the bomber and the sniper scope's view.
//
// The play screen updates it once per game step after the script runtime, calls MouseLook once
// per drawn frame before the steps, and Blend before drawing a frame between two steps.
#include <algorithm>
#include <functional>
#include <optional>

#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Game::Collision {
class ArenaSpace;
}

namespace Qel::Game::Player {

class Vuzo;

class FollowCamera {
public:
    // The camera point moved from `from` toward `to`, clipped by camera-blocking objects.
    using Clip = std::function<Engine::Vector3(Engine::Vector3 from, Engine::Vector3 to)>;

    // The orbit's radius, and the height of his head above his feet for the line of sight.
    static constexpr float Radius = 8;
    static constexpr float Head = 5.5f;
    // Half sizes of the box swept along the line of sight.
    static constexpr Engine::Vector3 SightBox{0.1f, 0.1f, 0.1f};
    // The shake's offset limits, in units of a 360-unit-high screen.
    static constexpr float ShakeLimitX = 19;
    static constexpr float ShakeLimitY = 59;
    // The scene's vertical field of view (degrees) and depth range.
    static constexpr float FieldOfView = 71.5f;
    static constexpr float Near = 0.5f;
    static constexpr float Far = 20000;
    // Radians per 360 screen units: the field of view over the screen's height.
    static constexpr float RadiansPerScreen = 1.2479105f;
    // How fast clearing the line of sight walks him, units per second.
    static constexpr float ShoveSpeed = 40;

    // What the blend record keeps of one update.
    struct Pose {
        float Pitch = 0; // degrees, before the look offset
        float Pivot = 0;
        float Roll = 0; // degrees
        bool operator==(const Pose&) const = default;
    };

    // Without an arena space the line of sight is never cleared.
    explicit FollowCamera(Collision::ArenaSpace* space) : space_(space) {}

    // The shake's generator; tests may seed it.
    Engine::Random Random;
    Clip ClipView;
    // Degrees, eased toward the goal of each update.
    float Pitch = 4;
    // Degrees from the mouse and the pad.
    float LookOffset = 0;
    // Degrees of the look down while falling, and the seconds of the fall.
    float FallPitch = 0;
    float AirTime = 0;
    // His smoothed vertical rate in units per 30 Hz tick, its tick clock and the last height.
    float ClimbRate = 0;
    float ClimbClock = 0;
    std::optional<float> LastHeight;
    float Shake = 0;
    float ShakeClock = 0; // 30 Hz ticks
    Engine::Vector2 ShakeOffset; // screen units
    // The blend record: whether an update happened, and the last two updates.
    bool Updated = false;
    Pose Previous;
    Pose Current;

    Engine::Vector3 CameraPosition;
    Engine::Vector3 CameraForward{0, 1, 0};
    Engine::Vector3 CameraUp{0, 0, 1};
    Engine::Vector3 CameraRight{1, 0, 0};

    // Once per game step.
    void Update(Vuzo& vuzo, float pitchGoal, Engine::Input& input, float dt);
    // Once per drawn frame, before the steps: the look y tilts the camera (and is consumed),
    // except in the top view and in sniper mode.
    void MouseLook(Vuzo& vuzo, Engine::Input& input);
    // The script runtime's shake: the larger of the two.
    void RaiseShake(float amount) { Shake = std::max(Shake, amount); }
    // The camera for a frame drawn at a fraction of the step, from his blended position and yaw.
    void Blend(const Vuzo& vuzo, Engine::Vector3 position, float yaw, float fraction);
    Engine::Render::View View(float aspect) const;
    // The sniper scope's view from the player character.
    static Engine::Render::View SniperView(const Vuzo& vuzo, float aspect);

    // The look offset limited so that p + look stays within -30..60 degrees, without ever
    // having to cross 0.
    static float ClampLook(float look, float p);
    // The orbit point for the pitch a (radians; positive looks down): over and slightly ahead
    // of him when looking down, closer in when looking up steeply.
    static Engine::Vector3 Point(Engine::Vector3 position, Engine::Vector3 facing, float a, float pivot);
    // Points the camera along the facing tilted down by a (radians).
    void Orient(Engine::Vector3 facing, float a);
    // Turns the camera by the angles (radians, along right and up), then rolls it (radians).
    void Turn(Engine::Vector2 angles, float roll);
    // The shake's 30 Hz ticks.
    void UpdateShake(float dt);
    // The seconds of a fall: from a vertical speed below -16 until he rises or stands.
    void UpdateAirTime(const Vuzo& vuzo, float dt);
    // Follows his height once per 30 Hz tick.
    void UpdateClimb(float height, float dt);
    // The climb rate eased toward the rate of the last n ticks; a change of direction is
    // taken faster.
    static float Climb(float climbRate, float rate, float n);
    // Walks him out of the way of the line of sight from his head to the camera point c;
    // returns the camera point moved by what he moved.
    Engine::Vector3 Clear(Vuzo& vuzo, Engine::Vector3 c, float dt);
    // Of the candidate pushes a, a + b and a - b, the first that leaves floor under his
    // position (4 above to 4 below), or a itself in the air; none when no candidate does.
    static std::optional<Engine::Vector2> Push(Collision::ArenaSpace& space, Engine::Vector3 position,
                                               bool onGround, Engine::Vector2 a, Engine::Vector2 b);
    // The top view: the camera stands the height above the position looking straight down,
    // with up along the facing.
    void LookDown(Engine::Vector3 position, Engine::Vector3 facing, Engine::Vector3 right, float height);

private:
    Collision::ArenaSpace* space_;
};

} // namespace Qel::Game::Player
