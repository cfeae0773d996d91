// Twisters in ROOM1 of the play layout (HitLevel.h: x and y 0 to 40, floor at z 0, ceiling at
// 16), advanced as the runtime advances them, through the items' list.
#include "game/scripts/Twister.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/Items.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/game/scripts/HitLevel.h"

using namespace Qel;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::Twister;
using Tests::HitLevel;

namespace {

// The play layout is started once per fixture, and r is the runtime that Start returns, so l has
// to be declared before r for the initialisers to run in that order.
struct TwisterLevel {
    HitLevel l;
    ScriptRuntime& r = l.Start();

    // A new twister of the arena at the point, in the items' list.
    Twister& Add(Vector3 at, float angle = 0, const std::string& arena = "ROOM1") {
        // The twister gets the runtime, arena and angle, with Position and Centre both at the
        // point. The list owns it through a unique_ptr, so the returned reference stays valid
        // while that entry stays in the list.
        auto twister = std::make_unique<Twister>();
        twister->Runtime = &r;
        twister->Arena = arena;
        twister->Angle = angle;
        twister->Position = twister->Centre = at;
        r.Items.Twisters.push_back(std::move(twister));
        return *r.Items.Twisters.back();
    }
    // Each tick is one call of UpdateTwisters on the runtime's items, the same path the runtime
    // uses.
    void Run(int ticks) {
        for (int i = 0; i < ticks; ++i) r.Items.UpdateTwisters();
    }
};

// Each axis is checked on its own, and every failing axis is tagged with what.
void TwisterExpectNear(Vector3 a, Vector3 b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance) << what;
}

} // namespace

// Fifteen ticks make one full turn of 360, so each tick turns 24 degrees. Radius and height each
// grow 0.25 a tick: 3.75 after 15 ticks and 15 after 60, which is four turns. At that point the
// twister starts to move.
TEST(Twister, ItSpiralsUpAndOutForFourTurnsThenSplits) {
    TwisterLevel t;
    const Vector3 centre{20, 20, 0.5f};
    Twister& w = t.Add(centre);
    t.Run(15);
    EXPECT_NEAR(w.Spin, 360, 1e-3);
    TwisterExpectNear(w.Position, centre + Vector3{3.75f, 0, 3.75f}, 1e-3f, "a quarter of the way");
    TwisterExpectNear(w.Velocity, {0, -200, 0}, 1e-3f, "along the circle");
    // Fifteen ticks of spiralling leave five trail points, and the newest one sits exactly on the
    // twister.
    EXPECT_EQ(w.Trail.Points.size(), 5u);
    TwisterExpectNear(w.Trail.Points.back(), w.Position, 0, "the trail ends where it is");
    EXPECT_EQ(w.Life, 150) << "no life is spent while spiralling";

    // Fifteen plus 44 makes 59 ticks, and the twister is still spiralling; the 60th tick completes
    // the fourth turn and sets Moving.
    t.Run(44);
    EXPECT_FALSE(w.Moving) << "59 ticks";
    t.Run(1);
    EXPECT_TRUE(w.Moving) << "60 ticks";
    TwisterExpectNear(w.Position, centre + Vector3{15, 0, 15}, 0.01f, "at the split");
    // The level has no objects here, so the split finds nothing to chase and Target stays null.
    EXPECT_EQ(w.Target, nullptr) << "no solid object to chase";
}

TEST(Twister, AMovingTwisterBouncesOffWallsWithoutLoss) {
    TwisterLevel t;
    Twister& w = t.Add({20, 1, 2});
    w.Moving = true;
    w.Velocity = {0, -60, 0};
    t.Run(1);
    TwisterExpectNear(w.Velocity, {0, 60, 0}, 1e-4f, "straight back");
    TwisterExpectNear(w.Position, {20, 0.1f, 2}, 1e-4f, "just off the south wall");
    EXPECT_EQ(w.Life, 149);

    // At a slant only the part across the wall turns.
    Twister& s = t.Add({39, 30, 2}); // beside the doorway in the east wall
    // Only the X part of the velocity reaches the east wall at 40. So only X flips and the
    // position stops at 39.9, while Y keeps its 30.
    s.Moving = true;
    s.Velocity = {60, 30, 0};
    t.Run(1);
    TwisterExpectNear(s.Velocity, {-60, 30, 0}, 1e-4f, "mirrored");
    EXPECT_NEAR(s.Position.X, 39.9f, 1e-4f);
}

