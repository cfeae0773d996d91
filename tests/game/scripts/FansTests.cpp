// Fans over hotspot records of a small descriptor: ROOM1's hotspot 5 spans x and y 0 to 10
// and z 0.5 to 10 (a box from z 0 to 10 once its floor is lowered).
#include "game/scripts/Fans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Random.h"
#include "game/scripts/ObjectMotion.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/Snapshot.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/ScriptedRandom.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Dti;
using Game::Objects::QelObject;
using Game::Scripts::Fans;
using Game::Scripts::ScriptRuntime;
using Json = nlohmann::ordered_json;

namespace {

// One 30 Hz frame, passed as the query's dt; at this step a rise rate of 84 a second adds 84/30 =
// 2.8 per query.
constexpr float FansTick = 1.0f / 30.0f;

// Builds a record of the fan hotspot type, with Position as the box's first corner and BoxEnd as
// the far one; callers change Type afterwards to make records that fans must skip.
Dti::Record Hotspot(std::int32_t id, Vector3 from, Vector3 to) {
    Dti::Record r;
    r.Type = Fans::HotspotRecord;
    r.Id = id;
    r.Position = from;
    r.BoxEnd = to;
    return r;
}

// ROOM1 holds four records: a non-fan record with id 5, the first fan hotspot with id 5 (box
// 0..10), hotspot 6 (x 20..30) and a later id-5 hotspot at 90..99. Create must skip the first by
// its type and stop at the second. HALL1 repeats the same box under id 1.
std::vector<Dti::ArenaEntry> Entries() {
    Dti::ArenaEntry room;
    room.Name = "ROOM1";
    Dti::Record doorway = Hotspot(5, {50, 50, 50}, {60, 60, 60});
    doorway.Type = 6; // same id, other type: not a fan's
    room.Records = {doorway, Hotspot(5, {0, 0, 0.5f}, {10, 10, 10}), Hotspot(6, {20, 0, 0.5f}, {30, 10, 10}),
                    Hotspot(5, {90, 90, 90}, {99, 99, 99})};
    Dti::ArenaEntry hall;
    hall.Name = "HALL1";
    hall.Records = {Hotspot(1, {0, 0, 0.5f}, {10, 10, 10})};
    return {room, hall};
}

// Members are built in declaration order, so entries and random exist before fans is constructed
// from them.
struct FanSet {
    std::vector<Dti::ArenaEntry> entries = Entries();
    Engine::Random random{1};
    Fans fans{entries, random};
};

} // namespace

TEST(Fans, CreateTakesTheFirstHotspotOfTheIdAndLowersTheFloor) {
    FanSet s;
    // Arguments are the arena, the hotspot id, the fan's name, its param, its type and its
    // strength.
    s.fans.Create("ROOM1", 5, "F", 0, 3, 40);
    ASSERT_EQ(s.fans.List().size(), 1u);
    const Fans::Fan& f = s.fans.List()[0];
    EXPECT_EQ(f.Name, "F");
    EXPECT_EQ(f.Arena, "ROOM1");
    EXPECT_EQ(f.Type, 3);
    EXPECT_EQ(f.Strength, 40);
    // A new fan starts with mask -1, which lifts every kind of mover; the power switch below
    // changes it to -2.
    EXPECT_EQ(f.Mask, -1);
    // The record's floor of 0.5 comes out as 0 here, while the other corner is taken as it stands.
    EXPECT_EQ(f.Box.Min, (Vector3{0, 0, 0}));
    EXPECT_EQ(f.Box.Max, (Vector3{10, 10, 10}));

    // Type 6: the record's height over the given strength less 0.5.
    s.fans.Create("ROOM1", 6, "CHIMNEY", 0, 6, 2.4f);
    ASSERT_EQ(s.fans.List().size(), 2u);
    // Worked: height 10 - 0.5 = 9.5 and strength 2.4 - 0.5 = 1.9, so the fan's strength is 5.
    EXPECT_FLOAT_EQ(s.fans.List()[1].Strength, 9.5f / 1.9f);
}

