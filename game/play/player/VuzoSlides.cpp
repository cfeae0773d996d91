// Vuzo's movement modes beside walking, jumping and falling: the slide that the wind zones
// start, with its own speed cap, steering, camera roll and looping sound; grabbing a ledge and
// climbing onto it by the climb tables; the rolls and helmet moves of the demo levels; free
// flight; and his side of the rides (driving a walker, gliding on the snowboard, getting off).
#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/play/player/VuzoTuning.h"
#include "game/scripts/ScriptMath.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Player {

using Engine::Input;
using Engine::Key;
using Engine::Vector2;
using Engine::Vector3;

using VuzoTuning::Held;
using VuzoTuning::LookDegrees;
using VuzoTuning::MoveToward;

namespace {

// The slide.
constexpr float GraceTicks = 15;
// The slide ends once he has been off the ground for more than 20 ticks in a row, counted at 30
// ticks per second, which is about two thirds of a second.
constexpr float AirTicksLimit = 20;
constexpr float SlopeKeep = 0.8f, SlopeTake = 0.19999999f;
constexpr float SlopePushScale = 10;
constexpr float RestPush = 0.00001f;
constexpr float PushDead = 0.1f, AccelDrift = 2;
constexpr float RollEase = 0.9f;
// While forward is held the top speed rises toward 80 at 10 per second. While back is held it
// falls toward SlideFloor at 25 per second. Otherwise it drifts back to SlideCap at 20 per second.
constexpr float SlideCapTop = 80, SlideCapRise = 10, SlideCapFall = 25, SlideCapReturn = 20;
constexpr float ForwardGain = 35, BackGain = 15;
constexpr float SteerTurn = 45, SteerLookLimit = 180;
constexpr float SteerMin = 0.5f;
constexpr float BlockedStep = 0.5f;
constexpr float SlideDrop = 128;
constexpr float FastPitch = 1.3605442f;
// Ledges.
constexpr float GrabFall = -0.25f;
constexpr float FlatTop = 0.85f;
constexpr float GrabAngle = 30;
// These are the half-sizes of the box swept 2.5 units above the edge to test that his upper body
// fits over it.
constexpr Vector3 RoomHalfSize{0.5f, 0.5f, 2};
constexpr float RoomLift = 2.5f;
// Demo moves and free flight.
constexpr float RollStep = 12;
constexpr float FlySpeed = 60, TurboFly = 3;

// A push beyond ±0.1 changes the velocity by the push squared times dt, in the push's own sign.
// Inside that dead zone the velocity drifts toward zero at 2 per second. Example: a push of 2 at
// dt 1/30 adds 4/30 ≈ 0.13, and a push of -2 takes the same amount away.
float Accel(float velocity, float push, float dt) {
    if (push > PushDead) return velocity + push * push * dt;
    if (push < -PushDead) return velocity - push * push * dt;
    return MoveToward(velocity, 0, AccelDrift * dt);
}

} // namespace

float Vuzo::Wrap180(float degrees) { return Scripts::ScriptMath::WrapAngle(degrees); }

// --- The slide ---

void Vuzo::StartSlide() {
    // Starting again while already sliding, or while dead, does nothing. Otherwise the slope
    // normal starts straight up, so there is no push until the ground is sampled, and Slip plays
    // before the slide states take over.
    if (Sliding || Health == 0) return;
    Sliding = true;
    SlideVelocity = {};
    SlideTopSpeed = SlideCap;
    SlopeNormal = Vector3::UnitZ();
    SlopePush = {};
    SlideAirTicks = 0;
    SlideGrace = 0;
    StopFiring();
    ChuteOpen = false;
    SetState(State::Slip);
}

// Clearing SlideSound makes the next UpdateSlideState see a changed name and start a fresh loop.
void Vuzo::StopSlide() {
    Sliding = false;
    SlideVelocity = {};
    StopVoice(SlideVoice);
    SlideSound.clear();
}

// A 15-tick countdown starts only if none is already running. When UpdateSlide runs it down, the
// slide ends in Fall.
void Vuzo::EnterArena() {
    if (Sliding && !(SlideGrace > 0)) SlideGrace = GraceTicks;
}

