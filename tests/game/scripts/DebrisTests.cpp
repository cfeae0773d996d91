// The debris on its own: a floor at z 0 through RayIn, a fake group lookup, a fake lift and a
// seeded generator; and the runtime's break-ups over the object level.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/diagnostics/AllocationCounter.h"
#include "formats/Model.h"
#include "game/scripts/Debris.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/ObjectLevel.h"

using namespace Qel;
using Engine::Quaternion;
using Engine::Vector2;
using Engine::Vector3;
using Game::Objects::QelObject;
using Game::Scripts::Debris;
using Game::Scripts::RayHit;

namespace {

// Compares each axis on its own with an absolute tolerance, so a wrong vector names the axis that
// is off; 1e-5 suits positions and speeds near 1 to 10, and callers pass a looser bound where a
// rotation chain adds more rounding.
void DebrisExpectNear(Vector3 a, Vector3 b, float eps = 1e-5f) {
    EXPECT_NEAR(a.X, b.X, eps);
    EXPECT_NEAR(a.Y, b.Y, eps);
    EXPECT_NEAR(a.Z, b.Z, eps);
}

// A floor at z 0; group 1 of arena "A" is the given facets.
struct Yard {
    // Seeded so every Yard draws the same numbers; it is declared before debris because members
    // are built in order and debris is built from it. The spin and break-up tests rely on two
    // Yards, or a copy of this generator, making identical draws.
    Engine::Random random{3};
    Debris debris{random};
    std::shared_ptr<Debris::Group> group = std::make_shared<Debris::Group>();
    // NaN stands for no fan here: Update then keeps the piece's own vertical speed and lets it
    // fall, as the last steps of the bounce test show.
    float lift = std::numeric_limits<float>::quiet_NaN();
    // Counts calls to Trail, so a test can check how many trail effects the moving pieces asked
    // for.
    int trails = 0;

    Yard() {
        // The one material name is shared by pointer: every shattered piece must hold this same
        // pointer rather than a copy.
        group->Names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"GLASS"});
        // A hit only when the segment starts at or above z 0 and ends below it; t is the fraction
        // of the way to the floor. From z 1 to z -1 gives t = 0.5 and a hit at z 0 with an upward
        // normal; a step from z 0 up to 0.8 is no hit.
        debris.RayIn = [](const std::string&, Vector3 from, Vector3 to) -> std::optional<RayHit> {
            if (from.Z >= 0 && to.Z < 0) {
                const float t = from.Z / (from.Z - to.Z);
                return RayHit{Vector3::Lerp(from, to, t), {0, 0, 1}, "A", 0};
            }
            return std::nullopt;
        };
        // Any other arena or group gives null, which is how the tests ask for a missing group.
        debris.GroupFacets = [this](const std::string& arena, std::int32_t g) -> std::shared_ptr<const Debris::Group> {
            if (arena != "A" || g != 1) return nullptr;
            return group;
        };
        // The same lift everywhere, read at call time, so a test can switch a fan on and off
        // between updates.
        debris.FanLift = [this](const std::string&, Vector3, float, float) { return lift; };
        debris.Trail = [this](const std::string&, Vector3) { ++trails; };
    }
    // The corners of (a, b, c) with texture coordinates of x / 10 and y / 10.
    void Add(Vector3 a, Vector3 b, Vector3 c) {
        // Texture coordinates follow position, so the shatter test can check each cut corner
        // against its own x / 10 and y / 10.
        auto uv = [](Vector3 p) { return Vector2{p.X / 10, p.Y / 10}; };
        group->Facets.push_back({a, b, c, uv(a), uv(b), uv(c), 0});
    }
};

// The cross product of two edges has the length of twice the triangle's area; this returns its
// square. For the 10 by 10 right triangle: |cross| = 100, so 10000.
float DoubledAreaSq(const Debris::Piece& p) {
    const std::vector<Vector3>& v = p.Vertices;
    return Vector3::Cross(v[1] - v[0], v[1] - v[2]).LengthSquared();
}

