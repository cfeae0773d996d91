/*
 * Tests the fall's model set, which reads models and animations from the fall archive, resolves
 * material names to textures or palette pens, bakes each posed model into a static renderer mesh,
 * and queues one draw per batch. The texture archive is parsed once per suite. Each test builds a
 * headless renderer, the archive, a palette made from FALLP1, its palette texture and the model
 * set, in that order. MeshVertices reads the uploaded vertices back from the null device. Textured
 * and Flat build the materials that textured and pen batches are expected to carry.
 */
#include "game/flow/FallModels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/TextureArchive.h"
#include "game/flow/FallPalette.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Engine::Vector4;
using Qel::Engine::Render::DrawCommand;
using Qel::Engine::Render::Material;
using Qel::Engine::Render::NullGpu;
using Qel::Engine::Render::Pass;
using Qel::Engine::Render::Vertex;
using Qel::Formats::Bni;
using Qel::Formats::TextureArchive;
using Qel::Game::Flow::FallPalette;
using Models = Qel::Game::Flow::FallModels;
using Qel::Tests::FallFiles;
using Qel::Tests::NullRenderer;

// The vertices of a static mesh as the device holds them.
std::vector<Vertex> MeshVertices(NullRenderer& r, int mesh) {
    // Uploads are deferred until flushed, so the device buffer holds the mesh only after this
    // call.
    r.Renderer->FlushUploads();
    const auto& bytes = r.Gpu->Buffers.at(NullGpu::Id(r.Renderer->MeshBuffer(mesh))).Bytes;
    // The count is the buffer's length over the vertex size; a trailing partial vertex would be
    // ignored.
    std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(Vertex));
    return vertices;
}

// The expected material of a textured batch: the given texture, palette and frame count,
// double-sided, with every other field at its default.
Material Textured(int texture, int palette, int frames = 1) {
    Material m;
    m.Texture = texture;
    m.Palette = palette;
    m.FrameCount = frames;
    m.Pass = Pass::DoubleSided;
    return m;
}

// The expected material of a pen batch: just the pen's colour, double-sided, with no texture.
Material Flat(Vector4 colour) {
    Material m;
    m.Colour = colour;
    m.Pass = Pass::DoubleSided;
    return m;
}

// The first fall's archives, the palette and the models on a headless renderer.
class FallModels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        textures_ = new TextureArchive(TextureArchive::Parse(FallFiles::Mti(1), 4, 16, false, false));
    }
    static void TearDownTestSuite() { delete textures_; }

    // Converts FALLP1's RGB triples into RGBA bytes for the fall palette.
    static std::vector<std::uint8_t> Colours() {
        const auto p = Qel::Formats::Palette::FromRgb(Bni(FallFiles::Bni()).Index.GetBytes("FALLP1"));
        return {p.Rgba.begin(), p.Rgba.end()};
    }

    // Declaration order matters here: the palette texture needs the palette and renderer, and the
    // model set needs all of them.
    NullRenderer r;
    Bni archive{FallFiles::Bni()};
    FallPalette palette{Colours()};
    int paletteTexture = r.Renderer->CreatePaletteTexture(std::span<const std::uint8_t>(palette.Pixels));
    std::unique_ptr<Models> models = std::make_unique<Models>(*r.Renderer, archive, *textures_, palette, paletteTexture);

    std::vector<DrawCommand>& Queue() { return r.Renderer->Queue(); }
    // Looks up a texture that must exist; at throws if the name is absent.
    const Qel::Formats::Texture& Texture(const std::string& name) { return *textures_->Textures.at(name); }

    static TextureArchive* textures_;
};
TextureArchive* FallModels::textures_ = nullptr;

TEST_F(FallModels, ReadsModelsWithTheirPartLayoutAndCachesMisses) {
    // Only these names are read with named parts.
    EXPECT_EQ(Models::MultiPart, (std::set<std::string>{"VUZO", "MISSILE", "CHUTE", "BONES", "SW_DUMMY", "SW_H150",
                                                        "SW_THUMP", "SW_TWIST", "SW_INTER"}));
    const auto* vuzo = models->Get("VUZO");
    ASSERT_NE(vuzo, nullptr);
    ASSERT_EQ(vuzo->Parts.size(), 2u);
    EXPECT_EQ(vuzo->Parts[0].Name, "body");
    EXPECT_EQ(vuzo->Parts[1].Name, "head");
    EXPECT_EQ(vuzo->Materials, (std::vector<std::string>{"SKIN", "PEN_12"}));
    // A name outside the set is a model of one unnamed part.
    const auto* pickup = models->Get("SW_H25");
    ASSERT_NE(pickup, nullptr);
    ASSERT_EQ(pickup->Parts.size(), 1u);
    EXPECT_EQ(pickup->Parts[0].Name, "");
    EXPECT_EQ(*pickup->Parts[0].Vertices, *FallFiles::Model("SW_H25").Parts[0].Vertices);
    // Cached: the same object again.
    EXPECT_EQ(models->Get("VUZO"), vuzo);
    // A name without an entry is none, and that is kept too.
    EXPECT_EQ(models->Get("SW_DUMMY"), nullptr);
    ASSERT_TRUE(models->Models.contains("SW_DUMMY"));
    EXPECT_FALSE(models->Models.at("SW_DUMMY"));
}