// Returns false when there is no slide this tick, so the caller moves him another way. Returns
// true when the slide handled his movement.
bool Vuzo::UpdateSlide(const Input& input, float dt) {
    if (!Sliding) return false;
    if (Health == 0) {
        StopSlide();
        return false;
    }
    if (SlideGrace > 0) {
        // 30 * dt turns seconds into ticks at 30 ticks per second, the same unit as GraceTicks.
        SlideGrace -= 30 * dt;
        if (!(SlideGrace > 0)) {
            StopSlide();
            SetState(State::Fall);
            return false;
        }
    }
    if (!OnGround) {
        SlideAirTicks += 30 * dt;
        if (SlideAirTicks > AirTicksLimit) {
            StopSlide();
            SetState(State::Fall);
            return false;
        }
    } else {
        SlopeNormal = {SlopeKeep * SlopeNormal.X + SlopeTake * GroundNormal.X,
                       SlopeKeep * SlopeNormal.Y + SlopeTake * GroundNormal.Y,
                       0.5f * SlopeNormal.Z + 0.5f * GroundNormal.Z};
        // The push comes from the horizontal tilt alone, scaled by 10, so level ground gives no
        // push at all.
        SlopePush = Vector2{SlopeNormal.X, SlopeNormal.Y} * SlopePushScale;
        SlideAirTicks = 0;
        // The threshold is on the squared push, which means a push length under about 0.003 counts
        // as level.
        if (SlopePush.X * SlopePush.X + SlopePush.Y * SlopePush.Y < RestPush && SlideVelocity.X == 0 &&
            SlideVelocity.Y == 0) {
            // At rest on level ground: a knock-down that has already played, so he gets up.
            StopSlide();
            SetState(State::Knocked);
            // Setting Frame to the Knocked animation's frame count puts it past its last frame, so
            // the knock-down reads as already played.
            Frame = static_cast<float>(FrameCount(State::Knocked));
            return true;
        }
    }
    SlideAccel(dt);

    const Vector3 facing = Facing();
    // k = 0.9^(30·dt) lets the roll close 10% of the gap per tick whatever the frame rate; at dt
    // 1/30, k is exactly 0.9.
    const float k = std::pow(RollEase, 30 * dt);
    // This measures the slope normal against its sideways part relative to his facing. Level
    // ground gives 90 degrees and therefore a roll target of 0, and a slope tilted across his path
    // rolls the camera toward it.
    const float angle = Engine::Degrees(
        std::atan2(SlopeNormal.Z, facing.Y * SlopeNormal.X - facing.X * SlopeNormal.Y));
    CameraRoll.Held = true;
    CameraRoll.Angle = k * CameraRoll.Angle + (90 - angle) * (1 - k);

    // The forward axis drives both the speed caps and the slide state and sound chosen below.
    const float forward = Axis(input, Key::Forward, Key::Back);
    Steer(input, SlideSpeed(forward, dt), dt);
    SlideMove(dt);

    // This extra 128 per second downward, on top of gravity, keeps him pressed onto the slope.
    VerticalSpeed -= SlideDrop * dt;
    ApplyGravity(dt);
    Fall(dt);
    UpdateTouched();
    UpdateSlideState(forward, dt);
    UpdateMuzzle(dt);
    return true;
}

void Vuzo::SlideAccel(float dt) {
    SlideVelocity.X = Accel(SlideVelocity.X, SlopePush.X, dt);
    SlideVelocity.Y = Accel(SlideVelocity.Y, SlopePush.Y, dt);
}

