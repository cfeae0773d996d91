/*
 * Tests the tube generator and its helpers: WatcomRandom's linear congruential draws, TubeBasis
 * rotations and matrices, and StreamTube, which builds rings in 32 slots from those draws and
 * moves its window forward with Advance. Many tests replay the same seed in a second WatcomRandom
 * to check which draw feeds which value, or count Draws per ring, so a change in the order of
 * draws shows up. Other tests check the queries over the built rings: containment, levels, wall
 * planes, triangles to draw, colours, and frames along the axis. A hash over every built field
 * pins the whole geometry for seed 1.
 */
#include "game/flow/StreamTube.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using Qel::Engine::Vector3;
using Qel::Game::Flow::Difficulty;
using Qel::Game::Flow::StreamTube;
using Qel::Game::Flow::TubeBasis;
using Qel::Game::Flow::TubeVertex;
using Qel::Game::Flow::WatcomRandom;
using TubeKind = StreamTube::Kind;

// Compares each coordinate within eps and names the failing value.
void StreamTubeExpectNear(Vector3 a, Vector3 b, float eps, const std::string& what = "") {
    EXPECT_NEAR(a.X, b.X, eps) << what;
    EXPECT_NEAR(a.Y, b.Y, eps) << what;
    EXPECT_NEAR(a.Z, b.Z, eps) << what;
}

// FNV-1a over the bytes of everything the tube built.
class Hash {
public:
    // One FNV-1a step per byte: xor it in, then multiply by the 64-bit FNV prime, wrapping modulo
    // 2^64.
    void Add(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value_ = (value_ ^ p[i]) * 1099511628211ull;
    }
    // Floats and ints are hashed by their bytes, so even a change of sign on zero or of the last
    // bit gives another hash.
    void Add(float v) { Add(&v, sizeof v); }
    void Add(double v) { Add(&v, sizeof v); }
    void Add(int v) { Add(&v, sizeof v); }
    void Add(Vector3 v) {
        Add(v.X);
        Add(v.Y);
        Add(v.Z);
    }
    std::uint64_t Value() const { return value_; }

private:
    // The 64-bit FNV offset basis, the value before any byte is added.
    std::uint64_t value_ = 14695981039346656037ull;
};

// Hashes every slot, including empty ones beyond End, then the spawns, ramp, walk angles and
// scalars in a fixed order; a change to any of them moves the value.
std::uint64_t HashOf(const StreamTube& tube) {
    Hash h;
    for (int s = 0; s < StreamTube::SlotCount; ++s) {
        h.Add(tube.Centres[s]);
        h.Add(tube.Bases[s].X);
        h.Add(tube.Bases[s].Y);
        h.Add(tube.Bases[s].Z);
        for (Vector3 p : tube.Points[s])
            h.Add(p);
        for (int c : tube.Colours[s])
            h.Add(c);
        for (Vector3 n : tube.Normals[s])
            h.Add(n);
        for (float d : tube.Distances[s])
            h.Add(d);
    }
    for (const StreamTube::Spawn& s : tube.Spawns) {
        h.Add(static_cast<int>(s.Kind));
        h.Add(s.T);
        h.Add(s.X);
        h.Add(s.Z);
        h.Add(s.Size);
        h.Add(s.Speed);
    }
    for (const auto& rgb : tube.Ramp)
        h.Add(rgb.data(), rgb.size());
    for (float a : tube.Angles)
        h.Add(a);
    h.Add(tube.Radius);
    h.Add(tube.Blend);
    h.Add(tube.ColourFrom);
    h.Add(tube.ColourTo);
    h.Add(tube.First);
    h.Add(tube.End);
    return h.Value();
}

