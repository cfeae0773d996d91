// The bomber ride on the play layout (RideLevel.h): the player character mounts a bomber "XE"
// flying inside ROOM1 (floor at z 0, ceiling at z 16) and is stepped as the play screen steps
// him, the bomber's update as his driver. The level program has a bomb model "XBN_BOMB".
#include "game/scripts/Bomber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/Items.h"
#include "game/scripts/Rides.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/game/scripts/HitLevel.h"
#include "tests/game/scripts/RideLevel.h"

using namespace Qel;
using Engine::Key;
using Engine::Vector2;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Player::Vuzo;
using Game::Scripts::Bomber;
using Game::Scripts::Items;
using Tests::HitLevel;
using Tests::RideLevel;
using Mix = Game::Audio::SoundMixer;

namespace {

// Steps of 1/64 s keep the timers exact.
constexpr float BomberDt = 1.0f / 64;

struct BomberLevel {
    RideLevel t;
    QelObject& plane;

    explicit BomberLevel(Vector3 at = {20, 20, 14}, float yaw = 0, std::int32_t health = 100, bool bombModel = true)
        : plane(t.Add("XE", at)) {
        if (bombModel)
            t.play.Play.Program.Models.set("XBN_BOMB", HitLevel::BoxModel({{"BODY", {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}}}}));
        plane.Yaw = yaw;
        plane.Health = health;
        t.Touch(plane);
    }
    Bomber& b() { return *t.r->Rides.Bomber; }
    Vuzo& v() { return t.v(); }
    Engine::Input& input() { return t.input(); }
    // One game step of the player character, with the runtime's copy of his place taken first.
    void Step(float dt = BomberDt) {
        t.r->VuzoPosition = plane.Position;
        v().Update(input(), dt);
    }
    void Steps(int n, float dt = BomberDt) {
        for (int i = 0; i < n; ++i) Step(dt);
    }
    void Hold(Key key) { input().TestHeld.insert(key); }
    void Release(Key key) { input().TestHeld.erase(key); }
    // Fire goes down for one step and up for the next.
    void Press() {
        Hold(Key::Fire);
        Step();
        Release(Key::Fire);
        Step();
    }
    std::vector<QelObject*> Bombs() const {
        std::vector<QelObject*> bombs;
        for (QelObject* o : t.r->Objects)
            if (o->TypeName == "XBN_BOMB") bombs.push_back(o);
        return bombs;
    }
    // The bomb a press drops with the sight at the cursor.
    QelObject* DropAt(Vector2 cursor) {
        b().Cursor = cursor;
        const std::size_t before = Bombs().size();
        b().Drop();
        const auto bombs = Bombs();
        return bombs.size() > before ? bombs.front() : nullptr;
    }
    // An object of ROOM1 with a model of the parts.
    QelObject& Target(Vector3 at, const std::vector<HitLevel::PartBox>& parts) {
        QelObject& o = t.play.Add("ROOM1", 0, "XA");
        o.Position = o.PreviousPosition = at;
        o.Model = HitLevel::BoxModel(parts);
        return o;
    }
};

} // namespace

TEST(Bomber, MountingStartsTheRideWithItsValuesAndAFullDamageBuffer) {
    for (std::int32_t health : {100, 65000}) {
        BomberLevel l({20, 20, 14}, 0, health);
        ASSERT_TRUE(l.t.r->Rides.Bomber);
        Bomber& b = l.b();
        EXPECT_EQ(b.Ride, &l.plane);
        EXPECT_EQ(b.ViewHeight, 50);
        EXPECT_EQ(b.Bombs, 10);
        EXPECT_EQ(b.RefillTimer, 1);
        EXPECT_FALSE(b.FireHeld);
        EXPECT_EQ(b.Cursor, (Vector2{300, 180}));
        EXPECT_EQ(b.CursorVelocity, (Vector2{0, 0}));
        EXPECT_EQ(b.Shown(), (Game::Hud::BomberSight{{300, 180}, 10}));
        // Whatever the plane's script started it with, mounting costs the player nothing.
        l.Step();
        EXPECT_EQ(l.v().Health, 100) << health;
        EXPECT_EQ(l.plane.Health, Bomber::DamageBuffer) << health;
        EXPECT_FALSE(l.plane.Dead);
    }
}