float Vuzo::SlideSpeed(float forward, float dt) {
    // Speed starts from the current horizontal speed, clipped to the current top speed.
    const float s = std::min(SlideVelocity.Length(), SlideTopSpeed);
    float speed = s;
    if (forward > 0) {
        SlideTopSpeed = std::min(SlideCapTop, SlideTopSpeed + SlideCapRise * dt);
        // Holding forward adds speed only once he is already at SlideFloor or faster. Example:
        // forward 1 at dt 1/30 adds about 1.17.
        if (s >= SlideFloor) speed = s + ForwardGain * forward * dt;
    } else if (forward < 0) {
        SlideTopSpeed = std::max(SlideFloor, SlideTopSpeed - SlideCapFall * dt);
        // Holding back brakes at 15 per second but never below SlideFloor. A speed already at or
        // under the floor is left as it is.
        if (s > SlideFloor) speed = std::max(SlideFloor, s + BackGain * forward * dt);
    } else {
        SlideTopSpeed = MoveToward(SlideTopSpeed, SlideCap, SlideCapReturn * dt);
    }
    return std::min(speed, SlideTopSpeed);
}

void Vuzo::Steer(const Input& input, float speed, float dt) {
    // While he moves faster than 0.5 (the sum of both axes), his heading snaps to the direction of
    // travel. The turn keys then add 45 degrees per second, and mouse look is clamped to 180
    // degrees per second. The velocity is rebuilt along the new facing at the speed given.
    if (std::fabs(SlideVelocity.X) + std::fabs(SlideVelocity.Y) > SteerMin)
        Yaw = Engine::Degrees(std::atan2(SlideVelocity.Y, SlideVelocity.X));
    const float look = SteerLookLimit * dt;
    Yaw += Axis(input, Key::TurnLeft, Key::TurnRight) * SteerTurn * dt -
           std::clamp(LookDegrees * input.Look.X, -look, look);
    const Vector3 facing = Facing();
    SlideVelocity = Vector2{facing.X, facing.Y} * speed;
}

// A step of 0.5 or less never counts as blocked. A larger one counts as blocked when the move
// actually made along the step's sign is under half of it. Example: a step of 0.8 with 0.3 made is
// blocked, because 0.3 < 0.4.
bool Vuzo::Stopped(float step, float made) {
    if (!(std::fabs(step) > BlockedStep)) return false;
    return made * (step > 0 ? 1.0f : -1.0f) < std::fabs(step) / 2;
}

void Vuzo::SlideMove(float dt) {
    const Vector3 step{SlideVelocity.X * dt, SlideVelocity.Y * dt, 0};
    if (step.X == 0 && step.Y == 0) return;
    const Vector3 made = Shove(step);
    // If neither axis was blocked, the velocity stays as it is.
    if (!Stopped(step.X, made.X) && !Stopped(step.Y, made.Y)) return;
    const Vector2 d{made.X, made.Y};
    const float length = d.Length();
    // A zero step returned above, so the velocity is non-zero here and the fallback division is
    // defined.
    const Vector2 direction = length > 0 ? d / length : SlideVelocity / SlideVelocity.Length();
    // The new speed averages the speed actually achieved with the old one. Example: old speed 30,
    // 0.5 moved at dt 1/30 (a rate of 15), gives 22.5.
    SlideVelocity = direction * (length / dt * 0.5f + SlideVelocity.Length() * 0.5f);
}

void Vuzo::UpdateSlideState(float forward, float dt) {
    StateTime += dt;
    Frame += 30 * dt;
    // Slip plays through once. After that, the state follows the forward axis each tick.
    if (CurrentState != State::Slip || Frame >= static_cast<float>(FrameCount(State::Slip))) {
        const State wanted = forward > 0 ? State::SlideFast : forward < 0 ? State::SlideBrake : State::Slide;
        if (CurrentState != wanted) SetState(wanted);
    }
    const std::string_view sound = CurrentState == State::SlideBrake ? "BUTBRAKE" : "BUTSLIDE";
    // The loop is restarted only when the wanted sound's name changes.
    if (sound != SlideSound) {
        StopVoice(SlideVoice);
        SlideSound = sound;
        SlideVoice = Loop(SlideSound);
    }
    // The pitch is set every tick, so leaving SlideFast returns the loop to normal pitch.
    mixer_->SetPitch(SlideVoice, CurrentState == State::SlideFast ? FastPitch : 1.0f);
}

// --- Ledges ---