// For seed 1: 1 * 1103515245 + 12345 = 1103527590, shifted right 16 gives 16838, and the 15-bit
// mask leaves 16838, the first expected value.
TEST(WatcomRandom, FollowsTheLinearCongruentialFormula) {
    WatcomRandom r(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627};
    for (int e : expected)
        EXPECT_EQ(r.Next(), e);
    // The seed after six steps; Draws counts every Next call.
    EXPECT_EQ(r.Seed, 2516284547u);
    EXPECT_EQ(r.Draws, 6u);
    WatcomRandom top(0xFFFFFFFFu); // the product wraps modulo 2^32
    // The expectation computes the formula in 64 bits and reduces modulo 2^32, so Next must wrap
    // its 32-bit product the same way.
    EXPECT_EQ(top.Next(),
              static_cast<int>(((0xFFFFFFFFull * 1103515245 + 12345) % 4294967296ull >> 16) & 0x7FFF));
}

TEST(TubeBasis, RotationTurnsTheAxesRightHanded) {
    // Angles are in degrees: 90 about Z carries X to +Y and Y to -X.
    const TubeBasis z90 = TubeBasis::Rotation({0, 0, 1}, 90);
    StreamTubeExpectNear(z90.X, {0, 1, 0}, 1e-6f);
    StreamTubeExpectNear(z90.Y, {-1, 0, 0}, 1e-6f);
    StreamTubeExpectNear(z90.Z, {0, 0, 1}, 1e-6f);
    const TubeBasis x90 = TubeBasis::Rotation({1, 0, 0}, 90);
    // About X, Y goes to +Z and Z to -Y.
    StreamTubeExpectNear(x90.Y, {0, 0, 1}, 1e-6f);
    StreamTubeExpectNear(x90.Z, {0, -1, 0}, 1e-6f);
    // A zero angle gives exactly the identity, with no rounding left over.
    EXPECT_EQ(TubeBasis::Rotation({0, 1, 0}, 0), TubeBasis::Identity());
}