TEST(Bomber, HoldingFireDropsOneBombAndEachFurtherOneNeedsANewPress) {
    BomberLevel l;
    l.Hold(Key::Fire);
    l.Steps(10);
    EXPECT_EQ(l.Bombs().size(), 1u);
    EXPECT_EQ(l.b().Bombs, 9);
    EXPECT_TRUE(l.b().FireHeld);
    l.Release(Key::Fire);
    l.Step();
    EXPECT_FALSE(l.b().FireHeld);
    l.Press();
    EXPECT_EQ(l.Bombs().size(), 2u);
    EXPECT_EQ(l.b().Bombs, 8);

    // With no bombs left a press does nothing.
    l.b().Bombs = 0;
    l.Press();
    EXPECT_EQ(l.Bombs().size(), 2u);
    EXPECT_EQ(l.b().Bombs, 0);
}

TEST(Bomber, DroppedBombsComeBackOneASecondEachAFullSecondAfterThePrevious) {
    BomberLevel l;
    // Ten presses in a row: the drops at steps 0, 2, ..., 18.
    std::vector<int> back;
    std::int32_t last = l.b().Bombs;
    for (int step = 0; step < 700; ++step) {
        if (step < 20 && step % 2 == 0)
            l.Hold(Key::Fire);
        else
            l.Release(Key::Fire);
        l.Step();
        if (l.b().Bombs > last) back.push_back(step);
        last = l.b().Bombs;
        if (step == 18) {
            EXPECT_EQ(l.b().Bombs, 0);
        }
    }
    EXPECT_EQ(l.Bombs().size(), 10u);
    // The first comes back 64 steps (one second) after the first drop, each further one 64
    // steps after the one before.
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(63 + 64 * i);
    EXPECT_EQ(back, expected);
    EXPECT_EQ(l.b().Bombs, 10);
    EXPECT_EQ(l.b().RefillTimer, 1);
    l.Steps(5);
    EXPECT_EQ(l.b().RefillTimer, 1) << "with 10 bombs the timer waits at 1";
    EXPECT_EQ(l.b().Bombs, 10);
}

TEST(Bomber, CursorStepSlowsAndDrivesTheSightsSpeed) {
    struct Case {
        float V, Axis, T, Expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0},                      // still stays still
        {0.5f, 0, 1, 0},                   // within a tick's slowing: stopped
        {-0.6666667f, 0, 1, 0},            // exactly the slowing: stopped
        {2, 0, 1, 2 - 0.6666667f},         // slows by 2/3 a tick
        {-2, 0, 1, -2 + 0.6666667f},       // in either direction
        {2, 0, 0.5f, 2 - 0.33333335f},     // by the step's share of a tick
        {0, 1, 1, 0.3333333f},             // starts from a third of the axis
        {1, 1, 1, 1.3333333f},             // gains along it
        {-1, -1, 2, -1.6666666f},          // over two ticks
        {3, -1, 1, -0.3333333f},           // a reversal starts from the new step
        {-3, 1, 2, 0.6666666f},            //
        {9.9f, 1, 1, 10},                  // at most 10 a tick
        {10, 1, 3, 10},                    //
        {-9.9f, -1, 1, -10},               //
        {4.9f, 0.5f, 1, 5},                // the limit scaled by the axis
        {20, 1, 1, 10},                    // a speed past the limit is brought back
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Bomber::CursorStep(c.V, c.Axis, c.T), c.Expected) << c.V << " " << c.Axis << " " << c.T;
}

TEST(Bomber, TheSightMovesWithTheKeysWithinItsRectangle) {
    BomberLevel l;
    // Right and up (forward) for two seconds: the sight stops at the rectangle's corner.
    l.Hold(Key::TurnRight);
    l.Hold(Key::Forward);
    l.Step();
    EXPECT_GT(l.b().Cursor.X, 300);
    EXPECT_LT(l.b().Cursor.Y, 180);
    l.Steps(127);
    EXPECT_EQ(l.b().Cursor, (Vector2{472, 64}));
    l.Release(Key::TurnRight);
    l.Release(Key::Forward);
    l.Hold(Key::TurnLeft);
    l.Hold(Key::Back);
    l.Steps(256);
    EXPECT_EQ(l.b().Cursor, (Vector2{128, 296}));
    l.Release(Key::TurnLeft);
    l.Release(Key::Back);

    // The turn axis wins a tie with the strafe axis; the strafe axis moves it alone.
    l.b().Cursor = {300, 180};
    l.b().CursorVelocity = {};
    l.Hold(Key::TurnRight);
    l.Hold(Key::StrafeLeft);
    l.Step();
    EXPECT_GT(l.b().CursorVelocity.X, 0);
    l.Release(Key::TurnRight);
    l.b().CursorVelocity = {};
    l.Step();
    EXPECT_LT(l.b().CursorVelocity.X, 0);
    l.Release(Key::StrafeLeft);
}

