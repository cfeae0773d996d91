// The movers of the move commands on the play layout (ROOM1: x and y 0 to 40, floor at z 0,
// ceiling at 16, the south wall at y 0 is triangle group 1), with a free-standing wall or an
// open field added to the level where a case needs one.
#include "game/scripts/ObjectMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Arena.h"
#include "formats/Model.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/fixtures/PlayRuntime.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::ObjectMotion;
using Game::Scripts::ScriptMath;
using Game::Scripts::ScriptRuntime;
using Tests::PlayRuntime;

namespace {

constexpr std::int32_t Gravity = QelObject::FlagGravity;
constexpr std::int32_t Stuck = QelObject::ContactStuck;
constexpr std::int32_t Collided = QelObject::ContactCollided;

void ObjectMotionMoversExpectNear(Vector3 a, Vector3 b, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance) << what;
}

// Two walls standing in ROOM1 from the floor to the ceiling: across x 30 from y 14.5 to 25.5,
// and across y 30 from x 4.5 to 15.5.
Formats::Arena PillarWalls() {
    std::vector<Tests::WorldTriangle> t = Tests::Quad({30, 14.5f, 0}, {30, 25.5f, 0}, {30, 25.5f, 16}, {30, 14.5f, 16});
    const std::vector<Tests::WorldTriangle> b = Tests::Quad({4.5f, 30, 0}, {15.5f, 30, 0}, {15.5f, 30, 16}, {4.5f, 30, 16});
    t.insert(t.end(), b.begin(), b.end());
    return Tests::AutoWorld("PILLAR", t);
}

// A floor without walls or ceiling, 400 units square about the origin.
Formats::Arena OpenField() {
    return Tests::AutoWorld("FIELD", Tests::Quad({-200, -200, 0}, {200, -200, 0}, {200, 200, 0}, {-200, 200, 0}));
}

// A model with only reference points.
std::shared_ptr<const Formats::Model> Points(std::vector<Vector3> points) {
    auto model = std::make_shared<Formats::Model>();
    model->ExtraPoints = std::move(points);
    return model;
}

struct Movers {
    PlayRuntime play;
    ScriptRuntime* r = nullptr;

    ObjectMotion& m() { return r->Motion; }
    ScriptRuntime& Start() {
        r = &play.Start();
        r->CurrentArena = "ROOM1";
        r->VuzoPosition = r->TargetPosition = play.Player.Position;
        return *r;
    }
    // With the free-standing wall as the live second arena of the rays.
    ScriptRuntime& StartWithWall() {
        play.Play.Level.Arenas.push_back(std::make_shared<Formats::Arena>(PillarWalls()));
        Start();
        r->SecondArena = "PILLAR";
        return *r;
    }
    QelObject& Add(Vector3 at, std::int32_t flags = 0, const std::string& arena = "ROOM1", std::int32_t instance = -1) {
        QelObject& o = play.Add(arena, 0, "XA", instance);
        o.Position = o.PreviousPosition = at;
        o.Flags = flags;
        return o;
    }
    // A walker or flyer sent to the destination by the command, its plan made.
    QelObject& Mover(Vector3 at, Vector3 destination, std::int32_t command, std::int32_t flags) {
        QelObject& o = Add(at, flags);
        o.MoveCommand = command;
        o.MoveDestination = destination;
        m().PlanMove(o);
        return o;
    }
};

} // namespace

TEST(ObjectMotion, TurnTowardsAndAccelerateStepAtTheirLimits) {
    EXPECT_EQ(ObjectMotion::MaxTurn, 6.0000005f);
    EXPECT_NE(ObjectMotion::MaxTurn, 6.0f);

    Movers t;
    t.Start();
    struct Turn {
        float yaw;
        Vector3 point; // from (20, 20)
        float wanted, yawAfter;
    };
    for (const Turn& c : std::vector<Turn>{
             {0, {30, 20, 0}, 0, 0},
             {0, {20 + 10 * std::cos(0.05f), 20 + 10 * std::sin(0.05f), 0}, Engine::Degrees(0.05f), Engine::Degrees(0.05f)},
             {0, {20, 30, 0}, 90, 6.0000005f},
             {0, {20, 10, 0}, -90, 360 - 6.0000005f},
             {350, {30, 20.1f, 0}, 10.572939f, 356.0000005f},
             {90, {20, 20, 5}, 0, 90}, // the object's own x and y: no turn
         }) {
        QelObject& o = t.Add({20, 20, 0});
        o.Yaw = c.yaw;
        const float wanted = ObjectMotion::TurnTowards(o, c.point);
        const std::string what = "yaw " + std::to_string(c.yaw) + " wanted " + std::to_string(c.wanted);
        EXPECT_NEAR(wanted, c.wanted, 1e-3) << what;
        EXPECT_NEAR(o.Yaw, c.yawAfter, 1e-3) << what;
        EXPECT_LE(std::fabs(ScriptMath::WrapAngle(o.Yaw - c.yaw)), ObjectMotion::MaxTurn) << what;
    }

    struct Speed {
        float speed, wanted, after;
    };
    for (const Speed& c : std::vector<Speed>{
             {0, 50, 10.0f / 30}, {49.9f, 50, 50}, {10, 0, 9.5f}, {0.2f, 0, 0}, {25.2f, 25, 25}, {7, 7, 7}}) {
        QelObject o; // Acceleration 10, Deceleration 15
        o.Speed = c.speed;
        ObjectMotion::Accelerate(o, c.wanted);
        EXPECT_FLOAT_EQ(o.Speed, c.after) << c.speed << " toward " << c.wanted;
    }
    EXPECT_EQ(ObjectMotion::TurnSpeedFactor(80), 1);
    EXPECT_EQ(ObjectMotion::TurnSpeedFactor(-80.5f), 0.5f);
    EXPECT_EQ(ObjectMotion::TurnSpeedFactor(120), 0.5f);
}