bool Vuzo::GrabLedge(Vector3 start, float forward) {
    // A grab needs forward held, a fast enough fall, and him alive and upright.
    if (!(forward > 0) || !(VerticalSpeed <= GrabFall) || Health == 0 || Knocked() || CurrentState == State::Dead)
        return false;
    const Vector3 hands{0, 0, HandHeight};
    // Probes at 1, 2 and 3 units ahead, at hand height, along his path this tick. The nearest
    // probe that crosses a floor decides. A floor that is too steep, or whose node is unknown,
    // ends the attempt without trying the farther probes.
    for (int k = 1; k <= 3; ++k) {
        const Vector3 reach = Facing() * static_cast<float>(k);
        const std::optional<Collision::ArenaSpace::Surface> top =
            space_->FloorCrossing(start + hands + reach, Position + hands + reach);
        if (!top) continue;
        const auto& nodes = top->Bsp->Arena().Nodes;
        const auto node = static_cast<std::size_t>(top->Bsp->NodeOf(top->Triangle));
        if (node >= nodes.size() || !(std::fabs(nodes[node].Normal.Z) >= FlatTop)) return false;
        return HangFrom(*top, reach);
    }
    return false;
}

bool Vuzo::HangFrom(const Collision::ArenaSpace::Surface& top, Vector3 reach) {
    const std::optional<Collision::Bsp::EdgeResult> edge = top.Bsp->Edge(top.Triangle, top.Point, top.Point - reach);
    if (!edge) return false;
    // The edge vector turned by 90 degrees gives the yaw that faces the ledge. The grab fails if
    // that yaw is more than 30 degrees off his own.
    const float ledgeYaw = Engine::Degrees(std::atan2(edge->Vector.Y, edge->Vector.X)) - 90;
    if (std::fabs(Wrap180(ledgeYaw - Yaw)) > GrabAngle) return false;

    // Room for the upper body over the edge.
    const Vector3 f = Facing();
    const Vector3 from = edge->Point + Vector3{0, 0, RoomLift} - f;
    const Vector3 to = edge->Point + Vector3{0, 0, RoomLift} + f * 0.5f;
    // The first solid space is preferred. Failing that, the space containing the box's start point
    // is used. Any triangle hit means there is no room.
    Collision::Bsp* room = space_->FirstSolid();
    if (room == nullptr) room = space_->First(from);
    if (room == nullptr || room->SweepBox(from, to, RoomHalfSize, 0, 0).Triangle != -1) return false;

    Yaw = ledgeYaw;
    // He hangs one unit back from the edge, with his hands at the edge's height.
    Position = edge->Point - f - Vector3{0, 0, HandHeight};
    ForwardSpeed = StrafeSpeed = VerticalSpeed = 0;
    OnGround = false;
    StopFiring();
    StopChuteSound();
    ChuteOpen = false;
    // Resetting ClimbTicks makes UpdateClimb replay the climb tables from their start.
    ClimbTicks = 0;
    SetState(State::Hang);
    return true;
}

void Vuzo::UpdateClimb(float dt) {
    StateTime += dt;
    // Works out how many ticks are due from the time in the state, then catches up on them one by
    // one, so uneven frame times still apply each table step.
    const std::int32_t due = Engine::SaturatingInt(std::floor(30 * StateTime));
    while (ClimbTicks < due) {
        const std::int32_t k = ClimbTicks++;
        // i = (k+2)/2 gives 1, 1, 2, 2, …, so each table step is applied on two ticks in a row.
        // From tick 28 onward nothing moves.
        const std::int32_t i = (k + 2) / 2;
        if (i > 14) continue;
        const auto at = static_cast<std::size_t>(i);
        Position.Z += (ClimbRise[at] - ClimbRise[at - 1]) * ClimbScale;
        Position -= Facing() * ((ClimbReach[at] - ClimbReach[at - 1]) * ClimbScale);
    }
    VerticalSpeed = 0;
    const std::int32_t n = FrameCount(State::Hang);
    // The hang animation shows one frame per two ticks. Example: with 15 frames he turns Still
    // after 29 ticks, just under a second.
    if (ClimbTicks < 2 * n - 1)
        Frame = static_cast<float>(std::min(ClimbTicks / 2, n - 1));
    else
        SetState(State::Still);
}

