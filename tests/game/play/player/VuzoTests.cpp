// The player character walking and turning through the play layout's ROOM1: speeds, turns,
// mouse look, the ground states and their animations, contacts, shoves, the snapshot part.
#include "game/play/player/Vuzo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "formats/Arena.h"
#include "tests/fixtures/PlayFixture.h"

namespace {

using Qel::Engine::FormatError;
using Qel::Engine::Key;
using Qel::Engine::Vector3;
using Qel::Game::Player::Inventory;
using Qel::Game::Player::Vuzo;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using Qel::Tests::SyntheticGameSize;
using Json = nlohmann::ordered_json;
using State = Vuzo::State;

// One sixtieth of a second, the step every test drives Update and UpdateState with. Per-second
// rates in the tables become per-step changes by multiplying by it: walk acceleration 39.996 gives
// about 0.6666 a step, and 60 steps make one second.
constexpr float VuzoDt = 1.0f / 60;

// Frame counts of a sprite that has every animation: 26 frames for running, 8 for turning,
// 20 for the rest.
std::int32_t VuzoFrames(State s) {
    // The 26-frame run cycle produces the footstep frames 26 + 4 and 26 + 17 in the footstep test.
    // The 8-frame turn produces the frame 8 * Yaw / 45 in the turning test. Every other state,
    // Idle and Land included, gets 20.
    switch (s) {
    case State::Run:
    case State::RunFire:
        return 26;
    case State::Turn:
        return 8;
    default:
        return 20;
    }
}

// Vuzo standing on ROOM1's floor, away from the step and the slope, with every sound launch
// recorded as (name, whole frame at the launch).
struct VuzoWalk {
    // The frame counter can be swapped, as in the missing-animation test, which passes one that
    // returns 0 for every state. The initializer list uses game, then play, which the member order
    // constructs first.
    explicit VuzoWalk(Vuzo::FrameCounter frames = VuzoFrames)
        : play(game), vuzo(play.Space, play.Mixer, std::move(frames)) {
        // A floor spot in ROOM1 that the wall tests measure from: the east wall lies just past x
        // 39 and the south wall is at y 0.
        vuzo.Position = {25, 15, 0};
        vuzo.OnGround = true;
        // The recorder captures this and reads vuzo.Frame at the moment of each launch. Each entry
        // in sounds therefore has a matching entry in soundFrames.
        play.Mixer.Launched.Connect([this](const std::string& name, auto, auto, int, std::int32_t) {
            sounds.push_back(name);
            // Flooring makes a launch at frame 4.5 count as frame 4, so expectations can be whole
            // frames such as 13 or 26 + 17.
            soundFrames.push_back(static_cast<int>(std::floor(vuzo.Frame)));
        });
    }
    // Each call goes through the full Update on the fixture's shared Input, so keys held through
    // play.Keys stay in effect for all n steps.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) vuzo.Update(play.Input, VuzoDt);
    }
    // Dereferenced directly, so the helper assumes the play layout has an arena named ROOM1.
    const Qel::Formats::Arena& Room() const { return *play.Level.ArenaNamed("ROOM1"); }

    // Declared before play and vuzo because both are built from it. Reordering these members would
    // hand play an unconstructed game.
    SyntheticGame game{SyntheticGameSize::Play()};
    PlayFixture play;
    Vuzo vuzo;
    std::vector<std::string> sounds;
    std::vector<int> soundFrames;
};

TEST(Vuzo, StartsStillOnNoGroundWithTheGivenDefaults) {
    VuzoWalk w;
    // A second Vuzo on the fixture's Space and Mixer, built without a frame function, so only the
    // constructor's defaults are checked, not VuzoWalk's setup.
    Vuzo fresh(w.play.Space, w.play.Mixer);
    EXPECT_EQ(fresh.CurrentState, State::Still);
    EXPECT_EQ(fresh.Health, 100);
    EXPECT_FALSE(fresh.OnGround);
    EXPECT_TRUE(fresh.Visible);
    EXPECT_TRUE(fresh.LeftFoot);
    EXPECT_TRUE(fresh.JumpReleased);
    EXPECT_EQ(fresh.CameraPivot, 4.5f);
    EXPECT_EQ(fresh.GroundNormal, (Vector3{0, 0, 1}));
    EXPECT_EQ(fresh.SlideTopSpeed, 50);
    EXPECT_EQ(fresh.SlopeNormal, (Vector3{0, 0, 1}));
    EXPECT_EQ(fresh.Scope.Zoom, 1);
    EXPECT_EQ(fresh.Scope.MinZoom, 0.25f);
    EXPECT_EQ(fresh.MuzzleShownAt, -1);
    // Without a frame function every animation counts as missing.
    EXPECT_EQ(fresh.FrameCount(State::Run), 0);
}

TEST(Vuzo, StatesHaveTheirNames) {
    const std::pair<State, const char*> cases[] = {
        {State::Still, "Still"}, {State::RunFire, "RunFire"}, {State::SlideBrake, "SlideBrake"},
        {State::HardLand, "HardLand"}, {State::HelmetOff, "HelmetOff"},
    };
    // Each listed enumerator's name is its own spelling.
    for (const auto& [state, name] : cases) EXPECT_EQ(Vuzo::StateName(state), name);
    // Out-of-range values, one large and one negative, give an empty name instead of failing.
    EXPECT_EQ(Vuzo::StateName(static_cast<State>(26)), "");
    EXPECT_EQ(Vuzo::StateName(static_cast<State>(-1)), "");
}

// Yaw is in degrees. At 90, Facing is (0, 1) and Right is (1, 0), so Right is Facing turned
// clockwise.
TEST(Vuzo, DerivedDirectionsAndPredicates) {
    VuzoWalk w;
    Vuzo& v = w.vuzo;
    v.Yaw = 90;
    v.ForwardSpeed = 2;
    v.StrafeSpeed = 3;
    v.Push = {0.5f, -0.25f};
    v.VerticalSpeed = -4;
    EXPECT_NEAR(v.Facing().X, 0, 1e-6f);
    EXPECT_NEAR(v.Facing().Y, 1, 1e-6f);
    EXPECT_NEAR(v.Right().X, 1, 1e-6f);
    EXPECT_NEAR(v.Right().Y, 0, 1e-6f);
    // Velocity adds forward along Facing, strafe along Right, then Push, and takes Z from
    // VerticalSpeed. Here X = 2*0 + 3*1 + 0.5 = 3.5 and Y = 2*1 + 3*0 - 0.25 = 1.75.
    const Vector3 velocity = v.Velocity();
    EXPECT_NEAR(velocity.X, 3.5f, 1e-5f);
    EXPECT_NEAR(velocity.Y, 1.75f, 1e-5f);
    EXPECT_EQ(velocity.Z, -4);

    // GetUp counts as knocked together with Knocked, but Dead does not.
    for (State s : {State::Knocked, State::GetUp}) {
        v.CurrentState = s;
        EXPECT_TRUE(v.Knocked());
    }
    v.CurrentState = State::Dead;
    EXPECT_FALSE(v.Knocked());
    // The two rolls and both helmet moves are the beta moves here, and Hang is not.
    for (State s : {State::RollLeft, State::RollRight, State::HelmetOn, State::HelmetOff}) {
        v.CurrentState = s;
        EXPECT_TRUE(v.InBetaMove());
    }
    v.CurrentState = State::Hang;
    EXPECT_FALSE(v.InBetaMove());

    // Backing up needs BetaMoves and a negative ForwardSpeed while running. Either one alone gives
    // false.
    v.CurrentState = State::Run;
    v.ForwardSpeed = -5;
    EXPECT_FALSE(v.BackingUp());
    v.BetaMoves = true;
    EXPECT_TRUE(v.BackingUp());
    v.ForwardSpeed = 5;
    EXPECT_FALSE(v.BackingUp());
}

