// Rays, sight, wind zones and AI spots on the play layout: ROOM1 [x 0..40, y 0..40, z 0..16]
// with its south wall in triangle group 1, the step (x and y 0 to 10, 6 high) and the doorway
// to HALL1 [x 40..56, y 16..24], whose barrier stands at x 48; ROOM1's own spot, waypoint and
// wind zone are taken out, so that each test places its own. Tests add worlds of their own
// to the level before the runtime is built: OVER, a box room from (10, 5, 0) to (60, 35, 16)
// overlapping ROOM1 with its floor in group 7, and SCREEN, one wall at x 20 (y 12 to 28).
#include "game/scripts/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Random.h"
#include "formats/Arena.h"
#include "game/scripts/ObjectMotion.h"
#include "game/world/collision/Bsp.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/fixtures/PlayRuntime.h"
#include "tests/fixtures/SyntheticGame.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Dti;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Tests::PlayRuntime;
using RayHit = ScriptRuntime::RayHit;

namespace {

// Used for rays and records that cannot be followed or that must still compare by value.
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();

// Compares per axis, so rounding in the ray maths does not fail a check; what names the case.
void ExpectNearRays(Vector3 a, Vector3 b, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.X, b.X, tolerance) << what;
    EXPECT_NEAR(a.Y, b.Y, tolerance) << what;
    EXPECT_NEAR(a.Z, b.Z, tolerance) << what;
}

// Record types in this file: 5 a spot, 8 a waypoint, 9 a wind zone; BoxEnd is the far corner of a
// zone's box.
Dti::Record ScriptRuntimeRaysPlaced(std::uint32_t type, Vector3 position, std::int32_t id = 0, Vector3 end = {}) {
    Dti::Record r;
    r.Type = type;
    r.Id = id;
    r.Position = position;
    r.BoxEnd = end;
    return r;
}

// The play layout with optional extra worlds and ROOM1 records, the player character in ROOM1.
struct RayLevel {
    // The play fixture; worlds and records must be added before Start builds the runtime.
    PlayRuntime play;
    // Set by Start; null until then.
    ScriptRuntime* r = nullptr;

    // ROOM1's own spot, waypoint and wind zone make way for the tests' own.
    RayLevel() {
        // Type 5, 8 and 9 records are dropped from ROOM1 only.
        for (Dti::ArenaEntry& entry : play.Play.Level.Dti.Arenas)
            if (entry.Name == "ROOM1")
                std::erase_if(entry.Records, [](const Dti::Record& r) { return r.Type == 5 || r.Type == 8 || r.Type == 9; });
    }

    void AddWorld(Formats::Arena arena) {
        play.Play.Level.Arenas.push_back(std::make_shared<Formats::Arena>(std::move(arena)));
    }
    void AddOver() {
        std::array<std::uint32_t, 6> flags{};
        // The group number sits in the top byte of a triangle's flags, so 7 << 24 puts OVER's
        // floor in group 7.
        flags[Tests::RoomWall::Floor] = 7u << 24;
        AddWorld(Tests::BoxRoom("OVER", {10, 5, 0}, {60, 35, 16}, flags));
    }
    void AddScreen() {
        // A single quad standing at x 20, from y 12 to 28 and z 0 to 16.
        AddWorld(Tests::AutoWorld("SCREEN", Tests::Quad({20, 12, 0}, {20, 28, 0}, {20, 28, 16}, {20, 12, 16})));
    }
    void AddRecord(const Dti::Record& record) {
        for (Dti::ArenaEntry& entry : play.Play.Level.Dti.Arenas)
            if (entry.Name == "ROOM1") entry.Records.push_back(record);
    }
    // Builds the runtime with the pair (current, second) and Vuzo at the point.
    ScriptRuntime& Start(const std::string& current = "ROOM1", const std::string& second = "",
                         Vector3 vuzo = Tests::SyntheticGame::RoomCentre(1)) {
        r = &play.Start();
        r->CurrentArena = current;
        r->SecondArena = second;
        // The second arena counts as live only when a name is given.
        r->SecondActive = !second.empty();
        Place(vuzo);
        return *r;
    }
    void Place(Vector3 vuzo) {
        // Player, VuzoPosition and TargetPosition move together, so every query sees the same
        // point.
        play.Player.Position = r->VuzoPosition = r->TargetPosition = vuzo;
    }
    QelObject& Add(Vector3 at, float yaw = 0, const std::string& type = "XA") {
        QelObject& o = play.Add("ROOM1", 0, type);
        // PreviousPosition is set too, so the object does not seem to have moved.
        o.Position = o.PreviousPosition = at;
        o.Yaw = yaw;
        return o;
    }
};

} // namespace

TEST(ScriptRuntime, RayHitIsAValueRecord) {
    // Point, normal, arena name and triangle group.
    const RayHit hit{{1, 2.5f, -3}, {0, 0, 1}, "A", 5};
    EXPECT_EQ(hit.ToString(), "RayHit { Point = <1, 2.5, -3>, Normal = <0, 0, 1>, Arena = A, Group = 5 }");

    // NaN in a point, and -0.0 against 0.0: the two hits still compare equal and hash alike, so a
    // hit holding NaN can be found in a set.
    const RayHit nan{{Nan, 0.0f, 1}, {0, 0, 1}, "A", 5};
    const RayHit negativeZero{{Nan, -0.0f, 1}, {0, 0, 1}, "A", 5};
    EXPECT_EQ(nan, negativeZero);
    EXPECT_EQ(std::hash<RayHit>{}(nan), std::hash<RayHit>{}(negativeZero));
    // Changing any one field (normal, arena, group or a point coordinate) makes the hits differ.
    for (const RayHit& other : {RayHit{{1, 2.5f, -3}, {0, 1, 0}, "A", 5}, RayHit{{1, 2.5f, -3}, {0, 0, 1}, "B", 5},
                                RayHit{{1, 2.5f, -3}, {0, 0, 1}, "A", 6}, RayHit{{1, 2, -3}, {0, 0, 1}, "A", 5}})
        EXPECT_NE(hit, other) << other.ToString();
    // The two copies of hit collapse into one; nan stays apart, so the set holds 2.
    std::unordered_set<RayHit> set{hit, hit, nan};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ScriptRuntime, RaycastAtTheSouthWallGivesItsPointNormalAndGroup) {
    RayLevel l;
    ScriptRuntime& r = l.Start();
    // From the room's middle straight south through y 0, at height 8.
    const std::optional<RayHit> hit = r.Raycast({20, 20, 8}, {20, -10, 8});
    ASSERT_TRUE(hit);
    ExpectNearRays(hit->Point, {20, 0, 8}, "point");
    // The normal's sign is not checked, only that it lies along y.
    EXPECT_NEAR(std::fabs(hit->Normal.Y), 1, 1e-6);
    EXPECT_EQ(hit->Normal.X, 0);
    EXPECT_EQ(hit->Normal.Z, 0);
    EXPECT_EQ(hit->Arena, "ROOM1");
    // ROOM1's south wall is in triangle group 1.
    EXPECT_EQ(hit->Group, 1);
    // RayIn on ROOM1 alone gives the same hit as Raycast over the live arenas.
    EXPECT_EQ(r.RayIn("ROOM1", {20, 20, 8}, {20, -10, 8}), hit);

    // A ray that ends short of the wall, and rays that cannot be followed, hit nothing.
    EXPECT_FALSE(r.Raycast({20, 20, 8}, {20, 1, 8}));
    // A NaN in either end, or an infinite end, gives no hit from any of the four queries.
    for (const auto& [from, to] : std::vector<std::pair<Vector3, Vector3>>{
             {{Nan, 20, 8}, {20, -10, 8}},
             {{20, 20, 8}, {20, Nan, 8}},
             {{20, 20, 8}, {20, -std::numeric_limits<float>::infinity(), 8}}}) {
        EXPECT_FALSE(r.Raycast(from, to));
        EXPECT_FALSE(r.RayIn("ROOM1", from, to));
        EXPECT_FALSE(r.Sweep(from, to, {0.5f, 0.5f, 0.5f}));
        EXPECT_FALSE(r.CrossesFloor("ROOM1", from, to));
    }
    // A NaN box half-size also stops the sweep.
    EXPECT_FALSE(r.Sweep({20, 20, 8}, {20, -10, 8}, {Nan, 0.5f, 0.5f}));

    // An arena the level does not have.
    EXPECT_FALSE(r.RayIn("NOWHERE", {20, 20, 8}, {20, -10, 8}));
    EXPECT_FALSE(r.CrossesFloor("NOWHERE", {20, 20, 5}, {20, 20, -5}));
}

