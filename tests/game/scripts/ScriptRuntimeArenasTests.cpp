// The runtime's arenas on the play layout: ROOM1 [x 0..40] joined through doorway 1 (x 40) to
// the arena HALL1 [x 40..56], which joins ROOM2 [x 56..96] through doorway 2 (x 56); the
// corridor XROOM1 [x -16..0] lies beyond ROOM1's west doorway 1000 (x 0). Each doorway fills y
// 16 to 24 and z 0 to 10. ROOM1 shows HALL1 from the trigger x 26..34 and preloads ROOM2 from
// x 34..40 (both y 12..28). XROOM1 is the level's only world outside the arena file.
#include "game/scripts/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "game/world/collision/ArenaSpace.h"
#include "game/world/collision/Bsp.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Dti;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Tests::PlayRuntime;
using Tests::SyntheticGame;

namespace {

// Two of these steps make one test tick; see ScriptRuntimeArenasTick.
constexpr float ScriptRuntimeArenasStep = 1.0f / 60.0f;

// Searches the level's descriptor arenas by name and returns a reference, so tests can add records
// before Start; an unknown name throws logic_error and fails the test.
Dti::ArenaEntry& EntryOf(PlayRuntime& level, const std::string& name) {
    for (Dti::ArenaEntry& entry : level.Play.Level.Dti.Arenas)
        if (entry.Name == name) return entry;
    throw std::logic_error("no entry " + name);
}

// Builds a type 6 record, as the doorway tests use it: Id is the doorway number, Position and
// BoxEnd are the box corners, and the direction code is stored bit for bit in the float Angle
// through bit_cast. For example, code 7 becomes a tiny positive denormal float.
Dti::Record DoorwayRecord(std::int32_t number, std::int32_t code, Vector3 position, Vector3 end) {
    Dti::Record r;
    r.Type = 6;
    r.Id = number;
    r.Angle = std::bit_cast<float>(code);
    r.Position = position;
    r.BoxEnd = end;
    return r;
}

// The record of that type in the entry.
Dti::Record& RecordOf(PlayRuntime& level, const std::string& arena, std::uint32_t type) {
    // Returns the first record of that type in the entry's order, so later records of the same
    // type are never changed.
    for (Dti::Record& r : EntryOf(level, arena).Records)
        if (r.Type == type) return r;
    throw std::logic_error("no record");
}

// Each tick runs two updates of a sixtieth of a second, so both the previous and the current
// player position have settled before the checks.
void ScriptRuntimeArenasTick(ScriptRuntime& r) {
    r.Update(ScriptRuntimeArenasStep);
    r.Update(ScriptRuntimeArenasStep);
}

// The live pair: the current arena, the second arena, and whether that second arena is shown
// (Active) or only preloaded; the defaults give just a current arena.
struct Pair {
    Pair(std::string current = "", std::string second = "", bool active = false)
        : Current(std::move(current)), Second(std::move(second)), Active(active) {}
    std::string Current, Second;
    bool Active = false;
};

// Writes the three fields directly, bypassing ShowArena and PreloadArena, so no arena is started
// or loaded.
void SetPair(ScriptRuntime& r, const Pair& p) {
    r.CurrentArena = p.Current;
    r.SecondArena = p.Second;
    r.SecondActive = p.Active;
}

::testing::AssertionResult HasPair(const ScriptRuntime& r, const Pair& p) {
    // On a mismatch it prints the runtime's actual triple beside the failed expectation.
    if (r.CurrentArena == p.Current && r.SecondArena == p.Second && r.SecondActive == p.Active)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.CurrentArena << ", " << r.SecondArena << ", "
                                         << r.SecondActive << ")";
}

} // namespace