// SetState on the current state keeps StateTime and Frame only while StateTime is nonzero. At
// StateTime 0 the same state restarts at frame 0.
TEST(Vuzo, SetStateRestartsOnlyAStateThatIsNotAlreadyRunning) {
    VuzoWalk w;
    Vuzo& v = w.vuzo;
    v.CurrentState = State::Run;
    v.StateTime = 0.5f;
    v.Frame = 7;
    v.SetState(State::Run);
    EXPECT_EQ(v.StateTime, 0.5f);
    EXPECT_EQ(v.Frame, 7);
    v.StateTime = 0;
    v.SetState(State::Run);
    EXPECT_EQ(v.Frame, 0);
    v.Frame = 3;
    v.StateTime = 1;
    v.SetState(State::Side);
    EXPECT_EQ(v.CurrentState, State::Side);
    EXPECT_EQ(v.StateTime, 0);
    EXPECT_EQ(v.Frame, 0);
}

// Arguments are speed, axis, turbo, gain and brake. Gain scales acceleration and brake scales
// braking. Turbo raises acceleration from 39.996 to 80.00101 and the limit from 20.001 to 39.999.
// A speed above the walk limit without turbo drops to 20.001 at once, not by braking.
TEST(Vuzo, AccelerateFollowsTheSpeedTable) {
    struct Case {
        const char* name;
        float speed, axis;
        bool turbo;
        float gain, brake, expected;
    };
    const Case cases[] = {
        {"walk acceleration", 0, 1, false, 1, 1, 39.996f * VuzoDt},
        {"turbo acceleration", 0, -1, true, 1, 1, -80.00101f * VuzoDt},
        {"air gain", 0, 1, false, 0.75f, 0.75f, 39.996f * 0.75f * VuzoDt},
        {"walk limit", 20, 1, false, 1, 1, 20.001f},
        {"turbo limit", 39.9f, 1, true, 1, 1, 39.999f},
        {"over the walk limit without turbo", 39.999f, 1, false, 1, 1, 20.001f},
        {"against the axis drops to 0 first", 10, -1, false, 1, 1, -39.996f * VuzoDt},
        {"braking", 10, 0, false, 1, 1, 10 - 80.00101f * VuzoDt},
        {"fast braking", -30, 0, false, 1, 1, -30 + 160.00201f * VuzoDt},
        {"air braking", 10, 0, true, 0.75f, 0.75f, 10 - 80.00101f * 0.75f * VuzoDt},
        {"braking stops at 0", 0.5f, 0, false, 1, 1, 0},
        {"braking stops at 0 from below", -0.5f, 0, false, 1, 1, 0},
    };
    // Cases worth tracing. Against the axis, 10 falls past 0 within one step and leaves only
    // -39.996*dt. Braking from 0.5 would reach 0.5 - 1.33, so it stops at 0. A speed of 30 brakes
    // at twice the rate of a speed of 10. Air braking uses 0.75 even with turbo held, so turbo
    // does not change braking.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Vuzo::Accelerate(c.speed, c.axis, c.turbo, c.gain, c.brake, VuzoDt), c.expected) << c.name;
}

// From rest, 0.6666 a step reaches 20.001 after about 30 steps, so 60 steps is enough. Turbo then
// adds about 1.33 a step and closes the remaining 20 within about 15 steps.
TEST(Vuzo, WalkingReachesItsLimitsAndStrafesSlowerInTheAir) {
    {
        VuzoWalk w;
        w.play.Keys.Hold(Key::Forward);
        w.Steps(60);
        EXPECT_FLOAT_EQ(w.vuzo.ForwardSpeed, 20.001f);
        w.play.Keys.Hold(Key::Turbo);
        w.Steps(60);
        EXPECT_FLOAT_EQ(w.vuzo.ForwardSpeed, 39.999f);
        // The run ends against the east wall, yet ForwardSpeed stays at the turbo limit.
        EXPECT_GT(w.vuzo.Position.X, 39); // at the east wall
        w.play.Keys.ReleaseAll();
        w.Steps(1);
        // With no keys, the step brakes from 39.999 at the fast rate of 160.00201, losing about
        // 2.67.
        EXPECT_FLOAT_EQ(w.vuzo.ForwardSpeed, 39.999f - 160.00201f * VuzoDt);
    }
    {
        VuzoWalk w;
        w.vuzo.OnGround = false;
        w.vuzo.Position.Z = 8; // well above the floor
        w.play.Keys.Hold(Key::Forward);
        w.play.Keys.Hold(Key::StrafeLeft);
        w.Steps(1);
        // In the air, forward acceleration keeps its full gain and only strafing is scaled by
        // 0.75. Braking with no keys is scaled by 0.75 on both axes.
        EXPECT_FLOAT_EQ(w.vuzo.ForwardSpeed, 39.996f * VuzoDt);
        EXPECT_FLOAT_EQ(w.vuzo.StrafeSpeed, -39.996f * 0.75f * VuzoDt);
        w.play.Keys.ReleaseAll();
        w.vuzo.ForwardSpeed = w.vuzo.StrafeSpeed = 10;
        w.Steps(1);
        EXPECT_FLOAT_EQ(w.vuzo.ForwardSpeed, 10 - 80.00101f * 0.75f * VuzoDt);
        EXPECT_FLOAT_EQ(w.vuzo.StrafeSpeed, 10 - 80.00101f * 0.75f * VuzoDt);
    }
}

TEST(Vuzo, AxesAreHeldToZeroWhileThrowingKnockedOrCarried) {
    VuzoWalk w;
    w.play.Keys.Hold(Key::Forward);
    w.play.Keys.Hold(Key::StrafeRight);
    const Vuzo& v = w.vuzo;
    // The axes read the fixture's Input. Forward and StrafeRight each give +1.
    EXPECT_EQ(v.ForwardAxis(w.play.Input), 1);
    EXPECT_EQ(v.StrafeAxis(w.play.Input), 1);
    // Throwing, being knocked down and getting up each hold both axes at 0 even with keys held.
    for (State s : {State::Throw, State::Knocked, State::GetUp}) {
        w.vuzo.CurrentState = s;
        EXPECT_EQ(v.ForwardAxis(w.play.Input), 0) << Vuzo::StateName(s);
        EXPECT_EQ(v.StrafeAxis(w.play.Input), 0) << Vuzo::StateName(s);
    }
    w.vuzo.CurrentState = State::Run;
    // RideKind 1 cuts only the strafe axis.
    w.vuzo.RideKind = 1;
    EXPECT_EQ(v.ForwardAxis(w.play.Input), 1);
    EXPECT_EQ(v.StrafeAxis(w.play.Input), 0);
    w.vuzo.RideKind = 0;
    Qel::Game::Objects::QelObject* carrier = reinterpret_cast<Qel::Game::Objects::QelObject*>(&w);
    // With a Keeper set, both axes read 0 again.
    w.vuzo.Keeper = carrier;
    EXPECT_EQ(v.ForwardAxis(w.play.Input), 0);
    EXPECT_EQ(v.StrafeAxis(w.play.Input), 0);
}

