// The player character's vertical motion through the play layout's ROOM1 (floor at 0, ceiling
// at 16, the 6-unit step in the south-west corner, the slope along the north wall): jumps,
// the chute and its sounds, fan updrafts, glue on slopes, landings, platforms and carriers,
// head bumps, climbing out of the floor and the death below the level.
#include "game/play/player/Vuzo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game/world/objects/QelObject.h"
#include "tests/fixtures/PlayFixture.h"

namespace {

using Qel::Engine::Key;
using Qel::Engine::Vector3;
using Qel::Game::Audio::SoundMixer;
using Qel::Game::Collision::Solid;
using Qel::Game::Objects::QelObject;
using Qel::Game::Player::Vuzo;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using Qel::Tests::SyntheticGameSize;
using State = Vuzo::State;
using Footing = Qel::Game::Collision::Solids::Footing;

constexpr float VuzoVerticalDt = 1.0f / 60;
constexpr float G = 64 * VuzoVerticalDt; // gravity's loss in one step

std::int32_t VuzoVerticalFrames(State) { return 20; }

// Vuzo on ROOM1's floor, away from the step and the slope, with a mixer that plays the level's
// "STEP" for every name (so that voices exist and can be asked after) and every launch recorded.
struct Air {
    // The initialiser list depends on declaration order: play needs game, the mixer needs play's
    // device and bank, and vuzo needs play's space and the mixer, so these members must stay
    // declared in that order.
    Air()
        : play(game),
          mixer(play.Device, [this](const std::string&) { return play.Bank.Get("STEP"); }),
          vuzo(play.Space, mixer, VuzoVerticalFrames) {
        // The first Steps call starts on the floor with OnGround set, so a Jump held before it
        // launches from the ground at once.
        vuzo.Position = {25, 15, 0};
        vuzo.OnGround = true;
        // Each launch records its name and the animation frame Vuzo is on at that moment, so tests
        // can check when a sound began, for example CHUTEON at frame 4.
        mixer.Launched.Connect([this](const std::string& name, auto, auto, int, std::int32_t) {
            sounds.push_back(name);
            soundFrames.push_back(vuzo.Frame);
        });
    }
    // Each step reads the fixture's live input, so a key held before the call counts in every one
    // of the n steps.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) vuzo.Update(play.Input, VuzoVerticalDt);
    }
    // Up in the middle of the room, falling.
    void Aloft(float vertical, float z = 8) {
        vuzo.Position = {25, 15, z};
        vuzo.OnGround = false;
        vuzo.VerticalSpeed = vertical;
        vuzo.CurrentState = State::Fall;
        vuzo.StateTime = 0.5f;
    }
    // Tests use this to check that a sound started exactly once, or not at all.
    int Count(const std::string& name) const {
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), name));
    }

    SyntheticGame game{SyntheticGameSize::Play()};
    PlayFixture play;
    SoundMixer mixer;
    Vuzo vuzo;
    std::vector<std::string> sounds;
    std::vector<float> soundFrames;
};

