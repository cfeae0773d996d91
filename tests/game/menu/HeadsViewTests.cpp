// The score page's heads on NullGpu: the mesh and batches built from the synthetic stats files,
// the surface rules, the places of the heads, the spin and the inset that Draw queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/render/DepthPull.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/QelData.h"
#include "game/menu/HeadsView.h"
#include "game/play/player/CameraMath.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/StatsFiles.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;
using Engine::Matrix4x4;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;
using Engine::Render::CanvasRect;
using Engine::Render::DrawCommand;
using Engine::Render::Material;
using Engine::Render::NullGpu;
using Engine::Render::Pass;
using Engine::Render::Vertex;
using Game::Menu::HeadsView;
using Tests::NullRenderer;

// The page palette of the tests: every colour's red halved, so that its use shows.
std::vector<std::uint8_t> HalveRed(std::span<const std::uint8_t> rgb) {
    std::vector<std::uint8_t> out(rgb.begin(), rgb.end());
    for (std::size_t i = 0; i < out.size(); i += 3)
        out[i] = static_cast<std::uint8_t>(out[i] / 2);
    return out;
}

Formats::QelData DataAt(const std::filesystem::path& root) {
    Formats::QelData data;
    data.Root = root.string();
    return data;
}

std::vector<Vertex> HeadsViewMeshVertices(const NullRenderer& r, int mesh) {
    const auto& bytes = r.Gpu->Buffers.at(NullGpu::Id(r.Renderer->MeshBuffer(mesh))).Bytes;
    std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(Vertex));
    return vertices;
}

// Presents the frame and returns the first vertex and render pass index of each mesh draw.
std::vector<std::pair<int, std::size_t>> PresentDraws(NullRenderer& r) {
    r.Gpu->DrawRecords.clear();
    r.Gpu->RenderPasses.clear();
    r.Gpu->UniformPushes.clear();
    r.Gpu->Viewports.clear();
    r.Renderer->Present({}, {0, 0, 0, 1});
    std::vector<std::pair<int, std::size_t>> out;
    for (const NullGpu::Draw& d : r.Gpu->DrawRecords)
        out.emplace_back(int(d.FirstVertex), d.Pass);
    return out;
}

// A data folder of its own with the given texture table, and an archive with the given model.
struct Custom {
    Tests::TempDir Dir;
    Formats::Bni Archive;

    Custom(const Formats::Model& model, const std::vector<Tests::TextureTableEntry>& textures)
        : Archive(Tests::WriteArchive(
              {{"XGHEAD", Tests::ModelBytes(model, false, false)}, {"PAL", Tests::StatsPaletteRgb()}}, 12)) {
        const std::vector<std::uint8_t> mti = Tests::TextureFile(textures);
        Dir.Write("MISC/STATS.MTI", mti.data(), mti.size());
    }
};

Formats::Model OneTrianglePer(std::vector<std::string> names, const std::vector<std::int32_t>& materials) {
    Formats::Model model;
    model.Name = "XGHEAD";
    model.Materials = std::move(names);
    std::vector<std::array<std::int32_t, 4>> triangles;
    for (std::int32_t m : materials)
        triangles.push_back({0, 1, 2, m});
    model.Parts.push_back(Tests::MakePart("", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, triangles));
    return model;
}

