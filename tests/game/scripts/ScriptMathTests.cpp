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