TEST(Vuzo, AJumpKeepsItsHoldTicksOrLosesWhatIsLeftOnRelease) {
    {
        Air a;
        a.play.Keys.Hold(Key::Jump);
        a.Steps(1);
        // The first grounded step with Jump held sets the launch speed of 40 and six hold ticks.
        EXPECT_EQ(a.vuzo.VerticalSpeed, 40);
        EXPECT_EQ(a.vuzo.JumpHold, 6);
        EXPECT_FALSE(a.vuzo.JumpReleased);
        EXPECT_FALSE(a.vuzo.OnGround);
        // The launch step moves him by the full 40 x dt, about 0.667, and takes no gravity in that
        // step.
        EXPECT_NEAR(a.vuzo.Position.Z, 40 * VuzoVerticalDt, 1e-4f);
        // Let go in the next step: all six ticks are lost.
        a.play.Keys.Release(Key::Jump);
        a.Steps(1);
        // Six ticks are left, and each is worth 3.333 (19.998 in all), so the speed becomes 40 -
        // 19.998 - 1.0667, about 18.935.
        EXPECT_NEAR(a.vuzo.VerticalSpeed, 40 - 19.998f - G, 1e-4f);
        EXPECT_EQ(a.vuzo.JumpHold, 0);
        EXPECT_TRUE(a.vuzo.JumpReleased);
    }
    {
        Air a;
        a.play.Keys.Hold(Key::Jump);
        a.Steps(1);
        // Each airborne step uses one tick.
        for (int i = 1; i <= 6; ++i) {
            a.Steps(1);
            EXPECT_EQ(a.vuzo.JumpHold, 6 - i);
        }
        a.play.Keys.Release(Key::Jump);
        a.Steps(1);
        // By now the ticks are spent, so the release takes nothing more: one gravity step for each
        // of the six held steps and one for this step, 40 - 7 x 1.0667, about 32.53.
        EXPECT_NEAR(a.vuzo.VerticalSpeed, 40 - 7 * G, 1e-3f);
    }
    {
        // A second jump needs a release.
        Air a;
        a.play.Keys.Hold(Key::Jump);
        a.Steps(1);
        // He is put back on the floor with Jump still held, so the next three steps show that a
        // held key does not relaunch him.
        a.vuzo.Position = {25, 15, 0};
        a.vuzo.VerticalSpeed = 0;
        a.vuzo.OnGround = true;
        a.Steps(3);
        EXPECT_TRUE(a.vuzo.OnGround);
        EXPECT_EQ(a.vuzo.VerticalSpeed, 0);
        a.play.Keys.Release(Key::Jump);
        a.Steps(1);
        EXPECT_TRUE(a.vuzo.OnGround);
        a.play.Keys.Hold(Key::Jump);
        a.Steps(1);
        // A fresh press after the release launches at 40 again.
        EXPECT_EQ(a.vuzo.VerticalSpeed, 40);
    }
}

TEST(Vuzo, TheChuteOpensAndClosesByJumpFallSpeedAndWind) {
    struct Case {
        const char* name;
        float vertical;
        // open is the chute's state before the step; ready, wind and updraft set ChuteReady,
        // InWindZone and InUpdraft.
        bool open, jump, ready, wind, updraft;
        bool expectOpen;
        float expectSpeed;
    };
    // An open chute loses chuteLoss, 21.33/60 or about 0.3555, in place of G. When falling faster
    // than 8 it also gains pull, about 4.267, so -20 becomes about -16.09. A result past -8 is
    // held at -8, so -9 gives -8 and not -5.09.
    const float chuteLoss = 21.33f * VuzoVerticalDt, pull = 256 * VuzoVerticalDt;
    const Case cases[] = {
        {"opens falling faster than 16", -20, false, true, false, false, false, true, -20 - chuteLoss + pull},
        {"not at 15", -15, false, true, false, false, false, false, -15 - G},
        {"not without Jump", -20, false, false, false, false, false, false, -20 - G},
        {"after the apex with no fall speed", 0, false, true, true, false, false, true, -chuteLoss},
        {"not in a wind zone", -20, false, true, false, true, false, false, -20 - G},
        {"a wind zone closes it", -20, true, true, false, true, false, false, -20 - G},
        {"closes on release", -10, true, false, false, false, false, false, -10 - G},
        {"an updraft keeps it open", -10, true, false, false, false, true, true, -8},
        {"pulled back toward -8", -30, true, true, false, false, false, true, -30 - chuteLoss + pull},
        {"but not past it", -9, true, true, false, false, false, true, -8},
        {"slower than 8 it falls by its gravity", -5, true, true, false, false, false, true, -5 - chuteLoss},
    };
    for (const Case& c : cases) {
        Air a;
        a.Aloft(c.vertical);
        a.vuzo.ChuteOpen = c.open;
        a.vuzo.ChuteReady = c.ready;
        a.vuzo.InWindZone = c.wind;
        a.vuzo.InUpdraft = c.updraft;
        // An open chute always starts in the Chute state, matching how a chute opened in play
        // would look.
        if (c.open) a.vuzo.CurrentState = State::Chute;
        if (c.jump) a.play.Keys.Hold(Key::Jump);
        // Only the vertical update runs, with no movement and no landing, so the speed shows
        // exactly one step's change.
        a.vuzo.UpdateVertical(a.play.Input, {}, VuzoVerticalDt);
        EXPECT_EQ(a.vuzo.ChuteOpen, c.expectOpen) << c.name;
        EXPECT_NEAR(a.vuzo.VerticalSpeed, c.expectSpeed, 2e-3f) << c.name;
        // CHUTEOUT is expected only where the chute goes from closed to open in this step.
        EXPECT_EQ(a.Count("CHUTEOUT"), c.expectOpen && !c.open ? 1 : 0) << c.name;
        // Every case ends with InWindZone cleared, so a wind zone has to be set again before each
        // vertical update.
        EXPECT_FALSE(a.vuzo.InWindZone) << c.name;
    }
}

