// The render value types: Material as a dictionary key, its printed form, and the mirror material.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/render/RenderTypes.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

// The two materials differ only in the sign of their zeros, and both hold NaN in Colour.X. They
// must still compare equal and hash alike, which is what lets the map below find a's entry through
// b.
TEST(Material, IsAValueKeyWithNaNEqualToItselfAndSignedZerosAlike) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Material a;
    a.Texture = 3;
    a.Palette = 4;
    a.Colour = {nan, 0.0f, 1, 1};
    a.RowShift = 0.0f;
    Material b = a;
    b.Colour = {nan, -0.0f, 1, 1};
    b.RowShift = -0.0f;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    std::unordered_map<Material, int> map;
    map[a] = 7;
    ASSERT_EQ(map.count(b), 1u);
    EXPECT_EQ(map.at(b), 7);
    // Writing through b overwrites a's entry instead of adding one, so the map keeps a single
    // element.
    map[b] = 8;
    EXPECT_EQ(map.size(), 1u);

    // Every field takes part.
    const std::function<void(Material&)> changes[] = {
        [](Material& m) { m.Texture = 9; },       [](Material& m) { m.Palette = -1; },
        [](Material& m) { m.Colour.W = 0.5f; },   [](Material& m) { m.FrameCount = 2; },
        [](Material& m) { m.Pass = Pass::Blended; }, [](Material& m) { m.RowShift = 1; },
        [](Material& m) { m.Shading = Shading::Lit; }, [](Material& m) { m.Blend = Blend::Add; },
        [](Material& m) { m.DepthLayer = 1; },
    };
    // Each lambda changes one field of a copy of a. If that field were left out of operator==, the
    // copy would compare equal to a and be found in the map.
    for (const auto& change : changes) {
        Material c = a;
        change(c);
        EXPECT_NE(c, a) << c.ToString();
        EXPECT_EQ(map.count(c), 0u) << c.ToString();
    }
}

// Mirror(2.5) sets only Pass and RowShift. The printed record shows every other field still at its
// default, so the mirror equals a default Material with those two fields set.
TEST(Material, PrintsAsARecordAndMakesMirrors) {
    Material m = Material::Mirror(2.5f);
    EXPECT_EQ(m.ToString(), "Material { Texture = -1, Palette = -1, Colour = <1, 1, 1, 1>, FrameCount = 1, "
                            "Pass = Mirror, RowShift = 2.5, Shading = Original, Blend = Alpha, DepthLayer = 0 }");
    Material want;
    want.Pass = Pass::Mirror;
    want.RowShift = 2.5f;
    EXPECT_EQ(m, want);
}

// Equality covers the World matrix and Band as well as the draw range and material. ToString nests
// the Material record and prints the matrix row by row.
TEST(DrawCommand, ComparesFieldByField) {
    DrawCommand a{2, 0, 6, Material{}, 0, Matrix4x4::Identity(), Primitive::Triangles, 0};
    DrawCommand b = a;
    EXPECT_EQ(a, b);
    b.World.M41 = 1;
    EXPECT_NE(a, b);
    b = a;
    b.Band = static_cast<int>(DepthBand::Back);
    EXPECT_NE(a, b);
    // rfind with a start position of 0 can only match at position 0, so this is a starts-with
    // check.
    EXPECT_EQ(a.ToString().rfind("DrawCommand { Mesh = 2, First = 0, Count = 6, Material = Material { ", 0), 0u);
    EXPECT_NE(a.ToString().find("World = { {M11:1 M12:0 M13:0 M14:0} "), std::string::npos) << a.ToString();
}

} // namespace