TEST(ScriptRuntime, TriangleNormalIsTheUnitCrossProductOrUp) {
    Formats::Arena arena;
    // Vertices 3 and 4 lie on the line from vertex 0 through (1, 1, 1); vertex 5 is straight up.
    arena.Vertices = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 3}};
    // Five triangles: (0,1,2), its reverse, a collinear one, (0,1,5), and one naming vertex 9,
    // past the six vertices.
    arena.Indices = {0, 1, 2, 0, 2, 1, 0, 3, 4, 0, 1, 5, 0, 0, 9};
    struct Case {
        std::int32_t triangle;
        Vector3 normal;
    };
    // For (0,1,2), (4,0,0) × (0,4,0) = (0,0,16), normalised to +z; for (0,1,5), (4,0,0) × (0,0,3)
    // = (0,−12,0), giving −y; degenerate or out-of-range triangles get up.
    for (const Case& c : std::vector<Case>{{0, {0, 0, 1}},
                                           {1, {0, 0, -1}},
                                           {2, {0, 0, 1}}, // corners on one line
                                           {3, {0, -1, 0}},
                                           {4, {0, 0, 1}}, // a corner outside the vertices
                                           {5, {0, 0, 1}}, // past the triangles
                                           {-1, {0, 0, 1}}})
        ExpectNearRays(ScriptRuntime::TriangleNormal(arena, c.triangle), c.normal,
                   "triangle " + std::to_string(c.triangle));
}

TEST(ScriptRuntime, RaysTestEveryArenaOutsideThemElseTheLivePair) {
    RayLevel l;
    // An empty current arena makes rays test every arena of the level.
    ScriptRuntime& r = l.Start("");
    // Across HALL1's barrier.
    const Vector3 from{44, 20, 5}, to{52, 20, 5};

    std::vector<std::string> all;
    for (const auto& arena : l.play.Play.Level.Arenas) all.push_back(arena->Name);
    // In that state RayArenas lists every arena name in the level's order.
    const std::span<const std::string> names = r.RayArenas();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), all);
    const std::optional<RayHit> barrier = r.Raycast(from, to);
    ASSERT_TRUE(barrier);
    EXPECT_EQ(barrier->Arena, "HALL1");
    EXPECT_EQ(barrier->Group, 2);
    // The ray meets HALL1's barrier at its x, in group 2.
    ExpectNearRays(barrier->Point, {Tests::SyntheticGame::BarrierX(1), 20, 5}, "barrier");

    // In ROOM1 with no second arena only ROOM1 counts; the empty name is skipped.
    r.CurrentArena = "ROOM1";
    // With a current arena the list is the pair, its second slot empty here.
    const std::span<const std::string> pair = r.RayArenas();
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], "ROOM1");
    EXPECT_EQ(pair[1], "");
    // Only ROOM1 is tested now, so the barrier in HALL1 is missed.
    EXPECT_FALSE(r.Raycast(from, to));
    r.SecondArena = "HALL1";
    // Naming HALL1 as second brings the barrier back, though SecondActive stays false from Start.
    EXPECT_EQ(r.Raycast(from, to), barrier);

    // A world added later joins the list of every arena.
    r.CurrentArena = r.SecondArena = "";
    Formats::Arena extra = Tests::BoxRoom("EXTRA", {100, 100, 0}, {110, 110, 10});
    // A Bsp added to RayBsps after start joins the end of the full list.
    r.RayBsps["EXTRA"] = std::make_unique<Game::Collision::Bsp>(extra);
    const std::span<const std::string> grown = r.RayArenas();
    ASSERT_EQ(grown.size(), all.size() + 1);
    EXPECT_EQ(grown.back(), "EXTRA");
    EXPECT_TRUE(r.Raycast({105, 105, 5}, {105, 105, -5}));
    r.RayBsps.erase("EXTRA");
}

