/*
 * Checks two helpers for script motion. RotatedZ turns a vector about the z axis
 * counter-clockwise, seen from above, and leaves z unchanged. MoveToward steps a value toward a
 * target without overshooting it.
 */
#include "game/scripts/ScriptMath.h"

#include <gtest/gtest.h>

#include <cmath>

using Qel::Engine::Vector3;
using Qel::Game::Scripts::ScriptMath;

TEST(ScriptMath, RotatedZTurnsCounterClockwiseSeenFromAboveAndKeepsZ) {
    struct Case {
        Vector3 v;
        float degrees;
        Vector3 turned;
    };
    // Expected 30-degree results come from float cos and sin, so x and y are compared within 1e-5.
    // z is compared exactly.
    const float c30 = std::cos(30 * 3.1415927f / 180), s30 = std::sin(30 * 3.1415927f / 180);
    const Case cases[] = {
        {{1, 0, 5}, 90, {0, 1, 5}},
        {{0, 1, -2}, 90, {-1, 0, -2}},
        {{1, 2, 3}, 180, {-1, -2, 3}},
        {{0, 1, 0}, -90, {1, 0, 0}},
        {{3, 4, 7}, 30, {3 * c30 - 4 * s30, 3 * s30 + 4 * c30, 7}},
        {{3, 4, 7}, 390, {3 * c30 - 4 * s30, 3 * s30 + 4 * c30, 7}},
        {{3, 4, 7}, 0, {3, 4, 7}},
    };
    for (const Case& c : cases) {
        const Vector3 r = ScriptMath::RotatedZ(c.v, c.degrees);
        EXPECT_NEAR(r.X, c.turned.X, 1e-5f) << c.degrees;
        EXPECT_NEAR(r.Y, c.turned.Y, 1e-5f) << c.degrees;
        EXPECT_EQ(r.Z, c.turned.Z) << c.degrees;
    }
}

TEST(ScriptMath, MoveTowardStepsWithoutPassingTheTarget) {
    struct Case {
        float value, target, step, moved;
    };
    const Case cases[] = {
        {0, 10, 3, 3},      // up by the step
        {10, 0, 3, 7},      // down by the step
        {-2, -10, 3, -5},   // negative side
        {9, 10, 3, 10},     // within the step: the target itself
        {10, 9, 3, 9},
        {7, 10, 3, 10},     // exactly the step away
        {5, 5, 0, 5},       // no step at the target
        {5, 6, 0, 5},       // no step away from it
    };
    // For example, 9 toward 10 by 3 stops at 10, not 12. A zero step leaves the value where it is.
    for (const Case& c : cases)
        EXPECT_EQ(ScriptMath::MoveToward(c.value, c.target, c.step), c.moved)
            << c.value << " -> " << c.target << " by " << c.step;
}
