// The snowboard ride on the play layout's ROOM1: its speed, steering, jumps, sounds, pitch,
// poses, the path it follows, what it rams, and getting off.
#include "game/scripts/Snowboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/game/scripts/RideLevel.h"

using namespace Qel;
using Engine::Key;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Player::Vuzo;
using Game::Scripts::Rides;
using Game::Scripts::Snowboard;
using Mix = Game::Audio::SoundMixer;
using Tests::RideLevel;
constexpr float SnowboardStep = RideLevel::Step;

namespace {

// A player character riding a board on ROOM1's floor.
struct BoardRide : RideLevel {
    QelObject* board = nullptr;
    explicit BoardRide(Vector3 at = {20, 20, 0}, float yaw = 0) {
        v().Position = at;
        board = &Add("XSNOWB", at);
        board->Yaw = yaw;
        v().Yaw = yaw;
        Touch(*board);
    }
    Snowboard& b() { return *r->Rides.Board; }
    void Ride(int steps) {
        for (int i = 0; i < steps; ++i) v().Update(input(), SnowboardStep);
    }
    // A path of two keys whose tangents are the chord, so that it runs straight from a to b
    // over the frames.
    std::int32_t AddPath(Vector3 a, Vector3 b, std::int32_t frames, std::uint32_t count = 2) {
        const std::int32_t at = play.CodeBase();
        Tests::ByteWriter w;
        w.U32(count);
        const Vector3 chord = b - a;
        for (const auto& [frame, p] : {std::pair{0, a}, std::pair{frames, b}}) {
            w.S32(frame);
            for (const Vector3& q : {p, chord, chord}) w.F32(q.X).F32(q.Y).F32(q.Z);
        }
        play.Append(w.Take());
        return at;
    }
};

} // namespace

TEST(Snowboard, MountingMakesTheBoardTheDriverWithItsStartingValues) {
    BoardRide t({20, 20, 0}, 75);
    QelObject& board = *t.board;
    ASSERT_EQ(t.r->Rides.Ridden(), &board);
    EXPECT_TRUE(t.v().RideDriver);
    EXPECT_FALSE(t.r->Rides.TakesHits());
    EXPECT_NE(board.Flags & QelObject::FlagChangesArena, 0);
    EXPECT_NE(board.Flags & QelObject::FlagNotSolid2, 0);
    const Snowboard& b = t.b();
    EXPECT_EQ(b.Heading, 75);
    EXPECT_EQ(b.PathYaw, 75);
    EXPECT_EQ(b.Speed, 0);
    EXPECT_EQ(b.Carve, 0);
    EXPECT_EQ(b.Mode, 0);
    EXPECT_TRUE(b.OnGround);

    // The board holds only the current arena solid.
    t.r->SecondArena = "HALL1";
    t.r->SecondActive = true;
    t.r->UpdateArenas();
    EXPECT_EQ(t.r->SolidArenas(), (std::vector<std::string>{"ROOM1"}));
    t.r->Rides.Dismount();
    EXPECT_EQ(t.r->SolidArenas(), (std::vector<std::string>{"ROOM1", "HALL1"}));
}