// A positive rate turns left and TurnRight gives negative rates. Acceleration is 810 (1170 with
// turbo) up to 120 (180 with turbo). Releasing turbo above 120 clamps to 120 in one step. Braking
// is 495, doubling to 1440 at a rate of 150. A rate of 3 would brake past 0, so it stops there.
// Holding both keys brakes like holding none.
TEST(Vuzo, TurningFollowsTheTurnTable) {
    struct Case {
        const char* name;
        float rate;
        std::vector<Key> keys;
        int steps;
        float expected;
    };
    const Case cases[] = {
        {"acceleration", 0, {Key::TurnLeft}, 1, 810 * VuzoDt},
        {"turbo acceleration", 0, {Key::TurnRight, Key::Turbo}, 1, -1170 * VuzoDt},
        {"limit", 0, {Key::TurnLeft}, 60, 120},
        {"turbo limit", 0, {Key::TurnRight, Key::Turbo}, 60, -180},
        {"turbo let go above the limit", 180, {Key::TurnLeft}, 1, 120},
        {"braking", 100, {}, 1, 100 - 495 * VuzoDt},
        {"fast braking", -150, {}, 1, -150 + 1440 * VuzoDt},
        {"braking stops at 0", 3, {}, 1, 0},
        {"both keys brake", 60, {Key::TurnLeft, Key::TurnRight}, 1, 60 - 495 * VuzoDt},
    };
    for (const Case& c : cases) {
        VuzoWalk w;
        w.vuzo.TurnRate = c.rate;
        for (Key k : c.keys) w.play.Keys.Hold(k);
        float yaw = 0;
        for (int i = 0; i < c.steps; ++i) {
            w.Steps(1);
            // The yaw is integrated with the rate read after each step, which matches only if
            // Update turns by the rate it has just set.
            yaw += VuzoDt * w.vuzo.TurnRate;
        }
        EXPECT_FLOAT_EQ(w.vuzo.TurnRate, c.expected) << c.name;
        EXPECT_NEAR(w.vuzo.Yaw, yaw, 1e-3f) << c.name;
        // Every case, the keyless braking ones included, leaves LookMode at 1 after a step.
        EXPECT_EQ(w.vuzo.LookMode, 1) << c.name;
    }
}

TEST(Vuzo, MouseLookTurnsOncePerFrameAndConsumesTheXDelta) {
    VuzoWalk w;
    auto& input = w.play.Input;
    input.Look = {10, 4};
    // Nothing looks before the first step.
    EXPECT_EQ(w.vuzo.MouseLook(input), 0);
    // The unused delta is left in Input for whoever reads it next.
    EXPECT_EQ(input.Look.X, 10);
    input.Look = {};
    w.Steps(1);

    input.Look = {10, 4};
    // After one step, X 10 turns by 10 * -0.15 = -1.5 degrees, so a positive X turns right. Only X
    // is taken; Y stays for the follow camera.
    EXPECT_FLOAT_EQ(w.vuzo.MouseLook(input), -1.5f);
    EXPECT_FLOAT_EQ(w.vuzo.Yaw, -1.5f);
    EXPECT_EQ(input.Look.X, 0);
    EXPECT_EQ(input.Look.Y, 4); // the follow camera's
    // A second call in the same frame turns nothing and returns 0.
    EXPECT_EQ(w.vuzo.MouseLook(input), 0);
    w.Steps(2);
    EXPECT_FLOAT_EQ(w.vuzo.Yaw, -1.5f);

    // A delta that reaches the step unconsumed turns him there.
    input.Look = {-20, 0};
    w.Steps(1);
    // An X of -20 left in Input is applied inside Update: -20 * -0.15 = +3, so the yaw goes from
    // -1.5 to 1.5.
    EXPECT_FLOAT_EQ(w.vuzo.Yaw, 1.5f);
}

TEST(Vuzo, MouseLookInTheScopeTurnsThroughIt) {
    VuzoWalk w;
    auto& input = w.play.Input;
    // LookMode 2 sends mouse look through the scope instead of turning by the 0.15 factor alone.
    w.vuzo.LookMode = 2;
    input.Look = {10, -6};
    // The expected turn comes from a copy of the scope fed the same delta scaled by 0.15: 10 to
    // 1.5 and -6 to -0.9. Vuzo's own scope must then reach the same pitch, and both components are
    // consumed.
    Qel::Game::Player::Scope scope = w.vuzo.Scope;
    const float expected = scope.Look(0, 0, {1.5f, -0.9f}, Qel::Game::Player::Scope::Turbo::Off, 0);
    EXPECT_FLOAT_EQ(w.vuzo.MouseLook(input), expected);
    EXPECT_NE(expected, 0);
    EXPECT_FLOAT_EQ(w.vuzo.Yaw, expected);
    EXPECT_FLOAT_EQ(w.vuzo.Scope.Pitch, scope.Pitch);
    EXPECT_EQ(input.Look, (Qel::Engine::Vector2{0, 0}));
}

TEST(Vuzo, UpdateSetsTheWheelZoomFlagFromSniperMode) {
    VuzoWalk w;
    w.play.Input.WheelZooms = true;
    // Every step overwrites WheelZooms from SniperMode in both directions. A true left in Input is
    // turned back to false.
    w.Steps(1);
    EXPECT_FALSE(w.play.Input.WheelZooms);
    w.vuzo.SniperMode = true;
    w.Steps(1);
    EXPECT_TRUE(w.play.Input.WheelZooms);
}

TEST(Vuzo, StandingStillFidgetsAfterSixSecondsAndStandsAgainWhenDone) {
    VuzoWalk w;
    // 355 steps is about 5.92 seconds, still standing, and 365 is about 6.08 seconds, fidgeting.
    w.Steps(355);
    EXPECT_EQ(w.vuzo.CurrentState, State::Still);
    w.Steps(10);
    EXPECT_EQ(w.vuzo.CurrentState, State::Idle);
    // The fidget plays its 20 frames, then he stands again.
    w.Steps(30);
    EXPECT_EQ(w.vuzo.CurrentState, State::Idle);
    w.Steps(10);
    EXPECT_EQ(w.vuzo.CurrentState, State::Still);
    // Any movement ends it at once.
    w.vuzo.CurrentState = State::Idle;
    w.vuzo.Frame = 0;
    w.vuzo.StrafeSpeed = 5;
    w.Steps(1);
    EXPECT_EQ(w.vuzo.CurrentState, State::Side);
}