TEST(ObjectMotion, WalkersArriveWithinFiveAndSlowDownForSharpTurns) {
    Movers t;
    t.Start();

    // |dx| + |dy| below 5 ends the walk; 5 itself does not.
    QelObject& near = t.Mover({20, 20, 0}, {22.9f, 18, 0}, ObjectMotion::PointMove, Gravity);
    near.Speed = 30;
    near.ContactFlags = Stuck;
    t.m().UpdateCommand(near);
    EXPECT_EQ(near.MoveCommand, 0);
    EXPECT_EQ(near.Speed, 0);
    EXPECT_EQ(near.ContactFlags, 0);
    EXPECT_EQ(near.Push, Vector3{});

    QelObject& at5 = t.Mover({20, 20, 0}, {25, 20, 0}, ObjectMotion::PointMove, Gravity);
    t.m().UpdateCommand(at5);
    EXPECT_EQ(at5.MoveCommand, ObjectMotion::PointMove);
    EXPECT_FLOAT_EQ(at5.Speed, 10.0f / 30);
    ObjectMotionMoversExpectNear(at5.Push, {10.0f / 30, 0, 0}, "pushed along the yaw by the speed");

    // That close to a detour point it heads for the destination at once.
    QelObject& detour = t.Mover({20, 20, 0}, {20, 36, 0}, ObjectMotion::PointMove, Gravity);
    detour.Waypoint = {23, 21, 8};
    detour.Speed = 25.2f;
    t.m().Walk(detour);
    EXPECT_EQ(detour.Waypoint, detour.MoveDestination);
    EXPECT_FLOAT_EQ(detour.Yaw, ObjectMotion::MaxTurn);
    // A turn of 90 degrees aims for half the top speed (50): down to 25 and no lower.
    EXPECT_FLOAT_EQ(detour.Speed, 25);
    const Engine::Vector2 forward = ScriptMath::FromAngle(detour.Yaw);
    ObjectMotionMoversExpectNear(detour.Push, {forward.X * 25, forward.Y * 25, 0}, "detour push");

    // A turn of 79 degrees wants full speed.
    QelObject& eighty = t.Mover({20, 20, 0}, {20 + 20 * std::cos(Engine::Radians(79)), 20 + 20 * std::sin(Engine::Radians(79)), 0},
                                ObjectMotion::PointMove, Gravity);
    eighty.Speed = 49.9f;
    t.m().Walk(eighty);
    EXPECT_FLOAT_EQ(eighty.Speed, 50);
}

TEST(ObjectMotion, FlyersStopNearTheirPointOrSlideOntoIt) {
    Movers t;
    t.Start();

    // Turning flyers end within 4 across and 3 up or down, where they are.
    QelObject& flyer = t.Mover({10, 10, 2}, {30, 25, 6}, ObjectMotion::PointMove, 0);
    flyer.Yaw = flyer.YawTo(flyer.MoveDestination);
    flyer.Acceleration = 300;
    flyer.MaxSpeed = 30;
    Vector3 before;
    int ticks = 0;
    while (flyer.MoveCommand != 0 && ticks < 200) {
        before = flyer.Position;
        t.m().Update(flyer);
        ++ticks;
    }
    ASSERT_EQ(flyer.MoveCommand, 0) << "never arrived";
    const Vector3 d = flyer.MoveDestination - before;
    EXPECT_LT(Engine::Vector2(d.X, d.Y).Length(), 4);
    EXPECT_LT(std::fabs(d.Z), 3);
    EXPECT_EQ(flyer.Speed, 0);
    EXPECT_NE(flyer.Position, flyer.MoveDestination) << "no snap";

    // Height and distance share the speed: a point straight above is climbed to at full speed.
    QelObject& climber = t.Mover({20, 20, 1}, {20, 20, 7}, ObjectMotion::PointMove, 0);
    climber.Speed = climber.MaxSpeed;
    t.m().Fly(climber);
    ObjectMotionMoversExpectNear(climber.Push, {0, 0, 50}, "straight up");
    EXPECT_EQ(climber.Yaw, 0);

    // Without turning: the step goes straight at the point, cut to the distance left.
    QelObject& slider = t.Mover({20, 20, 2}, {23, 24, 2.5f}, ObjectMotion::PointMove, QelObject::FlagNoTurning);
    slider.Speed = slider.MaxSpeed = 30; // one unit a tick
    t.m().Fly(slider);
    ObjectMotionMoversExpectNear(slider.Push, Vector3{3, 4, 0.5f} * (30 / 7.5f), "a unit's step");
    slider.Push = {};
    slider.Speed = slider.MaxSpeed = 600; // twenty units a tick: cut to the point
    t.m().Update(slider);
    ObjectMotionMoversExpectNear(slider.Position, slider.MoveDestination, "onto the point");
    EXPECT_EQ(slider.Yaw, 0);
    EXPECT_EQ(slider.MoveCommand, ObjectMotion::PointMove);

    // Within 1 (|dx| + |dy| + |dz|) it snaps onto the destination and ends.
    slider.Position = slider.MoveDestination + Vector3{0.4f, -0.3f, 0.2f};
    slider.ContactFlags = Stuck;
    t.m().UpdateCommand(slider);
    EXPECT_EQ(slider.Position, slider.MoveDestination);
    EXPECT_EQ(slider.MoveCommand, 0);
    EXPECT_EQ(slider.Speed, 0);
    EXPECT_EQ(slider.ContactFlags, 0);

    // Within 1 of a detour point it goes on toward the destination with the same step.
    QelObject& past = t.Mover({20, 20, 2}, {30, 20, 2}, ObjectMotion::PointMove, QelObject::FlagNoTurning);
    past.Waypoint = {20.5f, 20, 2};
    past.Speed = past.MaxSpeed = 600;
    t.m().Fly(past);
    EXPECT_EQ(past.Waypoint, past.MoveDestination);
    ObjectMotionMoversExpectNear(past.Push, {15, 0, 0}, "the detour's step");
}

