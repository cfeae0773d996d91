#include "game/tools/mods/ModelExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formats/Png.h"
#include "game/tools/hd/TextureExport.h"
#include "game/tools/mods/ModelSwap.h"
#include "tests/fixtures/LevelFiles.h"

using namespace Qel;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;
using Formats::Glb;
using Game::Mods::ModelExport;

namespace {

// A palette whose colour i is (i, 2i, 255 - i).
Formats::Palette ModelColours() {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                               static_cast<std::uint8_t>(255 - i)});
    return Formats::Palette::FromRgb(rgb);
}

// An archive with the 64 x 64 texture "TEX" of two frames (frame 0 in indices 1 to 64 by
// column, frame 1 all 200) and the colour entries "PAINT" = 5, "FAR" = 300 and "PEN_7" = 9.
Formats::TextureArchive Archive() {
    auto tex = std::make_shared<Formats::Texture>();
    tex->Width = tex->Height = 64;
    tex->Frames = 2;
    tex->Pixels.assign(2 * 64 * 64, 200);
    for (int p = 0; p < 64 * 64; ++p)
        tex->Pixels[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(1 + p % 64);
    Formats::TextureArchive archive;
    archive.Textures.set("TEX", tex);
    archive.Colours.set("PAINT", 5);
    archive.Colours.set("FAR", 300);
    archive.Colours.set("PEN_7", 9);
    return archive;
}

// The linear colour of palette entry i of ModelColours().
Vector4 LinearOf(int i) {
    const auto f = [](int v) { return std::pow(static_cast<float>(v) * 0.003921569f, 2.2f); };
    return {f(i), f(2 * i % 256), f(255 - i), 1};
}

void ExpectColour(Vector4 actual, Vector4 expected, const std::string& what) {
    EXPECT_NEAR(actual.X, expected.X, 1e-5f) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-5f) << what;
    EXPECT_NEAR(actual.Z, expected.Z, 1e-5f) << what;
    EXPECT_EQ(actual.W, expected.W) << what;
}

// Model "BOX": materials TEX, NOPE (neither texture nor colour), PAINT.
// - part "body": vertices (1, 2, 3), (4, 0, 0), (0, 4, 0), (4, 4, 0); two TEX triangles that
//   share two corners with the same coordinates, a PEN_12 triangle, a mirror (-1000), a NOPE
//   triangle, one past the names and a colour no one draws (-5000), and a TEX triangle that
//   meets vertex 0 with other coordinates;
// - part "ghost": only triangles that are not drawn;
// - a part without a name: one PAINT triangle.
Formats::Model ModelExportBoxModel() {
    Formats::Model model;
    model.Name = "BOX";
    model.Materials = {"TEX", "NOPE", "PAINT"};
    Formats::Model::Part body = Tests::MakePart("body", {{1, 2, 3}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}},
                                                {{0, 1, 2, 0},
                                                 {0, 2, 3, 0},
                                                 {0, 1, 2, -12},
                                                 {1, 2, 3, -1000},
                                                 {0, 1, 2, 1},
                                                 {0, 1, 2, 7},
                                                 {0, 1, 2, -5000},
                                                 {0, 3, 1, 0}});
    // clang-format off
    body.Uvs = {{32, 16}, {0, 0},   {64, 64}, // TEX
                {32, 16}, {64, 64}, {0, 64},  // TEX: corners 0 and 2 as before
                {32, 16}, {0, 0},   {64, 64}, // PEN_12
                {1, 1},   {2, 2},   {3, 3},   // PEN_1000
                {0, 0},   {0, 0},   {0, 0},   // NOPE
                {0, 0},   {0, 0},   {0, 0},   // past the names
                {0, 0},   {0, 0},   {0, 0},   // colour 5000
                {0, 0},   {0, 64},  {0, 0}};  // TEX: vertex 0 at other coordinates
    // clang-format on
    model.Parts.push_back(body);
    Formats::Model::Part ghost =
        Tests::MakePart("ghost", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 1}, {0, 1, 2, 9}});
    ghost.Uvs.assign(6, Vector2(0, 0));
    model.Parts.push_back(ghost);
    Formats::Model::Part plain = Tests::MakePart("", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}});
    plain.Uvs.assign(3, Vector2(5, 5));
    model.Parts.push_back(plain);
    return model;
}

} // namespace