TEST(ScriptRuntime, RaycastTakesTheNearerArenaAndSweepTheFirstOfThePair) {
    RayLevel l;
    l.AddOver();
    // OVER overlaps ROOM1 from x 10 to 40, so an east or west ray meets walls of both.
    ScriptRuntime& r = l.Start("ROOM1", "OVER");
    struct Case {
        std::string current, second;
        Vector3 to;
        std::string rayArena;
        float rayX;
        std::string sweepArena;
        float sweepX;
    };
    // The sweep moves a box of half-size 0.5, so it stops half a unit before the wall it meets.
    const Vector3 from{20, 12, 8}, half{0.5f, 0.5f, 0.5f};
    // Raycast keeps the nearer hit whichever arena is current; Sweep keeps the current arena's
    // hit, so from OVER eastward it stops at 60 − 0.5 = 59.5 though ROOM1's wall at 40 is nearer.
    for (const Case& c : std::vector<Case>{
             // East: ROOM1's wall at 40 is nearer than OVER's at 60.
             {"ROOM1", "OVER", {80, 12, 8}, "ROOM1", 40, "ROOM1", 39.5f},
             {"OVER", "ROOM1", {80, 12, 8}, "ROOM1", 40, "OVER", 59.5f},
             // West: OVER's wall at 10 is nearer than ROOM1's at 0.
             {"ROOM1", "OVER", {-20, 12, 8}, "OVER", 10, "ROOM1", 0.5f},
             {"OVER", "ROOM1", {-20, 12, 8}, "OVER", 10, "OVER", 10.5f},
         }) {
        const std::string what = c.current + "/" + c.second + " to x " + std::to_string(c.to.X);
        r.CurrentArena = c.current;
        r.SecondArena = c.second;
        const std::optional<RayHit> ray = r.Raycast(from, c.to);
        ASSERT_TRUE(ray) << what;
        EXPECT_EQ(ray->Arena, c.rayArena) << what;
        ExpectNearRays(ray->Point, {c.rayX, 12, 8}, what);
        EXPECT_NEAR(std::fabs(ray->Normal.X), 1, 1e-6) << what;
        const std::optional<RayHit> sweep = r.Sweep(from, c.to, half);
        ASSERT_TRUE(sweep) << what;
        EXPECT_EQ(sweep->Arena, c.sweepArena) << what;
        EXPECT_NEAR(sweep->Point.X, c.sweepX, 1e-3) << what;
        EXPECT_NEAR(std::fabs(sweep->Normal.X), 1, 1e-6) << what;
    }
    // Five units east the box meets no wall.
    EXPECT_FALSE(r.Sweep({20, 12, 8}, {25, 12, 8}, half));
}

TEST(ScriptRuntime, CrossesFloorFindsFloorsFromAboveOnly) {
    RayLevel l;
    ScriptRuntime& r = l.Start();
    // Down through ROOM1's floor at z 0.
    EXPECT_TRUE(r.CrossesFloor("ROOM1", {20, 20, 5}, {20, 20, -5}));
    EXPECT_FALSE(r.CrossesFloor("ROOM1", {20, 20, 8}, {20, -10, 8})); // the south wall
    // Ends at z 1, short of the floor.
    EXPECT_FALSE(r.CrossesFloor("ROOM1", {20, 20, 5}, {20, 20, 1}));
    // (20, 20) lies outside HALL1's x range of 40 to 56, so its floor is not crossed.
    EXPECT_FALSE(r.CrossesFloor("HALL1", {20, 20, 5}, {20, 20, -5}));
}

TEST(ScriptRuntime, VuzoFloorGroupAndCowTargetSeeRealRays) {
    RayLevel l;
    l.AddOver();
    // Vuzo stands at z 0 where the floors of ROOM1 and OVER overlap, with OVER current.
    ScriptRuntime& r = l.Start("OVER", "ROOM1", {20, 20, 0});
    EXPECT_EQ(r.GetVuzoFloorGroup(), 7);
    // Both floors lie at the same distance: the first arena of the pair keeps it.
    r.CurrentArena = "ROOM1";
    r.SecondArena = "OVER";
    EXPECT_EQ(r.GetVuzoFloorGroup(), 0);
    r.CurrentArena = "OVER";
    r.SecondArena = "";
    l.Place({20, 20, 30}); // above the floor of group 7, out of reach
    EXPECT_EQ(r.GetVuzoFloorGroup(), 0);

    // The cow passes over a target under ROOM1's ceiling for one above it.
    r.CurrentArena = "ROOM1";
    l.Place({20, 20, 0});
    // Yaw 0 faces +x, toward both objects.
    r.VuzoYaw = 0;
    QelObject& under = l.Add({25, 20, 0});
    // under, at (25, 20, 0), is not taken as the target.
    EXPECT_EQ(r.CowTarget(), nullptr);
    QelObject& above = l.Add({35, 20, 20});
    // above stands at z 20, over ROOM1's ceiling at 16, and is chosen.
    EXPECT_EQ(r.CowTarget(), &above);
    (void)under;
}

TEST(ScriptRuntime, CanSeeVuzoKeepsToRangeAngleAndClearRays) {
    RayLevel l;
    // Vuzo at (20, 20, 0); most objects stand 10 east of him, where yaw 180 faces him.
    ScriptRuntime& r = l.Start("ROOM1", "", {20, 20, 0});
    struct Case {
        const char* name;
        Vector3 at;
        float yaw, range, angle;
        bool sees;
    };
    for (const Case& c : std::vector<Case>{
             {"facing him", {30, 20, 0}, 180, 50, 30, true},
             {"out of range", {30, 20, 0}, 180, 9.5f, 30, false},
             {"just in range", {30, 20, 0}, 180, 10, 30, true},
             {"facing away", {30, 20, 0}, 0, 50, 90, false},
             {"angle 180 ignores the facing", {30, 20, 0}, 0, 50, 180, true},
             {"angle 5 still allows 10 degrees", {30, 20, 0}, 171, 50, 5, true},
             {"angle 5 refuses 11 degrees", {30, 20, 0}, 169, 50, 5, false},
             {"within a wide angle", {30, 20, 0}, 100, 50, 90, true},
             {"across the wrap", {30, 20, 0}, -175, 50, 10, true},
             {"a wall between", {50, 12, 0}, 0, 100, 360, false},
         }) {
        // Range is inclusive: 10 sees, 9.5 does not. With angle 5, yaw 171 (9 off) still sees and
        // 169 (11 off) does not; yaw -175 is 5 off 180 across the wrap.
        QelObject& o = l.Add(c.at, c.yaw);
        EXPECT_EQ(r.CanSeeVuzo(o, c.range, c.angle), c.sees) << c.name;
        o.Dead = true;
    }
}

TEST(ScriptRuntime, VuzoLooksAtKeepsToDistancesAndAWideningTolerance) {
    RayLevel l;
    // Vuzo at (20, 20, 0); the object is 10 east, on his own spot, or 10 north, per case.
    ScriptRuntime& r = l.Start("ROOM1", "", {20, 20, 0});
    struct Case {
        const char* name;
        Vector3 at;
        float vuzoYaw, nearLimit, farLimit, farAngle;
        bool looks;
    };
    for (const Case& c : std::vector<Case>{
             {"straight ahead", {30, 20, 0}, 0, 5, 20, 10, true},
             {"nearer than near", {30, 20, 0}, 0, 11, 20, 10, false},
             {"farther than far", {30, 20, 0}, 0, 5, 9, 10, false},
             {"at distance 0 within 90", {20, 20, 0}, 80, 0, 20, 10, true},
             {"at distance 0 beyond 90", {20, 20, 0}, 100, 0, 20, 10, false},
             {"at distance 0 within 90 the other way", {20, 20, 0}, 280, 0, 20, 10, true},
             {"90 off, halfway to a narrow far angle", {20, 30, 0}, 0, 0, 20, 10, false},
             {"90 off, halfway to a wide far angle", {20, 30, 0}, 0, 0, 20, 170, true},
             {"at the far distance, within its angle", {20, 30, 0}, 0, 0, 10, 100, true},
             {"at the far distance, beyond its angle", {20, 30, 0}, 0, 0, 10, 80, false},
             {"at far 0", {20, 20, 0}, 60, 0, 0, 10, true},
             {"a wall between", {50, 12, 0}, 345, 0, 100, 90, false},
         }) {
        QelObject& o = l.Add(c.at);
        r.VuzoYaw = c.vuzoYaw;
        // At distance 0 only within 90 of his yaw counts: 80 and 280 pass, 100 fails. Ten north at
        // yaw 0 is 90 off: halfway to far 20 it fails with far angle 10 and passes with 170; at
        // far 10 it passes with 100 and fails with 80.
        EXPECT_EQ(r.VuzoLooksAt(o, c.nearLimit, c.farLimit, c.farAngle), c.looks) << c.name;
        o.Dead = true;
    }
}

