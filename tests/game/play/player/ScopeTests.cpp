/*
 * Checks the sniper scope's clip timing, zoom, aiming and targeting arithmetic. UpdateClip is
 * called once per fixed 1/32 s step with an Inventory that supplies the selected ammunition kind
 * and a callback that fires a round and reports whether the shot was accepted, so shot timing is
 * read as call numbers. Zoom is driven either by wheel notches, queued as ticks that UpdateZoom
 * spends, or by an axis. The static aiming and projection helpers are pure calculations checked
 * against worked numbers.
 */
#include "game/play/player/Scope.h"

#include "game/play/player/Inventory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Game::Player::Inventory;
using Qel::Game::Player::Scope;
using ScopeClip = Scope::Clip;

// 1/32 s is exact in binary: the quarter-second timer runs out after exactly 8 calls.
constexpr float ScopeDt = 1.0f / 32;

Inventory WithAmmo(std::array<std::int32_t, 5> ammo, std::int32_t selectedAmmo) {
    Inventory inv;
    inv.Restore({}, 0, ammo, selectedAmmo, 0);
    return inv;
}

// Reset clears the clip, motion and zoom, and returns SinceShot to the float maximum a new Scope
// starts with; the wheel direction and minimum zoom survive.
TEST(Scope, ResetEmptiesTheClipAndKeepsTheWheelDirectionAndMinZoom) {
    Scope scope;
    EXPECT_EQ(scope.SinceShot, std::numeric_limits<float>::max());
    scope.Pitch = 20;
    scope.Zoom = 0.5f;
    scope.Rounds = 2;
    scope.ClipTime = 1;
    scope.YawRate = 30;
    scope.PitchRate = -30;
    scope.ZoomSpeed = 0.1f;
    scope.WheelTicks = 5;
    scope.WheelDirection = -1;
    scope.SinceShot = 2;
    scope.MinZoom = 0.3f;
    scope.Reset();
    EXPECT_EQ(scope.Pitch, 0);
    EXPECT_EQ(scope.Zoom, 1);
    EXPECT_EQ(scope.Rounds, 0);
    EXPECT_EQ(scope.ClipTime, 0);
    EXPECT_EQ(scope.YawRate, 0);
    EXPECT_EQ(scope.PitchRate, 0);
    EXPECT_EQ(scope.ZoomSpeed, 0);
    EXPECT_EQ(scope.WheelTicks, 0);
    EXPECT_EQ(scope.SinceShot, std::numeric_limits<float>::max());
    EXPECT_EQ(scope.WheelDirection, -1);
    EXPECT_EQ(scope.MinZoom, 0.3f);
}

TEST(Scope, NormalRoundsFireOncePerQuarterSecondWithTheClipStayingFull) {
    Scope scope;
    scope.Reset();
    Inventory inv;
    std::vector<int> shots;
    std::vector<std::int32_t> kinds;
    // The first 24 calls cover the 0.75 s first reload, and each further 8 calls is one
    // quarter-second shot interval, so 64 calls end on the sixth shot.
    for (int call = 1; call <= 24 + 8 * 5; ++call) {
        // The callback receives the ammunition kind being fired and returns true to accept the
        // shot.
        const ScopeClip clip = scope.UpdateClip(
            inv, Scope::Trigger::Held,
            [&](std::int32_t kind) {
                kinds.push_back(kind);
                return true;
            },
            ScopeDt);
        if (Has(clip, ScopeClip::Fired)) shots.push_back(call);
        if (call >= 2 && call <= 4) {
            EXPECT_TRUE(Has(clip, ScopeClip::Loaded)) << call;
        } // the first reload
        if (call > 24) {
            EXPECT_GE(scope.Rounds, 2) << call;
        }
    }
    // The first reload takes 0.75 s; then one shot every 0.25 s.
    EXPECT_EQ(shots, (std::vector<int>{24, 32, 40, 48, 56, 64}));
    EXPECT_EQ(kinds, std::vector<std::int32_t>(6, 0));
    EXPECT_EQ(scope.Rounds, 2); // the last call fired
    EXPECT_EQ(inv.SelectedAmmo, 0);
}

// A rejected shot keeps both the clip round and the inventory count. With 4 in stock, kind 3 loads
// 3 rounds and nothing changes over 40 refused calls. A released trigger fires nothing.
TEST(Scope, FireRefusedKeepsTheRound) {
    Scope scope;
    scope.Reset();
    Inventory inv = WithAmmo({0, 0, 4, 0, 0}, 3);
    for (int call = 0; call < 40; ++call)
        scope.UpdateClip(
            inv, Scope::Trigger::Held, [](std::int32_t) { return false; }, ScopeDt);
    EXPECT_EQ(scope.Rounds, 3);
    EXPECT_EQ(inv.AmmoOf(3), 4);
    for (int call = 0; call < 40; ++call)
        scope.UpdateClip(
            inv, Scope::Trigger::Released, [](std::int32_t) { return true; }, ScopeDt);
    EXPECT_EQ(scope.Rounds, 3);
    EXPECT_EQ(inv.AmmoOf(3), 4);
}