TEST(Snowboard, SpeedsStayWithinTheirLimits) {
    struct Case {
        float speed, axis;
        float expected;
    };
    const std::vector<Case> accelerate{
        {0, 0, 0.05f},        {1.48f, 0, 1.5f},          {2, 0, 2 - 0.0027778f}, {1.5f, 0, 1.5f},
        {2.48f, 1, 2.5f},     {2.6f, 1, 2.6f},           {1.18f, -1, 1.16667f},  {1, -1, 1},
        {2, -1, 2 - 0.05f},
    };
    for (const Case& c : accelerate)
        EXPECT_FLOAT_EQ(Snowboard::Accelerate(c.speed, c.axis, 1), c.expected) << c.speed << " " << c.axis;
    // Pitch 330 is nose down (downhill), 30 nose up.
    const float down = std::sin(Engine::Radians(330.0f)) * -0.066667f;
    const std::vector<Case> slope{
        {2, 330, 2 + down},  {2.66f, 330, 2.66667f}, {2.7f, 330, 2.7f}, {1.2f, 30, 1.16667f},
        {1, 30, 1},          {2, 0, 2},
    };
    for (const Case& c : slope)
        EXPECT_FLOAT_EQ(Snowboard::SlopeSpeed(c.speed, c.axis, 1), c.expected) << c.speed << " " << c.axis;

    // Ridden on the flat floor (into the south wall): up to 1.5 by itself, 2.5 with Forward,
    // braked to 1.16667.
    BoardRide t({20, 20, 0}, 270);
    t.Ride(40);
    EXPECT_FLOAT_EQ(t.b().Speed, 1.5f);
    t.play.Play.Keys.Hold(Key::Forward);
    t.Ride(25);
    EXPECT_FLOAT_EQ(t.b().Speed, 2.5f);
    t.play.Play.Keys.Release(Key::Forward);
    t.play.Play.Keys.Hold(Key::Back);
    t.Ride(40);
    EXPECT_FLOAT_EQ(t.b().Speed, 1.16667f);
}

TEST(Snowboard, ALockedBoardIgnoresSteeringAndJumpButTheGunStillFires) {
    BoardRide t({20, 20, 0}, 270);
    t.board->Flags |= Snowboard::FlagLocked;
    for (const Key k : {Key::TurnRight, Key::Back, Key::Jump, Key::Fire}) t.play.Play.Keys.Hold(k);
    t.Ride(40);
    EXPECT_NEAR(t.b().Speed, 2.0f, 1e-4f) << "accelerates as with Forward";
    EXPECT_EQ(t.b().Carve, 0);
    EXPECT_EQ(t.b().Mode, 0);
    EXPECT_EQ(t.b().JumpTimer, 0);
    EXPECT_TRUE(t.v().Firing);
}

TEST(Snowboard, SteeringBuildsUpOnTheGroundAndStraightensAgainstTheCarve) {
    float time = 0;
    // Against the present carve: straight at once, and the build-up goes on.
    EXPECT_EQ(Snowboard::Steer(10, 4, true, time, 1), 0);
    EXPECT_EQ(Snowboard::Steer(-10, -4, true, time, 1), 0);
    EXPECT_EQ(time, 2);
    // No input: back toward straight by 3 a tick, and the build-up starts again.
    EXPECT_EQ(Snowboard::Steer(10, 0, true, time, 1), 7);
    EXPECT_EQ(time, 0);
    // In the air a new input acts fully at once.
    EXPECT_EQ(Snowboard::Steer(0, 4, false, time, 1), -4);
    // On the ground it builds up over 15 ticks, then acts fully.
    time = 0;
    float carve = 0;
    std::vector<float> steps;
    for (int i = 0; i < 16; ++i) {
        const float before = carve;
        carve = Snowboard::Steer(carve, -1, true, time, 1);
        steps.push_back(carve - before);
    }
    EXPECT_NEAR(steps[0], 2.0f / 30, 1e-5f);
    EXPECT_NEAR(steps[13], 28.0f / 30, 1e-5f);
    EXPECT_NEAR(steps[14], 1, 1e-5f);
    EXPECT_NEAR(steps[15], 1, 1e-5f);
    EXPECT_EQ(Snowboard::Steer(29, -4, false, time, 1), 30) << "within 30";

    // The input: the mouse clamped to 16 either way, else the keys (strafe on a tie).
    Engine::Input input;
    input.Look.X = 1000;
    EXPECT_EQ(Snowboard::TurnInput(input, 1), 16);
    input.Look.X = -1000;
    EXPECT_EQ(Snowboard::TurnInput(input, 1), -16);
    input.Look.X = 20;
    EXPECT_EQ(Snowboard::TurnInput(input, 1), 4);
    EXPECT_EQ(Snowboard::TurnInput(input, 0), 0) << "no mouse steering in a step of no time";
    input.Look.X = 0;
    input.TestHeld.insert(Key::TurnRight);
    EXPECT_EQ(Snowboard::TurnInput(input, 1), 4);
    input.TestHeld.insert(Key::StrafeLeft);
    EXPECT_EQ(Snowboard::TurnInput(input, 1), -4);
}

