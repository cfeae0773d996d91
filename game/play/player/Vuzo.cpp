/*
 * Drives the player character one step at a time. Update passes input through an ordered chain of
 * modes (frozen, dead, noclip, ride, beta moves, sniper, slide, hang), and when none takes the
 * step it turns, walks, moves through ArenaSpace and picks an animation state. Movement uses
 * Facing and Right, both derived from Yaw, and collisions are gathered as Contacts for
 * TakeContacts to hand on. UpdateState chooses a State from ground, chute and vertical speed, and
 * Animate advances Frame, with footsteps played through the mixer. Snapshot writes position,
 * health, clip and inventory as JSON; Restore reads it all through ReadSaved and the inventory's
 * checks before changing anything.
 */
#include "game/play/player/Vuzo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "game/play/player/VuzoTuning.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Player {

using Engine::Input;
using Engine::Key;
using Engine::Vector2;
using Engine::Vector3;
using Json = nlohmann::ordered_json;
using Mixer = Audio::SoundMixer;

using VuzoTuning::Held;
using VuzoTuning::IsZero;
using VuzoTuning::LookDegrees;
using VuzoTuning::MoveToward;
using VuzoTuning::PushDrain;
using VuzoTuning::SlideLimit;

namespace {

// Walking and turning.
constexpr float TurnLimit = 120, TurboTurnLimit = 180;
// Turn rates in degrees per second; braking switches to the fast value above TurnLimit.
constexpr float TurnAcceleration = 810, TurboTurnAcceleration = 1170;
constexpr float TurnBraking = 495, FastTurnBraking = 1440;
// Walk limits, accelerations and brakes are per second; Accelerate brakes with the fast value
// while the speed is above WalkLimit.
constexpr float WalkLimit = 20.001f, TurboWalkLimit = 39.999f;
constexpr float WalkAcceleration = 39.996f, TurboWalkAcceleration = 80.00101f;
constexpr float WalkBraking = 80.00101f, FastWalkBraking = 160.00201f;
// Scales braking in the air for both axes, and the strafe gain; forward gain stays full.
constexpr float AirFactor = 0.75f;
// Flash units lost per second.
constexpr float FlashFade = 120;
// Seconds spent in Still before Idle starts.
constexpr float IdleAfter = 6;

// The jump animation: the whole frame advances while the vertical speed is at most this.
constexpr std::array<float, 16> JumpHoldSpeeds{25, 26, 27, 20, 15, 13, 9, 6.6f, 4, 0.2f, -3, -6.3f, -10, -14, -17, -20};

// Indexed by the State value, so the names must follow the State enum's order.
constexpr std::array<std::string_view, Vuzo::StateCount> StateNames{
    "Still", "Idle",      "Run",       "Side",       "Turn",  "Jump",    "RunJump",  "Fall",     "Chute",
    "Land",  "Shot",      "RunFire",   "Throw",      "Knocked", "GetUp", "Dead",     "Slip",     "Slide",
    "SlideFast", "SlideBrake", "Hang", "HardLand", "RollLeft", "RollRight", "HelmetOn", "HelmetOff",
};

// The "vuzo" object's readers: each refuses a missing key or a value of another kind, naming
// the key.
[[noreturn]] void Refuse(std::string_view key, std::string_view why) {
    // The message names the offending key.
    throw Engine::FormatError(Engine::Cat("Vuzo snapshot: \"", key, "\" ", why));
}

const Json& Member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end()) Refuse(key, "is missing");
    return *it;
}

float Number(const Json& value, std::string_view key) {
    if (!value.is_number()) Refuse(key, "is not a number");
    const auto v = value.get<double>();
    // The negated comparison also refuses NaN, because NaN fails every comparison.
    if (!(std::fabs(v) <= std::numeric_limits<float>::max())) Refuse(key, "is out of range");
    return static_cast<float>(v);
}

std::int32_t Integer(const Json& value, std::string_view key) {
    if (!value.is_number_integer()) Refuse(key, "is not an integer");
    // Unsigned and signed JSON integers are range-checked separately, so a large unsigned value is
    // never read through int64.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) Refuse(key, "is out of range");
        return static_cast<std::int32_t>(v);
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        Refuse(key, "is out of range");
    return static_cast<std::int32_t>(v);
}

} // namespace