// Each direction code is tested with six moves around a point on its crossing plane.
TEST(ScriptRuntime, CrossesDoorwayByDirectionCode) {
    // The doorway box runs from P = (0, 0, 0) to E = (4, 4, 4). Each code's forward move runs
    // from m - d to m + d through m, a point of its plane inside the box.
    struct Code {
        std::int32_t Code;
        Vector3 M, D;
    };
    // Codes 0 to 7 pair up as opposite directions across the x, y, diagonal and z planes; code 9
    // and the bits of the float 1.0 must behave like code 4.
    const Code codes[] = {
        {0, {0, 2, 2}, {-1, 0, 0}},      {1, {0, 2, 2}, {1, 0, 0}},       {2, {2, 0, 2}, {0, -1, 0}},
        {3, {2, 0, 2}, {0, 1, 0}},       {4, {2, 2, 2}, {-0.5f, 0.5f, 0}}, {5, {2, 2, 2}, {0.5f, -0.5f, 0}},
        {6, {2, 2, -0.5f}, {0, 0, -1}},  {7, {2, 2, -0.5f}, {0, 0, 1}},
        {9, {2, 2, 2}, {-0.5f, 0.5f, 0}}, // any other value tests as 4
        {std::bit_cast<std::int32_t>(1.0f), {2, 2, 2}, {-0.5f, 0.5f, 0}},
    };
    for (const Code& c : codes) {
        // The doorway number 5 plays no part in the crossing test; only the code and the box do.
        const Dti::Record door = DoorwayRecord(5, c.Code, {0, 0, 0}, {4, 4, 4});
        const bool vertical = c.Code == 6 || c.Code == 7;
        // Beside the crossing: for the level codes 4 and 1 units below the box (the z slack
        // reaches 5 below it); for the vertical ones inside and outside the box in x.
        const Vector3 near = vertical ? Vector3{1.5f, 0, 0} : Vector3{0, 0, -6};
        // Far enough from the box to stay outside the slack: 8 below for level codes, 3 in x for
        // vertical ones.
        const Vector3 far = vertical ? Vector3{3, 0, 0} : Vector3{0, 0, -8};
        struct Move {
            const char* name;
            Vector3 from, to;
            bool crosses;
        };
        // A move that ends on the plane is not a crossing, but one that starts on it and leaves
        // forward is; a move across the plane in reverse never counts.
        const Move moves[] = {
            {"forward", c.M - c.D, c.M + c.D, true},
            {"reverse", c.M + c.D, c.M - c.D, false},
            {"ending on the plane", c.M - c.D, c.M, false},
            {"starting on the plane and leaving", c.M, c.M + c.D, true},
            {"beside, within reach", c.M - c.D + near, c.M + c.D + near, true},
            {"beside, out of reach", c.M - c.D + far, c.M + c.D + far, false},
        };
        // CrossesDoorway is static and needs only the record and the two points.
        for (const Move& m : moves)
            EXPECT_EQ(ScriptRuntime::CrossesDoorway(door, m.from, m.to), m.crosses) << "code " << c.Code << ": " << m.name;
    }

    // A NaN in any coordinate, on the crossing axis or beside it, must give no crossing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::int32_t code;
        Vector3 from, to;
        bool crosses;
    };
    // Code 6 tests a plane 0.5 below the box's floor: 0.2 to -0.2 stays above it, while 0 to -0.6
    // passes it.
    const Case cases[] = {
        {"code 6 passes the plane 0.5 below, not the box's floor", 6, {2, 2, 0.2f}, {2, 2, -0.2f}, false},
        {"code 6 from the box's floor down past 0.5 below it", 6, {2, 2, 0}, {2, 2, -0.6f}, true},
        {"a NaN x on a plane code", 1, {nan, 2, 2}, {1, 2, 2}, false},
        {"a NaN y beside a plane code", 0, {1, 2, 2}, {-1, nan, 2}, false},
        {"a NaN z on a side code", 4, {2.5f, 1.5f, 2}, {1.5f, 2.5f, nan}, false},
        {"a NaN z on a vertical code", 7, {2, 2, nan}, {2, 2, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptRuntime::CrossesDoorway(DoorwayRecord(5, c.code, {0, 0, 0}, {4, 4, 4}), c.from, c.to), c.crosses)
            << c.name;

    // The integer 7 read as a float is a tiny positive number: its bits select the upward test.
    const Dti::Record up = DoorwayRecord(5, 7, {0, 0, 0}, {4, 4, 4});
    // These bounds confirm the float is a positive denormal, so it is the bits and not the float
    // value that choose the code.
    ASSERT_GT(up.Angle, 0.0f);
    ASSERT_LT(up.Angle, 1e-40f);
    EXPECT_TRUE(ScriptRuntime::CrossesDoorway(up, {2, 2, -1}, {2, 2, 1}));
    EXPECT_FALSE(ScriptRuntime::CrossesDoorway(up, {2, 2, 1}, {2, 2, -1}));
}

// Connections maps an arena and doorway number to the arena on the other side; each doorway must
// appear from both sides.
TEST(ScriptRuntime, FindConnectionsJoinsBothSidesOfEveryDoorway) {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    using Doorway = ScriptRuntime::Doorway;
    const std::unordered_map<Doorway, std::string, ScriptRuntime::DoorwayHash> expected{
        {{"ROOM1", SyntheticGame::EastDoor(1)}, "HALL1"},     {{"HALL1", SyntheticGame::EastDoor(1)}, "ROOM1"},
        {{"HALL1", SyntheticGame::WestDoor(2)}, "ROOM2"},     {{"ROOM2", SyntheticGame::WestDoor(2)}, "HALL1"},
        {{"ROOM1", SyntheticGame::SideDoor}, "XROOM1"},       {{"XROOM1", SyntheticGame::SideDoor}, "ROOM1"},
    };
    EXPECT_EQ(r.Connections, expected);
    // Connects is true only for arenas sharing a doorway; ROOM1 and ROOM2 meet only through HALL1,
    // and an unknown name connects to nothing.
    EXPECT_TRUE(r.Connects("ROOM1", "HALL1"));
    EXPECT_TRUE(r.Connects("HALL1", "ROOM2"));
    EXPECT_FALSE(r.Connects("ROOM1", "ROOM2"));
    EXPECT_FALSE(r.Connects("NOWHERE", "ROOM1"));

    // ROOM2 gets a doorway numbered like ROOM1's east one: of the three names of that number,
    // each side keeps the last other one in the descriptor's order.
    PlayRuntime three;
    // The extra doorway sits at x 90 in ROOM2, reusing the number of the ROOM1–HALL1 doorway.
    EntryOf(three, "ROOM2").Records.push_back(DoorwayRecord(SyntheticGame::EastDoor(1), 1, {90, 16, 0}, {90, 24, 10}));
    ScriptRuntime& shared = three.Start();
    EXPECT_EQ(shared.Connections.at({"ROOM1", SyntheticGame::EastDoor(1)}), "ROOM2");
    EXPECT_EQ(shared.Connections.at({"HALL1", SyntheticGame::EastDoor(1)}), "ROOM2");
    EXPECT_EQ(shared.Connections.at({"ROOM2", SyntheticGame::EastDoor(1)}), "HALL1");
}

// Crosses ROOM1's east doorway at x 40 and checks that the arena left behind stays live as the
// shown second arena.
TEST(ScriptRuntime, WalkingThroughADoorwayMakesTheOldArenaTheActiveSecond) {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    std::vector<std::string> entered;
    // Collects every ArenaEntered signal, so the test can check that walking through doorways
    // raised none.
    r.ArenaEntered.Connect([&](const std::string& arena) { entered.push_back(arena); });
    r.CurrentArena = "ROOM1";
    // x 38 lies in ROOM1's preload trigger (34..40); the next tick's move to x 42 crosses the
    // doorway into HALL1.
    level.Player.Position = {38, 20, 0};
    ScriptRuntimeArenasTick(r);
    level.Player.Position = {42, 20, 0};
    ScriptRuntimeArenasTick(r);
    EXPECT_TRUE(HasPair(r, {"HALL1", "ROOM1", true}));
    // Entering HALL1 by the doorway started its arena state.
    EXPECT_TRUE(r.GetArenaState("HALL1").Started);

    // Back through HALL1's doorway, which faces the other way, and into the preload trigger
    // before it, which makes ROOM2 the hidden second arena.
    level.Player.Position = {38, 20, 0};
    ScriptRuntimeArenasTick(r);
    EXPECT_TRUE(HasPair(r, {"ROOM1", "ROOM2", false}));
    // Doorway walks changed the pair twice without raising ArenaEntered.
    EXPECT_TRUE(entered.empty());

    // ROOM1's doorways are one-way: the move back out of HALL1 passes none of them, and a
    // doorway without a partner is never passed.
    EXPECT_EQ(r.CrossedArena("ROOM1", {42, 20, 0}, {38, 20, 0}), "");
    // CrossedArena gives the arena beyond a crossed doorway, or an empty string when no doorway of
    // that arena is passed.
    EXPECT_EQ(r.CrossedArena("ROOM1", {38, 20, 0}, {42, 20, 0}), "HALL1");
    PlayRuntime lone;
    // Doorway 77 is added to ROOM1 only, so it has no partner in Connections.
    EntryOf(lone, "ROOM1").Records.push_back(DoorwayRecord(77, 3, {10, 30, 0}, {20, 30, 10}));
    ScriptRuntime& single = lone.Start();
    EXPECT_EQ(single.CrossedArena("ROOM1", {15, 29, 1}, {15, 31, 1}), "");
    // An unknown arena has no records rather than throwing.
    EXPECT_TRUE(single.ArenaRecords("NOWHERE").empty());
}

// Each case sets the pair and both player positions directly, then runs only CheckTriggers.
TEST(ScriptRuntime, TriggersOfTheCurrentArena) {
    const std::string none = "(none)";
    struct Case {
        const char* name;
        Vector3 before, at;
        Pair start;
        std::int32_t showId; // the show trigger's entry; 1 is HALL1
        Pair result;
    };
    // The show rectangle is x 26..34, y 12..28: its min corner counts but its max x and max y
    // edges do not. The move from the previous position is tested too, so a path that only passes
    // through it, or ends on its (26, 28) corner, still fires; one stopping at (25.9, 28.1) does
    // not.
    const Case cases[] = {
        {"standing in the show rectangle", {30, 20, 0}, {30, 20, 0}, {"ROOM1"}, 1, {"ROOM1", "HALL1", true}},
        {"on its max x edge, in the preload one", {34, 20, 0}, {34, 20, 0}, {"ROOM1"}, 1, {"ROOM1", "ROOM2", false}},
        {"on its max y edge", {30, 28, 0}, {30, 28, 0}, {"ROOM1"}, 1, {"ROOM1"}},
        {"on its min corner", {26, 12, 0}, {26, 12, 0}, {"ROOM1"}, 1, {"ROOM1", "HALL1", true}},
        {"passing through it since the last tick", {30, 5, 0}, {30, 35, 0}, {"ROOM1"}, 1, {"ROOM1", "HALL1", true}},
        {"a move ending on its corner", {20, 34, 0}, {26, 28, 0}, {"ROOM1"}, 1, {"ROOM1", "HALL1", true}},
        {"a move stopping short of its corner", {20, 34, 0}, {25.9f, 28.1f, 0}, {"ROOM1"}, 1, {"ROOM1"}},
        {"an entry past the list clears the second arena", {30, 20, 0}, {30, 20, 0}, {"ROOM1", "ROOM2", true}, 99,
         {"ROOM1"}},
        {"a negative entry too", {30, 20, 0}, {30, 20, 0}, {"ROOM1", "ROOM2", false}, -1, {"ROOM1"}},
        {"in another arena ROOM1's triggers do nothing", {30, 20, 0}, {30, 20, 0}, {"ROOM2", "HALL1", false}, 1,
         {"ROOM2", "HALL1", false}},
    };
    // A fresh level per case, because the case rewrites the show trigger's entry before the
    // runtime is made.
    for (const Case& c : cases) {
        PlayRuntime level;
        RecordOf(level, "ROOM1", 1).Id = c.showId;
        ScriptRuntime& r = level.Start();
        SetPair(r, c.start);
        // Positions are written directly, so the previous and current points are exactly the
        // case's segment.
        r.VuzoPreviousPosition = c.before;
        r.VuzoPosition = c.at;
        r.CheckTriggers();
        EXPECT_TRUE(HasPair(r, c.result)) << c.name;
    }

    // A preload trigger naming no entry clears the second arena as well.
    PlayRuntime level;
    // The type 3 record is the preload trigger; entry 4 names no arena.
    RecordOf(level, "ROOM1", 3).Id = 4;
    ScriptRuntime& r = level.Start();
    SetPair(r, {"ROOM1", "HALL1", true});
    // x 36 lies inside the preload rectangle (x 34..40) and outside the show one.
    r.VuzoPreviousPosition = r.VuzoPosition = {36, 20, 0};
    r.CheckTriggers();
    EXPECT_TRUE(HasPair(r, {"ROOM1"}));
}

// Standing in the show trigger over three more ticks must not reload HALL1 or spawn its objects
// again.
TEST(ScriptRuntime, AShowTriggerKeepsFiringWithoutLoadingAgainExceptForTheCurrentArena) {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    r.CurrentArena = "ROOM1";
    level.Player.Position = {30, 20, 0};
    ScriptRuntimeArenasTick(r);
    ASSERT_TRUE(HasPair(r, {"ROOM1", "HALL1", true}));
    ASSERT_TRUE(r.GetArenaState("HALL1").Started);
    EXPECT_EQ(r.LastLoadedArena, "HALL1");
    const std::size_t objects = r.Objects.size();
    for (int i = 0; i < 3; ++i) {
        // Cleared before each tick so that any reload in that tick would set it again.
        r.LastLoadedArena = "";
        ScriptRuntimeArenasTick(r);
        EXPECT_EQ(r.LastLoadedArena, "") << i; // not loaded again
    }
    // The object count is unchanged, so HALL1's objects were not added a second time.
    EXPECT_EQ(r.Objects.size(), objects);
    EXPECT_TRUE(HasPair(r, {"ROOM1", "HALL1", true}));

    // A show trigger naming the current arena arranges its doors again in every tick.
    PlayRuntime self;
    // Entry 0 makes the show trigger name ROOM1, the current arena itself.
    RecordOf(self, "ROOM1", 1).Id = 0;
    ScriptRuntime& s = self.Start();
    SetPair(s, {"ROOM1", "HALL1", false});
    self.Player.Position = {30, 20, 0};
    for (int i = 0; i < 3; ++i) {
        s.LastLoadedArena = "";
        ScriptRuntimeArenasTick(s);
        // Unlike another arena, the current one is reloaded (its doors arranged) on every tick the
        // trigger fires.
        EXPECT_EQ(s.LastLoadedArena, "ROOM1") << i;
    }
    EXPECT_TRUE(HasPair(s, {"ROOM1", "HALL1", true}));
}

// Runs ShowArena and PreloadArena from each starting pair and checks the pair, the load record and
// the arena's Started state.
TEST(ScriptRuntime, ShowAndPreloadOverTheStatesOfTheLivePair) {
    // LastLoadedArena starts at "-" in each case: a real arena that is loaded replaces it.
    enum class Op { Show, Preload };
    struct Case {
        const char* name;
        Pair start;
        Op op;
        std::string arena;
        Pair result;
        std::string lastLoaded;
        bool started; // the arena's state afterwards (for a name)
    };
    // The three starting pairs: current only, ROOM1 with HALL1 hidden, and ROOM1 with HALL1 shown.
    const Pair none{"ROOM1"}, hidden{"ROOM1", "HALL1", false}, shown{"ROOM1", "HALL1", true};
    // Showing "" or NONE clears the second arena, while preloading either leaves the pair alone.
    // Showing the current arena loads it again and marks the pair active with no second. Showing
    // the second arena only activates it without a load. A corridor is shown without touching
    // LastLoadedArena. Preloading never starts an arena.
    const Case cases[] = {
        {"show nothing", shown, Op::Show, "", none, "-", false},
        {"show NONE", hidden, Op::Show, "NONE", none, "-", false},
        {"show the current arena", none, Op::Show, "ROOM1", {"ROOM1", "", true}, "ROOM1", true},
        {"show the current arena beside a hidden one", hidden, Op::Show, "ROOM1", shown, "ROOM1", true},
        {"show the hidden second arena", hidden, Op::Show, "HALL1", shown, "-", true},
        {"show the shown second arena", shown, Op::Show, "HALL1", shown, "-", true},
        {"show a new arena", shown, Op::Show, "ROOM2", {"ROOM1", "ROOM2", true}, "ROOM2", true},
        {"show a corridor", none, Op::Show, "XROOM1", {"ROOM1", "XROOM1", true}, "-", true},
        {"preload nothing", shown, Op::Preload, "", shown, "-", false},
        {"preload NONE", hidden, Op::Preload, "NONE", hidden, "-", false},
        {"preload the hidden second arena", hidden, Op::Preload, "HALL1", hidden, "-", false},
        {"preload the shown second arena", shown, Op::Preload, "HALL1", shown, "-", false},
        {"preload a new arena", shown, Op::Preload, "ROOM2", {"ROOM1", "ROOM2", false}, "ROOM2", false},
        {"preload into an empty pair", none, Op::Preload, "ROOM2", {"ROOM1", "ROOM2", false}, "ROOM2", false},
    };
    for (const Case& c : cases) {
        PlayRuntime level;
        ScriptRuntime& r = level.Start();
        SetPair(r, c.start);
        // "-" is a sentinel no real arena uses, so any load shows up as a change.
        r.LastLoadedArena = "-";
        if (c.op == Op::Show)
            r.ShowArena(c.arena);
        else
            r.PreloadArena(c.arena);
        EXPECT_TRUE(HasPair(r, c.result)) << c.name;
        EXPECT_EQ(r.LastLoadedArena, c.lastLoaded) << c.name;
        // Empty names are skipped, since GetArenaState would make a state for "".
        if (!c.arena.empty()) {
            EXPECT_EQ(r.GetArenaState(c.arena).Started, c.started) << c.name;
        }
    }
}

// Teleports set the current arena, raise ArenaEntered once, start the arena and reset the player's
// motion; a corridor target picks a real arena as its second.
TEST(ScriptRuntime, TeleportsChooseTheSecondArena) {
    struct Case {
        const char* name;
        Pair start;
        std::string lastLoaded;
        std::string arena;
        Pair result;
        std::function<void(PlayRuntime&)> change; // of the level, before the runtime is made
    };
    // Into a real arena the second is cleared. Into a corridor the second is kept when it already
    // is, or is current; otherwise it is the last loaded arena that leads there, or else a real
    // arena with a doorway into it.
    const Case cases[] = {
        {"into a real arena", {"ROOM1", "HALL1", true}, "", "ROOM2", {"ROOM2", "", true}, {}},
        {"into the corridor that is the second arena", {"ROOM1", "XROOM1", false}, "", "XROOM1",
         {"XROOM1", "XROOM1", true}, {}},
        {"into the corridor that was current", {"XROOM1", "ROOM1", false}, "", "XROOM1", {"XROOM1", "ROOM1", true}, {}},
        {"into a corridor the last loaded arena leads to", {"ROOM2", "", false}, "ROOM1", "XROOM1",
         {"XROOM1", "", true}, {}},
        {"into a corridor from elsewhere", {"ROOM2", "HALL1", true}, "ROOM2", "XROOM1", {"XROOM1", "ROOM1", true}, {}},
        {"the last real arena with a doorway into it wins", {"ROOM2", "", false}, "", "XROOM1",
         {"XROOM1", "HALL1", true},
         [](PlayRuntime& level) {
             // A doorway 700 from HALL1 into XROOM1 makes HALL1 a second real arena that leads to
             // the corridor, and the later of the two wins.
             EntryOf(level, "HALL1").Records.push_back(DoorwayRecord(700, 0, {44, 16, 0}, {44, 24, 10}));
             EntryOf(level, "XROOM1").Records.push_back(DoorwayRecord(700, 1, {44, 16, 0}, {44, 24, 10}));
         }},
        {"into a world the level does not have", {"ROOM1", "HALL1", true}, "", "NOWHERE", {"NOWHERE", "", true}, {}},
    };
    // x -8 lies inside the corridor XROOM1 (x -16..0).
    const Vector3 to{-8, 20, 1};
    for (const Case& c : cases) {
        PlayRuntime level;
        if (c.change) c.change(level);
        ScriptRuntime& r = level.Start();
        std::vector<std::string> entered;
        r.ArenaEntered.Connect([&](const std::string& arena) { entered.push_back(arena); });
        SetPair(r, c.start);
        r.LastLoadedArena = c.lastLoaded;
        // Chute, speeds and flash are set beforehand so the checks show which of them the teleport
        // resets.
        level.Player.ChuteOpen = true;
        level.Player.ForwardSpeed = level.Player.StrafeSpeed = level.Player.VerticalSpeed = 3;
        level.Player.WhiteFlash = 10;
        r.TeleportVuzo(c.arena, to, 135);
        EXPECT_TRUE(HasPair(r, c.result)) << c.name;
        // ArenaEntered fires exactly once, with the target's name, even for a world the level
        // lacks.
        EXPECT_EQ(entered, std::vector<std::string>{c.arena}) << c.name;
        EXPECT_TRUE(r.GetArenaState(c.arena).Started) << c.name;
        EXPECT_TRUE(r.Teleported) << c.name;
        EXPECT_EQ(r.VuzoPreviousPosition, to) << c.name;
        EXPECT_EQ(level.Player.Position, to) << c.name;
        EXPECT_EQ(level.Player.Yaw, 135.0f) << c.name;
        EXPECT_FALSE(level.Player.ChuteOpen) << c.name;
        EXPECT_EQ(level.Player.ForwardSpeed + level.Player.StrafeSpeed + level.Player.VerticalSpeed, 0.0f) << c.name;
        EXPECT_EQ(level.Player.Teleports, 1) << c.name;
        // A teleport into an arena leaves the white flash untouched.
        EXPECT_EQ(level.Player.WhiteFlash, 10.0f) << c.name;
    }

    // Without an arena only the player character moves, and the screen flashes white.
    for (float flash : {10.0f, 300.0f}) {
        PlayRuntime level;
        ScriptRuntime& r = level.Start();
        SetPair(r, {"ROOM1", "HALL1", false});
        r.VuzoPreviousPosition = {1, 2, 3};
        QelObject keeper;
        level.Player.Keeper = &keeper;
        level.Player.WhiteFlash = flash;
        level.Player.ForwardSpeed = 4;
        r.TeleportVuzo("", to, 90);
        EXPECT_TRUE(HasPair(r, {"ROOM1", "HALL1", false}));
        EXPECT_EQ(r.VuzoPreviousPosition, Vector3(1, 2, 3));
        EXPECT_FALSE(r.Teleported);
        EXPECT_EQ(level.Player.Position, to);
        EXPECT_EQ(level.Player.Yaw, 90.0f);
        EXPECT_EQ(level.Player.ForwardSpeed, 0.0f);
        EXPECT_EQ(level.Player.Keeper, nullptr);
        EXPECT_EQ(level.Player.Teleports, 1);
        // The flash is raised to at least 255: 10 becomes 255, while 300 stays 300.
        EXPECT_EQ(level.Player.WhiteFlash, std::max(255.0f, flash));
    }
}

// A NaN or infinite coordinate, or a NaN yaw, must leave the player, his counters and the pair
// unchanged, with or without a target arena.
TEST(ScriptRuntime, TeleportToAPlaceThatIsNotANumberLeavesThePlayerAndArenasAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        Vector3 to;
        float yaw;
    } cases[] = {{{nan, 2, 3}, 0}, {{1, -inf, 3}, 0}, {{1, 2, inf}, 0}, {{1, 2, 3}, nan}};
    for (const auto& c : cases) {
        for (const char* arena : {"", "HALL1"}) {
            PlayRuntime level;
            ScriptRuntime& r = level.Start();
            SetPair(r, {"ROOM1", "HALL1", false});
            level.Player.Position = {5, 6, 7};
            level.Player.Yaw = 30;
            // Both entry points are called, so both must refuse the bad place.
            r.TeleportVuzo(arena, c.to, c.yaw);
            r.PlaceVuzo(c.to, c.yaw);
            EXPECT_EQ(level.Player.Position, Vector3(5, 6, 7)) << arena;
            EXPECT_EQ(level.Player.Yaw, 30.0f) << arena;
            EXPECT_EQ(level.Player.Teleports, 0) << arena;
            EXPECT_TRUE(HasPair(r, {"ROOM1", "HALL1", false})) << arena;
            // What the player holds is what his capture writes and his restore reads back.
            EXPECT_NO_THROW(Game::Player::Vuzo::CheckRestore(nlohmann::ordered_json::parse(level.Player.Snapshot().dump())))
                << arena;
        }
    }
}