TEST(Snowboard, JumpsAtTheTouchOfGroundOncePerPress) {
    BoardRide t;
    Snowboard& b = t.b();
    Engine::Input& input = t.input();
    t.play.Play.Keys.Hold(Key::Jump);
    // Pressed 12 ticks before the ground: jumps at the touch.
    b.OnGround = false;
    for (int i = 0; i < 12; ++i) b.Jump(input, true, 1);
    b.OnGround = true;
    const float z = t.v().Position.Z;
    b.Jump(input, true, 1);
    EXPECT_EQ(t.v().VerticalSpeed, 28.5f);
    EXPECT_EQ(t.v().Position.Z, z + 1);
    EXPECT_FALSE(t.v().OnGround);
    EXPECT_FALSE(b.OnGround);
    EXPECT_EQ(b.Mode, 1);
    // Held on: no second jump.
    t.v().VerticalSpeed = 0;
    b.OnGround = true;
    b.Jump(input, true, 1);
    EXPECT_EQ(t.v().VerticalSpeed, 0);
    // Released and pressed again: jumps.
    t.play.Play.Keys.Release(Key::Jump);
    b.Jump(input, true, 1);
    EXPECT_EQ(b.JumpTimer, 0);
    t.play.Play.Keys.Hold(Key::Jump);
    b.Jump(input, true, 1);
    EXPECT_EQ(t.v().VerticalSpeed, 28.5f);

    // Pressed 13 ticks before the ground: too early.
    t.v().VerticalSpeed = 0;
    t.play.Play.Keys.Release(Key::Jump);
    b.Jump(input, true, 1);
    t.play.Play.Keys.Hold(Key::Jump);
    b.OnGround = false;
    for (int i = 0; i < 13; ++i) b.Jump(input, true, 1);
    b.OnGround = true;
    b.Jump(input, true, 1);
    EXPECT_EQ(t.v().VerticalSpeed, 0);

    // In "CMEAT_1" from y 2131 on there is no jump.
    struct Case {
        float y;
        bool jumps;
    };
    for (const Case c : {Case{2131, false}, Case{2130.5f, true}}) {
        t.r->CurrentArena = "CMEAT_1";
        t.v().Position.Y = c.y;
        t.v().VerticalSpeed = 0;
        b.JumpTimer = 0;
        b.OnGround = true;
        b.Jump(input, true, 1);
        EXPECT_EQ(t.v().VerticalSpeed != 0, c.jumps) << c.y;
    }
}

TEST(Snowboard, TheRidingSoundsFollowTheGroundAndTheCarve) {
    BoardRide t;
    Snowboard& b = t.b();
    auto starts = [&](const std::string& name) {
        std::vector<Mix::Start> out;
        for (const auto& l : t.launched) {
            if (l.Name != name) continue;
            EXPECT_EQ(l.Place, Mix::Place::None) << name;
            out.push_back(l.Start);
        }
        return out;
    };
    t.launched.clear();
    b.Carve = 22.5f;
    b.UpdateSounds(1);
    EXPECT_EQ(starts("SKI"), (std::vector<Mix::Start>{Mix::Start::Once}));
    EXPECT_EQ(t.Count("SKITURN"), 0u) << "not at 22.5";
    b.Carve = -23;
    b.UpdateSounds(1);
    EXPECT_EQ(starts("SKITURN"), (std::vector<Mix::Start>{Mix::Start::Once}));

    // A landing after 14 ticks in the air is quiet, after 15 it plays "SKILAND".
    for (const int ticks : {14, 15}) {
        t.launched.clear();
        b.OnGround = false;
        for (int i = 0; i < ticks; ++i) b.UpdateSounds(1);
        EXPECT_EQ(b.AirTime, static_cast<float>(ticks));
        b.OnGround = true;
        b.UpdateSounds(1);
        EXPECT_EQ(b.AirTime, 0);
        EXPECT_EQ(starts("SKILAND"), ticks == 15 ? std::vector<Mix::Start>{Mix::Start::Restart}
                                                 : std::vector<Mix::Start>{})
            << ticks;
    }
}

