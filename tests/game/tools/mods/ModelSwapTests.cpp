/*
 * Checks PartFit and ModelSwap. PartFit finds the matrix that carries a part's rest vertices onto
 * a posed vertex array. ModelSwap matches glTF meshes to model parts by name, ignoring case. It
 * merges their primitives into game coordinates and turns materials into surfaces with decoded,
 * premultiplied images. Of builds Meshes, Fits and Poses as parallel arrays with one entry per
 * model part. Pose then refits the matrices of the replaced, visible parts from a pose and a
 * hidden-part mask, without allocating.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/diagnostics/AllocationCounter.h"
#include "formats/Png.h"
#include "game/tools/mods/ModelSwap.h"
#include "tests/fixtures/ModModelFiles.h"
#include "tests/fixtures/NullRenderer.h"

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector3;
using Qel::Game::Mods::ModelSwap;
using Qel::Game::Mods::PartFit;

namespace {

// A box off the origin, with its 12 triangles.
const Qel::Formats::SharedVertices ModelSwapBox = Qel::Formats::ShareVertices({{1, 2, 3}, {3, 2, 3}, {3, 5, 3}, {1, 5, 3},
                                          {1, 2, 4}, {3, 2, 4}, {3, 5, 4}, {1, 5, 4}});
// Refers to the very storage inside ModelSwapBox. Passing it to Fit hands over the rest array
// itself, not an equal copy.
const std::vector<Vector3>& BoxVertices = *ModelSwapBox;
// Twelve index triples over the 8 corners. PartFit counts one rest point per vertex and one per
// triangle, giving the 20 the tests expect.
const std::vector<std::int32_t> BoxTriangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};

// Compares all 16 elements one by one, so a failure names the element that is off.
void ExpectMatrixNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance = 1e-4f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// Applies m to every vertex with Engine::Transform and keeps the input order, so vertex i still
// matches rest vertex i.
std::vector<Vector3> Moved(const std::vector<Vector3>& vertices, const Matrix4x4& m) {
    std::vector<Vector3> out;
    for (Vector3 v : vertices) out.push_back(Qel::Engine::Transform(v, m));
    return out;
}

} // namespace

TEST(PartFit, RestArrayGivesTheIdentityAndACopyNearlySo) {
    PartFit fit(ModelSwapBox, BoxTriangles);
    ASSERT_TRUE(fit.Valid);
    EXPECT_EQ(fit.RestPoints.size(), 8u + 12u);
    // The rest array itself gives exactly the identity, while an equal copy only comes close
    // within 1e-4.
    EXPECT_EQ(fit.Fit(BoxVertices), Matrix4x4::Identity());
    std::vector<Vector3> copy = BoxVertices;
    ExpectMatrixNear(fit.Fit(copy), Matrix4x4::Identity());
    // A pose of another length cannot be fitted.
    copy.pop_back();
    // A pose whose length differs from the rest array falls back to the identity.
    EXPECT_EQ(fit.Fit(copy), Matrix4x4::Identity());
}

TEST(PartFit, FitsTranslationsAndRotations) {
    PartFit fit(ModelSwapBox, BoxTriangles);
    ExpectMatrixNear(fit.Fit(Moved(BoxVertices, Matrix4x4::CreateTranslation(1, 2, 3))),
                     Matrix4x4::CreateTranslation(1, 2, 3));
    Matrix4x4 quarter(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); // 90 degrees about z
    ExpectMatrixNear(fit.Fit(Moved(BoxVertices, quarter)), quarter);
    // Scale, rotation and translation together. The fitted matrix is checked by where it sends
    // each rest vertex, within 1e-3.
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

// Four points in one plane and no triangles leave the fit invalid, so only a translation is
// fitted. After scaling by 3 and moving 5 along z, the mean of the vertices goes from (0.5, 0.5,
// 0) to (1.5, 1.5, 5). That shift of (1, 1, 5) is the expected matrix.
TEST(PartFit, FlatPartWithoutTrianglesOnlyTranslates) {
    auto flat = Qel::Formats::ShareVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    PartFit fit(flat, {});
    EXPECT_FALSE(fit.Valid);
    ExpectMatrixNear(fit.Fit(Moved(*flat, Matrix4x4::CreateScale(3) * Matrix4x4::CreateTranslation(0, 0, 5))),
                     Matrix4x4::CreateTranslation(1, 1, 5));
}

TEST(PartFit, TrianglesOutsideTheVerticesAddNoPoint) {
    std::vector<std::int32_t> triangles = BoxTriangles;
    // Index 8 lies past the 8 vertices, -1 is negative, and the trailing 0, 1 is an incomplete
    // triple. None of these adds a rest point, so the count stays 20.
    triangles.insert(triangles.end(), {0, 1, 8, -1, 0, 1});
    PartFit fit(ModelSwapBox, triangles);
    EXPECT_EQ(fit.RestPoints.size(), 8u + 12u);
    ExpectMatrixNear(fit.Fit(Moved(BoxVertices, Matrix4x4::CreateTranslation(0, 0, 1))),
                     Matrix4x4::CreateTranslation(0, 0, 1));
}

TEST(ModelSwap, PoseFitsReplacedVisiblePartsOnly) {
    ModelSwap swap;
    // Every pose starts as the zero matrix, so a part that Pose leaves alone is easy to spot.
    Matrix4x4 zero = Matrix4x4::Identity() * 0.0f;
    for (int i = 0; i < 5; ++i) {
        // Part 1 has no replacement mesh; every part gets the box fit.
        swap.Meshes.push_back(i == 1 ? std::nullopt : std::optional<ModelSwap::Mesh>(ModelSwap::Mesh{}));
        swap.Fits.emplace_back(ModelSwapBox, BoxTriangles);
        swap.Poses.push_back(zero);
    }
    auto moved = Qel::Formats::ShareVertices(Moved(BoxVertices, Matrix4x4::CreateTranslation(0, 0, 2)));
    // Part 2 is given the rest array itself; the others get one shared moved array.
    Qel::Formats::Pose pose = {moved, moved, ModelSwapBox, moved, moved};

    // Bit 3 of the mask hides part 3.
    swap.Pose(pose, 1 << 3);
    ExpectMatrixNear(swap.Poses[0], Matrix4x4::CreateTranslation(0, 0, 2));
    EXPECT_EQ(swap.Poses[1], zero);                   // not replaced
    EXPECT_EQ(swap.Poses[2], Matrix4x4::Identity());  // unposed: its own rest array
    EXPECT_EQ(swap.Poses[3], zero);                   // hidden: keeps its earlier matrix
    ExpectMatrixNear(swap.Poses[4], Matrix4x4::CreateTranslation(0, 0, 2));

    // Bit (index mod 32): a mask with bit 4 hides part 4 only, and part 3 is fitted now.
    swap.Pose(pose, 1 << 4);
    // Part 3 is visible again and now picks up the move.
    ExpectMatrixNear(swap.Poses[3], Matrix4x4::CreateTranslation(0, 0, 2));
}

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Vector4;
using Qel::Formats::Glb;
using Qel::Tests::BoxModel;
using Qel::Tests::TriangleMesh;

// Builds a scene from the given meshes and materials, both moved in.
Glb::Scene SceneOf(std::vector<Glb::Mesh> meshes, std::vector<Glb::Material> materials = {}) {
    Glb::Scene scene;
    scene.Meshes = std::move(meshes);
    scene.Materials = std::move(materials);
    return scene;
}

} // namespace

TEST(ModelSwap, MeshesReplaceThePartsOfTheirNameInPartOrder) {
    auto model = BoxModel("ROBOT", {"HEAD", "BODY", "ARM", "ARM"});
    // The model has two ARM parts. The scene names its meshes arm, ARM and Arm in different cases.
    const Glb::Scene scene = SceneOf({TriangleMesh("arm", {0}), TriangleMesh("ARM", {0, 0}), TriangleMesh("Arm"),
                                      TriangleMesh("tail")});
    std::vector<std::string> unmatched;
    const auto swap = ModelSwap::Of(scene, *model, unmatched);
    ASSERT_TRUE(swap);
    // Meshes fill matching parts in part order. The third ARM-like mesh finds no free part and is
    // reported with tail, in scene order.
    EXPECT_EQ(unmatched, (std::vector<std::string>{"Arm", "tail"}));
    ASSERT_EQ(swap->Meshes.size(), 4u);
    EXPECT_FALSE(swap->Meshes[0]);
    EXPECT_FALSE(swap->Meshes[1]);
    ASSERT_TRUE(swap->Meshes[2] && swap->Meshes[3]);
    EXPECT_EQ(*swap->Meshes[2], ModelSwap::Merge(scene.Meshes[0]));
    EXPECT_EQ(*swap->Meshes[3], ModelSwap::Merge(scene.Meshes[1]));
    ASSERT_EQ(swap->Fits.size(), 4u);
    // Fits are built for every part, replaced or not, each over that part's own rest array.
    EXPECT_EQ(swap->Fits[1].Rest, model->Parts[1].Vertices) << "fits hold the parts' own rest arrays";
    EXPECT_TRUE(swap->Fits[3].Valid);
    // Poses start as zero matrices until the first call to Pose.
    EXPECT_EQ(swap->Poses, std::vector<Matrix4x4>(4, Matrix4x4::Identity() * 0.0f));
}

TEST(ModelSwap, ASceneMatchingNoPartGivesNoSwap) {
    auto model = BoxModel("ROBOT", {"HEAD", "BODY"});
    std::vector<std::string> unmatched{"earlier"};
    // A mesh named after the model does not match when every part has its own name. Unmatched
    // names are appended after what the vector already held, and with no match Of returns nothing.
    EXPECT_FALSE(ModelSwap::Of(SceneOf({TriangleMesh("LEG"), TriangleMesh("ROBOT")}), *model, unmatched));
    EXPECT_EQ(unmatched, (std::vector<std::string>{"earlier", "LEG", "ROBOT"})) << "named parts are not the model";
    unmatched.clear();
    // An empty scene gives no swap and reports nothing.
    EXPECT_FALSE(ModelSwap::Of(SceneOf({}), *model, unmatched));
    EXPECT_TRUE(unmatched.empty());
}

TEST(ModelSwap, AnUnnamedPartGoesByTheModelsName) {
    auto model = BoxModel("GUN", {""});
    // PartName falls back to the model's name only when the part's name is empty.
    EXPECT_EQ(ModelSwap::PartName(*model, 0), "GUN");
    EXPECT_EQ(ModelSwap::PartName(*BoxModel("GUN", {"BARREL"}), 0), "BARREL");
    std::vector<std::string> unmatched;
    const auto swap = ModelSwap::Of(SceneOf({TriangleMesh("gun")}), *model, unmatched);
    ASSERT_TRUE(swap);
    EXPECT_TRUE(swap->Meshes[0]);
    EXPECT_TRUE(unmatched.empty());
}

TEST(ModelSwap, MergeJoinsThePrimitivesInGameCoordinates) {
    Glb::Mesh mesh;
    mesh.Name = "ARM";
    // Primitive fields in order: positions, texture coordinates, indices and material index.
    mesh.Primitives.push_back({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}, 1});
    mesh.Primitives.push_back(
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0.5f, 0.5f}, {1, 1}, {0, 0}, {1, 0}}, {0, 1, 2, 2, 1, 3}, -1});
    const ModelSwap::Mesh merged = ModelSwap::Merge(mesh);
    // ToQel maps (x, y, z) to (x, -z, y), so (1, 2, 3) becomes (1, -3, 2). The second primitive's
    // vertices follow on from the first's.
    EXPECT_EQ(merged.Vertices, (std::vector<Vector3>{{1, -3, 2}, {4, -6, 5}, {7, -9, 8}, {0, 0, 0}, {1, 0, 0},
                                                     {0, 0, 1}, {1, 0, 1}}));
    EXPECT_EQ(merged.Uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.5f}, {1, 1}, {0, 0}, {1, 0}}))
        << "texture coordinates as they are";
    // The second primitive's indices 0 1 2 2 1 3 are shifted by the first primitive's 3 vertices,
    // giving 3 4 5 5 4 6.
    EXPECT_EQ(merged.Triangles, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 5, 4, 6}));
    // One material entry per triangle: 1 for the first primitive's single triangle, then -1 for
    // each of the second's two.
    EXPECT_EQ(merged.Materials, (std::vector<std::int32_t>{1, -1, -1})) << "a primitive without material keeps -1";
    EXPECT_EQ(ModelSwap::Merge(Glb::Mesh{}), ModelSwap::Mesh{});
}

TEST(ModelSwap, ConvertsCoordinatesAndColours) {
    EXPECT_EQ(ModelSwap::ToQel({1, 2, 3}), (Vector3{1, -3, 2}));
    const Vector4 srgb = ModelSwap::ToSrgb({0.5f, 0.5f, 0.5f, 1});
    // ToSrgb raises each colour channel to 0.45454544, so 0.5 becomes about 0.7297.
    EXPECT_NEAR(srgb.X, 0.7297f, 1e-4f);
    EXPECT_EQ(srgb.X, std::pow(0.5f, 0.45454544f));
    EXPECT_EQ(srgb.Y, srgb.X);
    EXPECT_EQ(srgb.Z, srgb.X);
    EXPECT_EQ(srgb.W, 1);
    const Vector4 colour{0.2f, 0.5f, 0.9f, 0.25f};
    // ToLinear undoes ToSrgb within 1e-5 and leaves alpha alone.
    const Vector4 back = ModelSwap::ToLinear(ModelSwap::ToSrgb(colour));
    EXPECT_NEAR(back.X, colour.X, 1e-5f);
    EXPECT_NEAR(back.Y, colour.Y, 1e-5f);
    EXPECT_NEAR(back.Z, colour.Z, 1e-5f);
    EXPECT_EQ(back.W, 0.25f) << "alpha unchanged";
    // 0 and 1 map to themselves under the curve.
    EXPECT_EQ(ModelSwap::ToLinear({1, 0, 1, 0.5f}), (Vector4{1, 0, 1, 0.5f}));
}

TEST(ModelSwap, SurfacesTakeTheMaterialsColoursAndImages) {
    const std::vector<std::uint8_t> rgba = {200, 100, 50, 128, 10, 20, 30, 255};
    // The PNG is cut to 10 bytes, so it cannot decode.
    std::vector<std::uint8_t> broken = Qel::Formats::Png::Encode(rgba, 2, 1, true);
    broken.resize(10);
    const Glb::Scene scene = SceneOf({TriangleMesh("HEAD")},
                                     {{"skin", {0.5f, 0.5f, 0.5f, 0.75f}, Qel::Formats::Png::Encode(rgba, 1, 2, true)},
                                      {"plain", {1, 0, 1, 1}, std::nullopt},
                                      {"broken", {0, 0, 0, 1}, broken}});
    std::vector<std::string> unmatched;
    Qel::Tests::CaptureErrors errors;
    const auto swap = ModelSwap::Of(scene, *BoxModel("ROBOT", {"HEAD"}), unmatched);
    ASSERT_TRUE(swap);
    ASSERT_EQ(swap->Surfaces.size(), 3u);
    const ModelSwap::Surface& skin = swap->Surfaces[0];
    EXPECT_EQ(skin.Name, "skin");
    EXPECT_EQ(skin.Colour, ModelSwap::ToSrgb({0.5f, 0.5f, 0.5f, 0.75f}));
    ASSERT_TRUE(skin.Image);
    EXPECT_EQ((std::vector<std::int32_t>{skin.Image->Width, skin.Image->Height, skin.Image->Frames}),
              (std::vector<std::int32_t>{1, 2, 1}));
    // Channels are scaled by alpha over 255. Alpha 128 turns 200, 100, 50 into 100, 50, 25; the
    // opaque pixel is unchanged.
    EXPECT_EQ(*skin.Image->Rgba, (std::vector<std::uint8_t>{100, 50, 25, 128, 10, 20, 30, 255})) << "premultiplied";
    EXPECT_EQ(swap->Surfaces[1], (ModelSwap::Surface{"plain", {1, 0, 1, 1}, std::nullopt}));
    // A broken image leaves the surface in place without an image, and it is logged once.
    EXPECT_EQ(swap->Surfaces[2], (ModelSwap::Surface{"broken", {0, 0, 0, 1}, std::nullopt})) << "kept without image";
    EXPECT_EQ(errors.Text(), "Mod model image: PNG without a header\n");
}

TEST(ModelSwap, DecodeGivesOnePremultipliedFrame) {
    // The first pixel has alpha 0, so its white premultiplies to all zeros.
    const std::vector<std::uint8_t> rgba = {255, 255, 255, 0, 200, 100, 50, 128, 1, 2, 3, 255, 4, 5, 6, 255};
    const auto image = ModelSwap::Decode(Qel::Formats::Png::Encode(rgba, 2, 2, true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Frames, 1);
    EXPECT_EQ(image->Width, 2);
    EXPECT_EQ(image->Height, 2);
    EXPECT_EQ(*image->Rgba, (std::vector<std::uint8_t>{0, 0, 0, 0, 100, 50, 25, 128, 1, 2, 3, 255, 4, 5, 6, 255}));

    Qel::Tests::CaptureErrors errors;
    // Bytes that are not a PNG give no image and exactly one error line.
    EXPECT_FALSE(ModelSwap::Decode(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(errors.Text(), "Mod model image: Not a PNG\n");
}

TEST(ModelSwap, PoseAllocatesNothing) {
    auto model = BoxModel("ROBOT", {"HEAD", "BODY", "ARM"});
    std::vector<std::string> unmatched;
    auto made = ModelSwap::Of(SceneOf({TriangleMesh("HEAD"), TriangleMesh("ARM")}), *model, unmatched);
    ASSERT_TRUE(made);
    ModelSwap swap = std::move(*made); // as the level's swaps hold it
    Qel::Formats::Pose pose = model->RestPose();
    Qel::Formats::Pose moved;
    // Each part is moved 1 along z, with the shared arrays built before counting starts.
    for (const auto& part : pose) moved.push_back(Qel::Formats::ShareVertices(Moved(*part, Matrix4x4::CreateTranslation(0, 0, 1))));
    {
        Qel::Engine::Diagnostics::AllocationCounter counter;
        // A moved pose, then the rest pose, then the moved pose with bit 1 hiding the unreplaced
        // BODY part. None of these may allocate.
        swap.Pose(moved, 0);
        swap.Pose(pose, 0);
        swap.Pose(moved, 2);
        EXPECT_EQ(counter.Count(), 0);
    }
    // After the last call both replaced parts hold the move.
    ExpectMatrixNear(swap.Poses[0], Matrix4x4::CreateTranslation(0, 0, 1));
    ExpectMatrixNear(swap.Poses[2], Matrix4x4::CreateTranslation(0, 0, 1));
}