TEST(ScriptRuntime, WindZonesSinkVuzoInTheAirAndTurnHisSlide) {
    RayLevel l;
    // A type-8 record with a box still does not count as a wind zone.
    l.AddRecord(ScriptRuntimeRaysPlaced(8, {0, 0, -10}, 0, {40, 40, 30})); // not a wind zone
    // The wind box from (10, 10, -1) to (30, 30, 20) holds Vuzo at (20, 20, 0) but not at (5, 20,
    // 0).
    l.AddRecord(ScriptRuntimeRaysPlaced(9, {10, 10, -1}, 0, {30, 30, 20}));
    ScriptRuntime& r = l.Start("ROOM1", "", {20, 20, 0});
    Game::Player::Vuzo& v = l.play.Player;
    using Wind = ScriptRuntime::Wind;

    // In the air.
    v.OnGround = false;
    v.VerticalSpeed = 10;
    r.WindZone("ROOM1", Wind::On, 0, 3);
    EXPECT_TRUE(v.InWindZone);
    EXPECT_FLOAT_EQ(v.VerticalSpeed, 10 - 4.2666669f);
    EXPECT_EQ(v.SlideVelocity, (Engine::Vector2{}));

    // Off, or outside every zone (in the zone of another type, in another arena's records):
    // nothing moves.
    v.InWindZone = false;
    v.VerticalSpeed = 10;
    // Each of these four calls must change nothing: the wind off, HALL1 with no such record, Vuzo
    // moved outside the box, then on the ground still outside it.
    r.WindZone("ROOM1", Wind::Off, 0, 3);
    r.WindZone("HALL1", Wind::On, 0, 3);
    l.Place({5, 20, 0});
    r.WindZone("ROOM1", Wind::On, 0, 3);
    v.OnGround = true;
    r.WindZone("ROOM1", Wind::On, 0, 3);
    EXPECT_FALSE(v.InWindZone);
    EXPECT_EQ(v.VerticalSpeed, 10);
    EXPECT_EQ(v.SlideVelocity, (Engine::Vector2{}));
    EXPECT_EQ(v.Yaw, 0);

    // On the ground, and sliding in the air: each axis moves toward the wind by t^2 / 30,
    // and an axis without wind brakes by 1/15. A slide that starts here starts from rest.
    l.Place({20, 20, 0});
    struct Case {
        bool onGround, sliding;
        float yaw, speed;
        Engine::Vector2 before, after;
    };
    // Speed 3 gives 9 / 30 = 0.3 and speed 6 gives 36 / 30 = 1.2 toward the wind; case one starts
    // at rest, so (1, 1) becomes (0.3, 0); case three pushes X from 1 to 0.7 and brakes Y −0.05 by
    // 1/15, stopping at 0 rather than passing it.
    for (const Case& c : std::vector<Case>{
             {true, false, 0, 3, {1, 1}, {0.3f, 0}},
             {true, true, 0, 3, {1, 1}, {1.3f, 1 - 1.0f / 15}},
             {false, true, 180, 3, {1, -0.05f}, {0.7f, 0}},
             {true, false, 90, 6, {0, 0}, {0, 1.2f}},
             {true, true, 270, 6, {0.5f, 0}, {0.5f - 1.0f / 15, -1.2f}},
         }) {
        v.OnGround = c.onGround;
        v.Sliding = c.sliding;
        v.SlideVelocity = c.before;
        v.VerticalSpeed = 10;
        r.WindZone("ROOM1", Wind::On, c.yaw, c.speed);
        EXPECT_NEAR(v.SlideVelocity.X, c.after.X, 1e-5) << c.yaw;
        EXPECT_NEAR(v.SlideVelocity.Y, c.after.Y, 1e-5) << c.yaw;
        // Vuzo turns to the wind's yaw; only the case in the air without a slide sinks him.
        EXPECT_EQ(v.Yaw, c.yaw);
        EXPECT_EQ(v.VerticalSpeed, 10);
        EXPECT_FALSE(v.InWindZone);
    }

    // A wind of speed 0 brakes a slide by 1/15 a tick down to rest.
    v.Sliding = true;
    v.SlideVelocity = {0.2f, -0.1f};
    std::vector<float> xs;
    // Speed 0 pushes nothing; each tick brakes both axes by 1/15 toward 0: X goes 0.2, 0.1333,
    // 0.0667, then 0 where it stays, and Y −0.1 reaches 0 on the second tick.
    for (int tick = 0; tick < 5; ++tick) {
        r.WindZone("ROOM1", Wind::On, 45, 0);
        xs.push_back(v.SlideVelocity.X);
    }
    EXPECT_NEAR(xs[0], 0.2f - 1.0f / 15, 1e-6);
    EXPECT_NEAR(xs[1], 0.2f - 2.0f / 15, 1e-6);
    EXPECT_NEAR(xs[2], 0, 1e-6);
    EXPECT_EQ(xs[3], 0);
    EXPECT_EQ(xs[4], 0);
    EXPECT_EQ(v.SlideVelocity.Y, 0);
}

TEST(ScriptRuntime, OfTypeFillsOneBufferInOrder) {
    RayLevel l;
    ScriptRuntime& r = l.Start();
    const std::vector<Dti::Record> records{ScriptRuntimeRaysPlaced(5, {1, 0, 0}, 1), ScriptRuntimeRaysPlaced(8, {2, 0, 0}, 2), ScriptRuntimeRaysPlaced(5, {3, 0, 0}, 3),
                                           ScriptRuntimeRaysPlaced(9, {4, 0, 0}, 4)};
    // The result is a reference into a buffer the runtime reuses.
    const std::vector<Dti::Record>& spots = r.OfType(records, 5);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[0], records[0]);
    EXPECT_EQ(spots[1], records[2]);
    // A second call refills the same buffer, so spots now holds the type-9 record as well.
    const std::vector<Dti::Record>& zones = r.OfType(records, 9);
    EXPECT_EQ(&zones, &spots);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0], records[3]);
    // A type with no records leaves the buffer empty.
    EXPECT_TRUE(r.OfType(records, 7).empty());
}

