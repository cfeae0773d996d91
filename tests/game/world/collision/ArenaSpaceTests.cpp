#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/world/collision/ArenaSpace.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/CollisionWorlds.h"

using Qel::Engine::Vector3;
using Qel::Formats::Arena;
using Qel::Formats::Box;
using Space = Qel::Game::Collision::ArenaSpace;
using Qel::Game::Collision::Bsp;
using Qel::Game::Collision::Solid;
using Qel::Game::Collision::Solids::Footing;
using Qel::Game::Objects::QelObject;
using Qel::Tests::BoxRoom;
using Qel::Tests::Quad;
using Qel::Tests::RoomWall;
using Qel::Tests::WorldBuilder;
using Motion = Space::Motion;

namespace {

constexpr float Eps = 1e-4f;

void ExpectNearSpace(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.X, expected.X, Eps) << "x";
    EXPECT_NEAR(actual.Y, expected.Y, Eps) << "y";
    EXPECT_NEAR(actual.Z, expected.Z, Eps) << "z";
}

std::vector<const Arena*> ArenasOf(const std::vector<Bsp*>& list) {
    std::vector<const Arena*> out;
    for (const Bsp* b : list)
        out.push_back(&b->Arena());
    return out;
}

} // namespace

// Three arenas: ROOM, a room from (0, 0, 0) to (10, 10, 10) whose north wall is an opening
// (passable); TWIN, a room of the same volume from (5, 0, 0) to (15, 10, 10); and YARD, a
// floor at z = -1 over (0, 0) to (30, 30) with one wall at x = 9 facing west, up to z = 10.
// Outside the anonymous namespace: the tests derive from it.
class ArenaSpace : public ::testing::Test {
protected:
    static constexpr int YardFloor = 0;
    static constexpr int YardWall = 1;

    ArenaSpace() {
        std::array<std::uint32_t, 6> flags{};
        flags[RoomWall::North] = Bsp::Passable;
        room_ = BoxRoom("ROOM", {0, 0, 0}, {10, 10, 10}, flags);
        twin_ = BoxRoom("TWIN", {5, 0, 0}, {15, 10, 10});
        WorldBuilder yard("YARD");
        int floor = yard.Node({0, 0, 1}, 1, Quad({0, 0, -1}, {30, 0, -1}, {30, 30, -1}, {0, 30, -1}));
        int wall = yard.Node({-1, 0, 0}, 9, Quad({9, 0, -1}, {9, 0, 10}, {9, 20, 10}, {9, 20, -1}));
        yard.Children(floor, -1, wall);
        yard_ = yard.Build();
    }

    // A space with all three, added in the given order.
    void AddAll(Space& space, std::initializer_list<const Arena*> order) {
        for (const Arena* a : order)
            space.Add(*a);
    }

    Arena room_, twin_, yard_;
};

TEST_F(ArenaSpace, MoveOutsideEveryArenaIsFree) {
    Space space;
    AddAll(space, {&room_, &twin_, &yard_});
    for (Motion motion : {Motion::Ground, Motion::Air}) {
        auto r = space.Move({100, 100, 100}, {3, 4, -1}, motion, 0.75f);
        EXPECT_EQ(r, (Space::Result{nullptr, -1, -1, {103, 104, 99}}));
        EXPECT_EQ(r.Normal(), (Vector3{0, 0, 1}));
        std::vector<Solid> none;
        EXPECT_EQ(space.Move({100, 100, 100}, {3, 4, -1}, motion, 0.75f, none), r);
    }
    // An arena's box counts grown by 2, borders included.
    EXPECT_EQ(space.First({-2, 5, 0}), space.First({5, 5, 0}));
    EXPECT_EQ(space.First({-2.01f, 5, 0}), nullptr);
}