// Every object is placed in arena "A", which the pieces must copy.
std::unique_ptr<QelObject> Object(std::shared_ptr<const Formats::Model> model) {
    auto o = std::make_unique<QelObject>();
    o->Arena = "A";
    o->Model = std::move(model);
    return o;
}

// Three parts "A", "B", "C", each one triangle ((0, 0, 0), (1, 0, 0), (0, 1, 0)) moved by its
// index along x.
std::shared_ptr<const Formats::Model> ThreeParts() {
    // Part i uses material i % 2, so parts "A" and "C" use 0 ("ONE") and "B" uses 1.
    auto m = std::make_shared<Formats::Model>();
    m->Materials = {"ONE", "TWO"};
    for (int i = 0; i < 3; ++i) {
        const auto x = static_cast<float>(i);
        m->Parts.push_back(Tests::MakePart(std::string(1, static_cast<char>('A' + i)),
                                           {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {{0, 1, 2, i % 2}}));
    }
    return m;
}

} // namespace

// Each split halves the doubled area, 100, until it is at most size / 2. Size 13 needs at most
// 6.5: 100 / 8 = 12.5 is too big and 100 / 16 = 6.25 fits, so 16 pieces. A size of 0, or one too
// small to reach, stops only at Capacity; a NaN size leaves the triangle whole.
TEST(Debris, ShatterSplitsUntilEachPieceIsSmallEnough) {
    struct Case {
        float size;
        std::size_t pieces;
    };
    // A 10 x 10 right triangle: doubled area 100, halved by each split, down to size / 2.
    const Case cases[] = {{200, 1}, {100, 2}, {50, 4}, {13, 16}, {1, 256},
                          {0, Debris::Capacity}, {1e-30f, Debris::Capacity},
                          {std::numeric_limits<float>::quiet_NaN(), 1}};
    // A fresh Yard per case, so no pieces or draws carry over between cases.
    for (const Case& c : cases) {
        Yard y;
        y.Add({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
        // One second of life, the given size, speed 0.5, origin at 0, no direction.
        y.debris.Shatter("A", 1, 1, c.size, 0.5f, {0, 0, 0}, {});
        ASSERT_EQ(y.debris.Pieces.size(), c.pieces) << "size " << c.size;
        // Capped and NaN cases are left out of the area and coordinate checks.
        if (c.pieces == Debris::Capacity || std::isnan(c.size)) continue;
        float area = 0;
        for (const auto& p : y.debris.Pieces) {
            EXPECT_LE(DoubledAreaSq(*p), (c.size / 2) * (c.size / 2) * 1.0001f) << c.size;
            // The square roots of the doubled areas add back up to 100: splitting loses and gains
            // no area.
            area += std::sqrt(DoubledAreaSq(*p));
            // Each corner keeps the texture coordinate of its place in the triangle.
            ASSERT_EQ(p->Uvs.size(), 3u);
            for (std::size_t k = 0; k < 3; ++k) {
                // Corners are kept relative to the piece's position; adding the two gives the
                // place in the world.
                const Vector3 corner = p->Position + p->Vertices[k];
                EXPECT_NEAR(p->Uvs[k].X, corner.X / 10, 1e-5f);
                EXPECT_NEAR(p->Uvs[k].Y, corner.Y / 10, 1e-5f);
            }
            EXPECT_EQ(p->Names, y.group->Names);
            EXPECT_EQ(p->Materials, std::vector<std::int32_t>{0});
            EXPECT_EQ(p->TrailInterval, 0);
            EXPECT_EQ(p->Arena, "A");
        }
        EXPECT_NEAR(area, 100.0f, 1e-2f) << c.size;
    }
}

TEST(Debris, ShatterSplitsAtTheLongestEdgeTheFirstOfEquals) {
    // Edge i runs from corner i to corner (i + 1) % 3. Here edge 1, from (1, 0, 0) to (0, 1, 0),
    // has length √2 against 1 and 1, so 1. In the tie below, edges 1 and 2 both measure √4.25 and
    // the lower index wins; three equal corners give 0.
    EXPECT_EQ(Debris::Longest({Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0}}), 1u);
    EXPECT_EQ(Debris::Longest({Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 5, 0}}), 1u);
    EXPECT_EQ(Debris::Longest({Vector3{0, 5, 0}, Vector3{0, 0, 0}, Vector3{1, 0, 0}}), 2u);
    EXPECT_EQ(Debris::Longest({Vector3{0, 0, 0}, Vector3{2, 0, 0}, Vector3{1, 0, 0}}), 0u);
    EXPECT_EQ(Debris::Longest({Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0.5f, 2, 0}}), 1u); // 1 and 2 tie
    EXPECT_EQ(Debris::Longest({Vector3{}, Vector3{}, Vector3{}}), 0u);
}