TEST(TubeBasis, ProductTurnsInTheBasisOwnFrame) {
    // A basis looking along +x (X = -y, Y = +x) turned 90 degrees about its own Z.
    const TubeBasis along{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    // Multiplying on the right turns in the basis's own frame: the new X is the old Y and the new
    // Y the old -X, as Rotation about Z does to the world axes.
    const TubeBasis turned = along * TubeBasis::Rotation({0, 0, 1}, 90);
    StreamTubeExpectNear(turned.X, along.Y, 1e-6f);
    StreamTubeExpectNear(turned.Y, -along.X, 1e-6f);
    StreamTubeExpectNear(turned.Z, along.Z, 1e-6f);
}

TEST(TubeBasis, AtPlacesTheAxesInRowsAndThePositionLast) {
    const TubeBasis b{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    // At yields 16 floats: X, Y and Z as the first three rows, each with 0 in the fourth column,
    // then the position and 1.
    const auto m = b.At({5, 6, 7});
    const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
    // ToString writes whole components without a decimal point.
    EXPECT_EQ(TubeBasis::Identity().ToString(), "TubeBasis { X = <1, 0, 0>, Y = <0, 1, 0>, Z = <0, 0, 1> }");
}

TEST(StreamTube, ConstructionMakesRingsZeroToThirty) {
    WatcomRandom random(1);
    // Place index 0 at Normal; a fresh tube holds rings First 0 to End - 1 = 30.
    const StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    EXPECT_EQ(tube.First, 0);
    EXPECT_EQ(tube.End, 31);
    EXPECT_EQ(tube.Bases[0], TubeBasis::Identity());
    EXPECT_EQ(tube.Centres[0], Vector3(0, 0, 0));
    EXPECT_EQ(tube.Centres[1], Vector3(0, 10, 0)); // ring 1 sits 10 units along +Y
    // Rings 0 to 30 have their 16 points; slot 31 is still empty.
    for (int s = 0; s < 31; ++s)
        EXPECT_EQ(tube.Points[s].size(), 16u) << s;
    EXPECT_TRUE(tube.Points[31].empty());
    // Only segments 0 to 29, which join two built rings, get 32 planes (one per triangle that
    // AddTriangles makes) and 16 colours; segment 30 waits for ring 31.
    for (int s = 0; s < 30; ++s) {
        EXPECT_EQ(tube.Normals[s].size(), 32u) << s;
        EXPECT_EQ(tube.Distances[s].size(), 32u) << s;
        EXPECT_EQ(tube.Colours[s].size(), 16u) << s;
    }
    EXPECT_TRUE(tube.Normals[30].empty());
    EXPECT_TRUE(tube.Normals[31].empty());
    // Thirty colour steps of 0.1: the pair moved on after the 11th and the 22nd.
    EXPECT_NEAR(tube.Blend, 0.8, 1e-9);
    // Each spawn is a Light with T not negative, size in [4, 8) and speed in (-7, -3].
    for (const StreamTube::Spawn& s : tube.Spawns) {
        EXPECT_EQ(s.Kind, StreamTube::SpawnKind::Light);
        EXPECT_GE(s.T, 0);
        EXPECT_GE(s.Size, 4);
        EXPECT_LT(s.Size, 8);
        EXPECT_LE(s.Speed, -3);
        EXPECT_GT(s.Speed, -7);
    }
    // Draws: the colour pair; ring 0 with its points and walk but no light; rings 1..30 with
    // a light draw (five when one is made), points and walk; two colour pair moves.
    const auto lights = static_cast<std::uint64_t>(tube.Spawns.size());
    EXPECT_EQ(random.Draws, 2 + (32 + 4) + 30 * (1 + 32 + 4) + 4 * lights + 2);
}

TEST(StreamTube, RingZeroPointsComeFromTheDrawsInOrder) {
    WatcomRandom random(1);
    const StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    WatcomRandom replay(1);
    // Skipping the colour pair's two draws puts the replay at ring 0's first point.
    replay.Next();
    replay.Next(); // the colour pair
    bool swappedDiffers = false;
    for (int i = 0; i < 16; ++i) {
        // Each point takes two draws, the first scaling its X and the second its Z.
        const int r1 = replay.Next();
        const int r2 = replay.Next();
        const double theta = i * 2 * std::numbers::pi * 0.0625;
        auto point = [&](int a, int b) {
            // (a - 16384) / 163840 stays within about ±0.1, so radius 10 is jittered by at most 10
            // %; a = 16838 gives 164294 / 163840, about 1.0028.
            return Vector3(static_cast<float>(std::sin(theta) * 10.0 * (a - 16384 + 163840) / 163840), 0,
                           static_cast<float>(std::cos(theta) * 10.0 * (b - 16384 + 163840) / 163840));
        };
        EXPECT_EQ(tube.Points[0][i], point(r1, r2)) << i;
        // A point that differs with the draws swapped shows their order matters, so swapping them
        // in the generator would fail.
        if (!(tube.Points[0][i] == point(r2, r1))) swappedDiffers = true;
    }
    EXPECT_TRUE(swappedDiffers);
}

TEST(StreamTube, TheAngleWalkDrawsZThenXThenYAndTurnsTheNextRing) {
    WatcomRandom random(1);
    const StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    WatcomRandom replay(1);
    // Skips the colour pair and ring 0's 32 point draws, reaching ring 0's walk.
    for (int i = 0; i < 2 + 32; ++i)
        replay.Next();
    // Each walk draw maps 0..32767 to -1 up to 0.99994.
    const double dz = (replay.Next() - 16384) / 16384.0;
    const double dx = (replay.Next() - 16384) / 16384.0;
    const double dy = (replay.Next() - 16384) / 16384.0;
    const double dr = (replay.Next() - 16384) / 16384.0;
    // The draws come Z, X, Y, but the rotation is composed X, then Y, then Z.
    const TubeBasis turned = TubeBasis::Rotation({1, 0, 0}, static_cast<float>(dx)) *
                             TubeBasis::Rotation({0, 1, 0}, static_cast<float>(dy)) *
                             TubeBasis::Rotation({0, 0, 1}, static_cast<float>(dz));
    StreamTubeExpectNear(tube.Bases[1].X, turned.X, 1e-6f, "X");
    StreamTubeExpectNear(tube.Bases[1].Y, turned.Y, 1e-6f, "Y");
    StreamTubeExpectNear(tube.Bases[1].Z, turned.Z, 1e-6f, "Z");
    // Each centre is 10 units along the previous ring's turned Y axis.
    StreamTubeExpectNear(tube.Centres[2], tube.Centres[1] + tube.Bases[1].Y * 10, 1e-5f, "centre of ring 2");
    // Ring 1's points lie on the radius that the walk left (10 + dr within 10..17), jittered by
    // at most 10 % per coordinate.
    const double radius = std::clamp(10.0 + dr, 10.0, 17.0);
    for (Vector3 p : tube.Points[1]) {
        const float d = Vector3::Distance(p, tube.Centres[1]);
        EXPECT_GE(d, radius * 0.9 - 1e-4);
        EXPECT_LE(d, radius * 1.1 + 1e-4);
    }
}

TEST(StreamTube, GeometryAtSeedOneIsPinned) {
    WatcomRandom random(1);
    StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    // Pinned from the first run: any change of formula or of the order of draws moves it.
    EXPECT_EQ(HashOf(tube), 3673381640420346440u) << "after construction";
    // A hundred advances reuse the 32 slots more than three times, so the second hash covers
    // wrapped slots.
    for (int i = 0; i < 100; ++i)
        tube.Advance();
    EXPECT_EQ(HashOf(tube), 4410246290692639951u) << "after 100 rings";
    // Another seed, another tube.
    WatcomRandom other(2);
    EXPECT_NE(HashOf(StreamTube(0, Difficulty::Normal, TubeKind::Normal, other)), HashOf(tube));
}

// Keys sit every eighth entry, and each entry between them weighs its two neighbouring keys in
// eighths with integer division: entry 1 is 1694 / 8 = 211.75, stored as 211.
TEST(StreamTube, ColourRampBlendsTheKeysInEighths) {
    WatcomRandom random(1);
    const StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    struct Case {
        int entry;
        StreamTube::Rgb rgb;
    };
    const Case cases[] = {
        {0, {222, 206, 90}}, // the start colour
        {1, {211, 195, 82}}, // (140 + 7 x 222) / 8, ...
        {4, {181, 164, 61}}, // (4 x 140 + 4 x 222) / 8, ...
        {8, {140, 123, 33}}, // the first key
        {12, {131, 86, 20}}, // halfway to the second key
        {40, {214, 198, 231}},
        {63, {209, 186, 79}}, // (7 x 222 + 123) / 8, ...: close to the start colour again
    };
    for (const Case& c : cases)
        EXPECT_EQ(tube.Ramp[c.entry], c.rgb) << c.entry;
}

TEST(StreamTube, TurnAndRadiusRangesByPositionAndDifficulty) {
    struct Case {
        int index;
        int difficulty;
        float maxTurn, minRadius, maxRadius;
    };
    // In these cases the maximum turn is 6 plus the index plus twice the difficulty: index 4 at
    // Hard gives 6 + 4 + 4 = 14.
    const Case cases[] = {
        {0, 0, 6, 10, 17}, {0, 1, 8, 10, 17}, {0, 2, 10, 10, 13}, {1, 1, 9, 10, 16},
        {3, 0, 9, 9, 16},  {3, 1, 11, 9, 14}, {3, 2, 13, 9, 12},  {4, 0, 10, 8, 15},
        {4, 1, 12, 8, 13}, {4, 2, 14, 8, 11}, {2, 7, 12, 9, 12}, // beyond Hard plays as Hard
        {2, -3, 8, 9, 16},                                       // below Easy plays as Easy
    };
    for (const Case& c : cases) {
        // The same seed in every case, so only index and difficulty change.
        WatcomRandom random(7);
        StreamTube tube(c.index, static_cast<Difficulty>(c.difficulty), TubeKind::Normal, random);
        EXPECT_EQ(tube.MaxTurn, c.maxTurn) << c.index << " " << c.difficulty;
        EXPECT_EQ(tube.MinRadius, c.minRadius) << c.index << " " << c.difficulty;
        EXPECT_EQ(tube.MaxRadius, c.maxRadius) << c.index << " " << c.difficulty;
        // The radius walk must stay within the range over 60 rings.
        for (int i = 0; i < 60; ++i) {
            tube.Advance();
            ASSERT_GE(tube.Radius, c.minRadius);
            ASSERT_LE(tube.Radius, c.maxRadius);
        }
    }
}

TEST(StreamTube, DrawsPerRingFollowTheLightTheColourPairAndTheWalk) {
    for (const TubeKind kind : {TubeKind::Normal, TubeKind::Zaveri}) {
        WatcomRandom random(3);
        StreamTube tube(1, Difficulty::Hard, kind, random);
        while (tube.End < 187) {
            const std::uint64_t before = random.Draws;
            const std::size_t spawns = tube.Spawns.size();
            // Read before Advance: when the new ring, numbered End, is 168 or later on a Zaveri
            // tube, the walk's share is one draw instead of four.
            const bool straightening = kind == TubeKind::Zaveri && tube.End + 1 > 168;
            tube.Advance();
            const bool light = tube.Spawns.size() > spawns;
            // A Blend of 0 after Advance means the colour pair moved on, costing one more draw.
            const bool pairMoved = tube.Blend == 0;
            const std::uint64_t expected =
                (light ? 5 : 1) + 32 + (pairMoved ? 1 : 0) + (straightening ? 1 : 4);
            ASSERT_EQ(random.Draws - before, expected) << "ring " << tube.End - 1;
        }
    }
}

TEST(StreamTube, ATurnBeyondTheMaximumIsScaledNotClamped) {
    WatcomRandom random(1);
    StreamTube tube(0, Difficulty::Normal, TubeKind::Zaveri, random);
    // Advance until the next ring is past 168, where the Zaveri walk straightens.
    while (tube.End <= 168)
        tube.Advance();
    // Past ring 168 of a Zaveri tube the walk draws nothing: each angle moves 1 toward 0.
    const float m = tube.MaxTurn;
    // One angle beyond the maximum, one within 1 of zero, and one just beyond the maximum on the
    // negative side.
    tube.Angles = {m + 3, 0.5f, -(m + 0.5f)};
    tube.Advance();
    // m + 3 moves 1 toward zero to m + 2, still above m, so it is scaled by 0.8, computed in
    // double.
    EXPECT_EQ(tube.Angles[0], static_cast<float>((static_cast<double>(m + 3) - 1) * 0.8));
    // Within 1 of zero the angle becomes exactly 0.
    EXPECT_EQ(tube.Angles[1], 0);
    EXPECT_EQ(tube.Angles[2],
              static_cast<float>(-static_cast<double>(m + 0.5f) + 1)); // not above the maximum
    // -(m + 0.5) moves to -(m - 0.5), inside the maximum, so it stays unscaled.
    EXPECT_EQ(tube.Angles[2], -(m - 0.5f));
}

TEST(StreamTube, AZaveriTubeStraightensAndEndsAtRing186WithThePlanet) {
    WatcomRandom random(5);
    StreamTube tube(4, Difficulty::Normal, TubeKind::Zaveri, random);
    while (tube.End <= 169)
        tube.Advance();
    // Clearing the spawns leaves the planet as the last one once the loop ends.
    tube.Spawns.clear();
    int advances = 0;
    // The 100-advance cap ends the loop if the planet never comes.
    while (!tube.PlanetSpawned && advances < 100) {
        const auto before = tube.Angles;
        const int end = tube.End;
        tube.Advance();
        ++advances;
        if (tube.End == end) {
            EXPECT_EQ(tube.Angles, before); // the planet's advance makes no ring
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            double a = before[axis];
            // The previous test's rule, replayed per axis for each new ring.
            a = std::fabs(a) <= 1 ? 0 : a + (a > 0 ? -1 : 1);
            if (std::fabs(a) > tube.MaxTurn) a *= 0.8;
            ASSERT_EQ(tube.Angles[axis], static_cast<float>(a)) << "axis " << axis << " at ring " << tube.End;
        }
    }
    // The last ring is 186; the planet sits at T 184 on the axis (X and Z 0), size 36, with no
    // speed.
    EXPECT_EQ(tube.End, 187);
    EXPECT_TRUE(tube.Contains(186));
    EXPECT_FALSE(tube.Contains(187));
    EXPECT_EQ(tube.Angles, (std::array<float, 3>{0, 0, 0})); // straight when the planet comes
    ASSERT_FALSE(tube.Spawns.empty());
    const StreamTube::Spawn planet = tube.Spawns.back();
    EXPECT_EQ(planet, (StreamTube::Spawn{StreamTube::SpawnKind::Planet, 184, 0, 0, 36, 0}));
    EXPECT_EQ(planet.ToString(), "Spawn { Kind = Planet, T = 184, X = 0, Z = 0, Size = 36, Speed = 0 }");
    // Later advances only move the window on.
    const std::uint64_t draws = random.Draws;
    const std::size_t spawns = tube.Spawns.size();
    for (int i = 0; i < 5; ++i)
        tube.Advance();
    EXPECT_EQ(tube.End, 187);
    EXPECT_EQ(tube.Spawns.size(), spawns);
    // Unchanged draws and spawns show these advances make nothing new.
    EXPECT_EQ(random.Draws, draws);
}

TEST(StreamTube, ContainsTheRingsFromFirstToEnd) {
    WatcomRandom random(1);
    StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    struct Case {
        float t;
        bool inside;
    };
    // Contains is the half-open range [First, End): 30.99 is inside, 31 is not.
    for (const Case& c :
         {Case{0, true}, Case{-0.01f, false}, Case{30.99f, true}, Case{31, false}, Case{15.5f, true}})
        EXPECT_EQ(tube.Contains(c.t), c.inside) << c.t;
    tube.Advance();
    // After one Advance First is 1, so ring 0 drops out and 31.5 falls in the new ring.
    EXPECT_FALSE(tube.Contains(0.99f));
    EXPECT_TRUE(tube.Contains(1));
    EXPECT_TRUE(tube.Contains(31.5f));
    // NaN fails every comparison, so it is never contained.
    EXPECT_FALSE(tube.Contains(std::nanf("")));
}

TEST(StreamTube, LevelsAndDrawnSegmentsCountFromFirst) {
    WatcomRandom random(1);
    StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    // DrawnSegments runs from the newest full segment, End - 2, down to First: 29 to 0 on a fresh
    // tube.
    std::vector<int> drawn(tube.DrawnSegments().begin(), tube.DrawnSegments().end());
    ASSERT_EQ(drawn.size(), 30u);
    EXPECT_EQ(drawn.front(), 29);
    EXPECT_EQ(drawn.back(), 0);
    for (int i = 0; i < 7; ++i)
        tube.Advance();
    drawn.assign(tube.DrawnSegments().begin(), tube.DrawnSegments().end());
    // After 7 advances First is 7 and End 38, so 36 down to 7.
    EXPECT_EQ(drawn.front(), 36);
    EXPECT_EQ(drawn.back(), 7);
    struct Case {
        int offset, level;
    };
    // In these cases offsets up to 5 give level 0, each further five segments one level more up to
    // a cap of 5, and offsets below 0 give 0.
    for (const Case& c : {Case{-3, 0}, Case{0, 0}, Case{1, 0}, Case{5, 0}, Case{6, 1}, Case{11, 2},
                          Case{26, 5}, Case{30, 5}, Case{300, 5}})
        EXPECT_EQ(tube.LevelOf(tube.First + c.offset), c.level) << c.offset;
}

TEST(StreamTube, SegmentPlanesPointIntoTheTubeAndColoursRunAsATriangleWave) {
    WatcomRandom random(1);
    // Place index 2 at Easy, advanced 40 rings so the checked segments lie in reused slots.
    StreamTube tube(2, Difficulty::Easy, TubeKind::Normal, random);
    for (int i = 0; i < 40; ++i)
        tube.Advance();
    // Stops before End - 1, the segment still without planes.
    for (int k = tube.First; k < tube.End - 1; ++k) {
        const int slot = k & 31;
        const Vector3 axis = tube.Axis(k + 0.5f);
        for (int i = 0; i < 32; ++i) {
            EXPECT_NEAR(tube.Normals[slot][i].Length(), 1, 1e-5f);
            // Dot(n, axis) + d > 0 puts the axis point on the inner side of every plane.
            ASSERT_GT(Vector3::Dot(tube.Normals[slot][i], axis) + tube.Distances[slot][i], 0)
                << k << " " << i;
        }
        // A triangle wave over 32 steps: t 0..15 gives itself and t 16..31 gives 15 down to 0.
        const auto wave = [k](int i) {
            const int t = (k + i + 1) & 31;
            return t <= 15 ? t : 31 - t;
        };
        // The base comes from entry 0, and every entry must be that base plus the wave, modulo the
        // 64 ramp entries.
        const int base = (tube.Colours[slot][0] - wave(0)) & 63;
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(tube.Colours[slot][i], (base + wave(i)) & 63) << k << " " << i;
    }
}

TEST(StreamTube, WallHitFindsTheFirstPlaneWithinTheRadius) {
    WatcomRandom random(1);
    const StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    const float t = 5.5f;
    const Vector3 axis = tube.Axis(t);
    const Vector3 n = tube.Normals[5][0];
    const float d = tube.Distances[5][0];
    // WallHit returns -1 when no plane is within the radius.
    EXPECT_EQ(tube.WallHit(axis, t, 1.5f), -1); // well inside

    // Toward plane 0: exactly `radius` inside it is a hit of fraction 0.
    const Vector3 toward = axis - n * 2;
    const float inside = Vector3::Dot(n, toward) + d;
    const float atRadius = tube.WallHit(toward, t, inside);
    EXPECT_GE(atRadius, 0);
    EXPECT_EQ(atRadius, 0);

    // One unit deeper than allowed: moving inward by the fraction puts it `radius` inside.
    const float f = tube.WallHit(toward, t, inside + 1);
    ASSERT_GT(f, 0);
    const Vector3 moved = toward - (toward - axis) * f;
    EXPECT_NEAR(Vector3::Dot(n, moved) + d, inside + 1, 1e-3f);

    // Far outside on the other side: plane 0 is not touched, a later one is.
    EXPECT_GE(tube.WallHit(axis + n * 100, t, 1.5f), 0);

    // Segments without planes never hit.
    EXPECT_EQ(tube.WallHit(axis + n * 100, 30.5f, 1.5f), -1);
    EXPECT_EQ(tube.WallHit(axis + n * 100, 31.2f, 1.5f), -1);
}

TEST(StreamTube, AddTrianglesKeepsWhatFacesTheEyeAndFadesTheNewestSegment) {
    WatcomRandom random(1);
    const StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    std::vector<TubeVertex> out;

    // From inside its own segment every triangle faces the eye.
    const int k = 10;
    tube.AddTriangles(k, tube.Axis(k + 0.5f), out);
    // 16 quads of two triangles of three vertices make 96.
    ASSERT_EQ(out.size(), 96u);
    const auto& q = tube.Points[k];
    const auto& r = tube.Points[k + 1];
    // Each quad is q0, r1, q1 then q0, r0, r1, with the near ring at level 1 and the far ring at
    // level 2, LevelOf of 10 and 11.
    EXPECT_EQ(out[0], (TubeVertex{q[0], tube.Colours[k][0], 1}));
    EXPECT_EQ(out[1], (TubeVertex{r[1], tube.Colours[k + 1][1], 2}));
    EXPECT_EQ(out[2], (TubeVertex{q[1], tube.Colours[k][1], 1}));
    EXPECT_EQ(out[3], (TubeVertex{q[0], tube.Colours[k][0], 1}));
    EXPECT_EQ(out[4], (TubeVertex{r[0], tube.Colours[k + 1][0], 2}));
    EXPECT_EQ(out[5], (TubeVertex{r[1], tube.Colours[k + 1][1], 2}));

    // An eye outside plane 0 loses that triangle.
    out.clear();
    // An eye 1000 units outside plane 0 drops at least that triangle; whole triangles go, so the
    // count stays a multiple of 3.
    tube.AddTriangles(k, tube.Axis(k + 0.5f) - tube.Normals[k][0] * 1000, out);
    EXPECT_LT(out.size(), 96u);
    EXPECT_EQ(out.size() % 3, 0u);

    // The newest segment's far ring fades out fully in ramp colour 0.
    out.clear();
    const int last = tube.End - 2;
    tube.AddTriangles(last, tube.Axis(last + 0.5f), out);
    ASSERT_EQ(out.size(), 96u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Positions 1, 4 and 5 of each six are the far ring's vertices, by the order checked
        // above.
        const bool far = (i % 6 == 1) || (i % 6 == 4) || (i % 6 == 5);
        if (far) {
            EXPECT_EQ(out[i].Level, 5) << i;
            EXPECT_EQ(out[i].Colour, 0) << i;
        } else {
            EXPECT_EQ(out[i].Level, tube.LevelOf(last)) << i;
        }
    }

    // A segment without planes adds nothing.
    out.clear();
    // Segment 30 has no planes, so nothing is added whatever the eye.
    tube.AddTriangles(30, tube.Axis(20), out);
    EXPECT_TRUE(out.empty());
}

TEST(StreamTube, RgbaTakesTheRampColourAndTheLevelAlpha) {
    WatcomRandom random(1);
    const StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    // Alpha falls with the level from 90 to 15, while colour 9 comes from the ramp unchanged.
    const std::uint8_t alphas[] = {90, 85, 80, 60, 40, 15};
    for (int level = 0; level < 6; ++level) {
        const auto c = tube.Rgba({{}, 9, level});
        EXPECT_EQ(c[0], tube.Ramp[9][0]);
        EXPECT_EQ(c[1], tube.Ramp[9][1]);
        EXPECT_EQ(c[2], tube.Ramp[9][2]);
        EXPECT_EQ(c[3], alphas[level]);
    }
}

TEST(StreamTube, FrameFollowsTheAxisAndPlaceUsesTheRingBasis) {
    WatcomRandom random(1);
    const StreamTube tube(0, Difficulty::Normal, TubeKind::Normal, random);
    // With Bases[0] the identity and ring 1 along +Y, the frame at t 0 is the world axes.
    const TubeBasis start = tube.Frame(0, {0, 0, 1});
    StreamTubeExpectNear(start.Y, {0, 1, 0}, 1e-6f); // ring 0 to ring 1 runs along +Y
    StreamTubeExpectNear(start.X, {1, 0, 0}, 1e-6f);
    StreamTubeExpectNear(start.Z, {0, 0, 1}, 1e-6f);
    const TubeBasis f = tube.Frame(12.3f, {0, 0, 1});
    // Frame's Y follows the axis from t to t + 1, and its X and Z stay perpendicular to Y.
    EXPECT_NEAR(Vector3::Dot(f.X, f.Y), 0, 1e-5f);
    EXPECT_NEAR(Vector3::Dot(f.Z, f.Y), 0, 1e-5f);
    StreamTubeExpectNear(f.Y, Vector3::Normalize(tube.Axis(13.3f) - tube.Axis(12.3f)), 1e-6f);
    // Axis interpolates the centres linearly: at 12.25 it is three quarters ring 12 and one
    // quarter ring 13.
    StreamTubeExpectNear(tube.Axis(12.25f), tube.Centres[12] * 0.75f + tube.Centres[13] * 0.25f, 1e-4f);
    const TubeBasis& b = tube.Bases[12];
    // Place uses ring 12's basis: X and Z offsets along b.X and b.Z, and the fraction 0.5 of the
    // 10-unit ring spacing, 5, along b.Y.
    StreamTubeExpectNear(tube.Place(12.5f, 2, -3), tube.Centres[12] + b.X * 2 + b.Y * 5 + b.Z * -3, 1e-4f);
}

} // namespace
