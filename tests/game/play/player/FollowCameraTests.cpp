// The follow camera behind the player character in the play layout's ROOM1 (40 x 40, floor at
// z 0): pitch easing, the fall's look down, climbs, the orbit, the mouse's limits, the shake,
// clearing the line of sight by walking him, the top view, blending and the sniper view.
#include "game/play/player/FollowCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Random.h"
#include "game/play/player/CameraMath.h"
#include "game/play/player/Scope.h"
#include "game/play/player/Vuzo.h"
#include "tests/fixtures/PlayFixture.h"

namespace {

using Qel::Engine::Radians;
using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Game::Player::CameraMath;
using Qel::Game::Player::FollowCamera;
using Qel::Game::Player::Scope;
using Qel::Game::Player::Vuzo;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using Qel::Tests::SyntheticGameSize;

constexpr float FollowDt = 1.0f / 60;

void FollowCameraExpectNear(Vector3 got, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.X, expected.X, tolerance);
    EXPECT_NEAR(got.Y, expected.Y, tolerance);
    EXPECT_NEAR(got.Z, expected.Z, tolerance);
}

// Vuzo standing in the middle of ROOM1 facing +x, and the camera on the level's arena space.
struct Follow {
    Follow() : play(game), vuzo(play.Space, play.Mixer), camera(&play.Space) {
        vuzo.Position = {20, 20, 0};
        vuzo.OnGround = true;
    }
    void Steps(int n, float goal = 4) {
        for (int i = 0; i < n; ++i) camera.Update(vuzo, goal, play.Input, FollowDt);
    }
    // The orbit point for the camera's last pitch and look offset.
    Vector3 Orbit() const {
        const float a = Radians(std::clamp(camera.Current.Pitch + camera.LookOffset, -89.0f, 89.0f));
        return FollowCamera::Point(vuzo.Position, vuzo.Facing(), a, vuzo.CameraPivot);
    }

    SyntheticGame game{SyntheticGameSize::Play()};
    PlayFixture play;
    Vuzo vuzo;
    FollowCamera camera;
};

TEST(FollowCamera, StartsLevelBehindHimAlongY) {
    Follow f;
    EXPECT_EQ(f.camera.Pitch, 4);
    EXPECT_EQ(f.camera.CameraForward, (Vector3{0, 1, 0}));
    EXPECT_EQ(f.camera.CameraUp, (Vector3{0, 0, 1}));
    EXPECT_EQ(f.camera.CameraRight, (Vector3{1, 0, 0}));
    EXPECT_FALSE(f.camera.Updated);
}

TEST(FollowCamera, PitchKeepsEightyFivePercentOfTheDifferencePerTick) {
    Follow f;
    const float goal = 24, start = f.camera.Pitch;
    f.Steps(2, goal); // one 30 Hz tick
    EXPECT_NEAR((f.camera.Pitch - goal) / (start - goal), 0.85f, 1e-5f);
    f.Steps(58, goal); // one second in all
    EXPECT_LT(std::abs(f.camera.Pitch - goal), 0.01f * std::abs(start - goal));
    EXPECT_GT(std::abs(f.camera.Pitch - goal), 0);
    // On flat ground and without input nothing else tilts it.
    EXPECT_EQ(f.camera.Current.Pitch, f.camera.Pitch);
    EXPECT_EQ(f.camera.LookOffset, 0);
}

TEST(FollowCamera, FallTiltsDownAndRecoversAfterLanding) {
    Follow f;
    f.vuzo.OnGround = false;
    f.vuzo.VerticalSpeed = -10; // not yet a fall
    f.Steps(10);
    EXPECT_EQ(f.camera.AirTime, 0);
    EXPECT_EQ(f.camera.FallPitch, 0);

    f.vuzo.VerticalSpeed = -20;
    f.Steps(60);
    EXPECT_NEAR(f.camera.AirTime, 1, 1e-4f);
    EXPECT_NEAR(f.camera.FallPitch, 20.01f, 1e-3f);
    f.Steps(90);
    EXPECT_EQ(f.camera.FallPitch, 40);
    // The look down adds to the eased pitch.
    EXPECT_NEAR(f.camera.Current.Pitch, f.camera.Pitch + 40, 1e-4f);

    // Landing: the air time ends, and the tilt goes at 40 degrees per second.
    f.vuzo.VerticalSpeed = 0;
    f.vuzo.OnGround = true;
    f.Steps(30);
    EXPECT_EQ(f.camera.AirTime, 0);
    EXPECT_NEAR(f.camera.FallPitch, 20, 1e-3f);
    f.Steps(40);
    EXPECT_EQ(f.camera.FallPitch, 0);

    // Rising also ends the air time.
    f.vuzo.VerticalSpeed = -20;
    f.vuzo.OnGround = false;
    f.Steps(3);
    EXPECT_GT(f.camera.AirTime, 0);
    f.vuzo.VerticalSpeed = 5;
    f.Steps(1);
    EXPECT_EQ(f.camera.AirTime, 0);
}