std::string_view Vuzo::StateName(State state) {
    const auto i = static_cast<std::int32_t>(state);
    // Values outside the enum give an empty view.
    return i >= 0 && i < StateCount ? StateNames[static_cast<std::size_t>(i)] : std::string_view{};
}

// ArenaSpace and SoundMixer are kept as pointers, not owned, so both must outlive the Vuzo.
Vuzo::Vuzo(Collision::ArenaSpace& space, Audio::SoundMixer& mixer, FrameCounter frames)
    : space_(&space), mixer_(&mixer), frames_(std::move(frames)) {}

// --- Derived ---

Vector3 Vuzo::Facing() const {
    const float a = Engine::Radians(Yaw);
    // Yaw 0 faces +x and yaw 90 faces +y.
    return {std::cos(a), std::sin(a), 0};
}

Vector3 Vuzo::Right() const {
    const float a = Engine::Radians(Yaw);
    // Facing turned 90 degrees clockwise seen from above: yaw 0 gives (0, -1, 0).
    return {std::sin(a), -std::cos(a), 0};
}

Vector3 Vuzo::Velocity() const {
    // Push adds its horizontal part in world axes, unrotated by Yaw.
    return Facing() * ForwardSpeed + Right() * StrafeSpeed + Vector3{Push.X, Push.Y, VerticalSpeed};
}

bool Vuzo::InBetaMove() const {
    const auto s = static_cast<std::int32_t>(CurrentState);
    // Relies on RollLeft..HelmetOff being contiguous in the enum.
    return s >= static_cast<std::int32_t>(State::RollLeft) && s <= static_cast<std::int32_t>(State::HelmetOff);
}

bool Vuzo::CanSnipe() const {
    return OnGround && !Sliding && Health != 0 && !Knocked() && CurrentState != State::Throw &&
           CurrentState != State::Dead;
}

// A missing frame counter or a negative count reads as 0.
std::int32_t Vuzo::FrameCount(State state) const { return frames_ ? std::max(0, frames_(state)) : 0; }

// --- The step ---

void Vuzo::Update(Input& input, float dt) {
    // Set before the step so it runs with the current mode, and again after so a SniperMode change
    // made during the step is already in place for the next input read.
    input.WheelZooms = SniperMode;
    UpdateStep(input, dt);
    input.WheelZooms = SniperMode;
}