// Each refused Create writes one line to stderr, in call order, and adds nothing to the list.
TEST(Fans, AMissingHotspotOrAnInfiniteStrengthMakesNoFan) {
    FanSet s;
    testing::internal::CaptureStderr();
    s.fans.Create("ROOM1", 9, "LOST", 0, 3, 40);
    s.fans.Create("NOWHERE", 5, "FAR", 0, 3, 40);
    // For type 6 a strength of 0.5 leaves a divisor of 0, so the derived strength is not finite
    // and the fan is refused.
    s.fans.Create("ROOM1", 5, "WILD", 0, 6, 0.5f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Cannot find fan hotspot id 9 for LOST\n"
                   "Cannot find fan hotspot id 5 for FAR\n"
                   "Bad fan strength 0.5 for WILD\n");
    EXPECT_TRUE(s.fans.List().empty());
    // Query takes the arena, point, vertical speed, mover mask and dt, and returns NaN where no
    // fan holds the point.
    EXPECT_TRUE(std::isnan(s.fans.Query("ROOM1", {5, 5, 5}, -10, -1, FansTick)));
}

TEST(Fans, TheLiftRisesTowardTheWantedSpeedWithoutPassingIt) {
    FanSet s;
    // Type 3 at strength 40 wants 40 x (1 - 0.5) = 20 at z 5, halfway up the box.
    s.fans.Create("ROOM1", 5, "F", 0, 3, 40);
    // At z 5 the wanted speed is 20; the speed rises at 84 a second.
    float v = s.fans.Query("ROOM1", {5, 5, 5}, -10, 2, FansTick);
    // Worked: -10 + 84/30 = -7.2. The test numbers fit a rise rate of 64 plus the wanted speed per
    // second (64 + 20 = 84).
    EXPECT_NEAR(v, -7.2f, 1e-5f);
    // At 2.8 a tick, -7.2 reaches 20 in about ten queries, so 100 leave room to show the speed
    // stops at 20 and never passes it.
    for (int i = 0; i < 100; ++i) {
        v = s.fans.Query("ROOM1", {5, 5, 5}, v, 2, FansTick);
        ASSERT_LE(v, 20.0f);
    }
    EXPECT_EQ(v, 20.0f);
    // A faster riser keeps its speed.
    EXPECT_EQ(s.fans.Query("ROOM1", {5, 5, 5}, 30, 2, FansTick), 30.0f);

    // Above the top the speed passes unchanged, yet the point is held up to 5 above it.
    EXPECT_EQ(s.fans.Query("ROOM1", {5, 5, 12}, -10, 2, FansTick), -10.0f);
    // The hold above the box reaches up to z 15, 5 over the top at 10; 15.01 is out.
    EXPECT_EQ(s.fans.Query("ROOM1", {5, 5, 15}, -10, 2, FansTick), -10.0f);
    EXPECT_TRUE(std::isnan(s.fans.Query("ROOM1", {5, 5, 15.01f}, -10, 2, FansTick)));
    EXPECT_TRUE(std::isnan(s.fans.Query("ROOM1", {5, 5, -0.01f}, -10, 2, FansTick)));
    EXPECT_TRUE(std::isnan(s.fans.Query("ROOM1", {10.01f, 5, 5}, -10, 2, FansTick)));
    // Edges hold; other arenas and masks do not.
    EXPECT_FALSE(std::isnan(s.fans.Query("ROOM1", {10, 0, 0}, -10, 2, FansTick)));
    // HALL1 has its own hotspot but no fan was created there.
    EXPECT_TRUE(std::isnan(s.fans.Query("HALL1", {5, 5, 5}, -10, 2, FansTick)));
}

TEST(Fans, ProfilesByType) {
    struct Case {
        std::int32_t type, param;
        float z, v, expected;
    };
    // dt 1 and a speed of -64 give the wanted speed itself; strength 40 over the box 0 to 10.
    for (const Case& c : std::vector<Case>{
             {1, 0, 5, -64, 30},  // 1 - h^2
             {2, 0, 5, -64, 10},  // (1 - h)^2
             {3, 0, 5, -64, 20},  // 1 - h
             {4, 0, 5, -64, 35},  // 1 - h^3
             {5, 0, 5, -64, 5},   // (1 - h)^3
             {9, 0, 5, -64, 40},  // other types: 1
             {9, 0, 14, -64, 40}, // also above the top
             {1, 1, 5, -64, 0},   // param 1: h = 1, f = 0 stops the fall
             {3, 1, 5, 5, 5},     // and lifts nothing
             {5, 1, 2, -64, 0},
             {3, 0, 12, -30, -30},  // above the top: -64, passed unchanged
             {2, 0, 12, -64, 1.6f}, // an even power stays above 0 there
         }) {
        // Each case gets a fresh set, so no fan or shared state from an earlier case carries over.
        FanSet s;
        s.fans.Create("ROOM1", 5, "F", c.param, c.type, 40);
        // With dt 1 the rise of 64 plus the wanted speed takes -64 exactly to the wanted speed.
        // Worked for type 1 at z 5: h = 0.5 and 40 x (1 - 0.25) = 30.
        EXPECT_NEAR(s.fans.Query("ROOM1", {5, 5, c.z}, c.v, 1, 1), c.expected, 1e-4f)
            << "type " << c.type << " param " << c.param << " z " << c.z;
    }
}

