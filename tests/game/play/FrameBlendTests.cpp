#include <gtest/gtest.h>

#include "game/play/FrameBlend.h"
#include "game/world/objects/QelObject.h"

using Qel::Engine::Vector3;
using Qel::Game::Objects::QelObject;
using Qel::Game::Play::FrameBlend;

namespace {

void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.X, expected.X, 1e-4f);
    EXPECT_NEAR(actual.Y, expected.Y, 1e-4f);
    EXPECT_NEAR(actual.Z, expected.Z, 1e-4f);
}

// A carrier that turned from yaw 0 to 90 and moved from (0, 0, 0) to (10, 0, 0) in one tick.
QelObject MovedCarrier() {
    QelObject carrier;
    carrier.Arena = "A";
    carrier.Remember();
    carrier.Yaw = 90;
    carrier.Position = {10, 0, 0};
    return carrier;
}

} // namespace

TEST(FrameBlend, CarriedPointIsUnchangedWithBlendingOff) {
    FrameBlend blend;
    QelObject carrier = MovedCarrier();
    blend.ObjectFraction = 0.5f;
    EXPECT_EQ(blend.Carried(carrier, {12, 3, 4}), Vector3(12, 3, 4));
}

TEST(FrameBlend, CarriedPointFollowsTheCarriersDrawnPlacement) {
    FrameBlend blend(true);
    QelObject carrier = MovedCarrier();
    // Halfway: the carrier is drawn at (5, 0, 0) with yaw 45, so a point 2 units ahead of
    // it (along its current heading, +y) turns back by 45 degrees.
    blend.ObjectFraction = 0.5f;
    ExpectNear(blend.Carried(carrier, {10, 2, 1}), {5 + 1.41421356f, 1.41421356f, 1});
    // At the end of the tick it is where it is.
    blend.ObjectFraction = 1.0f;
    ExpectNear(blend.Carried(carrier, {10, 2, 1}), {10, 2, 1});
    // A carrier that jumped to another arena is drawn where it is.
    carrier.Arena = "B";
    blend.ObjectFraction = 0.5f;
    ExpectNear(blend.Carried(carrier, {10, 2, 1}), {10, 2, 1});
}

TEST(FrameBlend, CarriedPointOfTheRiddenObjectMovesWithThePlayer) {
    FrameBlend blend(true);
    QelObject carrier = MovedCarrier();
    blend.Ridden = &carrier;
    blend.VuzoOffset = {-1, 0, 0.5f};
    blend.ObjectFraction = 0.5f;
    ExpectNear(blend.Carried(carrier, {10, 2, 1}), {9, 2, 1.5f});
}
