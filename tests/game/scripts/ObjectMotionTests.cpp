// Object motion on the play layout (ROOM1: x and y 0 to 40, floor at z 0, ceiling at 16, the
// doorway to HALL1 in its east wall at y 16 to 24), with paths written after the level
// program's bytes and small worlds of steps added to the level where a case needs them.
#include "game/scripts/ObjectMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "formats/Arena.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/fixtures/PlayRuntime.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::ObjectMotion;
using Game::Scripts::ScriptMath;
using Game::Scripts::ScriptRuntime;
using Tests::PlayRuntime;
using PathSlot = ObjectMotion::PathSlot;

namespace {

// Compares the two vectors axis by axis within the tolerance and tags each failing axis with the
// given label, so a loop over cases shows which case broke.
void ExpectNearMotion(Vector3 a, Vector3 b, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance) << what;
}

// One path key as the path bytes hold it: the key's frame, its point, and the tangents used on
// entering (In) and leaving (Out) it.
struct ObjectMotionKey {
    std::int32_t Frame;
    Vector3 Position, In, Out;
};

// Writes the key count as a u32, then each key as an s32 frame and nine floats (point, In, Out),
// 40 bytes a key. The count is passed apart from the keys so a test can claim more keys than it
// writes.
std::vector<std::uint8_t> PathBytes(const std::vector<ObjectMotionKey>& keys, std::uint32_t count) {
    Tests::ByteWriter w;
    w.U32(count);
    for (const ObjectMotionKey& k : keys) {
        w.S32(k.Frame);
        for (const Vector3& v : {k.Position, k.In, k.Out}) w.F32(v.X).F32(v.Y).F32(v.Z);
    }
    return w.Take();
}

// The Hermite point of a segment by its basis functions.
Vector3 Hermite(Vector3 p0, Vector3 t0, Vector3 p1, Vector3 t1, float u) {
    // The four cubic basis weights give p0 at u 0 and p1 at u 1. The tangents are used as given,
    // not scaled by the segment's frame span, and u outside 0 to 1 extrapolates the same cubic.
    const float u2 = u * u, u3 = u2 * u;
    return p0 * (2 * u3 - 3 * u2 + 1) + t0 * (u3 - 2 * u2 + u) + p1 * (-2 * u3 + 3 * u2) + t1 * (u3 - u2);
}

// Three keys at frames 0, 10 and 20.
const std::vector<ObjectMotionKey>& Keys() {
    // Function-local static, so every test and every case reads the same three keys; each segment
    // spans 10 frames.
    static const std::vector<ObjectMotionKey> keys{
        {0, {0, 0, 0}, {0, 0, 0}, {10, 0, 0}},
        {10, {10, 10, 0}, {0, 10, 0}, {5, 5, 5}},
        {20, {20, 0, 5}, {1, 2, 3}, {0, 0, 0}},
    };
    return keys;
}

// Per-test fixture: the play runtime, plus the script runtime that Start fills in.
struct ObjectMotionMotion {
    PlayRuntime play;
    ScriptRuntime* r = nullptr;

    // Dereferences r, so it is only usable after Start has run.
    ObjectMotion& m() { return r->Motion; }
    // Appends a path to the program; its address.
    std::int32_t AddPath(const std::vector<ObjectMotionKey>& keys) { return AddPath(keys, static_cast<std::uint32_t>(keys.size())); }
    // Takes the code base before appending, so the returned address is where the new path's count
    // word begins; later appends move the code base past it.
    std::int32_t AddPath(const std::vector<ObjectMotionKey>& keys, std::uint32_t count) {
        const std::int32_t at = play.CodeBase();
        play.Append(PathBytes(keys, count));
        return at;
    }
    // Puts the scripts in ROOM1 and sets both the Vuzo and target positions to the player's, so
    // cases that measure from them start from a known point.
    ScriptRuntime& Start() {
        r = &play.Start();
        r->CurrentArena = "ROOM1";
        r->VuzoPosition = r->TargetPosition = play.Player.Position;
        return *r;
    }
    // Position and PreviousPosition start equal, so the object's first tick sees no earlier
    // motion.
    QelObject& Add(Vector3 at, std::int32_t flags = 0, const std::string& arena = "ROOM1") {
        QelObject& o = play.Add(arena);
        o.Position = o.PreviousPosition = at;
        o.Flags = flags;
        return o;
    }
};

} // namespace