TEST(Fans, TheChimneyFadesAtItsTopWobblesAndHalvesFasterRisers) {
    FanSet s;
    // A type 6 fan's strength is derived from its hotspot: 9.5 over (1 - 0.5) is 19.
    s.fans.Create("ROOM1", 5, "F", 0, 6, 1); // strength 9.5 / 0.5 = 19
    const float strength = s.fans.List()[0].Strength;
    ASSERT_FLOAT_EQ(strength, 19);
    // Deep in the box: the whole strength.
    EXPECT_NEAR(s.fans.Query("ROOM1", {5, 5, 4}, -64, 1, 1), 19, 1e-4f);
    // 3 below the top: f = 1 - (7 - 5) x 0.2, no wobble; a faster riser is halved toward it.
    EXPECT_NEAR(s.fans.Query("ROOM1", {5, 5, 7}, -64, 1, 1), 0.6f * 19, 1e-4f);
    // A riser faster than the wanted 11.4 is not kept as it stands: it is averaged with it, so (40
    // + 11.4) / 2 = 25.7.
    EXPECT_NEAR(s.fans.Query("ROOM1", {5, 5, 7}, 40, 1, 1), (40 + 0.6f * 19) / 2, 1e-4f);
    // 1 below the top: f = 0.2 and the wobble's first step, -0.1.
    EXPECT_NEAR(s.fans.Query("ROOM1", {5, 5, 9}, 100, 1, 1), (100 + 0.2f * 19 - 0.1f) / 2, 1e-4f);
    // The wobble moved one step with the query above, so this one sees -0.2. The order of these
    // two queries fixes the values both expect.
    EXPECT_NEAR(s.fans.Query("ROOM1", {5, 5, 9}, -64, 1, 1), 0.2f * 19 - 0.2f, 1e-4f);
}

TEST(Fans, TheWobbleIsATriangleWaveSharedByAllFans) {
    FanSet s;
    std::vector<float> phases;
    // Wobble is read directly here; each call gives the next phase.
    for (int i = 0; i < 90; ++i)
        phases.push_back(s.fans.Wobble());
    // Worked: the phase falls by 0.1 from 0 to -2.1 in 21 steps, then climbs 42 steps to 2.1. That
    // makes 63 calls, so 90 samples take in both turns.
    EXPECT_NEAR(phases[0], -0.1f, 1e-5f); // falling first
    // Steps of 0.1 that turn only beyond 2 either way.
    float low = 0, high = 0;
    for (std::size_t i = 1; i < phases.size(); ++i) {
        ASSERT_NEAR(std::fabs(phases[i] - phases[i - 1]), 0.1f, 1e-4f) << i;
        // A negative product of two successive steps marks a turn; the phase just before a turn
        // must lie beyond 2.
        if (i >= 2 && (phases[i] - phases[i - 1]) * (phases[i - 1] - phases[i - 2]) < 0) {
            ASSERT_GT(std::fabs(phases[i - 1]), 2.0f) << i;
        }
        low = std::min(low, phases[i]);
        high = std::max(high, phases[i]);
    }
    EXPECT_LT(low, -2.0f);
    EXPECT_GT(low, -2.11f);
    EXPECT_GT(high, 2.0f);
    EXPECT_LT(high, 2.11f);
}

TEST(Fans, OverlappingFansApplyInOrder) {
    FanSet s;
    // Type 9 with strength 0 wants a speed of 0; param 1 is passed as in ProfilesByType.
    s.fans.Create("ROOM1", 5, "STILL", 1, 9, 0); // wants 0
    s.fans.Create("ROOM1", 5, "F", 0, 3, 40);    // wants 20 at z 5
    // -1 rises to 0 under the first, then by 84/30 under the second.
    EXPECT_NEAR(s.fans.Query("ROOM1", {5, 5, 5}, -1, 1, FansTick), 84.0f / 30, 1e-5f);
}