TEST(ScriptRuntime, EnterArenaAddsTheArenaToTheCollisionSpaceOnce) {
    PlayRuntime level;
    Game::Collision::ArenaSpace space;
    // The runtime is given the collision space, which EnterArena fills.
    ScriptRuntime& r = level.Start(&space);
    int raised = 0;
    r.ArenaEntered.Connect([&](const std::string&) { ++raised; });
    const Vector3 hall{48, 20, 1};
    // Entering HALL1 twice and an unknown arena raises ArenaEntered each time, but HALL1's
    // collision is added once.
    r.EnterArena("HALL1");
    r.EnterArena("HALL1");
    r.EnterArena("NOWHERE");
    EXPECT_EQ(raised, 3);
    std::vector<Game::Collision::Bsp*> around;
    // AddAt collects the arena collision trees at that point; exactly one means no duplicate.
    space.AddAt(hall, around);
    ASSERT_EQ(around.size(), 1u);
    EXPECT_EQ(around[0]->Arena().Name, "HALL1");
    // ROOM1 was never entered, so its centre has no collision.
    EXPECT_EQ(space.First(SyntheticGame::RoomCentre(1) + Vector3{-10, 0, 1}), nullptr);
}

TEST(ScriptRuntime, CameraArenaAndObjectsFollowingDoorways) {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    SetPair(r, {"HALL1", "ROOM1", false});
    // UpdateArenas is called after every change of the pair, before CameraArena reads it.
    r.UpdateArenas();
    r.VuzoPosition = {42, 20, 0};
    // With the second arena hidden the camera stays in the current arena even beyond the doorway.
    EXPECT_EQ(r.CameraArena({38, 20, 3}), "HALL1"); // one live arena

    r.SecondActive = true;
    r.UpdateArenas();
    EXPECT_EQ(r.CameraArena({38, 20, 3}), "ROOM1");  // beyond the doorway into the second arena
    EXPECT_EQ(r.CameraArena({45, 20, 3}), "HALL1");  // in the current one
    EXPECT_EQ(r.CameraArena({58, 20, 3}), "HALL1");  // beyond a doorway into another arena

    struct Case {
        const char* name;
        std::string arena;
        Vector3 from, to;
        std::string result;
    };
    // FollowArenas moves an object's arena through the doorway crossed between PreviousPosition
    // and Position, following the doorway's direction.
    const Case cases[] = {
        {"through ROOM1's east doorway", "ROOM1", {38, 20, 1}, {42, 20, 1}, "HALL1"},
        {"through it the wrong way", "ROOM1", {42, 20, 1}, {38, 20, 1}, "ROOM1"},
        {"within ROOM1", "ROOM1", {20, 20, 1}, {30, 20, 1}, "ROOM1"},
        {"through HALL1's doorway into ROOM2", "HALL1", {55, 20, 1}, {57, 20, 1}, "ROOM2"},
        {"in an arena without records", "NOWHERE", {38, 20, 1}, {42, 20, 1}, "NOWHERE"},
    };
    for (const Case& c : cases) {
        QelObject obj;
        obj.Arena = c.arena;
        obj.PreviousPosition = c.from;
        obj.Position = c.to;
        r.FollowArenas(obj);
        EXPECT_EQ(obj.Arena, c.result) << c.name;
    }
}

