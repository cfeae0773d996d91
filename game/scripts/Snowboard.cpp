/*
 * Runs the snowboard ride as a step in place of the player character's own movement, scaling every
 * per-tick rule by t = dt x 30. Update calls the parts in a fixed order: steering into Carve,
 * speed or airborne drift, the glide, ground probes for Pitch and OnGround, slope speed, jump,
 * sounds, firing, path following, heading, board placement, ramming and pose. The parts share
 * state through the public fields. The lean from Carve is taken off Pitch at the start of Update
 * and put back in Place, so the slope rules work on the bare slope pitch. GetOff sets off_, which
 * makes Update stop before Animate.
 */
#include "game/scripts/Snowboard.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

using Engine::Input;
using Engine::Key;
using Engine::Vector3;
using Objects::QelObject;
using Mix = Audio::SoundMixer;

namespace {

// The speed limits, in units per tick.
constexpr float TopSpeed = 2.5f;
constexpr float BrakedSpeed = 1.16667f;
constexpr float CruiseSpeed = 1.5f;
constexpr float DownhillSpeed = 2.66667f;
// Per-tick speed changes: from cruise 1.5, Forward reaches TopSpeed 2.5 after 20 ticks at Gain
// 0.05.
constexpr float Gain = 0.05f;
constexpr float Settle = 0.0027778f;
constexpr float SlopeGain = 0.066667f;

constexpr float MaxCarve = 30;
constexpr float Lean = 0.25f;
// How long a new steering input takes to act fully on the ground, in ticks.
constexpr float SteerBuildUp = 15;
// JumpGrace is how long Jump may be held and still take off; JumpDone puts the timer past it, so a
// held key cannot jump again until released.
constexpr float JumpSpeed = 28.5f;
constexpr float JumpGrace = 12;
constexpr float JumpDone = 50;
// Airborne ticks before the landing sound plays, and before the riding sounds are stopped.
constexpr float LandingAir = 15;
constexpr float QuietAir = 7;
constexpr float TurnSoundCarve = 22.5f;
constexpr float RestPivot = 4.5f;
// The horizontal speed below which a board running fast enough counts as held up.
constexpr float HeldUp = 0.5f;
constexpr float NudgeStep = 2;
constexpr std::int32_t RamDamage = 5;
constexpr std::int32_t FlagWentOff = 0x4000;
// Where a jump is not possible.
constexpr const char* NoJumpArena = "CMEAT_1";
constexpr float NoJumpY = 2131;

float HorizontalDistance(Vector3 a, Vector3 b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

void Play(Mix& mixer, std::string_view sound, Mix::Start start) {
    mixer.Launch(std::string(sound), start, Mix::Place::None, {}, nullptr, nullptr, Mix::Repeat::Once, 0);
}

} // namespace

// Heading and PathYaw start at the board's yaw, so Turn has nothing to correct at first.
Snowboard::Snowboard(QelObject& board, ScriptRuntime& runtime, Player::Vuzo& vuzo)
    : Object(&board), Runtime(&runtime), Vuzo(&vuzo), Heading(board.Yaw), PathYaw(board.Yaw) {}

// --- Static rules ---

float Snowboard::Wrap360(float a) { return std::fmod(std::fmod(a, 360.0f) + 360.0f, 360.0f); }

// Range -180 up to 180: 270 gives Wrap360(450) - 180 = -90.
float Snowboard::WrapHalf(float a) { return Wrap360(a + 180.0f) - 180.0f; }

float Snowboard::MoveToward(float v, float target, float step) { return ScriptMath::MoveToward(v, target, step); }

// Turns the short way: a = 350, b = 10, max 5 gives WrapHalf(-340) = 20, clamped to 5, so 355.
float Snowboard::TurnTowards(float a, float b, float max) {
    return Wrap360(a + std::clamp(WrapHalf(b - a), -max, max));
}

float Snowboard::Axis(const Input& input, Key plus, Key minus) { return Player::Vuzo::Axis(input, plus, minus); }

// Forward raises speed to TopSpeed, Back lowers it to BrakedSpeed, and with neither it moves
// toward CruiseSpeed, quickly from below and at Settle from above. A speed already past the bound
// of its input is kept.
float Snowboard::Accelerate(float speed, float axis, float t) {
    if (axis > 0) return speed < TopSpeed ? std::min(TopSpeed, speed + Gain * t) : speed;
    if (axis < 0) return speed > BrakedSpeed ? std::max(BrakedSpeed, speed - Gain * t) : speed;
    if (speed < CruiseSpeed) return std::min(CruiseSpeed, speed + Gain * t);
    return std::max(CruiseSpeed, speed - Settle * t);
}

// Above 180 the nose points down and sin is negative, so speed rises toward DownhillSpeed. At 330,
// sin is -0.5 and the gain is 0.0333 per tick. Uphill pitches lose speed down to BrakedSpeed.
float Snowboard::SlopeSpeed(float speed, float pitch, float t) {
    const float s = std::sin(Engine::Radians(pitch));
    if (pitch > 180 && speed < DownhillSpeed) return std::min(DownhillSpeed, speed - s * SlopeGain * t);
    if (pitch > 0 && pitch <= 180 && speed > BrakedSpeed) return std::max(BrakedSpeed, speed - s * SlopeGain * t);
    return speed;
}

// With no input the carve returns to 0 at 3 per tick. Input of the same sign as the carve snaps it
// straight. Otherwise the carve moves against the input. On the ground the factor is steerTime x
// 2/30, e.g. 0.2 after 3 ticks, and reaches 1 at 15 ticks.
float Snowboard::Steer(float carve, float input, bool onGround, float& steerTime, float t) {
    if (input == 0) {
        steerTime = 0;
        return MoveToward(carve, 0, t * 3);
    }
    steerTime += t;
    if ((input > 0 && carve > 0) || (input < 0 && carve < 0)) return 0;
    const float factor = onGround && steerTime < SteerBuildUp ? steerTime * 2 / 30 : 1;
    return std::clamp(carve - t * input * factor, -MaxCarve, MaxCarve);
}

// Mouse x is scaled by 0.05/t, clamped to ±4 and multiplied by 4. The keys give ±4, and the larger
// axis wins, strafe on a tie.
float Snowboard::TurnInput(const Input& input, float t) {
    const float x = input.Look.X;
    if (x != 0 && t > 0) return std::clamp(x * 0.05f / t, -4.0f, 4.0f) * 4;
    const float a = Axis(input, Key::TurnRight, Key::TurnLeft);
    const float b = Axis(input, Key::StrafeRight, Key::StrafeLeft);
    return (std::fabs(a) > std::fabs(b) ? a : b) * 4;
}

// In the first 5 ticks the pivot drops 0.2 per whole tick: time 3.7 gives 4.5 - 0.6 = 3.9. After
// that it rises by dt per call, up to RestPivot.
float Snowboard::JumpPivot(float time, float current, float dt) {
    if (time < 5) return RestPivot - std::floor(time) * 0.2f;
    return std::min(RestPivot, current + dt);
}

// --- The step ---

void Snowboard::Update(Input& input, float dt) {
    const float t = dt * 30;
    const bool control = (Object->Flags & FlagLocked) == 0;
    // Takes off the lean Place added last step.
    Pitch -= std::fabs(Carve) * Lean;
    Carve = Steer(Carve, control ? TurnInput(input, t) : 0, OnGround, SteerTime, t);
    if (!OnGround)
        Drift = MoveToward(Drift, 0, t * 0.0055556f);
    else
        UpdateSpeed(control ? Axis(input, Key::Forward, Key::Back) : 0, control, t);

    // Kept so FollowPath can measure how far the glide moved the player.
    const Vector3 before = Vuzo->Position;
    const float h = Engine::Radians(Heading);
    const Vector3 along{std::cos(h), std::sin(h), 0};
    const Vector3 right{std::sin(h), -std::cos(h), 0};
    // Per-tick speeds x 30 make units per second for Glide.
    Vuzo->Glide((along * Speed + right * Drift) * 30.0f, dt);
    UpdatePitch(dt);
    if (OnGround) Speed = SlopeSpeed(Speed, Pitch, t);
    Jump(input, control, t);
    UpdateSounds(t);
    // No firing in the jump pose.
    if (Mode != 1) {
        Vuzo->UpdateFiring(input);
        Vuzo->UpdateMuzzle(dt);
    } else {
        Vuzo->StopFiring();
    }
    FollowPath(before, t);
    Turn(dt, t);
    Place(dt);
    Ram();
    // A rammed object can take the board with it, which ends the ride here.
    if (off_) return;
    Animate(t);
}

// Positive carve gives leftward (negative) drift: Carve 30 at Speed 2 gives about -0.625. At Carve
// 0 the drift is kept. A locked board is driven as if Forward were held.
void Snowboard::UpdateSpeed(float axis, bool control, float t) {
    if (Carve != 0) Drift = Carve * -0.010416249f * Speed;
    Speed = Accelerate(Speed, control ? axis : 1, t);
}

// Finds ground only from 3 units above the point to 0.01 below it.
std::optional<Vector3> Snowboard::Probe(Vector3 p) {
    const std::optional<RayHit> hit = Runtime->Raycast(p + Vector3{0, 0, 3}, p - Vector3{0, 0, 0.01f});
    if (!hit) return std::nullopt;
    return hit->Point;
}

// Probes 4 units ahead and behind along Heading + Carve. With only one hit it uses the player's
// place. The pitch turns toward the slope at most 90 degrees a second.
void Snowboard::UpdatePitch(float dt) {
    const float a = Engine::Radians(Heading + Carve);
    const Vector3 d = Vector3{std::cos(a), std::sin(a), 0} * 4.0f;
    const Vector3 k = Vuzo->Position;
    const std::optional<Vector3> front = Probe(k + d);
    const std::optional<Vector3> back = Probe(k - d);
    OnGround = front || back;
    if (!OnGround) return;
    const Vector3 v = front && back ? *front - *back : front ? *front - k : k - *back;
    float target = Wrap360(Engine::Degrees(std::atan2(v.Z, std::hypot(v.X, v.Y))));
    // A pitch already past 45 up or 315 down is aimed at that limit instead of the slope.
    if (Pitch > 45 && Pitch < 180)
        target = 45;
    else if (Pitch >= 180 && Pitch < 315)
        target = 315;
    Pitch = Wrap360(WrapHalf(Pitch) + std::clamp(WrapHalf(target - Pitch), -90 * dt, 90 * dt));
}

void Snowboard::Jump(const Input& input, bool control, float t) {
    // Held Jump adds t to JumpTimer each step, and release resets it. Take-off lifts the player 1
    // unit and starts the jump pose.
    const bool blocked = Runtime->CurrentArena == NoJumpArena && Vuzo->Position.Y >= NoJumpY;
    if (blocked || !control || !input.IsDown(Key::Jump)) {
        JumpTimer = 0;
        return;
    }
    if (OnGround && JumpTimer <= JumpGrace) {
        Vuzo->VerticalSpeed = JumpSpeed;
        Vuzo->Position.Z += 1;
        Vuzo->OnGround = false;
        OnGround = false;
        JumpTimer = JumpDone;
        Mode = 1;
        PoseTime = 0;
    }
    JumpTimer += t;
}

// SKILAND plays only after 15 or more ticks airborne. SKITURN plays only while the carve is above
// 22.5.
void Snowboard::UpdateSounds(float t) {
    Mix& mixer = Runtime->Mixer;
    if (OnGround) {
        if (AirTime >= LandingAir) Play(mixer, "SKILAND", Mix::Start::Restart);
        AirTime = 0;
        Play(mixer, "SKI", Mix::Start::Once);
        if (std::fabs(Carve) > TurnSoundCarve)
            Play(mixer, "SKITURN", Mix::Start::Once);
        else
            mixer.Stop("SKITURN");
        return;
    }
    AirTime += t;
    if (AirTime >= QuietAir && mixer.IsPlaying("SKI")) {
        mixer.Stop("SKI");
        mixer.Stop("SKITURN");
    }
}

// Does nothing without a known, unfinished path. Path time only moves forward: steps of 1 tick,
// then 0.2, while the next point is horizontally nearer the player, never reaching the end. Points
// are offset by PathOrigin, and a missing position counts as the origin.
void Snowboard::FollowPath(Vector3 before, float t) {
    QelObject& board = *Object;
    if (board.Path == 0) return;
    const ObjectMotion& motion = Runtime->Motion;
    const std::optional<std::int32_t> last = motion.PathLastFrame(board.Path);
    if (!last) return;
    const float end = static_cast<float>(*last);
    if (board.PathTime >= end) return;
    const std::int32_t path = board.Path;
    const Vector3 origin = board.PathOrigin;
    auto point = [&](float s) { return motion.PathPosition(path, s).value_or(Vector3{}) + origin; };
    const Vector3 k = Vuzo->Position;

    float s = board.PathTime;
    for (const float step : PathSteps) {
        // A time too large for the step to move it stops the search.
        while (s + step < end && s + step != s &&
               HorizontalDistance(point(s + step), k) < HorizontalDistance(point(s), k))
            s += step;
    }
    // Held up means fast enough but moved under 0.5 units a tick, e.g. 0.3 in one tick. The player
    // is then nudged toward the path.
    const bool slow = Speed >= BrakedSpeed && t > 0 && HorizontalDistance(before, k) / t < HeldUp;
    if (s != board.PathTime) {
        board.PathTime = s;
        board.PathStop = static_cast<std::int32_t>(std::nearbyint(s));
        // The path direction is taken over the next 0.2 of path time.
        const Vector3 from = point(s), to = point(s + 0.2f);
        PathYaw = Engine::Degrees(std::atan2(to.Y - from.Y, to.X - from.X));
        if (slow) Nudge(from, k);
    } else if (slow) {
        Nudge(point(s + 0.2f), k);
    }
}

// A zero or non-finite distance gives no direction, so nothing moves.
void Snowboard::Nudge(Vector3 target, Vector3 k) {
    const float dx = target.X - k.X, dy = target.Y - k.Y;
    const float length = std::hypot(dx, dy);
    if (length == 0 || !std::isfinite(length)) return;
    Vuzo->Position.X += dx / length * NudgeStep;
    Vuzo->Position.Y += dy / length * NudgeStep;
}

// Airborne, the heading turns toward the path at 0.4 degrees a tick. On the ground the rate is
// 1.333 + Carve/30, with the carve signed toward the path, so carving away gives 0.333 at 30. The
// player's yaw then follows at 360 degrees a second.
void Snowboard::Turn(float dt, float t) {
    float rate = 0.4f;
    if (OnGround) {
        const float c = WrapHalf(PathYaw - Heading) >= 0 ? Carve : -Carve;
        rate = c * 0.033333249f + 1.33333f;
    }
    Heading = TurnTowards(Heading, PathYaw, std::max(rate, 0.0f) * t);
    Vuzo->Yaw = TurnTowards(Vuzo->Yaw, Heading, dt * 360);
}

// Puts back the lean and sets the board 0.25 under the player, facing Heading + Carve.
void Snowboard::Place(float dt) {
    Pitch = Wrap360(Pitch + std::fabs(Carve) * Lean);
    QelObject& board = *Object;
    board.Position = Vuzo->Position - Vector3{0, 0, 0.25f};
    board.Yaw = Wrap360(Heading + Carve);
    board.Pitch = WrapHalf(Pitch);
    Vuzo->CameraRoll.Follow(WrapHalf(board.Roll), dt);
}

// Skips null, the board itself, dead and flagged objects, and health below 1 or indestructible.
// Each kill costs the player RamDamage.
void Snowboard::Ram() {
    // A kill can change what the player touches; the list is walked as it was.
    touched_.assign(Vuzo->Touched.begin(), Vuzo->Touched.end());
    constexpr std::int32_t spared = QelObject::FlagCow | QelObject::FlagDoor | QelObject::FlagPickup | FlagWentOff;
    for (QelObject* obj : touched_) {
        if (obj == nullptr || obj == Object || obj->Dead || (obj->Flags & spared) != 0) continue;
        if (obj->Health < 1 || obj->Health >= QelObject::IndestructibleHealth) continue;
        Runtime->Kill(*obj, 0);
        Runtime->HurtVuzo(RamDamage);
    }
}

// Riding loops K_SURF frames 0 to 7. In a jump the time is held at 5 until the player lands while
// falling. Landing goes to Mode 2 at time 6 if over 3 ticks, else to riding. Mode 2 returns to
// riding at 11.
void Snowboard::Animate(float t) {
    PoseTime += t;
    if (Mode == 0) {
        Vuzo->CameraPivot = RestPivot;
        Vuzo->PoseOverride = Player::Vuzo::Pose{"K_SURF", static_cast<std::int32_t>(PoseTime) % 8};
        return;
    }
    if (Mode == 1) {
        PoseTime = std::min(PoseTime, 5.0f);
        if (OnGround && Vuzo->VerticalSpeed <= 0) {
            Mode = PoseTime > 3 ? 2 : 0;
            PoseTime = Mode == 2 ? 6.0f : 0.0f;
        }
    }
    if (Mode == 2 && PoseTime >= 11) {
        Mode = 0;
        PoseTime = 0;
    }
    Vuzo->CameraPivot = JumpPivot(PoseTime, Vuzo->CameraPivot, t / 30);
    Vuzo->PoseOverride = Player::Vuzo::Pose{Mode != 0 ? "K_SURFJ" : "K_SURF", static_cast<std::int32_t>(PoseTime)};
}

// The board leaves with the player's ground velocity, 10% faster and in units per second, plus his
// vertical speed. Setting off_ stops Update after Ram.
void Snowboard::GetOff() {
    Mix& mixer = Runtime->Mixer;
    for (const std::string_view sound : Sounds) mixer.Stop(std::string(sound));
    const float h = Engine::Radians(Vuzo->Yaw);
    constexpr float faster = 30 * 1.1f;
    QelObject& board = *Object;
    board.Velocity = {(Speed * std::cos(h) + Drift * std::sin(h)) * faster,
                      (Speed * std::sin(h) - Drift * std::cos(h)) * faster, Vuzo->VerticalSpeed};
    board.Gravity = 64;
    board.Friction = 0;
    board.Position = Vuzo->Position;
    Vuzo->GetOffBoard(Speed * 30, Drift * 30);
    off_ = true;
}

} // namespace Qel::Game::Scripts