TEST(Fans, RemoveTakesTheFirstOfTheNameAndEnableSwitchesOnlyTheLiftOfTheStrider) {
    FanSet s;
    s.fans.Create("ROOM1", 5, "F", 0, 3, 40);
    s.fans.Create("ROOM1", 6, "F", 0, 3, 40);
    s.fans.Create("HALL1", 1, "F", 0, 3, 40);
    // Only the first fan named F in ROOM1 goes: the hotspot-5 one with min x 0. The ROOM1 fan over
    // x 20..30 and HALL1's fan stay.
    s.fans.Remove("ROOM1", "F");
    ASSERT_EQ(s.fans.List().size(), 2u);
    EXPECT_EQ(s.fans.List()[0].Box.Min.X, 20);
    EXPECT_EQ(s.fans.List()[1].Arena, "HALL1");

    // Enable finds the remaining ROOM1 fan by arena and name; HALL1's F keeps mask -1.
    s.fans.Enable("ROOM1", "F", Fans::Power::Off);
    EXPECT_EQ(s.fans.List()[0].Mask, -2);
    EXPECT_EQ(s.fans.List()[1].Mask, -1);
    // Mask -2 shuts out only the Vuzo mover, while objects and debris are still lifted at x 25.
    EXPECT_TRUE(std::isnan(s.fans.Query("ROOM1", {25, 5, 5}, -10, Fans::LiftsVuzo, FansTick)));
    EXPECT_FALSE(std::isnan(s.fans.Query("ROOM1", {25, 5, 5}, -10, Fans::LiftsObjects, FansTick)));
    EXPECT_FALSE(std::isnan(s.fans.Query("ROOM1", {25, 5, 5}, -10, Fans::LiftsDebris, FansTick)));
    s.fans.Enable("ROOM1", "F", Fans::Power::On);
    EXPECT_EQ(s.fans.List()[0].Mask, -1);
    // Removing a name that matches no fan leaves the list as it was.
    s.fans.Remove("ROOM1", "NONE"); // no such fan: nothing
    EXPECT_EQ(s.fans.List().size(), 2u);
}

// Random seed 7 over 800 updates at about one spark in eight gives near 100 sparks; the bounds
// 70..130 allow for the draws. The last lambda marks only ROOM1 as live, so HALL1's fan never
// sparks.
TEST(Fans, UpdateSparksInLiveArenasAboutOneFanTickInEight) {
    std::vector<Dti::ArenaEntry> entries = Entries();
    Engine::Random random(7);
    std::vector<std::pair<std::string, Vector3>> sparks;
    Fans fans(
        entries, random, [&](const std::string& arena, Vector3 p) { sparks.emplace_back(arena, p); },
        [](const std::string& arena) { return arena == "ROOM1"; });
    fans.Create("ROOM1", 5, "F", 0, 3, 40);
    fans.Create("HALL1", 1, "H", 0, 3, 40);
    for (int i = 0; i < 800; ++i)
        fans.Update();
    EXPECT_GT(sparks.size(), 70u);
    EXPECT_LT(sparks.size(), 130u);
    for (const auto& [arena, p] : sparks) {
        ASSERT_EQ(arena, "ROOM1");
        // Sparks land inside the fan box's x and y range, at a fixed height of 0.25.
        ASSERT_TRUE(p.X >= 0 && p.X <= 10 && p.Y >= 0 && p.Y <= 10) << p.X << " " << p.Y;
        ASSERT_EQ(p.Z, 0.25f);
    }

    // The draws: the chance, then x, then y.
    Tests::ScriptedRandom scripted{1, 0, 0.25, 0.75};
    std::vector<Vector3> points;
    // No liveness function is given here, yet the spark still comes, so without one every arena
    // counts as live.
    Fans drawn(entries, scripted, [&](const std::string&, Vector3 p) { points.push_back(p); });
    drawn.Create("ROOM1", 5, "F", 0, 3, 40);
    drawn.Update(); // 1: no spark
    drawn.Update();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], (Vector3{2.5f, 7.5f, 0.25f}));
    // Without a spark function the draws happen and nothing else.
    Tests::ScriptedRandom quiet{0, 0.5, 0.5};
    Fans silent(entries, quiet);
    silent.Create("HALL1", 1, "F", 0, 3, 40);
    silent.Update();
    // Left() being 0 shows the chance and both coordinate draws were all used, even with nothing
    // to receive a spark.
    EXPECT_EQ(quiet.Left(), 0u);
}