TEST(ObjectMotion, StuckWalkersSearchADetourThenGiveUp) {
    Movers t;
    t.StartWithWall();

    // Command 43 walking along +x, colliding: stuck at once.
    QelObject& w = t.Mover({20, 20, 0}, {28, 20, 0}, ObjectMotion::NearTargetMove, Gravity);
    ASSERT_EQ(w.Waypoint, w.MoveDestination);
    w.ContactFlags = Collided;
    t.m().UpdateCommand(w);
    EXPECT_NE(w.ContactFlags & Stuck, 0);
    EXPECT_EQ(w.StuckTicks, 30);
    // Counted (no turn): a detour is searched about the point three quarters of the way.
    EXPECT_EQ(w.StuckCount, 2);
    ObjectMotionMoversExpectNear(w.Waypoint, {26, 20 - 0.1f * 8, 8}, "detour beside the way");
    EXPECT_EQ(w.MoveCommand, ObjectMotion::NearTargetMove);

    // Heading for the detour turns more than 3 degrees: nothing is counted.
    const float yaw = w.Yaw;
    t.m().UpdateCommand(w);
    ASSERT_GE(std::fabs(ScriptMath::WrapAngle(w.Yaw - yaw)), 3);
    EXPECT_EQ(w.StuckCount, 2);
    EXPECT_EQ(w.MoveCommand, ObjectMotion::NearTargetMove);
    // Facing it, the next counted event ends the move; the mark stays.
    w.Yaw = w.YawTo(w.Waypoint);
    t.m().UpdateCommand(w);
    EXPECT_EQ(w.StuckCount, 3);
    EXPECT_EQ(w.MoveCommand, 0);
    EXPECT_EQ(w.Speed, 0);
    EXPECT_NE(w.ContactFlags & Stuck, 0);
    // A new plan clears it.
    t.m().PlanMove(w);
    EXPECT_EQ(w.ContactFlags & Stuck, 0);
    EXPECT_EQ(w.StuckCount, 0);

    // A tick without a collision forgets the count.
    QelObject& free = t.Mover({20, 20, 0}, {28, 20, 0}, ObjectMotion::NearTargetMove, Gravity);
    free.StuckCount = 2;
    free.StuckTicks = 30;
    free.StuckMoved = {1, 1, 1};
    t.m().UpdateCommand(free);
    EXPECT_EQ(free.StuckCount, 0);
    EXPECT_EQ(free.StuckTicks, 0);
    EXPECT_EQ(free.StuckMoved, Vector3{});

    // Dropping a detour and arriving clear the mark too.
    QelObject& dropped = t.Mover({20, 20, 0}, {28, 20, 0}, ObjectMotion::NearTargetMove, Gravity);
    dropped.Waypoint = {24, 10, 8};
    dropped.ContactFlags = Stuck;
    dropped.StuckTicks = 30;
    dropped.StuckMoved = {2, 0, 0};
    t.m().Replan(dropped);
    EXPECT_EQ(dropped.Waypoint, dropped.MoveDestination);
    EXPECT_EQ(dropped.ContactFlags, 0);
    EXPECT_EQ(dropped.StuckTicks, 0);
    EXPECT_EQ(dropped.StuckMoved, Vector3{});
}