TEST(Vuzo, TheChuteSoundsOpenFlapFromFrameFourAndClose) {
    Air a;
    // Starting at 12 leaves room for 15 steps near -16 (about 4 units) without reaching the floor.
    a.Aloft(-20, 12);
    a.play.Keys.Hold(Key::Jump);
    a.Steps(1);
    EXPECT_EQ(a.vuzo.CurrentState, State::Chute);
    EXPECT_EQ(a.sounds, (std::vector<std::string>{"CHUTEOUT"}));
    a.Steps(12);
    ASSERT_EQ(a.sounds, (std::vector<std::string>{"CHUTEOUT", "CHUTEON"}));
    // The flapping loop starts when the animation reaches frame 4, not when the chute opens.
    EXPECT_EQ(a.soundFrames[1], 4);
    EXPECT_TRUE(a.mixer.IsPlaying("CHUTEON"));
    EXPECT_FALSE(a.vuzo.OnGround);
    // Letting go closes it in the air; the flapping stops with the closing sound.
    a.play.Keys.Release(Key::Jump);
    // Two steps are enough to close it, play CHUTEIN and stop the CHUTEON voice.
    a.Steps(2);
    EXPECT_FALSE(a.vuzo.ChuteOpen);
    EXPECT_EQ(a.sounds, (std::vector<std::string>{"CHUTEOUT", "CHUTEON", "CHUTEIN"}));
    EXPECT_FALSE(a.mixer.IsPlaying("CHUTEON"));
}