TEST(ScriptRuntime, PickWaypoint8WeighsTheWaypointsOfItsMode) {
    struct Setup {
        const char* name;
        std::int32_t mode;
        Vector3 vuzo;
        std::vector<Dti::Record> waypoints;
        // Per waypoint, its weight; the draw is Next(sum).
        std::vector<std::int32_t> weights;
    };
    // With the object at the origin, (101.5, 0, 0) gives 500 − 101.5 = 398.5, rounded to 399; (0,
    // 300, 40) lies 302.65 away in 3-D, 500 − 302.65 rounds to 197, and less 40 / 2 gives 177;
    // (30, 0, 0) is nearer than 50 and (600, 0, 0) beyond 500.
    const std::vector<Setup> setups{
        // Far from Vuzo: 500 - d, rounded half away from zero, less half the height
        // difference; nearer than 50 or farther than 500 counts nothing.
        {"roaming",
         0,
         {1000, 0, 0},
         {ScriptRuntimeRaysPlaced(8, {30, 0, 0}), ScriptRuntimeRaysPlaced(8, {101.5f, 0, 0}), ScriptRuntimeRaysPlaced(8, {0, 300, 40}), ScriptRuntimeRaysPlaced(8, {600, 0, 0})},
         {0, 399, 177, 0}},
        // Near Vuzo: k below 200 adds 200 - k; beyond both Vuzo and the object +250; at
        // least 1.
        {"near Vuzo",
         0,
         {100, 0, 0},
         {ScriptRuntimeRaysPlaced(8, {150, 0, 0}), ScriptRuntimeRaysPlaced(8, {-200, 0, 10}), ScriptRuntimeRaysPlaced(8, {0, 450, 150})},
         {500, 545, 1}},
        // Along the route: Ids within 3 of the nearest waypoint's, at any distance.
        {"route",
         1,
         {1000, 0, 0},
         {ScriptRuntimeRaysPlaced(8, {10, 0, 0}, 10), ScriptRuntimeRaysPlaced(8, {0, 40, 0}, 13), ScriptRuntimeRaysPlaced(8, {0, -20, 0}, 14),
          ScriptRuntimeRaysPlaced(8, {0, 0, -60}, 7)},
         {490, 460, 0, 410}},
    };
    // In the route setup the nearest waypoint is id 10 at distance 10 (weight 490); id 13 and id 7
    // are within 3 of it (460, and 500 − 60 − 60 / 2 = 410), while id 14 is 4 away and gets 0.
    for (const Setup& s : setups) {
        RayLevel l;
        for (const Dti::Record& w : s.waypoints) l.AddRecord(w);
        l.AddRecord(ScriptRuntimeRaysPlaced(5, {0, 100, 0})); // a spot, not a waypoint
        ScriptRuntime& r = l.Start("ROOM1", "", s.vuzo);
        // The object at the origin is the one whose distances are weighed.
        QelObject& o = l.Add({0, 0, 0});
        std::int32_t total = 0;
        for (std::int32_t w : s.weights) total += w;
        std::map<std::size_t, int> counts;
        for (std::int32_t seed = 1; seed <= 300; ++seed) {
            r.Random = Engine::Random(seed);
            Engine::Random twin(seed);
            // The twin generator, seeded alike, predicts the draw: Next of the total weight.
            const std::int32_t draw = twin.Next(total);
            std::size_t expected = 0;
            // The choice is the first waypoint whose running sum passes the draw: with weights {0,
            // 399, 177, 0}, a draw of 398 picks index 1 and 399 picks index 2.
            for (std::int32_t sum = 0; expected < s.weights.size(); ++expected) {
                sum += s.weights[expected];
                if (sum > draw) break;
            }
            o.MoveCommand = 5;
            // The pick clears ContactStuck and keeps ContactFloor.
            o.ContactFlags = QelObject::ContactStuck | QelObject::ContactFloor;
            r.PickWaypoint8(o, s.mode);
            ASSERT_EQ(o.MoveCommand, 221) << s.name << " seed " << seed;
            EXPECT_EQ(o.MoveDestination, s.waypoints[expected].Position) << s.name << " seed " << seed;
            EXPECT_EQ(o.Waypoint, s.waypoints[expected].Position) << s.name;
            EXPECT_EQ(o.ContactFlags, QelObject::ContactFloor) << s.name;
            ++counts[expected];
        }
        for (std::size_t i = 0; i < s.weights.size(); ++i) {
            // Over 300 seeds a zero weight is never picked, and a weight of 100 or more is picked
            // at least once.
            if (s.weights[i] == 0) {
                EXPECT_EQ(counts[i], 0) << s.name << " waypoint " << i;
            } else if (s.weights[i] >= 100) {
                EXPECT_GT(counts[i], 0) << s.name << " waypoint " << i;
            }
        }
    }
}

TEST(ScriptRuntime, PickWaypoint8WithoutAnEligibleWaypointLeavesNoMove) {
    RayLevel l;
    // (10, 0, 0) is nearer than 50 to the object and (0, 700, 0) farther than 500, so nothing can
    // be chosen.
    l.AddRecord(ScriptRuntimeRaysPlaced(8, {10, 0, 0}));
    l.AddRecord(ScriptRuntimeRaysPlaced(8, {0, 700, 0}));
    ScriptRuntime& r = l.Start("ROOM1", "", {1000, 0, 0});
    QelObject& o = l.Add({0, 0, 0});
    r.Random = Engine::Random(3);
    o.MoveCommand = 5;
    o.ContactFlags = QelObject::ContactStuck;
    r.PickWaypoint8(o, 0);
    // MoveCommand goes to 0 while the contact flags stay as they were.
    EXPECT_EQ(o.MoveCommand, 0);
    EXPECT_EQ(o.ContactFlags, QelObject::ContactStuck);
    EXPECT_EQ(r.Random.Next(), Engine::Random(3).Next()); // nothing was drawn

    // An arena without waypoints, in either mode.
    QelObject& elsewhere = l.play.Add("HALL1");
    for (std::int32_t mode : {0, 1}) {
        elsewhere.MoveCommand = 5;
        r.PickWaypoint8(elsewhere, mode);
        EXPECT_EQ(elsewhere.MoveCommand, 0);
    }
}