// Kind 2 has only 2 rounds, so the clip loads 2 and the stock reaches 0 after two shots.
// switchedAt records the first call at which the inventory's selected kind reads 0, which shows
// the switch waits for the next reload.
TEST(Scope, ASpecialKindRunningOutFallsBackToNormalRoundsAtTheNextReload) {
    Scope scope;
    scope.Reset();
    Inventory inv = WithAmmo({0, 2, 0, 0, 0}, 2);
    std::vector<std::int32_t> kinds;
    int switchedAt = 0;
    for (int call = 1; call <= 100; ++call) {
        scope.UpdateClip(
            inv, Scope::Trigger::Held,
            [&](std::int32_t kind) {
                kinds.push_back(kind);
                return true;
            },
            ScopeDt);
        if (call == 4) {
            EXPECT_EQ(scope.Rounds, 2);
        } // the clip holds what is left
        if (inv.SelectedAmmo == 0 && switchedAt == 0) switchedAt = call;
    }
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], 2);
    EXPECT_EQ(kinds[1], 2);
    EXPECT_EQ(kinds[2], 0);
    EXPECT_EQ(inv.AmmoOf(2), 0);
    // Shots at calls 24 and 32; the empty clip's 0.75 s reload ends at call 56, and the
    // next call starts the reload with normal rounds.
    EXPECT_EQ(switchedAt, 57);
}

// A kind outside 1 to 5 has no count, so the first reload already selects normal rounds.
TEST(Scope, AKindOutsideTheFiveCountsAsEmpty) {
    Scope scope;
    scope.Reset();
    Inventory inv;
    inv.SelectedAmmo = 9;
    std::vector<std::int32_t> kinds;
    for (int call = 1; call <= 40; ++call)
        scope.UpdateClip(
            inv, Scope::Trigger::Held,
            [&](std::int32_t kind) {
                kinds.push_back(kind);
                return true;
            },
            ScopeDt);
    EXPECT_EQ(inv.SelectedAmmo, 0);
    // Normal rounds from the first reload: shots at calls 24, 32 and 40.
    EXPECT_EQ(kinds, std::vector<std::int32_t>(3, 0));
}

// Each notch queues 6 ticks, so three notches give 18 whether they come one at a time or together.
// A positive notch sets direction -1, toward zooming in, and UpdateZoom spends one tick per call
// while reporting On.
TEST(Scope, ThreeWheelNotchesZoomForEighteenTicks) {
    const float tick = 1.0f / 30;
    ASSERT_EQ(30 * tick, 1.0f);
    for (const float notches : {1.0f, 3.0f}) {
        Scope scope;
        scope.MinZoom = 0.01f; // room to zoom the whole way
        for (int i = 0; i < 3 / static_cast<int>(notches); ++i)
            scope.Wheel(notches);
        EXPECT_EQ(scope.WheelTicks, 18);
        EXPECT_EQ(scope.WheelDirection, -1);
        int zoomed = 0;
        // The cap of 100 keeps an UpdateZoom that never reports Off from hanging the test.
        while (scope.UpdateZoom(0, tick) == Scope::Zooming::On && zoomed < 100)
            ++zoomed;
        EXPECT_EQ(zoomed, 18);
        EXPECT_LT(scope.Zoom, 0.5f);
    }
}

// A reversed notch discards the 13 ticks still owed rather than cancelling against them, leaving
// only its own 6 ticks.
TEST(Scope, ReversingTheWheelDropsTheOwedTicks) {
    const float tick = 1.0f / 30;
    Scope scope;
    scope.MinZoom = 0.01f;
    scope.Wheel(3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scope.UpdateZoom(0, tick), Scope::Zooming::On);
    EXPECT_EQ(scope.WheelTicks, 13);
    scope.Wheel(-1);
    EXPECT_EQ(scope.WheelTicks, 6);
    EXPECT_EQ(scope.WheelDirection, 1);
    int zoomed = 0;
    while (scope.UpdateZoom(0, tick) == Scope::Zooming::On && zoomed < 100)
        ++zoomed;
    EXPECT_EQ(zoomed, 6);
    scope.Wheel(0); // nothing
    EXPECT_EQ(scope.WheelDirection, 1);
    EXPECT_LE(scope.WheelTicks, 0);
}