void Vuzo::UpdateStep(Input& input, float dt) {
    // LookMode starts each step at 0 until a mode such as UpdateTurning sets it.
    LookMode = 0;
    Invulnerable = std::max(0.0f, Invulnerable - dt);
    ChuteJustClosed = false;
    // Frozen stops motion and the chute sound but still fades flashes; nothing else runs this
    // step.
    if (Frozen) {
        FadeFlashes(dt);
        StopChuteSound();
        ForwardSpeed = StrafeSpeed = VerticalSpeed = 0;
        return;
    }
    // A dead player only runs the death update, with no flash fading or movement.
    if (CurrentState == State::Dead) {
        StopChuteSound();
        UpdateDeath(dt);
        return;
    }
    FadeFlashes(dt);
    CameraRoll.Settle(dt);
    if (UpdateNoclip(input, dt)) return;
    if (RideDriver) {
        // A ride clears knock damage, the chute sound and any keeper, then hands the whole step to
        // its driver.
        KnockDamage = 0;
        StopChuteSound();
        Keeper = nullptr;
        // The ride may end itself (and drop the driver) while it runs.
        const Driver driver = RideDriver;
        // Calling a copy keeps the callable alive even if the ride clears RideDriver during the
        // call.
        driver(input, dt);
        return;
    }
    UpdateKnockDamage(dt);
    UpdateChuteSound();
    const bool turbo = input.IsDown(Key::Turbo);
    // The modes are tried in a fixed order, and the first that handles the step ends it.
    if (InBetaMove()) {
        UpdateBetaMove(dt);
        return;
    }
    if (UpdateSniper(input, turbo, dt)) return;
    if (UpdateSlide(input, dt)) return;
    if (CurrentState == State::Hang || CurrentState == State::HardLand) {
        UpdateSpecial(dt);
        return;
    }
    if (StartRoll(input)) return;

    UpdateTurning(input, turbo, dt);
    CheckKeeper();
    const float forward = ForwardAxis(input);
    const float strafe = StrafeAxis(input);
    // In the air forward movement keeps full acceleration but brakes at 0.75, while strafing is
    // weakened both ways.
    const float f = OnGround ? 1.0f : AirFactor;
    ForwardSpeed = Accelerate(ForwardSpeed, forward, turbo, 1, f, dt);
    StrafeSpeed = Accelerate(StrafeSpeed, strafe, turbo, f, f, dt);
    CameraRoll.Walk(Axis(input, Key::TurnRight, Key::TurnLeft), forward, dt);

    const Vector3 start = Position;
    // The move uses the push as it stood before this step drains it.
    const Vector3 step = (Facing() * ForwardSpeed + Right() * StrafeSpeed + Vector3{Push.X, Push.Y, 0}) * dt;
    Push.X = MoveToward(Push.X, 0, PushDrain * dt);
    Push.Y = MoveToward(Push.Y, 0, PushDrain * dt);
    if (!IsZero(step)) {
        // Nearby gathers solids over a box holding both the start and the destination of the move.
        const auto moved = space_->Move(Position, step, Collision::ArenaSpace::Motion::Ground, SlideLimit,
                                        Nearby(Position + step));
        RecordContact(moved);
        Position = moved.End;
    }
    // Ride kind 1 skips vertical movement, ledges, items, firing and state selection.
    if (RideKind == 1) {
        RideWalker(input, forward, dt);
        return;
    }
    UpdateVertical(input, step, dt);
    StayOnKeeper();
    UpdateTouched();
    // UpdateVertical may have entered HardLand, which ends the step before ledges or items.
    if (CurrentState == State::HardLand) return;
    // GrabLedge gets the position from before this step's move.
    if (GrabLedge(start, forward)) return;
    UpdateItems(input);
    UpdateFiring(input);
    UpdateState(forward, strafe, dt);
    UpdateMuzzle(dt);
}

void Vuzo::UpdateSpecial(float dt) {
    if (CurrentState == State::Hang)
        UpdateClimb(dt);
    else
        UpdateHardLand(dt);
}

float Vuzo::MouseLook(Input& input) {
    float change = 0;
    // Mode 1 applies only the horizontal look and consumes it; mode 2 routes both deltas through
    // the scope.
    if (LookMode == 1) {
        change = -LookDegrees * input.Look.X;
        input.Look.X = 0;
    } else if (LookMode == 2) {
        const Vector2 look = input.Look * LookDegrees;
        input.Look = {};
        // Zero axes and a dt of 0 leave the scope's key rates out, so only the look deltas act,
        // each scaled by Zoom.
        change = Scope.Look(0, 0, look, Scope::Turbo::Off, 0);
    }
    Yaw += change;
    return change;
}

void Vuzo::SetState(State state) {
    // Setting the running state again keeps its time and frame, so StateTime keeps counting; the
    // change from Still to Idle depends on this.
    if (CurrentState == state && StateTime > 0) return;
    CurrentState = state;
    StateTime = 0;
    Frame = 0;
}

void Vuzo::FadeFlashes(float dt) {
    // At 120 units per second, a flash of 60 is gone in 0.5 s.
    HurtFlash = std::max(0.0f, HurtFlash - FlashFade * dt);
    WhiteFlash = std::max(0.0f, WhiteFlash - FlashFade * dt);
}

float Vuzo::Accelerate(float speed, float axis, bool turbo, float gain, float brake, float dt) {
    // Without an axis the speed brakes at 160.002/s above WalkLimit, otherwise at 80.001/s, both
    // times brake (0.75 in the air).
    if (axis == 0) return MoveToward(speed, 0, (std::fabs(speed) > WalkLimit ? FastWalkBraking : WalkBraking) * brake * dt);
    if (speed * axis < 0) speed = 0;
    // Example: speed 0, axis 1, no turbo, gain 1 and dt 0.1 give about 4.0, clamped to ±20.001.
    speed += axis * (turbo ? TurboWalkAcceleration : WalkAcceleration) * gain * dt;
    const float limit = turbo ? TurboWalkLimit : WalkLimit;
    return std::clamp(speed, -limit, limit);
}