// Point on a path by time. Inside a segment, u is (time minus the first key's frame) over the
// span. Before the first key it uses the first segment and after the last key the last one, with u
// outside 0 to 1.
TEST(ObjectMotion, PathPositionIsTheHermitePointAndExtrapolates) {
    ObjectMotionMotion t;
    const std::int32_t path = t.AddPath(Keys());
    t.Start();
    const auto& k = Keys();
    struct Case {
        float time;
        Vector3 expected;
    };
    // Time 5 is u 0.5 in the first segment: the weights 0.5, 0.125, 0.5 and -0.125 give (0,0,0) +
    // (1.25,0,0) + (5,5,0) + (0,-1.25,0) = (6.25, 3.75, 0).
    for (const Case& c : std::vector<Case>{
             {0, k[0].Position},
             {10, k[1].Position},
             {20, k[2].Position},
             {5, {6.25f, 3.75f, 0}},
             {2.5f, Hermite(k[0].Position, k[0].Out, k[1].Position, k[1].In, 0.25f)},
             {13, Hermite(k[1].Position, k[1].Out, k[2].Position, k[2].In, 0.3f)},
             {-5, Hermite(k[0].Position, k[0].Out, k[1].Position, k[1].In, -0.5f)},
             {25, Hermite(k[1].Position, k[1].Out, k[2].Position, k[2].In, 1.5f)},
         }) {
        // Time 13 is u 0.3 of the 10 to 20 segment, time -5 is u -0.5 of the first and time 25 is
        // u 1.5 of the last.
        const std::optional<Vector3> p = t.m().PathPosition(path, c.time);
        ASSERT_TRUE(p) << c.time;
        ExpectNearMotion(*p, c.expected, "time " + std::to_string(c.time));
    }
    // The count word of a valid path, here 3.
    EXPECT_EQ(t.m().PathKeys(path), 3);
    EXPECT_EQ(t.m().PathVector(path, 1, PathSlot::Position), k[1].Position);
    EXPECT_EQ(t.m().PathVector(path, 1, PathSlot::In), k[1].In);
    EXPECT_EQ(t.m().PathVector(path, 1, PathSlot::Out), k[1].Out);
    EXPECT_EQ(t.m().PathVector(path, 2, PathSlot::In), k[2].In);
    // Key indexes 3 and -1 lie outside 0 to 2, and slot 3 is none of Position, In or Out, so each
    // read is empty instead of reading past the path.
    EXPECT_FALSE(t.m().PathVector(path, 3, PathSlot::Position));
    EXPECT_FALSE(t.m().PathVector(path, -1, PathSlot::Position));
    EXPECT_FALSE(t.m().PathVector(path, 0, static_cast<PathSlot>(3)));

    // Two keys of one frame: the first key's point.
    const std::int32_t flat = t.AddPath({{4, {1, 2, 3}, {}, {9, 9, 9}}, {4, {5, 5, 5}, {}, {}}});
    // Both keys sit at frame 4, so the segment's span is zero; the result is the first key's
    // point, with no division by the zero span.
    EXPECT_EQ(t.m().PathPosition(flat, 7), (Vector3{1, 2, 3}));
}

// Each address here is refused: too few keys, a count running past the written bytes, nothing
// after the code end, a partial word, a negative address and the largest int.
TEST(ObjectMotion, PathsThatCannotHoldTwoKeysAreRefused) {
    ObjectMotionMotion t;
    const std::int32_t one = t.AddPath({Keys()[0]});
    const std::int32_t none = t.AddPath({});
    const std::int32_t runsPast = t.AddPath(Keys(), 4); // claims a fourth key
    const std::int32_t end = t.play.CodeBase();
    t.Start();
    for (const std::int32_t path : {one, none, runsPast, end, end - 2, -8, std::numeric_limits<std::int32_t>::max()}) {
        const std::string what = "path " + std::to_string(path);
        EXPECT_FALSE(t.m().PathKeys(path)) << what;
        EXPECT_FALSE(t.m().PathPosition(path, 1)) << what;
        EXPECT_FALSE(t.m().PathVector(path, 0, PathSlot::Position)) << what;
        // A refused path on an object clears its Path to 0 and leaves its position and PathTime as
        // they were.
        QelObject& o = t.Add({20, 20, 0});
        o.Path = path;
        o.PathTime = 1;
        t.m().Update(o);
        EXPECT_EQ(o.Path, 0) << what;
        EXPECT_EQ(o.Position, (Vector3{20, 20, 0})) << what;
        EXPECT_EQ(o.PathTime, 1) << what;
    }

    // Each refused address is reported once.
    QelObject& o = t.Add({20, 20, 0});
    // Path is set again each pass because a refusal clears it. find equal to rfind shows the
    // address is written to stderr exactly once across the three refusals.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        o.Path = 12345678;
        t.m().UpdatePath(o);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("12345678"), std::string::npos);
    EXPECT_EQ(log.find("12345678"), log.rfind("12345678"));
}