// Axis zoom runs between 1 and the default minimum of 0.25. Inward speed reaches -0.15 and stops
// exactly on 0.25, and pushing further at either end reports Off.
TEST(Scope, ZoomStopsAtItsEndsAndThenReportsNotZooming) {
    const float tick = 1.0f / 60;
    Scope scope;
    EXPECT_EQ(scope.UpdateZoom(1, tick), Scope::Zooming::Off); // already at 1
    EXPECT_EQ(scope.Zoom, 1);
    scope.ZoomSpeed = 0;
    EXPECT_EQ(scope.UpdateZoom(-1, tick), Scope::Zooming::On);
    int steps = 0;
    while (scope.UpdateZoom(-1, tick) == Scope::Zooming::On && steps < 1000)
        ++steps;
    EXPECT_EQ(scope.Zoom, 0.25f);
    EXPECT_EQ(scope.ZoomSpeed, -0.15f);
    EXPECT_EQ(scope.UpdateZoom(-1, tick), Scope::Zooming::Off);
    EXPECT_EQ(scope.UpdateZoom(1, tick), Scope::Zooming::On); // leaving the end is zooming
    steps = 0;
    while (scope.UpdateZoom(1, tick) == Scope::Zooming::On && steps < 1000)
        ++steps;
    EXPECT_EQ(scope.Zoom, 1);
    // Without an axis the speed brakes by 0.015 a tick.
    scope.ZoomSpeed = 0.1f;
    EXPECT_EQ(scope.UpdateZoom(0, 1.0f / 30), Scope::Zooming::Off);
    EXPECT_FLOAT_EQ(scope.ZoomSpeed, 0.085f);
}

TEST(Scope, PitchStopsAtFiftyDegrees) {
    for (const float axis : {1.0f, -1.0f}) {
        Scope scope;
        for (int i = 0; i < 600; ++i)
            scope.Look(0, axis, {}, Scope::Turbo::On, 1.0f / 60);
        EXPECT_EQ(scope.Pitch, 50 * axis);
        scope.Look(0, 0, {0, 1000 * axis}, Scope::Turbo::Off, 1.0f / 60);
        EXPECT_EQ(scope.Pitch, 50 * axis);
    }
}

// Mouse x turns yaw by its negative and mouse y adds to pitch, both scaled by zoom. At 0.25, {2,4}
// gives a yaw of -0.5 and a pitch of 3 + 4 × 0.25 = 4.
TEST(Scope, LookTurnsSlowerWhenZoomedIn) {
    Scope scope;
    EXPECT_FLOAT_EQ(scope.Look(0, 0, {2, 3}, Scope::Turbo::Off, 0.1f), -2);
    EXPECT_FLOAT_EQ(scope.Pitch, 3);
    scope.Zoom = 0.25f;
    EXPECT_FLOAT_EQ(scope.Look(0, 0, {2, 4}, Scope::Turbo::Off, 0.1f), -0.5f);
    EXPECT_FLOAT_EQ(scope.Pitch, 4);
    // Keys: a rate of 36 after 0.1 s, turning by zoom x 0.416667 x dt x rate.
    EXPECT_FLOAT_EQ(scope.Look(1, 0, {}, Scope::Turbo::Off, 0.1f), -(0.25f * 0.416667f * 0.1f * 36));
}

// Without an axis, a rate of 120 or less brakes at 960.03 per second, and a faster rate brakes
// harder (150 loses 14.4 in 0.01 s); braking never crosses 0. With an axis, a rate pointing the
// other way first resets to 0, then gains 360 per second (540 with turbo), clamped to 120 (180
// with turbo).
TEST(Scope, AccelerateBrakesReversesAndClamps) {
    struct Case {
        float rate, axis;
        Scope::Turbo turbo;
        float dt, after;
    };
    const auto off = Scope::Turbo::Off, on = Scope::Turbo::On;
    const Case cases[] = {
        {100, 0, off, 0.1f, 100 - 960.03f * 0.1f}, // braking slowly at 120 or less
        {-100, 0, off, 0.1f, -100 + 960.03f * 0.1f},
        {150, 0, on, 0.01f, 150 - 14.4f}, // faster above 120
        {50, 0, off, 0.1f, 0},            // without passing 0
        {0, 1, off, 0.1f, 36},
        {0, -1, on, 0.1f, -54},
        {-50, 1, off, 0.1f, 36},  // against the axis: from 0
        {110, 1, off, 0.1f, 120}, // clamped
        {170, 1, on, 0.1f, 180},
        {170, 1, off, 0.1f, 120},
        {-170, -1, off, 0.01f, -120},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Scope::Accelerate(c.rate, c.axis, c.turbo, c.dt), c.after)
            << c.rate << " axis " << c.axis;
}

