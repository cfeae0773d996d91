#include "game/scripts/ScriptMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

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

namespace {

using Qel::Formats::Box;
using Qel::Formats::Operand;
using Qel::Formats::OperandGroup;
using Qel::Formats::Variable;

} // namespace

TEST(ScriptMath, WrapsAnglesIntoTheirHalfOpenRanges) {
    struct Case {
        float degrees, wrapped360, wrappedAngle;
    };
    const Case cases[] = {
        {0, 0, 0},       {360, 0, 0},      {-90, 270, -90}, {180, 180, -180}, {-180, 180, -180},
        {540, 180, -180}, {725, 5, 5},     {-725, 355, -5}, {179.5f, 179.5f, 179.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ScriptMath::Wrap360(c.degrees), c.wrapped360) << c.degrees;
        EXPECT_FLOAT_EQ(ScriptMath::WrapAngle(c.degrees), c.wrappedAngle) << c.degrees;
    }
}

TEST(ScriptMath, AnglesBecomeVectorsAndTurnThem) {
    const auto f = ScriptMath::FromAngle(90);
    EXPECT_NEAR(f.X, 0, 1e-6f);
    EXPECT_FLOAT_EQ(f.Y, 1);
    const auto r = ScriptMath::Rotated({2, 0}, 90);
    EXPECT_NEAR(r.X, 0, 1e-6f);
    EXPECT_FLOAT_EQ(r.Y, 2);
    EXPECT_FLOAT_EQ(ScriptMath::Distance2D({0, 0, 5}, {3, 4, -100}), 5);
}

TEST(ScriptMath, RoundAndIntegerConversionSaturateAndTakeNanToZero) {
    struct Case {
        float x;
        std::int32_t rounded, truncated;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {2.5f, 3, 2},
        {-2.5f, -3, -2},
        {2.4f, 2, 2},
        {-2.4f, -2, -2},
        {0.49999997f, 0, 0}, // the bias itself does not reach 1
        {nan, 0, 0},
        {3e9f, INT32_MAX, INT32_MAX},
        {-3e9f, INT32_MIN, INT32_MIN},
        {2147483648.0f, INT32_MAX, INT32_MAX},
        {-2147483648.0f, INT32_MIN, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptMath::Round(c.x), c.rounded) << c.x;
        EXPECT_EQ(ScriptMath::I(Operand(c.x)), c.truncated) << c.x;
    }
}

TEST(ScriptMath, OperandConversionsReadOnlyTheirOwnKindsAndNothingPastTheEnd) {
    const OperandGroup list{Operand(7), Operand(1.5f), Operand("TEXT"), Operand(Variable{2, 1}),
                            Operand(OperandGroup{Operand(4)})};
    EXPECT_EQ(ScriptMath::F(list, 0), 7.0f);
    EXPECT_EQ(ScriptMath::F(list, 1), 1.5f);
    EXPECT_EQ(ScriptMath::I(list, 0), 7);
    EXPECT_EQ(ScriptMath::I(list, 1), 1);
    for (std::size_t i : {2u, 3u, 4u, 5u, 1000u}) {
        EXPECT_EQ(ScriptMath::F(list, i), 0.0f) << i;
        EXPECT_EQ(ScriptMath::I(list, i), 0) << i;
    }
    EXPECT_EQ(ScriptMath::L(list, 4).size(), 1u);
    EXPECT_TRUE(ScriptMath::L(list, 0).empty());
    EXPECT_TRUE(ScriptMath::L(list, 9).empty());
    EXPECT_TRUE(ScriptMath::At(list, 5).IsEmpty());
    EXPECT_EQ(ScriptMath::V(list, 0), Vector3(7, 1.5f, 0));
    EXPECT_EQ(ScriptMath::V(list, 4), Vector3(0, 0, 0));
}

TEST(ScriptMath, BoxesIntersectOnlyWhenTheyOverlapAndContainTheirFaces) {
    const Box a{{0, 0, 0}, {2, 2, 2}};
    EXPECT_TRUE(ScriptMath::Intersects(a, Box{{1, 1, 1}, {3, 3, 3}}));
    EXPECT_FALSE(ScriptMath::Intersects(a, Box{{2, 0, 0}, {4, 2, 2}})); // touching on x
    EXPECT_FALSE(ScriptMath::Intersects(a, Box{{0, 0, -3}, {2, 2, 0}})); // touching on z
    EXPECT_TRUE(ScriptMath::Contains(a, {2, 0, 1}));
    EXPECT_FALSE(ScriptMath::Contains(a, {2.001f, 0, 1}));
    EXPECT_EQ(ScriptMath::Grow(a, 1), (Box{{-1, -1, -1}, {3, 3, 3}}));
}

TEST(ScriptMath, SegmentEntryIsWhereTheSegmentFirstMeetsTheBox) {
    struct Case {
        const char* name;
        Box box;
        Vector3 from, to;
        std::optional<Vector3> entry;
    };
    const Box unit{{0, 0, 0}, {1, 1, 1}};
    const Box flat{{0, 0, 1}, {1, 1, 1}}; // no extent in z
    const Case cases[] = {
        {"through", unit, {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, Vector3{0, 0.5f, 0.5f}},
        {"starts inside", unit, {0.5f, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, Vector3{0.5f, 0.5f, 0.5f}},
        {"stops short", unit, {-2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, std::nullopt},
        {"beside, still in y", unit, {-1, 2, 0.5f}, {2, 2, 0.5f}, std::nullopt},
        {"along the zero extent of a flat box", flat, {-1, 0.5f, 1}, {2, 0.5f, 1}, Vector3{0, 0.5f, 1}},
        {"down through a flat box", flat, {0.5f, 0.5f, 3}, {0.5f, 0.5f, -1}, Vector3{0.5f, 0.5f, 1}},
        {"above a flat box, still in z", flat, {-1, 0.5f, 1.5f}, {2, 0.5f, 1.5f}, std::nullopt},
        {"no motion inside", unit, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, Vector3{0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        const std::optional<Vector3> entry = ScriptMath::SegmentEntry(c.box, c.from, c.to);
        ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.name;
        if (entry) {
            EXPECT_NEAR(entry->X, c.entry->X, 1e-6f) << c.name;
            EXPECT_NEAR(entry->Y, c.entry->Y, 1e-6f) << c.name;
            EXPECT_NEAR(entry->Z, c.entry->Z, 1e-6f) << c.name;
        }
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
    for (const Case& c : cases)
        EXPECT_EQ(ScriptMath::MoveToward(c.value, c.target, c.step), c.moved)
            << c.value << " -> " << c.target << " by " << c.step;
}
