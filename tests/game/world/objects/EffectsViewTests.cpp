/*
 * Drives EffectsView over a headless renderer to check the quads, ribbons and debris triangles it
 * appends to one shared vertex list, and the ranges it queues for drawing. Draw takes a Scene of
 * optional effects, debris, items and box objects, a view, an interpolation fraction and the
 * current arena name. Shapes in that arena go to the front band and those in any other arena to
 * the back band, and the renderer is left on the front band afterwards. Sprites are resolved by
 * arena and name through SpriteOf and cached, misses included. AddQuad and AddRibbon append a
 * whole shape only if the list stays within 65536 vertices.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "formats/Model.h"
#include "formats/QelData.h"
#include "game/scripts/Debris.h"
#include "game/scripts/Effects.h"
#include "game/scripts/Items.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/MaterialResolver.h"
#include "game/world/objects/EffectsView.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Engine::Matrix4x4;
using Engine::Quaternion;
using Engine::Vector3;
using Engine::Vector4;
using Engine::Render::DepthBand;
using Engine::Render::Shading;
using Engine::Render::Vertex;
using Game::Objects::EffectsView;
using Game::Objects::QelObject;
using Game::Scripts::Debris;
using Game::Scripts::Effects;
using Game::Scripts::Items;
using Game::Scripts::Twister;

namespace {

// Bands as ints, for comparing with each queued draw's Band and the renderer's current band.
constexpr int FrontBand = static_cast<int>(DepthBand::Front);
constexpr int BackBand = static_cast<int>(DepthBand::Back);

// Compares each component within 0.001, so rounding from interpolation and rotation still passes.
void EffectsViewExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.X, expected.X, 1e-3f) << "x";
    EXPECT_NEAR(actual.Y, expected.Y, 1e-3f) << "y";
    EXPECT_NEAR(actual.Z, expected.Z, 1e-3f) << "z";
}

// The small written level with a 32 x 16 sprite "FLASH" of three frames and the 16 x 48 ribbon
// texture "WMIBTEX" in the level's table, a renderer on the headless device and a camera looking along +y with +z up.
class EffectsViewTest : public ::testing::Test {
protected:
    EffectsViewTest() {
        auto spec = Tests::SmallLevelTree();
        // Three stacked 32 x 16 frames of 512 bytes each (32 times 16); the queued material later
        // reports FrameCount 3 from them.
        spec.Textures.push_back({"FLASH", 0x10000, 0,
                                 Tests::StackedImage(32, 16,
                                                     {std::vector<std::uint8_t>(512, 1),
                                                      std::vector<std::uint8_t>(512, 2),
                                                      std::vector<std::uint8_t>(512, 3)})});
        // 768 bytes is 16 times 48, one byte per texel.
        spec.Textures.push_back({"WMIBTEX", 0, 0, Tests::PlainImage(16, 48, std::vector<std::uint8_t>(768, 4))});
        Tests::WriteLevelTree(dir_.Path(), spec);
        data_.Root = dir_.Path().string();
        level_ = std::make_unique<Game::Level::LevelData>(data_, 3);
        // The resolver gets Original shading, while every view below is built with Sprite shading,
        // which is what the queued materials report.
        resolver_ = std::make_unique<Game::Level::MaterialResolver>(renderer_, level_->Dti, Shading::Original,
                                                                    nullptr);
        view_.ViewProjection = Matrix4x4(1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    }

    EffectsView MakeView() { return EffectsView(renderer_, *resolver_, *level_, Shading::Sprite); }

    // Every effect uses the FLASH sprite at scale 256, the size at which the quad matches the
    // texture's own pixel size, as the first test shows.
    Effects::Effect& AddEffect(std::string arena, Vector3 at) {
        auto effect = std::make_unique<Effects::Effect>();
        effect->Arena = std::move(arena);
        effect->Name = "FLASH";
        effect->Scale = 256;
        effect->Position = at;
        effects_.Live.push_back(std::move(effect));
        // Returns a reference so tests can set a previous position or rename the effect; the
        // unique_ptr keeps the effect in place while Live grows.
        return *effects_.Live.back();
    }

    // A twister in the arena whose trail holds the points (0, 10 k, 50), k = 0 .. count - 1.
    Twister& AddTwister(std::string arena, int count) {
        auto twister = std::make_unique<Twister>();
        twister->Arena = std::move(arena);
        for (int k = 0; k < count; ++k) twister->Trail.Add({0, 10.0f * static_cast<float>(k), 50});
        items_.Twisters.push_back(std::move(twister));
        return *items_.Twisters.back();
    }

    // The centre of the quad that starts at vertex i.
    static Vector3 CentreOf(const EffectsView& view, std::size_t i) {
        // Vertices i and i + 2 are opposite corners, top left and bottom right, so their midpoint
        // is the quad's centre.
        return (view.Vertices[i].Position + view.Vertices[i + 2].Position) * 0.5f;
    }

    Tests::TempDir dir_;
    Formats::QelData data_;
    std::unique_ptr<Game::Level::LevelData> level_;
    Tests::NullRenderer headless_;
    // Declared after headless_ so that it binds to an already built renderer.
    Engine::Render::Renderer& renderer_ = *headless_.Renderer;
    std::unique_ptr<Game::Level::MaterialResolver> resolver_;
    Engine::Render::View view_;
    Engine::Random random_{7};
    // Effects and Debris share the one seeded Random, so random_ must be declared before them.
    Effects effects_{random_};
    Debris debris_{random_};
    Items items_;
};

TEST_F(EffectsViewTest, ASize256SpriteIsAQuadOfItsTextureSizeFacingTheCamera) {
    EffectsView view = MakeView();
    AddEffect("ROOM", {10, 20, 30});
    EffectsView::Scene scene;
    scene.Effects = &effects_;
    // Cleared so the queue holds only this draw's ranges.
    renderer_.Queue().clear();
    view.Draw(scene, view_, 1.0f, "ROOM");

    // One quad is two triangles, six vertices. Centred at (10, 20, 30), the 32 x 16 sprite spans x
    // from -6 to 26 and z from 22 to 38, with y fixed at 20.
    ASSERT_EQ(view.Vertices.size(), 6u);
    // Corner (0, 0) at the top left, (1, 1) at the bottom right; 32 across x, 16 up z.
    EffectsViewExpectNear(view.Vertices[0].Position, {-6, 20, 38});
    EffectsViewExpectNear(view.Vertices[1].Position, {26, 20, 38});
    EffectsViewExpectNear(view.Vertices[2].Position, {26, 20, 22});
    EffectsViewExpectNear(view.Vertices[5].Position, {-6, 20, 22});
    EXPECT_EQ(view.Vertices[2].TexCoord, (Engine::Vector2{1, 1}));
    EXPECT_EQ(view.Vertices[0].Colour, 0xFFFFFFFFu);
    const auto& queue = renderer_.Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].Mesh, view.Mesh);
    EXPECT_EQ(queue[0].Count, 6);
    EXPECT_EQ(queue[0].Band, FrontBand);
    EXPECT_EQ(queue[0].Material.Shading, Shading::Sprite);
    EXPECT_EQ(queue[0].Material.FrameCount, 3);
}

TEST_F(EffectsViewTest, OnlyMovesOfAtMost50AreInterpolated) {
    EffectsView view = MakeView();
    struct Case {
        Vector3 Previous, Current;
        float Fraction;
        Vector3 Drawn;
    } cases[] = {
        {{0, 0, 0}, {50, 0, 0}, 0.5f, {25, 0, 0}},
        {{0, 0, 0}, {50.1f, 0, 0}, 0.5f, {50.1f, 0, 0}},
        {{0, 0, 0}, {30, 40, 0}, 0.25f, {7.5f, 10, 0}},
        {{0, 0, 0}, {30, 40, 0}, 1.0f, {30, 40, 0}},
    };
    // A move is blended only while its length is at most 50: (50, 0, 0) halves to 25, (30, 40, 0)
    // has length 50 and at a quarter gives (7.5, 10, 0), but 50.1 is drawn at the current
    // position.
    for (const Case& c : cases) {
        effects_.Live.clear();
        Effects::Effect& e = AddEffect("ROOM", c.Current);
        e.HasPrevious = true;
        e.PreviousPosition = c.Previous;
        EffectsView::Scene scene;
        scene.Effects = &effects_;
        view.Draw(scene, view_, c.Fraction, "ROOM");
        ASSERT_EQ(view.Vertices.size(), 6u);
        EffectsViewExpectNear(CentreOf(view, 0), c.Drawn);
    }
}

TEST_F(EffectsViewTest, OtherArenasGoToTheBackBandAndTheBandIsFrontAfterwards) {
    EffectsView view = MakeView();
    AddEffect("HALL", {0, 0, 0});
    AddEffect("ROOM", {0, 0, 0});
    AddEffect("ROOM", {0, 0, 0}).Name = "NOSUCH";
    EffectsView::Scene scene;
    scene.Effects = &effects_;
    renderer_.Queue().clear();
    // HALL's quad fills vertices 0 to 5 in the back band, ROOM's starts at 6 in the front band,
    // and the NOSUCH effect adds no vertices.
    view.Draw(scene, view_, 1.0f, "ROOM");
    const auto& queue = renderer_.Queue();
    ASSERT_EQ(queue.size(), 2u) << "the sprite that does not resolve is left out";
    EXPECT_EQ(queue[0].Band, BackBand);
    EXPECT_EQ(queue[1].Band, FrontBand);
    EXPECT_EQ(queue[1].First, 6);
    EXPECT_EQ(renderer_.Band, FrontBand);
    // Three entries for two names show that the cache is keyed by arena as well as by name.
    EXPECT_EQ(view.Sprites.size(), 3u) << "misses are cached too";
}

TEST_F(EffectsViewTest, A65530VertexMeshTakesOneMoreQuadAndNoMore) {
    EffectsView view = MakeView();
    const auto& sprite = view.SpriteOf("ROOM", "FLASH");
    ASSERT_TRUE(sprite.Found);
    // 65530 filler vertices leave room for exactly one six-vertex quad; the fillers belong to no
    // range, so the single range is the quad's.
    view.Vertices.assign(65530, Vertex{});
    view.AddQuad(sprite, {}, {1, 0, 0}, {0, 0, 1}, 0, FrontBand);
    EXPECT_EQ(view.Vertices.size(), 65536u);
    EXPECT_EQ(view.Ranges.size(), 1u);
    // A second quad would pass 65536 vertices, so it is dropped whole, adding neither vertices nor
    // a range.
    view.AddQuad(sprite, {}, {1, 0, 0}, {0, 0, 1}, 0, FrontBand);
    EXPECT_EQ(view.Vertices.size(), 65536u);
    EXPECT_EQ(view.Ranges.size(), 1u);
}

TEST_F(EffectsViewTest, BoxObjectsAreSpritesOfTheirBoxSize) {
    EffectsView view = MakeView();
    auto model = std::make_shared<Formats::Model>();
    model->Name = "FLASH";
    // Bounds span 64 in x and 32 in z; the y extent plays no part in the sprite's size.
    model->Bounds = {{-5, -5, 0}, {59, 5, 32}};
    QelObject box, dead, bare;
    box.Arena = "HALL";
    box.Model = model;
    box.Position = {0, 0, 100};
    dead = box;
    dead.Dead = true;
    // dead has Dead set and bare has no model, so only box yields a quad.
    std::vector<QelObject*> objects{&dead, &bare, &box};
    EffectsView::Scene scene;
    scene.BoxObjects = objects;
    scene.Tick = 7;
    renderer_.Queue().clear();
    view.Draw(scene, view_, 0.5f, "ROOM");
    ASSERT_EQ(view.Vertices.size(), 6u);
    // 64 across x and 32 up z.
    EffectsViewExpectNear(view.Vertices[0].Position, {-32, 0, 116});
    EffectsViewExpectNear(view.Vertices[2].Position, {32, 0, 84});
    const auto& queue = renderer_.Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].Frame, 1) << "tick 7 of three frames";
    // HALL differs from the current arena ROOM.
    EXPECT_EQ(queue[0].Band, BackBand);
}

TEST_F(EffectsViewTest, SparksAreShadedByHowSquarelyTheyFaceTheCamera) {
    EffectsView view = MakeView();
    // An arena with no level entry still yields a look, whose colours the sparks read.
    const auto& look = view.LookOf("NOWHERE");
    const Vector3 forward{0, 1, 0};
    // The level colour i is (i, 255 - i, 7).
    auto colourOf = [](int i) { return Vector4{i / 255.0f, (255 - i) / 255.0f, 7 / 255.0f, 1}; };
    // Face normal along x: seen edge-on.
    EXPECT_EQ(view.SparkSurface({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, forward, 100, 20, look).Colour, colourOf(100));
    // Face normal along -y: seen squarely.
    EXPECT_EQ(view.SparkSurface({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, forward, 100, 20, look).Colour, colourOf(120));
    // Clamped to the palette.
    EXPECT_EQ(view.SparkSurface({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, forward, 250, 20, look).Colour, colourOf(255));
    // A zero first edge gives no normal and falls back to the base colour 100.
    EXPECT_EQ(view.SparkSurface({0, 0, 0}, {0, 0, 0}, {0, 0, 1}, forward, 100, 20, look).Colour, colourOf(100));
}

TEST_F(EffectsViewTest, DebrisIsRotatedInterpolatedAndGroupedByMaterial) {
    EffectsView view = MakeView();
    auto spark = [&](Vector3 at) {
        auto piece = std::make_unique<Debris::Piece>();
        piece->Arena = "NOWHERE";
        // A unit right triangle in the xz plane, whose normal lies along y, so while unrotated it
        // faces forward squarely.
        piece->Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        piece->ColourBase = 100;
        piece->ColourRange = 20;
        piece->Position = at;
        piece->Rotation = Quaternion::Identity();
        debris_.Pieces.push_back(std::move(piece));
        return debris_.Pieces.back().get();
    };
    spark({10, 0, 0});
    Debris::Piece* turned = spark({20, 0, 0});
    // A quarter turn about z from the last tick: half of it is drawn at fraction 0.5.
    turned->Rotation = Quaternion::CreateFromAxisAngle({0, 0, 1}, Engine::Pi / 2);
    turned->HasPrevious = true;
    turned->PreviousPosition = {0, 0, 0};
    turned->PreviousRotation = Quaternion::Identity();
    EffectsView::Scene scene;
    scene.Debris = &debris_;
    renderer_.Queue().clear();
    view.Draw(scene, view_, 0.5f, "ROOM");

    ASSERT_EQ(view.Vertices.size(), 6u);
    // The unturned piece sits at (10, 0, 0), so its vertex (1, 0, 0) lands at (11, 0, 0) with no
    // blending.
    EffectsViewExpectNear(view.Vertices[1].Position, {11, 0, 0});
    const float h = std::sqrt(0.5f);
    // The turned piece is drawn halfway from (0, 0, 0) to (20, 0, 0) and halfway through a quarter
    // turn, 45 degrees, so (1, 0, 0) maps to (10 + h, h, 0).
    EffectsViewExpectNear(view.Vertices[4].Position, {10 + h, h, 0});
    const auto& queue = renderer_.Queue();
    // The first faces the camera squarely, the turned one at 45 degrees: two materials.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].Count, 3);
    EXPECT_EQ(queue[0].Band, BackBand);
    // Each material gets its own range of three vertices per piece, the second starting at vertex
    // 3.
    EXPECT_EQ(queue[1].First, 3);
    EXPECT_NE(queue[0].Material, queue[1].Material);

    // A second frame reuses the pooled lists and groups equal materials in one draw.
    turned->Rotation = Quaternion::Identity();
    turned->HasPrevious = false;
    renderer_.Queue().clear();
    view.Draw(scene, view_, 0.5f, "ROOM");
    ASSERT_EQ(renderer_.Queue().size(), 1u);
    EXPECT_EQ(renderer_.Queue()[0].Count, 6);
    // Both pieces now share one material, yet the pool still holds both lists from the first
    // frame.
    EXPECT_EQ(view.PieceVertices.size(), 2u);
}

} // namespace

namespace {

TEST_F(EffectsViewTest, TwistersDrawTheirRibbonsInTheRibbonTextureBandedByArena) {
    EffectsView view = MakeView();
    AddTwister("ROOM", 5);
    AddTwister("HALL", 1); // one point: nothing to show
    AddTwister("HALL", 3);
    AddEffect("ROOM", {0, 0, 0});
    EffectsView::Scene scene;
    scene.Effects = &effects_;
    scene.Items = &items_;
    renderer_.Queue().clear();
    view.Draw(scene, view_, 1.0f, "ROOM");

    const auto& ribbon = view.SpriteOf("ROOM", "WMIBTEX");
    ASSERT_TRUE(ribbon.Found);
    // The sprite's 6, the five-point ROOM ribbon's 4 segments of 6 and the three-point HALL
    // ribbon's 2 segments of 6; the one-point twister adds none.
    ASSERT_EQ(view.Vertices.size(), 6u + 24u + 12u);
    const auto& queue = renderer_.Queue();
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[1].First, 6) << "ribbons come after the sprites";
    EXPECT_EQ(queue[1].Count, 24);
    EXPECT_EQ(queue[1].Band, FrontBand);
    EXPECT_EQ(queue[1].Frame, 0);
    EXPECT_EQ(queue[1].Material, ribbon.Material);
    EXPECT_NE(queue[1].Material, queue[0].Material);
    EXPECT_EQ(queue[1].Material.Shading, Shading::Sprite);
    // The HALL ribbon follows the ROOM one directly, at 6 + 24.
    EXPECT_EQ(queue[2].First, 30);
    EXPECT_EQ(queue[2].Count, 12);
    EXPECT_EQ(queue[2].Band, BackBand) << "the twister in another arena is drawn behind";
    EXPECT_EQ(renderer_.Band, FrontBand);

    // The first segment's triangle bottom0, top0, top1 from the oldest point, texels over 16 x 48.
    const Vertex* v = &view.Vertices[6];
    // Positions follow the trail from the oldest point at (0, 0, 50) toward the newest at (0, 40,
    // 50).
    EffectsViewExpectNear(v[0].Position, {0, 0, 50});
    EffectsViewExpectNear(v[2].Position, {0, 10, 50});
    // Texture coordinates are inset half a texel at each side of the 16-texel width, and the
    // ribbon starts at row 0.5 of 48.
    EXPECT_EQ(v[0].TexCoord, (Engine::Vector2{0.5f / 16, 0.5f / 48}));
    EXPECT_EQ(v[2].TexCoord, (Engine::Vector2{15.5f / 16, 16.0f / 48}));
    EXPECT_EQ(v[0].Colour, 0xFFFFFFFFu);
    // The last segment reaches a unit above and below the newest point, ending on row 47.5.
    EffectsViewExpectNear(v[22].Position, {0, 40, 49});
    EXPECT_EQ(v[23].TexCoord, (Engine::Vector2{15.5f / 16, 47.5f / 48}));
}

TEST_F(EffectsViewTest, ARibbonThatDoesNotFitIsLeftOutWhole) {
    EffectsView view = MakeView();
    const Twister& twister = AddTwister("ROOM", 5); // 24 vertices
    // 23 free slots cannot hold the 24-vertex ribbon, so nothing is appended and no range is
    // opened.
    view.Vertices.assign(65536 - 23, Vertex{});
    view.AddRibbon(twister, FrontBand);
    EXPECT_EQ(view.Vertices.size(), 65536u - 23u);
    EXPECT_TRUE(view.Ranges.empty());
    // Exactly 24 free slots fit, filling the list to 65536 vertices in one range.
    view.Vertices.assign(65536 - 24, Vertex{});
    view.AddRibbon(twister, FrontBand);
    EXPECT_EQ(view.Vertices.size(), 65536u);
    ASSERT_EQ(view.Ranges.size(), 1u);
    EXPECT_EQ(view.Ranges[0].Count, 24);
}

} // namespace