TEST(Bomber, MouseMovementMovesTheSightByAThirdAndStopsKeyMotion) {
    BomberLevel l;
    l.Hold(Key::TurnRight);
    l.Steps(10);
    l.Release(Key::TurnRight);
    ASSERT_GT(l.b().CursorVelocity.X, 0);
    const Vector2 before = l.b().Cursor;
    l.input().Look = {30, -9};
    l.Step();
    EXPECT_EQ(l.b().CursorVelocity, (Vector2{0, 0}));
    EXPECT_FLOAT_EQ(l.b().Cursor.X, before.X + 30 * 0.3333333f);
    EXPECT_FLOAT_EQ(l.b().Cursor.Y, before.Y - 9 * 0.3333333f);
    // Clamped like the keys' motion.
    l.input().Look = {3000, 3000};
    l.Step();
    EXPECT_EQ(l.b().Cursor, (Vector2{472, 296}));
    // A held key outweighs the mouse.
    l.input().Look = {-300, 0};
    l.Hold(Key::Forward);
    l.Step();
    EXPECT_EQ(l.b().Cursor.X, 472);
    EXPECT_LT(l.b().CursorVelocity.Y, 0);
}

TEST(Bomber, ABombFallsOntoTheLevelUnderTheSight) {
    struct Case {
        float Yaw;
        Vector2 Cursor;
        Vector3 Target; // where the aim line meets the floor
    };
    // From z 14 the floor lies 14 below: a display unit off the centre is 14/250 of a world
    // unit there; up on the display is the plane's forward, right its right.
    const float off = 50 * 14 / 250.0f;
    const Case cases[] = {
        {0, {300, 180}, {20, 20, 0}},
        {0, {300, 130}, {20 + off, 20, 0}},
        {90, {300, 130}, {20, 20 + off, 0}},
        {0, {350, 180}, {20, 20 - off, 0}},
    };
    for (const Case& c : cases) {
        BomberLevel l({20, 20, 14}, c.Yaw);
        l.t.r->VuzoPosition = l.plane.Position;
        bool hit = false;
        const Vector3 aimed = l.b().Aim(l.plane.Position, c.Cursor, c.Yaw, hit);
        EXPECT_TRUE(hit);
        EXPECT_NEAR(aimed.X, c.Target.X, 1e-3f) << c.Yaw;
        EXPECT_NEAR(aimed.Y, c.Target.Y, 1e-3f) << c.Yaw;
        EXPECT_NEAR(aimed.Z, 0, 1e-3f);

        QelObject* bomb = l.DropAt(c.Cursor);
        ASSERT_NE(bomb, nullptr);
        // From 5 under the plane 9 units fall: sqrt(9 / 16) s.
        const float fall = 0.75f;
        EXPECT_EQ(bomb->Position, (Vector3{20, 20, 9}));
        EXPECT_NEAR(bomb->Velocity.X, (c.Target.X - 20) / fall, 1e-3f);
        EXPECT_NEAR(bomb->Velocity.Y, (c.Target.Y - 20) / fall, 1e-3f);
        EXPECT_EQ(bomb->Velocity.Z, 0);
        EXPECT_FLOAT_EQ(bomb->Yaw, c.Yaw);
    }
}

TEST(Bomber, TheBombIsABomberItemWithItsDropSound) {
    BomberLevel l;
    std::vector<std::pair<Mix::Start, Mix::Place>> drops;
    std::vector<std::int32_t> ids;
    l.t.play.Play.Mixer.Launched.Connect(
        [&](const std::string& name, Mix::Start start, Mix::Place place, int, std::int32_t id) {
            if (name != "DROP") return;
            drops.emplace_back(start, place);
            ids.push_back(id);
        });
    QelObject* bomb = l.DropAt(Bomber::Centre);
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->Flags & 0x818A6, 0x818A6);
    EXPECT_EQ(bomb->ThrownKind, 129);
    EXPECT_EQ(bomb->ThrownKind, Items::BomberBomb);
    EXPECT_EQ(bomb->ItemTicks, 900);
    EXPECT_EQ(bomb->Friction, 0);
    EXPECT_EQ(bomb->Arena, "ROOM1");
    EXPECT_EQ(drops, (std::vector<std::pair<Mix::Start, Mix::Place>>{{Mix::Start::New, Mix::Place::Follow}}));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(bomb->LoopSound, ids[0]);
    EXPECT_EQ(l.b().Bombs, 9);
}