TEST(HeadsView, BuildsOneBatchPerMaterialInFirstSeenOrder) {
    Tests::SyntheticGame game;
    NullRenderer r;
    Formats::Bni archive(Engine::ReadAllBytes(game.Root() / "MISC/STATS.BNI"));
    const int texturesBefore = r.Renderer->TextureCount();
    HeadsView heads(*r.Renderer, archive, HalveRed, DataAt(game.Root()));
    ASSERT_GE(heads.Mesh, 0);
    EXPECT_EQ(heads.Renderer, r.Renderer.get());
    for (float a : heads.Angles)
        EXPECT_EQ(a, 0);

    // The palette texture, then one index texture per texture used, in the order first used.
    ASSERT_EQ(r.Renderer->TextureCount(), texturesBefore + 3);
    const int paletteTexture = texturesBefore, hair = texturesBefore + 1, face = texturesBefore + 2;
    const auto pixelsOf = [&](int handle) {
        return r.Gpu->Textures.at(NullGpu::Id(r.Renderer->TextureOf(handle)));
    };
    const Formats::Palette palette = Formats::Palette::FromRgb(HalveRed(Tests::StatsPaletteRgb()));
    EXPECT_EQ(pixelsOf(paletteTexture).Pixels,
              std::vector<std::uint8_t>(palette.Rgba.begin(), palette.Rgba.end()));
    std::vector<std::uint8_t> hairFrames(32, 160);
    std::fill_n(hairFrames.begin(), 16, 150);
    EXPECT_EQ(pixelsOf(hair).Info.width, 4u);
    EXPECT_EQ(pixelsOf(hair).Info.height, 8u); // both frames stacked
    EXPECT_EQ(pixelsOf(hair).Pixels, hairFrames);
    EXPECT_EQ(pixelsOf(face).Info.width, 8u);
    EXPECT_EQ(pixelsOf(face).Info.height, 4u);

    // The model's first triangle is hair: its batch comes first.
    Material hairMaterial;
    hairMaterial.Texture = hair;
    hairMaterial.Palette = paletteTexture;
    hairMaterial.FrameCount = 2;
    hairMaterial.Pass = Pass::DoubleSided;
    Material faceMaterial = hairMaterial;
    faceMaterial.Texture = face;
    faceMaterial.FrameCount = 1;
    EXPECT_EQ(heads.Batches, (std::vector<HeadsView::Batch>{{0, 12, hairMaterial}, {12, 12, faceMaterial}}));

    // Each batch holds its triangles' corners in model order, texture coordinates in texels
    // turned into fractions of its texture.
    const Formats::Model model = Tests::StatsHeadModel();
    const Formats::Model::Part& part = model.Parts[0];
    std::vector<Vertex> expected;
    for (std::int32_t material : {1, 0}) {
        const Vector2 size = material == 1 ? Vector2{4, 4} : Vector2{8, 4};
        for (std::size_t t = 0; t < part.TriangleCount(); ++t) {
            if (part.Materials[t] != material) continue;
            for (std::size_t k = 3 * t; k < 3 * t + 3; ++k)
                expected.push_back({(*part.Vertices)[std::size_t(part.Indices[k])],
                                    {part.Uvs[k].X / size.X, part.Uvs[k].Y / size.Y},
                                    0xFFFFFFFFu});
        }
    }
    EXPECT_EQ(HeadsViewMeshVertices(r, heads.Mesh), expected);
}