TEST(ObjectMotion, StuckWindowsAndTheirOutcomesByCommand) {
    Movers t;
    t.Start();
    // Colliding every tick without moving, facing the destination far along +x.
    const auto stuckAfter = [&](std::int32_t command, std::int32_t flags, float speed, Vector3 stepPerTick) {
        QelObject& o = t.Mover({2, 20, 0}, {38, 20, 0}, command, flags);
        o.Speed = o.MaxSpeed = speed;
        for (int tick = 1; tick <= 40; ++tick) {
            o.ContactFlags |= Collided;
            o.PreviousPosition = o.Position;
            o.Position += stepPerTick;
            t.m().UpdateCommand(o);
            if ((o.ContactFlags & Stuck) != 0 || o.MoveCommand != command) return tick;
        }
        return 0;
    };
    // A walker advancing (197) measures 9 ticks and gives up on the next.
    EXPECT_EQ(stuckAfter(ObjectMotion::AdvanceMove, Gravity, 30, {}), 10);
    // Everything else measures 16: a flyer with command 197 too.
    EXPECT_EQ(stuckAfter(ObjectMotion::AdvanceMove, 0, 30, {}), 17);
    EXPECT_EQ(stuckAfter(ObjectMotion::PointMove, Gravity, 30, {}), 17);
    EXPECT_EQ(stuckAfter(ObjectMotion::PointMove, 0, 30, {0.1f, 0, 0}), 17);
    // Moving half the speed over the window is not stuck: the window starts again.
    EXPECT_EQ(stuckAfter(ObjectMotion::AdvanceMove, Gravity, 4, {0.25f, 0, 0}), 0);

    QelObject& advance = t.Mover({2, 20, 0}, {38, 20, 0}, ObjectMotion::AdvanceMove, Gravity);
    advance.Speed = 30;
    advance.StuckTicks = 9;
    advance.ContactFlags = Collided;
    t.m().UpdateCommand(advance);
    EXPECT_EQ(advance.MoveCommand, 0);
    EXPECT_EQ(advance.Speed, 0);
    EXPECT_EQ(advance.ContactFlags & Stuck, 0) << "the advance is given up";
    EXPECT_EQ(advance.StuckCount, 1);

    // Slow objects are never stuck.
    QelObject& slow = t.Mover({2, 20, 0}, {38, 20, 0}, ObjectMotion::PointMove, 0);
    slow.StuckTicks = 16;
    slow.StuckCount = 2;
    slow.Speed = 1.5f;
    slow.Acceleration = 0;
    slow.ContactFlags = Collided;
    t.m().UpdateCommand(slow);
    EXPECT_EQ(slow.StuckTicks, 0);
    EXPECT_EQ(slow.StuckCount, 0);

    // Command 78 at its second counted event is nudged toward its waypoint, without collision.
    QelObject& nudged = t.Mover({20, 20, 0}, {30, 20.1f, 50}, ObjectMotion::PointMove, Gravity);
    nudged.Waypoint = nudged.MoveDestination;
    nudged.Speed = 30;
    nudged.StuckCount = 2;
    nudged.ContactFlags = Stuck;
    t.m().HandleStuck(nudged, 0);
    EXPECT_EQ(nudged.StuckCount, 3);
    ObjectMotionMoversExpectNear(nudged.Position, {21, 20.1f, 1}, "at most Speed / 30 along each axis");
    EXPECT_EQ(nudged.MoveCommand, ObjectMotion::PointMove);
    // A turn of 3 degrees counts nothing.
    t.m().HandleStuck(nudged, 3);
    EXPECT_EQ(nudged.StuckCount, 3);
}

TEST(ObjectMotion, PlanMoveAndReplanFindDetoursBesideTheWay) {
    Movers t;
    ScriptRuntime& r = t.StartWithWall();

    // The wall at x 30 closes the straight way: the first clear point beside the middle, at
    // 0.1 i L to the side (x takes the sine of the way's heading, y its cosine).
    QelObject& o = t.Mover({20, 20, 0}, {35, 20, 0}, ObjectMotion::PointMove, Gravity);
    ObjectMotionMoversExpectNear(o.Waypoint, {27.5f, 20 - 0.6f * 15, 8}, "detour of i = 6 on the minus side", 1e-3f);
    o.ContactFlags = Stuck;
    o.StuckCount = 2;
    o.StuckTicks = 5;
    o.StuckMoved = {1, 2, 3};
    t.m().PlanMove(o); // a new plan starts over
    EXPECT_EQ(o.StuckCount, 0);
    EXPECT_EQ(o.StuckTicks, 0);
    EXPECT_EQ(o.StuckMoved, Vector3{});
    EXPECT_EQ(o.ContactFlags, 0);
    // Heading along +y the sine puts the minus side at lower x (the side left of the way).
    QelObject& north = t.Mover({10, 22, 0}, {10, 36, 0}, ObjectMotion::PointMove, Gravity);
    ObjectMotionMoversExpectNear(north.Waypoint, {10 - 0.5f * 14, 29, 8}, "detour of i = 5 on the minus side", 1e-3f);

    // Replan first drops the detour being walked; then searches about 0.75 e + 0.25 c.
    t.m().Replan(o);
    EXPECT_EQ(o.Waypoint, o.MoveDestination);
    t.m().Replan(o);
    ObjectMotionMoversExpectNear(o.Waypoint, {31.25f, 20 - 0.7f * 15, 8}, "replanned at i = 2 on the minus side", 1e-3f);

    // A clear way is the straight line.
    QelObject& clear = t.Mover({20, 34, 0}, {35, 34, 0}, ObjectMotion::PointMove, Gravity);
    EXPECT_EQ(clear.Waypoint, clear.MoveDestination);

    // Behind the south wall (triangle group 1) the way is closed on both sides.
    const std::optional<ScriptRuntime::RayHit> wall = r.Raycast({20, 12, 8}, {20, -6, 8});
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->Group, 1);
    QelObject& closed = t.Mover({20, 12, 0}, {20, -6, 0}, ObjectMotion::PointMove, Gravity);
    EXPECT_EQ(closed.Waypoint, closed.MoveDestination);
    t.m().Replan(closed);
    EXPECT_EQ(closed.Waypoint, closed.MoveDestination);
}