TEST(Debris, ShatteredPiecesFlyFromTheOriginOrAlongTheDirection) {
    // A piece centred on the origin with no direction goes straight up at the speed.
    {
        Yard y;
        // This triangle's centroid is the origin and its doubled area is 9, under 100 / 2, so it
        // stays one piece there. Half a second gives 15 ticks, so 30 ticks make a second.
        y.Add({-1, -1, 0}, {2, -1, 0}, {-1, 2, 0});
        y.debris.Shatter("A", 1, 0.5f, 100, 3, {0, 0, 0}, {});
        ASSERT_EQ(y.debris.Pieces.size(), 1u);
        EXPECT_EQ(y.debris.Pieces[0]->Velocity, Vector3(0, 0, 3));
        EXPECT_EQ(y.debris.Pieces[0]->Life, 15);
        DebrisExpectNear(y.debris.Pieces[0]->Position, {});
    }
    // Off the origin without a direction: away from it, slower farther out.
    {
        Yard y;
        y.Add({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
        const Vector3 origin{-2, -2, 0};
        y.debris.Shatter("A", 1, 1, 13, 2, origin, {});
        // The test takes the reach as |(12, 12, 0)|, so a piece's speed falls with f = 1 − d² /
        // 288, where d is its distance from the origin.
        const float reachSq = Vector3(12, 12, 0).LengthSquared();
        for (const auto& p : y.debris.Pieces) {
            const Vector3 away = p->Position - origin;
            const float f = 1 - away.LengthSquared() / reachSq;
            DebrisExpectNear(p->Velocity, Vector3::Normalize(away) * 2 * f);
        }
    }
    // With a direction every piece goes along it, slower the farther from the origin.
    Yard y;
    y.Add({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    y.debris.Shatter("A", 1, 1, 13, 2, {0, 0, 0}, {0, 0, -5});
    ASSERT_EQ(y.debris.Pieces.size(), 16u);
    std::vector<std::pair<float, float>> byDistance;
    for (const auto& p : y.debris.Pieces) {
        EXPECT_EQ(p->Velocity.X, 0.0f);
        EXPECT_EQ(p->Velocity.Y, 0.0f);
        const float d2 = p->Position.LengthSquared();
        // From the origin the reach is |(10, 10, 0)|, d² = 200: a piece at d² = 50 moves down at 2
        // × 0.75 = 1.5.
        EXPECT_NEAR(p->Velocity.Z, -2 * (1 - d2 / 200), 1e-5f); // the reach is |(10, 10, 0)|
        byDistance.emplace_back(d2, -p->Velocity.Z);
    }
    // Sorted by distance, the speeds must not rise.
    std::sort(byDistance.begin(), byDistance.end());
    for (std::size_t i = 1; i < byDistance.size(); ++i) EXPECT_LE(byDistance[i].second, byDistance[i - 1].second);
}

TEST(Debris, AShatteredPiecesLifeIsTheSecondsInTicksSaturated) {
    struct Case {
        float seconds;
        std::int32_t life;
    };
    // Seconds times 30, held to the int range: 2 s gives 60, ±1e30 gives INT_MAX or INT_MIN, and
    // NaN gives 0.
    const Case cases[] = {{0.5f, 15}, {2, 60}, {1e30f, INT_MAX}, {-1e30f, INT_MIN},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        Yard y;
        y.Add({-1, -1, 0}, {2, -1, 0}, {-1, 2, 0});
        y.debris.Shatter("A", 1, c.seconds, 100, 1, {}, {});
        ASSERT_EQ(y.debris.Pieces.size(), 1u);
        EXPECT_EQ(y.debris.Pieces[0]->Life, c.life) << c.seconds;
        // One tick removes a piece whose life was 1 or less, including INT_MIN and 0.
        y.debris.Update(1); // saturated lives count down without overflow
        EXPECT_EQ(y.debris.Pieces.size(), c.life > 1 ? 1u : 0u) << c.seconds;
    }
}

TEST(Debris, AMissingOrEmptyGroupShattersNothing) {
    Yard y;
    // The three calls cover an empty group, an unknown group and no lookup at all.
    y.debris.Shatter("A", 1, 1, 1, 1, {}, {}); // no facets
    y.debris.Shatter("A", 2, 1, 1, 1, {}, {}); // no group
    y.debris.GroupFacets = nullptr;
    y.debris.Shatter("A", 1, 1, 1, 1, {}, {});
    EXPECT_TRUE(y.debris.Pieces.empty());
}

TEST(Debris, SparksStayOrFlyAndSmallOnesLeaveNoTrail) {
    Yard y;
    const Vector3 at{5, 5, 10};
    // Stay: three sparks at the point with no speed, tinted from base 48 over a range of 16.
    y.debris.Spark("A", at, 3, 2, 48, 16, 1, Debris::Launch::Stay);
    ASSERT_EQ(y.debris.Pieces.size(), 3u);
    Debris::Piece& stay = *y.debris.Pieces[0];
    EXPECT_EQ(stay.Position, at);
    EXPECT_EQ(stay.Velocity, Vector3());
    EXPECT_EQ(stay.ColourBase, 48);
    EXPECT_EQ(stay.ColourRange, 16);
    EXPECT_EQ(stay.Names, nullptr);
    // Twelve corners make four triangles of a tetrahedron.
    EXPECT_EQ(stay.Vertices.size(), 12u);
    EXPECT_GE(stay.Life, 60);
    EXPECT_LE(stay.Life, 123);
    // The four triangles share the tetrahedron's four corners, scaled by at most 1.5 times
    // the size (the jitter adds up to a third of the scale).
    const std::vector<Vector3>& v = stay.Vertices;
    EXPECT_TRUE(v[0] == v[3] && v[0] == v[6]);   // corner 0
    EXPECT_TRUE(v[2] == v[7] && v[2] == v[9]);   // corner 1
    EXPECT_TRUE(v[1] == v[5] && v[1] == v[10]);  // corner 2
    EXPECT_TRUE(v[4] == v[8] && v[4] == v[11]);  // corner 3
    for (const Vector3& corner : v) EXPECT_LE(corner.Length(), (0.87f + 0.58f) * 1.5f * 2);
    // It spins and falls.
    y.debris.Update(1);
    y.debris.Update(1);
    EXPECT_LT(stay.Position.Z, at.Z);
    EXPECT_EQ(stay.Position.X, at.X);
    EXPECT_FALSE(stay.Rotation == Quaternion::Identity());

    // Flying sparks leave their given point; sparks smaller than 1 leave no trail.
    Yard fly;
    // Flying sparks start near the point, within 1 in x and 0.5 in z, and some of them trail. Each
    // trail interval is at most 2, so two ticks make every trailing spark report at least once.
    fly.debris.Spark("A", at, 200, 4, 1, 1, 1, Debris::Launch::Fly);
    int trailing = 0;
    for (const auto& p : fly.debris.Pieces) {
        EXPECT_FALSE(p->Position == at);
        EXPECT_LE(std::fabs(p->Position.X - at.X), 1.0f);
        EXPECT_LE(std::fabs(p->Position.Z - at.Z), 0.5f);
        EXPECT_LE(p->TrailInterval, 2);
        trailing += p->TrailInterval != 0 ? 1 : 0;
    }
    EXPECT_GT(trailing, 20);
    EXPECT_LT(trailing, 100);
    fly.debris.Update(1);
    fly.debris.Update(1);
    EXPECT_GE(fly.trails, trailing);

    Yard small;
    // Size 0.5 is under 1: no spark may trail.
    small.debris.Spark("A", at, 200, 0.5f, 1, 1, 1, Debris::Launch::Fly);
    for (const auto& p : small.debris.Pieces) EXPECT_EQ(p->TrailInterval, 0);
    for (int i = 0; i < 5; ++i) small.debris.Update(1);
    EXPECT_EQ(small.trails, 0);
}

TEST(Debris, NoMoreThan600PiecesLiveAndTheDeadComeBackReset) {
    Yard y;
    // 601 are asked for but only Capacity fit; the empty pool then means every spare piece is
    // taken, so the shatter and spark after it add nothing.
    y.debris.Spark("A", {0, 0, 50}, 601, 2, 1, 1, 0, Debris::Launch::Stay);
    EXPECT_EQ(y.debris.Pieces.size(), Debris::Capacity);
    EXPECT_TRUE(y.debris.Pool.empty());
    y.Add({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    y.debris.Shatter("A", 1, 1, 1, 1, {}, {});
    y.debris.Spark("A", {}, 1, 1, 1, 1, 1, Debris::Launch::Fly);
    EXPECT_EQ(y.debris.Pieces.size(), Debris::Capacity);

    // The spare pieces come back when they die.
    for (int tick = 0; tick < 130 && !y.debris.Pieces.empty(); ++tick) y.debris.Update(1);
    EXPECT_TRUE(y.debris.Pieces.empty());
    EXPECT_EQ(y.debris.Pool.size(), Debris::Capacity);
    // A piece reused after a spark must lose the spark's colour, its twelve corners, its previous
    // state and its rotation.
    y.debris.Shatter("A", 1, 1, 200, 1, {}, {});
    ASSERT_EQ(y.debris.Pieces.size(), 1u);
    const Debris::Piece& p = *y.debris.Pieces[0];
    EXPECT_EQ(p.ColourBase, 0);
    EXPECT_EQ(p.Vertices.size(), 3u);
    EXPECT_FALSE(p.HasPrevious);
    EXPECT_EQ(p.Rotation, Quaternion::Identity());
}

TEST(Debris, PiecesBounceOffTheFloorAndRiseOverFans) {
    Yard y;
    // Spark size 0.5, so no trail interferes; speed and life are then set by hand.
    y.debris.Spark("A", {0, 0, 1}, 1, 0.5f, 1, 1, 1, Debris::Launch::Stay);
    Debris::Piece& p = *y.debris.Pieces[0];
    p.Velocity = {0, 0, -2};
    p.Life = 100;
    // The step from z 1 to z -1 meets the floor at t 0.5 and stops at z 0. The fall of 2 comes
    // back as 0.8 upward, and the bounce costs 20 ticks of life besides the tick's own 1.
    y.debris.Update(1);
    EXPECT_EQ(p.Position, Vector3(0, 0, 0));
    EXPECT_NEAR(p.Velocity.Z, 0.8f, 1e-5f);
    EXPECT_EQ(p.Life, 100 - 20 - 1);
    EXPECT_TRUE(p.HasPrevious);
    EXPECT_EQ(p.PreviousPosition, Vector3(0, 0, 1));

    // Resting on the hit point, the next step up is free again.
    y.debris.Update(1);
    EXPECT_NEAR(p.Position.Z, 0.8f, 1e-5f);
    EXPECT_EQ(p.Life, 78);

    // Over a fan the lift (per second) sets the vertical speed.
    y.lift = 60;
    y.debris.Update(1);
    EXPECT_NEAR(p.Velocity.Z, 2.0f, 1e-6f);
    // With no fan the piece falls again, losing 0.071111 of vertical speed in one tick.
    y.lift = std::numeric_limits<float>::quiet_NaN();
    y.debris.Update(1);
    EXPECT_NEAR(p.Velocity.Z, 2.0f - 0.071111f, 1e-5f);
}

TEST(Debris, SpinsComposeYawPitchRollAndTurnThePieceInItsOwnFrame) {
    // Yaw about y, pitch about x, roll about z; roll first.
    const Quaternion q = Quaternion::CreateFromYawPitchRoll(Engine::Radians(90), 0, 0);
    // Yaw alone turns about y: +x goes to −z.
    DebrisExpectNear(Engine::Rotate({1, 0, 0}, q), {0, 0, -1});
    const Quaternion mixed = Quaternion::CreateFromYawPitchRoll(Engine::Radians(30), Engine::Radians(50), Engine::Radians(70));
    const Quaternion product = Quaternion::CreateFromAxisAngle(Vector3::UnitY(), Engine::Radians(30)) *
                               Quaternion::CreateFromAxisAngle(Vector3::UnitX(), Engine::Radians(50)) *
                               Quaternion::CreateFromAxisAngle(Vector3::UnitZ(), Engine::Radians(70));
    DebrisExpectNear(Engine::Rotate({1, 2, 3}, mixed), Engine::Rotate({1, 2, 3}, product));

    // RandomSpin draws yaw, pitch, roll in that order: a scale that makes the first draw 90°.
    Yard y;
    // The copy repeats the generator's next draws. Each draw is centred on 0 by subtracting 16384,
    // then times the scale in degrees, so s = 90 / d1 makes the yaw exactly 90°.
    Engine::Random copy = y.random;
    const auto d1 = static_cast<float>(copy.Next(32768) - 16384);
    const auto d2 = static_cast<float>(copy.Next(32768) - 16384);
    const auto d3 = static_cast<float>(copy.Next(32768) - 16384);
    const float s = 90.0f / d1;
    const Quaternion spin = y.debris.RandomSpin(s);
    const Quaternion expected = Quaternion::CreateFromAxisAngle(Vector3::UnitY(), Engine::Radians(90)) *
                                Quaternion::CreateFromAxisAngle(Vector3::UnitX(), Engine::Radians(d2 * s)) *
                                Quaternion::CreateFromAxisAngle(Vector3::UnitZ(), Engine::Radians(d3 * s));
    DebrisExpectNear(Engine::Rotate({1, 2, 3}, spin), Engine::Rotate({1, 2, 3}, expected), 1e-4f);

    // Rotation x Spin: the spin first, then the rotation so far.
    y.debris.Spark("A", {0, 0, 50}, 1, 1, 1, 1, 0, Debris::Launch::Stay);
    Debris::Piece& p = *y.debris.Pieces[0];
    // Spin about x takes (0, 1, 0) to (0, 0, 1), and the rotation about z then leaves it, which is
    // only true if the spin is applied first.
    p.Rotation = Quaternion::CreateFromAxisAngle(Vector3::UnitZ(), Engine::Radians(90));
    p.Spin = Quaternion::CreateFromAxisAngle(Vector3::UnitX(), Engine::Radians(90));
    y.debris.Update(1);
    DebrisExpectNear(Engine::Rotate({0, 1, 0}, p.Rotation), {0, 0, 1});
    EXPECT_NEAR(p.Rotation.Length(), 1.0f, 1e-6f);
    // The rotation before the update is kept as the previous one.
    EXPECT_EQ(p.PreviousRotation, Quaternion::CreateFromAxisAngle(Vector3::UnitZ(), Engine::Radians(90)));
}

// Bit 2 of HiddenParts hides part "C", so two pieces. Roll 90 about x takes (x, 1, 0) to (x, 0,
// 1); yaw 90 about z then takes it to (0, x, 1).
TEST(Debris, BreakUpMakesAPieceOfEachVisiblePartTurnedByRollThenYaw) {
    Yard y;
    const std::shared_ptr<const Formats::Model> model = ThreeParts();
    std::unique_ptr<QelObject> o = Object(model);
    o->Position = {10, 20, 30};
    o->PreviousPosition = {10, 19, 30};
    o->Roll = 90;
    o->Yaw = 90;
    o->HiddenParts = 1 << 2;
    y.debris.BreakUp(*o, model);
    ASSERT_EQ(y.debris.Pieces.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Debris::Piece& p = *y.debris.Pieces[i];
        EXPECT_EQ(p.Names.get(), &model->Materials);
        EXPECT_EQ(p.Materials, std::vector<std::int32_t>{static_cast<std::int32_t>(i % 2)});
        ASSERT_EQ(p.Vertices.size(), 3u);
        ASSERT_EQ(p.Uvs.size(), 3u);
        // Both pieces start 2 above the object, not at each triangle's centre, with their corners
        // relative to that point.
        EXPECT_EQ(p.Position, Vector3(10, 20, 32));
        EXPECT_EQ(p.Arena, "A");
        // Roll 90 about x takes y to z, then yaw 90 about z leaves it; x goes to y.
        const auto x = static_cast<float>(i);
        DebrisExpectNear(p.Vertices[0], {0, x, 0});
        DebrisExpectNear(p.Vertices[1], {0, x + 1, 0});
        DebrisExpectNear(p.Vertices[2], {0, x, 1});
        EXPECT_GE(p.Life, 60);
    }
    // The object's last movement is added to the launch: with the same draws and no
    // movement every piece is 1 slower along y.
    Yard still;
    std::unique_ptr<QelObject> s = Object(model);
    s->Position = s->PreviousPosition = {10, 20, 30};
    s->HiddenParts = 1 << 2;
    still.debris.BreakUp(*s, model);
    ASSERT_EQ(still.debris.Pieces.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        DebrisExpectNear(y.debris.Pieces[i]->Velocity - still.debris.Pieces[i]->Velocity, {0, 1, 0});
}

TEST(Debris, BreakUpLeavesOutTrianglesWithCornersOutsideTheirPart) {
    auto m = std::make_shared<Formats::Model>(*ThreeParts());
    Formats::Model::Part& part = m->Parts[0];
    // Triangles 1 and 2 have a corner out of range (99 and −1) and are dropped; triangles 0 and 3
    // keep their materials, 0 and 0. Coordinate 9 is corner 0 of triangle 3, so it becomes the
    // piece's fourth.
    part.Indices = {0, 1, 2, 0, 1, 99, -1, 1, 2, 2, 1, 0};
    part.Materials = {0, 1, 1, 0};
    part.Uvs.resize(12);
    part.Uvs[9] = {0.5f, 0.5f};
    m->Parts.resize(1);
    Yard y;
    std::unique_ptr<QelObject> o = Object(m);
    y.debris.BreakUp(*o, m);
    ASSERT_EQ(y.debris.Pieces.size(), 1u);
    const Debris::Piece& p = *y.debris.Pieces[0];
    EXPECT_EQ(p.Materials, (std::vector<std::int32_t>{0, 0}));
    ASSERT_EQ(p.Vertices.size(), 6u);
    ASSERT_EQ(p.Uvs.size(), 6u);
    EXPECT_EQ(p.Uvs[3], Vector2(0.5f, 0.5f));
    DebrisExpectNear(p.Vertices[3], {0, 1, 0});

    // A part with fewer corner indices or coordinates than triangles reads none past them.
    part.Indices.resize(4);
    part.Uvs.clear();
    Yard short_;
    short_.debris.BreakUp(*o, m);
    ASSERT_EQ(short_.debris.Pieces.size(), 1u);
    EXPECT_EQ(short_.debris.Pieces[0]->Vertices.size(), 3u);
    EXPECT_EQ(short_.debris.Pieces[0]->Uvs.size(), 3u);
}

TEST(Debris, ShatteringSparksBreakUpsAndUpdatesAllocateNothingOnceThePoolExists) {
    Yard y;
    y.Add({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    const std::shared_ptr<const Formats::Model> model = ThreeParts();
    std::unique_ptr<QelObject> o = Object(model);
    o->Position = o->PreviousPosition = {0, 0, 20};
    // The first update sizes nothing the next ones need; warm up anyway.
    y.debris.Update(1);
    Engine::Diagnostics::AllocationCounter counter;
    y.debris.Shatter("A", 1, 2, 13, 1, {0, 0, 0}, {});
    y.debris.Spark("A", {0, 0, 5}, 50, 2, 1, 1, 1, Debris::Launch::Fly);
    y.debris.BreakUp(*o, model);
    for (int tick = 0; tick < 200; ++tick) y.debris.Update(1);
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_TRUE(y.debris.Pieces.empty());
}

TEST(Debris, TheRuntimeBreaksObjectsIntoTheirDModelOrSparks) {
    Tests::ObjectLevel o;
    o.AddModel("BODY", Tests::ObjectLevel::TwoParts());
    Formats::Model parts = Tests::ObjectLevel::TwoParts();
    parts.Materials = {"SKIN"};
    const auto broken = o.AddModel("BODYD", parts);
    o.AddModel("BOX", Formats::Model{});
    Game::Scripts::ScriptRuntime& r = o.Start();
    // BODY has a BODYD model, so its break-up uses BODYD's parts and names.
    QelObject& body = o.Add("ROOM1", {5, 5, 0}, r.Program.Models.at("BODY"));
    r.BreakUp(body);
    ASSERT_EQ(r.Debris.Pieces.size(), 2u);
    for (const auto& p : r.Debris.Pieces) {
        EXPECT_EQ(p->Names.get(), &broken->Materials);
        EXPECT_EQ(p->Vertices.size(), 3u);
        EXPECT_EQ(p->Arena, "ROOM1");
    }

    // BOX has no parts of its own and breaks into 16 sparks with base 48 and range 16 instead.
    QelObject& box = o.Add("ROOM1", {5, 5, 0}, r.Program.Models.at("BOX"));
    r.BreakUp(box);
    ASSERT_EQ(r.Debris.Pieces.size(), 2u + 16u);
    for (std::size_t i = 2; i < r.Debris.Pieces.size(); ++i) {
        EXPECT_EQ(r.Debris.Pieces[i]->ColourBase, 48);
        EXPECT_EQ(r.Debris.Pieces[i]->ColourRange, 16);
        EXPECT_EQ(r.Debris.Pieces[i]->Names, nullptr);
    }

    // The runtime lends the debris its fans and its trails.
    ASSERT_TRUE(r.Debris.FanLift);
    ASSERT_TRUE(r.Debris.Trail);
    // There is no fan at this point, so the lift is NaN.
    EXPECT_TRUE(std::isnan(r.Debris.FanLift("ROOM1", {5, 5, 0}, 0, 1.0f / 30)));
    r.Debris.Trail("ROOM1", {5, 5, 5});
    // A trail adds one effect only if the arena has TRAIL frames.
    EXPECT_EQ(r.Effects.Live.size(), r.TextureFrames("ROOM1", "TRAIL") > 0 ? 1u : 0u);
}
