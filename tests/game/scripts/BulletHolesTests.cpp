// The nearest triangle of a part with the point's weights, and the copy of a hole image into
// a texture.
#include "game/scripts/BulletHoles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Model.h"
#include "formats/Texture.h"

using namespace Qel;
using Engine::Vector2;
using Engine::Vector3;
using Formats::Model;
using Formats::Texture;
using Game::Scripts::BulletHoles;

namespace {

using Weights = std::array<float, 3>;

Texture Filled(std::int32_t width, std::int32_t height, std::uint8_t index) {
    Texture t;
    t.Width = width;
    t.Height = height;
    t.Pixels.assign(static_cast<std::size_t>(width * height), index);
    return t;
}

std::uint8_t BulletHolesAt(const Texture& t, std::int32_t x, std::int32_t y) {
    return t.Pixels[static_cast<std::size_t>(y * t.Width + x)];
}

// A part of the triangles given as corner indices, all of material 0.
Model::Part PartOf(std::vector<Vector3> vertices, std::vector<std::int32_t> indices) {
    Model::Part part;
    part.Vertices = Formats::ShareVertices(std::move(vertices));
    part.Materials.assign(indices.size() / 3, 0);
    part.Indices = std::move(indices);
    return part;
}

void ExpectWeights(const Weights& got, const Weights& want, const std::string& what) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << " weight " << i;
}

} // namespace

TEST(BulletHoles, WeightsArePulledOntoTheTriangleAndSumToOne) {
    const Vector3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    struct Case {
        const char* name;
        Vector3 p;
        Weights want;
    };
    const Case cases[] = {
        {"inside", {1, 2, 0}, {0.25f, 0.25f, 0.5f}},
        {"a corner", {4, 0, 0}, {0, 1, 0}},
        {"on an edge", {2, 2, 0}, {0, 0.5f, 0.5f}},
        {"far beyond the long edge", {10, 10, 0}, {0, 0.5f, 0.5f}},
        {"beyond one edge", {-5, 1, 0}, {0.8f, 0, 0.2f}},
        {"beyond the corner b", {20, -20, 0}, {0.5f, 0.5f, 0}},
        {"above the plane", {1, 2, 7}, {0.25f, 0.25f, 0.5f}},
    };
    for (const Case& k : cases) {
        const Weights w = BulletHoles::Weights(k.p, a, b, c);
        ExpectWeights(w, k.want, k.name);
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f) << k.name;
    }
}

TEST(BulletHoles, NearestChoosesTheClosestTriangleTheFilterLetsThrough) {
    // Two squares' halves in the plane z = 0 and a lid at z = 10 above the first.
    const std::vector<Vector3> vertices{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}, {0, 0, 10}, {4, 0, 10}, {0, 4, 10}};
    Model::Part part = PartOf(vertices, {0, 1, 2, /**/ 1, 3, 2, /**/ 4, 5, 6});
    part.Materials = {0, 1, 2};

    // A point on the second triangle gives it with its exact weights (b, d, c of the square).
    auto face = BulletHoles::Nearest(part, vertices, {3, 2, 0}, nullptr);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Triangle, 1);
    ExpectWeights(face->Barycentric, {0.5f, 0.25f, 0.25f}, "on the second");

    // Just below the lid: the lid, not the floor; refused, the floor below.
    face = BulletHoles::Nearest(part, vertices, {1, 1, 9}, nullptr);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Triangle, 2);
    face = BulletHoles::Nearest(part, vertices, {1, 1, 9}, [](std::int32_t m) { return m != 2; });
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Triangle, 0);
    ExpectWeights(face->Barycentric, {0.5f, 0.25f, 0.25f}, "the floor");

    // Every triangle refused: no face.
    EXPECT_FALSE(BulletHoles::Nearest(part, vertices, {1, 1, 0}, [](std::int32_t) { return false; }));
    // An empty part has none either.
    EXPECT_FALSE(BulletHoles::Nearest(Model::Part{}, {}, {1, 1, 0}, nullptr));
}

TEST(BulletHoles, NearestSkipsDegenerateTrianglesAndCornersOutsideTheVertices) {
    const std::vector<Vector3> vertices{{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {0, 4, 5}, {4, 4, 5}, {0, 8, 5}};
    // The point lies on the flat triangle's line; the real triangle is 5 away.
    const Vector3 point{2, 0, 0};
    struct Case {
        const char* name;
        std::vector<std::int32_t> indices;
        std::vector<std::int32_t> materials; // none: one material 0 per triangle
        bool found;
    };
    const Case cases[] = {
        {"a flat triangle is never chosen", {0, 1, 2, /**/ 3, 4, 5}, {}, true},
        {"a repeated corner is flat too", {0, 0, 1, /**/ 3, 4, 5}, {}, true},
        {"only flat triangles", {0, 1, 2, /**/ 1, 1, 1}, {}, false},
        {"a corner past the vertices", {0, 1, 6, /**/ 3, 4, 5}, {}, true},
        {"a negative corner", {-1, 0, 3, /**/ 3, 4, 5}, {}, true},
        {"a part whose indices run short", {3, 4, 5, /**/ 0, 3}, {0, 0}, true},
        {"only bad corners", {0, 1, 99, /**/ 3, -4, 5}, {}, false},
    };
    for (const Case& c : cases) {
        Model::Part part = PartOf(vertices, c.indices);
        if (!c.materials.empty()) part.Materials = c.materials;
        const auto face = BulletHoles::Nearest(part, vertices, point, nullptr);
        ASSERT_EQ(face.has_value(), c.found) << c.name;
        if (!c.found) continue;
        // The good triangle is the only one left.
        const std::int32_t good = c.indices[0] == 3 ? 0 : 1;
        EXPECT_EQ(face->Triangle, good) << c.name;
    }
}

TEST(BulletHoles, ANearlyFlatTriangleNeverWinsWithANanScore) {
    // The first triangle is so thin that its weights are not numbers; the second is chosen.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<Vector3> vertices{{0, 0, 0}, {1e30f, 0, 0}, {1e30f, tiny, 0}, {0, 0, 5}, {4, 0, 5}, {0, 4, 5}};
    const Model::Part part = PartOf(vertices, {0, 1, 2, /**/ 3, 4, 5});
    const auto face = BulletHoles::Nearest(part, vertices, {1, 0, 0}, nullptr);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Triangle, 1);
}