TEST(Bomber, WithoutABombModelAPressUsesUpABombAndDropsNothing) {
    BomberLevel l({20, 20, 14}, 0, 100, false);
    l.Press();
    EXPECT_EQ(l.b().Bombs, 9);
    EXPECT_TRUE(l.Bombs().empty());
}

TEST(Bomber, TheAimLineMeetingNothingFallsForTwoAndAHalfSeconds) {
    // High above nothing, far outside every arena.
    BomberLevel l({1000, 1000, 14});
    bool hit = true;
    const Vector3 aimed = l.b().Aim(l.plane.Position, {300, 130}, 0, hit);
    EXPECT_FALSE(hit);
    const Vector3 end = l.plane.Position + Bomber::AimDirection({300, 130}, 0) * 1000;
    EXPECT_EQ(aimed, end);
    QelObject* bomb = l.DropAt({300, 130});
    ASSERT_NE(bomb, nullptr);
    EXPECT_FLOAT_EQ(bomb->Velocity.X, (end.X - 1000) / 2.5f);
    EXPECT_FLOAT_EQ(bomb->Velocity.Y, (end.Y - 1000) / 2.5f);
}

TEST(Bomber, FallTimeIsTheFallUnderAGravityOf32) {
    EXPECT_FLOAT_EQ(Bomber::FallTime(16), 1);
    EXPECT_FLOAT_EQ(Bomber::FallTime(9), 0.75f);
    EXPECT_FLOAT_EQ(Bomber::FallTime(100), 2.5f);
    // Nothing to fall, or a target above the start: as if nothing was hit.
    EXPECT_EQ(Bomber::FallTime(0), 2.5f);
    EXPECT_EQ(Bomber::FallTime(-4), 2.5f);
    EXPECT_EQ(Bomber::FallTime(std::nanf("")), 2.5f);
}

TEST(Bomber, AimDirectionPutsTheDisplaysUpOnThePlanesForward) {
    EXPECT_EQ(Bomber::AimDirection(Bomber::Centre, 0), (Vector3{0, 0, -250}));
    const Vector3 up0 = Bomber::AimDirection({300, 170}, 0);
    EXPECT_NEAR(up0.X, 10, 1e-4f);
    EXPECT_NEAR(up0.Y, 0, 1e-4f);
    const Vector3 up90 = Bomber::AimDirection({300, 170}, 90);
    EXPECT_NEAR(up90.X, 0, 1e-4f);
    EXPECT_NEAR(up90.Y, 10, 1e-4f);
    // Right on the display is the plane's right.
    const Vector3 right90 = Bomber::AimDirection({310, 180}, 90);
    EXPECT_NEAR(right90.X, 10, 1e-4f);
    EXPECT_NEAR(right90.Y, 0, 1e-4f);
}

TEST(Bomber, TheBombFallsOntoTheNearestVisiblePartUnderTheSight) {
    BomberLevel l;
    // Two parts under the sight: the lower one listed first, the upper (nearer) one second.
    QelObject& target = l.Target({20, 20, 0}, {{"LOW", {{-1, -1, 0}, {1, 1, 4}}}, {"HIGH", {{-1, -1, 6}, {1, 1, 8}}}});
    bool hit = false;
    Vector3 aimed = l.b().Aim(l.plane.Position, Bomber::Centre, 0, hit);
    EXPECT_TRUE(hit);
    EXPECT_NEAR(aimed.Z, 8, 1e-4f) << "the nearer part wins";
    QelObject* bomb = l.DropAt(Bomber::Centre);
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->Velocity, (Vector3{0, 0, 0}));

    // A hidden part is passed over.
    target.HiddenParts = 0x2;
    aimed = l.b().Aim(l.plane.Position, Bomber::Centre, 0, hit);
    EXPECT_NEAR(aimed.Z, 4, 1e-4f);

    // Objects that do not count: the aim goes through to the floor.
    struct Case {
        const char* What;
        std::function<void(QelObject&)> Set;
    };
    const std::vector<Case> skipped{
        {"dead", [](QelObject& o) { o.Dead = true; }},
        {"no health", [](QelObject& o) { o.Health = 0; }},
        {"another arena", [](QelObject& o) { o.Arena = "ROOM2"; }},
        {"no model", [](QelObject& o) { o.Model = nullptr; }},
        {"not solid", [](QelObject& o) { o.Flags |= QelObject::FlagNotSolid; }},
        {"not a target", [](QelObject& o) { o.Flags |= QelObject::FlagNotTarget; }},
        {"off the line", [](QelObject& o) { o.Position = {30, 30, 0}; }},
    };
    for (const Case& c : skipped) {
        QelObject& o = l.Target({20, 20, 0}, {{"BODY", {{-1, -1, 0}, {1, 1, 4}}}});
        target.Dead = true;
        c.Set(o);
        EXPECT_FALSE(l.b().FirstObject(l.plane.Position, l.plane.Position + Vector3{0, 0, -1000})) << c.What;
        o.Dead = true;
    }
}

