#include <gtest/gtest.h>

#include <cmath>

#include "formats/Arena.h"
#include "game/world/level/ArenaShape.h"

using namespace Qel;
using Engine::Vector3;
namespace Shape = Game::Level::ArenaShape;

namespace {

// Appends a triangle; the game winds a face clockwise as seen from the side it faces.
void Add(Formats::Arena& a, Vector3 p0, Vector3 p1, Vector3 p2, std::uint32_t flags = 0) {
    const auto base = static_cast<std::int32_t>(a.Vertices.size());
    a.Vertices.insert(a.Vertices.end(), {p0, p1, p2});
    a.Indices.insert(a.Indices.end(), {base, base + 1, base + 2});
    a.Materials.push_back(0);
    a.TriangleFlags.push_back(flags);
}

// A right triangle of legs s facing up (+z) at height z, and one facing down.
void AddFloor(Formats::Arena& a, float s, float z = 0, std::uint32_t flags = 0) {
    Add(a, {0, 0, z}, {0, s, z}, {s, s, z}, flags);
}
void AddCeiling(Formats::Arena& a, float s, float z = 10) {
    Add(a, {0, 0, z}, {s, s, z}, {0, s, z});
}
// Facing +x.
void ArenaShapeWall(Formats::Arena& a, float s) {
    Add(a, {0, 0, 0}, {0, s, s}, {0, s, 0});
}

} // namespace

TEST(ArenaShape, FaceGivesHalfTheCrossProductAndTheNegatedNormal) {
    Formats::Arena a;
    AddFloor(a, 4);
    AddCeiling(a, 2);
    ArenaShapeWall(a, 3);
    Add(a, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}); // no area

    EXPECT_EQ(Shape::Face(a, 0), (Shape::Facet{8, {0, 0, 1}}));
    EXPECT_EQ(Shape::Face(a, 1), (Shape::Facet{2, {0, 0, -1}}));
    EXPECT_EQ(Shape::Face(a, 2), (Shape::Facet{4.5f, {1, 0, 0}}));
    EXPECT_EQ(Shape::Face(a, 3), std::nullopt);
}

TEST(ArenaShape, HiddenTrianglesCountOnlyWithoutAMask) {
    Formats::Arena a;
    AddFloor(a, 2, 0, 0x2);
    AddFloor(a, 2, 0, 0x4);
    EXPECT_TRUE(Shape::Face(a, 0).has_value()) << "mask 0 counts every triangle";
    a.HiddenMask = 0x2;
    EXPECT_EQ(Shape::Face(a, 0), std::nullopt);
    EXPECT_TRUE(Shape::Face(a, 1).has_value());
    EXPECT_FLOAT_EQ(Shape::MeanUp(a), 1.0f);
}

TEST(ArenaShape, CoveredWhenTheDownwardAreaIsAtLeastHalfTheUpward) {
    struct Case {
        int Floors, Ceilings; // floors of area 8, ceilings of area 2
        bool Covered;
    };
    const Case cases[] = {{1, 2, true}, {1, 1, false}, {1, 0, false},
                          {0, 1, true}, {0, 0, false}, {2, 8, true}};
    for (const Case& c : cases) {
        Formats::Arena a;
        for (int i = 0; i < c.Floors; ++i)
            AddFloor(a, 4);
        for (int i = 0; i < c.Ceilings; ++i)
            AddCeiling(a, 2);
        ArenaShapeWall(a, 10); // sideways faces take no part
        EXPECT_EQ(Shape::CoverOf(a), c.Covered) << c.Floors << " floors, " << c.Ceilings << " ceilings";
    }
}

TEST(ArenaShape, MeansAreWeightedByArea) {
    Formats::Arena empty;
    EXPECT_EQ(Shape::MeanUp(empty), 0.0f);
    EXPECT_EQ(Shape::MeanFacing(empty, {0, 0, -1}), 0.0f);

    Formats::Arena a;
    AddFloor(a, 4);   // area 8, up
    AddCeiling(a, 2); // area 2, down
    ArenaShapeWall(a, 4);    // area 8, +x
    EXPECT_FLOAT_EQ(Shape::MeanUp(a), (8.0f - 2.0f) / 18.0f);

    // Light travelling straight down lights the floor only; the ceiling's negative share is
    // clamped to 0.
    EXPECT_FLOAT_EQ(Shape::MeanFacing(a, {0, 0, -5}), 8.0f / 18.0f);
    // Light travelling up lights the ceiling only.
    EXPECT_FLOAT_EQ(Shape::MeanFacing(a, {0, 0, 1}), 2.0f / 18.0f);
    // Light from +x and above at 45 degrees: floor and wall at cos 45, the ceiling not.
    EXPECT_FLOAT_EQ(Shape::MeanFacing(a, {-1, 0, -1}), 16.0f * std::sqrt(0.5f) / 18.0f);
}