TEST(ScriptRuntime, FindAdvanceSpotTakesASpotNearerToVuzo) {
    RayLevel l;
    // The object at the origin, Vuzo 300 east: horizontal distances count.
    const std::vector<Vector3> spots{
        {3, 0, 0},     // nearer than 5 to the object
        {100, 0, 0},   // a candidate
        {0, 200, 0},   // farther from Vuzo than the object is
        {250, 0, 500}, // a candidate: heights do not count
        {310, 0, 0},   // farther from the object than Vuzo is
    };
    for (const Vector3& p : spots) l.AddRecord(ScriptRuntimeRaysPlaced(5, p));
    l.AddRecord(ScriptRuntimeRaysPlaced(8, {200, 0, 0})); // a waypoint, not a spot
    ScriptRuntime& r = l.Start("ROOM1", "", {300, 0, 0});
    QelObject& o = l.Add({0, 0, 0});
    std::map<std::size_t, int> counts;
    for (std::int32_t seed = 1; seed <= 100; ++seed) {
        r.Random = Engine::Random(seed);
        // With two candidates Next(2) picks in list order: 0 takes (100, 0, 0), 1 takes (250, 0,
        // 500).
        const std::size_t expected = Engine::Random(seed).Next(2) == 0 ? 1 : 3;
        o.ContactFlags = QelObject::ContactStuck;
        r.FindAdvanceSpot(o);
        // A found spot sets move command 197, points MoveDestination and Waypoint at it, and
        // clears every contact flag.
        ASSERT_EQ(o.MoveCommand, 197);
        EXPECT_EQ(o.MoveDestination, spots[expected]) << seed;
        EXPECT_EQ(o.Waypoint, spots[expected]);
        EXPECT_EQ(o.ContactFlags, 0);
        ++counts[expected];
    }
    // Each of the two is drawn in more than a quarter of the 100 seeds.
    EXPECT_GT(counts[1], 25);
    EXPECT_GT(counts[3], 25);

    // Farther than 400 from the object does not count either; nothing found leaves no move.
    l.Place({1000, 0, 0});
    // Every spot is now farther than 400 from the object at (-500, 0, 0), e.g. (100, 0, 0) is 600
    // away, so the move is cleared.
    o.Position = {-500, 0, 0};
    o.MoveCommand = 5;
    r.FindAdvanceSpot(o);
    EXPECT_EQ(o.MoveCommand, 0);
}

namespace {

// Cover around SCREEN's wall at x 20: Vuzo at (10, 20), the object at (35, 35), 29.2 apart.
// Hidden from Vuzo and reachable: A (18.0 from the object), B (19.6) and K (24.0); C is in
// his sight, D too near the object, G above the ceiling (so the object's ray meets it), H too
// far.
struct Cover {
    // From the object at (35, 35): A is √(10² + 15²) = 18.03 away, B √(5² + 19²) = 19.65 and K
    // √(7² + 23²) = 24.04.
    static constexpr Vector3 A{25, 20, 0}, B{30, 16, 0}, K{28, 12, 0}, C{15, 30, 0}, D{36, 29, 0},
        G{30, 25, 12}, H{5, 5, 0};
    RayLevel l;
    ScriptRuntime* r = nullptr;
    QelObject* o = nullptr;

    explicit Cover(const std::vector<Vector3>& spots) {
        l.AddScreen();
        for (const Vector3& p : spots) l.AddRecord(ScriptRuntimeRaysPlaced(5, p));
        // SCREEN is the live second arena, so its wall blocks the rays.
        r = &l.Start("ROOM1", "SCREEN", {10, 20, 0});
        o = &l.Add({35, 35, 0});
    }
    // The spot chosen with the seed.
    Vector3 Choose(std::int32_t seed) {
        r->Random = Engine::Random(seed);
        o->MoveCommand = 0;
        // Path is set to 99 so that the pick is seen to reset it.
        o->Path = 99;
        r->FindCoverSpot(*o);
        // A chosen cover spot gives move command 43, Path 0 and the same point as waypoint and
        // destination.
        EXPECT_EQ(o->MoveCommand, 43);
        EXPECT_EQ(o->Path, 0);
        EXPECT_EQ(o->Waypoint, o->MoveDestination);
        return o->MoveDestination;
    }
};

} // namespace

TEST(ScriptRuntime, FindCoverSpotTakesHiddenReachableSpotsNearestFirst) {
    {
        Cover one({Cover::C, Cover::A, Cover::D, Cover::G, Cover::H});
        // A is the only spot both hidden and reachable, so every seed gives it.
        for (std::int32_t seed = 1; seed <= 20; ++seed) EXPECT_EQ(one.Choose(seed), Cover::A) << seed;
    }
    {
        // B listed first: the nearer A is index 0 of the draw of 2.
        Cover two({Cover::B, Cover::C, Cover::A, Cover::G});
        int a = 0;
        for (std::int32_t seed = 1; seed <= 400; ++seed) {
            // Candidates are ordered by distance, not by listing, so Next(2) = 0 means A.
            const Vector3 expected = Engine::Random(seed).Next(2) == 0 ? Cover::A : Cover::B;
            const Vector3 chosen = two.Choose(seed);
            EXPECT_EQ(chosen, expected) << seed;
            if (chosen == Cover::A) ++a;
        }
        // About half of the 400 seeds must choose A.
        EXPECT_GT(a, 160);
        EXPECT_LT(a, 240);
    }
    {
        // Three or more: the table of a draw of 6 gives the nearest 1/2, the next 1/3, the
        // third 1/6.
        Cover three({Cover::K, Cover::B, Cover::A});
        const Vector3 byDistance[3]{Cover::A, Cover::B, Cover::K};
        for (std::int32_t seed = 1; seed <= 100; ++seed) {
            // CoverWeights maps each draw of 6 to a rank among the three nearest.
            const auto index = ScriptRuntime::CoverWeights[static_cast<std::size_t>(Engine::Random(seed).Next(6))];
            EXPECT_EQ(three.Choose(seed), byDistance[index]) << seed;
        }
    }
    {
        Cover none({Cover::C, Cover::D, Cover::G, Cover::H});
        none.o->MoveCommand = 5;
        none.r->FindCoverSpot(*none.o);
        // No spot qualifies, so the move command is cleared.
        EXPECT_EQ(none.o->MoveCommand, 0);
    }
}

TEST(ScriptRuntime, NearTargetDestinationOffsetsInPerCentOfTheDistance) {
    RayLevel l;
    ScriptRuntime& r = l.Start();
    QelObject& o = l.Add({0, 0, 0});
    // HeightOffset is added to the destination's z in every case.
    o.HeightOffset = 3;
    r.TargetPosition = {30, 40, 0};
    // The target is 50 from the object: (30, 40) is a 3-4-5 triangle times 10.
    ExpectNearRays(r.NearTargetDestination(o, 0, 0), {30, 40, 3}, "on the target");
    ExpectNearRays(r.NearTargetDestination(o, 100, 0), {60, 80, 3}, "one distance beyond");
    // The sideways part turns the direction (0.6, 0.8) left to (−0.8, 0.6); 100 per cent of 50 is
    // (−40, 30), giving (−10, 70).
    ExpectNearRays(r.NearTargetDestination(o, 0, 100), {-10, 70, 3}, "to the left");
    r.TargetPosition = {0, 0, 10};
    // Straight above, the 3-D distance is 10; 50 per cent gives 5, laid along +x since there is no
    // horizontal direction.
    ExpectNearRays(r.NearTargetDestination(o, 50, 0), {5, 0, 13}, "straight above: the 3-D distance");
}