TEST(BulletHoles, AStampedHoleIsCentredOnItsTexelAndWrapsAroundTheEdges) {
    Texture hole = Filled(16, 16, 0);
    for (std::size_t i = 0; i < hole.Pixels.size(); ++i) hole.Pixels[i] = static_cast<std::uint8_t>(1 + i % 250);
    Texture target = Filled(64, 64, 255);
    BulletHoles::Stamp(target, {0.5f, 0.5f}, hole);
    // The texel rounds to (1, 1): the top-left corner goes to (-7, -7), that is (57, 57).
    EXPECT_EQ(BulletHolesAt(target, 57, 57), BulletHolesAt(hole, 0, 0));
    EXPECT_EQ(BulletHolesAt(target, 63, 63), BulletHolesAt(hole, 6, 6));
    EXPECT_EQ(BulletHolesAt(target, 0, 0), BulletHolesAt(hole, 7, 7));
    EXPECT_EQ(BulletHolesAt(target, 8, 8), BulletHolesAt(hole, 15, 15));
    EXPECT_EQ(BulletHolesAt(target, 0, 57), BulletHolesAt(hole, 7, 0));
    EXPECT_EQ(BulletHolesAt(target, 9, 9), 255);
    EXPECT_EQ(BulletHolesAt(target, 56, 56), 255);
    EXPECT_EQ(BulletHolesAt(target, 30, 0), 255);
}

TEST(BulletHoles, TexelPositionsRoundHalfAwayFromZeroAndSaturate) {
    const Texture dot = Filled(1, 1, 7);
    struct Case {
        Vector2 texel;
        std::int32_t x, y; // where the dot lands on 8 x 8
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{-0.5f, 0}, 7, 0},   // -1
        {{0.49f, 0.5f}, 0, 1}, {{2.5f, -1.5f}, 3, 6}, {{8, 17.4f}, 0, 1}, {{-9, -16}, 7, 0},
        {{nan, 3}, 0, 3},      // NaN counts as 0
        {{inf, -inf}, 7, 0},   // the largest and smallest 32-bit integers
        {{1e20f, 3}, 7, 3},
    };
    for (const Case& c : cases) {
        Texture target = Filled(8, 8, 0);
        BulletHoles::Stamp(target, c.texel, dot);
        const std::string name = std::to_string(c.texel.X) + ", " + std::to_string(c.texel.Y);
        EXPECT_EQ(BulletHolesAt(target, c.x, c.y), 7) << name;
        Texture expected = Filled(8, 8, 0);
        expected.Pixels[static_cast<std::size_t>(c.y * 8 + c.x)] = 7;
        EXPECT_EQ(target.Pixels, expected.Pixels) << name << ": one texel";
    }
}

TEST(BulletHoles, TransparentTexelsAndEmptyImagesChangeNothing) {
    // A checker hole of 0 and 9 over a target of 3: the zeros leave the 3.
    Texture hole = Filled(4, 4, 0);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            if ((x + y) % 2 == 1) hole.Pixels[static_cast<std::size_t>(y * 4 + x)] = 9;
    Texture target = Filled(8, 8, 3);
    BulletHoles::Stamp(target, {4, 4}, hole);
    for (std::int32_t y = 2; y < 6; ++y)
        for (std::int32_t x = 2; x < 6; ++x)
            EXPECT_EQ(BulletHolesAt(target, x, y), (x + y) % 2 == 1 ? 9 : 3) << x << ", " << y;

    // An empty target, an empty hole and pixels shorter than their sizes: left alone.
    Texture empty;
    BulletHoles::Stamp(empty, {0, 0}, hole);
    EXPECT_TRUE(empty.Pixels.empty());
    Texture untouched = Filled(8, 8, 3);
    Texture flat = Filled(0, 4, 0);
    BulletHoles::Stamp(untouched, {1, 1}, flat);
    Texture shortHole = Filled(4, 4, 9);
    shortHole.Pixels.resize(3);
    BulletHoles::Stamp(untouched, {1, 1}, shortHole);
    EXPECT_EQ(untouched.Pixels, Filled(8, 8, 3).Pixels);
    Texture shortTarget = Filled(8, 8, 3);
    shortTarget.Pixels.resize(10);
    BulletHoles::Stamp(shortTarget, {1, 1}, hole);
    EXPECT_EQ(shortTarget.Pixels, std::vector<std::uint8_t>(10, 3));
}