TEST_F(ArenaSpace, ArenasAreKeptInVolumeOrderAndEqualVolumesInTheOrderAdded) {
    Space first, second;
    AddAll(first, {&yard_, &room_, &twin_});
    AddAll(second, {&twin_, &yard_, &room_});
    std::vector<Bsp*> list;
    first.AddAt({7, 5, 1}, list);
    EXPECT_EQ(ArenasOf(list), (std::vector<const Arena*>{&room_, &twin_, &yard_}));
    list.clear();
    second.AddAt({7, 5, 1}, list);
    EXPECT_EQ(ArenasOf(list), (std::vector<const Arena*>{&twin_, &room_, &yard_}));

    // The first of them takes the move: ROOM's east wall at 10, or TWIN's at 15.
    auto r = first.Move({7, 5, 0}, {10, 0, 0}, Motion::Ground, 0.75f);
    EXPECT_EQ(&r.Bsp->Arena(), &room_);
    ExpectNearSpace(r.End, {9.4f, 5, 0});
    EXPECT_EQ(r.Normal(), (Vector3{-1, 0, 0}));
    r = second.Move({7, 5, 0}, {10, 0, 0}, Motion::Ground, 0.75f);
    EXPECT_EQ(&r.Bsp->Arena(), &twin_);
    EXPECT_EQ(r.Node, RoomWall::East);
    ExpectNearSpace(r.End, {14.4f, 5, 0});

    EXPECT_EQ(&first.First({7, 5, 1})->Arena(), &room_);
    EXPECT_EQ(&second.First({7, 5, 1})->Arena(), &twin_);
}

TEST_F(ArenaSpace, AddIgnoresArenasWithoutVerticesAndArenasAlreadyAdded) {
    Space space;
    Arena empty;
    empty.Name = "EMPTY";
    space.Add(empty);
    space.Add(room_);
    space.Add(room_);
    std::vector<Bsp*> list;
    space.AddAt({5, 5, 5}, list);
    space.AddAt({5, 5, 5}, list);
    EXPECT_EQ(ArenasOf(list), (std::vector<const Arena*>{&room_}));
    const std::string names[] = {"EMPTY"};
    space.SetSolid(names);
    EXPECT_EQ(space.Move({100, 0, 0}, {1, 0, 0}, Motion::Ground, 0.75f).Bsp, nullptr);
}

TEST_F(ArenaSpace, ASlideThatEndsFreeIsSweptStraightThroughTheNextArena) {
    Space space;
    AddAll(space, {&room_, &yard_});
    // In ROOM the box slides along the east wall and out through the opening, ending free at
    // centre (9.39, 9.5). YARD is then swept from the starting centre (7, 5) straight to there
    // and its wall at x = 9 stops the box at x = 8.4 on that line.
    auto r = space.Move({7, 5, 0}, {4.5f, 4.5f, 0}, Motion::Ground, 0.75f);
    ASSERT_NE(r.Bsp, nullptr);
    EXPECT_EQ(&r.Bsp->Arena(), &yard_);
    EXPECT_EQ(r.Node, YardWall);
    EXPECT_EQ(r.Triangle / 2, 1);
    ExpectNearSpace(r.End, {8.4f, 5 + 4.5f * (1.4f / 2.39f), 0});
    EXPECT_EQ(r.Normal(), (Vector3{-1, 0, 0}));
}

TEST_F(ArenaSpace, SetSolidReplacesTheArenasAroundTheMove) {
    Space space;
    AddAll(space, {&room_, &twin_, &yard_});
    struct Case {
        std::vector<std::string> Names;
        const Arena* Stops;
        float X;
    };
    const Case cases[] = {
        {{}, &room_, 9.4f},       {{"TWIN"}, &twin_, 14.4f}, {{"NOPE", "YARD", "ROOM"}, &yard_, 8.4f},
        {{"NOPE"}, &room_, 9.4f}, // nothing found: no override
        {{"room"}, &room_, 9.4f}, // names compare exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Names.empty() ? std::string("none") : c.Names[0]);
        space.SetSolid(c.Names);
        auto r = space.Move({7, 5, 0}, {10, 0, 0}, Motion::Ground, 0.75f);
        ASSERT_NE(r.Bsp, nullptr);
        EXPECT_EQ(&r.Bsp->Arena(), c.Stops);
        EXPECT_NEAR(r.End.X, c.X, Eps);
    }
}

TEST_F(ArenaSpace, ObjectBoxesStopTheWalkShortAndTheArenaMoveGivesTheHeight) {
    Space space;
    AddAll(space, {&room_, &twin_, &yard_});
    QelObject crate;
    for (Footing footing : {Footing::Wall, Footing::Platform}) {
        std::vector<Solid> solids{{Box{{5, 3, 0}, {6, 7, 2}}, &crate, footing, 0}};
        // Level: stops 0.01 short of the box grown by the half extents (x = 4.4), keeping the
        // sideways part of the move.
        auto r = space.Move({2, 5, 0}, {6, 1, 0}, Motion::Ground, 0.75f, solids);
        EXPECT_EQ(r.Bsp, nullptr);
        ExpectNearSpace(r.End, {4.39f, 6, 0});
        // Falling at the same time: the floor stops the fall at 0.01 above the lift, and that
        // height stays although the second move is level.
        r = space.Move({2, 5, 1}, {6, 1, -2}, Motion::Ground, 0.75f, solids);
        ExpectNearSpace(r.End, {4.39f, 6, -0.49f});
    }
    // A floor footing never blocks the walk.
    std::vector<Solid> floors{{Box{{5, 3, 0}, {6, 7, 2}}, &crate, Footing::Floor, 0}};
    ExpectNearSpace(space.Move({2, 5, 0}, {6, 1, 0}, Motion::Ground, 0.75f, floors).End, {8, 6, 0});
}