TEST(Vuzo, GroundSelectionByMotionTurnAndFiring) {
    struct Case {
        const char* name;
        State from;
        std::vector<Key> keys;
        float forward, strafe, turn;
        bool firing;
        State expected;
    };
    // Back counts as running, so Back plus Fire gives RunFire. Forward or strafe speed alone
    // selects Run or Side without a key, and a strafe speed wins over Run. A Land already playing,
    // with StateTime 0.1, holds against turning but not against a movement key.
    const Case cases[] = {
        {"forward key", State::Still, {Key::Forward}, 0, 0, 0, false, State::Run},
        {"forward key firing", State::Still, {Key::Back}, 0, 0, 0, true, State::RunFire},
        {"coasting", State::Still, {}, 5, 0, 0, false, State::Run},
        {"strafe key", State::Still, {Key::StrafeLeft}, 0, 0, 0, false, State::Side},
        {"strafing speed", State::Run, {}, 0, -5, 0, false, State::Side},
        {"turning on the spot", State::Still, {}, 0, 0, 30, false, State::Turn},
        {"firing", State::Still, {}, 0, 0, 0, true, State::Shot},
        {"landing from a fall", State::Fall, {Key::Forward}, 0, 0, 0, false, State::Land},
        {"landing from the chute", State::Chute, {}, 0, 0, 0, false, State::Land},
        {"a landing playing holds", State::Land, {}, 0, 0, 30, false, State::Land},
        {"a landing gives way to a key", State::Land, {Key::Forward}, 0, 0, 0, false, State::Run},
        {"anything else stands", State::Shot, {}, 0, 0, 0, false, State::Still},
    };
    for (const Case& c : cases) {
        VuzoWalk w;
        w.vuzo.CurrentState = c.from;
        // A nonzero StateTime makes the starting state count as already running, as SetState
        // requires.
        w.vuzo.StateTime = 0.1f;
        w.vuzo.ForwardSpeed = c.forward;
        w.vuzo.StrafeSpeed = c.strafe;
        w.vuzo.TurnRate = c.turn;
        if (c.firing) w.play.Keys.Hold(Key::Fire);
        for (Key k : c.keys) w.play.Keys.Hold(k);
        w.Steps(1);
        EXPECT_EQ(Vuzo::StateName(w.vuzo.CurrentState), Vuzo::StateName(c.expected)) << c.name;
        // LAND is expected only on a change into Land, so a landing that holds launches nothing.
        // MULTIFIRE comes with Fire held. One step starts no footstep in these cases.
        const bool landed = c.expected == State::Land && c.from != State::Land;
        std::vector<std::string> sounds;
        if (c.firing) sounds.push_back("MULTIFIRE");
        if (landed) sounds.push_back("LAND");
        EXPECT_EQ(w.sounds, sounds) << c.name;
    }
}

TEST(Vuzo, AirSelectionRisesFallsAndClosesTheChute) {
    struct Case {
        const char* name;
        State from;
        float vertical, forward, airTime;
        bool chute;
        State expected;
    };
    // Rising at 30 jumps, as RunJump when moving forward. A drop at -20 becomes Fall only once air
    // time passes a point between 0.05 and 0.15 seconds. At -10 it never falls, even after a
    // second. A Jump keeps its own animation. An open chute with Jump held gives Chute.
    const Case cases[] = {
        {"rising stands jumping", State::Still, 30, 0, 0, false, State::Jump},
        {"rising runs jumping", State::Run, 30, 5, 0, false, State::RunJump},
        {"a short drop keeps the ground animation", State::Run, -20, 5, 0.05f, false, State::Run},
        {"a long drop falls", State::Run, -20, 5, 0.15f, false, State::Fall},
        {"slow falling does not", State::Run, -10, 5, 1, false, State::Run},
        {"a jump falls through its own animation", State::Jump, -20, 0, 1, false, State::Jump},
        {"the chute", State::Fall, -20, 0, 1, true, State::Chute},
    };
    for (const Case& c : cases) {
        VuzoWalk w;
        w.vuzo.OnGround = false;
        w.vuzo.Position.Z = 8; // well above the floor
        w.vuzo.CurrentState = c.from;
        w.vuzo.StateTime = 0.1f;
        w.vuzo.Frame = 0;
        w.vuzo.VerticalSpeed = c.vertical;
        w.vuzo.ForwardSpeed = c.forward;
        // One step short, because the step adds VuzoDt back before the state is chosen.
        w.vuzo.AirTime = c.airTime - VuzoDt;
        w.vuzo.ChuteOpen = c.chute;
        w.play.Keys.Hold(c.forward != 0 ? Key::Forward : Key::Turbo);
        if (c.chute) w.play.Keys.Hold(Key::Jump); // the chute stays open while Jump is held
        w.Steps(1);
        EXPECT_EQ(Vuzo::StateName(w.vuzo.CurrentState), Vuzo::StateName(c.expected)) << c.name;
    }

    // The chute closing in the air falls at once, without animating.
    VuzoWalk w;
    w.vuzo.OnGround = false;
    w.vuzo.Position.Z = 8;
    w.vuzo.CurrentState = State::Chute;
    w.vuzo.StateTime = 1;
    w.vuzo.Frame = 5;
    // Jump is not held here, so the chute closes.
    w.Steps(1);
    EXPECT_EQ(w.vuzo.CurrentState, State::Fall);
    EXPECT_EQ(w.vuzo.StateTime, 0);
    EXPECT_EQ(w.vuzo.Frame, 0);
    EXPECT_TRUE(w.vuzo.ChuteJustClosed);
    // After the close, AirTime holds only this step.
    EXPECT_FLOAT_EQ(w.vuzo.AirTime, VuzoDt);
    w.Steps(1);
    EXPECT_FALSE(w.vuzo.ChuteJustClosed);
    // ChuteJustClosed lasts a single step. Fall then advances half a frame per step.
    EXPECT_FLOAT_EQ(w.vuzo.Frame, 0.5f);
}

TEST(Vuzo, FootstepsAlternateAtTheContactFramesOfTheRun) {
    VuzoWalk w;
    w.play.Keys.Hold(Key::Fire);
    w.play.Keys.Hold(Key::Forward);
    while (w.vuzo.Frame < 52) w.Steps(1);
    EXPECT_EQ(w.vuzo.CurrentState, State::RunFire);
    // Firing launches MULTIFIRE at frame 0. RunFire's contact frames are 4 and 17 of each cycle,
    // and the second cycle records 30 and 43 because Frame keeps growing.
    EXPECT_EQ(w.sounds, (std::vector<std::string>{"MULTIFIRE", "FOOT3", "FOOT4", "FOOT1", "FOOT2"}));
    EXPECT_EQ(w.soundFrames, (std::vector<int>{0, 4, 17, 26 + 4, 26 + 17}));

    // Without firing the contact frames are 0 and 13.
    VuzoWalk run;
    run.play.Keys.Hold(Key::Forward);
    while (run.vuzo.Frame < 27) run.Steps(1);
    EXPECT_EQ(run.vuzo.CurrentState, State::Run);
    // Entering the run at frame 0 launches nothing, so the plain run's first footstep is at 13 and
    // the next at 26.
    EXPECT_EQ(run.sounds, (std::vector<std::string>{"FOOT4", "FOOT1"}));
    EXPECT_EQ(run.soundFrames, (std::vector<int>{13, 26}));
}