TEST(HeadsView, SurfacesFollowTheMaterialRules) {
    // Names: a texture, a colour-only entry, a name the table lacks, a colour entry out of range.
    const Formats::Model model =
        OneTrianglePer({"SKIN", "TINT", "NOSUCH", "ODD"}, {-5, -300, 0, 1, 2, 3, 0, -256, -255, 4, 30000});
    Custom custom(model, {{"SKIN", 0, 0, Tests::PlainImage(2, 4, std::vector<std::uint8_t>(8, 9))},
                          {"TINT", -1, 7, {}},
                          {"ODD", -1, 300, {}}});
    NullRenderer r;
    const int texturesBefore = r.Renderer->TextureCount();
    HeadsView heads(*r.Renderer, custom.Archive, HalveRed, DataAt(custom.Dir.Path()));
    ASSERT_GE(heads.Mesh, 0);
    EXPECT_EQ(r.Renderer->TextureCount(), texturesBefore + 2); // the palette and SKIN, made once

    const Formats::Palette palette = Formats::Palette::FromRgb(HalveRed(Tests::StatsPaletteRgb()));
    auto flat = [&](int c) {
        Material m;
        m.Colour = Vector4(palette.Rgba[4 * c] / 255.0f, palette.Rgba[4 * c + 1] / 255.0f,
                           palette.Rgba[4 * c + 2] / 255.0f, 1);
        m.Pass = Pass::DoubleSided;
        return m;
    };
    Material skin;
    skin.Texture = texturesBefore + 1;
    skin.Palette = texturesBefore;
    skin.Pass = Pass::DoubleSided;
    // -5: colour 5; -300: out of range; 0: SKIN; 1: TINT's colour 7; 2: not in the table; 3: ODD's
    // colour 300, out of range; 0 again joins SKIN's batch; -256 out of range, -255 colour 255;
    // 4 and 30000: no such name.
    EXPECT_EQ(heads.Batches, (std::vector<HeadsView::Batch>{
                                 {0, 3, flat(5)}, {3, 6, skin}, {9, 3, flat(7)}, {12, 3, flat(255)}}));
    const std::vector<Vertex> vertices = HeadsViewMeshVertices(r, heads.Mesh);
    ASSERT_EQ(vertices.size(), 15u);
    EXPECT_EQ(vertices[0].TexCoord, (Vector2{0, 0})); // flat colours have no texture coordinates
    EXPECT_EQ(vertices[4].TexCoord, (Vector2{1 / 2.0f, 1 / 4.0f})); // corner 1 of MakePart is (1, 1)
}

TEST(HeadsView, DrawsNothingWithoutItsEntriesOrFiles) {
    Tests::SyntheticGame game;
    const Formats::Model model = Tests::StatsHeadModel();
    const std::vector<std::uint8_t> modelBytes = Tests::ModelBytes(model, false, false);
    const std::vector<std::uint8_t> mti = Tests::StatsMti();
    struct Case {
        const char* What;
        std::vector<Tests::ArchiveEntry> Entries;
        std::vector<std::uint8_t> Mti; // empty: no file
        bool Reported;                 // one line on the error stream
    };
    const std::vector<std::uint8_t> truncatedModel(modelBytes.begin(), modelBytes.begin() + 40);
    const Case cases[] = {
        {"no model", {{"PAL", Tests::StatsPaletteRgb()}}, mti, false},
        {"no palette", {{"XGHEAD", modelBytes}}, mti, false},
        {"no texture file", {{"XGHEAD", modelBytes}, {"PAL", Tests::StatsPaletteRgb()}}, {}, true},
        {"damaged texture file",
         {{"XGHEAD", modelBytes}, {"PAL", Tests::StatsPaletteRgb()}},
         std::vector<std::uint8_t>(mti.begin(), mti.begin() + 60),
         true},
        {"damaged model", {{"XGHEAD", truncatedModel}, {"PAL", Tests::StatsPaletteRgb()}}, mti, true},
        {"no surface",
         {{"XGHEAD", Tests::ModelBytes(OneTrianglePer({"NOSUCH"}, {0, 1, -999}), false, false)},
          {"PAL", Tests::StatsPaletteRgb()}},
         mti,
         false},
    };
    for (const Case& c : cases) {
        Tests::TempDir dir;
        if (!c.Mti.empty()) dir.Write("MISC/STATS.MTI", c.Mti.data(), c.Mti.size());
        Formats::Bni archive(Tests::WriteArchive(c.Entries, 12));
        NullRenderer r;
        Tests::CaptureErrors errors;
        HeadsView heads(*r.Renderer, archive, HalveRed, DataAt(dir.Path()));
        EXPECT_EQ(heads.Mesh, -1) << c.What;
        EXPECT_TRUE(heads.Batches.empty()) << c.What;
        const std::string text = errors.Text();
        if (c.Reported) {
            EXPECT_EQ(text.rfind("Statistics: ", 0), 0u) << c.What << ": " << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.What << ": " << text;
        } else {
            EXPECT_EQ(text, "") << c.What;
        }
        // No inset: a command queued after Draw lands in the main scene.
        heads.Draw(3, 3, {0, 0, 600, 360});
        DrawCommand marker;
        marker.Count = 3;
        marker.First = 42;
        r.Renderer->Queue().push_back(marker);
        std::vector<std::pair<int, std::size_t>> draws = PresentDraws(r);
        EXPECT_EQ(draws, (std::vector<std::pair<int, std::size_t>>{{42, 0}})) << c.What;
    }
}