TEST(ObjectMotion, PathsWrapFinishAndStop) {
    ObjectMotionMotion t;
    const std::int32_t path = t.AddPath(Keys());
    t.Start();
    struct Case {
        const char* name;
        std::int32_t flags;
        float time, speed;
        std::int32_t stop;
        float after;
        bool ended;
    };
    for (const Case& c : std::vector<Case>{
             {"loops at L - 1", 0, 18.5f, 1, -1, 0.5f, false},
             {"before the wrap", 0, 17.5f, 1, -1, 18.5f, false},
             {"once ends at L - 2", QelObject::FlagPathOnce, 17.5f, 1, -1, 18, true},
             {"once before its end", QelObject::FlagPathOnce, 16.5f, 1, -1, 17.5f, false},
             {"backwards wraps below 0", 0, 0.5f, -1, -1, 18.5f, false},
             {"backwards once ends at 0", QelObject::FlagPathOnce, 0.5f, -1, -1, 0, true},
             {"lands on the stop", 0, 8, 3, 10, 10, false},
             {"lands on the stop backwards", 0, 12, -3, 10, 10, false},
             {"passes a stop behind it", 0, 11, 3, 10, 14, false},
             {"holds at the stop", 0, 10.2f, 3, 10, 10.2f, false},
             {"holds at a half rounded away from zero", 0, 2.5f, 1, 3, 2.5f, false},
         }) {
        // FlagNoTurning keeps the heading out of these cases, so only time and position are
        // checked.
        QelObject& o = t.Add({0, 0, 0}, c.flags | QelObject::FlagNoTurning);
        o.Path = path;
        o.PathTime = c.time;
        o.PathSpeed = c.speed;
        o.PathStop = c.stop;
        // The origin offsets every path point, so a moved object sits at the path point plus (100,
        // 0, 0).
        o.PathOrigin = {100, 0, 0};
        // Worked out before the update: a held object keeps its time and is not moved from
        // (0,0,0).
        const bool holds = c.after == c.time && c.stop >= 0;
        t.m().UpdatePath(o);
        EXPECT_FLOAT_EQ(o.PathTime, c.after) << c.name;
        EXPECT_EQ(o.Path, c.ended ? 0 : path) << c.name;
        if (holds)
            EXPECT_EQ(o.Position, (Vector3{0, 0, 0})) << c.name;
        else
            ExpectNearMotion(o.Position, *t.m().PathPosition(path, c.after) + Vector3{100, 0, 0}, c.name);
    }

    // From 8 at speed 3 the stop at 10 is reached exactly, and then the object stays put.
    QelObject& o = t.Add({0, 0, 0});
    o.Path = path;
    o.PathTime = 8;
    o.PathSpeed = 3;
    o.PathStop = 10;
    t.m().UpdatePath(o);
    EXPECT_EQ(o.PathTime, 10);
    const Vector3 at = o.Position;
    for (int i = 0; i < 3; ++i) t.m().UpdatePath(o);
    EXPECT_EQ(o.PathTime, 10);
    EXPECT_EQ(o.Position, at);
}

// The path runs due south, so the heading of its motion is 270; with PathYawOffset 10 the turning
// object's yaw becomes 280.
TEST(ObjectMotion, PathsTurnTheObjectOrPushItThroughTheWorld) {
    ObjectMotionMotion t;
    // A straight path from (20, 20) south through ROOM1's south wall.
    const std::int32_t path = t.AddPath({{0, {20, 20, 0}, {}, {0, -40, 0}}, {10, {20, -20, 0}, {0, -40, 0}, {}}});
    t.Start();

    QelObject& turning = t.Add({20, 20, 0});
    turning.Path = path;
    turning.PathYawOffset = 10;
    t.m().UpdatePath(turning);
    EXPECT_FLOAT_EQ(turning.Yaw, 280);
    // FlagNoTurning keeps the yaw at 33 but moves the object to the same point as the turning one.
    QelObject& fixed = t.Add({20, 20, 0}, QelObject::FlagNoTurning);
    fixed.Yaw = 33;
    fixed.Path = path;
    t.m().UpdatePath(fixed);
    EXPECT_EQ(fixed.Yaw, 33);
    EXPECT_EQ(fixed.Position, turning.Position);
    // A step of 1/60 or less leaves the heading alone.
    QelObject& still = t.Add(*t.m().PathPosition(path, 1) + Vector3{0.01f, 0, 0});
    still.Yaw = 45;
    still.Path = path;
    still.PathTime = 0;
    t.m().UpdatePath(still);
    EXPECT_EQ(still.Yaw, 45);

    // Pushed, the object keeps its height and moves in the sweep, which the wall stops.
    QelObject& pushed = t.Add({20, 20, 3}, QelObject::FlagPathPushes | QelObject::FlagCollides);
    pushed.Path = path;
    pushed.PathTime = 4;
    pushed.PathSpeed = 1;
    t.m().UpdatePath(pushed);
    const Vector3 target = *t.m().PathPosition(path, 5);
    EXPECT_EQ(pushed.Position, (Vector3{20, 20, 3}));
    EXPECT_FLOAT_EQ(pushed.Push.X, (target.X - 20) * 30);
    EXPECT_FLOAT_EQ(pushed.Push.Y, (target.Y - 20) * 30);
    EXPECT_EQ(pushed.Push.Z, 0);
    pushed.Push = {};
    pushed.PathTime = 4;
    // Run through the full Update, the push becomes a sweep that ROOM1's south wall at y 0 stops.
    // The object ends between y 0 and 1.5 with the collided bit set.
    for (int i = 0; i < 10; ++i) t.m().Update(pushed);
    EXPECT_EQ(pushed.Position.Z, 3);
    EXPECT_GT(pushed.Position.Y, 0);
    EXPECT_LT(pushed.Position.Y, 1.5f);
    EXPECT_NE(pushed.ContactFlags & QelObject::ContactCollided, 0);
}