TEST(Vuzo, RunRateGrowsWithSpeedAndPlaysBackwardsUnlessBackingUp) {
    VuzoWalk w;
    Vuzo& v = w.vuzo;
    // The rate runs from 0.25 at rest to 1 at the walk limit of 20, only about 1.25 at the turbo
    // limit. It carries the speed's sign, so -10 gives -0.625.
    const std::pair<float, float> rates[] = {{0, 0.25f}, {20, 1}, {-10, -0.625f}, {39.999f, 1.249995f}};
    for (const auto& [speed, rate] : rates) {
        v.ForwardSpeed = speed;
        EXPECT_NEAR(v.RunRate(), rate, 1e-4f) << speed;
    }

    w.play.Keys.Hold(Key::Back);
    w.Steps(60);
    EXPECT_EQ(v.CurrentState, State::Run);
    // Without beta moves, holding Back runs the animation backward past frame -10 and still
    // launches footsteps.
    EXPECT_LT(v.Frame, -10);
    EXPECT_FALSE(v.BackingUp());
    EXPECT_FALSE(w.sounds.empty());

    VuzoWalk beta;
    beta.vuzo.BetaMoves = true;
    beta.play.Keys.Hold(Key::Back);
    beta.Steps(60);
    EXPECT_TRUE(beta.vuzo.BackingUp());
    // With BetaMoves, backing up plays the run forward, and RunRate reads 1 at the full backward
    // walk speed instead of -1.
    EXPECT_GT(beta.vuzo.Frame, 10);
    EXPECT_NEAR(beta.vuzo.RunRate(), 1, 1e-4f);
}

TEST(Vuzo, TurningOnTheSpotShowsTheYaw) {
    VuzoWalk w;
    w.play.Keys.Hold(Key::TurnLeft);
    w.Steps(30);
    EXPECT_EQ(w.vuzo.CurrentState, State::Turn);
    EXPECT_GT(w.vuzo.Yaw, 20);
    // The turn animation follows the yaw, not time: its 8 frames span 45 degrees of yaw.
    EXPECT_FLOAT_EQ(w.vuzo.Frame, 8 * w.vuzo.Yaw / 45);
}

TEST(Vuzo, TheJumpAnimationHoldsByTheVerticalSpeedAndEndsInFall) {
    struct Phase {
        float vertical;
        int steps;
        float frame;
        bool chuteReady;
        State state;
    };
    struct Case {
        State jump;
        std::vector<Phase> phases;
    };
    // Jump climbs at half a frame a step, then holds at frame 10 while rising and through -2.9.
    // From -3 downward the frame follows the fall, 11 at -3 and 14 at -14, and at -20 it gives way
    // to Fall at frame 0. RunJump holds at 7 while rising fast, then picks frames by speed near
    // the top: 9 at 4 and 10 at 0.2. In these cases ChuteReady turns true once the speed is
    // negative.
    const Case cases[] = {
        {State::Jump,
         {{40, 19, 9.5f, false, State::Jump},
          {40, 5, 10, false, State::Jump},
          {-2.9f, 3, 10, true, State::Jump},
          {-3, 1, 11, true, State::Jump},
          {-14, 1, 14, true, State::Jump},
          {-20, 1, 0, true, State::Fall}}},
        {State::RunJump,
         {{40, 20, 7, false, State::RunJump},
          {4, 1, 9, false, State::RunJump},
          {0.2f, 1, 10, false, State::RunJump},
          {-10, 1, 0, true, State::Fall}}},
    };
    for (const Case& c : cases) {
        VuzoWalk w;
        Vuzo& v = w.vuzo;
        v.OnGround = false;
        v.CurrentState = c.jump;
        v.ForwardSpeed = c.jump == State::RunJump ? 5 : 0;
        const float forward = c.jump == State::RunJump ? 1 : 0;
        int phase = 0;
        for (const Phase& p : c.phases) {
            // The state selection alone: a whole step's gravity and ceiling would change the
            // speed set here.
            for (int i = 0; i < p.steps; ++i) {
                // Reset before every call, since UpdateState runs many times per phase and the
                // speed must be the phase's own each time.
                v.VerticalSpeed = p.vertical;
                // The forward axis is 1 for RunJump so it stays a running jump; plain Jump gets 0.
                v.UpdateState(forward, 0, VuzoDt);
            }
            const std::string where = std::string(Vuzo::StateName(c.jump)) + " phase " + std::to_string(phase++);
            EXPECT_EQ(Vuzo::StateName(v.CurrentState), Vuzo::StateName(p.state)) << where;
            EXPECT_FLOAT_EQ(v.Frame, p.frame) << where;
            EXPECT_EQ(v.ChuteReady, p.chuteReady) << where;
        }
    }
}

TEST(Vuzo, AKeyHeldOverSeveralStepsCountsAsPressedOnce) {
    VuzoWalk w;
    const auto& input = w.play.Input;
    EXPECT_FALSE(w.vuzo.Pressed(input, Key::ItemNext));
    w.play.Keys.Hold(Key::ItemNext);
    // The first query of a held key reports it and records it in HeldKeys. Later queries report
    // nothing while it stays held.
    EXPECT_TRUE(w.vuzo.Pressed(input, Key::ItemNext));
    EXPECT_TRUE(w.vuzo.HeldKeys.contains(Key::ItemNext));
    EXPECT_FALSE(w.vuzo.Pressed(input, Key::ItemNext));
    EXPECT_FALSE(w.vuzo.Pressed(input, Key::ItemNext));
    // Another key is its own.
    w.play.Keys.Hold(Key::Item2);
    EXPECT_TRUE(w.vuzo.Pressed(input, Key::Item2));
    w.play.Keys.Release(Key::ItemNext);
    // A release is seen only when Pressed is next asked about that key. That call removes it from
    // HeldKeys, so the following hold counts as a new press.
    EXPECT_FALSE(w.vuzo.Pressed(input, Key::ItemNext));
    EXPECT_FALSE(w.vuzo.HeldKeys.contains(Key::ItemNext));
    w.play.Keys.Hold(Key::ItemNext);
    EXPECT_TRUE(w.vuzo.Pressed(input, Key::ItemNext));
}

TEST(Vuzo, AStrafeIntoAWallRecordsItsTriangleOnceTaken) {
    VuzoWalk w;
    // At yaw 0, Right points to -Y, so StrafeRight walks toward the south wall.
    w.vuzo.Position = {25, 2, 0}; // the south wall (triangle group 1) at y 0
    w.play.Keys.Hold(Key::StrafeRight);
    w.Steps(60);
    EXPECT_GT(w.vuzo.Position.Y, 0.5f);
    // He stops between 0.5 and 1 short of the wall; the shove test stops at the same distance.
    EXPECT_LT(w.vuzo.Position.Y, 1);

    std::vector<Vuzo::Contact> taken;
    // Taking moves the recorded contacts out and empties Contacts. Taking again from the empty
    // list leaves the destination empty, so its old entries don't survive.
    w.vuzo.TakeContacts(taken);
    ASSERT_FALSE(taken.empty());
    const auto& room = w.Room();
    // The wall's triangles (group 1) and the floor's (group 0) that every step settles on.
    auto groups = [&room](const std::vector<Vuzo::Contact>& contacts) {
        std::vector<int> count(2);
        for (const Vuzo::Contact& c : contacts) {
            EXPECT_EQ(c.Arena, &room);
            EXPECT_GE(c.Triangle, 0);
            EXPECT_LT(c.Triangle, room.TriangleCount());
            if (c.Triangle < 0 || c.Triangle >= room.TriangleCount()) continue;
            // The group is the top byte of the triangle's flags.
            const auto group = room.TriangleFlags[static_cast<std::size_t>(c.Triangle)] >> 24;
            EXPECT_LE(group, 1u);
            if (group <= 1) ++count[group];
        }
        return count;
    };
    EXPECT_GT(groups(taken)[1], 0);
    EXPECT_TRUE(w.vuzo.Contacts.empty());
    w.vuzo.TakeContacts(taken);
    EXPECT_TRUE(taken.empty());
    // Walking on the open floor touches only the floor.
    w.play.Keys.ReleaseAll();
    w.play.Keys.Hold(Key::Forward);
    w.vuzo.Position = {20, 20, 0};
    w.Steps(10);
    w.vuzo.TakeContacts(taken);
    EXPECT_EQ(groups(taken)[1], 0);
    // Every contact from the open-floor walk is a floor triangle.
    EXPECT_EQ(groups(taken)[0], static_cast<int>(taken.size()));
}