TEST(ObjectMotion, ChasersTurnSlowlyAndFlyPastNearPointsBehind) {
    Movers t;
    ScriptRuntime& r = t.Start();

    // 100 away and 40 degrees off: at most 6.0000005 a tick, 0.05 slower a tick, not below 1/3.
    QelObject& c = t.Add({0, 0, 8});
    c.Speed = 0.42f;
    const Vector3 point{100 * std::cos(Engine::Radians(40)), 100 * std::sin(Engine::Radians(40)), 20};
    std::vector<float> speeds;
    float yaw = c.Yaw;
    for (int tick = 0; tick < 3; ++tick) {
        const Vector3 before = c.Position;
        t.m().Chase(c, point);
        EXPECT_LE(std::fabs(ScriptMath::WrapAngle(c.Yaw - yaw)), ObjectMotion::MaxTurn + 1e-5f);
        yaw = c.Yaw;
        speeds.push_back(c.Speed);
        const Engine::Vector2 f = ScriptMath::FromAngle(c.Yaw);
        ObjectMotionMoversExpectNear(c.Position, {before.X + f.X * c.Speed, before.Y + f.Y * c.Speed, before.Z + c.Speed * 0.25f},
                   "moved along the yaw, rising by a quarter of the speed");
    }
    EXPECT_FLOAT_EQ(c.Yaw, 3 * ObjectMotion::MaxTurn);
    EXPECT_FLOAT_EQ(speeds[0], 0.37f);
    EXPECT_FLOAT_EQ(speeds[1], 0.3333333f);
    EXPECT_FLOAT_EQ(speeds[2], 0.3333333f);
    // Nearly ahead it speeds up, by (22.5 - off) x 0.0074074, up to 2.3333333.
    c.Yaw = c.YawTo(point) - 2.5f;
    c.Speed = 1;
    t.m().Chase(c, point);
    EXPECT_NEAR(c.Speed, 1 + 20 * 0.0074074f, 1e-4);
    c.Speed = 2.3f;
    t.m().Chase(c, point);
    EXPECT_FLOAT_EQ(c.Speed, 2.3333333f);

    // Behind and within 20 on both axes: straight on, same speed.
    QelObject& past = t.Add({20, 20, 8});
    past.Speed = 1;
    t.m().Chase(past, {5, 30, 8});
    EXPECT_EQ(past.Yaw, 0);
    EXPECT_EQ(past.Speed, 1);
    ObjectMotionMoversExpectNear(past.Position, {21, 20, 8}, "flown past");
    // Behind but far: it turns.
    t.m().Chase(past, {-60, 30, 8});
    EXPECT_NE(past.Yaw, 0);

    // Command 6 chases the selected target raised by 8.
    QelObject& six = t.Add({20, 20, 0});
    six.MoveCommand = ObjectMotion::ChaseMove;
    six.Speed = 2;
    r.TargetPosition = {30, 20, 0};
    t.m().UpdateCommand(six);
    EXPECT_NEAR(six.Speed, 2 + 22.5f * 0.0074074f, 1e-5);
    EXPECT_NEAR(six.Position.X, 20 + six.Speed, 1e-5);
    EXPECT_NEAR(six.Position.Z, six.Speed * 0.25f, 1e-5) << "toward z 8";
}

TEST(ObjectMotion, FormationFollowersKeepTheirSlots) {
    // The slot is the formula of the leader's sine and cosine, not the offset turned by the yaw.
    QelObject leader;
    leader.Position = {10, 20, 1};
    leader.Yaw = 30;
    const float s = 0.5f, c = std::sqrt(3.0f) / 2;
    ObjectMotionMoversExpectNear(ObjectMotion::FormationPosition(leader, {2, 0, 0}), {10 + 2 * s, 20 - 2 * c, 1}, "x offset");
    ObjectMotionMoversExpectNear(ObjectMotion::FormationPosition(leader, {0, 3, 4}), {10 - 3 * c, 20 - 3 * s, 5}, "y offset");

    Movers t;
    t.Start();
    QelObject& head = t.Add({20, 20, 0});
    head.Yaw = 90;
    QelObject& f = t.Add({0, 0, 0});
    f.MoveCommand = ObjectMotion::FormationMove;
    f.Leader = &head;
    f.Waypoint = {-5, -4, 8};
    const Vector3 slot = ObjectMotion::FormationPosition(head, f.Waypoint);
    ObjectMotionMoversExpectNear(slot, {15, 24, 8}, "slot");

    // Far from the slot: turn toward it and push at the top speed, climbing by 1.
    f.Position = {5, 24, 2};
    f.Yaw = 20;
    t.m().UpdateCommand(f);
    EXPECT_EQ(f.MoveDestination, slot);
    EXPECT_FLOAT_EQ(f.Yaw, 20 - ObjectMotion::MaxTurn);
    const Engine::Vector2 fw = ScriptMath::FromAngle(f.Yaw);
    ObjectMotionMoversExpectNear(f.Push, {fw.X * 50, fw.Y * 50, 1}, "push toward the slot");
    f.Push = {};
    f.Position = {5, 24, 8.5f};
    t.m().UpdateCommand(f);
    EXPECT_FLOAT_EQ(f.Push.Z, -0.5f) << "within 1 of the slot's height";

    // Within MaxSpeed / 30 of the slot: onto it, turning to the leader's yaw by at most 6.0000005.
    f.Push = {};
    f.Position = slot + Vector3{1, 1, 0.5f};
    f.Yaw = 80;
    t.m().UpdateCommand(f);
    EXPECT_EQ(f.Position, slot);
    EXPECT_EQ(f.Push, Vector3{});
    EXPECT_FLOAT_EQ(f.Yaw, 80 + ObjectMotion::MaxTurn);
    t.m().UpdateCommand(f);
    EXPECT_EQ(f.Yaw, 90);
    // The yaws' difference is taken as it is, without wrapping.
    head.Yaw = 10;
    f.Position = ObjectMotion::FormationPosition(head, f.Waypoint);
    f.Yaw = 350;
    t.m().UpdateCommand(f);
    EXPECT_FLOAT_EQ(f.Yaw, 350 - ObjectMotion::MaxTurn);

    // A leader that is dead or none ends the command.
    head.Dead = true;
    t.m().UpdateCommand(f);
    EXPECT_EQ(f.MoveCommand, 0);
    QelObject& alone = t.Add({0, 0, 0});
    alone.MoveCommand = ObjectMotion::FormationMove;
    t.m().UpdateCommand(alone);
    EXPECT_EQ(alone.MoveCommand, 0);
}