TEST(FollowCamera, NoLookDownKeepsTheFallLevel) {
    Follow f;
    f.vuzo.NoLookDown = true;
    f.vuzo.OnGround = false;
    f.vuzo.VerticalSpeed = -30;
    f.Steps(120);
    EXPECT_GT(f.camera.AirTime, 1.9f);
    EXPECT_EQ(f.camera.FallPitch, 0);
}

TEST(FollowCamera, ClimbEasesTowardTheRateAndTurnsFaster) {
    struct Case {
        float c, rate, n, expected;
    };
    const Case cases[] = {
        {0, 0.3f, 1, 0.009f},                // plain easing: 3 % of the way
        {0.2f, 0.1f, 3, 0.19126730f},        // same direction, several ticks: 0.97^3 of the way left
        {-0.2f, 0.3f, 1, -0.165f},           // turning up: 0.02 a tick more
        {-0.01f, 0, 1, 0},                   // ... but never past the rate
        {0.2f, -0.3f, 1, 0.165f},            // turning down
        {0.01f, 0, 1, 0},                    // ... never past the rate either
        {0.5f, -0.5f, 2, 0.4009f},           // two ticks at once: 0.9409 kept, 0.04 more
        {0, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FollowCamera::Climb(c.c, c.rate, c.n), c.expected, 1e-5f) << c.c << " toward " << c.rate;
}

TEST(FollowCamera, ClimbFollowsHisHeightPerTickAndLowersTheView) {
    Follow f;
    f.Steps(2); // the first tick only notes the height
    EXPECT_EQ(f.camera.ClimbRate, 0);
    ASSERT_TRUE(f.camera.LastHeight.has_value());
    EXPECT_EQ(*f.camera.LastHeight, 0);

    // Rising 0.2 per tick: the rate eases toward 0.2, taken once per two steps.
    f.vuzo.Position.Z = 0.2f;
    f.Steps(1);
    EXPECT_EQ(f.camera.ClimbRate, 0); // half a tick
    f.Steps(1);
    EXPECT_NEAR(f.camera.ClimbRate, 0.006f, 1e-6f);
    // A rate beyond 0.5 per tick counts as 0.5, and a step of two ticks divides by two.
    f.vuzo.Position.Z = 3.2f;
    f.camera.Update(f.vuzo, 4, f.play.Input, 2.0f / 30);
    EXPECT_NEAR(f.camera.ClimbRate, FollowCamera::Climb(0.006f, 0.5f, 2), 1e-6f);
    // Climbing lowers the view by 40 degrees per unit per tick.
    EXPECT_NEAR(f.camera.Current.Pitch, f.camera.Pitch - 40 * f.camera.ClimbRate, 1e-4f);
}

TEST(FollowCamera, PointOrbitsInThreeRanges) {
    struct Case {
        float degrees;
        Vector3 expected;
    };
    // Position (10, 20, 0) facing +x, pivot 4.5.
    const Case cases[] = {
        {30, {3.7416698f, 20, 8.5f}},    // looking down: over and ahead of the level orbit
        {0, {2, 20, 4.5f}},              // level: 8 behind
        {-10, {2.1215380f, 20, 3.1108146f}},
        {-19.9f, {2.4776950f, 20, 1.7769636f}}, // near the edge: still the radius of 8
        {-21, {2.6247146f, 20, 1.6688932f}},   // just beyond: radius 7.9
        {-60, {8, 20, 1.0358984f}},      // steeply up: radius 4, close in
        {-89, {9.9808024f, 20, 3.4001675f}},
    };
    for (const Case& c : cases)
        FollowCameraExpectNear(FollowCamera::Point({10, 20, 0}, {1, 0, 0}, Radians(c.degrees), 4.5f), c.expected);
    // Along another facing the offset turns with it.
    FollowCameraExpectNear(FollowCamera::Point({0, 0, 1}, {0, -1, 0}, 0, 4.5f), {0, 8, 5.5f});
}

TEST(FollowCamera, ClampLookKeepsTheSumWithinItsRange) {
    struct Case {
        float look, p, expected;
    };
    const Case cases[] = {
        {10, 20, 10},   {50, 20, 40},   {-60, 20, -50}, {-50, 20, -50}, // within -30..60 in all
        {5, 70, 0},     {-20, 70, -20}, {-120, 70, -100},               // automatic pitch above 60
        {-5, -40, 0},   {30, -40, 30},  {120, -40, 100},                // automatic pitch below -30
    };
    for (const Case& c : cases)
        EXPECT_EQ(FollowCamera::ClampLook(c.look, c.p), c.expected) << c.look << " at " << c.p;
}

TEST(FollowCamera, PitchUsedNeverPassesEightyNine) {
    for (const float pitch : {150.0f, -150.0f}) {
        Follow f;
        f.vuzo.CameraPitch = pitch;
        f.Steps(1);
        const float a = Radians(pitch > 0 ? 89.0f : -89.0f);
        FollowCameraExpectNear(f.camera.CameraForward, {std::cos(a), 0, -std::sin(a)});
        FollowCameraExpectNear(f.camera.CameraPosition, FollowCamera::Point(f.vuzo.Position, {1, 0, 0}, a, 4.5f));
    }
}

TEST(FollowCamera, MouseLookTiltsAndConsumesTheLookY) {
    Follow f;
    f.play.Input.Look = {3, 20};
    f.camera.MouseLook(f.vuzo, f.play.Input);
    EXPECT_EQ(f.camera.LookOffset, 3);
    EXPECT_EQ(f.play.Input.Look, (Vector2{3, 0})); // x is his
    // Limited by the pitch of the last update.
    f.Steps(1);
    f.play.Input.Look = {0, 1000};
    f.camera.MouseLook(f.vuzo, f.play.Input);
    EXPECT_NEAR(f.camera.LookOffset, 60 - f.camera.Current.Pitch, 1e-5f);

    for (const bool top : {true, false}) {
        Follow g;
        g.vuzo.TopView = top;
        g.vuzo.SniperMode = !top;
        g.play.Input.Look = {0, 20};
        g.camera.MouseLook(g.vuzo, g.play.Input);
        EXPECT_EQ(g.camera.LookOffset, 0);
        EXPECT_EQ(g.play.Input.Look.Y, 20);
    }
}

TEST(FollowCamera, UpdateAddsTheLookYWithoutConsumingItOutsideSniperMode) {
    Follow f;
    f.play.Input.Look = {0, 20};
    f.Steps(1);
    EXPECT_EQ(f.camera.LookOffset, 3);
    EXPECT_EQ(f.play.Input.Look.Y, 20);
    f.vuzo.SniperMode = true;
    f.Steps(1);
    EXPECT_EQ(f.camera.LookOffset, 3);
}

TEST(FollowCamera, ShakeOfThreeMovesForEightTicksAndHoldsForFour) {
    Follow f;
    f.camera.Random = Qel::Engine::Random(7);
    f.camera.RaiseShake(3);
    f.camera.RaiseShake(2); // the larger stays
    EXPECT_EQ(f.camera.Shake, 3);

    Follow still; // the same camera without the shake
    std::vector<bool> moved;
    for (int tick = 0; tick < 14; ++tick) {
        f.Steps(2);
        still.Steps(2);
        const Vector2 o = f.camera.ShakeOffset;
        EXPECT_EQ(o.X, std::round(o.X));
        EXPECT_EQ(o.Y, std::round(o.Y));
        const Vector3 d = f.camera.CameraForward - still.camera.CameraForward;
        moved.push_back(d.Length() > 1e-6f);
        EXPECT_EQ(moved.back(), o.X != 0 || o.Y != 0) << "tick " << tick;
    }
    const std::vector<bool> expected{true, true, true, true, true, true, true, true,
                                     false, false, false, false, false, false};
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(f.camera.Shake, 0);
    // The position stays on the orbit: only the direction shakes.
    EXPECT_EQ(f.camera.CameraPosition, still.camera.CameraPosition);
}

TEST(FollowCamera, ShakeOffsetStaysWithinItsLimits) {
    Follow f;
    f.camera.Random = Qel::Engine::Random(11);
    f.camera.RaiseShake(100);
    float widest = 0, tallest = 0;
    for (int i = 0; i < 120; ++i) {
        f.Steps(1);
        widest = std::max(widest, std::abs(f.camera.ShakeOffset.X));
        tallest = std::max(tallest, std::abs(f.camera.ShakeOffset.Y));
    }
    EXPECT_EQ(widest, 19);
    EXPECT_EQ(tallest, 59);
}

TEST(FollowCamera, RollsWithHisCameraRoll) {
    Follow f, level;
    f.vuzo.CameraRoll.Angle = 10;
    f.Steps(1);
    level.Steps(1);
    FollowCameraExpectNear(f.camera.CameraForward, level.camera.CameraForward);
    const float c = std::cos(Radians(10)), s = std::sin(Radians(10));
    FollowCameraExpectNear(f.camera.CameraUp, level.camera.CameraRight * s + level.camera.CameraUp * c);
    FollowCameraExpectNear(f.camera.CameraRight, level.camera.CameraRight * c - level.camera.CameraUp * s);
    EXPECT_EQ(f.camera.Current.Roll, 10);
}

// Vuzo in ROOM1's south-east corner with his back to it: the orbit point lies beyond the walls.
struct Cornered : Follow {
    Cornered() {
        vuzo.Position = {38, 2, 0};
        vuzo.Yaw = 135;
    }
};

TEST(FollowCamera, BackingIntoACornerWalksHimOutSlowly) {
    Cornered f;
    bool shoved = false;
    for (int i = 0; i < 300; ++i) {
        const Vector3 before = f.vuzo.Position;
        f.Steps(1);
        const Vector3 moved = f.vuzo.Position - before;
        EXPECT_LE(moved.Length(), 40 * FollowDt + 1e-4f) << "step " << i;
        shoved = shoved || moved.Length() > 0;
        // The camera stays on its orbit around where he now stands.
        FollowCameraExpectNear(f.camera.CameraPosition, f.Orbit(), 1e-3f);
    }
    EXPECT_TRUE(shoved);
    // In the end his head is visible from the camera.
    EXPECT_FALSE(f.play.Space.Sight(f.vuzo.Position + Vector3(0, 0, FollowCamera::Head), f.camera.CameraPosition,
                                    FollowCamera::SightBox));
    const Vector3 rest = f.vuzo.Position;
    f.Steps(10);
    EXPECT_EQ(f.vuzo.Position, rest);
}

TEST(FollowCamera, NothingIsShovedInSniperModeFrozenOrDead) {
    for (int which = 0; which < 3; ++which) {
        Cornered f;
        if (which == 0) f.vuzo.SniperMode = true;
        if (which == 1) f.vuzo.Frozen = true;
        if (which == 2) f.vuzo.CurrentState = Vuzo::State::Dead;
        f.Steps(20);
        EXPECT_EQ(f.vuzo.Position, (Vector3{38, 2, 0})) << which;
        FollowCameraExpectNear(f.camera.CameraPosition, f.Orbit());
    }
}

TEST(FollowCamera, InTheAirTheWallPushesStraightOut) {
    Cornered f;
    f.vuzo.OnGround = false;
    f.vuzo.Position.Z = 3;
    const Vector3 before = f.vuzo.Position;
    f.Steps(1);
    const Vector3 moved = f.vuzo.Position - before;
    EXPECT_NEAR(moved.Length(), 40 * FollowDt, 1e-4f);
    EXPECT_EQ(moved.Z, 0);
}

TEST(FollowCamera, ClipViewShovesHimAsWell) {
    Follow f;
    Vector3 from;
    f.camera.ClipView = [&from](Vector3 head, Vector3 to) {
        from = head;
        return to + Vector3(0, 3, 0);
    };
    const Vector3 before = f.vuzo.Position;
    f.Steps(1);
    FollowCameraExpectNear(from, before + Vector3(0, 0, 5.5f));
    FollowCameraExpectNear(f.vuzo.Position - before, {0, 40 * FollowDt, 0});
    FollowCameraExpectNear(f.camera.CameraPosition, f.Orbit());

    // A camera point that nothing blocks moves nobody.
    Follow g;
    g.camera.ClipView = [](Vector3, Vector3 to) { return to; };
    g.Steps(5);
    EXPECT_EQ(g.vuzo.Position, (Vector3{20, 20, 0}));
}

TEST(FollowCamera, TopViewLooksStraightDownWithUpAlongFacing) {
    Follow f;
    f.vuzo.TopView = true;
    f.vuzo.TopViewHeight = 100;
    f.vuzo.Yaw = 90;
    f.Steps(3, 30);
    FollowCameraExpectNear(f.camera.CameraPosition, {20, 20, 100});
    EXPECT_EQ(f.camera.CameraForward, (Vector3{0, 0, -1}));
    FollowCameraExpectNear(f.camera.CameraUp, {0, 1, 0});
    FollowCameraExpectNear(f.camera.CameraRight, {1, 0, 0});
    EXPECT_EQ(f.camera.Pitch, 4); // nothing else moves
    EXPECT_FALSE(f.camera.Updated);

    f.camera.Blend(f.vuzo, {5, 6, 7}, 180, 0.5f);
    FollowCameraExpectNear(f.camera.CameraPosition, {5, 6, 107});
    FollowCameraExpectNear(f.camera.CameraUp, {-1, 0, 0});
    FollowCameraExpectNear(f.camera.CameraRight, {0, 1, 0});
}

TEST(FollowCamera, BlendLiesBetweenTheLastTwoUpdates) {
    Follow f;
    // Before the first update nothing changes.
    f.camera.Blend(f.vuzo, {1, 2, 3}, 45, 0.5f);
    EXPECT_EQ(f.camera.CameraPosition, Vector3{});
    EXPECT_EQ(f.camera.CameraForward, (Vector3{0, 1, 0}));

    f.Steps(1, 4);
    const Vector3 firstPosition = f.vuzo.Position;
    const FollowCamera first = f.camera;
    f.vuzo.Position = {22, 21, 1};
    f.vuzo.CameraPitch = 20;
    f.vuzo.CameraPivot = 6;
    f.Steps(1, 4);
    const Vector3 lastPosition = f.camera.CameraPosition, lastForward = f.camera.CameraForward;

    f.camera.Blend(f.vuzo, f.vuzo.Position, f.vuzo.Yaw, 1);
    FollowCameraExpectNear(f.camera.CameraPosition, lastPosition);
    FollowCameraExpectNear(f.camera.CameraForward, lastForward);

    f.camera.Blend(f.vuzo, (firstPosition + f.vuzo.Position) * 0.5f, f.vuzo.Yaw, 0.5f);
    const float down = -f.camera.CameraForward.Z;
    EXPECT_GT(down, -first.CameraForward.Z);
    EXPECT_LT(down, -lastForward.Z);
    EXPECT_NEAR(down, std::sin(Radians((first.Current.Pitch + f.camera.Current.Pitch) / 2)), 1e-5f);
    EXPECT_GT(f.camera.CameraPosition.Z, first.CameraPosition.Z);
    EXPECT_LT(f.camera.CameraPosition.Z, lastPosition.Z);
}

TEST(FollowCamera, ViewsOfTheFollowCameraAndTheScope) {
    Follow f;
    f.Steps(1);
    const auto view = f.camera.View(1.0f);
    const auto expected = CameraMath::View(f.camera.CameraPosition, f.camera.CameraForward, f.camera.CameraUp,
                                           CameraMath::KeepWidth(71.5f, 1.0f), 1.0f, 0.5f, 20000);
    EXPECT_EQ(view.ViewProjection, expected.ViewProjection);
    EXPECT_EQ(view.Position, f.camera.CameraPosition);

    f.vuzo.Yaw = 30;
    f.vuzo.Scope.Pitch = 10;
    f.vuzo.Scope.Zoom = 0.5f;
    const auto scope = FollowCamera::SniperView(f.vuzo, 16.0f / 9);
    const auto fromScope = CameraMath::ScopeView(Scope::Eye(f.vuzo.Position, f.vuzo.Facing(), 10),
                                                 Scope::Direction(30, 10), 0.5f, 16.0f / 9, 0.5f, 20000);
    EXPECT_EQ(scope.ViewProjection, fromScope.ViewProjection);
    EXPECT_EQ(scope.Position, fromScope.Position);
    EXPECT_EQ(scope.Camera.Forward, Scope::Direction(30, 10));
}

} // namespace