TEST(ScriptRuntime, FormationCommandsPlaceObjectsBesideTheCommander) {
    RayLevel l;
    ScriptRuntime& r = l.Start();
    QelObject& commander = l.Add({10, 20, 0}, 0, "XBOSS");
    struct Case {
        std::string type;
        std::int32_t index;
        Vector3 offset;
    };
    // For XA the slots alternate left then right and step out by 5 per pair; XE steps by 20 and
    // sits farther back, and its type matches in either case.
    for (const Case& c : std::vector<Case>{{"XA", 0, {-5, -4, 8}},
                                           {"XA", 1, {5, -4, 8}},
                                           {"XA", 2, {-10, -4, 8}},
                                           {"XA", 3, {10, -4, 8}},
                                           {"xe", 0, {-20, -10, 8}},
                                           {"XE", 3, {40, -10, 8}}}) {
        QelObject& o = l.Add({0, 0, 0}, 0, c.type);
        o.Path = 12;
        // Command 1 makes CommandObject return true.
        EXPECT_TRUE(r.CommandObject(commander, o, 1, 0, {}, c.index));
        const std::string what = c.type + " " + std::to_string(c.index);
        ExpectNearRays(o.Waypoint, c.offset, what);
        // The destination is the slot turned by the commander's yaw and placed at his position.
        ExpectNearRays(o.MoveDestination, Game::Scripts::ObjectMotion::FormationPosition(commander, c.offset), what);
        EXPECT_EQ(o.Leader, &commander) << what;
        EXPECT_EQ(o.MoveCommand, 1) << what;
        EXPECT_EQ(o.Path, 0) << what;
    }
    // The slot turns with the leader's yaw.
    ExpectNearRays(Game::Scripts::ObjectMotion::FormationPosition(commander, {-5, -4, 8}), {14, 25, 8}, "yaw 0");
    commander.Yaw = 90;
    // At yaw 0 the slot (−5, −4) lands 4 along x and 5 along y from (10, 20); at yaw 90 it lands 5
    // back along x and 4 along y.
    ExpectNearRays(Game::Scripts::ObjectMotion::FormationPosition(commander, {-5, -4, 8}), {5, 24, 8}, "yaw 90");
}

TEST(ScriptRuntime, CommandObjectsFiltersBySelector) {
    RayLevel l;
    l.AddScreen();
    ScriptRuntime& r = l.Start("ROOM1", "SCREEN");
    QelObject& commander = l.Add({30, 20, 0}, 0, "XBOSS");
    // With Priority 5 against the commander's 3, boss keeps the object it leads out of every
    // selector until it dies.
    commander.Priority = 3;
    QelObject& boss = l.Add({0, 0, 0}, 0, "XBOSS");
    boss.Priority = 5;

    // In Objects' order (the newest first): the names the objects answer to.
    struct Member {
        std::string name, type;
        Vector3 at;
        std::function<void(QelObject&)> set;
    };
    const std::vector<Member> members{
        {"far", "XA", {35, 20, 100}, nullptr},
        {"hidden", "XA", {10, 20, 0}, nullptr}, // behind SCREEN
        {"led", "XA", {32, 22, 0}, [&](QelObject& o) { o.Leader = &commander; }},
        {"instance", "XA", {28, 18, 0}, [](QelObject& o) { o.InstanceId = 77; }},
        {"other type", "xb", {30, 25, 0}, nullptr},
        {"disobedient", "XA", {30, 25, 0}, [](QelObject& o) { o.ObeyLevel = 2; }},
        {"strong leader", "XA", {30, 25, 0}, [&](QelObject& o) { o.Leader = &boss; }},
        {"wounded", "XA", {30, 26, 0}, [](QelObject& o) { o.Health = 0; }},
        {"dead", "XA", {30, 26, 0}, [](QelObject& o) { o.Dead = true; }},
        {"low", "Xa", {30, 10, 0}, nullptr},
    };
    std::map<const QelObject*, std::string> names;
    std::vector<QelObject*> all;
    // Added in reverse so that Objects, newest first, lists them in members order.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        QelObject& o = l.Add(it->at, 0, it->type);
        o.ObeyLevel = 3;
        if (it->set) it->set(o);
        names[&o] = it->name;
        all.push_back(&o);
    }
    // A matching object in HALL1, outside the live pair, is never commanded.
    QelObject& stranger = l.play.Add("HALL1", 0, "XA");
    stranger.ObeyLevel = 3;

    struct Case {
        std::int32_t selector;
        float range;
        std::vector<std::string> commanded;
    };
    // No selector here takes disobedient, strong leader, wounded or dead; "low" is typed "Xa" yet
    // matches "XA" under selector 0.
    for (const Case& c : std::vector<Case>{
             {0, 0, {"far", "hidden", "led", "instance", "low"}},
             {3, 0, {"far", "hidden", "led", "instance", "other type", "low"}},
             {4, 0, {"far"}},
             {5, 0, {"instance"}},
             {6, 20, {"led", "instance", "low"}}, // within 20 with a clear ray
             {7, 0, {"led"}},
             {8, 0, {"led"}},
             {10, 20, {"far", "hidden", "led"}}, // y of 20 or more
         }) {
        for (QelObject* o : all) {
            o->MoveCommand = 0;
            o->Waypoint = {};
            // Commanded objects take the commander as leader, so the set leaders are restored and
            // the rest cleared before each case.
            if (names[o] != "led" && names[o] != "strong leader") o->Leader = nullptr;
        }
        // Id 77 is the instance that selector 5 looks for.
        r.CommandObjects(commander, 1, 0, {}, c.selector, "XA", c.range, 77);
        std::vector<std::string> commanded;
        std::int32_t index = 0;
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if ((*it)->MoveCommand != 1) continue;
            commanded.push_back(names[*it]);
            // Each one took the next formation place.
            const float rank = static_cast<float>(index / 2 + 1);
            EXPECT_EQ((*it)->Waypoint.X, 5 * rank * (index % 2 != 0 ? 1 : -1)) << c.selector << " " << names[*it];
            ++index;
        }
        EXPECT_EQ(commanded, c.commanded) << "selector " << c.selector;
        EXPECT_EQ(stranger.MoveCommand, 0);
        EXPECT_EQ(commander.MoveCommand, 0);
    }

    // A dead leader no longer holds the object back.
    boss.Dead = true;
    QelObject* strong = nullptr;
    for (QelObject* o : all)
        if (names[o] == "strong leader") strong = o;
    // With boss dead, selector 5 with id -1 reaches the strong leader and makes the commander its
    // leader.
    r.CommandObjects(commander, 1, 0, {}, 5, "XA", 0, -1);
    EXPECT_EQ(strong->MoveCommand, 1);
    EXPECT_EQ(strong->Leader, &commander);
}

