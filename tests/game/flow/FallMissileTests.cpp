#include "game/flow/FallMissile.h"

#include "tests/fixtures/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Game::Flow::FallMissile;
using Qel::Tests::ScriptedRandom;
using MissileEvent = FallMissile::Event;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// A missile fired straight up, with no aiming error.
FallMissile Upwards() {
    ScriptedRandom random{0.0, 0.5, 0.5};
    FallMissile m(3, random);
    m.Velocity = {0, 0, 250};
    return m;
}

TEST(FallMissile, DrawsItsHeadingThenTheOffsetXThenY) {
    // A quarter turn heads along +x; the offsets are (0.75 x 2 - 1) x 4 and (0 x 2 - 1) x 4.
    ScriptedRandom random{0.25, 0.75, 0.0};
    const FallMissile m(4, random);
    EXPECT_EQ(random.Left(), 0u);
    ExpectNear(m.Velocity, {250, 0, 250});
    EXPECT_EQ(m.Offset, Vector2(2, -4));
    EXPECT_EQ(m.Position, Vector3());
    EXPECT_EQ(m.State, 0);
    EXPECT_EQ(m.Timer, 60);
    EXPECT_TRUE(m.Trail.empty());
    EXPECT_TRUE(m.TrailVelocity.empty());

    ScriptedRandom half{0.5, 0.9};
    EXPECT_EQ(FallMissile::Spread(half, 3), 0);
    EXPECT_NEAR(FallMissile::Spread(half, 3), 2.4f, 1e-5f);
}

TEST(FallMissile, ClimbsFourTimesAsFastBelowThreeQuartersOfTheTargetsHeight) {
    const Vector3 target{0, 0, 400};
    struct Case {
        float z;
        float expected;
    };
    // Below 300 the climb adds three times the vertical speed; the test is made after the move.
    for (const Case c : {Case{0, 100}, Case{250, 350}, Case{270, 370}, Case{290, 315}, Case{300, 325}}) {
        SCOPED_TRACE(c.z);
        FallMissile m = Upwards();
        m.Position = {0, 0, c.z};
        EXPECT_EQ(m.Update(0.1f, 3, target), MissileEvent::None);
        EXPECT_NEAR(m.Position.Z, c.expected, 1e-3f);
    }
}

TEST(FallMissile, KeepsTheLast32PositionsWithTheirVelocities) {
    FallMissile m = Upwards();
    const Vector3 target{0, 0, 100000};
    m.Update(0.1f, 0, target);
    EXPECT_TRUE(m.Trail.empty());

    std::vector<Vector3> positions;
    for (int frame = 0; frame < 12; ++frame) {
        m.Update(0.1f, 3, target);
        positions.push_back(m.Position);
    }
    // 36 entries were added, three a frame: the first frame's three and one of the second's
    // have gone.
    ASSERT_EQ(m.Trail.size(), 32u);
    ASSERT_EQ(m.TrailVelocity.size(), 32u);
    EXPECT_EQ(m.Trail.front(), positions[1]);
    EXPECT_EQ(m.Trail[2], positions[2]);
    EXPECT_EQ(m.Trail.back(), m.Position);
    EXPECT_EQ(m.TrailVelocity.back(), m.Velocity);
}

TEST(FallMissile, ClimbsTwoSecondsThenHomesPassesAndIsGoneTwoSecondsLater) {
    FallMissile m = Upwards();
    m.Position = {0, 0, 1000};
    Vector3 target{0, 0, 1300};
    // Climbing: 60 ticks.
    for (int frame = 0; frame < 19; ++frame) ASSERT_EQ(m.Update(0.1f, 3, target), MissileEvent::None);
    EXPECT_EQ(m.State, 0);
    EXPECT_EQ(m.Update(0.1f, 3, target), MissileEvent::None);
    EXPECT_EQ(m.State, 1);
    EXPECT_EQ(m.Timer, 0);

    // Homing until it is 5 units above the target, which here stands still.
    target = {0, 0, m.Position.Z + 100};
    int frames = 0;
    MissileEvent e = MissileEvent::None;
    while (e == MissileEvent::None && frames < 100) {
        e = m.Update(0.1f, 3, target);
        ++frames;
    }
    ASSERT_EQ(e, MissileEvent::Passed);
    EXPECT_EQ(m.State, 2);
    EXPECT_GE(m.Position.Z - target.Z, 5);

    // Passed: it goes once its timer climbs past 60 again, 21 frames of 3 ticks.
    for (int frame = 0; frame < 20; ++frame) ASSERT_EQ(m.Update(0.1f, 3, target), MissileEvent::None);
    EXPECT_EQ(m.Update(0.1f, 3, target), MissileEvent::Gone);
}

TEST(FallMissile, HomesOnThePointAheadOfTheFallingTarget) {
    struct Case {
        const char* what;
        Vector3 target;
        Vector2 offset;
        Vector3 aim; // where it should head, from the origin
    };
    // The lead is min(10, h / 225) x -200/3: two units of lead at h = 450, capped at ten.
    for (const Case& c : {Case{"a lead of two", {0, 0, 450}, {0, 0}, {0, 0, 450 - 2 * 200.0f / 3}},
                          Case{"the lead capped", {0, 0, 4500}, {0, 0}, {0, 0, 4500 - 10 * 200.0f / 3}},
                          Case{"the aiming error", {100, 0, 450}, {0, 50}, {100, 50, 450 - 2 * 200.0f / 3}},
                          Case{"a target below", {300, 0, -4}, {0, 0}, {300, 0, -4 + 4.0f / 225 * 200 / 3}}}) {
        SCOPED_TRACE(c.what);
        FallMissile m = Upwards();
        m.State = 1;
        m.Offset = c.offset;
        m.Velocity = {0, 0, 0};
        // After a long frame the old velocity has all but gone.
        EXPECT_EQ(m.Home(c.target, 10), MissileEvent::None);
        ExpectNear(m.Velocity, Vector3::Normalize(c.aim) * 250, 1e-2f);
    }

    // One tick keeps 0.8 of the old velocity.
    FallMissile m = Upwards();
    m.State = 1;
    m.Home({0, 0, 450}, 1.0f / 30);
    EXPECT_NEAR(m.Velocity.Z, 250 * 0.8f + 50, 1e-2f);

    // Aiming at its own position leaves the direction zero, not undefined.
    FallMissile still = Upwards();
    still.Position = {0, 0, 0};
    still.Home({0, 0, 0}, 1.0f / 30);
    EXPECT_TRUE(std::isfinite(still.Velocity.X) && std::isfinite(still.Velocity.Z));
    EXPECT_NEAR(still.Velocity.Z, 200, 1e-3f);
}

} // namespace