// Ahead is measured along the object's own heading from the Vuzo at the origin. At (20,0) with yaw
// 0 it is 20 ahead; at (0,20) with yaw 0 it is 0 ahead, so it counts as behind.
TEST(ObjectMotion, PathSpeedByVuzoStepsTowardOneOfThreeSpeeds) {
    ObjectMotionMotion t;
    ScriptRuntime& r = t.Start();
    r.VuzoPosition = {0, 0, 0};
    struct Case {
        const char* name;
        Vector3 at;
        float yaw, before, after;
    };
    // a = 10: ahead by more than 15 wants 1, behind by less than 5 wants 4, else 2; steps of
    // (4 - 1) / 60.
    for (const Case& c : std::vector<Case>{
             {"well ahead", {20, 0, 0}, 0, 2, 1.95f},
             {"well ahead, nearly there", {20, 0, 0}, 0, 1.02f, 1},
             {"behind", {0, 0, 0}, 0, 2, 2.05f},
             {"behind, nearly there", {4, 0, 0}, 0, 3.98f, 4},
             {"level", {10, 0, 0}, 0, 1.5f, 1.55f},
             {"ahead along its own heading", {0, 20, 0}, 90, 2, 1.95f},
             {"side on counts as behind", {0, 20, 0}, 0, 2, 2.05f},
         }) {
        // PathSpeeds holds a, then the speeds for ahead, level and behind; each tick moves
        // PathSpeed 0.05 toward the wanted one without overshooting (1.02 becomes 1, not 0.97).
        QelObject& o = t.Add(c.at);
        o.Yaw = c.yaw;
        o.PathSpeeds = {10, 1, 2, 4};
        o.PathSpeed = c.before;
        t.m().UpdatePathSpeed(o);
        EXPECT_NEAR(o.PathSpeed, c.after, 1e-6) << c.name;
    }
}

// With EffectFrames 5, TextureFrame counts 1 to 4 over four updates and the fifth marks the object
// dead. Its gravity flag and velocity of 30 still leave position and velocity untouched.
TEST(ObjectMotion, ShortLivedObjectsShowTheirFramesAndGo) {
    ObjectMotionMotion t;
    t.Start();
    QelObject& o = t.Add({20, 20, 5}, QelObject::FlagGravity);
    o.EffectFrames = 5;
    o.Velocity = {30, 0, 0};
    std::vector<std::int32_t> frames;
    for (int tick = 1; tick <= 4; ++tick) {
        t.m().Update(o);
        frames.push_back(o.TextureFrame);
        EXPECT_FALSE(o.Dead);
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t>{1, 2, 3, 4}));
    t.m().Update(o);
    EXPECT_TRUE(o.Dead);
    EXPECT_EQ(o.Position, (Vector3{20, 20, 5}));
    EXPECT_EQ(o.Velocity, (Vector3{30, 0, 0}));

    // A NaN EffectTime leaves TextureFrame at 0 rather than feeding NaN into the frame number.
    QelObject& odd = t.Add({20, 20, 5});
    odd.EffectFrames = 5;
    odd.EffectTime = std::numeric_limits<float>::quiet_NaN();
    t.m().Update(odd);
    EXPECT_EQ(odd.TextureFrame, 0);
}

TEST(ObjectMotion, GravityFrictionAndTheFallSpeed) {
    ObjectMotionMotion t;
    t.Start();
    // Falling freely high above ROOM1.
    QelObject& faller = t.Add({20, 20, 100000}, QelObject::FlagGravity);
    faller.Friction = 0;
    float fastest = 0;
    for (int tick = 0; tick < 400; ++tick) {
        t.m().Update(faller);
        fastest = std::min(fastest, faller.Velocity.Z);
    }
    EXPECT_EQ(fastest, -220);
    EXPECT_EQ(faller.Velocity.Z, -220);

    struct Case {
        const char* name;
        std::int32_t flags;
        Vector3 before;
        float friction;
        Vector3 after;
    };
    // Friction per tick is the friction over 30, here about 2.133. It is taken off the speed along
    // the motion: (3,4,12) has length 13 and is scaled by (13 - f) / 13.
    const float f = 64.0f / 30;
    // With gravity only the horizontal part (length 5) loses friction. A speed below f, as
    // sqrt(2), stops dead. Friction 0 keeps the velocity.
    for (const Case& c : std::vector<Case>{
             {"without gravity every axis", 0, {3, 4, 12}, 64, Vector3{3, 4, 12} * ((13 - f) / 13)},
             {"with gravity the horizontal only", QelObject::FlagGravity, {3, 4, -10}, 64,
              Vector3{3 * (5 - f) / 5, 4 * (5 - f) / 5, -10}},
             {"friction beyond the speed stops it", 0, {1, 0, 1}, 64, {0, 0, 0}},
             {"no friction", 0, {1, 2, 3}, 0, {1, 2, 3}},
         }) {
        QelObject& o = t.Add({20, 20, 8}, c.flags);
        o.Velocity = c.before;
        o.Friction = c.friction;
        t.m().ApplyVelocity(o);
        ExpectNearMotion(o.Velocity, c.after, c.name, 1e-5f);
        // Position moves by the velocity after friction times TickSeconds, so friction is applied
        // before the move.
        ExpectNearMotion(o.Position, Vector3{20, 20, 8} + c.after * ScriptRuntime::TickSeconds, c.name, 1e-5f);
    }
}

