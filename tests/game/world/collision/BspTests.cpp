#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/core/Random.h"
#include "game/world/collision/Bsp.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/fixtures/LevelFiles.h"

using Qel::Engine::Vector3;
using Qel::Formats::Arena;
using Qel::Game::Collision::Bsp;
using BspClip = Qel::Game::Collision::Clip;
using Qel::Game::Collision::Contact;
using Qel::Game::Collision::SegmentMode;
using Qel::Tests::BoxRoom;
using Qel::Tests::Quad;
using Qel::Tests::RoomWall;
using Qel::Tests::WorldBuilder;

namespace {

constexpr float BspEps = 1e-4f;
// The walking box of the player.
constexpr Vector3 Half{0.6f, 0.6f, 2.5f};

void ExpectNearBsp(Vector3 actual, Vector3 expected, float eps = BspEps) {
    EXPECT_NEAR(actual.X, expected.X, eps) << "x";
    EXPECT_NEAR(actual.Y, expected.Y, eps) << "y";
    EXPECT_NEAR(actual.Z, expected.Z, eps) << "z";
}

// A room from (0, 0, 0) to (20, 20, 10).
Arena Room(std::array<std::uint32_t, 6> flags = {}) {
    return BoxRoom("ROOM", {0, 0, 0}, {20, 20, 10}, flags);
}

int WallTriangle(int wall) {
    return 2 * wall;
}

struct Recorder {
    std::vector<Contact> Contacts;
    void operator()(const Contact& c) { Contacts.push_back(c); }
};

// Runs f to its end on a thread whose stack is 256 KiB.
template <class F> void OnSmallStack(F f) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    void* (*run)(void*) = [](void* callable) -> void* {
        (*static_cast<F*>(callable))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &f), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

TEST(Bsp, HeadOnMoveStopsAtTheWallFace) {
    Arena room = Room();
    Bsp bsp(room);
    Recorder seen;
    auto r = bsp.SweepBox({10, 10, 5}, {30, 10, 5}, Half, 4, 0.75f, seen);
    EXPECT_EQ(r.Triangle, WallTriangle(RoomWall::East));
    EXPECT_EQ(r.Node, RoomWall::East);
    ExpectNearBsp(r.End, {19.4f, 10, 5});
    ASSERT_EQ(seen.Contacts.size(), 1u);
    EXPECT_TRUE(seen.Contacts[0].Final);
    EXPECT_EQ(seen.Contacts[0].Node, RoomWall::East);
    ExpectNearBsp(seen.Contacts[0].Point, {19.4f, 10, 5});
}

TEST(Bsp, FortyFiveDegreeMoveSlidesAlongTheWallAndReportsAContactThatIsNotFinal) {
    Arena room = Room();
    Bsp bsp(room);
    Recorder seen;
    // Hits the east wall at 0.617 of the way, then slides north; the north wall stays out of reach.
    auto r = bsp.SweepBox({12, 4, 5}, {24, 16, 5}, Half, 4, 0.75f, seen);
    EXPECT_EQ(r.Triangle, -1);
    EXPECT_EQ(r.Node, -1);
    // The end of the last pass: the rest of the step along the wall, 0.01 clear of its face.
    ExpectNearBsp(r.End, {19.39f, 16, 5});
    ASSERT_EQ(seen.Contacts.size(), 1u);
    EXPECT_FALSE(seen.Contacts[0].Final);
    EXPECT_EQ(seen.Contacts[0].Node, RoomWall::East);
    EXPECT_EQ(seen.Contacts[0].Triangle / 2, RoomWall::East);
    ExpectNearBsp(seen.Contacts[0].Point, {19.4f, 11.4f, 5});
}

TEST(Bsp, SlideThresholdDecidesBetweenStoppingAndSliding) {
    struct Case {
        Vector3 Delta;
        float Threshold;
        bool Slides;
    };
    // Angles from the wall's normal: 0, 22.6, 45 and 63.4 degrees; the move slides when the
    // squared cosine is at most the threshold.
    const Case cases[] = {
        {{12, 0, 0}, 0.75f, false}, {{12, 5, 0}, 0.75f, false}, {{12, 12, 0}, 0.75f, true},
        {{12, 12, 0}, 0.5f, true},  {{12, 12, 0}, 0.4f, false}, {{8, 16, 0}, 0.75f, true},
        {{8, 16, 0}, 0.15f, false},
    };
    Arena room = Room();
    Bsp bsp(room);
    for (const Case& c : cases) {
        Recorder seen;
        Vector3 start{12, 2, 5};
        auto r = bsp.SweepBox(start, start + c.Delta, Half, 4, c.Threshold, seen);
        SCOPED_TRACE(Qel::Formats::VectorText(c.Delta));
        ASSERT_FALSE(seen.Contacts.empty());
        EXPECT_EQ(seen.Contacts[0].Final, !c.Slides);
        if (c.Slides) {
            EXPECT_NEAR(r.End.X, 19.39f, BspEps);
            EXPECT_NEAR(r.End.Y, start.Y + c.Delta.Y, BspEps);
        } else {
            EXPECT_EQ(r.Node, RoomWall::East);
            EXPECT_NEAR(r.End.X, 19.4f, BspEps);
        }
    }
}

TEST(Bsp, ZeroPassesStopAtTheFirstHitWithOneFinalContact) {
    Arena room = Room();
    Bsp bsp(room);
    Recorder seen;
    auto r = bsp.SweepBox({12, 4, 5}, {24, 16, 5}, Half, 0, 0.75f, seen);
    EXPECT_EQ(r.Node, RoomWall::East);
    EXPECT_EQ(r.Triangle / 2, RoomWall::East);
    ExpectNearBsp(r.End, {19.4f, 11.4f, 5});
    ASSERT_EQ(seen.Contacts.size(), 1u);
    EXPECT_TRUE(seen.Contacts[0].Final);
    EXPECT_EQ(seen.Contacts[0], (Contact{r.Node, r.Triangle, r.End, true}));
}

TEST(Bsp, SlidingIntoACornerEndsClearOfBothWalls) {
    Arena room = Room();
    Bsp bsp(room);
    Recorder seen;
    // Into the north-east corner: slides off the east wall into the north wall, slides off
    // that, and the last pass, clear of both, hits nothing.
    auto r = bsp.SweepBox({14, 14, 5}, {26, 26, 5}, Half, 4, 0.75f, seen);
    EXPECT_EQ(r.Triangle, -1);
    ExpectNearBsp(r.End, {19.39f, 19.39f, 5});
    ASSERT_EQ(seen.Contacts.size(), 2u);
    EXPECT_EQ(seen.Contacts[0].Node, RoomWall::East);
    EXPECT_EQ(seen.Contacts[1].Node, RoomWall::North);
    for (const Contact& c : seen.Contacts) {
        EXPECT_FALSE(c.Final);
        ExpectNearBsp(c.Point, {19.4f, 19.4f, 5});
    }
}

TEST(Bsp, MoveParallelToAPlaneIgnoresIt) {
    Arena room = Room();
    Bsp bsp(room);
    // The box reaches past the east wall's plane (x up to 20.1) but moves along it.
    auto r = bsp.SweepBox({19.5f, 10, 5}, {19.5f, 15, 5}, Half, 4, 0.75f);
    EXPECT_EQ(r.Triangle, -1);
    EXPECT_EQ(r.Node, -1);
    ExpectNearBsp(r.End, {19.5f, 15, 5});
}

TEST(Bsp, StartOverlappingAWallStopsAtOnce) {
    Arena room = Room();
    Bsp bsp(room);
    Recorder seen;
    Vector3 start{19.7f, 10, 5};
    auto r = bsp.SweepBox(start, {25, 10, 5}, Half, 4, 0.75f, seen);
    EXPECT_EQ(r.Node, RoomWall::East);
    EXPECT_EQ(r.End, start);
    ASSERT_EQ(seen.Contacts.size(), 1u);
    EXPECT_EQ(seen.Contacts[0].Point, start);
}

TEST(Bsp, FreeMoveEndsAtTheEnd) {
    Arena room = Room();
    Bsp bsp(room);
    Recorder seen;
    auto r = bsp.SweepBox({5, 5, 5}, {8, 9, 6}, Half, 4, 0.75f, seen);
    EXPECT_EQ(r, (Bsp::SweepResult{-1, -1, {8, 9, 6}}));
    EXPECT_TRUE(seen.Contacts.empty());
}

TEST(Bsp, FallOntoTheFloorStopsTheBoxOnIt) {
    Arena room = Room();
    Bsp bsp(room);
    auto r = bsp.SweepBox({5, 5, 6}, {5, 5, 1}, Half, 4, 0.5f);
    EXPECT_EQ(r.Node, RoomWall::Floor);
    ExpectNearBsp(r.End, {5, 5, 2.5f});
}

TEST(Bsp, PassableTrianglesStopNothingAndHiddenOnesOnlyHiddenSkippingSegments) {
    std::array<std::uint32_t, 6> flags{};
    flags[RoomWall::East] = Bsp::Passable;
    flags[RoomWall::North] = 0x2;
    Arena room = Room(flags);
    room.HiddenMask = 0x2;
    Bsp bsp(room);

    // Through the passable east wall, out of the room.
    auto r = bsp.SweepBox({10, 10, 5}, {30, 10, 5}, Half, 4, 0.75f);
    EXPECT_EQ(r.Triangle, -1);
    ExpectNearBsp(r.End, {30, 10, 5});
    for (BspClip clip : {BspClip::Default, BspClip::SkipHidden})
        EXPECT_EQ(bsp.Segment({10, 10, 5}, {30, 10, 5}, SegmentMode::Any, clip).Triangle, -1);

    // The hidden north wall still stops a box and a plain segment.
    r = bsp.SweepBox({10, 10, 5}, {10, 30, 5}, Half, 4, 0.75f);
    EXPECT_EQ(r.Node, RoomWall::North);
    ExpectNearBsp(r.End, {10, 19.4f, 5});
    auto s = bsp.Segment({10, 10, 5}, {10, 30, 5}, SegmentMode::Any, BspClip::Default);
    EXPECT_EQ(s.Triangle / 2, RoomWall::North);
    ExpectNearBsp(s.Point, {10, 20, 5});
    s = bsp.Segment({10, 10, 5}, {10, 30, 5}, SegmentMode::Any, BspClip::SkipHidden);
    EXPECT_EQ(s.Triangle, -1);
    EXPECT_EQ(s.Point, (Vector3{10, 30, 5}));
}

TEST(Bsp, PassableFloorLetsAFloorProbeThrough) {
    std::array<std::uint32_t, 6> flags{};
    flags[RoomWall::Floor] = Bsp::Passable | 0x01000000u;
    Arena room = Room(flags);
    Bsp bsp(room);
    EXPECT_EQ(bsp.Segment({5, 5, 5}, {5, 5, -5}, SegmentMode::Floors).Triangle, -1);
}

TEST(Bsp, SegmentModesInTheRoom) {
    Arena room = Room();
    Bsp bsp(room);
    struct Case {
        Vector3 From, To;
        SegmentMode Mode;
        int Wall; // -1: no hit
        Vector3 Point;
    };
    const Case cases[] = {
        // Down through the floor: a floor for both modes.
        {{5, 5, 5}, {5, 5, -5}, SegmentMode::Any, RoomWall::Floor, {5, 5, 0}},
        {{5, 5, 5}, {5, 5, -5}, SegmentMode::Floors, RoomWall::Floor, {5, 5, 0}},
        // Through a wall: only Any counts it.
        {{10, 10, 5}, {30, 10, 5}, SegmentMode::Any, RoomWall::East, {20, 10, 5}},
        {{10, 10, 5}, {30, 10, 5}, SegmentMode::Floors, -1, {30, 10, 5}},
        // Up through the ceiling, whose triangles face down: not a floor.
        {{5, 5, 5}, {5, 5, 15}, SegmentMode::Any, RoomWall::Ceiling, {5, 5, 10}},
        {{5, 5, 5}, {5, 5, 15}, SegmentMode::Floors, -1, {5, 5, 15}},
        // Short of everything.
        {{5, 5, 5}, {6, 6, 6}, SegmentMode::Any, -1, {6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Qel::Formats::VectorText(c.To));
        auto s = bsp.Segment(c.From, c.To, c.Mode);
        if (c.Wall < 0)
            EXPECT_EQ(s.Triangle, -1);
        else
            EXPECT_EQ(s.Triangle / 2, c.Wall);
        ExpectNearBsp(s.Point, c.Point);
    }
}

TEST(Bsp, FloorsModeSkipsPlanesSteeperThanSixtyDegrees) {
    for (float degrees : {0.0f, 30.0f, 55.0f, 65.0f, 80.0f}) {
        float a = Qel::Engine::Radians(degrees);
        Vector3 normal{std::sin(a), 0, std::cos(a)};
        // A big triangle in the plane through the origin, facing along the normal.
        Vector3 along{std::cos(a), 0, -std::sin(a)};
        Vector3 side{0, 1, 0};
        WorldBuilder b("SLOPE");
        b.Node(normal, 0, {{along * -20 + side * -20, along * 20 + side * -20, side * 20}});
        Arena slope = b.Build();
        Bsp bsp(slope);
        SCOPED_TRACE(degrees);
        bool floor = degrees < 60;
        EXPECT_EQ(bsp.Segment({0, 0, 10}, {0, 0, -10}, SegmentMode::Floors).Triangle, floor ? 0 : -1);
        auto any = bsp.Segment({0, 0, 10}, {0, 0, -10}, SegmentMode::Any);
        EXPECT_EQ(any.Triangle, 0);
        ExpectNearBsp(any.Point, {0, 0, 0});
    }
}

namespace {

// A platform at z = 5 over x in [0, 5] in the root's plane (facing up) and a floor at z = 0
// over the whole square in the root's negative child.
Arena Shelf() {
    WorldBuilder b("SHELF");
    int root = b.Node({0, 0, 1}, -5, Quad({0, 0, 5}, {5, 0, 5}, {5, 10, 5}, {0, 10, 5}));
    int floor = b.Node({0, 0, 1}, 0, Quad({0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}));
    b.Children(root, floor, -1);
    return b.Build();
}

} // namespace

TEST(Bsp, SegmentWalksFrontToBack) {
    Arena shelf = Shelf();
    Bsp bsp(shelf);
    // From above: the platform first, then, beside it, the floor.
    auto s = bsp.Segment({2, 2, 10}, {2, 2, -1});
    EXPECT_EQ(s.Triangle / 2, 0);
    ExpectNearBsp(s.Point, {2, 2, 5});
    s = bsp.Segment({8, 2, 10}, {8, 2, -1});
    EXPECT_EQ(s.Triangle / 2, 1);
    ExpectNearBsp(s.Point, {8, 2, 0});
    // From below: the floor comes first.
    s = bsp.Segment({2, 2, -1}, {2, 2, 10});
    EXPECT_EQ(s.Triangle / 2, 1);
    ExpectNearBsp(s.Point, {2, 2, 0});
}

TEST(Bsp, SegmentStartingExactlyOnAPlaneSearchesOnlyThePositiveChild) {
    Arena shelf = Shelf();
    Bsp bsp(shelf);
    // Starting on the root's plane: neither the platform there nor the floor below is found.
    EXPECT_EQ(bsp.Segment({2, 2, 5}, {2, 2, -1}).Triangle, -1);
    EXPECT_EQ(bsp.Segment({8, 2, 5}, {8, 2, -1}).Triangle, -1);
    EXPECT_EQ(bsp.Segment({8, 2, 5}, {8, 2, -1}).Point, (Vector3{8, 2, -1}));
    // A hair above it, both are.
    EXPECT_EQ(bsp.Segment({2, 2, 5.001f}, {2, 2, -1}).Triangle / 2, 0);
    EXPECT_EQ(bsp.Segment({8, 2, 5.001f}, {8, 2, -1}).Triangle / 2, 1);
}

TEST(Bsp, EdgeFindsTheEdgeCrossedFarthestAlongTheLine) {
    WorldBuilder b("LEDGE");
    b.Node({0, 0, 1}, -2, Quad({0, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}));
    Arena ledge = b.Build();
    Bsp bsp(ledge);
    // Crosses the diagonal at (5, 5) and the edge x = 10 at (10, 5): the farther one wins.
    auto e = bsp.Edge(0, {5, 5, 0}, {15, 5, 0});
    ASSERT_TRUE(e.has_value());
    ExpectNearBsp(e->Point, {10, 5, 2});
    ExpectNearBsp(e->Vector, {0, 10, 0});
    // The other triangle of the node is searched too: its edge x = 0.
    e = bsp.Edge(0, {5, 5, 0}, {-5, 5, 0});
    ASSERT_TRUE(e.has_value());
    ExpectNearBsp(e->Point, {0, 5, 2});
    ExpectNearBsp(e->Vector, {0, -10, 0});
    // Along the diagonal, crossing no edge line within both segments.
    EXPECT_FALSE(bsp.Edge(0, {2, 2, 0}, {3, 3, 0}).has_value());
}

TEST(Bsp, NodeOfFindsFrontAndBackRanges) {
    WorldBuilder b("TWO");
    b.Node({0, 0, 1}, 0, Quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}));
    b.Node({1, 0, 0}, -3, {}, Quad({3, 0, 0}, {3, 0, 1}, {3, 1, 1}, {3, 1, 0}));
    Arena two = b.Build();
    Bsp bsp(two);
    EXPECT_EQ(bsp.NodeOf(1), 0);
    EXPECT_EQ(bsp.NodeOf(2), 1);
    EXPECT_EQ(bsp.NodeOf(3), 1);
    EXPECT_EQ(bsp.NodeOf(99), 0);
}