TEST(ObjectMotion, ChainsHangFromTheirHeadAndDropLinksBehindAGap) {
    Movers t;
    ScriptRuntime& r = t.Start();
    // The head has one reference point (its only point is used); links hang point 0 on the
    // previous one's point 1.
    QelObject& head = t.Add({20, 20, 10});
    head.Model = Points({{0, 0, -1}});
    head.Yaw = 300;
    std::vector<QelObject*> links;
    for (const std::int32_t id : {2, 0, 1}) { // added out of order: Links sorts them
        QelObject& link = t.Add({0, 0, 0}, 0, "ROOM1", id);
        link.Model = Points({{0, 0, 0.5f}, {2, 0, 0}});
        link.Leader = &head;
        link.MoveCommand = ObjectMotion::ChainMove;
        links.push_back(&link);
    }
    QelObject& link0 = *links[1];
    QelObject& link1 = *links[2];
    QelObject& link2 = *links[0];
    QelObject& stranger = t.Add({0, 0, 0}, 0, "ROOM1", 0);
    stranger.Leader = &link0; // another head's link

    const std::vector<QelObject*>& found = t.m().Links(head);
    EXPECT_EQ(found, (std::vector<QelObject*>{&link0, &link1, &link2}));
    EXPECT_EQ(&t.m().Links(head), &found) << "one list object";

    t.m().UpdateCommand(link0);
    const auto point1 = [](const QelObject& o) { return o.ReferencePoint(1); };
    EXPECT_FLOAT_EQ(link0.Yaw, 300);
    EXPECT_FLOAT_EQ(link1.Yaw, 30);  // 90 + 300 modulo 360
    EXPECT_FLOAT_EQ(link2.Yaw, 120); // 180 + 300 modulo 360
    ObjectMotionMoversExpectNear(link0.ReferencePoint(0), head.ReferencePoint(0), "link 0 hangs from the head");
    ObjectMotionMoversExpectNear(link1.ReferencePoint(0), point1(link0), "link 1 from link 0");
    ObjectMotionMoversExpectNear(link2.ReferencePoint(0), point1(link1), "link 2 from link 1");
    // The other links only check their chain.
    const Vector3 at2 = link2.Position;
    t.m().UpdateCommand(link2);
    EXPECT_EQ(link2.Leader, &head);
    EXPECT_EQ(link2.Position, at2);

    // Link 1 destroyed: link 2 leaves the chain, link 0 still follows the head.
    r.Remove(link1);
    t.m().UpdateCommand(link2);
    EXPECT_EQ(link2.Leader, nullptr);
    EXPECT_EQ(link2.MoveCommand, 0);
    head.Position = {25, 20, 10};
    head.Yaw = 10;
    t.m().UpdateCommand(link0);
    ObjectMotionMoversExpectNear(link0.ReferencePoint(0), head.ReferencePoint(0), "link 0 after the break");
    EXPECT_FLOAT_EQ(link0.Yaw, 10);
    EXPECT_EQ(link2.Position, at2);

    // Without its head the chain ends.
    head.Dead = true;
    t.m().UpdateCommand(link0);
    EXPECT_EQ(link0.Leader, nullptr);
    EXPECT_EQ(link0.MoveCommand, 0);

    // Equal ids keep the order of Objects (newest first).
    QelObject& other = t.Add({0, 0, 0});
    QelObject& a = t.Add({0, 0, 0}, 0, "ROOM1", 4);
    QelObject& b = t.Add({0, 0, 0}, 0, "ROOM1", 4);
    a.Leader = b.Leader = &other;
    EXPECT_EQ(t.m().Links(other), (std::vector<QelObject*>{&b, &a}));
}

TEST(ObjectMotion, AttachedObjectsRideTheirLeadersReferencePoints) {
    Movers t;
    t.Start();
    QelObject& leader = t.Add({10, 10, 0});
    leader.Model = Points({{0, 0, 0}, {2, 0, 3}});
    leader.Yaw = 90;
    leader.Pitch = 5;
    QelObject& rider = t.Add({0, 0, 0});
    rider.Model = Points({{0, 0, 1}});
    rider.Leader = &leader;
    rider.AttachPoints = {0, 1};
    rider.MoveCommand = ObjectMotion::AttachMove;
    t.m().UpdateCommand(rider);
    ObjectMotionMoversExpectNear(rider.Position, {10, 12, 2}, "its point 0 on the leader's point 1");
    EXPECT_EQ(rider.Yaw, 90);
    EXPECT_EQ(rider.Pitch, 5);
    EXPECT_EQ(rider.MoveCommand, ObjectMotion::AttachMove);

    leader.Health = 0;
    leader.Position = {30, 30, 0};
    t.m().UpdateCommand(rider);
    EXPECT_EQ(rider.MoveCommand, 0);
    ObjectMotionMoversExpectNear(rider.Position, {10, 12, 2}, "left where it was");
}

