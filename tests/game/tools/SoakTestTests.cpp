// The soak run's watch on the play layout's runtime and on box rooms built in code: the tour's
// timeline, the checks and their once-per-arena lines, and the summary.
#include "game/tools/SoakTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/fixtures/PlayRuntime.h"

namespace Qel::Game::Tools {
namespace {

using Player::Vuzo;
using Tests::PlayRuntime;

constexpr float SoakStep = 1.0f / 60.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// What the calls print on the standard output.
class Printed {
public:
    // Swaps std::cout's buffer for the string stream for the object's lifetime; the destructor
    // puts the old one back, and Take returns the text so far and empties it.
    Printed() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    ~Printed() { std::cout.rdbuf(old_); }
    std::string Take() {
        auto s = text_.str();
        text_.str("");
        return s;
    }

private:
    // Declared before old_, so the stream exists when the constructor swaps its buffer in.
    std::ostringstream text_;
    std::streambuf* old_;
};

// Counts the occurrences of lead, searching again from one past each match.
int SoakTestLines(const std::string& text, const std::string& lead) {
    int n = 0;
    for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) ++n;
    return n;
}

// Each stop pairs a reachable arena with a place, and no two places may be equal. A stay route
// keeps no tour, and a tour route keeps every stop.
TEST(SoakTest, TourStopsAreTheReachableArenasWithDistinctPlaces) {
    PlayRuntime level;
    auto stops = SoakTest::Stops(level.Play.Level, level.Play.Space);
    ASSERT_FALSE(stops.empty());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_TRUE(level.Play.Level.IsReachable(stops[i].first)) << stops[i].first;
        for (std::size_t j = 0; j < i; ++j) {
            auto a = stops[i].second, b = stops[j].second;
            EXPECT_FALSE(a.X == b.X && a.Y == b.Y && a.Z == b.Z) << stops[i].first << " " << stops[j].first;
        }
    }
    // A stay run has no tour; a tour takes the stops.
    EXPECT_TRUE(SoakTest(level.Play.Level, level.Play.Space, Play::SoakRoute::Stay, 60).TourStops.empty());
    EXPECT_EQ(SoakTest(level.Play.Level, level.Play.Space, Play::SoakRoute::Tour, 60).TourStops.size(), stops.size());
}

TEST(SoakTest, TravelSpreadsTheStopsOverTheLength) {
    struct Case {
        float Length;
        float T;
        int Index;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {60, SoakStep, 0}, {60, 14.99f, 0}, {60, 15, 1}, {60, 30, 2}, {60, 45, 3}, {60, 1000, 3},
        {0, SoakStep, 3},  {0, 0, 0},       {60, NaN, 0}, {60, inf, 3}, {-60, 30, 0}, {60, -5, 0},
    };
    for (const auto& c : cases) {
        PlayRuntime level;
        auto& r = level.Start();
        SoakTest soak(level.Play.Level, level.Play.Space, Play::SoakRoute::Stay, c.Length);
        // Four stops, with ROOM1 twice at different places.
        soak.TourStops = {{"ROOM1", {10, 10, 1}}, {"HALL1", {48, 20, 1}}, {"ROOM2", {70, 10, 1}}, {"ROOM1", {30, 30, 1}}};
        // Nonzero timers show which ones a teleport clears.
        soak.OutsideTime = soak.AstrayTime = soak.FallTime = soak.DoorTime = 2;
        Printed out;
        soak.Travel(r, level.Play.Space, c.T);
        auto text = out.Take();
        SCOPED_TRACE(std::to_string(c.Length) + " " + std::to_string(c.T));
        EXPECT_EQ(soak.StopIndex, c.Index);
        const auto& [arena, p] = soak.TourStops[static_cast<std::size_t>(c.Index)];
        EXPECT_EQ(SoakTestLines(text, "Soak t "), 1) << text;
        EXPECT_NE(text.find(": teleport to " + arena + " "), std::string::npos) << text;
        EXPECT_EQ(r.Vuzo.Position, p);
        // The collision space's first solid arena becomes the stop's arena.
        EXPECT_EQ(level.Play.Space.FirstSolid()->Arena().Name, arena);
        EXPECT_EQ(soak.OutsideTime + soak.AstrayTime + soak.FallTime, 0.0f);
        EXPECT_EQ(soak.DoorTime, 2.0f); // only its own condition resets it
        EXPECT_EQ(soak.LastStand, p);
        EXPECT_EQ(soak.LastPosition, p);
        // The same stop again does nothing.
        soak.Travel(r, level.Play.Space, c.T);
        EXPECT_EQ(out.Take(), "");
    }
}