TEST(ScriptRuntime, ADemoLevelChangesArenaOnlyThroughADoorwayJoin) {
    PlayRuntime::Options options;
    // Beta selects the demo level rules checked below.
    options.Beta = true;
    PlayRuntime level(options);
    ScriptRuntime& r = level.Start();
    r.CurrentArena = "ROOM2";
    // The player is placed in ROOM1's box, but no doorway joins ROOM2 to ROOM1, so the arena must
    // not change.
    level.Player.Position = SyntheticGame::RoomCentre(1); // ROOM1's box; ROOM2 does not lead there
    ScriptRuntimeArenasTick(r);
    EXPECT_EQ(r.CurrentArena, "ROOM2");
    // BetaArena reports the same arena the runtime keeps as current.
    EXPECT_EQ(r.BetaArena(), "ROOM2");
    level.Player.Position = {48, 20, 1}; // HALL1's box, joined to ROOM2
    ScriptRuntimeArenasTick(r);
    EXPECT_TRUE(HasPair(r, {"HALL1", "ROOM2", true}));

    // A fresh demo runtime without a current arena takes the arena whose box holds the player.
    PlayRuntime fresh(options);
    ScriptRuntime& f = fresh.Start();
    fresh.Player.Position = SyntheticGame::RoomCentre(1) + Vector3{0, 0, 1};
    ScriptRuntimeArenasTick(f);
    EXPECT_EQ(f.CurrentArena, "ROOM1");
}