TEST(Vuzo, AnUpdraftLiftsOpensTheChuteAndLoopsTheFanOnce) {
    Air a;
    std::optional<float> lift = 12;
    std::vector<float> asked;
    // FanLift receives the speed after this step's gravity and the step length. A value it returns
    // becomes the vertical speed outright, and no value means no updraft.
    a.vuzo.FanLift = [&](float vertical, float dt) {
        asked.push_back(vertical);
        EXPECT_EQ(dt, VuzoVerticalDt);
        return lift;
    };
    // Starting 1 above the floor at a slow -3, the updraft catches him before any landing.
    a.Aloft(-3, 1);
    a.Steps(1);
    EXPECT_EQ(a.vuzo.VerticalSpeed, 12);
    EXPECT_TRUE(a.vuzo.ChuteOpen);
    EXPECT_TRUE(a.vuzo.InUpdraft);
    // The first query sees -3 - G, so gravity is applied before the lift is asked for.
    EXPECT_NEAR(asked.at(0), -3 - G, 1e-5f);
    lift = 60;
    a.Steps(3);
    EXPECT_EQ(a.vuzo.VerticalSpeed, 60);
    // Four steps in the updraft start FAN only once; FanVoice keeps its voice id so the loop can
    // be stopped later.
    EXPECT_EQ(a.Count("FAN"), 1);
    EXPECT_EQ(a.Count("CHUTEOUT"), 1);
    const std::int32_t voice = a.vuzo.FanVoice;
    ASSERT_NE(voice, 0);
    EXPECT_TRUE(a.mixer.IsVoicePlaying(voice));

    // Leaving it stops the loop and limits the rise to 40.
    lift.reset();
    a.Steps(1);
    // Leaving the updraft at 60 clamps the rise to 40.
    EXPECT_EQ(a.vuzo.VerticalSpeed, 40);
    EXPECT_FALSE(a.vuzo.InUpdraft);
    EXPECT_EQ(a.vuzo.FanVoice, 0);
    EXPECT_FALSE(a.mixer.IsVoicePlaying(voice));

    // Knocked down, the rise is kept.
    Air k;
    k.vuzo.FanLift = [](float, float) { return std::optional<float>(); };
    k.Aloft(60);
    // In the Knocked state the 60 upward loses only gravity, with no clamp to 40.
    k.vuzo.CurrentState = State::Knocked;
    k.vuzo.UpdateVertical(k.play.Input, {}, VuzoVerticalDt);
    EXPECT_NEAR(k.vuzo.VerticalSpeed, 60 - G, 1e-4f);

    // A dead man is not asked.
    Air d;
    int calls = 0;
    d.vuzo.FanLift = [&](float, float) { return ++calls, std::optional<float>(5); };
    // With Health at 0, FanLift is never called.
    d.vuzo.Health = 0;
    d.Aloft(-3);
    d.vuzo.UpdateVertical(d.play.Input, {}, VuzoVerticalDt);
    EXPECT_EQ(calls, 0);
}

TEST(Vuzo, ALiftThatIsNotANumberIsNoLift) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        Air a;
        // NaN and both infinities must count as no updraft, so no FAN sound plays and no
        // non-finite value reaches the speed or the height.
        a.vuzo.FanLift = [bad](float, float) { return std::optional<float>(bad); };
        a.Aloft(-3);
        a.Steps(3);
        EXPECT_TRUE(std::isfinite(a.vuzo.VerticalSpeed)) << bad;
        EXPECT_TRUE(std::isfinite(a.vuzo.Position.Z)) << bad;
        EXPECT_FALSE(a.vuzo.InUpdraft) << bad;
        EXPECT_EQ(a.Count("FAN"), 0) << bad;
    }
}

TEST(Vuzo, GlueDownhillFollowsAFloorThatFallsAway) {
    struct Case {
        const char* name;
        // normal is GroundNormal, and step is the horizontal move of the step that GlueDownhill is
        // given.
        Vector3 normal, step;
        float vertical;
        bool capped;
        float expected;
    };
    // Worked results from the table: a 0.5 step down the 0.6/0.8 slope adds -22.5, and a 3 step
    // adds -108, or -90 when capped. Moving uphill, a normal Z of 0.2, or already falling at -50
    // adds nothing beyond gravity. At -250 even gravity is not added.
    const Case cases[] = {
        {"flat floor: gravity only", {0, 0, 1}, {1, 0, 0}, 0, true, -G},
        {"downhill", {0.6f, 0, 0.8f}, {0.5f, 0, 0}, 0, true, -22.5f - G},
        {"a normal facing down counts turned up", {-0.6f, 0, -0.8f}, {0.5f, 0, 0}, 0, true, -22.5f - G},
        {"capped at 90", {0.6f, 0, 0.8f}, {3, 0, 0}, 0, true, -90 - G},
        {"uncapped", {0.6f, 0, 0.8f}, {3, 0, 0}, 0, false, -108 - G},
        {"uphill", {0.6f, 0, 0.8f}, {-0.5f, 0, 0}, 0, true, -G},
        {"too steep to glue", {0.98f, 0, 0.2f}, {0.5f, 0, 0}, 0, true, -G},
        {"already faster", {0.6f, 0, 0.8f}, {0.5f, 0, 0}, -50, true, -50 - G},
        {"falling at most 250", {0, 0, 1}, {0, 0, 0}, -250, true, -250},
    };
    for (const Case& c : cases) {
        Air a;
        a.vuzo.GroundNormal = c.normal;
        a.vuzo.VerticalSpeed = c.vertical;
        // The last argument chooses whether the downhill pull is capped at 90.
        a.vuzo.GlueDownhill(c.step, VuzoVerticalDt, c.capped);
        EXPECT_NEAR(a.vuzo.VerticalSpeed, c.expected, 1e-3f) << c.name;
    }
}