// With no stops, Travel prints nothing and StopIndex stays -1. Each stop is announced once, at the
// first step in its window, with the time to one decimal, so the step at 1/60 s prints 0.0.
TEST(SoakTest, TravelLinesFollowTheRunAndAnEmptyTourDoesNothing) {
    PlayRuntime level;
    auto& r = level.Start();
    SoakTest soak(level.Play.Level, level.Play.Space, Play::SoakRoute::Stay, 60);
    Printed out;
    soak.Travel(r, level.Play.Space, 20);
    EXPECT_EQ(out.Take(), "");
    EXPECT_EQ(soak.StopIndex, -1);

    soak.TourStops = {{"ROOM1", {10, 10, 1}}, {"HALL1", {48, 20, 1}}, {"ROOM2", {70, 10, 1}}, {"ROOM1", {30, 30, 1}}};
    std::string all;
    // 3600 steps of 1/60 s cover the 60 s length.
    for (int i = 1; i <= 60 * 60; ++i) {
        soak.Travel(r, level.Play.Space, static_cast<float>(i) / 60.0f);
        all += out.Take();
    }
    EXPECT_EQ(all, "Soak t 0.0: teleport to ROOM1 10 10 1\n"
                   "Soak t 15.0: teleport to HALL1 48 20 1\n"
                   "Soak t 30.0: teleport to ROOM2 70 10 1\n"
                   "Soak t 45.0: teleport to ROOM1 30 30 1\n");
}

// Two box rooms, A from 0 to 10 and B from 20 to 30, floors at z 0; the play layout's runtime
// for the objects and the current arena.
class SoakCheck : public ::testing::Test {
protected:
    // Members initialize in declaration order, so the rooms, level, r and vuzo exist before the
    // body runs, and soak is built after space.
    SoakCheck() : a_(Tests::BoxRoom("A", {0, 0, 0}, {10, 10, 10})), b_(Tests::BoxRoom("B", {20, 0, 0}, {30, 10, 10})) {
        space.Add(a_);
        space.Add(b_);
        r.CurrentArena = "A";
        r.LiveArenas = Names(); // every arena drawn
        vuzo.Position = {5, 5, 0};
        vuzo.OnGround = true;
        vuzo.CurrentState = Vuzo::State::Still;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : level.Play.Level.Dti.Arenas) names.push_back(e.Name);
        return names;
    }
    // Runs the checks for the number of steps; returns what they printed.
    std::string Run(int steps) {
        for (int i = 0; i < steps; ++i) {
            t += SoakStep;
            soak.Check(vuzo, r, space, t);
        }
        return out.Take();
    }

    Formats::Arena a_, b_;
    PlayRuntime level;
    Scripts::ScriptRuntime& r = level.Start();
    Vuzo& vuzo = level.Player;
    Collision::ArenaSpace space;
    // Watches the two box rooms' space rather than the layout's, with a stay route of 60 s.
    SoakTest soak{level.Play.Level, space, Play::SoakRoute::Stay, 60};
    float t = 0;
    Printed out;
};

// Standing still on his own arena's floor for 10 s raises nothing, and LastStand stays at his
// place.
TEST_F(SoakCheck, StandingInHisArenaPrintsNothing) {
    EXPECT_EQ(Run(600), "");
    EXPECT_EQ(soak.LastStand, vuzo.Position);
}

// The outside timer runs only while he is outside every arena. 174 steps (2.9 s) stay under 3 s,
// one step inside resets the timer, and 181 steps report once. A second spell in arena A adds no
// line, so Problems keeps one entry.
TEST_F(SoakCheck, OutsideEveryArenaForThreeSecondsIsOneProblemPerArena) {
    vuzo.Position = {100, 100, 0};
    EXPECT_EQ(Run(174), ""); // 2.9 s
    vuzo.Position = {5, 5, 0};
    EXPECT_EQ(Run(1), "");
    EXPECT_EQ(soak.OutsideTime, 0.0f);
    vuzo.Position = {100, 100, 0};
    auto text = Run(181);
    EXPECT_EQ(SoakTestLines(text, "Soak problem t "), 1) << text;
    EXPECT_NE(text.find(" in A: Vuzo outside every arena: at 100.0 100.0 0.0 "), std::string::npos) << text;
    vuzo.Position = {5, 5, 0};
    Run(1);
    vuzo.Position = {100, 100, 0};
    EXPECT_EQ(Run(400), ""); // the same arena again
    EXPECT_EQ(soak.Problems.size(), 1u);
}