TEST(Vuzo, ShoveReturnsTheDisplacementMadeAndStopsAtAWall) {
    VuzoWalk w;
    w.vuzo.Position = {25, 5, 0};
    // Shove moves by the given displacement and returns what it actually moved. Two units free of
    // walls move the full -2 and record no contact.
    const Vector3 free = w.vuzo.Shove({0, -2, 0});
    EXPECT_NEAR(free.Y, -2, 1e-4f);
    EXPECT_NEAR(w.vuzo.Position.Y, 3, 1e-4f);
    EXPECT_TRUE(w.vuzo.Contacts.empty());

    // From y 3, a -10 shove stops between 2 and 3 units down, ending under a unit from the wall.
    // It records exactly one contact.
    const Vector3 blocked = w.vuzo.Shove({0, -10, 0});
    EXPECT_GT(blocked.Y, -3);
    EXPECT_LT(blocked.Y, -2);
    EXPECT_NEAR(w.vuzo.Position.Y, 3 + blocked.Y, 1e-4f);
    EXPECT_EQ(w.vuzo.Contacts.size(), 1u);

    const Vector3 before = w.vuzo.Position;
    // A zero shove moves nothing and returns zero.
    EXPECT_EQ(w.vuzo.Shove({}), (Vector3{}));
    EXPECT_EQ(w.vuzo.Position, before);
}

TEST(Vuzo, NearbySolidsSpanTheMoveWithMargins) {
    VuzoWalk w;
    std::vector<Qel::Formats::Box> asked;
    w.vuzo.SolidsWithin = [&](const Qel::Formats::Box& box) {
        asked.push_back(box);
        return std::span<const Qel::Game::Collision::Solid>();
    };
    w.vuzo.Position = {10, 20, 0};
    // The query box spans both the current and the target position, widened by 1 sideways, 3 below
    // and 8 above. From (10, 20, 0) to (12, 18, 1), that gives (9, 17, -3) to (13, 21, 9).
    w.vuzo.Nearby({12, 18, 1});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Min, (Vector3{9, 17, -3}));
    EXPECT_EQ(asked[0].Max, (Vector3{13, 21, 9}));
}

TEST(Vuzo, TouchedHoldsTheSolidsAtHisFeetAndWhatHeStandsOn) {
    VuzoWalk w;
    Qel::Game::Objects::QelObject crate, far, lift;
    std::vector<Qel::Game::Collision::Solid> solids(3);
    // The crate's box reaches x 25.5, half a unit from him at x 25, and the far solid is out of
    // reach.
    solids[0].Box = {{25.5f, 14, 0}, {26.5f, 16, 4}};
    solids[0].Owner = &crate;
    solids[1].Box = {{35, 30, 0}, {36, 31, 4}};
    solids[1].Owner = &far;
    // A flat platform at his feet, too low to touch: he stands on it.
    solids[2].Box = {{24, 14, -1}, {25.4f, 16, 0}};
    solids[2].Owner = &lift;
    solids[2].Footing = Qel::Game::Collision::Solids::Footing::Platform;
    // Each query returns all three solids, so only the distance check decides what he touches.
    w.vuzo.SolidsWithin = [&](const Qel::Formats::Box&) { return std::span<const Qel::Game::Collision::Solid>(solids); };
    w.Steps(1);
    EXPECT_EQ(w.vuzo.StandingOn, &lift);
    // The platform he stands on is listed in Touched after the crate, as well as in StandingOn.
    EXPECT_EQ(w.vuzo.Touched, (std::vector<Qel::Game::Objects::QelObject*>{&crate, &lift}));
    solids[2].Owner = &crate;
    w.Steps(1);
    EXPECT_EQ(w.vuzo.StandingOn, &crate);
    // When the same owner is both touched and stood on, it appears once.
    EXPECT_EQ(w.vuzo.Touched, (std::vector<Qel::Game::Objects::QelObject*>{&crate}));
}

TEST(Vuzo, ARideDriverTakesTheStepAndMayEndItself) {
    VuzoWalk w;
    int calls = 0;
    // While a driver is set, it receives the step's Input and dt in place of walking. It clears
    // itself on its second call.
    w.vuzo.RideDriver = [&](Qel::Engine::Input& input, float dt) {
        EXPECT_EQ(&input, &w.play.Input);
        EXPECT_EQ(dt, VuzoDt);
        if (++calls == 2) w.vuzo.RideDriver = nullptr;
    };
    w.vuzo.KnockDamage = 3;
    w.vuzo.Keeper = reinterpret_cast<Qel::Game::Objects::QelObject*>(&w);
    w.play.Keys.Hold(Key::Forward);
    w.Steps(2);
    EXPECT_EQ(calls, 2);
    // The driven steps clear KnockDamage and Keeper and keep ForwardSpeed at 0 despite Forward
    // being held.
    EXPECT_EQ(w.vuzo.KnockDamage, 0);
    EXPECT_EQ(w.vuzo.Keeper, nullptr);
    EXPECT_EQ(w.vuzo.ForwardSpeed, 0);
    EXPECT_FALSE(w.vuzo.RideDriver);
    // With the driver gone, the next step walks on the held key again.
    w.Steps(1);
    EXPECT_EQ(calls, 2);
    EXPECT_GT(w.vuzo.ForwardSpeed, 0);
}

TEST(Vuzo, FrozenStandsStillAndFadesTheFlashes) {
    VuzoWalk w;
    w.vuzo.Frozen = true;
    w.vuzo.ForwardSpeed = 10;
    w.vuzo.StrafeSpeed = -3;
    w.vuzo.VerticalSpeed = 5;
    w.vuzo.HurtFlash = 100;
    w.vuzo.WhiteFlash = 1;
    w.vuzo.Invulnerable = 1;
    w.play.Keys.Hold(Key::Forward);
    w.play.Keys.Hold(Key::TurnLeft);
    const Vector3 before = w.vuzo.Position;
    w.Steps(1);
    EXPECT_EQ(w.vuzo.ForwardSpeed, 0);
    EXPECT_EQ(w.vuzo.StrafeSpeed, 0);
    EXPECT_EQ(w.vuzo.VerticalSpeed, 0);
    // Frozen still fades the hurt flash, 100 to 98 in a step, and counts invulnerability down by
    // dt. It zeroes all speeds and the white flash and ignores the move and turn keys. LookMode
    // stays 0.
    EXPECT_FLOAT_EQ(w.vuzo.HurtFlash, 98);
    EXPECT_EQ(w.vuzo.WhiteFlash, 0);
    EXPECT_FLOAT_EQ(w.vuzo.Invulnerable, 1 - VuzoDt);
    EXPECT_EQ(w.vuzo.Position, before);
    EXPECT_EQ(w.vuzo.Yaw, 0);
    EXPECT_EQ(w.vuzo.LookMode, 0);
}