void Vuzo::UpdateTurning(const Input& input, bool turbo, float dt) {
    // TurnLeft minus TurnRight, so turning left raises Yaw.
    const float axis = Axis(input, Key::TurnLeft, Key::TurnRight);
    if (axis != 0) {
        const float limit = turbo ? TurboTurnLimit : TurnLimit;
        TurnRate = std::clamp(TurnRate + axis * (turbo ? TurboTurnAcceleration : TurnAcceleration) * dt, -limit, limit);
    } else {
        TurnRate = MoveToward(TurnRate, 0, (std::fabs(TurnRate) > TurnLimit ? FastTurnBraking : TurnBraking) * dt);
    }
    // The horizontal mouse look is added too, scaled by LookDegrees.
    Yaw += dt * TurnRate - LookDegrees * input.Look.X;
    LookMode = 1;
}

// The first key's held value minus the second's.
float Vuzo::Axis(const Input& input, Key first, Key second) { return Held(input, first) - Held(input, second); }

float Vuzo::ForwardAxis(const Input& input) const {
    // Walking input is ignored while throwing, while knocked or while a keeper holds the player.
    if (CurrentState == State::Throw || Knocked() || Keeper != nullptr) return 0;
    return Axis(input, Key::Forward, Key::Back);
}

float Vuzo::StrafeAxis(const Input& input) const {
    if (CurrentState == State::Throw || Knocked() || Keeper != nullptr || RideKind == 1) return 0;
    return Axis(input, Key::StrafeRight, Key::StrafeLeft);
}

bool Vuzo::Pressed(const Input& input, Key key) {
    if (!input.IsDown(key)) {
        HeldKeys.erase(key);
        return false;
    }
    // A released key is dropped from HeldKeys and reports false; while the key is down, the result
    // is whatever inserting it into HeldKeys returns.
    return HeldKeys.insert(key);
}

std::span<const Collision::Solid> Vuzo::Nearby(Vector3 target) const {
    if (!SolidsWithin) return {};
    // The box spans both points, padded 1 sideways, 3 below and 8 above.
    return SolidsWithin(Formats::Box{Vector3::Min(Position, target) - Vector3{1, 1, 3},
                                     Vector3::Max(Position, target) + Vector3{1, 1, 8}});
}

void Vuzo::UpdateTouched() {
    Touched.clear();
    Collision::ArenaSpace::Touching(Position, Nearby(Position), Touched);
    // The solid stood on counts as touched even when Touching missed it.
    if (StandingOn != nullptr && std::find(Touched.begin(), Touched.end(), StandingOn) == Touched.end())
        Touched.push_back(StandingOn);
}

void Vuzo::RecordContact(const Collision::ArenaSpace::Result& result) {
    // Only a hit on a BSP triangle is recorded; a triangle of -1 means no hit.
    if (result.Bsp != nullptr && result.Triangle != -1) Contacts.push_back({&result.Bsp->Arena(), result.Triangle});
}

Vector3 Vuzo::Shove(Vector3 delta) {
    if (IsZero(delta)) return {};
    const auto moved =
        space_->Move(Position, delta, Collision::ArenaSpace::Motion::Ground, SlideLimit, Nearby(Position + delta));
    RecordContact(moved);
    // Returns the move actually made, which collision may shorten or deflect.
    const Vector3 made = moved.End - Position;
    Position = moved.End;
    return made;
}

void Vuzo::TakeContacts(std::vector<Contact>& into) {
    // into is cleared first, so Contacts is left empty after the swap.
    into.clear();
    into.swap(Contacts);
}

// --- State selection and animation ---