// Standing on B's floor while his arena is A is astray. StandsAstray needs a floor within 1 that
// belongs to another arena, so nothing below him is not astray.
TEST_F(SoakCheck, StandingOnAnotherArenasFloorIsAstray) {
    vuzo.Position = {25, 5, 0};
    auto text = Run(181);
    EXPECT_EQ(SoakTestLines(text, "Soak problem t "), 1) << text;
    EXPECT_NE(text.find(" in A: Vuzo stands outside his arena: on B, at 25.0 5.0 0.0 "), std::string::npos) << text;
    EXPECT_TRUE(SoakTest::StandsAstray(space, "A", {25, 5, 0}));
    EXPECT_FALSE(SoakTest::StandsAstray(space, "B", {25, 5, 0}));
    EXPECT_FALSE(SoakTest::StandsAstray(space, "A", {25, 5, 5})); // no floor within 1
    EXPECT_FALSE(SoakTest::StandsAstray(space, "A", {100, 5, 0}));
}

TEST_F(SoakCheck, AnOpenDoorToAnUndrawnArenaAfterHalfASecond) {
    // Number 4 makes the door print as DOOR_4.
    auto& door = level.Add("ROOM1", 0, "DOOR", 4);
    door.Flags |= Objects::QelObject::FlagDoor;
    door.Connects = "NOWHERE";
    door.DoorState = 0;
    // 29 steps stay under half a second; the next two cross it.
    EXPECT_EQ(Run(29), "");
    auto text = Run(2);
    EXPECT_NE(text.find(" in A: open door shows an undrawn arena: DOOR_4 in ROOM1 to NOWHERE, at "),
              std::string::npos)
        << text;
    // A shut, hidden, dead or drawn door, or one to no arena, is no problem and breaks the timer.
    struct Case {
        const char* Name;
        void (*Change)(Objects::QelObject&);
    };
    const Case cases[] = {
        {"shut", [](Objects::QelObject& d) { d.DoorState = 0x8; }},
        {"shut, never closing", [](Objects::QelObject& d) { d.DoorState = 0x28; }},
        {"hidden", [](Objects::QelObject& d) { d.Visible = false; }},
        {"dead", [](Objects::QelObject& d) { d.Dead = true; }},
        {"not a door", [](Objects::QelObject& d) { d.Flags &= ~Objects::QelObject::FlagDoor; }},
        {"to no arena", [](Objects::QelObject& d) { d.Connects.clear(); }},
        {"to a drawn arena", [](Objects::QelObject& d) { d.Connects = "ROOM1"; }},
    };
    // Each case reopens the door to NOWHERE and runs one step so the timer runs, then changes one
    // thing and expects the timer back at zero.
    for (const auto& c : cases) {
        door.Flags |= Objects::QelObject::FlagDoor;
        door.Connects = "NOWHERE";
        door.DoorState = 0;
        door.Visible = true;
        door.Dead = false;
        Run(1);
        EXPECT_GT(soak.DoorTime, 0.0f) << c.Name;
        c.Change(door);
        Run(1);
        EXPECT_EQ(soak.DoorTime, 0.0f) << c.Name;
    }
}

// From a stand at z 2 above the floor at 0, being in the air at -1, more than 0.5 below the floor,
// is reported as a fall through it, with the stand and floor heights.
TEST_F(SoakCheck, FallingThroughAFloorAndIntoAPit) {
    vuzo.Position = {5, 5, 2};
    Run(1);
    vuzo.OnGround = false;
    vuzo.Position = {5, 5, -1};
    auto text = Run(1);
    EXPECT_NE(text.find(" in A: Vuzo fell through a floor: at 5.0 5.0 -1.0 "), std::string::npos) << text;
    EXPECT_NE(text.find(", stood at 5.0 5.0 2.0, floor at 0.0"), std::string::npos) << text;
    // Less than 0.5 under the floor is no fall through it.
    SoakTest fresh(level.Play.Level, space, Play::SoakRoute::Stay, 60);
    fresh.LastPosition = {5, 5, 2};
    vuzo.Position = {5, 5, -0.4f};
    fresh.Check(vuzo, r, space, 1);
    EXPECT_EQ(out.Take(), "");

    // 6 s without ground is a pit, noted once.
    vuzo.Position = {5, 5, 5};
    // 361 steps is just over 6 s in the air at z 5. The pit note is printed once, and the next 100
    // steps add nothing.
    text = Run(361);
    EXPECT_EQ(SoakTestLines(text, "Soak note in A: Vuzo falls into a pit: "), 1) << text;
    EXPECT_EQ(Run(100), "");
}