// --- Demo moves ---

bool Vuzo::StartRoll(const Input& input) {
    // Rolls exist only with BetaMoves on. They also need him on the ground, alive, not knocked,
    // not throwing and not riding.
    if (!BetaMoves || !OnGround || Health == 0 || Knocked() || CurrentState == State::Throw || RideKind != 0)
        return false;
    State roll;
    // If both roll keys are down, the left roll wins.
    if (input.IsDown(Key::RollLeft))
        roll = State::RollLeft;
    else if (input.IsDown(Key::RollRight))
        roll = State::RollRight;
    else
        return false;
    if (FrameCount(roll) == 0) return false;
    StopFiring();
    ForwardSpeed = StrafeSpeed = 0;
    Launch("ROLL");
    SetState(roll);
    return true;
}

void Vuzo::UpdateBetaMove(float dt) {
    const State move = CurrentState;
    const auto n = static_cast<float>(std::max(1, FrameCount(move)));
    Frame += 30 * dt;
    StateTime += dt;
    if (move == State::RollLeft || move == State::RollRight) {
        const float s = move == State::RollLeft ? -1.0f : 1.0f;
        // The turn spreads 90 degrees over n frames of time. Because the move ends at frame n-1,
        // the total turn is 90·(n-1)/n; for example, 81 degrees when n is 10.
        Yaw += s * 90 / n * 30 * dt;
        Shove(Right() * (s * RollStep * dt));
    }
    ApplyGravity(dt);
    Fall(dt);
    UpdateTouched();
    if (Frame >= n - 1) {
        SetState(State::Still);
        // Finishing the HelmetOn animation puts him in sniper mode.
        if (move == State::HelmetOn) EnterSniper();
    }
}

// --- Free flight ---

bool Vuzo::UpdateNoclip(const Input& input, float dt) {
    // Returns false when noclip is off. Otherwise it sets Position directly, with no collision,
    // and turbo triples the speed.
    if (Noclip == 0) return false;
    const bool turbo = input.IsDown(Key::Turbo);
    UpdateTurning(input, turbo, dt);
    const Vector3 direction = Right() * Axis(input, Key::StrafeRight, Key::StrafeLeft) +
                              Facing() * Axis(input, Key::Forward, Key::Back) +
                              Vector3{0, 0, Held(input, Key::Jump) - Held(input, Key::Down)};
    Position += direction * ((turbo ? TurboFly : 1.0f) * FlySpeed * dt);
    ForwardSpeed = StrafeSpeed = VerticalSpeed = 0;
    OnGround = false;
    return true;
}

// --- Rides ---

void Vuzo::RideWalker(const Input& input, float forward, float dt) {
    ApplyGravity(dt);
    Fall(dt);
    // He only reports whether the walker should move or fire; he himself stays in Still and falls
    // with gravity.
    WalkerMoving = forward != 0 || Axis(input, Key::TurnLeft, Key::TurnRight) != 0;
    WalkerFiring = input.IsDown(Key::Fire);
    SetState(State::Still);
}

void Vuzo::Glide(Vector3 velocity, float dt) {
    const Vector3 step = velocity * dt;
    Shove(step);
    // On the ground he is glued down the slope along the step; in the air gravity applies instead.
    if (OnGround)
        GlueDownhill(step, dt, false);
    else
        ApplyGravity(dt);
    Fall(dt);
    UpdateTouched();
}

void Vuzo::GetOffBoard(float forward, float strafe) {
    RideDriver = nullptr;
    PoseOverride.reset();
    TopView = false;
    TopViewHeight = 0;
    CameraPivot = 4.5f;
    Visible = true;
    // The speeds he had on the board carry over as his own ground speeds.
    ForwardSpeed = forward;
    StrafeSpeed = strafe;
    SetState(State::Still);
}

} // namespace Qel::Game::Player
