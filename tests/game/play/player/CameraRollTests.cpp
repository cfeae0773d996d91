/*
 * Checks the lean angle CameraRoll keeps in Angle, in degrees, and its Held flag across the three
 * calls that move it. Walk leans by the sign of turn times forward at 0.125 per 1/60 s step,
 * within ±10. Follow steps toward a target. Settle eases back to zero unless the angle was held on
 * the step before.
 */
#include "game/play/player/CameraRoll.h"

#include <gtest/gtest.h>

namespace {

using Qel::Game::Player::CameraRoll;

constexpr float CameraRollDt = 1.0f / 60;

TEST(CameraRoll, WalkLeansIntoTheTurnUpToTenDegrees) {
    CameraRoll roll;
    // Walk leans only when both turn and forward are nonzero; otherwise nothing changes and Held
    // stays false.
    roll.Walk(1, 0, CameraRollDt);
    roll.Walk(0, -1, CameraRollDt);
    EXPECT_EQ(roll.Angle, 0);
    EXPECT_FALSE(roll.Held);

    // 60 steps of 0.125 give 7.5; the next 60, with both inputs negative, keep the same sign and
    // stop at the limit of 10.
    for (int i = 0; i < 60; ++i) roll.Walk(1, 1, CameraRollDt);
    EXPECT_NEAR(roll.Angle, 7.5f, 1e-4f);
    EXPECT_TRUE(roll.Held);
    for (int i = 0; i < 60; ++i) roll.Walk(-1, -1, CameraRollDt);
    EXPECT_EQ(roll.Angle, 10);

    CameraRoll left;
    for (int i = 0; i < 120; ++i) left.Walk(-1, 1, CameraRollDt);
    EXPECT_EQ(left.Angle, -10);
}

TEST(CameraRoll, AReversalSnapsAcrossZero) {
    struct Case {
        float angle, turn, forward, expected;
    };
    // When a step leaves the angle on the side opposite the new lean, it jumps a further 2 toward
    // zero; from 0.1 the step crosses zero by itself and gets no jump.
    const Case cases[] = {
        {5, -1, 1, 5 - 0.125f - 2},      // still leaning the other way: snaps toward zero
        {0.1f, -1, 1, 0.1f - 0.125f},    // crossed zero: no snap
        {-0.5f, 1, 1, -0.5f + 0.125f + 2}, // leaning the other way snaps
        {0.5f, 1, -1, 0.5f - 0.125f - 2},
        {-9.99f, 1, -1, -10},
    };
    for (const Case& c : cases) {
        CameraRoll roll;
        roll.Angle = c.angle;
        roll.Walk(c.turn, c.forward, CameraRollDt);
        EXPECT_FLOAT_EQ(roll.Angle, c.expected) << c.angle;
    }
}

TEST(CameraRoll, FollowEasesTowardTheTarget) {
    CameraRoll roll;
    // Follow moves 0.75 per 1/60 s step toward the target and stops on it: from 9.5 it reaches 10,
    // and a 1 s step goes the whole way.
    roll.Follow(10, CameraRollDt);
    EXPECT_FLOAT_EQ(roll.Angle, 0.75f);
    EXPECT_TRUE(roll.Held);
    roll.Angle = 9.5f;
    roll.Follow(10, CameraRollDt);
    EXPECT_EQ(roll.Angle, 10);
    roll.Follow(-10, 1);
    EXPECT_EQ(roll.Angle, -10);
}

TEST(CameraRoll, SettleSkipsAHeldStepThenReturnsToZero) {
    CameraRoll roll;
    roll.Angle = 10;
    roll.Held = true;
    // A held angle is left alone for one Settle call, which clears Held.
    roll.Settle(CameraRollDt);
    EXPECT_EQ(roll.Angle, 10);
    EXPECT_FALSE(roll.Held);
    // The step is capped at 1.25 from 10, is 0.7 from -4 and is raised to 0.025 from 0.1; from
    // 0.02 it stops at zero rather than crossing it.
    roll.Settle(CameraRollDt);
    EXPECT_FLOAT_EQ(roll.Angle, 10 - 2.5f * 0.5f); // the rate's upper bound
    roll.Angle = -4;
    roll.Settle(CameraRollDt);
    EXPECT_FLOAT_EQ(roll.Angle, -4 + 1.4f * 0.5f);
    roll.Angle = 0.1f;
    roll.Settle(CameraRollDt);
    EXPECT_FLOAT_EQ(roll.Angle, 0.1f - 0.025f); // the rate's lower bound
    roll.Angle = 0.02f;
    roll.Settle(CameraRollDt);
    EXPECT_EQ(roll.Angle, 0);
}

} // namespace