TEST_F(FallModels, ReadsAnimationsOnceAndRefusesAnAbsentOne) {
    // Animations are cached and returned by reference, so a second lookup gives the same object.
    const auto& walk = models->Animation("KURTANIM");
    EXPECT_FLOAT_EQ(walk.Speed, 0.5f);
    EXPECT_EQ(walk.FrameCount, 3);
    EXPECT_EQ(&models->Animation("KURTANIM"), &walk);
    EXPECT_EQ(models->Animation("VUZO_HIT").FrameCount, 2);
    EXPECT_FLOAT_EQ(models->Animation("BONESANM").Speed, 0.25f);
    EXPECT_THROW(models->Animation("NOANIM"), Qel::Engine::KeyNotFoundError);
}

TEST_F(FallModels, BatchesTrianglesByPenAndMaterialInTheOrderFirstMet) {
    // Vuzo's rest pose: two SKIN triangles, one of "PEN_12", then the head's flat colour 5.
    const auto mesh = models->Build("VUZO", "", 0);
    ASSERT_TRUE(mesh);
    const int skin = models->TextureId(Texture("SKIN"));
    EXPECT_EQ(mesh->Batches, (std::vector<Models::Batch>{{0, 6, Textured(skin, paletteTexture), -1},
                                                         {6, 3, Flat(palette.Colour(12)), 12},
                                                         {9, 3, Flat(palette.Colour(5)), 5}}));
    const auto v = MeshVertices(r, mesh->Mesh);
    ASSERT_EQ(v.size(), 12u);
    // Corner positions in triangle order; texture corners over the texture's size (4 x 8).
    const std::vector<Vector3> positions{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].Position, positions[i]) << i;
        EXPECT_EQ(v[i].Colour, 0xFFFFFFFFu) << i;
    }
    // Texture corners are texel positions over the 4 × 8 texture: texel (1, 1) gives (0.25, 0.125)
    // and texel (2, 3) gives (0.5, 0.375).
    EXPECT_EQ(v[1].TexCoord, (Vector2{1.0f / 4, 1.0f / 8}));
    EXPECT_EQ(v[5].TexCoord, (Vector2{2.0f / 4, 3.0f / 8}));
    // Untextured triangles have no texture coordinates.
    for (std::size_t i = 6; i < 12; ++i) EXPECT_EQ(v[i].TexCoord, (Vector2{0, 0})) << i;
}

TEST_F(FallModels, DrawingAPoseAgainReusesItsMesh) {
    const int meshes = r.Renderer->MeshCount();
    const Matrix4x4 world = Matrix4x4::CreateTranslation(1, 2, 3);
    // Each draw of VUZO queues its three batches.
    models->Draw("VUZO", world, "KURTANIM", 1, 0, Pass::DoubleSided);
    models->Draw("VUZO", world, "KURTANIM", 1, 0, Pass::DoubleSided);
    // The two draws of the same pose share one baked mesh, so the queued commands are equal
    // pairwise.
    EXPECT_EQ(r.Renderer->MeshCount(), meshes + 1);
    EXPECT_EQ(models->Meshes.size(), 1u);
    ASSERT_EQ(Queue().size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Queue()[i], Queue()[i + 3]);
    // Another frame is another mesh, baked from the same poses.
    models->Draw("VUZO", world, "KURTANIM", 2, 0, Pass::DoubleSided);
    EXPECT_EQ(r.Renderer->MeshCount(), meshes + 2);
    // Poses are cached per animation, one per frame: KURTANIM's three.
    EXPECT_EQ(models->Poses.size(), 1u);
    ASSERT_EQ(models->Poses.at("KURTANIM").size(), 3u);
    // The animated part moved up by the frame number; the head kept its rest place.
    const auto v = MeshVertices(r, Queue()[0].Mesh);
    // The frame 1 mesh lifts the animated part by 1; the head stays at its rest height, 2.
    EXPECT_EQ(v[0].Position, (Vector3{0, 0, 1}));
    EXPECT_EQ(v[9].Position, (Vector3{0, 0, 2}));
}

