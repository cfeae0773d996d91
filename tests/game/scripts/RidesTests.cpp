// The rides on the play layout (ROOM1: x and y 0 to 40, floor at z 0, a slope rising from y 30
// to the north wall): mounting by touch, the walker's sound, alarm and jump-off, the rides
// following the player character, and the rides that end.
#include "game/scripts/Rides.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/audio/SoundMixer.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/OpcodeLevel.h"
#include "tests/game/scripts/RideLevel.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Player::Vuzo;
using Game::Scripts::Rides;
using Game::Scripts::ScriptRuntime;
using Mix = Game::Audio::SoundMixer;
using Tests::RideLevel;
using Launch = RideLevel::Launch;
// One tick of the fixture, a thirtieth of a second, for full runtime updates.
constexpr float RidesStep = RideLevel::Step;

// Mounting puts the player at the walker's position and yaw (30, from Add), sets ride kind 1,
// hides him and zeroes his forward speed. The walker is also marked to change arenas with him.
TEST(Rides, AWalkerMountsOnlyFromTheGroundAndNotWhileFiring) {
    RideLevel t;
    QelObject& walker = t.Add("xd"); // type names compare in upper case
    t.v().OnGround = false;
    t.Touch(walker);
    EXPECT_EQ(t.r->Rides.Ridden(), nullptr) << "touched in the air";

    t.v().OnGround = true;
    t.v().Firing = true;
    t.Touch(walker);
    EXPECT_EQ(t.r->Rides.Ridden(), nullptr) << "touched while firing";

    t.v().Firing = false;
    // A nonzero speed before mounting makes the zeroing on mount visible.
    t.v().ForwardSpeed = 12;
    t.Touch(walker);
    ASSERT_EQ(t.r->Rides.Ridden(), &walker);
    EXPECT_EQ(t.v().Position, walker.Position);
    EXPECT_EQ(t.v().Yaw, 30);
    EXPECT_EQ(t.v().RideKind, 1);
    EXPECT_FALSE(t.v().Visible);
    EXPECT_EQ(t.v().ForwardSpeed, 0);
    EXPECT_NE(walker.Flags & QelObject::FlagChangesArena, 0);
    EXPECT_TRUE(t.r->Rides.TakesHits());
    EXPECT_FALSE(t.v().RideDriver) << "a walker moves with his own walking";
}