void Vuzo::UpdateState(float forward, float strafe, float dt) {
    StateTime += dt;
    AirTime = OnGround ? 0 : AirTime + dt;
    // Standing on the ground, or rising without an open chute, withdraws ChuteReady; AnimateJump
    // sets it again on the way down.
    if (OnGround || (VerticalSpeed > 0 && !ChuteOpen)) ChuteReady = false;
    if (UpdateCombatState(dt)) return;
    const State s = CurrentState;
    // With no frames, FrameCount - 1 is -1, so such a state always counts as done.
    const bool done = Frame >= static_cast<float>(FrameCount(s) - 1);
    if (OnGround) {
        // Touching down from a jump, fall or chute plays LAND. A Land that is not done is kept
        // while there is no walking input.
        if (s == State::Jump || s == State::RunJump || s == State::Fall || s == State::Chute) {
            Launch("LAND");
            SetState(State::Land);
        } else if (s == State::Land && !done && forward == 0 && strafe == 0) {
        } else if (forward != 0 || std::fabs(ForwardSpeed) > 1) {
            // Moving forward, or still carrying forward speed, selects Run, or RunFire while
            // firing.
            SetState(Firing ? State::RunFire : State::Run);
        } else if (strafe != 0 || std::fabs(StrafeSpeed) > 1) {
            SetState(State::Side);
        } else if (std::fabs(TurnRate) > 1) {
            SetState(State::Turn);
        } else if (Firing) {
            SetState(State::Shot);
        } else if (s == State::Idle && !done) {
        } else {
            // Still keeps its time across steps, so after IdleAfter seconds it becomes Idle. Idle
            // plays to its end before returning to Still.
            SetState(State::Still);
            if (CurrentState == State::Still && StateTime > IdleAfter) SetState(State::Idle);
        }
    } else if (ChuteOpen) {
        SetState(State::Chute);
    } else {
        // Losing the chute in the air switches straight to Fall and flags ChuteJustClosed.
        // SetState is bypassed, and Animate is skipped for this step.
        if (s == State::Chute) {
            ChuteJustClosed = true;
            CurrentState = State::Fall;
            StateTime = 0;
            Frame = 0;
            return;
        }
        const bool jumping = s == State::Jump || s == State::RunJump;
        // Rising from any state except a jump or Fall starts Jump or RunJump. A fall faster than
        // 16 enters Fall only after 0.15 s in the air, so short drops keep the current state.
        if (VerticalSpeed > 0 && !jumping && s != State::Fall)
            SetState(std::fabs(ForwardSpeed) > 1 ? State::RunJump : State::Jump);
        else if (VerticalSpeed < -16 && !jumping && (AirTime >= 0.15f || s == State::Fall))
            SetState(State::Fall);
    }
    Animate(dt);
}

float Vuzo::RunRate() const {
    const float r = std::fabs(ForwardSpeed) / 30 * 1.5f;
    // r = |speed| / 20, so speed 10 gives 0.625, speed 20 gives 1.0 and speed 40 gives 1.25: the
    // rate rises steeply up to r 1 and slowly after it.
    const float rate = r <= 1 ? r * 0.75f + 0.25f : r * 0.25f + 0.75f;
    // Moving backward plays the run backwards unless BackingUp() holds.
    return ForwardSpeed < 0 && !BackingUp() ? -rate : rate;
}

void Vuzo::Animate(float dt) {
    switch (CurrentState) {
    case State::Run:
    case State::RunFire: {
        const std::int32_t n = FrameCount(CurrentState);
        if (n <= 0) {
            // No animation: it stands done at frame 0 and takes no steps.
            Frame = 0;
            return;
        }
        // Frames wrap modulo n so Footstep compares positions within one run cycle.
        const std::int32_t from = Engine::PositiveMod(Engine::SaturatingInt(std::floor(Frame)), n);
        Frame += RunRate() * 30 * dt;
        const std::int32_t to = Engine::PositiveMod(Engine::SaturatingInt(std::floor(Frame)), n);
        Footstep(from, to);
        return;
    }
    case State::Turn:
        // The turn frame follows Yaw, FrameCount(Turn) frames per 45 degrees, rather than time.
        Frame = static_cast<float>(FrameCount(State::Turn)) * Yaw / 45;
        return;
    case State::Jump:
    case State::RunJump:
        AnimateJump(dt);
        return;
    // Every other state advances at 30 frames per second.
    default:
        Frame += 30 * dt;
        return;
    }
}