TEST(Vuzo, WalkingDownTheSlopeKeepsHimOnTheGround) {
    Air a;
    // rise is the slope's height per unit of Y, so the surface height at any Y is (Y - SlopeFoot)
    // x rise.
    const float rise = SyntheticGame::SlopeRise / (SyntheticGame::RoomSize - SyntheticGame::SlopeFoot);
    a.vuzo.Position = {20, 38, 8 * rise};
    a.vuzo.OnGround = false;
    a.vuzo.Yaw = -90; // facing the foot of the slope
    a.Steps(20);
    ASSERT_TRUE(a.vuzo.OnGround);
    // A normal Z between 0.8 and 0.9 shows he settled on the slope, not on the flat floor.
    EXPECT_GT(a.vuzo.GroundNormal.Z, 0.8f);
    EXPECT_LT(a.vuzo.GroundNormal.Z, 0.9f);
    // Running: the settling rule would undo the drop of a step shorter than 10.5 x dt.
    a.vuzo.ForwardSpeed = 20;
    a.play.Keys.Hold(Key::Forward);
    a.play.Keys.Hold(Key::Turbo);
    int steps = 0;
    while (a.vuzo.Position.Y > SyntheticGame::SlopeFoot + 1 && steps < 200) {
        a.Steps(1);
        ++steps;
        ASSERT_TRUE(a.vuzo.OnGround) << "step " << steps << " at y " << a.vuzo.Position.Y;
        // AirTime stays 0 on every step, so the glue holds him to the surface and he never drops a
        // short way and lands again.
        EXPECT_EQ(a.vuzo.AirTime, 0);
        // A 0.25 tolerance allows for the glue's lag against the true surface height.
        EXPECT_NEAR(a.vuzo.Position.Z, (a.vuzo.Position.Y - SyntheticGame::SlopeFoot) * rise, 0.25f);
    }
    // More than five steps shows the run really covered the slope.
    EXPECT_GT(steps, 5);
    EXPECT_EQ(a.vuzo.CurrentState, State::Run);
}

TEST(Vuzo, WalkingOffTheStepKeepsTheGroundStateForAShortDropThenFalls) {
    Air a;
    a.vuzo.Position = {5, 5, SyntheticGame::StepHeight};
    a.Steps(5);
    ASSERT_TRUE(a.vuzo.OnGround);
    EXPECT_NEAR(a.vuzo.Position.Z, SyntheticGame::StepHeight, 0.02f);
    a.play.Keys.Hold(Key::Forward);
    bool left = false, fell = false, ranInTheAir = false;
    for (int i = 0; i < 120 && !(fell && a.vuzo.OnGround); ++i) {
        a.Steps(1);
        if (!a.vuzo.OnGround) left = true;
        // Being airborne with AirTime above 0 while still in Run shows that a short drop keeps the
        // ground state.
        if (left && !fell && a.vuzo.CurrentState == State::Run && a.vuzo.AirTime > 0) ranInTheAir = true;
        if (a.vuzo.CurrentState == State::Fall && !fell) {
            fell = true;
            // Fall begins only after at least 0.15 s in the air.
            EXPECT_GE(a.vuzo.AirTime, 0.15f);
        }
    }
    EXPECT_TRUE(ranInTheAir);
    EXPECT_TRUE(fell);
    EXPECT_TRUE(a.vuzo.OnGround);
    EXPECT_NEAR(a.vuzo.Position.Z, 0, 0.05f);
    // Landing from the 6-unit step is a normal Land, not a crash.
    EXPECT_EQ(a.vuzo.CurrentState, State::Land);
}