// Any point straight along the facing lands on (319, 279) at every zoom. Points behind the eye or
// at depth 0 give no result. An offset of one unit at depth 1 moves 384 / zoom pixels, with screen
// y growing downward.
TEST(Scope, ToScreenProjectsOntoTheSniperScreen) {
    struct Case {
        float yaw, pitch;
    };
    const Vector3 eye{100, -20, 37};
    for (const Case& c : {Case{0, 0}, Case{90, 30}, Case{-135, -45}, Case{200, 50}}) {
        const Vector3 f = Scope::Direction(c.yaw, c.pitch);
        for (const float zoom : {1.0f, 0.25f}) {
            const auto p = Scope::ToScreen(eye, f, zoom, eye + f * 250);
            ASSERT_TRUE(p) << c.yaw;
            EXPECT_NEAR(p->X, 319, 1e-3f) << c.yaw << " " << zoom;
            EXPECT_NEAR(p->Y, 279, 1e-3f) << c.yaw << " " << zoom;
            EXPECT_FALSE(Scope::ToScreen(eye, f, zoom, eye - f * 5)) << "behind";
        }
    }
    // Looking along +x: +y is to the left, +z is up; one unit off at depth 1 is 384 / zoom away.
    const Vector3 f = Scope::Direction(0, 0);
    const auto left = Scope::ToScreen({}, f, 1, {1, 1, 0});
    const auto up = Scope::ToScreen({}, f, 0.25f, {2, 0, 2});
    ASSERT_TRUE(left && up);
    EXPECT_NEAR(left->X, 319 - 384, 1e-3f);
    EXPECT_NEAR(left->Y, 279, 1e-3f);
    EXPECT_NEAR(up->X, 319, 1e-3f);
    EXPECT_NEAR(up->Y, 279 - 1536, 1e-3f);
    EXPECT_FALSE(Scope::ToScreen({}, f, 1, {0, 5, 0})); // at depth 0
}

// Angles are in degrees, yaw 90 faces +y and positive pitch looks down, so pitch 30 gives z = -sin
// 30 = -0.5.
TEST(Scope, DirectionFollowsYawAndPitchDown) {
    const Vector3 a = Scope::Direction(90, 0);
    EXPECT_NEAR(a.X, 0, 1e-6f);
    EXPECT_NEAR(a.Y, 1, 1e-6f);
    EXPECT_EQ(a.Z, 0);
    const Vector3 b = Scope::Direction(0, 30);
    EXPECT_NEAR(b.X, std::cos(30 * 3.1415927f / 180), 1e-6f);
    EXPECT_NEAR(b.Z, -0.5f, 1e-6f);
}

// The eye sits 4 above the feet. Only a downward pitch moves it along the facing, by 2.5 at 60
// degrees.
TEST(Scope, EyeMovesForwardOnlyWhenLookingDown) {
    const Vector3 feet{10, 20, 30};
    const Vector3 facing{0, 1, 0};
    EXPECT_EQ(Scope::Eye(feet, facing, 0), Vector3(10, 20, 34));
    EXPECT_EQ(Scope::Eye(feet, facing, -40), Vector3(10, 20, 34));
    const Vector3 down = Scope::Eye(feet, facing, 60);
    EXPECT_EQ(down.X, 10);
    EXPECT_NEAR(down.Y, 22.5f, 1e-5f);
    EXPECT_EQ(down.Z, 34);
}

// The cases put the centre square's edges at x 287 and 351 and y 247 and 311, inclusive. A box
// touching an edge locks; half a unit short does not.
TEST(Scope, LocksAtTheEdgesOfTheCentreSquare) {
    struct Case {
        Vector2 min, max;
        bool locks;
    };
    const Case cases[] = {
        {{300, 260}, {340, 300}, true},
        {{351, 260}, {400, 300}, true}, // left edge on the square's right edge
        {{351.5f, 260}, {400, 300}, false},
        {{200, 260}, {287, 300}, true},
        {{200, 260}, {286.5f, 300}, false},
        {{300, 311}, {340, 400}, true},
        {{300, 311.5f}, {340, 400}, false},
        {{300, 100}, {340, 247}, true},
        {{300, 100}, {340, 246.5f}, false},
        {{0, 0}, {640, 480}, true}, // the whole screen covers it
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scope::Locks(c.min, c.max), c.locks)
            << c.min.X << "," << c.min.Y << " " << c.max.X << "," << c.max.Y;
}

// Every case fits max(height, 10) × 0.375 / max(distance, 1), capped at 0.25. Height 4 at distance
// 100 counts as 10, giving 0.0375, and height 10 at distance 16 gives 0.234375.
TEST(Scope, LockLimitByHeightAndDistance) {
    struct Case {
        float height, distance, limit;
    };
    const Case cases[] = {
        {4, 100, 0.0375f}, // at least a height of 10
        {40, 100, 0.15f},
        {10, 15, 0.25f}, // exactly the cap
        {10, 16, 0.234375f},
        {100, 0.5f, 0.25f}, // a distance under 1 counts as 1, capped
        {0, 0, 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Scope::LockLimit(c.height, c.distance), c.limit) << c.height << " at " << c.distance;
}

} // namespace