TEST(ObjectMotion, ContactsBounceOrStopAndLastOneTick) {
    ObjectMotionMotion t;
    t.Start();
    // FlagBounces turns the floor hit's -100 into +80. The low two contact bits are collided and
    // floor, and the ball ends near z 0.
    QelObject& ball = t.Add({20, 20, 1}, QelObject::FlagCollides | QelObject::FlagBounces);
    ball.Velocity = {0, 0, -100};
    ball.Friction = 0;
    t.m().ApplyVelocity(ball);
    ExpectNearMotion(ball.Velocity, {0, 0, 80}, "bounce");
    EXPECT_EQ(ball.ContactFlags & 3, QelObject::ContactCollided | QelObject::ContactFloor);
    EXPECT_NEAR(ball.Position.Z, 0, 0.06);

    // Without FlagBounces the hit zeroes only Z and keeps the slide of 5 along x. The ItemTouched
    // bit set before the move is cleared while the Stuck bit survives.
    QelObject& crate = t.Add({20, 20, 1}, QelObject::FlagCollides);
    crate.Velocity = {5, 0, -100};
    crate.Friction = 0;
    crate.ContactFlags = QelObject::ContactItemTouched | QelObject::ContactStuck;
    t.m().ApplyVelocity(crate);
    ExpectNearMotion(crate.Velocity, {5, 0, 0}, "stop");
    EXPECT_EQ(crate.ContactFlags, QelObject::ContactCollided | QelObject::ContactFloor | QelObject::ContactStuck);
    // The next tick slides on without a contact: the contact bits go.
    t.m().ApplyVelocity(crate);
    EXPECT_EQ(crate.ContactFlags, QelObject::ContactStuck);

    // A rising object that meets the ceiling has collided but found no floor.
    QelObject& riser = t.Add({20, 20, 10}, QelObject::FlagCollides);
    riser.Velocity = {0, 0, 100};
    riser.Friction = 0;
    t.m().ApplyVelocity(riser);
    EXPECT_EQ(riser.ContactFlags, QelObject::ContactCollided);
    EXPECT_EQ(riser.Velocity.Z, 0);
}

namespace {

// A floor from x 0 to 40 (y 0 to 40) with a block of the height across it from x 10 to 20,
// every face turned outward.
Formats::Arena StepWorld(const std::string& name, float height) {
    using Tests::Quad;
    // Five quads: floor on both sides of the block, the block's top at the given height, and its
    // west (x 10) and east (x 20) faces.
    std::vector<Tests::WorldTriangle> t;
    for (const auto& q : {Quad({0, 0, 0}, {10, 0, 0}, {10, 40, 0}, {0, 40, 0}),
                          Quad({20, 0, 0}, {40, 0, 0}, {40, 40, 0}, {20, 40, 0}),
                          Quad({10, 0, height}, {20, 0, height}, {20, 40, height}, {10, 40, height}),
                          Quad({10, 0, 0}, {10, 0, height}, {10, 40, height}, {10, 40, 0}),
                          Quad({20, 0, 0}, {20, 40, 0}, {20, 40, height}, {20, 0, height})})
        t.insert(t.end(), q.begin(), q.end());
    // Built into a named arena so an object placed in that arena name sweeps against it.
    return Tests::AutoWorld(name, t);
}

} // namespace