TEST_F(ArenaSpace, FootingOnAPlatformInTheRoom) {
    QelObject crate;
    std::vector<Solid> solids{
        {Box{{5, 3, 0}, {6, 7, 2}}, &crate, Footing::Platform, 0},
        {Box{{5, 3, 0}, {6, 7, 3}}, nullptr, Footing::Wall, 1},
    };
    auto top = Qel::Game::Collision::Solids::Platform({5.5f, 5, 2.5f}, 0, solids);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->Owner, &crate);
    EXPECT_FLOAT_EQ(top->Height, 2);
    // Off the crate, no platform; the room's floor is the arena's business.
    EXPECT_FALSE(Qel::Game::Collision::Solids::Platform({4.9f, 5, 2.5f}, 0, solids).has_value());

    std::vector<QelObject*> owners;
    Space::Touching({6.6f, 5, -1}, solids, owners);
    EXPECT_EQ(owners, (std::vector<QelObject*>{&crate, nullptr}));
    owners.clear();
    // The Ground box is centred 3 above the feet: with the feet at 2 it is out of the crate's
    // reach (up to 2 + 2.52) but not of the taller box (3 + 2.52).
    Space::Touching({6.6f, 5, 2}, solids, owners);
    EXPECT_EQ(owners, (std::vector<QelObject*>{nullptr}));
}

TEST_F(ArenaSpace, SunkIsTheRiseOntoAFloorPlaneAndZeroOnSteepPlanes) {
    Space space;
    AddAll(space, {&room_});
    // An Air box falling onto ROOM's floor ends with its bottom 0.01 above the feet.
    auto fall = space.Move({5, 5, 1}, {0, 0, -3}, Motion::Air, 0.5f);
    ASSERT_EQ(fall.Node, RoomWall::Floor);
    ExpectNearSpace(fall.End, {5, 5, -0.01f});
    EXPECT_NEAR(Space::Sunk(fall, fall.End), 0, Eps);
    EXPECT_NEAR(Space::Sunk(fall, {5, 5, -0.5f}), 0.49f, Eps);
    EXPECT_EQ(Space::Sunk(fall, {5, 5, 3}), 0);

    // A ceiling's normal is turned up first.
    auto jump = space.Move({5, 5, 3}, {0, 0, 5}, Motion::Air, 0.5f);
    ASSERT_EQ(jump.Node, RoomWall::Ceiling);
    EXPECT_NEAR(Space::Sunk(jump, {5, 5, 8}), 2.5f - 0.51f, Eps);

    auto wall = space.Move({5, 5, 0}, {10, 0, 0}, Motion::Air, 0.75f);
    ASSERT_EQ(wall.Node, RoomWall::East);
    EXPECT_EQ(Space::Sunk(wall, {5, 5, -4}), 0);
    EXPECT_EQ(Space::Sunk(space.Move({5, 5, 1}, {1, 0, 0}, Motion::Air, 0.5f), {5, 5, -4}), 0);

    // Slopes: steeper than 60 degrees never sink; gentler ones rise the box to rest on them.
    for (float degrees : {20.0f, 50.0f, 65.0f, 89.0f}) {
        float a = Qel::Engine::Radians(degrees);
        Vector3 normal{std::sin(a), 0, std::cos(a)};
        WorldBuilder b("SLOPE");
        b.Node(normal, 0, Quad({-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}));
        Arena slope = b.Build();
        Bsp bsp(slope);
        Space::Result r{&bsp, 0, 0, {}};
        Vector3 feet{0, 0, -2};
        float s = Space::Sunk(r, feet);
        SCOPED_TRACE(degrees);
        if (degrees > 60) {
            EXPECT_EQ(s, 0);
            continue;
        }
        ASSERT_GT(s, 0);
        // Risen by s, the Air box's lowest corner lies exactly on the plane.
        Vector3 centre = feet + Vector3{0, 0, s + 2.51f};
        float reach = std::fabs(normal.X * 0.4f) + 2.5f * normal.Z;
        EXPECT_NEAR(Vector3::Dot(normal, centre), reach, Eps);
    }
}