TEST(ObjectMotion, MoveForwardDrivesAlongTheYawAndEndsWhenCoastedToAStop) {
    Movers t;
    t.Start();
    QelObject& walker = t.Add({20, 20, 0}, Gravity);
    walker.MoveCommand = ObjectMotion::ForwardMove;
    walker.MoveParameter = 1;
    walker.Yaw = 90;
    walker.Pitch = 30;
    walker.Speed = 49.9f;
    t.m().UpdateCommand(walker);
    EXPECT_FLOAT_EQ(walker.Speed, 50);
    ObjectMotionMoversExpectNear(walker.Push, {0, 50, 0}, "with gravity the pitch is left out");

    QelObject& flyer = t.Add({20, 20, 8});
    flyer.MoveCommand = ObjectMotion::ForwardMove;
    flyer.MoveParameter = 1;
    flyer.Pitch = 30;
    flyer.Speed = 50;
    t.m().UpdateCommand(flyer);
    ObjectMotionMoversExpectNear(flyer.Push, {50 * std::cos(Engine::Radians(30)), 0, 50 * std::sin(Engine::Radians(30))}, "pitched");

    // Coasting: Deceleration 15 takes 0.5 a tick; the command ends on reaching 0.
    flyer.MoveParameter = 0;
    flyer.Speed = 0.8f;
    t.m().UpdateCommand(flyer);
    EXPECT_FLOAT_EQ(flyer.Speed, 0.3f);
    EXPECT_EQ(flyer.MoveCommand, ObjectMotion::ForwardMove);
    t.m().UpdateCommand(flyer);
    EXPECT_EQ(flyer.Speed, 0);
    EXPECT_EQ(flyer.MoveCommand, 0);
}

TEST(ObjectMotion, ProjectilesEndOnTheLevelOnVuzoOrWithTheirLife) {
    Movers t;
    ScriptRuntime& r = t.Start();
    const auto projectile = [&](Vector3 at, float speed, float life) -> QelObject& {
        QelObject& p = t.Add(at);
        p.MoveCommand = ObjectMotion::ProjectileMove;
        p.Speed = speed;
        p.Parameter = life;
        return p;
    };

    // Half a second of life, having hit nothing: in single precision fifteen steps of
    // 0.033333335 leave 2.2e-8 of it, so it goes on its 16th tick; a life just short of 0.5
    // ends on the 15th.
    for (const auto& [life, lasts] : std::vector<std::pair<float, int>>{{0.5f, 16}, {0.49999997f, 15}, {0.0f, 1}}) {
        QelObject& spent = projectile({2, 34, 8}, 30, life);
        int ticks = 0;
        while (!spent.Dead && ticks < 30) {
            t.m().UpdateCommand(spent);
            ++ticks;
        }
        EXPECT_EQ(ticks, lasts) << life;
        EXPECT_EQ(spent.Health, 0) << life;
        EXPECT_NEAR(spent.Position.X, 2 + static_cast<float>(lasts), 1e-3) << "died where it was";
    }

    // Into the north wall: stopped at the hit point.
    QelObject& wall = projectile({20, 35, 8}, 300, 5);
    wall.Yaw = 90;
    wall.Pitch = -10;
    t.m().UpdateCommand(wall);
    EXPECT_TRUE(wall.Dead);
    EXPECT_NEAR(wall.Position.Y, 40, 1e-3);
    EXPECT_NEAR(wall.Position.Z, 8 - 5 * std::tan(Engine::Radians(10)), 1e-3);

    // Into Vuzo's box grown by 1: stopped where it enters, the touch marked, Vuzo hurt once.
    const std::int32_t health = t.play.Player.Health;
    QelObject& shot = projectile({12, 20, 2}, 300, 5);
    shot.TouchDamage = 7;
    t.m().UpdateCommand(shot);
    EXPECT_TRUE(shot.Dead);
    ObjectMotionMoversExpectNear(shot.Position, {r.VuzoPosition.X - 1.6f, 20, 2}, "entry point");
    EXPECT_NE(shot.ContactFlags & QelObject::ContactTouchedVuzo, 0);
    EXPECT_EQ(t.play.Player.Health, health - 7);
    // A harmless one touches without hurting.
    QelObject& harmless = projectile({12, 20, 2}, 300, 5);
    t.m().UpdateCommand(harmless);
    EXPECT_TRUE(harmless.Dead);
    EXPECT_EQ(t.play.Player.Health, health - 7);

    // Flying on clears the touch mark.
    QelObject& flying = projectile({5, 5, 8}, 30, 5);
    flying.ContactFlags = QelObject::ContactTouchedVuzo;
    t.m().UpdateCommand(flying);
    EXPECT_FALSE(flying.Dead);
    EXPECT_EQ(flying.ContactFlags, 0);
    ObjectMotionMoversExpectNear(flying.Position, {6, 5, 8}, "one unit along the yaw");
}

