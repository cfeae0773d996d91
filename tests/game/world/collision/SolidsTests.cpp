#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "formats/Model.h"
#include "game/world/collision/Solids.h"
#include "game/world/objects/QelObject.h"

using Qel::Engine::Vector3;
using Qel::Formats::Box;
using Qel::Game::Collision::Solid;
using Qel::Game::Collision::Solids::Entering;
using Qel::Game::Collision::Solids::Footing;
using Qel::Game::Objects::QelObject;
namespace Solids = Qel::Game::Collision::Solids;

namespace {

constexpr float SolidsEps = 1e-4f;

void ExpectNearSolids(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.X, expected.X, SolidsEps) << "x";
    EXPECT_NEAR(actual.Y, expected.Y, SolidsEps) << "y";
    EXPECT_NEAR(actual.Z, expected.Z, SolidsEps) << "z";
}

// A one-part model whose part is a flat square of side 4 at height z, centred on the origin.
std::shared_ptr<Qel::Formats::Model> Slab(float z) {
    auto m = std::make_shared<Qel::Formats::Model>();
    m->Name = "SLAB";
    Qel::Formats::Model::Part p;
    p.Name = "TOP";
    p.Vertices = Qel::Formats::ShareVertices({{-2, -2, z}, {2, -2, z}, {2, 2, z}, {-2, 2, z}});
    p.Indices = {0, 1, 2, 0, 2, 3};
    p.Materials = {0, 0};
    m->Parts.push_back(std::move(p));
    return m;
}

} // namespace

TEST(Solids, EntryFindsTheFractionAndAxisOfTheFaceEntered) {
    struct Case {
        Vector3 A, B;
        std::optional<Entering> Expected;
    };
    const Vector3 lo{2, 2, 0}, hi{4, 4, 0};
    const Case cases[] = {
        {{0, 3, 0}, {10, 3, 0}, Entering{0.2f, 0}}, // through the west face
        {{3, 10, 0}, {3, 0, 0}, Entering{0.6f, 1}}, // through the north face
        {{1, 0, 0}, {5, 4, 0}, Entering{0.5f, 1}},  // the later of the two slab entries
        {{0, 0, 0}, {4, 8, 0}, std::nullopt},       // through the corner only
        {{0, 5, 0}, {10, 5, 0}, std::nullopt},      // parallel, outside the y slab
        {{0, 4, 0}, {10, 4, 0}, std::nullopt},      // parallel along the border: not strictly inside
        {{0, 3, 0}, {1, 3, 0}, std::nullopt},       // stops short
        {{5, 3, 0}, {10, 3, 0}, std::nullopt},      // moving away
        {{2, 3, 0}, {10, 3, 0}, Entering{0.0f, 0}}, // starting on the face
        {{0, 0, 0}, {10, 0, 5}, std::nullopt},      // passes below the corner in y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Qel::Formats::VectorText(c.A) + " -> " + Qel::Formats::VectorText(c.B));
        auto e = Solids::Entry(c.A, c.B, lo, hi);
        ASSERT_EQ(e.has_value(), c.Expected.has_value());
        if (!e) continue;
        EXPECT_NEAR(e->Fraction, c.Expected->Fraction, SolidsEps);
        EXPECT_EQ(e->Axis, c.Expected->Axis);
    }
}

TEST(Solids, WalkStopsShortOfTheGrownFaceAndKeepsTheSidewaysMove) {
    const Vector3 half{0.5f, 0.5f, 1};
    for (Footing footing : {Footing::Wall, Footing::Platform}) {
        std::vector<Solid> solids{{Box{{6, -1, 0}, {8, 1, 2}}, nullptr, footing, 0}};
        auto v = Solids::Walk({0, 0, 1}, {10, 0.5f, 1.5f}, half, solids);
        ASSERT_TRUE(v.has_value());
        ExpectNearSolids(*v, {5.49f, 0.5f, 1.5f});
    }
    // Moving west into the east face.
    std::vector<Solid> solids{{Box{{-8, -1, 0}, {-6, 1, 2}}, nullptr, Footing::Wall, 0}};
    auto v = Solids::Walk({0, 0, 1}, {-10, 0, 1}, half, solids);
    ASSERT_TRUE(v.has_value());
    ExpectNearSolids(*v, {-5.49f, 0, 1});
}