TEST(Snowboard, ThePitchFollowsTheSlopeAtMost90DegreesASecondWithin45) {
    // Facing down the slope of ROOM1's north side (z = 0.6 (y - 30)).
    BoardRide t({20, 35, 3}, 270);
    Snowboard& b = t.b();
    const float slope = 360 - Engine::Degrees(std::atan(0.6f));
    float before = b.Pitch;
    for (int i = 0; i < 20; ++i) {
        b.UpdatePitch(SnowboardStep);
        EXPECT_TRUE(b.OnGround);
        EXPECT_LE(std::fabs(Snowboard::WrapHalf(b.Pitch - before)), 3.0001f) << i;
        before = b.Pitch;
    }
    EXPECT_NEAR(b.Pitch, slope, 1e-3f);
    EXPECT_GT(b.Pitch, 180) << "nose down";
    // Beyond 45 either way it turns back to 45 first, whatever the slope.
    b.Pitch = 46;
    b.UpdatePitch(SnowboardStep);
    EXPECT_NEAR(b.Pitch, 45, 1e-3f);
    b.Pitch = 314;
    b.UpdatePitch(SnowboardStep);
    EXPECT_NEAR(b.Pitch, 315, 1e-3f);
    // In the air nothing changes.
    t.v().Position.Z = 12;
    b.Pitch = 10;
    b.UpdatePitch(SnowboardStep);
    EXPECT_FALSE(b.OnGround);
    EXPECT_EQ(b.Pitch, 10);
}

TEST(Snowboard, PosesLoopWhileRidingAndShowTheJumpAndLanding) {
    BoardRide t;
    Snowboard& b = t.b();
    Vuzo& v = t.v();
    std::vector<std::int32_t> frames;
    for (int i = 0; i < 10; ++i) {
        b.Animate(1);
        ASSERT_TRUE(v.PoseOverride);
        EXPECT_EQ(v.PoseOverride->Animation, "K_SURF");
        frames.push_back(v.PoseOverride->Frame);
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2}));
    EXPECT_EQ(v.CameraPivot, 4.5f);

    // A jump: the take-off sinks the pivot to 3.7, the landing holds frames 6 to 10.
    b.Mode = 1;
    b.PoseTime = 0;
    b.OnGround = false;
    for (int i = 0; i < 6; ++i) b.Animate(1);
    EXPECT_EQ(v.PoseOverride, (Vuzo::Pose{"K_SURFJ", 5}));
    b.PoseTime = 3.5f;
    b.Animate(0);
    EXPECT_FLOAT_EQ(v.CameraPivot, 3.9f);
    b.Animate(0.5f);
    EXPECT_FLOAT_EQ(v.CameraPivot, 3.7f);
    b.OnGround = true;
    v.VerticalSpeed = 0;
    frames.clear();
    std::vector<float> pivots;
    while (b.Mode != 0) {
        b.Animate(1);
        frames.push_back(v.PoseOverride->Frame);
        pivots.push_back(v.CameraPivot);
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t>{6, 7, 8, 9, 10, 0}));
    EXPECT_NEAR(pivots[0], 3.7f + 1.0f / 30, 1e-5f) << "rising back at 1 unit a second";
    EXPECT_NEAR(pivots[4], 3.7f + 5.0f / 30, 1e-5f);
    EXPECT_EQ(v.PoseOverride, (Vuzo::Pose{"K_SURF", 0}));

    // A short jump lands straight into riding.
    b.Mode = 1;
    b.PoseTime = 1;
    b.Animate(1);
    EXPECT_EQ(b.Mode, 0);
    EXPECT_EQ(v.PoseOverride, (Vuzo::Pose{"K_SURF", 0}));
}