TEST(ObjectMotion, SweepsStepOverLowStepsAndRestOnHeightOffset) {
    ObjectMotionMotion t;
    // Two step worlds with heights on either side of the step-over limit: 0.45 is climbed and 0.55
    // is not.
    t.play.Play.Level.Arenas.push_back(std::make_shared<Formats::Arena>(StepWorld("LOWSTEP", 0.45f)));
    t.play.Play.Level.Arenas.push_back(std::make_shared<Formats::Arena>(StepWorld("HIGHSTEP", 0.55f)));
    t.Start();

    // The default box (no model) is 2 x 2: the swept box's half width is 0.5.
    QelObject& low = t.Add({5, 20, 0}, QelObject::FlagCollides, "LOWSTEP");
    // Sweep returns no normal when nothing stops the move; the full 20 units are covered, over the
    // 0.45 step to x 25.
    EXPECT_FALSE(t.m().Sweep(low, {20, 0, 0}));
    ExpectNearMotion(low.Position, {25, 20, 0}, "over the low step");
    QelObject& high = t.Add({5, 20, 0}, QelObject::FlagCollides, "HIGHSTEP");
    // The 0.55 step stops the box at x 9.5, the face at 10 less the half width 0.5, with an
    // x-facing normal and Z still 0.
    const std::optional<Vector3> n = t.m().Sweep(high, {20, 0, 0});
    ASSERT_TRUE(n);
    EXPECT_NEAR(std::fabs(n->X), 1, 1e-6);
    EXPECT_NEAR(high.Position.X, 9.5f, 1e-3);
    EXPECT_EQ(high.Position.Z, 0);

    // Falling with HeightOffset 3, the feet come to rest 2.95 over ROOM1's floor.
    QelObject& hover = t.Add({20, 20, 6}, QelObject::FlagCollides | QelObject::FlagGravity);
    // HeightOffset lifts the resting point: dropped from 6, the object settles at about 2.95 with
    // the floor bit set.
    hover.HeightOffset = 3;
    for (int tick = 0; tick < 40; ++tick) t.m().Update(hover);
    EXPECT_NEAR(hover.Position.Z, 2.95f, 1e-3);
    EXPECT_NE(hover.ContactFlags & QelObject::ContactFloor, 0);

    // An arena without a world is a free move.
    QelObject& free = t.Add({5, 20, 0}, QelObject::FlagCollides, "NOWHERE");
    // With no world for the arena the whole move is taken, even to z -50 below any floor, and
    // nothing is returned.
    EXPECT_FALSE(t.m().Sweep(free, {20, 0, -50}));
    EXPECT_EQ(free.Position, (Vector3{25, 20, -50}));
}

TEST(ObjectMotion, FallingOutAndFollowingArenas) {
    ObjectMotionMotion t;
    ScriptRuntime& r = t.Start();
    // Falls are judged against the lowest point recorded for the object's arena.
    const float bottom = r.ArenaBottoms.at("ROOM1");

    // 199 under the bottom and moving down at 60, one update kills it.
    QelObject& faller = t.Add({20, 20, bottom - 199}, 0);
    faller.Velocity = {0, 0, -60};
    faller.Friction = 0;
    t.m().Update(faller);
    EXPECT_TRUE(faller.Dead);

    // Far below the bottom but with no velocity or push, an update does not kill it.
    QelObject& resting = t.Add({20, 20, bottom - 500}, 0);
    t.m().Update(resting);
    EXPECT_FALSE(resting.Dead);

    // NOWHERE has no bottom, so the -1000 of the comment below applies; a downward push from -2000
    // kills it.
    QelObject& lost = t.Add({20, 20, -2000}, 0, "NOWHERE");
    lost.Push = {0, 0, -3};
    t.m().Update(lost); // an arena without a bottom counts from -1000
    EXPECT_TRUE(lost.Dead);

    // Through the doorway to HALL1.
    QelObject& walker = t.Add({39, 20, 1}, QelObject::FlagChangesArena);
    walker.Velocity = {60, 0, 0};
    walker.Friction = 0;
    t.m().Update(walker);
    EXPECT_EQ(walker.Arena, "HALL1");
    EXPECT_EQ(walker.PreviousPosition, walker.Position);
    // The same move without FlagChangesArena leaves the object's arena as ROOM1.
    QelObject& stays = t.Add({39, 20, 1}, 0);
    stays.Velocity = {60, 0, 0};
    stays.Friction = 0;
    t.m().Update(stays);
    EXPECT_EQ(stays.Arena, "ROOM1");
}

TEST(ObjectMotion, TheFrameSoundPlaysOnceOnTheTickThatPassesItsFrame) {
    ObjectMotionMotion t;
    std::vector<std::string> launched;
    // Each sound launch records its name, so the test counts launches without hearing them.
    t.play.Play.Mixer.Launched.Connect(
        [&](const std::string& name, Game::Audio::SoundMixer::Start, Game::Audio::SoundMixer::Place, int,
            std::int32_t) { launched.push_back(name); });
    t.Start();
    auto animation = std::make_shared<Formats::ModelAnimation>();
    animation->FrameCount = 20;
    // 20 frames of zero root motion, so the animation moves time but never the object.
    animation->Motion.assign(20, Vector3{});
    QelObject& o = t.Add({20, 20, 0}, QelObject::FlagLoop);
    o.Animation = animation;
    // No hold frame plus FlagLoop keeps the animation running past frame 20, so the sound frame
    // comes around a second time.
    o.AnimationEndFrame = QelObject::NoHoldFrame;
    o.AnimationTime = 10.5f;
    o.FrameSound = "HUM";
    o.FrameSoundFrame = 12;
    std::vector<std::size_t> counts;
    for (int tick = 0; tick < 25; ++tick) {
        t.m().Update(o);
        counts.push_back(launched.size());
    }
    EXPECT_EQ(counts[0], 0u); // 10.5 to 11.5
    EXPECT_EQ(counts[1], 1u); // 11.5 to 12.5
    EXPECT_EQ(launched, (std::vector<std::string>{"HUM"}));
    EXPECT_TRUE(o.FrameSound.empty());
    // The launch clears FrameSound, so 25 ticks (a full loop) past frame 12 again play nothing
    // more.
    EXPECT_EQ(counts.back(), 1u); // the second pass is silent

    // Landing exactly on the frame counts; starting on it does not.
    QelObject& exact = t.Add({20, 20, 0}, QelObject::FlagLoop);
    exact.Animation = animation;
    exact.AnimationEndFrame = QelObject::NoHoldFrame;
    // 11 to 12 ends exactly on frame 12 and plays; the next tick starts on 12 (12 to 13), does not
    // play, and keeps FrameSound.
    exact.AnimationTime = 11;
    exact.FrameSound = "HUM";
    exact.FrameSoundFrame = 12;
    t.m().Update(exact);
    EXPECT_EQ(launched.size(), 2u);
    exact.FrameSound = "HUM";
    t.m().Update(exact);
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_EQ(exact.FrameSound, "HUM");
}