TEST(ScriptRuntime, CommandObjectsGivesTheLinkedObjectAloneForSelector9) {
    RayLevel l;
    ScriptRuntime& r = l.Start();
    QelObject& commander = l.Add({30, 20, 0}, 0, "XBOSS");
    // Type ZZ differs from the XA argument, yet selector 9 takes the linked object.
    QelObject& linked = l.Add({0, 0, 0}, 0, "ZZ");
    QelObject& other = l.Add({0, 0, 0}, 0, "XA");
    commander.Linked = &linked;
    r.CommandObjects(commander, 1, 0, {}, 9, "XA", 0, 0);
    EXPECT_EQ(linked.MoveCommand, 1);
    // As the only one commanded, it takes slot 0.
    ExpectNearRays(linked.Waypoint, {-5, -4, 8}, "index 0");
    EXPECT_EQ(other.MoveCommand, 0);
    linked.MoveCommand = 0;
    linked.Dead = true;
    // A dead linked object gets no command.
    r.CommandObjects(commander, 1, 0, {}, 9, "XA", 0, 0);
    EXPECT_EQ(linked.MoveCommand, 0);
}

TEST(ScriptRuntime, CommandObjectRestartsGoesAndGosubs) {
    RayLevel l;
    ScriptRuntime& r = l.Start();
    QelObject& commander = l.Add({30, 20, 0}, 0, "XBOSS");

    // 7: restart at the label, the stacks and the first level timer cleared.
    QelObject& o = l.Add({0, 0, 0});
    o.WaitTime = 3;
    o.Restart = o.WaitResume = 40;
    o.GosubReturns = {1, 2};
    o.GosubRestarts = {3, 4};
    o.LevelTimers = {5, 6, 7, 8, 9};
    // Command 7 returns false, unlike command 1.
    EXPECT_FALSE(r.CommandObject(commander, o, 7, 120, {}, 0));
    EXPECT_EQ(o.WaitTime, 0);
    EXPECT_EQ(o.Restart, 120);
    EXPECT_EQ(o.WaitResume, 120);
    EXPECT_EQ(o.Leader, &commander);
    EXPECT_TRUE(o.GosubReturns.empty());
    EXPECT_TRUE(o.GosubRestarts.empty());
    // Only the first level timer is cleared.
    EXPECT_EQ(o.LevelTimers, (QelObject::Floats5{0, 6, 7, 8, 9}));
    // CommandTarget records the label the object was sent to.
    EXPECT_EQ(o.CommandTarget, 120);

    // Through CommandObjects, an object already aimed at that label is skipped.
    QelObject& fresh = l.Add({1, 0, 0});
    o.Restart = fresh.Restart = 40;
    // o is skipped though its Restart is 40 again: the match is on CommandTarget 120, not on
    // Restart.
    r.CommandObjects(commander, 7, 120, {}, 0, "XA", 0, 0);
    EXPECT_EQ(o.Restart, 40);
    EXPECT_EQ(fresh.Restart, 120);
    EXPECT_EQ(fresh.CommandTarget, 120);

    // 252: a gosub below depth 4.
    QelObject& g = l.Add({2, 0, 0});
    g.Restart = 60;
    g.WaitTime = 2;
    g.GosubReturns = {11};
    g.GosubRestarts = {12};
    g.LevelTimers = {5, 6, 7, 8, 9};
    // The current Restart, 60, is pushed on both stacks, and the third level timer is cleared.
    EXPECT_FALSE(r.CommandObject(commander, g, 252, 200, {}, 0));
    EXPECT_EQ(g.GosubReturns, (std::vector<std::int32_t>{11, 60}));
    EXPECT_EQ(g.GosubRestarts, (std::vector<std::int32_t>{12, 60}));
    EXPECT_EQ(g.Restart, 200);
    EXPECT_EQ(g.WaitResume, 200);
    EXPECT_EQ(g.WaitTime, 0);
    EXPECT_EQ(g.Leader, &commander);
    EXPECT_EQ(g.LevelTimers, (QelObject::Floats5{5, 6, 0, 8, 9}));
    // Already 4 deep: nothing.
    QelObject& deep = l.Add({3, 0, 0});
    deep.Restart = 60;
    deep.GosubReturns = {1, 2, 3, 4};
    deep.GosubRestarts = {5, 6, 7, 8};
    const QelObject::Floats5 timers = deep.LevelTimers;
    // With four entries on each stack the gosub is refused and nothing changes, not even the
    // leader.
    EXPECT_FALSE(r.CommandObject(commander, deep, 252, 200, {}, 0));
    EXPECT_EQ(deep.GosubReturns.size(), 4u);
    EXPECT_EQ(deep.GosubRestarts.size(), 4u);
    EXPECT_EQ(deep.Restart, 60);
    EXPECT_EQ(deep.Leader, nullptr);
    EXPECT_EQ(deep.LevelTimers, timers);

    // 43: go to the point, only in the current arena.
    QelObject& walker = l.Add({4, 0, 0});
    walker.Path = 9;
    EXPECT_FALSE(r.CommandObject(commander, walker, 43, 0, {7, 8, 9}, 0));
    EXPECT_EQ(walker.MoveDestination, (Vector3{7, 8, 9}));
    EXPECT_EQ(walker.MoveCommand, 43);
    EXPECT_EQ(walker.Path, 0);
    EXPECT_EQ(walker.Leader, &commander);
    QelObject& away = l.play.Add("HALL1");
    // HALL1 is not the current arena, so the move is refused and the leader left unset.
    EXPECT_FALSE(r.CommandObject(commander, away, 43, 0, {7, 8, 9}, 0));
    EXPECT_EQ(away.MoveCommand, 0);
    EXPECT_EQ(away.Leader, nullptr);

    // Any other command does nothing.
    QelObject& idle = l.Add({5, 0, 0});
    idle.Restart = 60;
    // Command 2 is none of 1, 7, 43 or 252.
    EXPECT_FALSE(r.CommandObject(commander, idle, 2, 200, {7, 8, 9}, 0));
    EXPECT_EQ(idle.Restart, 60);
    EXPECT_EQ(idle.Leader, nullptr);
}

TEST(ScriptRuntime, TheRuntimeHandsRayInToEffectsAndDebris) {
    RayLevel l;
    ScriptRuntime& r = l.Start();
    // Both helpers hold a callable RayIn once the runtime is built.
    ASSERT_TRUE(r.Effects.RayIn);
    ASSERT_TRUE(r.Debris.RayIn);
    const std::optional<RayHit> floor = r.Effects.RayIn("ROOM1", {20, 20, 5}, {20, 20, -5});
    ASSERT_TRUE(floor);
    ExpectNearRays(floor->Point, {20, 20, 0}, "floor");
    // Debris sees the same floor hit, and nothing in an unknown arena.
    EXPECT_EQ(r.Debris.RayIn("ROOM1", {20, 20, 5}, {20, 20, -5}), floor);
    EXPECT_FALSE(r.Debris.RayIn("NOWHERE", {20, 20, 5}, {20, 20, -5}));
}
