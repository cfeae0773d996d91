#include <gtest/gtest.h>

#include <vector>

#include "game/tools/mods/ModelSwap.h"

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector3;
using Qel::Game::Mods::ModelSwap;
using Qel::Game::Mods::PartFit;

namespace {

// A box off the origin, with its 12 triangles.
const Qel::Formats::SharedVertices Box = Qel::Formats::ShareVertices({{1, 2, 3}, {3, 2, 3}, {3, 5, 3}, {1, 5, 3},
                                          {1, 2, 4}, {3, 2, 4}, {3, 5, 4}, {1, 5, 4}});
const std::vector<Vector3>& BoxVertices = *Box;
const std::vector<std::int32_t> BoxTriangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};

void ExpectMatrixNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance = 1e-4f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

std::vector<Vector3> Moved(const std::vector<Vector3>& vertices, const Matrix4x4& m) {
    std::vector<Vector3> out;
    for (Vector3 v : vertices) out.push_back(Qel::Engine::Transform(v, m));
    return out;
}

} // namespace

TEST(PartFit, RestArrayGivesTheIdentityAndACopyNearlySo) {
    PartFit fit(Box, BoxTriangles);
    ASSERT_TRUE(fit.Valid);
    EXPECT_EQ(fit.RestPoints.size(), 8u + 12u);
    EXPECT_EQ(fit.Fit(BoxVertices), Matrix4x4::Identity());
    std::vector<Vector3> copy = BoxVertices;
    ExpectMatrixNear(fit.Fit(copy), Matrix4x4::Identity());
    // A pose of another length cannot be fitted.
    copy.pop_back();
    EXPECT_EQ(fit.Fit(copy), Matrix4x4::Identity());
}

TEST(PartFit, FitsTranslationsAndRotations) {
    PartFit fit(Box, BoxTriangles);
    ExpectMatrixNear(fit.Fit(Moved(BoxVertices, Matrix4x4::CreateTranslation(1, 2, 3))),
                     Matrix4x4::CreateTranslation(1, 2, 3));
    Matrix4x4 quarter(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); // 90 degrees about z
    ExpectMatrixNear(fit.Fit(Moved(BoxVertices, quarter)), quarter);
    Matrix4x4 both = Matrix4x4::CreateScale(2) * quarter * Matrix4x4::CreateTranslation(-4, 0, 7);
    std::vector<Vector3> posed = Moved(BoxVertices, both);
    Matrix4x4 m = fit.Fit(posed);
    for (std::size_t i = 0; i < posed.size(); ++i) {
        Vector3 p = Qel::Engine::Transform(BoxVertices[i], m);
        EXPECT_NEAR(p.X, posed[i].X, 1e-3f);
        EXPECT_NEAR(p.Y, posed[i].Y, 1e-3f);
        EXPECT_NEAR(p.Z, posed[i].Z, 1e-3f);
    }
}

TEST(PartFit, FlatPartWithoutTrianglesOnlyTranslates) {
    auto flat = Qel::Formats::ShareVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    PartFit fit(flat, {});
    EXPECT_FALSE(fit.Valid);
    ExpectMatrixNear(fit.Fit(Moved(*flat, Matrix4x4::CreateScale(3) * Matrix4x4::CreateTranslation(0, 0, 5))),
                     Matrix4x4::CreateTranslation(1, 1, 5));
}

TEST(PartFit, TrianglesOutsideTheVerticesAddNoPoint) {
    std::vector<std::int32_t> triangles = BoxTriangles;
    triangles.insert(triangles.end(), {0, 1, 8, -1, 0, 1});
    PartFit fit(Box, triangles);
    EXPECT_EQ(fit.RestPoints.size(), 8u + 12u);
    ExpectMatrixNear(fit.Fit(Moved(BoxVertices, Matrix4x4::CreateTranslation(0, 0, 1))),
                     Matrix4x4::CreateTranslation(0, 0, 1));
}

TEST(ModelSwap, PoseFitsReplacedVisiblePartsOnly) {
    ModelSwap swap;
    Matrix4x4 zero = Matrix4x4::Identity() * 0.0f;
    for (int i = 0; i < 5; ++i) {
        swap.Meshes.push_back(i == 1 ? std::nullopt : std::optional<ModelSwap::Mesh>(ModelSwap::Mesh{}));
        swap.Fits.emplace_back(Box, BoxTriangles);
        swap.Poses.push_back(zero);
    }
    auto moved = Qel::Formats::ShareVertices(Moved(BoxVertices, Matrix4x4::CreateTranslation(0, 0, 2)));
    Qel::Formats::Pose pose = {moved, moved, Box, moved, moved};

    swap.Pose(pose, 1 << 3);
    ExpectMatrixNear(swap.Poses[0], Matrix4x4::CreateTranslation(0, 0, 2));
    EXPECT_EQ(swap.Poses[1], zero);                   // not replaced
    EXPECT_EQ(swap.Poses[2], Matrix4x4::Identity());  // unposed: its own rest array
    EXPECT_EQ(swap.Poses[3], zero);                   // hidden: keeps its earlier matrix
    ExpectMatrixNear(swap.Poses[4], Matrix4x4::CreateTranslation(0, 0, 2));

    // Bit (index mod 32): a mask with bit 4 hides part 4 only, and part 3 is fitted now.
    swap.Pose(pose, 1 << 4);
    ExpectMatrixNear(swap.Poses[3], Matrix4x4::CreateTranslation(0, 0, 2));
}