TEST(Vuzo, LandingFasterThan100CrashesAndAShortSettlingMoveIsUndone) {
    struct Case {
        const char* name;
        float landing; // the speed at the landing, after the step's gravity
        State expected;
    };
    const Case cases[] = {{"at 101", -101, State::HardLand}, {"at 99", -99, State::Land}};
    for (const Case& c : cases) {
        Air a;
        // Adding G back means the step's gravity brings the speed to exactly the landing value.
        // From 1.5 up, one step at about 100 x dt, about 1.68, reaches the floor.
        a.Aloft(c.landing + G, 1.5f);
        // A crash landing must clear KnockDamage, so it starts nonzero.
        a.vuzo.KnockDamage = 3;
        a.Steps(1);
        // Comparing names makes a failure print readable states.
        EXPECT_EQ(Vuzo::StateName(a.vuzo.CurrentState), Vuzo::StateName(c.expected)) << c.name;
        EXPECT_TRUE(a.vuzo.OnGround) << c.name;
        EXPECT_EQ(a.vuzo.VerticalSpeed, 0) << c.name;
        EXPECT_NEAR(a.vuzo.Position.Z, 0, 0.05f) << c.name;
        if (c.expected == State::HardLand) {
            EXPECT_EQ(a.vuzo.KnockDamage, 0) << c.name;
        }
    }
    {
        // A ride's landing never crashes.
        Air a;
        a.Aloft(-150, 1.5f);
        // Any RideDriver marks a ride: landing at -150 keeps Fall and does not crash.
        a.vuzo.RideDriver = [](Qel::Engine::Input&, float) {};
        a.vuzo.Fall(VuzoVerticalDt);
        EXPECT_TRUE(a.vuzo.OnGround);
        EXPECT_EQ(a.vuzo.CurrentState, State::Fall);
    }
    {
        // Settling from 0.1 above the floor is undone: he stays where he was, on the ground.
        Air a;
        a.Aloft(-8, 0.1f);
        a.vuzo.Fall(VuzoVerticalDt);
        EXPECT_TRUE(a.vuzo.OnGround);
        // The equality is exact: the height is put back unchanged and not recomputed.
        EXPECT_EQ(a.vuzo.Position.Z, 0.1f);
        EXPECT_EQ(a.vuzo.VerticalSpeed, 0);
        EXPECT_EQ(a.vuzo.GroundNormal, (Vector3{0, 0, 1}));
    }
    {
        // From 0.3 the move is long enough to stand.
        Air a;
        a.Aloft(-20, 0.3f);
        a.vuzo.Fall(VuzoVerticalDt);
        EXPECT_TRUE(a.vuzo.OnGround);
        EXPECT_NEAR(a.vuzo.Position.Z, 0, 0.05f);
    }
}

TEST(Vuzo, TheCrashLandingHoldsAtFrameFourInTheAirAndEndsStill) {
    Air a;
    a.Aloft(-20, 6);
    a.vuzo.CurrentState = State::HardLand;
    a.vuzo.StateTime = 0;
    // 3.9 advances to 4, and while airborne the frame holds at 4.
    a.vuzo.Frame = 3.9f;
    a.Steps(1);
    EXPECT_EQ(a.vuzo.Frame, 4);
    EXPECT_FALSE(a.vuzo.OnGround);
    int steps = 0;
    while (!a.vuzo.OnGround && steps++ < 120) {
        a.Steps(1);
        if (!a.vuzo.OnGround) {
            EXPECT_EQ(a.vuzo.Frame, 4);
        }
    }
    ASSERT_TRUE(a.vuzo.OnGround);
    EXPECT_EQ(a.vuzo.CurrentState, State::HardLand);
    // On the ground it plays on at 15 frames per second to its end.
    const float frame = a.vuzo.Frame;
    a.Steps(1);
    // On the ground 15 frames per second gives 15 x 1/60 = 0.25 per step.
    EXPECT_NEAR(a.vuzo.Frame, frame + 0.25f, 1e-5f);
    a.Steps(200);
    EXPECT_EQ(a.vuzo.CurrentState, State::Still);

    // With the chute open it does not hold.
    Air c;
    c.Aloft(-20, 6);
    c.vuzo.CurrentState = State::HardLand;
    c.vuzo.Frame = 3.9f;
    c.vuzo.ChuteOpen = true;
    c.Steps(2);
    // With the chute open there is no hold: 3.9 + 2 x 0.25 = 4.4.
    EXPECT_FLOAT_EQ(c.vuzo.Frame, 4.4f);
}