TEST(Bomber, ALockedRideShowsNoSightDropsNothingAndDoesNotRefill) {
    BomberLevel l;
    l.b().Bombs = 5;
    l.b().CursorVelocity = {3, 4};
    l.plane.Flags |= Bomber::FlagLocked;
    EXPECT_FALSE(l.b().Shown());
    l.Hold(Key::TurnRight);
    l.Press();
    l.Release(Key::TurnRight);
    l.Steps(128);
    EXPECT_TRUE(l.Bombs().empty());
    EXPECT_EQ(l.b().Bombs, 5);
    EXPECT_EQ(l.b().RefillTimer, 1);
    EXPECT_EQ(l.b().CursorVelocity, (Vector2{3, 0}));
    EXPECT_EQ(l.b().Cursor, (Vector2{300, 180}));

    // Unlocked again, the sight shows and a press drops.
    l.plane.Flags &= ~Bomber::FlagLocked;
    EXPECT_EQ(l.b().Shown(), (Game::Hud::BomberSight{{300, 180}, 5}));
    l.Press();
    EXPECT_EQ(l.Bombs().size(), 1u);
}

TEST(Bomber, TheViewSinksIntoThePlaneWhichThenIsHiddenAndNotSolid) {
    BomberLevel l({20, 20, 14}, 45);
    l.Step();
    EXPECT_EQ(l.v().Position, l.plane.Position);
    EXPECT_EQ(l.v().Yaw, 45);
    EXPECT_EQ(l.v().VerticalSpeed, 0);
    EXPECT_TRUE(l.v().TopView);
    EXPECT_FLOAT_EQ(l.v().TopViewHeight, 50 - 25 * BomberDt);
    // One second: halfway.
    l.Steps(63);
    EXPECT_FLOAT_EQ(l.b().ViewHeight, 25);
    EXPECT_EQ(l.v().TopViewHeight, l.b().ViewHeight);
    l.t.r->UpdateArenas();
    EXPECT_TRUE(l.plane.Visible);
    EXPECT_EQ(l.plane.Flags & QelObject::FlagNotSolid, 0);
    // Two seconds: in the plane.
    l.Steps(64);
    EXPECT_EQ(l.b().ViewHeight, 0);
    EXPECT_EQ(l.v().TopViewHeight, 0);
    EXPECT_TRUE(l.v().TopView);
    EXPECT_NE(l.plane.Flags & QelObject::FlagNotSolid, 0);
    l.t.r->UpdateArenas();
    EXPECT_FALSE(l.plane.Visible);

    // Getting off makes the plane solid again and ends the top view.
    l.t.r->Rides.Dismount();
    EXPECT_FALSE(l.t.r->Rides.Bomber);
    EXPECT_EQ(l.plane.Flags & QelObject::FlagNotSolid, 0);
    EXPECT_FALSE(l.v().TopView);
    EXPECT_EQ(l.v().TopViewHeight, 0);
    EXPECT_FALSE(l.v().RideDriver);
}

TEST(Bomber, HitsOnThePlaneReachThePlayerAndKillingHimKillsThePlane) {
    BomberLevel l;
    l.t.r->HurtVuzo(30);
    EXPECT_EQ(l.plane.Health, Bomber::DamageBuffer - 30);
    l.Step();
    EXPECT_EQ(l.v().Health, 100 - Vuzo::Scaled(30, l.v().Inventory.Difficulty));
    EXPECT_EQ(l.plane.Health, Bomber::DamageBuffer);

    // A hit that kills him kills the plane too, inside the plane's own update.
    l.v().Health = 20;
    l.v().Invulnerable = 0;
    l.t.r->HurtVuzo(30);
    l.Step();
    EXPECT_EQ(l.v().Health, 0);
    EXPECT_EQ(l.plane.Health, 0);
    EXPECT_TRUE(l.plane.Dead);
    EXPECT_FALSE(l.t.r->Rides.Bomber);
    EXPECT_EQ(l.t.r->Rides.Ridden(), nullptr);
    EXPECT_FALSE(l.v().RideDriver);
    // Further steps run without the ride.
    l.Steps(3);
}