TEST(Fans, SnapshotRoundTripsAndRestoreRefusesBrokenEntries) {
    FanSet s;
    s.fans.Create("ROOM1", 5, "F", 0, 3, 40.5f);
    s.fans.Create("ROOM1", 6, "G", 1, 6, 2.4f);
    s.fans.Enable("ROOM1", "F", Fans::Power::Off);
    const Json saved = s.fans.Snapshot();
    // Each fan is saved as name, arena, param, type, strength, mask and a six-number box, min
    // corner first. G's derived strength goes through Snapshot::Number so its text matches.
    EXPECT_EQ(saved.dump(),
              R"([{"name":"F","arena":"ROOM1","param":0,"type":3,"strength":40.5,"mask":-2,)"
              R"("box":[0,0,0,10,10,10]},{"name":"G","arena":"ROOM1","param":1,"type":6,"strength":)" +
                  Game::Scripts::Snapshot::Number(s.fans.List()[1].Strength).dump() +
                  R"(,"mask":-1,"box":[20,0,0,30,10,10]}])");

    FanSet other;
    Json withJunk = saved;
    // Entries that are not fan objects, the number 3 and the string "x", are skipped by Restore
    // and leave no trace.
    withJunk.insert(withJunk.begin(), 3);
    withJunk.push_back("x");
    other.fans.Restore(withJunk);
    EXPECT_EQ(other.fans.Snapshot(), saved);
    EXPECT_EQ(other.fans.List()[0].Mask, -2);

    // In order, these lack a mask, have a five-number box, hold a string in the box, and have a
    // non-integral param.
    for (const char* bad :
         {R"([{"name":"F","arena":"A","param":0,"type":3,"strength":1,"box":[0,0,0,1,1,1]}])",
          R"([{"name":"F","arena":"A","param":0,"type":3,"strength":1,"mask":-1,"box":[0,0,0,1,1]}])",
          R"([{"name":"F","arena":"A","param":0,"type":3,"strength":1,"mask":-1,"box":[0,0,0,1,1,"a"]}])",
          R"([{"name":"F","arena":"A","param":0.5,"type":3,"strength":1,"mask":-1,"box":[0,0,0,1,1,1]}])"}) {
        EXPECT_THROW(other.fans.Restore(Json::parse(bad)), Engine::FormatError) << bad;
        EXPECT_EQ(other.fans.Snapshot(), saved) << "a refused restore keeps the list";
    }
    // An empty array is valid input and clears every fan.
    other.fans.Restore(Json::array());
    EXPECT_TRUE(other.fans.List().empty());
}

// The runtime's fans over the play layout: a fan over the whole of ROOM1.
namespace {

// A fan rig on the play layout. Hotspot 77 covers the whole of ROOM1 from z 0.5 to 12. Its default
// type 9 at strength 10 wants 10 everywhere, so the rise is 74 a second.
struct FanRoom {
    Tests::PlayRuntime play;
    ScriptRuntime* r = nullptr;

    ScriptRuntime& Start(std::int32_t type = 9, float strength = 10) {
        for (Dti::ArenaEntry& e : play.Play.Level.Dti.Arenas)
            if (e.Name == "ROOM1") e.Records.push_back(Hotspot(77, {0, 0, 0.5f}, {40, 40, 12}));
        r = &play.Start();
        r->CurrentArena = "ROOM1";
        r->VuzoPosition = play.Player.Position;
        r->Fans.Create("ROOM1", 77, "UP", 1, type, strength);
        return *r;
    }
    QelObject& Add(Vector3 at, std::int32_t flags) {
        QelObject& o = play.Add("ROOM1");
        // Position and PreviousPosition are set together, so the object has no movement from an
        // earlier point.
        o.Position = o.PreviousPosition = at;
        o.Flags = flags;
        return o;
    }
};

} // namespace