TEST(Solids, WalkSkipsFloorsBoxesOutOfHeightAndBoxesItStartsIn) {
    const Vector3 half{0.5f, 0.5f, 1};
    const Vector3 start{0, 0, 1};
    const Vector3 end{10, 0, 1};
    struct Case {
        Solid S;
        bool Blocks;
    };
    const Case cases[] = {
        {{Box{{6, -1, 0}, {8, 1, 2}}, nullptr, Footing::Floor, 0}, false},
        // Its bottom lies above the box's reach (start z + half z)...
        {{Box{{6, -1, 2.01f}, {8, 1, 4}}, nullptr, Footing::Wall, 0}, false},
        // ... and just within it.
        {{Box{{6, -1, 2}, {8, 1, 4}}, nullptr, Footing::Wall, 0}, true},
        {{Box{{6, -1, -3}, {8, 1, -0.01f}}, nullptr, Footing::Wall, 0}, false},
        // The start lies inside the grown box: the box moves out freely.
        {{Box{{-1, -1, 0}, {1, 1, 2}}, nullptr, Footing::Wall, 0}, false},
        // On the grown box's face is not inside.
        {{Box{{0.5f, -1, 0}, {2, 1, 2}}, nullptr, Footing::Wall, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.S.ToString());
        EXPECT_EQ(Solids::Walk(start, end, half, std::span<const Solid>(&c.S, 1)).has_value(), c.Blocks);
    }
    EXPECT_FALSE(Solids::Walk(start, end, half, {}).has_value());
}

TEST(Solids, LaterSolidsAreWalkedTowardThePointFoundSoFar) {
    const Vector3 half{0.5f, 0.5f, 1};
    std::vector<Solid> solids{
        {Box{{6, -1, 0}, {8, 1, 2}}, nullptr, Footing::Wall, 0},
        {Box{{3, -1, 0}, {4, 1, 2}}, nullptr, Footing::Wall, 1},
    };
    auto v = Solids::Walk({0, 0, 1}, {10, 2, 1}, half, solids);
    ASSERT_TRUE(v.has_value());
    // The first box gives (5.49, 2, 1); the nearer second one is met on the way there, and
    // there the point keeps its own coordinates along that way.
    ExpectNearSolids(*v, {2.49f, 2 * 2.5f / 5.49f, 1});
}

TEST(Solids, PlatformTakesTheHighestSurfaceUnderThePoint) {
    QelObject slab;
    slab.Model = Slab(0.7f);
    slab.Position = {10, 10, 0};
    QelObject crate;
    const Vector3 at{10, 10, 1.5f};

    struct Case {
        const char* Name;
        std::vector<Solid> Solids;
        std::optional<Solids::Support> Expected;
    };
    const Box around{{8, 8, 0}, {12, 12, 1}};
    const Case cases[] = {
        {"box top", {{around, &crate, Footing::Platform, 0}}, Solids::Support{&crate, 1}},
        {"no owner", {{around, nullptr, Footing::Platform, 0}}, Solids::Support{nullptr, 1}},
        {"walls never count", {{around, &crate, Footing::Wall, 0}}, std::nullopt},
        // An owner with a model answers through its surface, not its box.
        {"surface", {{around, &slab, Footing::Floor, 0}}, Solids::Support{&slab, 0.7f}},
        {"surface part missing", {{around, &slab, Footing::Floor, 5}}, std::nullopt},
        {"highest wins",
         {{around, &slab, Footing::Floor, 0}, {around, &crate, Footing::Platform, 0}},
         Solids::Support{&crate, 1}},
        {"first of equal heights",
         {{around, nullptr, Footing::Platform, 0}, {around, &crate, Footing::Platform, 0}},
         Solids::Support{nullptr, 1}},
        {"beside the point", {{Box{{11, 8, 0}, {12, 12, 1}}, &crate, Footing::Platform, 0}}, std::nullopt},
        // The top of a box more than 3 above the point is out of reach.
        {"too high", {{Box{{8, 8, 0}, {12, 12, 4.6f}}, &crate, Footing::Platform, 0}}, std::nullopt},
        {"just reachable",
         {{Box{{8, 8, 0}, {12, 12, 4.5f}}, &crate, Footing::Platform, 0}},
         Solids::Support{&crate, 4.5f}},
        // Below the lower limit (the lower of it and 3 below the point).
        {"too low", {{Box{{8, 8, -5}, {12, 12, -1.6f}}, &crate, Footing::Platform, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto s = Solids::Platform(at, 0, c.Solids);
        ASSERT_EQ(s.has_value(), c.Expected.has_value());
        if (!s) continue;
        EXPECT_EQ(s->Owner, c.Expected->Owner);
        EXPECT_NEAR(s->Height, c.Expected->Height, SolidsEps);
    }
    // A lower limit below 3 under the point reaches further down.
    std::vector<Solid> deep{{Box{{8, 8, -5}, {12, 12, -1.6f}}, &crate, Footing::Platform, 0}};
    auto s = Solids::Platform(at, -2, deep);
    ASSERT_TRUE(s.has_value());
    EXPECT_FLOAT_EQ(s->Height, -1.6f);
}

TEST(Solids, TouchingAddsEachOwnerOnceWhateverItsFooting) {
    QelObject a, b, c;
    std::vector<Solid> solids{
        {Box{{1, 0, 0}, {2, 1, 1}}, &a, Footing::Floor, 0},
        {Box{{1, 0, 0}, {2, 1, 1}}, &a, Footing::Wall, 1},
        {Box{{-3, 0, 0}, {-2, 1, 1}}, &b, Footing::Wall, 0},
        {Box{{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, &c, Footing::Platform, 0},
    };
    const Vector3 half{0.6f, 0.6f, 2.5f};
    std::vector<QelObject*> owners{&c};
    // Exactly on a's box grown by the half extents + 0.02: borders count.
    const float edge = 2.0f + (half.X + 0.02f);
    Solids::Touching({edge, 0.5f, 2}, half, solids, owners);
    EXPECT_EQ(owners, (std::vector<QelObject*>{&c, &a}));

    owners.clear();
    Solids::Touching({std::nextafter(edge, 10.0f), 0.5f, 2}, half, solids, owners);
    EXPECT_TRUE(owners.empty());
}

TEST(Solids, TouchingACrowdKeepsTheFirstSeenOrderOnceEach) {
    // Far more owners than a short list holds, each with several solids on one spot, some
    // already listed, a null owner among them, and solids out of reach that never count.
    std::vector<QelObject> crowd(64);
    std::vector<Solid> solids;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < crowd.size(); ++i) {
            const std::size_t k = (i * 37 + static_cast<std::size_t>(round) * 11) % crowd.size();
            const bool far = k % 5 == 4;
            const float x = far ? 50.0f : 0.0f;
            solids.push_back({Box{{x, 0, 0}, {x + 1, 1, 1}}, &crowd[k], Footing::Floor, round});
        }
        solids.push_back({Box{{0, 0, 0}, {1, 1, 1}}, nullptr, Footing::Wall, 0});
    }
    const auto firstSeen = [&](std::vector<QelObject*> list) {
        for (const Solid& solid : solids)
            if (solid.Box.Min.X == 0 && std::find(list.begin(), list.end(), solid.Owner) == list.end())
                list.push_back(solid.Owner);
        return list;
    };
    const std::vector<QelObject*> listed{&crowd[3], &crowd[20]};
    const std::vector<QelObject*> expected = firstSeen(listed);
    ASSERT_GT(expected.size(), 40u);

    std::vector<QelObject*> owners = listed;
    Solids::Touching({0.5f, 0.5f, 0.5f}, {0.6f, 0.6f, 2.5f}, solids, owners);
    EXPECT_EQ(owners, expected);
    // The table left from the long list holds nothing over into the next call.
    owners.clear();
    Solids::Touching({0.5f, 0.5f, 0.5f}, {0.6f, 0.6f, 2.5f}, solids, owners);
    EXPECT_EQ(owners, firstSeen({}));
}

TEST(Solids, SolidPrintsAsARecord) {
    QelObject crate;
    crate.TypeName = "CRATE";
    Solid s{Box{{1, 2, 3}, {4, 5, 6.5f}}, &crate, Footing::Platform, 2};
    EXPECT_EQ(s.ToString(), "Solid { Box = Box { Min = <1, 2, 3>, Max = <4, 5, 6.5> }, Owner = CRATE, "
                            "Footing = Platform, Part = 2 }");
    s.Owner = nullptr;
    s.Footing = Footing::Wall;
    EXPECT_EQ(
        s.ToString(),
        "Solid { Box = Box { Min = <1, 2, 3>, Max = <4, 5, 6.5> }, Owner = null, Footing = Wall, Part = 2 }");
}