TEST(ModelExport, SceneHasAMeshPerPartAndAPrimitivePerDrawnMaterial) {
    const Formats::TextureArchive archive = Archive();
    const Formats::Palette palette = ModelColours();
    const Glb::Scene scene = ModelExport::Scene(ModelExportBoxModel(), palette, {&archive});

    ASSERT_EQ(scene.Materials.size(), 4u);
    EXPECT_EQ(scene.Materials[0].Name, "TEX");
    EXPECT_EQ(scene.Materials[1].Name, "PEN_12");
    EXPECT_EQ(scene.Materials[2].Name, "PEN_1000");
    EXPECT_EQ(scene.Materials[3].Name, "PAINT");
    ExpectColour(scene.Materials[1].Colour, LinearOf(12), "PEN_12");
    ExpectColour(scene.Materials[2].Colour, {0.5f, 0.5f, 0.5f, 1}, "a mirror's number is no palette colour");
    ExpectColour(scene.Materials[3].Colour, LinearOf(5), "PAINT");

    ASSERT_EQ(scene.Meshes.size(), 3u);
    EXPECT_EQ(scene.Meshes[0].Name, "body");
    EXPECT_EQ(scene.Meshes[1].Name, "ghost");
    EXPECT_TRUE(scene.Meshes[1].Primitives.empty()) << "no drawn triangle";
    EXPECT_EQ(scene.Meshes[2].Name, "BOX") << "a part without a name takes the model's";

    const std::vector<Glb::Primitive>& body = scene.Meshes[0].Primitives;
    ASSERT_EQ(body.size(), 3u);
    const Glb::Primitive& tex = body[0];
    EXPECT_EQ(tex.Material, 0);
    // Corners of the same vertex and coordinates share a vertex; vertex 0 under other
    // coordinates is a vertex of its own.
    EXPECT_EQ(tex.Indices, (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3, 4, 3, 1}));
    EXPECT_EQ(tex.Positions,
              (std::vector<Vector3>{{1, 3, -2}, {4, 0, 0}, {0, 0, -4}, {4, 0, -4}, {1, 3, -2}}));
    EXPECT_EQ(tex.Uvs, (std::vector<Vector2>{{0.5f, 0.25f}, {0, 0}, {1, 1}, {0, 1}, {0, 0}}));

    EXPECT_EQ(body[1].Material, 1);
    EXPECT_EQ(body[1].Indices, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(body[1].Uvs, (std::vector<Vector2>(3, Vector2(0, 0)))) << "no texture: no coordinates";
    EXPECT_EQ(body[2].Material, 2);
    ASSERT_EQ(scene.Meshes[2].Primitives.size(), 1u);
    EXPECT_EQ(scene.Meshes[2].Primitives[0].Material, 3);
}

TEST(ModelExport, TheWrittenFileReadsBackAsAModInTheGamesCoordinates) {
    const Formats::TextureArchive archive = Archive();
    const Formats::Model model = ModelExportBoxModel();
    const Glb::Scene written = ModelExport::Scene(model, ModelColours(), {&archive});
    const Glb::Scene read = Glb::Read(Glb::Write(written));
    EXPECT_EQ(read.Materials, written.Materials);

    std::vector<std::string> unmatched;
    const auto swap = Game::Mods::ModelSwap::Of(read, model, unmatched);
    ASSERT_TRUE(swap);
    EXPECT_TRUE(unmatched.empty());
    ASSERT_TRUE(swap->Meshes[0]);
    EXPECT_EQ(swap->Meshes[0]->Vertices[0], Vector3(1, 2, 3));
    EXPECT_EQ(swap->Meshes[0]->Vertices[2], Vector3(0, 4, 0));
}

TEST(ModelExport, MaterialsEmbedTexturesOrCarryColours) {
    const Formats::TextureArchive archive = Archive();
    const Formats::Palette palette = ModelColours();

    const Glb::Material tex = ModelExport::Material("TEX", palette, {&archive});
    EXPECT_EQ(tex.Name, "TEX");
    EXPECT_EQ(tex.Colour, Vector4(1, 1, 1, 1));
    ASSERT_TRUE(tex.Png);
    const Formats::Png::Image image = Formats::Png::Decode(*tex.Png);
    EXPECT_EQ(image.Width, 64);
    EXPECT_EQ(image.Height, 64);
    EXPECT_EQ(image.Rgba,
              Game::HdTextures::TextureExport::Frame(*ModelExport::Find("TEX", {&archive}), palette, 0));

    const struct {
        const char* Name;
        Vector4 Colour;
    } cases[] = {
        {"PAINT", LinearOf(5)},
        {"PEN_12", LinearOf(12)},
        {"PEN_255", LinearOf(255)},
        {"PEN_7", LinearOf(9)}, // the archive's entry before the pen number
        {"PEN_0", {0, 0, 0, 1}},
        /* colour 0 is black */ {"FAR", {0.5f, 0.5f, 0.5f, 1}},
        {"PEN_256", {0.5f, 0.5f, 0.5f, 1}},
        {"PEN_-3", {0.5f, 0.5f, 0.5f, 1}},
        {"PEN_X", {0.5f, 0.5f, 0.5f, 1}},
        {"UNKNOWN", {0.5f, 0.5f, 0.5f, 1}},
    };
    for (const auto& c : cases) {
        const Glb::Material m = ModelExport::Material(c.Name, palette, {&archive});
        EXPECT_EQ(m.Name, c.Name);
        ExpectColour(m.Colour, c.Colour, c.Name);
        EXPECT_FALSE(m.Png) << c.Name;
    }
    EXPECT_FALSE(ModelExport::Material("TEX", palette, {}).Png) << "no archives: no texture";
}

TEST(ModelExport, FindTakesTheFirstArchiveWithTheName) {
    const Formats::TextureArchive first = Archive(), second = Archive();
    EXPECT_EQ(ModelExport::Find("TEX", {nullptr, &second, &first}), *second.Textures.find("TEX"));
    EXPECT_EQ(ModelExport::Find("PAINT", {&first}), nullptr) << "a colour entry is no texture";
    EXPECT_EQ(ModelExport::Find("tex", {&first}), nullptr);
}