TEST(Vuzo, APlatformHoldsHimOnItsTopAndNamesItsOwner) {
    Air a;
    QelObject box;
    std::vector<Solid> solids(1);
    // The box's top at 2 spans X 20 to 30 and Y 10 to 20, right under his (25, 15).
    solids[0].Box = {{20, 10, 0}, {30, 20, 2}};
    solids[0].Owner = &box;
    solids[0].Footing = Footing::Platform;
    // Every query gets this one solid, whatever box it asks about.
    a.vuzo.SolidsWithin = [&](const Qel::Formats::Box&) { return std::span<const Solid>(solids); };
    // A landing long enough to stand: he is set on the surface, which the move cleared.
    a.Aloft(-30, 2.5f);
    a.Steps(1);
    EXPECT_TRUE(a.vuzo.OnGround);
    EXPECT_EQ(a.vuzo.Position.Z, 2);
    EXPECT_EQ(a.vuzo.StandingOn, &box);
    EXPECT_EQ(a.vuzo.GroundNormal, (Vector3{0, 0, 1}));
    // Standing there he stays.
    a.Steps(30);
    EXPECT_TRUE(a.vuzo.OnGround);
    EXPECT_EQ(a.vuzo.Position.Z, 2);
    EXPECT_EQ(a.vuzo.StandingOn, &box);
    // Rising, the platform is not searched.
    a.vuzo.VerticalSpeed = 10;
    a.vuzo.OnGround = false;
    // FallMove while rising skips the platform search and clears StandingOn.
    a.vuzo.FallMove(VuzoVerticalDt);
    EXPECT_EQ(a.vuzo.StandingOn, nullptr);
    EXPECT_GT(a.vuzo.Position.Z, 2);
}

TEST(Vuzo, AStandableObjectCarriesHimUntilItNoLongerCan) {
    Air a;
    QelObject carrier;
    std::vector<Solid> solids(1);
    solids[0].Box = {{20, 10, 0}, {30, 20, 2}};
    solids[0].Owner = &carrier;
    solids[0].Footing = Footing::Platform;
    a.vuzo.SolidsWithin = [&](const Qel::Formats::Box&) { return std::span<const Solid>(solids); };
    std::optional<Vector3> at = Vector3{25, 15, 2};
    // KeeperAt gives the carrier's standing place, or no value once it can no longer carry him.
    a.vuzo.KeeperAt = [&](const QelObject& o) {
        EXPECT_EQ(&o, &carrier);
        return at;
    };
    a.Aloft(-30, 2.5f);
    a.Steps(1);
    ASSERT_EQ(a.vuzo.Keeper, &carrier);
    // He landed exactly at the carrier's place, so the offset is 0.
    EXPECT_EQ(a.vuzo.KeeperOffset, 0);

    // He cannot walk, but he turns, and he is carried.
    a.play.Keys.Hold(Key::Forward);
    a.play.Keys.Hold(Key::TurnLeft);
    for (int i = 0; i < 10; ++i) {
        *at += Vector3{0.2f, 0.1f, 0.05f};
        a.Steps(1);
    }
    // Forward is held, yet ForwardSpeed stays 0, while TurnLeft still turns him.
    EXPECT_EQ(a.vuzo.ForwardSpeed, 0);
    EXPECT_GT(a.vuzo.Yaw, 5);
    EXPECT_NEAR(a.vuzo.Position.X, at->X, 1e-5f);
    EXPECT_NEAR(a.vuzo.Position.Y, at->Y, 1e-5f);
    EXPECT_NEAR(a.vuzo.Position.Z, at->Z, 1e-5f);
    EXPECT_TRUE(a.vuzo.OnGround);
    EXPECT_EQ(a.vuzo.StandingOn, &carrier);

    // He jumps off it.
    a.play.Keys.ReleaseAll();
    a.play.Keys.Hold(Key::Jump);
    a.Steps(1);
    EXPECT_EQ(a.vuzo.VerticalSpeed, 40);
    // The jump launches from the carrier's height at 40.
    EXPECT_GT(a.vuzo.Position.Z, at->Z);
    EXPECT_FALSE(a.vuzo.OnGround);

    // Once it gives no place (dead, or no longer standable) it lets go.
    at.reset();
    // A single step with no place is enough for Keeper to be cleared.
    a.Steps(1);
    EXPECT_EQ(a.vuzo.Keeper, nullptr);
}

