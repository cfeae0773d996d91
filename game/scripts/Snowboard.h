#pragma once
// The snowboard ride: the board the player character stands on and steers downhill. The board
// runs down the path laid in the level: its heading is pulled along the path, the player carves
// across it (which makes it drift sideways), speeds up and brakes within fixed limits, gains
// speed downhill and loses it uphill, and jumps. Each step the board object is put under the
// player's feet, tilted to the slope, and what he runs into is knocked down.
//
// A tick is 1/30 s: each step works with t = dt x 30. Angles are degrees; yaw turns
// counter-clockwise from +x, and the right of a heading h is (sin h, -cos h, 0).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/platform/Input.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Objects {
class QelObject;
}
namespace Qel::Game::Player {
class Vuzo;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class Snowboard {
public:
    // The two step sizes of the path search.
    static constexpr std::array<float, 2> PathSteps{1.0f, 0.2f};
    // The riding sounds, stopped when the ride ends.
    static constexpr std::array<std::string_view, 3> Sounds{"SKI", "SKITURN", "SKILAND"};
    // The board's flag of a scripted stretch: the player's steering and jump are ignored.
    static constexpr std::int32_t FlagLocked = Objects::QelObject::FlagLocked;

    Snowboard(Objects::QelObject& board, ScriptRuntime& runtime, Player::Vuzo& vuzo);

    Objects::QelObject* Object;
    ScriptRuntime* Runtime;
    Player::Vuzo* Vuzo;
    float Speed = 0;     // units per tick along Heading
    float Drift = 0;     // units per tick, positive to the right of Heading
    float Heading = 0;   // 0..360
    float Carve = 0;     // -30..30 against Heading, positive turned left
    float Pitch = 0;     // 0..360: the slope's pitch plus a lean of abs(Carve) x 0.25
    float SteerTime = 0; // ticks the present steering input has lasted
    float JumpTimer = 0; // ticks Jump has been held; 50 and more after a jump
    float AirTime = 0;   // ticks since the board last touched ground
    float PathYaw = 0;   // the direction of the path at the player's place
    std::int32_t Mode = 0;     // pose: 0 riding, 1 jump, 2 landing
    float PoseTime = 0;  // ticks in the present pose
    bool OnGround = true;

    // One step of the ride, in place of the player character's own.
    void Update(Engine::Input& input, float dt);
    // Ends the board's part of the ride: the board flies on and the player keeps its speeds.
    void GetOff();

    // fmod(fmod(a, 360) + 360, 360).
    static float Wrap360(float a);
    // Wrap360(a + 180) - 180.
    static float WrapHalf(float a);
    static float MoveToward(float v, float target, float step);
    // a turned toward b by at most max.
    static float TurnTowards(float a, float b, float max);
    // held(plus) - held(minus).
    static float Axis(const Engine::Input& input, Engine::Key plus, Engine::Key minus);
    // The speed driven along the axis (-1, 0, 1) within the board's limits.
    static float Accelerate(float speed, float axis, float t);
    // The speed gained downhill and lost uphill at that pitch.
    static float SlopeSpeed(float speed, float pitch, float t);
    // The carve after a steering input (straight at once when it steers against the carve;
    // built up over 15 ticks on the ground).
    static float Steer(float carve, float input, bool onGround, float& steerTime, float t);
    // The steering input: the mouse's x look delta, else the turn or strafe keys.
    static float TurnInput(const Engine::Input& input, float t);
    // The camera pivot over a jump pose's time: sinking during the take-off, then rising back.
    static float JumpPivot(float time, float current, float dt);

    void UpdateSpeed(float axis, bool control, float t);
    // The ground under the point, or none.
    std::optional<Engine::Vector3> Probe(Engine::Vector3 p);
    void UpdatePitch(float dt);
    void Jump(const Engine::Input& input, bool control, float t);
    void UpdateSounds(float t);
    // Keeps the board's path time at the point of its path nearest to the player and takes
    // the path's direction from there.
    void FollowPath(Engine::Vector3 before, float t);
    // Moves the player 2 units toward the target's horizontal place.
    void Nudge(Engine::Vector3 target, Engine::Vector3 k);
    void Turn(float dt, float t);
    void Place(float dt);
    // Knocks down what the player ran into.
    void Ram();
    void Animate(float t);

private:
    bool off_ = false;
    std::vector<Objects::QelObject*> touched_;
};

} // namespace Qel::Game::Scripts