// A swinging object hangs the swing length below its pivot at its pitch in the plane of SwingYaw.
// Each tick the pitch moves by SwingSpeed, the yaw turns a limited step toward the target, and a
// rope is drawn from the object to the pivot.
TEST(ObjectMotion, SwingTurnsItsPlaneTowardTheTargetSlowly) {
    ObjectMotionMotion t;
    ScriptRuntime& r = t.Start();
    QelObject& o = t.Add({20, 20, 5});
    o.SwingPivot = {20, 20, 15};
    o.SwingLength = 10;
    o.SwingGain = 1;
    o.SwingSpeed = 0;
    o.Pitch = 30;
    r.TargetPosition = {100, 100, 0}; // 45 degrees off, folded and clamped to 15

    t.m().Swing(o);
    // From speed 0 and pitch 30 the speed becomes -0.5 and the pitch 29.5 in one tick, so the
    // speed changes before the pitch is moved by it.
    EXPECT_FLOAT_EQ(o.SwingSpeed, -0.5f);
    EXPECT_FLOAT_EQ(o.Pitch, 29.5f);
    const float p = Engine::Radians(29.5f);
    // The position is set before the turn, with the yaw of 0.
    ExpectNearMotion(o.Position, Vector3{20 + 10 * std::sin(p), 20, 15 - 10 * std::cos(p)}, "swing point");
    // The target is 45 degrees off, so the plane is set at the 15 limit and the yaw turns only
    // 1/3.
    EXPECT_FLOAT_EQ(o.SwingYaw, 15);
    EXPECT_FLOAT_EQ(o.Yaw, 1.0f / 3);
    EXPECT_EQ(o.RopeColor, 1);
    EXPECT_EQ(o.RopeMask, 1);
    // Rope point 0 is the object's new position and point 1 the pivot.
    EXPECT_EQ(o.RopePoints[0], o.Position);
    EXPECT_EQ(o.RopePoints[1], o.SwingPivot);

    // Over many swings the yaw turns by at most 1/3 a tick and the plane is set at most 15
    // from it at each end, until it faces the target (or its back does).
    float maxTurn = 0, maxPlane = 0;
    for (int tick = 0; tick < 600; ++tick) {
        const float yaw = o.Yaw;
        t.m().Swing(o);
        maxTurn = std::max(maxTurn, std::fabs(ScriptMath::WrapAngle(o.Yaw - yaw)));
        maxPlane = std::max(maxPlane, std::fabs(ScriptMath::WrapAngle(o.SwingYaw - o.Yaw)));
    }
    EXPECT_LE(maxTurn, 1.0f / 3 + 1e-5f);
    EXPECT_LE(maxPlane, 15 + 1e-4f);
    const float off = std::fabs(ScriptMath::WrapAngle(o.YawTo(r.TargetPosition) - o.Yaw));
    // Off by under 8 or over 172 degrees accepts either the front or the back facing the target.
    EXPECT_TRUE(off < 8 || off > 172) << off;
}