void Vuzo::AnimateJump(float dt) {
    const bool standing = CurrentState == State::Jump;
    // The animation first climbs at 30 fps to frame 10 (standing) or 7 (running), then follows the
    // vertical speed.
    const float top = standing ? 10.0f : 7.0f;
    const std::int32_t end = standing ? 16 : 12;
    if (Frame < top) {
        Frame = std::min(Frame + 30 * dt, top);
        return;
    }
    // From the current whole frame, it steps on while the speed is at most that frame's hold
    // value. Example: at frame 10 with speed -5, -5 ≤ -3 moves to 11, and -5 ≤ -6.3 fails, so the
    // frame stays at 11.
    std::int32_t i = std::clamp(Engine::SaturatingInt(std::floor(Frame)), 0, end);
    while (i < end && VerticalSpeed <= JumpHoldSpeeds[static_cast<std::size_t>(i)]) ++i;
    Frame = static_cast<float>(i);
    // Once the player is descending, the chute may be opened.
    if (VerticalSpeed <= 0) ChuteReady = true;
    // Running past the last frame of the jump hands over to Fall.
    if (i >= end) SetState(State::Fall);
}

void Vuzo::Footstep(std::int32_t from, std::int32_t to) {
    if (from == to) return;
    const bool firing = CurrentState == State::RunFire;
    const std::int32_t first = firing ? 4 : 0;
    const std::int32_t second = firing ? 17 : 13;
    // A sound plays only when the whole frame after this step equals the footstep frame exactly.
    if (to == first) {
        Launch(LeftFoot ? "FOOT3" : "FOOT1");
    } else if (to == second) {
        Launch(LeftFoot ? "FOOT4" : "FOOT2");
        // The second footstep swaps feet, so the next cycle plays the other pair.
        LeftFoot = !LeftFoot;
    }
}

// --- Sounds ---

void Vuzo::Launch(const std::string& name) {
    // Plays the named sound once as a new, unplaced sound.
    mixer_->Launch(name, Mixer::Start::New, Mixer::Place::None, {}, nullptr, nullptr, Mixer::Repeat::Once, 0);
}

void Vuzo::StopChuteSound() { mixer_->Stop("CHUTEON"); }

// --- Snapshot ---

Json Vuzo::Snapshot() const {
    // Slots are written as [item, count] pairs, the form ReadSaved reads back.
    Json slots = Json::array();
    for (const Inventory::Slot& slot : Inventory.Slots())
        slots.push_back(Json::array({static_cast<std::int32_t>(slot.Item), slot.Count}));
    Json ammo = Json::array();
    for (std::int32_t count : Inventory.Ammo()) ammo.push_back(count);
    Json inventory = Json::object();
    inventory["slots"] = std::move(slots);
    inventory["selected"] = Inventory.Selected;
    inventory["ammo"] = std::move(ammo);
    inventory["selected_ammo"] = Inventory.SelectedAmmo;
    inventory["super_chain_gun"] = Inventory.SuperChainGun;

    Json out = Json::object();
    // Key names must match those ReadSaved looks up.
    out["position"] = Json::array({Position.X, Position.Y, Position.Z});
    out["yaw"] = Yaw;
    out["health"] = Health;
    out["invulnerable"] = Invulnerable;
    out["clip_rounds"] = Scope.Rounds;
    out["clip_time"] = Scope.ClipTime;
    out["inventory"] = std::move(inventory);
    return out;
}

namespace {

// The "vuzo" object read and checked whole, before anything changes.
struct SavedVuzo {
    Vector3 Place;
    float Yaw = 0;
    std::int32_t Health = 0;
    float Invulnerable = 0;
    std::int32_t ClipRounds = 0;
    float ClipTime = 0;
    // Fixed room for five slots; SlotCount says how many hold saved values.
    std::array<Inventory::Slot, Inventory::MaxSlots> Slots{};
    std::size_t SlotCount = 0;
    std::int32_t Selected = 0;
    std::array<std::int32_t, Inventory::AmmoKinds> Ammo{};
    std::int32_t SelectedAmmo = 0;
    std::int32_t SuperChainGun = 0;