// Once EndTheLevel has started its set piece, the outside, astray and fall timers stay at zero and
// no problem or note is made, but objects are still checked.
TEST_F(SoakCheck, WhileTheLevelsEndLiftsHimOnlyHisFootingGoesUnwatched) {
    vuzo.Position = {100, 100, 0};
    EXPECT_EQ(Run(174), ""); // 2.9 s outside every arena, on the ground
    r.EndTheLevel();
    // Drops whatever the level's end printed.
    out.Take();
    ASSERT_NE(r.SetPiece, nullptr);
    // Frozen as he stood: on the ground outside every arena, then on another arena's floor,
    // then in the air through a floor and on for more than six seconds.
    vuzo.OnGround = true;
    EXPECT_EQ(Run(400), "");
    EXPECT_EQ(soak.OutsideTime, 0.0f);
    vuzo.Position = {25, 5, 0};
    EXPECT_EQ(Run(400), "");
    EXPECT_EQ(soak.AstrayTime, 0.0f);
    vuzo.OnGround = false;
    vuzo.Position = {5, 5, 2};
    Run(1);
    vuzo.Position = {5, 5, -1};
    EXPECT_EQ(Run(400), "");
    EXPECT_EQ(soak.FallTime, 0.0f);
    EXPECT_TRUE(soak.Problems.empty());
    EXPECT_TRUE(soak.Notes.empty());
    // The objects are still watched.
    auto& crate = level.Add("ROOM2", 0, "CRATE", 9);
    crate.Position = {NaN, 0, 0};
    auto text = Run(1);
    EXPECT_NE(text.find(" in ROOM2: CRATE position is not a number: CRATE_9 "), std::string::npos) << text;
}

// A dead Vuzo outside the arena gets a note and no outside time. NaN positions of Vuzo and of an
// object are problems, each printed once with NaN in the vector over three steps.
TEST_F(SoakCheck, DeadOutsideIsANoteAndNaNPositionsAreProblems) {
    vuzo.CurrentState = Vuzo::State::Dead;
    vuzo.Position = {100, 5, 0};
    auto text = Run(1);
    EXPECT_NE(text.find("Soak note in A: Vuzo fell out of the arena: at 100.0 5.0 0.0 "), std::string::npos) << text;
    EXPECT_EQ(soak.OutsideTime, 0.0f); // dead, he is not outside

    vuzo.CurrentState = Vuzo::State::Still;
    vuzo.Position = {NaN, 1.5f, 0};
    auto& crate = level.Add("ROOM2", 0, "CRATE", 9);
    crate.Position = {0.1f, NaN, 2};
    text = Run(3);
    EXPECT_NE(text.find(" in A: Vuzo's position is not a number: <NaN, 1.5, 0> yaw "), std::string::npos) << text;
    EXPECT_NE(text.find(" in ROOM2: CRATE position is not a number: CRATE_9 <0.1, NaN, 2>"), std::string::npos)
        << text;
    EXPECT_EQ(SoakTestLines(text, "Soak problem t "), 2) << text;
}

// Only visited arenas with a name count, so 2 of the 3. With no current arena the parentheses are
// empty. The time prints to one decimal (12.34 as 12.3) and the position in whole numbers (1.4 as
// 1, -2.6 as -3).
TEST_F(SoakCheck, ReportCountsTheNamedArenasAndTheRun) {
    soak.Visited = {"", "A", "B"};
    soak.Heals = 2;
    r.Stats.Shots = 5;
    r.Stats.ShotHits = 3;
    r.Stats.Kills = 1;
    r.CurrentArena = "";
    vuzo.Position = {1.4f, -2.6f, 3};
    soak.Problems = {"x in A"};
    soak.Report(r, vuzo, 12.34f);
    EXPECT_EQ(out.Take(), "Soak end t 12.3: arenas 2 (), objects " + std::to_string(r.Objects.size()) +
                              ", shots 5, hits 3, kills 1, heals 2, Vuzo at 1 -3 3 " +
                              std::string(Vuzo::StateName(vuzo.CurrentState)) + ", problems 1\n");
}

} // namespace
} // namespace Qel::Game::Tools