TEST(Snowboard, TheBoardKeepsToThePathNearestThePlayer) {
    BoardRide t({20, 5, 0}, 90);
    const std::int32_t path = t.AddPath({20, 2, 0}, {20, 38, 0}, 36);
    Snowboard& b = t.b();
    QelObject& board = *t.board;
    board.Path = path;
    auto point = [&](float s) { return *t.r->Motion.PathPosition(path, s); };
    struct Case {
        float from, at;
        float time;
        std::int32_t stop;
    };
    // Whole steps first, then fifths, only forward; halves round to the even stop.
    for (const Case c : {Case{0, 10.4f, 10.4f, 10}, Case{0, 10.6f, 11, 11}, Case{0.5f, 10.5f, 10.5f, 10},
                         Case{0.5f, 11.5f, 11.5f, 12}}) {
        board.PathTime = c.from;
        b.PathYaw = 0;
        t.v().Position = point(c.at) + Vector3{3, 0, 0};
        b.FollowPath(t.v().Position - Vector3{10, 0, 0}, 1);
        EXPECT_NEAR(board.PathTime, c.time, 1e-3f) << c.at;
        EXPECT_EQ(board.PathStop, c.stop) << c.at;
        EXPECT_NEAR(b.PathYaw, 90, 1e-3f) << c.at;
        EXPECT_EQ(t.v().Position, (point(c.at) + Vector3{3, 0, 0})) << "moving: no nudge";
    }

    // Held up at speed: nudged 2 units toward the path (z kept), whether the time moved or not.
    b.Speed = 1.16667f;
    board.PathTime = 10;
    t.v().Position = point(12) + Vector3{5, 0, 1};
    b.FollowPath(t.v().Position, 1);
    EXPECT_NEAR(board.PathTime, 12, 1e-3f);
    EXPECT_NEAR(t.v().Position.X, 23, 1e-4f);
    EXPECT_NEAR(t.v().Position.Z, 1, 1e-6f);
    b.FollowPath(t.v().Position, 1);
    EXPECT_NEAR(t.v().Position.X, 21, 1e-2f);
    b.Speed = 1.1f;
    const Vector3 still = t.v().Position;
    b.FollowPath(still, 1);
    EXPECT_EQ(t.v().Position, still) << "too slow to be held up";

    // Past the last key, without a path or with a refused one the direction stays.
    const std::int32_t refused = t.AddPath({0, 0, 0}, {1, 1, 0}, 5, 3);
    for (const auto& [p, time] : {std::pair{path, 36.0f}, std::pair{0, 0.0f}, std::pair{refused, 0.0f}}) {
        board.Path = p;
        board.PathTime = time;
        b.PathYaw = 17;
        t.v().Position = point(20);
        b.FollowPath(t.v().Position - Vector3{10, 0, 0}, 1);
        EXPECT_EQ(b.PathYaw, 17) << p;
        EXPECT_EQ(board.PathTime, time) << p;
    }
}

TEST(Snowboard, TheHeadingTurnsTowardThePathAndThePlayerTowardTheHeading) {
    BoardRide t({20, 20, 0}, 0);
    Snowboard& b = t.b();
    b.PathYaw = 90;
    b.Turn(SnowboardStep, 1);
    EXPECT_NEAR(b.Heading, 1.33333f, 1e-4f);
    // Carving toward the bend turns faster, in the air slowly.
    b.Carve = 30;
    b.Turn(SnowboardStep, 1);
    EXPECT_NEAR(b.Heading, 1.33333f + 2.33333f, 1e-3f);
    b.OnGround = false;
    b.Turn(SnowboardStep, 1);
    EXPECT_NEAR(b.Heading, 3.66666f + 0.4f, 1e-3f);
    EXPECT_NEAR(t.v().Yaw, b.Heading, 1e-4f);
    t.v().Yaw = 180;
    b.Turn(SnowboardStep, 1);
    EXPECT_NEAR(t.v().Yaw, 168, 1e-3f) << "at most 360 degrees a second";

    b.Carve = 10;
    b.Place(SnowboardStep);
    EXPECT_EQ(t.board->Position, (t.v().Position - Vector3{0, 0, 0.25f}));
    EXPECT_NEAR(t.board->Yaw, b.Heading + 10, 1e-4f);
    EXPECT_NEAR(b.Pitch, 2.5f, 1e-5f);
}