    std::span<const Inventory::Slot> SlotList() const { return std::span(Slots.data(), SlotCount); }
};

SavedVuzo ReadSaved(const Json& snapshot) {
    SavedVuzo saved;
    // Every key is read and range-checked before the Vuzo is touched, and the first problem throws
    // FormatError naming its key.
    if (!snapshot.is_object()) Refuse("vuzo", "is not an object");
    const Json& position = Member(snapshot, "position");
    if (!position.is_array() || position.size() != 3) Refuse("position", "is not an array of 3 numbers");
    saved.Place = {Number(position[0], "position"), Number(position[1], "position"), Number(position[2], "position")};
    saved.Yaw = Number(Member(snapshot, "yaw"), "yaw");
    saved.Health = Integer(Member(snapshot, "health"), "health");
    saved.Invulnerable = Number(Member(snapshot, "invulnerable"), "invulnerable");
    saved.ClipRounds = Integer(Member(snapshot, "clip_rounds"), "clip_rounds");
    saved.ClipTime = Number(Member(snapshot, "clip_time"), "clip_time");

    const Json& inventory = Member(snapshot, "inventory");
    if (!inventory.is_object()) Refuse("inventory", "is not an object");
    const Json& slotList = Member(inventory, "slots");
    if (!slotList.is_array()) Refuse("slots", "is not an array");
    // The size is refused before the loop, so SlotCount never goes past the array's five entries.
    if (slotList.size() > Inventory::MaxSlots) Refuse("slots", "holds more than 5 slots");
    for (const Json& pair : slotList) {
        if (!pair.is_array() || pair.size() != 2) Refuse("slots", "holds an entry that is not an [item, count] pair");
        // The item value is cast without a check here; Inventory::Check refuses anything outside
        // 1..9.
        saved.Slots[saved.SlotCount++] = {static_cast<Inventory::Item>(Integer(pair[0], "slots")),
                                          Integer(pair[1], "slots")};
    }
    saved.Selected = Integer(Member(inventory, "selected"), "selected");
    const Json& ammoList = Member(inventory, "ammo");
    // Exactly five counts are required, one per ammunition kind.
    if (!ammoList.is_array() || ammoList.size() != static_cast<std::size_t>(Inventory::AmmoKinds))
        Refuse("ammo", "is not an array of 5 integers");
    for (std::size_t i = 0; i < saved.Ammo.size(); ++i) saved.Ammo[i] = Integer(ammoList[i], "ammo");
    saved.SelectedAmmo = Integer(Member(inventory, "selected_ammo"), "selected_ammo");
    saved.SuperChainGun = Integer(Member(inventory, "super_chain_gun"), "super_chain_gun");
    return saved;
}

} // namespace

void Vuzo::CheckRestore(const Json& snapshot) {
    const SavedVuzo saved = ReadSaved(snapshot);
    // Runs the same reading and inventory checks as Restore without changing anything.
    Inventory::Check(saved.SlotList(), saved.Selected, saved.Ammo, saved.SelectedAmmo, saved.SuperChainGun);
}

void Vuzo::Restore(const Json& snapshot) {
    const SavedVuzo saved = ReadSaved(snapshot);
    // The inventory checks its values and throws before it changes anything; everything else
    // has been checked by ReadSaved.
    Inventory.Restore(saved.SlotList(), saved.Selected, saved.Ammo, saved.SelectedAmmo, saved.SuperChainGun);

    // The chute, keeper and speeds are reset so the player starts at rest at the restored
    // position.
    ChuteOpen = false;
    StopChuteSound();
    Keeper = nullptr;
    Position = saved.Place;
    Yaw = saved.Yaw;
    ForwardSpeed = StrafeSpeed = VerticalSpeed = 0;
    Teleports += 1;
    // A hand-edited save keeps to the player's own ranges: health up to what the pickups heal
    // to, no more rounds in the clip than it holds or the stock has (after the inventory).
    Health = std::clamp(saved.Health, 0, FullHealth);
    // Invulnerable and ClipTime are taken as read, without clamping.
    Invulnerable = saved.Invulnerable;
    Scope.Rounds = std::clamp(saved.ClipRounds, 0, Player::Scope::ClipLimit(Inventory));
    Scope.ClipTime = saved.ClipTime;
}

} // namespace Qel::Game::Player