TEST(Fans, TheRuntimesMoversQueryTheirOwnMasks) {
    FanRoom t;
    ScriptRuntime& r = t.Start();
    ASSERT_TRUE(t.play.Player.FanLift);
    ASSERT_TRUE(r.Debris.FanLift);
    const auto vuzo = t.play.Player.FanLift(-10, FansTick);
    ASSERT_TRUE(vuzo.has_value());
    // Worked: -10 + (64 + 10)/30. The player's lift gives an optional, while the debris lift gives
    // NaN when no fan holds the point.
    EXPECT_NEAR(*vuzo, -10 + 74.0f / 30, 1e-5f);
    EXPECT_NEAR(r.Debris.FanLift("ROOM1", {5, 5, 5}, -10, FansTick), -10 + 74.0f / 30, 1e-5f);

    r.Fans.Enable("ROOM1", "UP", Fans::Power::Off);
    EXPECT_FALSE(t.play.Player.FanLift(-10, FansTick).has_value());
    // With the fan off for the Vuzo mover, debris and gravity objects are still lifted.
    EXPECT_FALSE(std::isnan(r.Debris.FanLift("ROOM1", {5, 5, 5}, -10, FansTick)));
    QelObject& crate = t.Add({5, 5, 5}, QelObject::FlagGravity);
    crate.Velocity.Z = -10;
    r.Motion.Updraft(crate);
    EXPECT_NEAR(crate.Velocity.Z, -10 + 74.0f / 30, 1e-5f);

    // Out of the fan the caller keeps its speed.
    crate.Position = {5, 5, 30};
    // z 30 lies above the box top of 12 plus the hold of 5.
    crate.Velocity.Z = -10;
    r.Motion.Updraft(crate);
    EXPECT_EQ(crate.Velocity.Z, -10);
    EXPECT_TRUE(std::isnan(r.Debris.FanLift("HALL1", {5, 5, 5}, -10, FansTick)));
}

TEST(Fans, ObjectMotionLiftsBeforeTheFallLimitAndSlowsThrownItems) {
    FanRoom t;
    // A strength of 10000 makes the lift far larger than any fall limit, so a cap on falling speed
    // would show up in the result.
    ScriptRuntime& r = t.Start(9, 10000);
    QelObject& falling = t.Add({20, 20, 6}, QelObject::FlagGravity);
    falling.Velocity.Z = -300;
    falling.Friction = 0;
    r.Motion.Update(falling);
    const float afterGravity = -300 - falling.Gravity / 30;
    // The expected speed is the gravity step of Gravity/30 followed by the lift of (64 +
    // 10000)/30, uncapped.
    EXPECT_NEAR(falling.Velocity.Z, afterGravity + 10064.0f / 30, 1e-3f);

    struct Case {
        std::int32_t kind, flags;
        float kept;
    };
    for (const Case& c : std::vector<Case>{
             {1, 0x1000, 0.1f},          // in flight
             {4, 0x1000, 1.0f},          // a mortar keeps its speed
             {1, 0x1000 | 0x4000, 1.0f}, // gone off
             {1, 0, 1.0f},               // not thrown
         }) {
        // z 14 lies above the top at 12 but within the 5-unit hold, so the updraft still applies
        // to the item.
        QelObject& item = t.Add({20, 20, 14}, QelObject::FlagGravity | c.flags); // above the top, still held
        item.ThrownKind = c.kind;
        item.Velocity = {10, -20, -5};
        r.Motion.Updraft(item);
        // A kept factor of 0.1 cuts the horizontal speed to a tenth; 1.0 leaves it as it was.
        EXPECT_NEAR(item.Velocity.X, 10 * c.kept, 1e-5f) << c.kind << " " << c.flags;
        EXPECT_NEAR(item.Velocity.Y, -20 * c.kept, 1e-5f) << c.kind << " " << c.flags;
    }
}

TEST(Fans, ARollingObjectInLevelSixGetsNoUpdraft) {
    for (std::int32_t level : {6, 7}) {
        FanRoom t;
        // The level number is set before Start; only level 6 denies the updraft to a rolling
        // gravity object.
        t.play.Play.Level.Level = level;
        ScriptRuntime& r = t.Start();
        QelObject& ball = t.Add({5, 5, 5}, QelObject::FlagGravity | QelObject::FlagRolling);
        ball.Velocity.Z = -10;
        r.Motion.Updraft(ball);
        if (level == 6)
            EXPECT_EQ(ball.Velocity.Z, -10);
        else
            EXPECT_NEAR(ball.Velocity.Z, -10 + 74.0f / 30, 1e-5f);
    }
}

TEST(Fans, TheLevelSnapshotCarriesTheFans) {
    FanRoom t;
    ScriptRuntime& r = t.Start(3, 40);
    r.Fans.Enable("ROOM1", "UP", Fans::Power::Off);
    const Json saved = r.Fans.Snapshot();
    const std::string text = r.Capture();

    FanRoom other;
    // The second runtime starts with a different fan (type 5, strength 1) that is then removed.
    // The equal snapshot after Load must therefore come from the captured text, mask -2 included.
    ScriptRuntime& back = other.Start(5, 1);
    back.Fans.Remove("ROOM1", "UP");
    back.Load(text);
    EXPECT_EQ(back.Fans.Snapshot(), saved);
}