TEST(Vuzo, PushIsAddedToTheStepAndDrains) {
    VuzoWalk w;
    w.vuzo.Push = {30, -1};
    w.Steps(1);
    // Push moves him this step: 30 * dt is 0.5 along X.
    EXPECT_NEAR(w.vuzo.Position.X, 25 + 30 * VuzoDt, 1e-4f);
    // Push drains at 90 a second: 30 - 1.5 = 28.5. The -1 on Y is less than one step's drain, so
    // it stops at 0.
    EXPECT_FLOAT_EQ(w.vuzo.Push.X, 30 - 90 * VuzoDt);
    EXPECT_EQ(w.vuzo.Push.Y, 0);
}

TEST(Vuzo, TheCameraLeansIntoARunningTurn) {
    VuzoWalk w;
    w.play.Keys.Hold(Key::Forward);
    w.play.Keys.Hold(Key::TurnRight);
    w.Steps(60);
    // A second of running while turning right leans the camera by 7.5. Two seconds after letting
    // go, the lean is exactly 0.
    EXPECT_NEAR(w.vuzo.CameraRoll.Angle, 7.5f, 1e-3f);
    w.play.Keys.Release(Key::TurnRight);
    w.Steps(120);
    EXPECT_EQ(w.vuzo.CameraRoll.Angle, 0);
}

TEST(Vuzo, MissingAnimationsCountAsDoneAtFrameZero) {
    // A zero frame count stands for every animation missing.
    VuzoWalk w([](State) { return 0; });
    Vuzo& v = w.vuzo;
    // Running takes no steps and no modulo by zero.
    w.play.Keys.Hold(Key::Forward);
    w.Steps(60);
    EXPECT_EQ(v.CurrentState, State::Run);
    // The run's frame stays at 0, so none of its contact frames is ever crossed and no footstep
    // launches.
    EXPECT_EQ(v.Frame, 0);
    EXPECT_TRUE(w.sounds.empty());
    // Turning shows frame 0.
    w.play.Keys.ReleaseAll();
    v.ForwardSpeed = 0;
    v.TurnRate = 60;
    w.Steps(1);
    EXPECT_EQ(v.CurrentState, State::Turn);
    // The turn shows frame 0 instead of 8 * Yaw / 45.
    EXPECT_EQ(v.Frame, 0);
    // A landing is over at once, and so is a fidget.
    v.TurnRate = 0;
    v.CurrentState = State::Land;
    v.StateTime = 0.1f;
    w.Steps(1);
    // A Land with no frames ends within its first step, and so does Idle.
    EXPECT_EQ(v.CurrentState, State::Still);
    v.CurrentState = State::Idle;
    v.StateTime = 0.1f;
    v.Frame = 0;
    w.Steps(1);
    EXPECT_EQ(v.CurrentState, State::Still);
}

TEST(Vuzo, AWalkingStepAllocatesNothing) {
    VuzoWalk w;
    std::vector<Vuzo::Contact> taken;
    std::vector<Qel::Game::Collision::Solid> solids(1);
    // The out-of-reach solid keeps the solid query and its distance checks in every step.
    solids[0].Box = {{40, 40, 0}, {41, 41, 1}}; // out of reach
    w.vuzo.SolidsWithin = [&](const Qel::Formats::Box&) { return std::span<const Qel::Game::Collision::Solid>(solids); };
    w.vuzo.Position = {25, 3, 0};
    // A glancing walk along the south wall while turning gives wall and floor contacts, footsteps
    // and turning in the same steps. Contacts are taken every second step.
    w.vuzo.Yaw = -80; // toward the south wall, glancing
    w.play.Keys.Hold(Key::Forward);
    w.play.Keys.Hold(Key::TurnLeft);
    auto walk = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            w.Steps(1);
            if (i % 2 == 1) w.vuzo.TakeContacts(taken);
        }
    };
    // The first 120 steps let the contact and touched lists reach their capacity before counting
    // starts.
    walk(120); // the lists grow once
    EXPECT_FALSE(w.sounds.empty());
    // Raising the mixer's Launched copies its subscribers; the game has none.
    w.play.Mixer.Launched.Clear();
    int footsteps = 0;
    long count = 0;
    {
        // The counter covers only this block, so setup and warm-up allocations are not counted.
        Qel::Engine::Diagnostics::AllocationCounter counter;
        for (int i = 0; i < 120; ++i) {
            const bool foot = w.vuzo.LeftFoot;
            walk(2);
            // Each footstep flips LeftFoot. More than two flips show the counted steps really
            // launched sounds.
            footsteps += foot != w.vuzo.LeftFoot;
        }
        count = counter.Count();
    }
    EXPECT_EQ(count, 0);
    EXPECT_GT(footsteps, 2);
}

// --- The "vuzo" object of the level snapshot ---

Json Saved(Vuzo& v) {
    // Inventory.Restore's arguments appear in the snapshot as slots, selected 1, ammo,
    // selected_ammo 3 and super_chain_gun 40.
    v.Position = {1.5f, -2, 3};
    v.Yaw = 45;
    v.Health = 80;
    v.Invulnerable = 1.25f;
    v.Scope.Rounds = 2;
    v.Scope.ClipTime = 0.5f;
    const Inventory::Slot slots[] = {{Inventory::Item::Grenade, 3}, {Inventory::Item::Key, 1}};
    const std::int32_t ammo[] = {1, 0, 2, 0, 5};
    v.Inventory.Restore(slots, 1, ammo, 3, 40);
    return v.Snapshot();
}

TEST(Vuzo, SnapshotWritesItsKeysInOrder) {
    VuzoWalk w;
    const Json s = Saved(w.vuzo);
    // ordered_json keeps insertion order, so this compares Snapshot's key order as well as the
    // values. Whole floats print with a trailing .0.
    EXPECT_EQ(s.dump(),
              R"({"position":[1.5,-2.0,3.0],"yaw":45.0,"health":80,"invulnerable":1.25,"clip_rounds":2,)"
              R"("clip_time":0.5,"inventory":{"slots":[[5,3],[7,1]],"selected":1,"ammo":[1,0,2,0,5],)"
              R"("selected_ammo":3,"super_chain_gun":40}})");
}