TEST(ObjectMotion, TheAlarmSoundsEvery32TicksInTheCurrentArenaOnly) {
    Movers t;
    std::vector<std::string> launched;
    t.play.Play.Mixer.Launched.Connect([&](const std::string& name, Game::Audio::SoundMixer::Start,
                                           Game::Audio::SoundMixer::Place, int,
                                           std::int32_t) { launched.push_back(name); });
    ScriptRuntime& r = t.Start();
    QelObject& alarm = t.Add({10, 12, 3});
    alarm.MoveCommand = ObjectMotion::AlarmMove;
    QelObject& away = t.Add({50, 20, 0}, 0, "HALL1");
    away.MoveCommand = ObjectMotion::AlarmMove;

    std::vector<std::int32_t> soundedOn;
    for (std::int32_t tick = 0; tick <= 70; ++tick) {
        r.TickCount = tick;
        r.AlarmTicks = 0;
        const std::size_t before = launched.size();
        t.m().UpdateCommand(away);
        EXPECT_EQ(r.AlarmTicks, 0) << "outside the current arena";
        EXPECT_EQ(launched.size(), before);
        t.m().UpdateCommand(alarm);
        EXPECT_EQ(r.AlarmTicks, 10);
        if (launched.size() > before) soundedOn.push_back(tick);
    }
    EXPECT_EQ(soundedOn, (std::vector<std::int32_t>{0, 32, 64}));
    for (const std::string& name : launched) EXPECT_EQ(name, "ALERT");
    EXPECT_EQ(alarm.MoveCommand, ObjectMotion::AlarmMove);
}

TEST(ObjectMotion, JumpsTurnFirstThenFlyToTheDestinationAndEndOnTheFloor) {
    Movers t;
    t.play.Play.Level.Arenas.push_back(std::make_shared<Formats::Arena>(OpenField()));
    t.Start();

    // Turning at 90 degrees a second: 3 a tick until facing.
    QelObject& j = t.Add({0, 0, 0}, Gravity | QelObject::FlagCollides, "FIELD");
    j.MoveDestination = {0, 20, 0};
    j.Yaw = 80;
    ObjectMotion::TurnAndJump(j, 90);
    EXPECT_FLOAT_EQ(j.Yaw, 83);
    EXPECT_EQ(j.MoveCommand, 0);
    j.Yaw = 88;
    ObjectMotion::TurnAndJump(j, 90);
    EXPECT_EQ(j.Yaw, 90);
    ASSERT_EQ(j.MoveCommand, ObjectMotion::JumpMove);

    // From z 0 to z 0: up to 30, vz = sqrt(60 g); the horizontal speed makes up for friction.
    const float g = j.Gravity;
    const float vz = std::sqrt(60 * g);
    EXPECT_FLOAT_EQ(j.Velocity.Z, vz);
    EXPECT_FLOAT_EQ(j.Parameter, 2 * vz / g);
    EXPECT_EQ(j.ParameterTimer, 0);
    const float flight = j.Parameter;
    EXPECT_NEAR(j.Velocity.X, 0, 1e-4);
    EXPECT_FLOAT_EQ(j.Velocity.Y, (j.Friction * 0.5f * flight * flight + 20) / flight);

    float top = 0;
    int ticks = 0;
    while (j.MoveCommand != 0 && ticks < 200) {
        t.m().Update(j);
        top = std::max(top, j.Position.Z);
        ++ticks;
    }
    ASSERT_EQ(j.MoveCommand, 0);
    EXPECT_NEAR(top, 30, 1.0);
    EXPECT_GE(j.ParameterTimer, flight * 0.5f);
    EXPECT_NEAR(ticks, flight * 30, 2);
    EXPECT_EQ(j.Velocity, Vector3{});
    EXPECT_NEAR(j.Position.Z, 0, 0.1);

    // The floor before half the flight does not end it.
    QelObject& early = t.Add({0, 0, 0}, Gravity, "FIELD");
    early.MoveCommand = ObjectMotion::JumpMove;
    early.Parameter = 1;
    early.ContactFlags = QelObject::ContactFloor;
    early.Velocity = {1, 2, 3};
    t.m().UpdateCommand(early);
    EXPECT_EQ(early.MoveCommand, ObjectMotion::JumpMove);
    early.ParameterTimer = 0.47f;
    t.m().UpdateCommand(early);
    EXPECT_EQ(early.MoveCommand, 0);
    EXPECT_EQ(early.Velocity, Vector3{});

    // The apex: 10 over the higher end, at least 30 over the start or end.
    struct Apex {
        float z0, z1, apex;
    };
    for (const Apex& c : std::vector<Apex>{{20, 0, 30}, {50, 0, 60}, {0, 25, 35}, {0, 10, 30}}) {
        QelObject& o = t.Add({0, 0, c.z0}, Gravity, "FIELD");
        o.MoveDestination = {0, 0, c.z1}; // straight up or down: no horizontal speed
        ObjectMotion::TurnAndJump(o, 90);
        EXPECT_FLOAT_EQ(o.Velocity.Z, std::sqrt(2 * g * (c.apex - c.z0))) << c.z0 << " to " << c.z1;
        EXPECT_EQ(o.Velocity.X, 0);
        EXPECT_EQ(o.Velocity.Y, 0);
    }

    // No pull downward: no jump, and the velocity stays as it was.
    for (const float gravity : {0.0f, -5.0f}) {
        QelObject& o = t.Add({0, 0, 0}, Gravity, "FIELD");
        o.Gravity = gravity;
        o.MoveDestination = {20, 0, 0};
        o.MoveCommand = ObjectMotion::NearTargetMove;
        o.Velocity = {1, 2, 3};
        ObjectMotion::TurnAndJump(o, 90);
        EXPECT_EQ(o.MoveCommand, 0) << gravity;
        EXPECT_EQ(o.Velocity, (Vector3{1, 2, 3})) << gravity;
    }
}