TEST(Bsp, ArenaWithoutNodesOrVerticesMissesEverything) {
    Arena empty;
    Bsp bsp(empty);
    auto r = bsp.SweepBox({1, 2, 3}, {4, 5, 6}, Half, 4, 0.75f);
    EXPECT_EQ(r, (Bsp::SweepResult{-1, -1, {1, 2, 3}}));
    EXPECT_EQ(bsp.Segment({1, 2, 3}, {4, 5, 6}), (Bsp::SegmentResult{-1, {4, 5, 6}}));
    EXPECT_FALSE(bsp.Edge(0, {0, 0, 0}, {1, 1, 0}).has_value());
    EXPECT_EQ(bsp.NodeOf(0), 0);

    Arena noVertices = Room();
    noVertices.Vertices.clear();
    Bsp bare(noVertices);
    EXPECT_EQ(bare.SweepBox({1, 2, 3}, {4, 5, 6}, Half, 4, 0.75f).End, (Vector3{1, 2, 3}));
}

TEST(Bsp, ChainAsDeepAsTheNodeIndicesAllowIsWalkedWithoutRecursion) {
    // 32,767 nodes, each the positive child of the one before: empty planes z = -(k + 1) above a
    // floor quad at z = 0 held by the last node. Written out and read back as a level's world.
    constexpr int Depth = 32767;
    WorldBuilder b("DEEP");
    for (int k = 0; k < Depth - 1; ++k) b.Node({0, 0, 1}, static_cast<float>(k + 1), {});
    const int floor = b.Node({0, 0, 1}, 0, Quad({0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}));
    ASSERT_EQ(floor, Depth - 1);
    for (int k = 0; k < Depth - 1; ++k) b.Children(k, -1, k + 1);
    Qel::Tests::ByteWriter w;
    Qel::Tests::WriteWorld(w, b.Build());
    const auto bytes = w.Take();
    Arena deep;
    deep.ParseWorld(bytes, 0, Arena::NameLength, Arena::NodeSize);
    ASSERT_EQ(deep.Nodes.size(), static_cast<std::size_t>(Depth));

    // On a thread of a small stack, which a walk recursing once per level would overflow.
    OnSmallStack([&] {
        Bsp bsp(deep);
        Recorder seen;
        auto r = bsp.SweepBox({5, 5, 10}, {5, 5, -10}, Half, 4, 0.75f, seen);
        EXPECT_EQ(r.Node, floor);
        EXPECT_EQ(r.Triangle / 2, 0);
        ExpectNearBsp(r.End, {5, 5, Half.Z});
        ASSERT_FALSE(seen.Contacts.empty());
        EXPECT_EQ(seen.Contacts.back().Node, floor);
        auto s = bsp.Segment({5, 5, 10}, {5, 5, -10});
        EXPECT_EQ(s.Triangle / 2, 0);
        ExpectNearBsp(s.Point, {5, 5, 0});
        EXPECT_EQ(bsp.Segment({20, 20, 10}, {20, 20, -10}).Triangle, -1) << "beside the floor";
    });
}