TEST(HeadsView, PlacesSpreadTheHeadsOverTwoRows) {
    struct Case {
        int Shown, Total;
        std::vector<Vector3> Places;
    };
    const float third = 10.0f / 3;
    const Case cases[] = {
        {3, 3, {{-5, 8, -3}, {0, 8, -3}, {5, 8, -3}}},
        {7,
         10,
         {{-2 * third, 8, -3},
          {-third, 8, -3},
          {0, 8, -3},
          {third, 8, -3},
          {2 * third, 8, -3},
          {-third, 8, -4.5f},
          {third, 8, -4.5f}}},
        {1, 10, {{0, 8, -3}}},
        {4, 4, {{-6, 8, -3}, {-2, 8, -3}, {2, 8, -3}, {6, 8, -3}}}, // four or fewer: one row of all
        {5,
         2,
         {{-third, 8, -3}, {third, 8, -3}, {-third, 8, -4.5f}, {third, 8, -4.5f}}}, // two rows of two at most
        {0, 3, {}},
        {-4, 3, {}},
        {3, 0, {}},
        {3, -7, {}},
    };
    for (const Case& c : cases) {
        std::vector<Vector3> got = HeadsView::Places(c.Shown, c.Total);
        ASSERT_EQ(got.size(), c.Places.size()) << c.Shown << " of " << c.Total;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].X, c.Places[i].X, 1e-5f) << c.Shown << " of " << c.Total << " #" << i;
            EXPECT_EQ(got[i].Y, c.Places[i].Y);
            EXPECT_EQ(got[i].Z, c.Places[i].Z) << c.Shown << " of " << c.Total << " #" << i;
        }
    }
    // Twenty in total: eight a row, and never more than sixteen shown.
    std::vector<Vector3> twenty = HeadsView::Places(20, 20);
    ASSERT_EQ(twenty.size(), 16u);
    EXPECT_NEAR(twenty[0].X, 20.0f / 9 - 10, 1e-5f);
    EXPECT_NEAR(twenty[7].X, 8 * 20.0f / 9 - 10, 1e-5f);
    EXPECT_EQ(twenty[7].Z, -3);
    EXPECT_NEAR(twenty[8].X, 20.0f / 9 - 10, 1e-5f);
    EXPECT_EQ(twenty[8].Z, -4.5f);
    EXPECT_EQ(HeadsView::Places(100, 1000).size(), 16u);
}

TEST(HeadsView, HeadsSpinAt157DegreesASecond) {
    Tests::SyntheticGame game;
    NullRenderer r;
    Formats::Bni archive(Engine::ReadAllBytes(game.Root() / "MISC/STATS.BNI"));
    HeadsView heads(*r.Renderer, archive, HalveRed, DataAt(game.Root()));
    heads.Update(3, 0.25f);
    heads.Update(3, 0.75f); // the spin goes on across frames of any length
    heads.Update(20, 0.5f); // beyond the sixteenth nothing spins, nor is anything written
    heads.Update(-1, 10);
    for (int i = 0; i < HeadsView::MaxHeads; ++i)
        EXPECT_FLOAT_EQ(heads.Angles[std::size_t(i)], i < 3 ? 157 + 78.5f : 78.5f) << i;
}

