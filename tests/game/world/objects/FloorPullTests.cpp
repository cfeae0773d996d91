#include <gtest/gtest.h>

#include <memory>

#include "formats/Model.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/objects/FloorPull.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/CollisionWorlds.h"

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector3;
using Qel::Formats::Model;
using Space = Qel::Game::Collision::ArenaSpace;
using Qel::Game::Objects::FloorPull;
using Qel::Game::Objects::QelObject;

namespace {

void ExpectNearPull(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.X, expected.X, 1e-3f) << "x";
    EXPECT_NEAR(actual.Y, expected.Y, 1e-3f) << "y";
    EXPECT_NEAR(actual.Z, expected.Z, 1e-3f) << "z";
}

// A room from (0, 0, 0) to (100, 100, 100) seen from (50, 50, 10) looking straight down, and a
// board whose box reaches from 30 below the floor up to the floor.
class FloorPullTest : public ::testing::Test {
protected:
    FloorPullTest() : room_(Qel::Tests::BoxRoom("ROOM", {0, 0, 0}, {100, 100, 100})) {
        space_.Add(room_);
        auto model = std::make_shared<Model>();
        model->Bounds = {{-20, -20, -30}, {20, 20, 0}};
        board_.Model = model;
    }

    Qel::Formats::Arena room_;
    Space space_;
    QelObject board_;
    const Vector3 eye_{50, 50, 10};
    const Vector3 down_{0, 0, -1};
};

TEST_F(FloorPullTest, ProbesFourTimesAsDeepAsTheFloorScaleAboutTheEye) {
    const Matrix4x4 t = Matrix4x4::CreateTranslation(50, 50, 0);
    const Matrix4x4 pulled = FloorPull::Of(board_, t, eye_, down_, space_);
    // The bottom probes lie 40 deep, their floor crossings 10: (10 / 40) x 0.98.
    const float f = 0.245f;
    for (Vector3 p : {Vector3{-20, -20, -30}, Vector3{20, 0, 0}, Vector3{0, 0, -15}}) {
        const Vector3 placed = Qel::Engine::Transform(p, t);
        ExpectNearPull(Qel::Engine::Transform(p, pulled), eye_ + (placed - eye_) * f);
    }
}

TEST_F(FloorPullTest, KeepsTheTransformWhenNothingIsBehindTheFloorOrThereIsNoModel) {
    const Matrix4x4 above = Matrix4x4::CreateTranslation(50, 50, 35);
    EXPECT_EQ(FloorPull::Of(board_, above, eye_ + Vector3{0, 0, 60}, down_, space_), above);
    // Looking away from the board: every probe lies behind the eye.
    const Matrix4x4 below = Matrix4x4::CreateTranslation(50, 50, 0);
    EXPECT_EQ(FloorPull::Of(board_, below, eye_, Vector3{0, 0, 1}, space_), below);
    QelObject bare;
    EXPECT_EQ(FloorPull::Of(bare, below, eye_, down_, space_), below);
}

TEST_F(FloorPullTest, ACrossingFartherThanTheBoxReachIsIgnored) {
    // A tiny box 50 below the floor: its crossings lie farther from it than its diagonal.
    auto tiny = std::make_shared<Model>();
    tiny->Bounds = {{-1, -1, -1}, {1, 1, 1}};
    board_.Model = tiny;
    const Matrix4x4 deep = Matrix4x4::CreateTranslation(50, 50, -50);
    EXPECT_EQ(FloorPull::Of(board_, deep, eye_, down_, space_), deep);
}

} // namespace