// Arena states start with zeroed flags, variables and groups; only the controller's restart comes
// from the program's arena script.
TEST(ScriptRuntime, ArenaStatesAreMadeOnceForAnyName) {
    PlayRuntime level;
    ScriptRuntime& r = level.Start();
    // ArenaScripts.find returns a pointer to the entry offset; a nonzero offset makes the restart
    // check meaningful.
    const std::int32_t* entry = level.Play.Program.ArenaScripts.find("ROOM1");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(*entry, 0);
    ScriptRuntime::ArenaState& room = r.GetArenaState("ROOM1");
    EXPECT_EQ(room.Name, "ROOM1");
    EXPECT_EQ(room.Controller.Arena, "ROOM1");
    EXPECT_EQ(room.Controller.Restart, *entry);
    EXPECT_EQ(room.HitScripts.Arena, "ROOM1");
    EXPECT_EQ(room.HitScripts.Restart, 0);
    EXPECT_EQ(room.Flags, 0);
    EXPECT_FALSE(room.Started);
    EXPECT_EQ(room.Variables, (QelObject::Floats4{}));
    for (const auto* groups : {&room.GroupHitFlags, &room.GroupHitMasks, &room.GroupHitScripts, &room.GroupCounters})
        EXPECT_EQ(*groups, ScriptRuntime::ArenaState::Groups16{});

    // An unknown arena gets a state too, with restart 0.
    ScriptRuntime::ArenaState& unknown = r.GetArenaState("NOWHERE");
    EXPECT_EQ(unknown.Controller.Restart, 0);
    EXPECT_EQ(unknown.Controller.Arena, "NOWHERE");
    // Fifty more states are made to check that references taken earlier stay valid as the map
    // grows.
    for (int i = 0; i < 50; ++i) r.GetArenaState("MORE" + std::to_string(i));
    EXPECT_EQ(&r.GetArenaState("ROOM1"), &room);
    EXPECT_EQ(&r.GetArenaState("ROOM1").Controller, &room.Controller);
    // 52 states: ROOM1, NOWHERE and the fifty extra names.
    EXPECT_EQ(r.ArenaStates.size(), 52u);
}