TEST(Vuzo, AHeadBumpStopsTheRise) {
    Air a;
    a.play.Keys.Hold(Key::Jump);
    bool bumped = false;
    for (int i = 0; i < 60 && !bumped; ++i) {
        const float before = a.vuzo.VerticalSpeed;
        a.Steps(1);
        // A bump is a positive speed that falls to exactly 0 while he is still airborne.
        bumped = before > 0 && a.vuzo.VerticalSpeed == 0 && !a.vuzo.OnGround;
    }
    ASSERT_TRUE(bumped);
    // The small box's top (5.01 above his feet) is at the ceiling.
    EXPECT_NEAR(a.vuzo.Position.Z + 5.01f, SyntheticGame::RoomHeight, 0.1f);
}

TEST(Vuzo, ABoxSunkIntoTheFloorClimbsOutUnlessTooDeepOrRiding) {
    struct Case {
        const char* name;
        float depth;
        bool riding;
        bool out;
    };
    const Case cases[] = {{"1 unit", 1, false, true}, {"3 units", 3, false, false}, {"riding", 1, true, false}};
    for (const Case& c : cases) {
        Air a;
        // A negative height buries his feet that far under the floor at 0.
        a.Aloft(-1, -c.depth);
        if (c.riding) a.vuzo.RideDriver = [](Qel::Engine::Input&, float) {};
        a.vuzo.Fall(VuzoVerticalDt);
        // Sunk 1 unit he is lifted to the floor, while sunk 3 units or riding he stays within 0.1
        // of where he was.
        if (c.out)
            EXPECT_NEAR(a.vuzo.Position.Z, 0, 0.05f) << c.name;
        else
            EXPECT_LT(a.vuzo.Position.Z, -c.depth + 0.1f) << c.name;
    }
}

TEST(Vuzo, Falling50BelowTheLevelsBottomKillsUnlessGod) {
    struct Case {
        const char* name;
        float z;
        std::int32_t god;
        bool dies;
    };
    const Case cases[] = {{"49.9 below", -49.9f, 0, false}, {"50 below", -50, 0, true}, {"God", -60, 1, false}};
    for (const Case& c : cases) {
        Air a;
        const std::string room = "ROOM1";
        // The room named here is the only one passed to SetSolid.
        a.play.Space.SetSolid(std::span(&room, 1));
        // With the floor at 0, -49.9 falls just short of the 50-unit limit and -50 lands exactly
        // on it, so the limit counts the boundary as a death.
        a.Aloft(0, c.z);
        // Any nonzero God value prevents the death, even at -60.
        a.vuzo.God = c.god;
        a.vuzo.Fall(VuzoVerticalDt);
        // Health starts at 100 and drops straight to 0 on death.
        EXPECT_EQ(a.vuzo.Health, c.dies ? 0 : 100) << c.name;
        if (c.dies) {
            // A death also sets him on the ground with zero vertical speed.
            EXPECT_TRUE(a.vuzo.OnGround) << c.name;
            EXPECT_EQ(a.vuzo.VerticalSpeed, 0) << c.name;
        }
    }
}

} // namespace
