// The ride and bomber test on the play layout's runtime.
#include "game/tools/RideTest.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/Input.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ScriptAssembler.h"

namespace Qel::Game::Tools {
namespace {

using Engine::Key;
using Play::BomberTest;
using Play::ViewerOptions;
using Tests::PlayRuntime;

// One frame at 60 steps a second.
constexpr float RideTestStep = 1.0f / 60.0f;

// Before the delay, Step does nothing. The step that reaches it teleports the player to the target
// arena, kills the named object and mounts the named one, which puts the player at its position
// and yaw and marks it with RiddenFlag. The later steps repeat none of this.
TEST(RideTest, WaitsForTheDelayThenTeleportsKillsAndMountsOnce) {
    PlayRuntime level;
    Scripts::ScriptRuntime& r = level.Start();
    Objects::QelObject& guard = level.Add("ROOM1", 0, "GUARD");
    Objects::QelObject& walker = level.Add("ROOM1", 0, "WALKER");
    walker.Position = {4, 5, 6};
    walker.Yaw = 45;
    ViewerOptions o;
    o.Delay = 0.5f;
    o.Teleport = TeleportTarget{"ROOM2", {1, 2, 3}};
    o.Kill = "GUARD";
    o.Ride = "WALKER";
    RideTest test(o);
    Engine::Input& input = level.Play.Input;

    float t = 0;
    // The loop leaves t within one step of the delay, so the three steps after it cross it.
    for (; t + RideTestStep < o.Delay; t += RideTestStep) {
        test.Step(level.Player, r, input, t);
        EXPECT_FALSE(test.Started);
    }
    EXPECT_EQ(guard.Health, 100);
    const int teleports = level.Player.Teleports;
    for (int i = 0; i < 3; ++i, t += RideTestStep)
        test.Step(level.Player, r, input, t);
    EXPECT_TRUE(test.Started);
    EXPECT_EQ(r.CurrentArena, "ROOM2");
    // Teleported once, then put on the walker by the mount.
    EXPECT_EQ(level.Player.Teleports, teleports + 1);
    EXPECT_EQ(level.Player.Position, walker.Position);
    EXPECT_EQ(level.Player.Yaw, 45);
    EXPECT_EQ(guard.Health, 0);
    // The mount flags the walker and registers it with the rides.
    EXPECT_NE(walker.Flags & RideTest::RiddenFlag, 0);
    EXPECT_EQ(r.Rides.Ridden(), &walker);
    EXPECT_FALSE(test.StrikeHit); // no bomber test asked
}

// Unknown names are skipped one by one: the teleport and kill still happen, but nothing is
// mounted.
TEST(RideTest, ARideNameThatNoObjectHasStillTeleportsAndKills) {
    PlayRuntime level;
    Scripts::ScriptRuntime& r = level.Start();
    Objects::QelObject& guard = level.Add("ROOM1", 0, "GUARD");
    ViewerOptions o;
    o.Teleport = TeleportTarget{"HALL1", {5, 6, 7}};
    o.Kill = "GUARD";
    o.Ride = "NOBODY";
    RideTest test(o);
    // The first step, at one frame's time, already passes the default delay.
    test.Step(level.Player, r, level.Play.Input, RideTestStep);
    EXPECT_EQ(r.CurrentArena, "HALL1");
    EXPECT_EQ(guard.Health, 0);
    EXPECT_EQ(r.Rides.Ridden(), nullptr);
    // And nothing at all for names and places that are not there.
    ViewerOptions none;
    none.Kill = "NOBODY";
    RideTest quiet(none);
    quiet.Step(level.Player, r, level.Play.Input, RideTestStep);
    // A run with nothing it can act on still counts as started.
    EXPECT_TRUE(quiet.Started);
}

// The bomber test strikes the shed's group first, then places the player on top of the XE object
// that carries RiddenFlag, once.
TEST(RideTest, TheBomberTestPutsThePlayerOnTheRiddenBomberOnce) {
    PlayRuntime level;
    // The bomber's shed: group 16 of DANT_5 answers the weapon mask 2 with a hit script.
    Tests::ScriptAssembler code(level.CodeBase());
    // The hit script starts where the assembler stands before its single op, and that address goes
    // into the shed's hit table.
    const int shedScript = code.Position();
    code.Op(255);
    level.Append(code.Finish());
    Scripts::ScriptRuntime& r = level.Start();
    Scripts::ScriptRuntime::ArenaState& shed = r.GetArenaState("DANT_5");
    shed.GroupHitMasks[15] = 2;
    shed.GroupHitScripts[15] = shedScript;
    Objects::QelObject& idle = level.Add("ROOM1", 0, "XE"); // not ridden: not a place
    Objects::QelObject& bomber = level.Add("ROOM1", 0, "XE");
    bomber.Position = {40, 50, 60};
    ViewerOptions o;
    o.Delay = 0.25f;
    o.Bomber = BomberTest::Ride;
    RideTest test(o);
    Player::Vuzo& vuzo = level.Player;
    // Chute, speeds and yaw are set so the placement's reset of them shows.
    vuzo.ChuteOpen = true;
    vuzo.ForwardSpeed = vuzo.StrafeSpeed = vuzo.VerticalSpeed = 7;
    vuzo.Yaw = 33;
    Engine::Input& input = level.Play.Input;

    float t = 0;
    // The strike waits a full second after the delay; no step before Delay + 1 makes it.
    for (; t < o.Delay + 1; t += RideTestStep) {
        test.Step(vuzo, r, input, t);
        EXPECT_FALSE(test.StrikeHit) << t;
    }
    EXPECT_EQ(shed.GroupCounters[15], 0);
    // The hit comes first, with damage 1 and hit type 0; the placement waits for a ridden bomber.
    shed.HitScripts.HitType = -1;
    test.Step(vuzo, r, input, t);
    EXPECT_TRUE(test.StrikeHit);
    EXPECT_EQ(shed.GroupCounters[15], 1);
    EXPECT_EQ(shed.HitScripts.HitType, 0);
    EXPECT_FALSE(test.Placed);
    (void)idle;

    // Flagging the bomber as ridden lets the next step place the player.
    bomber.Flags |= RideTest::RiddenFlag;
    const int teleports = vuzo.Teleports;
    test.Step(vuzo, r, input, t += RideTestStep);
    ASSERT_TRUE(test.Placed);
    const Formats::Box box = r.GetWorldBounds(bomber);
    // The player lands one unit above the top of the bomber's world bounds, at its x and y. Yaw is
    // kept, chute, footing and all three speeds are cleared, and the placement counts as one
    // teleport.
    EXPECT_EQ(vuzo.Position, (Engine::Vector3{40, 50, box.Max.Z + 1}));
    EXPECT_EQ(vuzo.Yaw, 33);
    EXPECT_FALSE(vuzo.ChuteOpen);
    EXPECT_EQ(vuzo.StandingOn, nullptr);
    EXPECT_EQ(vuzo.ForwardSpeed, 0);
    EXPECT_EQ(vuzo.StrafeSpeed, 0);
    EXPECT_EQ(vuzo.VerticalSpeed, 0);
    EXPECT_EQ(vuzo.Teleports, teleports + 1);

    // Moving the bomber after the placement shows the placement is not repeated.
    bomber.Position = {0, 0, 0};
    test.Step(vuzo, r, input, t += RideTestStep);
    EXPECT_EQ(vuzo.Teleports, teleports + 1); // once
    EXPECT_EQ(shed.GroupCounters[15], 1);      // hit once
    EXPECT_FALSE(input.TestHeld.contains(Key::Fire)); // the ride test never fires
}

// Drop mode waits for a flown bomber and leaves Fire alone while the bomber has LockedFlag. Once
// it is unlocked, Fire is held for two steps while FireCountdown runs down to 0; it stays -1 until
// the countdown starts.
TEST(RideTest, TheDropTestHoldsFireOnTheFirstTwoUnlockedSteps) {
    PlayRuntime level;
    Scripts::ScriptRuntime& r = level.Start();
    Objects::QelObject& bomber = level.Add("ROOM1", 0, "XE");
    ViewerOptions o;
    o.Bomber = BomberTest::Drop;
    RideTest test(o);
    Engine::Input& input = level.Play.Input;
    // Calls StepBomber directly at time 0, so only the bomber's state drives it.
    auto step = [&] { test.StepBomber(level.Player, r, input, 0, BomberTest::Drop); };

    // No bomber flown: the countdown does not start.
    step();
    EXPECT_EQ(test.FireCountdown, -1);
    r.Rides.MountWalker(bomber);
    r.Rides.Bomber = std::make_unique<Scripts::Bomber>(r, bomber);
    // Locked: fire is left as it is.
    bomber.Flags |= RideTest::LockedFlag;
    input.TestHeld.insert(Key::Fire);
    step();
    EXPECT_EQ(test.FireCountdown, -1);
    EXPECT_TRUE(input.TestHeld.contains(Key::Fire));
    // Released by hand so the unlocked steps start with Fire free.
    input.TestHeld.erase(Key::Fire);

    bomber.Flags &= ~RideTest::LockedFlag;
    std::vector<bool> held;
    for (int i = 0; i < 5; ++i) {
        step();
        held.push_back(input.TestHeld.contains(Key::Fire));
    }
    EXPECT_EQ(held, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(test.FireCountdown, 0);
}

// Report prints to std::cout; the helper swaps in a string stream's buffer and puts the old one
// back before returning the text.
TEST(RideTest, ReportNamesTheRideAndTheBomber) {
    PlayRuntime level;
    Scripts::ScriptRuntime& r = level.Start();
    RideTest test(ViewerOptions{});
    auto report = [&] {
        std::ostringstream text;
        std::streambuf* old = std::cout.rdbuf(text.rdbuf());
        test.Report(r);
        std::cout.rdbuf(old);
        return text.str();
    };
    // Nothing ridden prints nothing.
    EXPECT_EQ(report(), "");
    Objects::QelObject& bomber = level.Add("ROOM1", 0, "XE");
    r.Rides.MountWalker(bomber);
    EXPECT_EQ(report(), "riding XE\n");
    r.Rides.Bomber = std::make_unique<Scripts::Bomber>(r, bomber);
    r.Rides.Bomber->Bombs = 7;
    // The bomber line shows the view height to one decimal (50.0 for a fresh Bomber, 12.25 as
    // 12.3), the lock from LockedFlag and the bomb count.
    EXPECT_EQ(report(), "riding XE\nbomber view 50.0, locked false, bombs 7\n");
    bomber.Flags |= RideTest::LockedFlag;
    r.Rides.Bomber->ViewHeight = 12.25f;
    EXPECT_EQ(report(), "riding XE\nbomber view 12.3, locked true, bombs 7\n");
}

} // namespace
} // namespace Qel::Game::Tools