// The top's new direction is the basis applied to the up vector.
TEST(ObjectMotion, RollTurnsTheTopAlongTheMotion) {
    struct Case {
        Vector3 move;
        float radius;
        Vector3 top;
    };
    const float pi = std::numbers::pi_v<float>;
    // A move of pi with radius 2 turns the top 90 degrees toward the motion, to +x or +y. A
    // vertical move leaves it up.
    for (const Case& c : std::vector<Case>{{{pi, 0, 0}, 2, {1, 0, 0}},
                                           {{0, pi, 0}, 2, {0, 1, 0}},
                                           {{-pi / 2, 0, 0}, 0, {-1, 0, 0}},
                                           {{0, 0, 5}, 1, {0, 0, 1}}}) {
        QelObject o;
        o.Flags = QelObject::FlagRolling;
        o.RollRadius = c.radius;
        o.PreviousPosition = {10, 10, 0};
        o.Position = o.PreviousPosition + c.move;
        ObjectMotion::Roll(o);
        ExpectNearMotion(Engine::Transform(Vector3{0, 0, 1}, o.RollingBasis), c.top, "top", 1e-5f);
    }

    // Random rolls keep the basis orthonormal and without translation.
    QelObject ball;
    ball.RollRadius = 0.7f;
    Engine::Random random(9);
    for (int tick = 0; tick < 1000; ++tick) {
        ball.PreviousPosition = ball.Position;
        ball.Position += Vector3{random.NextSingle() * 4 - 2, random.NextSingle() * 4 - 2, 0};
        ObjectMotion::Roll(ball);
    }
    const Engine::Matrix4x4& b = ball.RollingBasis;
    const Vector3 rows[3]{{b.M11, b.M12, b.M13}, {b.M21, b.M22, b.M23}, {b.M31, b.M32, b.M33}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rows[i].Length(), 1, 1e-5);
        for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(Vector3::Dot(rows[i], rows[j]), 0, 1e-5);
    }
    // The triple product of 1 shows the rows form a right-handed basis, a rotation and not a
    // reflection.
    EXPECT_NEAR(Vector3::Dot(Vector3::Cross(rows[0], rows[1]), rows[2]), 1, 1e-5);
    EXPECT_EQ(b.Translation(), (Vector3{}));
    EXPECT_EQ(b.M44, 1);

    // A skewed matrix with a translation and M44 9 comes back as the identity.
    const Engine::Matrix4x4 skew{2, 0, 0, 7, 1, 3, 0, 7, 5, 5, 5, 7, 9, 9, 9, 9};
    const Engine::Matrix4x4 fixed = ObjectMotion::Orthonormal(skew);
    EXPECT_EQ(fixed, (Engine::Matrix4x4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(ObjectMotion, BankLeansIntoTurnsUpTo10Degrees) {
    QelObject o;
    // Turning 5 a tick, the lean grows toward -10, never past it, and BankingYaw tracks the yaw.
    for (int tick = 0; tick < 100; ++tick) {
        o.Yaw += 5;
        ObjectMotion::Bank(o);
        EXPECT_GE(o.Roll, -10);
    }
    EXPECT_EQ(o.Roll, -10);
    EXPECT_EQ(o.BankingYaw, o.Yaw);

    QelObject first;
    first.Yaw = 1;
    first.Roll = 4;
    ObjectMotion::Bank(first);
    // With BankingYaw 0 and yaw 1 the turn is 1: the roll of 4 less the turn, times 0.95, gives
    // 2.85.
    EXPECT_FLOAT_EQ(first.Roll, (4 - 1) * 0.95f);

    struct Case {
        const char* name;
        std::int32_t flags;
        std::int32_t thrown;
    };
    // In each of these cases the roll is left at 3 while BankingYaw still takes the yaw of 30.
    for (const Case& c : std::vector<Case>{{"rolling", QelObject::FlagRolling, 0},
                                           {"no banking", QelObject::FlagNoBanking, 0},
                                           {"bit 0x1", 0x1, 0},
                                           {"thrown", 0, 2}}) {
        QelObject still;
        still.Flags = c.flags;
        still.ThrownKind = c.thrown;
        still.Roll = 3;
        still.Yaw = 30;
        ObjectMotion::Bank(still);
        EXPECT_EQ(still.Roll, 3) << c.name;
        EXPECT_EQ(still.BankingYaw, 30) << c.name;
    }
}

TEST(ObjectMotion, ATickOfMovingCollidingObjectsAllocatesNothing) {
    ObjectMotionMotion t;
    ScriptRuntime& r = t.Start();
    Engine::Random random(4);
    std::vector<QelObject*> objects;
    for (int i = 0; i < 50; ++i) {
        QelObject& o = t.Add({2 + random.NextSingle() * 36, 2 + random.NextSingle() * 36, 1 + random.NextSingle() * 10},
                             QelObject::FlagCollides | QelObject::FlagGravity |
                                 (i % 2 == 0 ? QelObject::FlagBounces : 0) |
                                 (i % 3 == 0 ? QelObject::FlagRolling : 0) | QelObject::FlagChangesArena);
        o.Velocity = {random.NextSingle() * 200 - 100, random.NextSingle() * 200 - 100, random.NextSingle() * 50};
        o.Friction = 1;
        o.Yaw = random.NextSingle() * 360;
        objects.push_back(&o);
    }
    // Five warm-up ticks come before counting, so any first-use allocation falls outside the
    // counted ticks.
    for (int tick = 0; tick < 5; ++tick)
        for (QelObject* o : objects) r.Motion.Update(*o);
    Engine::Diagnostics::AllocationCounter counter;
    for (int tick = 0; tick < 5; ++tick)
        for (QelObject* o : objects)
            if (!o->Dead) r.Motion.Update(*o);
    EXPECT_EQ(counter.Count(), 0);
}
