/*
 * Tests for ObjectView, which turns a model and a palette look into a cached Layout of material
 * batches and then writes the visible parts' vertices into the renderer's stream. Each batch
 * records, per part, the index of that part's first triangle or NoTriangle, and draws are queued
 * in the order of each batch's first visible triangle. The fixture writes a small level to a
 * temporary directory, loads it, and takes the look from its ROOM arena. Each ObjectView is built
 * against a MaterialResolver made for one shading look. Mod swaps reach the view through its
 * ModModels pointer before LayoutOf is called.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "formats/Model.h"
#include "formats/QelData.h"
#include "game/tools/mods/ModModels.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/objects/ObjectView.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/MemoryMod.h"
#include "tests/fixtures/ModModelFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Engine::Matrix4x4;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Render::DrawCommand;
using Engine::Render::Renderer;
using Engine::Render::Shading;
using Engine::Render::Vertex;
using Game::Objects::ObjectView;
using Game::Objects::QelObject;

namespace {

// A model of one triangle per part with the given material index (a negative index is a flat
// palette colour), corners at (p, 0, 0), (p, 1, 0), (p, 0, 1) and stored (u, v) (0, 0), (2, 0), (0, 2).
std::shared_ptr<Formats::Model> Indexed(const std::vector<std::int32_t>& materials, std::vector<std::string> names) {
    // Each part sits at x = p, so a vertex found in the stream tells which part it came from.
    auto model = std::make_shared<Formats::Model>();
    model->Materials = std::move(names);
    for (std::size_t p = 0; p < materials.size(); ++p) {
        Formats::Model::Part part;
        const float x = static_cast<float>(p);
        part.Vertices = Formats::ShareVertices({{x, 0, 0}, {x, 1, 0}, {x, 0, 1}});
        part.Indices = {0, 1, 2};
        // One material entry per triangle, so the part's material index also decides its batch.
        part.Materials = {materials[p]};
        part.Uvs = {{0, 0}, {2, 0}, {0, 2}};
        model->Parts.push_back(std::move(part));
    }
    return model;
}

// The small written level, a renderer on the headless device and a resolver in either look.
class ObjectViewTest : public ::testing::Test {
protected:
    ObjectViewTest() {
        Tests::WriteLevelTree(dir_.Path(), Tests::SmallLevelTree());
        data_.Root = dir_.Path().string();
        level_ = std::make_unique<Game::Level::LevelData>(data_, 3);
        const Formats::Arena& room = *level_->ArenaNamed("ROOM");
        // Palette and archives come from the ROOM arena; LayoutOf caches by this look's palette.
        look_ = {&level_->PaletteOf(room), level_->ArchivesOf(room)};
    }

    Game::Level::MaterialResolver& Resolver(Shading look) {
        // Each call builds a new resolver for the given shading and replaces the fixture's
        // previous one.
        resolver_ = std::make_unique<Game::Level::MaterialResolver>(renderer_, level_->Dti, look, nullptr);
        return *resolver_;
    }

    static QelObject ObjectOf(std::shared_ptr<Formats::Model> model) {
        QelObject o;
        o.Model = std::move(model);
        return o;
    }

    // Clearing the queue first lets each call's commands be checked on their own. The world
    // transform is always a translation by (1, 2, 3) and the pose is the model's rest pose. The
    // tests show the result counts the batches that have visible triangles, which can exceed the
    // queued commands when the stream is full.
    int Draw(ObjectView& view, const QelObject& o) {
        renderer_.Queue().clear();
        return view.Draw(o, look_, Matrix4x4::CreateTranslation(1, 2, 3), *QelObject::Rest(o.Model));
    }

    // The stream's vertices written so far this frame.
    std::vector<Vertex> StreamVertices() {
        // Asking for zero vertices returns a span that starts at the stream's current write offset
        // First. Stepping back First elements reaches the start of the buffer, so everything
        // written this frame is copied.
        auto end = renderer_.Stream(0);
        const Vertex* start = end.Vertices.data() - end.First;
        return std::vector<Vertex>(start, start + end.First);
    }

    Tests::TempDir dir_;
    Formats::QelData data_;
    std::unique_ptr<Game::Level::LevelData> level_;
    Tests::NullRenderer headless_;
    Engine::Render::Renderer& renderer_ = *headless_.Renderer;
    std::unique_ptr<Game::Level::MaterialResolver> resolver_;
    ObjectView::Look look_;
};

TEST_F(ObjectViewTest, HiddenPartsDropTheirVerticesAndBatchesKeepTheFirstVisibleTriangleOrder) {
    ObjectView view(renderer_, Resolver(Shading::Original));
    // Colours 1, 2, 3, 1, 2, 3: batches of parts (0, 3), (1, 4) and (2, 5).
    auto model = Indexed({-1, -2, -3, -1, -2, -3}, {});
    QelObject o = ObjectOf(model);
    ObjectView::Layout* layout = view.LayoutOf(*model, look_);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->Batches.size(), 3u);
    // The colour-3 batch holds parts 2 and 5, whose single triangles are model triangles 2 and 5;
    // every other part has NoTriangle here.
    EXPECT_EQ(layout->Batches[2].FirstTriangles, (std::vector<std::int32_t>{ObjectView::NoTriangle,
                                                                            ObjectView::NoTriangle, 2,
                                                                            ObjectView::NoTriangle,
                                                                            ObjectView::NoTriangle, 5}));
    const auto colour1 = layout->Batches[0].Material;
    const auto colour2 = layout->Batches[1].Material;
    const auto colour3 = layout->Batches[2].Material;

    // Hidden is the HiddenParts bitmask, where bit i hides part i. Hiding part 2 (1 << 2) leaves
    // the colour-3 batch only part 5's 3 vertices. With parts 0 and 1 hidden (0b11), colour 3
    // starts at triangle 2, before colour 1 at 3 and colour 2 at 4, so it is drawn first. Hiding
    // parts 1 and 4 empties the colour-2 batch, and -1 hides everything.
    struct Case {
        std::int32_t Hidden;
        std::vector<Engine::Render::Material> Order;
        std::vector<int> Counts;
    } cases[] = {
        {0, {colour1, colour2, colour3}, {6, 6, 6}},
        {1 << 2, {colour1, colour2, colour3}, {6, 6, 3}},
        {0b11, {colour3, colour1, colour2}, {6, 3, 3}},
        {(1 << 1) | (1 << 4), {colour1, colour3}, {6, 6}},
        {-1, {}, {}},
    };
    for (const Case& c : cases) {
        o.HiddenParts = c.Hidden;
        EXPECT_EQ(Draw(view, o), static_cast<int>(c.Order.size())) << c.Hidden;
        const auto& queue = renderer_.Queue();
        ASSERT_EQ(queue.size(), c.Order.size()) << c.Hidden;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            EXPECT_EQ(queue[i].Material, c.Order[i]) << c.Hidden << " draw " << i;
            EXPECT_EQ(queue[i].Count, c.Counts[i]) << c.Hidden << " draw " << i;
            EXPECT_EQ(queue[i].World, Matrix4x4::CreateTranslation(1, 2, 3));
        }
    }

    // Part 2 hidden: the colour-3 batch holds part 5's corners only.
    o.HiddenParts = 1 << 2;
    renderer_.Queue().clear();
    // The stream offset before drawing. Colour 1 and colour 2 write 6 vertices each, so colour 3
    // starts at before + 12 and the stream ends at before + 15.
    const int before = renderer_.Stream(0).First;
    Draw(view, o);
    const DrawCommand& last = renderer_.Queue().back();
    EXPECT_EQ(last.First, before + 12);
    const auto stream = StreamVertices();
    ASSERT_EQ(stream.size(), static_cast<std::size_t>(before + 15));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(stream[static_cast<std::size_t>(last.First + k)].Position.X, 5.0f);
    // Stream positions stay in model space: the translation travels in the command's World matrix
    // instead.
    EXPECT_EQ(stream[static_cast<std::size_t>(last.First + 1)].Position, (Vector3{5, 1, 0}));
    // A flat palette colour under the Original look writes opaque white vertex colours.
    EXPECT_EQ(stream[static_cast<std::size_t>(last.First)].Colour, 0xFFFFFFFFu);
}

// 34 parts: parts 0 to 32 use colour 1 and part 33 uses colour 2. Bit 1 hides parts 1 and 33,
// leaving 32 colour-1 parts, or 96 vertices.
TEST_F(ObjectViewTest, HiddenBitsWrapAt32) {
    ObjectView view(renderer_, Resolver(Shading::Original));
    std::vector<std::int32_t> materials(34, -1);
    materials[33] = -2;
    QelObject o = ObjectOf(Indexed(materials, {}));
    o.HiddenParts = 1 << 1;
    EXPECT_EQ(Draw(view, o), 1) << "part 33 hidden by bit 1 empties the colour-2 batch";
    ASSERT_EQ(renderer_.Queue().size(), 1u);
    EXPECT_EQ(renderer_.Queue()[0].Count, 32 * 3) << "parts 1 and 33 hidden";
}

TEST_F(ObjectViewTest, EffectFramesTurnLitIntoSpriteAndNegativeFramesDrawFrameZero) {
    // ROCK (a texture) and colour 5 in the enhanced look are both Lit.
    ObjectView lit(renderer_, Resolver(Shading::Lit));
    QelObject o = ObjectOf(Indexed({0, -5}, {"ROCK"}));
    // A negative texture frame is drawn as frame 0, as checked below.
    o.TextureFrame = -3;
    Draw(lit, o);
    ASSERT_EQ(renderer_.Queue().size(), 2u);
    EXPECT_EQ(renderer_.Queue()[0].Material.Shading, Shading::Lit);
    EXPECT_EQ(renderer_.Queue()[0].Frame, 0);
    // Texture units: the stored (2, 0) of a 2 x 2 texture is (1, 0).
    const auto stream = StreamVertices();
    EXPECT_EQ(stream[static_cast<std::size_t>(renderer_.Queue()[0].First + 1)].TexCoord, (Vector2{1, 0}));

    // With effect frames the Lit look switches both batches to Sprite, and the texture frame is
    // passed through as the command's Frame.
    o.EffectFrames = 2;
    o.TextureFrame = 4;
    Draw(lit, o);
    ASSERT_EQ(renderer_.Queue().size(), 2u);
    EXPECT_EQ(renderer_.Queue()[0].Material.Shading, Shading::Sprite);
    EXPECT_EQ(renderer_.Queue()[1].Material.Shading, Shading::Sprite);
    EXPECT_EQ(renderer_.Queue()[0].Frame, 4);

    // Under the Original look the effect frames leave the shading unchanged.
    ObjectView original(renderer_, Resolver(Shading::Original));
    Draw(original, o);
    ASSERT_EQ(renderer_.Queue().size(), 2u);
    EXPECT_EQ(renderer_.Queue()[0].Material.Shading, Shading::Original);
}

TEST_F(ObjectViewTest, NothingIsDrawnWithoutAModelDeadOrWithoutResolvedTriangles) {
    ObjectView view(renderer_, Resolver(Shading::Original));
    QelObject bare;
    // Without a model the empty pose is never read.
    EXPECT_EQ(view.Draw(bare, look_, Matrix4x4::Identity(), {}), 0);
    QelObject dead = ObjectOf(Indexed({-1}, {}));
    dead.Dead = true;
    EXPECT_EQ(Draw(view, dead), 0);
    // Colour 300 and a name that is in no table are not drawn.
    auto nothing = Indexed({-300, 0}, {"MISSING"});
    // When no triangle resolves to a material there is no layout at all, so Draw returns 0.
    EXPECT_EQ(view.LayoutOf(*nothing, look_), nullptr);
    EXPECT_EQ(Draw(view, ObjectOf(nothing)), 0);
    EXPECT_TRUE(renderer_.Queue().empty());
}

TEST_F(ObjectViewTest, AFullStreamSkipsTheBatchesThatDoNotFit) {
    ObjectView view(renderer_, Resolver(Shading::Original));
    QelObject o = ObjectOf(Indexed({-1, -1, -2}, {}));
    const int used = renderer_.Stream(0).First;
    // Claims all but 4 of the remaining vertices. The 6-vertex colour-1 batch is then skipped
    // while the 3-vertex colour-2 batch still fits, yet Draw counts both.
    ASSERT_FALSE(renderer_.Stream(Renderer::StreamCapacity - used - 4).Vertices.empty());
    EXPECT_EQ(Draw(view, o), 2);
    ASSERT_EQ(renderer_.Queue().size(), 1u) << "6 vertices do not fit in 4, 3 do";
    EXPECT_EQ(renderer_.Queue()[0].Count, 3);
}

TEST_F(ObjectViewTest, LooksWithTheSamePaletteShareTheLayout) {
    ObjectView view(renderer_, Resolver(Shading::Original));
    auto model = Indexed({-1}, {});
    // Same palette with different archives: the cache key ignores the archives, so one layout
    // serves both.
    ObjectView::Look other{look_.Palette, {}};
    EXPECT_EQ(view.LayoutOf(*model, look_), view.LayoutOf(*model, other));
    EXPECT_EQ(view.Layouts.size(), 1u);
}

TEST_F(ObjectViewTest, ModPartsSortWhereTheModelPartsFirstTriangleWould) {
    ObjectView view(renderer_, Resolver(Shading::Original));
    // Part 0: two triangles of colour 1; part 1 replaced by a mod mesh; part 2: colour 2.
    auto model = Indexed({-1, -1, -2}, {});
    // Part 0 now has two triangles, 0 and 1, so the model's part 2 holds triangle 3.
    model->Parts[0].Indices = {0, 1, 2, 0, 2, 1};
    model->Parts[0].Materials = {-1, -1};
    model->Parts[0].Uvs.resize(6);
    Game::Mods::ModModels mods;
    Game::Mods::ModelSwap swap;
    swap.Meshes.resize(3);
    Game::Mods::ModelSwap::Mesh mesh;
    mesh.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.Uvs = {{0, 0}, {0.5f, 0}, {0, 0.5f}};
    mesh.Triangles = {0, 1, 2, 0, 2, 1};
    // Two mod triangles: material 0 is the NOTEXTURE surface, while 7 has no surface.
    mesh.Materials = {0, 7}; // 7 is past the surfaces: the white fallback
    swap.Meshes[1] = mesh;
    swap.Surfaces = {{"NOTEXTURE", {0.5f, 0.25f, 1, 1}, std::nullopt}};
    // No fits: Pose keeps the identity transforms.
    swap.Poses.assign(3, Matrix4x4::Identity());
    mods.Swaps.emplace(model.get(), std::move(swap));
    view.ModModels = &mods;

    // The mod batches take the sort position of part 1's first model triangle, which is 2. Their
    // Uvs are the mesh's own values, unscaled.
    ObjectView::Layout* layout = view.LayoutOf(*model, look_);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->Batches.size(), 4u); // colour 1, mod surface, white fallback, colour 2
    EXPECT_EQ(layout->Batches[1].Source, ObjectView::Source::Mod);
    EXPECT_EQ(layout->Batches[1].Material.Colour, (Engine::Vector4{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(layout->Batches[2].Material.Colour, (Engine::Vector4{1, 1, 1, 1}));
    EXPECT_EQ(layout->Batches[1].FirstTriangles[1], 2) << "after part 0's two triangles";
    EXPECT_EQ(layout->Batches[3].FirstTriangles[2], 3) << "the model's own part counts one triangle";
    EXPECT_EQ(layout->Batches[1].Uvs[1], (Vector2{0.5f, 0}));

    // Part 0 hidden: the mod batches come first.
    QelObject o = ObjectOf(model);
    // With part 0 hidden the colour-1 batch is empty. The mod batches at triangle 2 are drawn
    // before colour 2 at triangle 3, which draws part 2's 3 vertices.
    o.HiddenParts = 1;
    EXPECT_EQ(Draw(view, o), 3);
    const auto& queue = renderer_.Queue();
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[0].Material.Colour, (Engine::Vector4{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(queue[1].Material.Colour, (Engine::Vector4{1, 1, 1, 1}));
    EXPECT_EQ(queue[2].Count, 3);
}

TEST_F(ObjectViewTest, AModPrimitiveWithoutMaterialDrawsWhite) {
    ObjectView view(renderer_, Resolver(Shading::Original));
    auto model = Indexed({-1, -1}, {});
    model->Name = "THING";
    model->Parts[1].Name = "LID";
    auto mod = Tests::MemoryMod::Make("a");
    mod->Add("models/THING.glb",
             Tests::GlbOf({Tests::TriangleMesh("lid", {-1, 0})}, {{"red", {1, 0, 0, 1}, std::nullopt}}));
    // Builds the swap for this model from the GLB held in the in-memory mod.
    auto swap = Game::Mods::ModModels::Read({mod, "models/THING.glb"}, *model);
    ASSERT_TRUE(swap);
    Game::Mods::ModModels mods;
    mods.Swaps.emplace(model.get(), std::move(*swap));
    view.ModModels = &mods;

    ObjectView::Layout* layout = view.LayoutOf(*model, look_);
    ASSERT_NE(layout, nullptr);
    std::vector<Engine::Vector4> colours;
    for (const auto& batch : layout->Batches)
        if (batch.Source == ObjectView::Source::Mod) colours.push_back(batch.Material.Colour);
    // Of the mesh's two primitives, the one without a material gives the white batch, ahead of the
    // red one.
    EXPECT_EQ(colours, (std::vector<Engine::Vector4>{{1, 1, 1, 1}, {1, 0, 0, 1}}));
}

} // namespace