TEST(Vuzo, RestoreIntoARunningLevelKeepsTheStateAndFiringAndCountsATeleport) {
    VuzoWalk source;
    const Json s = Saved(source.vuzo);

    VuzoWalk w;
    Vuzo& v = w.vuzo;
    v.CurrentState = State::RunFire;
    v.StateTime = 2;
    v.Frame = 9;
    v.Firing = true;
    v.HurtFlash = 30;
    v.ForwardSpeed = 10;
    v.StrafeSpeed = 3;
    v.VerticalSpeed = -7;
    v.ChuteOpen = true;
    v.Keeper = reinterpret_cast<Qel::Game::Objects::QelObject*>(&source);
    v.Teleports = 4;
    // The snapshot replaces only its own fields. The round-tripped Snapshot must equal the
    // source's.
    v.Restore(s);
    EXPECT_EQ(v.Snapshot(), s);
    // A restore counts as one teleport. It keeps the animation state, firing and the hurt flash,
    // but zeroes every speed, closes the chute and drops the Keeper.
    EXPECT_EQ(v.Teleports, 5);
    EXPECT_EQ(v.CurrentState, State::RunFire);
    EXPECT_EQ(v.StateTime, 2);
    EXPECT_EQ(v.Frame, 9);
    EXPECT_TRUE(v.Firing);
    EXPECT_EQ(v.HurtFlash, 30);
    EXPECT_EQ(v.ForwardSpeed, 0);
    EXPECT_EQ(v.StrafeSpeed, 0);
    EXPECT_EQ(v.VerticalSpeed, 0);
    EXPECT_FALSE(v.ChuteOpen);
    EXPECT_EQ(v.Keeper, nullptr);
}

TEST(Vuzo, RestoreKeepsHealthAndTheClipWithinThePlayersRanges) {
    VuzoWalk source;
    const Json good = Saved(source.vuzo); // stock: kind 1 one round, 2 none, 3 two, 5 five
    struct Case {
        std::int64_t Health, Rounds;
        std::int32_t Kind;
        std::int32_t KeptHealth, KeptRounds;
    };
    // Health is clamped to 0..100, including 2147483647. Clip rounds are clamped to at most 3 and
    // to the stock of the selected kind. Kind 3 has two rounds, so 7 becomes 2. Kind 1 has one, so
    // 3 becomes 1. Kind 2 has none, so 1 becomes 0. Kind 5's five and kind 0 only cap at 3, and -1
    // becomes 0.
    for (const Case& c : {Case{80, 2, 3, 80, 2}, Case{-5, 2, 3, 0, 2}, Case{0, 2, 3, 0, 2}, Case{100, 2, 3, 100, 2},
                          Case{101, 2, 3, 100, 2}, Case{2147483647, 2, 3, 100, 2}, Case{80, -1, 3, 80, 0},
                          Case{80, 7, 3, 80, 2}, Case{80, 3, 3, 80, 2}, Case{80, 9, 0, 80, 3}, Case{80, 4, 5, 80, 3},
                          Case{80, 1, 2, 80, 0}, Case{80, 3, 1, 80, 1}}) {
        Json saved = good;
        saved["health"] = c.Health;
        saved["clip_rounds"] = c.Rounds;
        saved["inventory"]["selected_ammo"] = c.Kind;
        VuzoWalk w;
        w.vuzo.Restore(saved);
        EXPECT_EQ(w.vuzo.Health, c.KeptHealth) << c.Health;
        EXPECT_EQ(w.vuzo.Scope.Rounds, c.KeptRounds) << c.Rounds << " of kind " << c.Kind;
    }
}

TEST(Vuzo, ABadSnapshotIsRefusedWholeAndChangesNothing) {
    VuzoWalk source;
    const Json good = Saved(source.vuzo);
    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
        const char* key; // named by the error
    };
    std::vector<Case> cases;
    // Each top-level key removed in turn; the error must name the missing key.
    for (const char* key : {"position", "yaw", "health", "invulnerable", "clip_rounds", "clip_time", "inventory"})
        cases.push_back({key, [key](Json& j) { j.erase(key); }, key});
    for (const char* key : {"slots", "selected", "ammo", "selected_ammo", "super_chain_gun"})
        cases.push_back({key, [key](Json& j) { j["inventory"].erase(key); }, key});
    // Position must be exactly three numbers.
    cases.push_back({"a 2-number position", [](Json& j) { j["position"] = Json::array({1, 2}); }, "position"});
    cases.push_back({"a 4-number position", [](Json& j) { j["position"] = Json::array({1, 2, 3, 4}); }, "position"});
    cases.push_back({"a text in the position", [](Json& j) { j["position"][1] = "2"; }, "position"});
    cases.push_back({"a text yaw", [](Json& j) { j["yaw"] = "45"; }, "yaw"});
    cases.push_back({"a fractional health", [](Json& j) { j["health"] = 80.5; }, "health"});
    // 2^40 does not fit in 32 bits and 1e39 is beyond float range, so both are refused rather than
    // clamped.
    cases.push_back({"a health beyond 32 bits", [](Json& j) { j["health"] = 1ll << 40; }, "health"});
    cases.push_back({"a yaw beyond a float", [](Json& j) { j["yaw"] = 1e39; }, "yaw"});
    cases.push_back({"a null clip time", [](Json& j) { j["clip_time"] = nullptr; }, "clip_time"});
    cases.push_back({"an inventory array", [](Json& j) { j["inventory"] = Json::array(); }, "inventory"});
    cases.push_back({"a slot that is no pair", [](Json& j) { j["inventory"]["slots"][0] = Json::array({5}); }, "slots"});
    cases.push_back({"six slots", [](Json& j) {
                         j["inventory"]["slots"] = Json::array();
                         for (int i = 0; i < 6; ++i) j["inventory"]["slots"].push_back(Json::array({5, 1}));
                     }, "slots"});
    // Erasing index 4 leaves four ammunition counts where five are required.
    cases.push_back({"four ammunition counts", [](Json& j) { j["inventory"]["ammo"].erase(4); }, "ammo"});
    cases.push_back({"an unknown item", [](Json& j) { j["inventory"]["slots"][0][0] = 42; }, "slot item"});
    // With two slots, selected 1 is the last valid index, so 2 is past the end.
    cases.push_back({"a selected slot past the end", [](Json& j) { j["inventory"]["selected"] = 2; }, "selected slot"});
    cases.push_back({"a negative ammunition count", [](Json& j) { j["inventory"]["ammo"][0] = -1; }, "ammunition"});
    // A snapshot that is not an object is refused with the error naming the vuzo object.
    cases.push_back({"not an object", [](Json& j) { j = Json::array(); }, "vuzo"});

    for (const Case& c : cases) {
        VuzoWalk w;
        Vuzo& v = w.vuzo;
        v.Teleports = 2;
        v.ChuteOpen = true;
        v.ForwardSpeed = 4;
        // Taken after the setup, so any field written before the refusal would show up as a
        // difference.
        const Json before = v.Snapshot();
        Json bad = good;
        c.damage(bad);
        try {
            // A FormatError is expected. Any other exception escapes the catch and fails the test.
            v.Restore(bad);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(v.Snapshot(), before) << c.name;
        // Teleports, the open chute and the speed would all change on a successful restore. Their
        // old values show that refusal happens before anything is written.
        EXPECT_EQ(v.Teleports, 2) << c.name;
        EXPECT_TRUE(v.ChuteOpen) << c.name;
        EXPECT_EQ(v.ForwardSpeed, 4) << c.name;
    }
}

} // namespace