TEST_F(ArenaSpace, BottomCountsTheOverridesFirstArenaEvenWhereThePointIsOutsideIt) {
    Space space;
    AddAll(space, {&room_, &twin_, &yard_});
    // Inside ROOM and YARD: the lower bottom of the two.
    EXPECT_EQ(space.Bottom({2, 2, 1}), -1.0f);
    EXPECT_EQ(space.Bottom({12, 5, 1}), -1.0f);
    EXPECT_EQ(space.Bottom({100, 100, 0}), std::nullopt);
    const std::string twin[] = {"TWIN"};
    space.SetSolid(twin);
    EXPECT_EQ(space.Bottom({100, 100, 0}), 0.0f);
    const std::string yard[] = {"YARD", "TWIN"};
    space.SetSolid(yard);
    EXPECT_EQ(space.Bottom({100, 100, 0}), -1.0f);
    space.SetSolid({});
    EXPECT_EQ(space.Bottom({100, 100, 0}), std::nullopt);
}

TEST_F(ArenaSpace, FloorTakesTheNearestCrossingOfTheArenasAroundBothEnds) {
    Space space;
    AddAll(space, {&room_, &twin_, &yard_});
    // Downward: ROOM's and TWIN's floors at 0 come before YARD's at -1.
    auto f = space.Floor({6, 5, 5}, {6, 5, -5});
    ASSERT_TRUE(f.has_value());
    ExpectNearSpace(*f, {6, 5, 0});
    // Upward from below every arena: the start lies in none, the end in all three, and YARD's
    // floor, last in order, is nearest.
    f = space.Floor({6, 5, -5}, {6, 5, 5});
    ASSERT_TRUE(f.has_value());
    ExpectNearSpace(*f, {6, 5, -1});
    // Floor ignores the override.
    const std::string yard[] = {"YARD"};
    space.SetSolid(yard);
    f = space.Floor({6, 5, 5}, {6, 5, -5});
    ASSERT_TRUE(f.has_value());
    ExpectNearSpace(*f, {6, 5, 0});
    space.SetSolid({});
    EXPECT_EQ(space.Floor({6, 5, 5}, {6, 5, 4}), std::nullopt);
    EXPECT_EQ(space.Floor({100, 5, 5}, {100, 5, -5}), std::nullopt);
}

TEST_F(ArenaSpace, FloorCrossingTakesTheFirstArenaAroundTheStart) {
    Space space;
    AddAll(space, {&room_, &twin_, &yard_});
    auto s = space.FloorCrossing({6, 5, 5}, {6, 5, -5});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(&s->Bsp->Arena(), &room_);
    EXPECT_EQ(s->Triangle / 2, RoomWall::Floor);
    ExpectNearSpace(s->Point, {6, 5, 0});
    // Only the start's arenas count.
    EXPECT_FALSE(space.FloorCrossing({6, 5, -5}, {6, 5, 5}).has_value());
    const std::string yard[] = {"YARD"};
    space.SetSolid(yard);
    s = space.FloorCrossing({6, 5, 5}, {6, 5, -5});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(&s->Bsp->Arena(), &yard_);
    EXPECT_EQ(s->Triangle / 2, YardFloor);
    ExpectNearSpace(s->Point, {6, 5, -1});
}

TEST_F(ArenaSpace, SightStopsAtTheFirstArenaThatStopsTheBox) {
    Space space;
    AddAll(space, {&room_, &twin_, &yard_});
    auto s = space.Sight({5, 5, 5}, {20, 5, 5}, {0.1f, 0.1f, 0.1f});
    ASSERT_TRUE(s.has_value());
    ExpectNearSpace(s->Point, {9.9f, 5, 5});
    EXPECT_EQ(s->Node, room_.Nodes[RoomWall::East]);
    EXPECT_FALSE(space.Sight({5, 5, 5}, {6, 6, 6}, {0.1f, 0.1f, 0.1f}).has_value());
    EXPECT_FALSE(space.Sight({100, 5, 5}, {-100, 5, 5}, {0.1f, 0.1f, 0.1f}).has_value());
}