TEST(Snowboard, RammingKillsEnemiesAndSparesTheRest) {
    struct Case {
        const char* what;
        std::int32_t flags;
        std::int32_t health;
        bool dead;
        bool rammed;
    };
    const std::vector<Case> cases{
        {"an enemy", 0, 100, false, true},
        {"a door", QelObject::FlagDoor, 100, false, false},
        {"a pickup", QelObject::FlagPickup, 100, false, false},
        {"a cow", QelObject::FlagCow, 100, false, false},
        {"an item gone off", 0x4000, 100, false, false},
        {"an indestructible object", 0, 65000, false, false},
        {"a dead object", 0, 100, true, false},
        {"an object without health", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        BoardRide t;
        QelObject& o = t.Add("XA", {21, 20, 0}, c.flags);
        o.Health = c.health;
        o.Dead = c.dead;
        t.v().Touched = {t.board, &o};
        t.b().Ram();
        EXPECT_EQ(o.Health == 0 && c.health != 0, c.rammed) << c.what;
        EXPECT_EQ(t.v().Health, c.rammed ? 95 : 100) << c.what;
        EXPECT_FALSE(t.board->Dead) << c.what;
    }
}

TEST(Snowboard, GettingOffHandsTheSpeedsToThePlayerAndTheBoardFliesOn) {
    BoardRide t;
    Snowboard& b = t.b();
    b.Speed = 2;
    b.Drift = 0.5f;
    t.v().Yaw = 90;
    t.v().VerticalSpeed = 7;
    t.v().PoseOverride = Vuzo::Pose{"K_SURF", 3};
    t.v().Position = {21, 22, 1};
    QelObject& board = *t.board;
    t.r->Rides.Dismount();
    EXPECT_NEAR(board.Velocity.X, 0.5f * 33, 1e-3f);
    EXPECT_NEAR(board.Velocity.Y, 2 * 33, 1e-3f);
    EXPECT_EQ(board.Velocity.Z, 7);
    EXPECT_EQ(board.Gravity, 64);
    EXPECT_EQ(board.Friction, 0);
    EXPECT_EQ(board.Position, (Vector3{21, 22, 1}));
    EXPECT_EQ(t.v().ForwardSpeed, 60);
    EXPECT_EQ(t.v().StrafeSpeed, 15);
    EXPECT_FALSE(t.v().RideDriver);
    EXPECT_FALSE(t.v().PoseOverride);
    EXPECT_FALSE(t.r->Rides.Board);
    EXPECT_EQ(t.r->Rides.Ridden(), nullptr);
}

TEST(Snowboard, TheRideEndsWhenThePlayerDiesOrTheBoardIsNoLongerRideable) {
    BoardRide t;
    t.v().Health = 0;
    t.r->Rides.Update();
    EXPECT_FALSE(t.r->Rides.Board);
    EXPECT_FALSE(t.v().RideDriver);

    BoardRide u;
    u.Ride(3);
    EXPECT_TRUE(u.r->Rides.Board);
    u.board->Flags &= ~Rides::FlagRideable;
    u.r->Update(SnowboardStep);
    EXPECT_FALSE(u.r->Rides.Board);
    u.Ride(3); // on foot again
    EXPECT_FALSE(u.v().PoseOverride);
}

TEST(Snowboard, ARideLostInsideItsOwnStepEndsCleanly) {
    // The enemy in the player's way carries the board with it: ramming it removes the board in
    // the middle of the board's own step.
    BoardRide t;
    QelObject& enemy = t.Add("XA", {20.5f, 20, 0}, 0);
    enemy.Model = Game::Scripts::ScriptRuntime::BoxModel({2, 2, 10}, "BOX");
    enemy.Attached = t.board;
    t.Ride(1);
    EXPECT_EQ(enemy.Health, 0);
    EXPECT_TRUE(t.board->Dead);
    EXPECT_EQ(t.r->Rides.Ridden(), nullptr);
    EXPECT_FALSE(t.r->Rides.Board);
    EXPECT_FALSE(t.v().RideDriver);
    EXPECT_FALSE(t.v().PoseOverride) << "the ended ride shows no pose";
    t.Ride(2); // on foot again
}