TEST(HeadsView, DrawQueuesEachHeadIntoItsOwnInsetUnderTheCanvas) {
    Tests::SyntheticGame game;
    NullRenderer r;
    Formats::Bni archive(Engine::ReadAllBytes(game.Root() / "MISC/STATS.BNI"));
    HeadsView heads(*r.Renderer, archive, HalveRed, DataAt(game.Root()));
    ASSERT_EQ(heads.Batches.size(), 2u);
    heads.Update(3, 0.5f);
    r.Renderer->Band = 1;
    const CanvasRect rect{0, 0, 600, 360};

    // Shown 0 opens nothing.
    heads.Draw(0, 3, rect);
    EXPECT_TRUE(r.Renderer->Queue().empty());
    heads.Draw(3, 3, rect);
    EXPECT_TRUE(r.Renderer->Queue().empty()); // the heads went to the inset's own list
    DrawCommand marker;
    marker.Mesh = heads.Mesh;
    marker.First = 5;
    marker.Count = 3;
    r.Renderer->Queue().push_back(marker); // after the inset: the main scene
    r.Renderer->DrawImage(heads.Batches[0].Material.Texture, heads.Batches[0].Material.Palette, {4, 8},
                          {0, 0, 4, 8}, {0, 0, 10, 10}, {1, 1, 1, 1});
    const std::vector<std::pair<int, std::size_t>> draws = PresentDraws(r);
    // Pass 0 the scene, 1 the heads' inset, 2 the canvas over it.
    using D = std::pair<int, std::size_t>;
    EXPECT_EQ(draws, (std::vector<D>{{5, 0}, {0, 1}, {12, 1}, {0, 1}, {12, 1}, {0, 1}, {12, 1}, {0, 2}}));
    ASSERT_EQ(r.Gpu->DrawRecords.size(), 8u);
    for (std::size_t i = 1; i < 7; ++i)
        EXPECT_EQ(r.Gpu->DrawRecords[i].Vertices, 12u);

    // Each head's matrix: 0.8 scale, its turn and its place, seen from the origin along +y.
    const float fov = 2 * std::atan(180.0f / 250) * 180 / 3.1415927f;
    EXPECT_NEAR(fov, 71.5f, 0.1f);
    const Engine::Render::View view =
        Game::Player::CameraMath::View({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, fov, 600.0f / 360, 0.5f, 1000);
    std::vector<Matrix4x4> pushed;
    for (const NullGpu::UniformPush& p : r.Gpu->UniformPushes)
        if (!p.Fragment && p.Bytes.size() == sizeof(Matrix4x4)) {
            Matrix4x4 m;
            std::memcpy(&m, p.Bytes.data(), sizeof m);
            pushed.push_back(m);
        }
    ASSERT_GE(pushed.size(), 7u);
    const std::vector<Vector3> places = HeadsView::Places(3, 3);
    for (std::size_t i = 0; i < 6; ++i) {
        const Matrix4x4 world = HeadsView::World(78.5f, places[i / 2]);
        const Matrix4x4 expected =
            world * Engine::Render::DepthPull::Of(view.Position, Engine::Render::Primitive::Triangles, 0) *
            view.ViewProjection;
        for (int q = 0; q < 16; ++q)
            EXPECT_NEAR(pushed[1 + i][q], expected[q], 1e-4f) << "draw " << i << " " << q;
    }
    // The renderer's band: the inset's draws use the back half of the depth range.
    bool backBand = false;
    for (const auto& v : r.Gpu->Viewports)
        backBand = backBand || (v.min_depth == 0.5f && v.max_depth == 1.0f);
    EXPECT_TRUE(backBand);
}

TEST(HeadsView, TheWorldMatrixScalesTurnsAndPlaces) {
    const Matrix4x4 w = HeadsView::World(90, {1, 8, -3});
    const Vector3 p = Engine::Transform(Vector3(1, 0, 1), w);
    EXPECT_NEAR(p.X, 1, 1e-5f);
    EXPECT_NEAR(p.Y, 8.8f, 1e-5f); // +x turned a quarter toward +y, scaled by 0.8
    EXPECT_NEAR(p.Z, -2.2f, 1e-5f);
    EXPECT_EQ(HeadsView::World(0, {0, 0, 0}), Matrix4x4::CreateScale(0.8f, 0.8f, 0.8f));
}

} // namespace