TEST(Bsp, ContactPrintsAsARecord) {
    Contact c{3, 7, {1, 2.5f, -3}, true};
    EXPECT_EQ(c.ToString(), "Contact { Node = 3, Triangle = 7, Point = <1, 2.5, -3>, Final = True }");
}

namespace {

bool Overlaps(Vector3 centre, Vector3 half, const std::array<Vector3, 2>& box, float slack) {
    return centre.X + half.X > box[0].X + slack && centre.X - half.X < box[1].X - slack &&
           centre.Y + half.Y > box[0].Y + slack && centre.Y - half.Y < box[1].Y - slack &&
           centre.Z + half.Z > box[0].Z + slack && centre.Z - half.Z < box[1].Z - slack;
}

} // namespace

TEST(Bsp, SweepsThroughAPillarHallNeverEndInsideAPillar) {
    const int n = 6;
    Arena hall = Qel::Tests::AutoWorld("HALL", Qel::Tests::PillarHall(n, n));
    auto pillars = Qel::Tests::PillarBoxes(n, n);
    Bsp bsp(hall);
    Qel::Engine::Random random(1234);
    const float size = 8.0f * n;
    int stopped = 0, slid = 0;
    for (int i = 0; i < 2000; ++i) {
        Vector3 start;
        bool free = false;
        while (!free) {
            start = {1 + random.NextSingle() * (size - 2), 1 + random.NextSingle() * (size - 2), 3.0f};
            free = true;
            for (const auto& p : pillars)
                free = free && !Overlaps(start, Half, p, -0.05f);
        }
        Vector3 delta{(random.NextSingle() - 0.5f) * 24, (random.NextSingle() - 0.5f) * 24, 0};
        int contacts = 0;
        auto r = bsp.SweepBox(start, start + delta, Half, 4, 0.75f, [&](const Contact&) { ++contacts; });
        stopped += r.Triangle >= 0;
        slid += contacts > (r.Triangle >= 0 ? 1 : 0);
        SCOPED_TRACE(Qel::Formats::VectorText(start) + " + " + Qel::Formats::VectorText(delta));
        for (const auto& p : pillars)
            ASSERT_FALSE(Overlaps(r.End, Half, p, 1e-3f)) << Qel::Formats::VectorText(r.End);
        ASSERT_GE(r.End.X, Half.X - 1e-3f);
        ASSERT_LE(r.End.X, size - Half.X + 1e-3f);
        ASSERT_GE(r.End.Y, Half.Y - 1e-3f);
        ASSERT_LE(r.End.Y, size - Half.Y + 1e-3f);
        EXPECT_FLOAT_EQ(r.End.Z, 3.0f);
    }
    // The walk met plenty of walls and slid along many of them.
    EXPECT_GT(stopped, 200);
    EXPECT_GT(slid, 200);
}

TEST(Bsp, FloorProbesThroughAPillarHallFindTheTopUnderThem) {
    const int n = 6;
    Arena hall = Qel::Tests::AutoWorld("HALL", Qel::Tests::PillarHall(n, n));
    auto pillars = Qel::Tests::PillarBoxes(n, n);
    Bsp bsp(hall);
    Qel::Engine::Random random(99);
    for (int i = 0; i < 500; ++i) {
        Vector3 p{random.NextSingle() * 8 * n, random.NextSingle() * 8 * n, 15};
        float expected = 0;
        for (const auto& b : pillars) {
            if (p.X > b[0].X && p.X < b[1].X && p.Y > b[0].Y && p.Y < b[1].Y) expected = b[1].Z;
        }
        auto s = bsp.Segment(p, {p.X, p.Y, -1}, SegmentMode::Floors);
        ASSERT_GE(s.Triangle, 0) << Qel::Formats::VectorText(p);
        EXPECT_NEAR(s.Point.Z, expected, BspEps) << Qel::Formats::VectorText(p);
    }
}