// Of the six objects only a, b and c count: the others are not a target, not solid, dead, or in
// ROOM2 rather than the current arena. At the split the first twister takes one of them and two
// new ones copy its state, three twisters in all.
TEST(Twister, ASplitSendsOneTwisterAfterEachSolidObject) {
    TwisterLevel t;
    QelObject& a = t.l.Add({5, 5, 0});
    QelObject& b = t.l.Add({35, 5, 0});
    QelObject& c = t.l.Add({5, 35, 0});
    t.l.Add({35, 35, 0}).Flags = QelObject::FlagNotTarget;
    t.l.Add({30, 30, 0}).Flags = QelObject::FlagNotSolid;
    t.l.Add({25, 25, 0}).Dead = true;
    t.l.play.Add("ROOM2", 0, "XA");
    Twister& first = t.Add({20, 20, 0.5f});
    t.Run(60);
    auto& list = t.r.Items.Twisters;
    ASSERT_EQ(list.size(), 3u);
    std::vector<QelObject*> targets;
    for (const auto& w : list) {
        targets.push_back(w->Target);
        EXPECT_TRUE(w->Moving);
        EXPECT_EQ(w->Life, 150);
        EXPECT_EQ(w->Position, first.Position) << "the new ones first move on the next tick";
        EXPECT_EQ(w->Velocity, first.Velocity);
        EXPECT_EQ(w->Centre, first.Centre);
    }
    // In the order of Objects (the newest first).
    EXPECT_EQ(targets, (std::vector<QelObject*>{&c, &b, &a}));
    // A twister added at the split starts an empty trail instead of copying the first one's
    // points.
    EXPECT_TRUE(list[1]->Trail.Points.empty()) << "a new ribbon";

    // Each closes in on its own object at up to 200 a second.
    t.Run(40);
    // Distance is measured to the centre of each target's world bounds. Forty ticks after the
    // split, each twister is within 8 of it, and its speed is under 200.5, the 200 limit plus
    // slack.
    for (const auto& w : list) {
        const Vector3 centre = (t.r.GetWorldBounds(*w->Target).Min + t.r.GetWorldBounds(*w->Target).Max) * 0.5f;
        EXPECT_LT(Vector3::Distance(w->Position, centre), 8.0f) << w->Target->Position.X << " " << w->Target->Position.Y;
        EXPECT_LT(w->Velocity.Length(), 200.5f);
    }
}

// Sixty spiral ticks cost no life, and 149 moving ticks leave 1 of the 150. The next tick takes it
// to 0, and the twister leaves the list.
TEST(Twister, WithoutATargetItFliesOnUntilItsLifeIsSpent) {
    TwisterLevel t;
    t.Add({20, 20, 0.5f});
    t.Run(60 + 149);
    ASSERT_EQ(t.r.Items.Twisters.size(), 1u);
    EXPECT_EQ(t.r.Items.Twisters[0]->Life, 1);
    t.Run(1);
    EXPECT_TRUE(t.r.Items.Twisters.empty());

    // A dead target is let go of.
    TwisterLevel u;
    // A target at Health 0 is let go on the next tick, and the velocity is kept exactly as it was.
    QelObject& o = u.l.Add({5, 5, 0});
    Twister& w = u.Add({20, 20, 2});
    w.Moving = true;
    w.Target = &o;
    o.Health = 0;
    w.Velocity = {10, 0, 0};
    u.Run(1);
    EXPECT_EQ(w.Target, nullptr);
    TwisterExpectNear(w.Velocity, {10, 0, 0}, 0, "straight on");
}

// o loses 2 a tick: 25 down to 5 in 10 ticks. hard stays at 65000 but still costs the twister
// life. The count is 10 ticks at 1 plus two objects at 1 each for 10 ticks, 30 in all, leaving
// 120.
TEST(Twister, ItGrindsDownWhatItIsInside) {
    TwisterLevel t;
    QelObject& o = t.l.Add({30, 20, 0});
    o.Health = 25;
    QelObject& hard = t.l.Add({30, 20, 0});
    hard.Health = 65000;
    Twister& w = t.Add({30, 20, 2});
    w.Moving = true;
    t.Run(10);
    EXPECT_EQ(o.Health, 5);
    EXPECT_EQ(o.HitEvent, -1);
    // Direction 0 follows from the player at (20, 20) to o at (30, 20), straight along +X.
    EXPECT_NEAR(o.HitDirection, 0, 1e-4) << "from the player character at (20, 20)";
    EXPECT_EQ(o.HitType, 0) << "left alone";
    EXPECT_EQ(hard.Health, 65000);
    EXPECT_EQ(w.Life, 150 - 10 - 20) << "one a tick and one an object hurt";
    // Three more ticks would take o from 5 to below zero, but it stops at 0.
    t.Run(3);
    EXPECT_EQ(o.Health, 0) << "killed";
    const int life = w.Life;
    t.Run(1);
    EXPECT_EQ(w.Life, life - 2) << "only the indestructible one is left inside";

    // One-hit kills take all of it.
    TwisterLevel u;
    // With OneHitKills set, a one-hit target loses all 500 in a single tick; any other enemy takes
    // the usual 2.
    u.r.OneHitKills = 1;
    QelObject& enemy = u.l.Add({30, 20, 0});
    enemy.Health = 500;
    Twister& v = u.Add({30, 20, 2});
    v.Moving = true;
    u.Run(1);
    EXPECT_EQ(enemy.Health, ScriptRuntime::IsOneHitTarget(enemy) ? 0 : 498);
}

// The current arena is ROOM1, so a ROOM2 twister neither turns nor draws a trail. Once
// CurrentArena becomes ROOM2, a single tick turns it 24.
TEST(Twister, TwistersOfOtherArenasWait) {
    TwisterLevel t;
    Twister& w = t.Add({20, 20, 0.5f}, 0, "ROOM2");
    t.Run(5);
    EXPECT_EQ(w.Spin, 0.0f);
    EXPECT_TRUE(w.Trail.Points.empty());
    t.r.CurrentArena = "ROOM2";
    t.Run(1);
    EXPECT_NEAR(w.Spin, 24.000002f, 1e-5);
}