TEST(Rides, OnlyLiveRideableObjectsOfARideTypeMount) {
    struct Case {
        std::string type;
        std::int32_t flags;
        bool dead;
        bool mounts;
    };
    // XD2, XE, x_strike and XSNOWB mount. XD without the rideable flag, a dead XD and the non-ride
    // type XA do not.
    const std::vector<Case> cases{
        {"XD2", Rides::FlagRideable, false, true},   {"XE", Rides::FlagRideable, false, true},
        {"x_strike", Rides::FlagRideable, false, true}, {"XSNOWB", Rides::FlagRideable, false, true},
        {"XD", 0, false, false},                     {"XD", Rides::FlagRideable, true, false},
        {"XA", Rides::FlagRideable, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh level, so no earlier mount can carry over.
        RideLevel t;
        QelObject& o = t.Add(c.type, {24, 20, 0}, c.flags);
        o.Dead = c.dead;
        t.Touch(o);
        EXPECT_EQ(t.r->Rides.Ridden() == &o, c.mounts) << c.type;
    }
}

TEST(Rides, TheFirstRideableObjectTouchedIsMountedAndAWalkerInTheAirIsPassedOver) {
    RideLevel t;
    QelObject& walker = t.Add("XD");
    QelObject& bomber = t.Add("XE");
    t.v().OnGround = false;
    // Both objects are touched in one move while he is in the air. The walker is skipped because
    // it needs the ground, but the bomber has no such rule and mounts. A bomber ride makes the
    // player the driver.
    t.v().Touched = {&walker, &bomber};
    t.r->Rides.Update();
    EXPECT_EQ(t.r->Rides.Ridden(), &bomber);
    ASSERT_TRUE(t.r->Rides.Bomber);
    EXPECT_TRUE(t.v().RideDriver);
    EXPECT_FALSE(t.v().Visible);
    EXPECT_TRUE(t.r->Rides.TakesHits());
}

TEST(Rides, ClearingTheRideableFlagEndsTheWalkerRideWithAJumpOff) {
    RideLevel t;
    QelObject& walker = t.Add("XD");
    t.Touch(walker);
    ASSERT_EQ(t.r->Rides.Ridden(), &walker);
    walker.Flags &= ~Rides::FlagRideable;
    // The full runtime tick, not just Rides, notices the cleared flag. Ending a walker ride
    // launches a run jump with vertical speed 40 and forward speed 20.001, from state time and
    // frame 0.
    t.r->Update(RidesStep);
    EXPECT_EQ(t.r->Rides.Ridden(), nullptr);
    EXPECT_EQ(t.v().RideKind, 0);
    EXPECT_TRUE(t.v().Visible);
    EXPECT_EQ(t.v().VerticalSpeed, 40);
    EXPECT_EQ(t.v().ForwardSpeed, 20.001f);
    EXPECT_FALSE(t.v().OnGround);
    EXPECT_EQ(t.v().CurrentState, Vuzo::State::RunJump);
    EXPECT_EQ(t.v().StateTime, 0);
    EXPECT_EQ(t.v().Frame, 0);

    // A run jump already under way goes on.
    walker.Flags |= Rides::FlagRideable;
    t.v().OnGround = true;
    t.Touch(walker);
    ASSERT_EQ(t.r->Rides.Ridden(), &walker);
    t.v().CurrentState = Vuzo::State::RunJump;
    t.v().StateTime = 0.3f;
    t.v().Frame = 4;
    walker.Dead = true;
    // A dead walker also ends the ride. Because a run jump is already under way, its state time
    // and frame are kept rather than reset.
    t.r->Rides.Update();
    EXPECT_EQ(t.r->Rides.Ridden(), nullptr);
    EXPECT_EQ(t.v().StateTime, 0.3f);
    EXPECT_EQ(t.v().Frame, 4);
}

TEST(Rides, AWalkerDestroyedUnderThePlayerHurtsHimAndALostBoardDoesNot) {
    // Each difficulty scales the 50 points of damage separately, taken from full health 100.
    for (const Game::Flow::Difficulty difficulty : {Game::Flow::Difficulty::Easy, Game::Flow::Difficulty::Hard}) {
        RideLevel t;
        t.v().Inventory.Difficulty = difficulty;
        QelObject& walker = t.Add("XD");
        t.Touch(walker);
        t.r->Remove(walker);
        EXPECT_EQ(t.r->Rides.Ridden(), nullptr);
        EXPECT_EQ(t.v().RideKind, 0);
        EXPECT_EQ(t.v().Health, 100 - Vuzo::Scaled(50, difficulty));
    }
    RideLevel t;
    QelObject& board = t.Add("XSNOWB");
    t.Touch(board);
    ASSERT_TRUE(t.r->Rides.Board);
    // Removing the board ends the ride with no damage, and clears the board and driver state.
    t.r->Remove(board);
    EXPECT_EQ(t.r->Rides.Ridden(), nullptr);
    EXPECT_FALSE(t.r->Rides.Board);
    EXPECT_FALSE(t.v().RideDriver);
    EXPECT_EQ(t.v().Health, 100);
    // Removing an object that is not ridden changes nothing.
    QelObject& other = t.Add("XD");
    t.Touch(other);
    // The extra XA has position {} and flags 0; removing it must leave the walker ride in place.
    t.r->Remove(t.Add("XA", {}, 0));
    EXPECT_EQ(t.r->Rides.Ridden(), &other);
}

TEST(Rides, HitsOnAWalkerRideDamageTheWalker) {
    RideLevel t;
    QelObject& walker = t.Add("XD");
    t.Touch(walker);
    // While on a walker, the 30 points go to the walker (100 to 70) and the player keeps all his
    // health.
    t.r->HurtVuzo(30);
    EXPECT_EQ(walker.Health, 70);
    EXPECT_EQ(t.v().Health, 100);
}

TEST(Rides, TheWalkerSoundRunsWhileMovingAndRestartsWhenItEnds) {
    RideLevel t;
    QelObject& walker = t.Add("XD");
    t.Touch(walker);
    Mix& mixer = t.play.Play.Mixer;
    t.v().WalkerMoving = true;
    // A moving walker with no voice yet launches DUMMY as a new, unplaced sound.
    t.r->Rides.Update();
    ASSERT_EQ(t.Count("DUMMY"), 1u);
    EXPECT_EQ(t.launched.back().Start, Mix::Start::New);
    EXPECT_EQ(t.launched.back().Place, Mix::Place::None);

    // A voice that plays is kept and set to the walker's volume.
    const std::int32_t voice = mixer.Launch("HUM", Mix::Start::New, Mix::Place::None, {}, nullptr, nullptr,
                                            Mix::Repeat::Loop, 0);
    ASSERT_NE(voice, 0);
    // A looping HUM voice is handed to Rides as the walker's voice. While it plays, Update
    // launches nothing and sets its volume to 8192.
    t.r->Rides.WalkerVoice = voice;
    t.launched.clear();
    t.r->Rides.Update();
    EXPECT_EQ(t.Count("DUMMY"), 0u);
    ASSERT_NE(mixer.VoiceOf(voice), nullptr);
    EXPECT_EQ(mixer.VoiceOf(voice)->Volume, 8192);

    // Once it ended, the next tick starts it again.
    mixer.StopVoice(voice);
    // The launch list was cleared above, so a count of 1 means exactly one relaunch after the
    // voice stopped.
    t.r->Rides.Update();
    EXPECT_EQ(t.Count("DUMMY"), 1u);

    // Standing still stops it.
    const std::int32_t again = mixer.Launch("HUM", Mix::Start::New, Mix::Place::None, {}, nullptr, nullptr,
                                            Mix::Repeat::Loop, 0);
    t.r->Rides.WalkerVoice = again;
    t.v().WalkerMoving = false;
    // When he stands still, the voice is stopped and the stored handle reset to 0.
    t.r->Rides.Update();
    EXPECT_EQ(t.r->Rides.WalkerVoice, 0);
    EXPECT_FALSE(mixer.IsVoicePlaying(again));
}

TEST(Rides, TheWalkerFollowsThePlayerAndItsAnimationHoldsWhileHeStands) {
    RideLevel t;
    QelObject& walker = t.Add("XD");
    t.Touch(walker);
    t.v().Position = {21, 22, 0};
    t.v().Yaw = -90;
    // The walker takes the player's position, and his yaw wraps from -90 to 270. Its animation
    // rate stays 0 while he neither moves nor turns.
    t.r->Update(RidesStep);
    EXPECT_EQ(walker.Position, (Vector3{21, 22, 0}));
    EXPECT_EQ(walker.Yaw, 270) << "wrapped to 0..360";
    EXPECT_EQ(walker.AnimationRate, 0);
    t.v().ForwardSpeed = 5;
    t.r->Update(RidesStep);
    EXPECT_EQ(walker.AnimationRate, 30);
    t.v().ForwardSpeed = 0;
    // Turning on the spot counts as moving for the animation, just as forward speed does.
    t.v().TurnRate = 40;
    t.r->Update(RidesStep);
    EXPECT_EQ(walker.AnimationRate, 30);

    // Follow alone, between the ticks.
    t.v().Position = {18, 19, 0};
    t.v().Yaw = 400;
    t.r->Rides.Follow();
    EXPECT_EQ(walker.Position, (Vector3{18, 19, 0}));
    // 400 wraps to 40; float wrapping needs a tolerance.
    EXPECT_NEAR(walker.Yaw, 40, 1e-4f);
}

TEST(Rides, TheWalkerFiresWithTheAlarmAndStopsWhenReleased) {
    RideLevel t;
    QelObject& walker = t.Add("XD");
    t.Touch(walker);
    t.v().WalkerFiring = true;
    // Firing sets the walker's firing flag, starts the alarm count and launches ALERT once,
    // unplaced.
    t.r->Update(RidesStep);
    EXPECT_NE(walker.Flags & Rides::FlagWalkerFiring, 0);
    EXPECT_GT(t.r->AlarmTicks, 0);
    ASSERT_GT(t.Count("ALERT"), 0u);
    for (const Launch& l : t.launched)
        if (l.Name == "ALERT") {
            EXPECT_EQ(l.Start, Mix::Start::Once);
            EXPECT_EQ(l.Place, Mix::Place::None);
        }
    t.r->Rides.Update();
    // While firing continues, each Rides update holds the alarm at 10 ticks. Releasing the button
    // clears both the flag and the count.
    EXPECT_EQ(t.r->AlarmTicks, 10);
    t.v().WalkerFiring = false;
    t.r->Rides.Update();
    EXPECT_EQ(walker.Flags & Rides::FlagWalkerFiring, 0);
    EXPECT_EQ(t.r->AlarmTicks, 0);
}

TEST(Rides, APlayerOnABomberTakesItsPlaceAndGetsOffThroughTheDismount) {
    RideLevel t;
    QelObject& bomber = t.Add("XE", {10, 12, 14});
    bomber.Yaw = 123;
    bomber.Flags |= QelObject::FlagNotSolid;
    t.Touch(bomber);
    ASSERT_TRUE(t.r->Rides.Bomber);
    // For a bomber, Follow works the other way: the player takes the bomber's position and yaw.
    t.r->Rides.Follow();
    EXPECT_EQ(t.v().Position, (Vector3{10, 12, 14}));
    EXPECT_EQ(t.v().Yaw, 123);
    bomber.Flags &= ~Rides::FlagRideable;
    t.r->Rides.Update();
    EXPECT_EQ(t.r->Rides.Ridden(), nullptr);
    EXPECT_FALSE(t.r->Rides.Bomber);
    EXPECT_FALSE(t.v().RideDriver);
    EXPECT_TRUE(t.v().Visible);
    // The bomber's not-solid flag, set before mounting, is cleared on the way off.
    EXPECT_EQ(bomber.Flags & QelObject::FlagNotSolid, 0);
}

TEST(Rides, ARideCannotBeSnapshotted) {
    RideLevel t;
    const bool before = t.r->CanSnapshot();
    QelObject& walker = t.Add("XD");
    t.Touch(walker);
    EXPECT_FALSE(t.r->CanSnapshot());
    t.r->Rides.Dismount();
    // The result is compared with the state before mounting rather than with true, since a level
    // with no ride need not allow snapshots.
    EXPECT_EQ(t.r->CanSnapshot(), before);
}

TEST(Rides, TheScriptsTestOfTheRiddenObjectBranchesOnlyWhileItIsRidden) {
    Tests::OpcodeLevel l;
    using Label = Tests::OpcodeLevel::Label;
    const Label target = l.Code.NewLabel();
    const Label test = l.Code.Here();
    // Opcode 171 takes a jump target. It branches only when the executing object is the ridden
    // one, and otherwise falls through to the next instruction.
    l.Code.Op(171).Goto(target);
    l.Code.Bind(target);
    l.Code.Op(0);
    ScriptRuntime& r = l.Start();
    QelObject& board = l.Add({20, 20, 0}, 0, "XSNOWB");
    QelObject& other = l.Add({24, 20, 0});
    EXPECT_EQ(l.Execute(board, test), l.At(test).Next) << "no ride";
    // Mounting the board directly, without a touch, is enough for the test to branch.
    r.Rides.MountBoard(board);
    EXPECT_EQ(l.Execute(board, test), l.Offset(target));
    EXPECT_EQ(l.Execute(other, test), l.At(test).Next);
    r.Rides.Dismount();
    EXPECT_EQ(l.Execute(board, test), l.At(test).Next) << "after the dismount";
}