TEST_F(FallModels, DrawQueuesEveryBatchWithThePassFrameWorldAndBand) {
    // The renderer's depth band at draw time is copied into the command.
    r.Renderer->Band = static_cast<int>(Qel::Engine::Render::DepthBand::Back);
    const Matrix4x4 world = Matrix4x4::CreateScale(2) * Matrix4x4::CreateTranslation(5, 0, -1);
    // EXPLODE is one FLAME batch; the frame argument, 2, goes to the command and the material
    // carries the texture's frame count.
    models->Draw("EXPLODE", world, "", 0, 2, Pass::OnTop);
    ASSERT_EQ(Queue().size(), 1u);
    const DrawCommand& c = Queue()[0];
    const int flame = models->TextureId(Texture("FLAME"));
    Material expected = Textured(flame, paletteTexture, FallFiles::FlameFrames);
    expected.Pass = Pass::OnTop;
    EXPECT_EQ(c.Material, expected);
    EXPECT_EQ(c.Mesh, models->Meshes.at({"EXPLODE", "", 0})->Mesh);
    EXPECT_EQ(c.First, 0);
    EXPECT_EQ(c.Count, 3);
    EXPECT_EQ(c.Frame, 2);
    EXPECT_EQ(c.World, world);
    EXPECT_EQ(c.Primitive, Qel::Engine::Render::Primitive::Triangles);
    EXPECT_EQ(c.Band, static_cast<int>(Qel::Engine::Render::DepthBand::Back));
}

TEST_F(FallModels, APenBatchTakesThePalettesColourOfTheMoment) {
    models->Draw("VUZO", Matrix4x4::Identity(), "", 0, 0, Pass::DoubleSided);
    // The baked mesh is reused, yet each draw reads the pen's colour from the palette at that
    // moment.
    const int meshes = r.Renderer->MeshCount();
    const Vector4 before = palette.Colour(12);
    // The fade changes pen 12's colour, so the second draw must differ from the first.
    ASSERT_TRUE(palette.Set(0.5f, 0.25f, FallPalette::Zero::Keep));
    ASSERT_NE(palette.Colour(12), before);
    models->Draw("VUZO", Matrix4x4::Identity(), "", 0, 0, Pass::DoubleSided);
    EXPECT_EQ(r.Renderer->MeshCount(), meshes);
    ASSERT_EQ(Queue().size(), 6u);
    EXPECT_EQ(Queue()[1].Material.Colour, before);
    EXPECT_EQ(Queue()[4].Material.Colour, palette.Colour(12));
    EXPECT_EQ(Queue()[5].Material.Colour, palette.Colour(5));
    EXPECT_EQ(Queue()[4].Mesh, Queue()[1].Mesh);
    // The texture's batch stays white: the palette texture does its fading.
    EXPECT_EQ(Queue()[3].Material.Colour, (Vector4{1, 1, 1, 1}));
}

TEST_F(FallModels, ResolvesTexturesColourEntriesAndPenNumbers) {
    const std::vector<std::string> names{"SKIN", "DARK", "PEN_12", "PEN_ -0 ", "PEN_x", "PEN_300", "PEN_-1",
                                         "PEN_",  "WHAT", "FLAME"};
    struct Case {
        std::int32_t Material;
        std::optional<int> Pen; // none: not drawn; -1: a texture
    };
    // Indices point into names: textures resolve to pen -1 and "PEN_n" to n. " -0 " parses to 0,
    // while "x", 300, -1 and an empty number are refused. Unknown names, indices past the list and
    // negatives below -255 are dropped. A negative -n with n up to 255 is flat pen n, and INT_MIN
    // is refused as well.
    const std::vector<Case> cases{{0, -1},  {1, FallFiles::DarkPen}, {2, 12},          {3, 0},           {4, {}},
                                  {5, {}},  {6, {}},                 {7, {}},          {8, {}},          {9, -1},
                                  {10, {}}, {1000, {}},              {-5, 5},          {-255, 255},      {-256, {}},
                                  {INT_MIN, {}}};
    for (const Case& c : cases) {
        // This local shadows the fixture's renderer for the rest of the loop.
        const auto r = models->Resolve(c.Material, names);
        ASSERT_EQ(r.has_value(), c.Pen.has_value()) << c.Material;
        if (!r) continue;
        EXPECT_EQ(r->Pen, *c.Pen) << c.Material;
        if (*c.Pen == -1) {
            const auto& texture = Texture(names[static_cast<std::size_t>(c.Material)]);
            EXPECT_EQ(r->Texture, &texture);
            EXPECT_EQ(r->Material, Textured(models->TextureId(texture), paletteTexture, texture.Frames));
        } else {
            EXPECT_EQ(r->Texture, nullptr);
            EXPECT_EQ(r->Material, Flat(palette.Colour(*c.Pen))) << c.Material;
        }
    }
    // Colours exist only for pens 0 to 255.
    EXPECT_FALSE(models->Colour(256));
    EXPECT_FALSE(models->Colour(-1));
}

TEST_F(FallModels, ATextureIsOneIndexTextureOfItsFramesStacked) {
    const auto& flame = Texture("FLAME");
    // Ids are cached per texture, so asking again gives the same one.
    const int id = models->TextureId(flame);
    EXPECT_EQ(models->TextureId(flame), id);
    const auto& kept = r.Renderer->Colours().IndexPixels.at(id);
    EXPECT_EQ(kept.Width, FallFiles::FlameSize);
    // The frames are stacked vertically: one texture of FlameSize by FlameSize × FlameFrames.
    EXPECT_EQ(kept.Height, FallFiles::FlameSize * FallFiles::FlameFrames);
    EXPECT_EQ(*kept.Data, flame.Pixels);
}

TEST_F(FallModels, LeavesOutWhatCannotBeDrawn) {
    // A hand-made model: an empty first part whose triangle has no vertices, then a part with a
    // good SKIN triangle, one past its vertices, one past the material names and one of pen 7.
    Qel::Formats::Model odd;
    odd.Name = "ODD";
    odd.Materials = {"SKIN", "PEN_7"};
    auto empty = Qel::Tests::MakePart("empty", {}, {{0, 1, 2, 0}});
    auto part = Qel::Tests::MakePart("part", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                     {{0, 1, 2, 0}, {0, 1, 3, 0}, {-1, 1, 2, 1}, {0, 1, 2, 2}, {2, 1, 0, 1}});
    odd.Parts = {empty, part};
    models->Models["ODD"] = odd;
    const auto mesh = models->Build("ODD", "", 0);
    ASSERT_TRUE(mesh);
    const int skin = models->TextureId(Texture("SKIN"));
    EXPECT_EQ(mesh->Batches, (std::vector<Models::Batch>{{0, 3, Textured(skin, paletteTexture), -1},
                                                         {3, 3, Flat(palette.Colour(7)), 7}}));
    // The pen 7 batch starts with vertex 2, (0, 1, 0), keeping the triangle's corner order.
    EXPECT_EQ(MeshVertices(r, mesh->Mesh)[3].Position, (Vector3{0, 1, 0}));

    // Nothing left to draw is no mesh, and drawing it or an absent model queues nothing.
    Qel::Formats::Model blank = odd;
    // With WHAT as the only name, every triangle fails to resolve and nothing is left to bake.
    blank.Materials = {"WHAT"};
    models->Models["BLANK"] = blank;
    const int meshes = r.Renderer->MeshCount();
    EXPECT_FALSE(models->Build("BLANK", "", 0));
    models->Draw("BLANK", Matrix4x4::Identity(), "", 0, 0, Pass::DoubleSided);
    // SW_DUMMY has no archive entry, so drawing it queues nothing either.
    models->Draw("SW_DUMMY", Matrix4x4::Identity(), "", 0, 0, Pass::DoubleSided);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(r.Renderer->MeshCount(), meshes);
    // The empty build is cached like a model miss, under its model, animation and frame key.
    ASSERT_TRUE(models->Meshes.contains({"BLANK", "", 0}));
    EXPECT_FALSE(models->Meshes.at({"BLANK", "", 0}));
}

TEST_F(FallModels, AFrameOutsideTheAnimationIsAnError) {
    // KURTANIM has frames 0 to 2, so 3, 4 and -1 are out of range.
    for (std::int32_t frame : {3, 4, -1})
        EXPECT_THROW(models->Draw("VUZO", Matrix4x4::Identity(), "KURTANIM", frame, 0, Pass::DoubleSided),
                     std::out_of_range)
            << frame;
    EXPECT_THROW(models->Draw("VUZO", Matrix4x4::Identity(), "NOANIM", 0, 0, Pass::DoubleSided),
                 Qel::Engine::KeyNotFoundError);
    // Failed draws queue nothing.
    EXPECT_TRUE(Queue().empty());
    // Frame 2, the last valid one, queues VUZO's three batches.
    models->Draw("VUZO", Matrix4x4::Identity(), "KURTANIM", 2, 0, Pass::DoubleSided);
    EXPECT_EQ(Queue().size(), 3u);
}

} // namespace
