/*
 * Tests of the stream view on a headless renderer backed by a NullGpu, checking what it queues and
 * what it writes to the device. The fixture builds a window and renderer at a chosen size,
 * presents once so the canvas takes that aspect, then builds the view over the fixture's archive,
 * palette and textures. Each test calls one drawing method and compares the queued draw commands,
 * the canvas quads, or the vertex bytes with values worked out from the flight, the tube and the
 * fixture's picture sizes. The vertex helpers read staged bytes for dynamic meshes and device
 * buffer bytes for static ones.
 */
#include "game/flow/StreamView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/TextureArchive.h"
#include "game/play/player/CameraMath.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/StreamFiles.h"

namespace {

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Engine::Vector4;
using Qel::Engine::Render::Blend;
using Qel::Engine::Render::DrawCommand;
using Qel::Engine::Render::Material;
using Qel::Engine::Render::NullGpu;
using Qel::Engine::Render::Pass;
using Qel::Engine::Render::Renderer;
using Qel::Engine::Render::Vertex;
using Qel::Formats::Bni;
using Qel::Formats::TextureArchive;
using Qel::Game::Flow::Clip;
using Qel::Game::Flow::Flight;
using Qel::Game::Flow::StreamTube;
using Qel::Game::Flow::Thing;
using Qel::Game::Flow::WatcomRandom;
using Qel::Tests::CanvasQuads;
using Qel::Tests::StreamFiles;
using Qel::Tests::WithTexture;
using ViewOfStream = Qel::Game::Flow::StreamView;
using Difficulty = Qel::Game::Flow::Difficulty;

// The vertices a dynamic mesh has staged for the next frame.
std::vector<Vertex> StreamViewStaged(const Renderer& renderer, const NullGpu& gpu, int mesh, std::size_t count) {
    // The staging transfer buffer holds what the dynamic mesh queued this frame; the first count
    // vertices are copied out byte for byte, so count must be no more than the number staged, and
    // at() throws if the device has no buffer under that id.
    const auto* dynamic = renderer.Dynamic(mesh);
    const auto& bytes = gpu.TransferBuffers.at(NullGpu::Id(dynamic->Staging)).Bytes;
    std::vector<Vertex> vertices(count);
    std::memcpy(vertices.data(), bytes.data(), count * sizeof(Vertex));
    return vertices;
}

// The vertices of a static mesh as the device holds them.
std::vector<Vertex> StreamViewMeshVertices(Renderer& renderer, const NullGpu& gpu, int mesh) {
    // Pending uploads are flushed first so the device buffer holds the mesh before it is read; the
    // vertex count comes from the buffer's size, dropping any bytes past the last whole vertex.
    renderer.FlushUploads();
    const auto& bytes = gpu.Buffers.at(NullGpu::Id(renderer.MeshBuffer(mesh))).Bytes;
    std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(Vertex));
    return vertices;
}

// Each axis is compared on its own within 0.01, enough for positions built from sums of scaled
// basis vectors.
void StreamViewExpectNear(Vector3 a, Vector3 b, const std::string& what) {
    EXPECT_NEAR(a.X, b.X, 1e-2f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-2f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-2f) << what;
}

// A stream view over the fixture's archive and textures on a headless renderer, and a flight
// through a Normal tube.
class StreamView : public ::testing::Test {
protected:
    // 1280x960 is exactly 4:3, the aspect at which the background's height and the camera's field
    // of view need no widening.
    StreamView() { Open(1280, 960); }

    // The view is built on the renderer, so it is released before the renderer is replaced;
    // MakeNullRenderer fills gpu_ with the device it creates, so gpu_ is not owned here.
    void Open(int width, int height) {
        view_.reset();
        renderer_.reset();
        window_ = std::make_unique<Qel::Engine::Window>(Qel::Engine::WindowHeadless{width, height});
        renderer_ = Qel::Tests::MakeNullRenderer(*window_, {}, {}, &gpu_);
        renderer_->HiddenSize = {width, height};
        renderer_->Present({}, {0, 0, 0, 1});
        view_ = std::make_unique<ViewOfStream>(*renderer_, archive_, palette_, textures_, nullptr);
    }
    // Every flight draws from the shared random_, so a second flight in one test gets a different
    // tube from the first.
    Flight MakeFlight(int health = 100) {
        StreamTube tube(0, Difficulty::Normal, StreamTube::Kind::Normal, random_);
        return Flight(std::move(tube), StreamTube::Kind::Normal, Difficulty::Normal, random_, health, {2, 0.5f},
                      {2, 0.5f}, {2, 0.5f});
    }
    std::vector<DrawCommand>& Queue() { return renderer_->Queue(); }
    std::vector<DrawCommand> OfMesh(int mesh) {
        std::vector<DrawCommand> out;
        for (const DrawCommand& c : Queue())
            if (c.Mesh == mesh) out.push_back(c);
        return out;
    }
    // The canvas is 360 units high and its width scales with the aspect: 4:3 gives 480, 1920x960
    // gives 720.
    float Width() const { return 360 * renderer_->AspectRatio(); }

    std::unique_ptr<Qel::Engine::Window> window_;
    NullGpu* gpu_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    Bni archive_{StreamFiles::Bni()};
    // archive_ is declared before palette_, so it is already loaded when the PAL entry is read
    // here.
    Qel::Formats::Palette palette_ = Qel::Formats::Palette::FromRgb(archive_.Index.GetBytes("PAL"));
    TextureArchive textures_ = TextureArchive::Parse(StreamFiles::Mti(), 4, 16, false, false);
    // A fixed seed gives each test the same tube and spawns.
    WatcomRandom random_{7};
    std::unique_ptr<ViewOfStream> view_;
};

// The palette texture has 4 bytes per entry, 1024 for 256 entries, so byte 4*10+1 is channel 1 of
// entry 10; the sprite mesh's 1536 vertices are 256 quads of 6, and the background's 6 are one
// quad.
TEST_F(StreamView, LoadsItsPicturesPaletteAndMeshes) {
    const auto& colours = renderer_->Colours();
    const auto& palette = *colours.PaletteBytes.at(view_->PaletteTexture);
    ASSERT_EQ(palette.size(), 1024u);
    EXPECT_EQ(palette[4 * 10 + 1], StreamFiles::PalColour(10, 1));
    EXPECT_EQ(view_->Background.Size, (Vector2{StreamFiles::BgWidth, StreamFiles::BgHeight}));
    EXPECT_EQ(view_->Panel.Size, (Vector2{StreamFiles::PanelWidth, StreamFiles::PanelHeight}));
    EXPECT_EQ(view_->Digits.Size, (Vector2{StreamFiles::DigitsWidth, StreamFiles::DigitsHeight}));
    EXPECT_EQ(colours.IndexPixels.at(view_->Light.Texture).Data->front(), StreamFiles::LightIndex);
    EXPECT_EQ(colours.IndexPixels.at(view_->Planet.Texture).Data->front(), StreamFiles::PlanetIndex);
    EXPECT_EQ(renderer_->Dynamic(view_->TubeMesh)->Capacity, 3072);
    EXPECT_EQ(renderer_->Dynamic(view_->SpriteMesh)->Capacity, 1536);
    EXPECT_EQ(renderer_->Dynamic(view_->BackgroundMesh)->Capacity, 6);

    // Dropping any one of these entries makes the constructor throw KeyNotFoundError, so each is
    // required.
    for (const std::string missing : {"BG", "LIGHT", "PLANET", "SC_STAT", "SNIP_TXT"}) {
        auto entries = StreamFiles::BniEntries();
        std::erase_if(entries, [&](const auto& e) { return e.Name == missing; });
        Bni archive(Qel::Tests::WriteArchive(entries, 12));
        EXPECT_THROW(ViewOfStream(*renderer_, archive, palette_, textures_, nullptr), Qel::Engine::KeyNotFoundError)
            << missing;
    }
}

TEST_F(StreamView, TheBackgroundFillsTheViewAtDistance900WithTheScrolledWindowOfThePicture) {
    // One size at 4:3, one wider (2:1) and one narrower (0.8), the case where the field of view
    // widens.
    for (const auto& [w, h] : {std::pair{1280, 960}, std::pair{1920, 960}, std::pair{800, 1000}}) {
        Open(w, h);
        Flight flight = MakeFlight();
        flight.Scroll = {10, 4};
        Queue().clear();
        view_->DrawBackground(flight);
        const auto commands = OfMesh(view_->BackgroundMesh);
        ASSERT_EQ(commands.size(), 1u);
        const DrawCommand& c = commands.front();
        EXPECT_EQ(c.Count, 6);
        EXPECT_EQ(c.Material.Texture, view_->Background.Texture);
        EXPECT_EQ(c.Material.Palette, view_->PaletteTexture);
        EXPECT_EQ(c.Material.Pass, Pass::DoubleSided);
        EXPECT_EQ(c.World, Matrix4x4::Identity());
        const auto v = StreamViewStaged(*renderer_, *gpu_, view_->BackgroundMesh, 6);
        // The background sits 900 units ahead; 900 times 0.72 gives its half height of 648, which
        // is 1.8 times the 360-unit canvas, so at 4:3 the half width is 480 times 1.8, or 864.
        const Vector3 t = flight.CameraPosition + flight.CameraForward * 900;
        // Its width follows the canvas; its height is always the view's at 4:3 or wider.
        const Vector3 half = flight.CameraRight * (Width() * 1.8f), up = flight.Up * 648;
        const std::string what = std::to_string(w) + "x" + std::to_string(h);
        // Vertex 0 is the top-left corner and vertex 2 the bottom-right, so the two pin the quad's
        // whole extent.
        StreamViewExpectNear(v[0].Position, t - half + up, what);
        StreamViewExpectNear(v[2].Position, t + half - up, what);
        // The picture is sampled from the scroll offset (10, 4) across one canvas of pixels, so
        // the far corner is at 10 plus the width and 4 plus 360, or 364.
        EXPECT_NEAR(v[0].TexCoord.X, 10.0f / StreamFiles::BgWidth, 1e-5f) << what;
        EXPECT_NEAR(v[0].TexCoord.Y, 4.0f / StreamFiles::BgHeight, 1e-5f) << what;
        EXPECT_NEAR(v[2].TexCoord.X, (10 + Width()) / StreamFiles::BgWidth, 1e-4f) << what;
        EXPECT_NEAR(v[2].TexCoord.Y, 364.0f / StreamFiles::BgHeight, 1e-4f) << what;

        // The camera: 2 atan(0.72) vertically, widened only below 4:3.
        const float aspect = renderer_->AspectRatio();
        // KeepWidth leaves 2 atan(0.72) alone at 4:3 or wider and widens it below, so the view
        // keeps at least a 4:3 width.
        const float fov = Qel::Game::Player::CameraMath::KeepWidth(
            Qel::Engine::Degrees(2 * std::atan(0.72f)), aspect);
        const auto expected = Qel::Game::Player::CameraMath::View(flight.CameraPosition, flight.CameraForward,
                                                                  flight.Up, fov, aspect, 0.05f, 1000);
        // The view's matrix must match CameraMath::View built from the same camera, near plane
        // 0.05 and far plane 1000.
        EXPECT_EQ(view_->ViewOf(flight).ViewProjection, expected.ViewProjection) << what;
        if (aspect < 4.0f / 3) {
            EXPECT_GT(fov, Qel::Engine::Degrees(2 * std::atan(0.72f)) + 1) << what;
        }
    }
}

// The expected vertices are built segment by segment in DrawnSegments order with AddTriangles from
// the camera position, so one blended command must carry them all in that order.
TEST_F(StreamView, TheTubeIsOneBlendedCommandDrawnFarToNear) {
    Flight flight = MakeFlight();
    Queue().clear();
    view_->DrawTube(flight);
    std::vector<Qel::Game::Flow::TubeVertex> expected, segment;
    for (int s : flight.Tube.DrawnSegments()) {
        segment.clear();
        flight.Tube.AddTriangles(s, flight.CameraPosition, segment);
        expected.insert(expected.end(), segment.begin(), segment.end());
    }
    ASSERT_FALSE(expected.empty());
    const auto commands = OfMesh(view_->TubeMesh);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Count, static_cast<int>(expected.size()));
    EXPECT_EQ(commands[0].Material.Pass, Pass::Blended);
    EXPECT_EQ(commands[0].Material.Blend, Blend::Alpha);
    // Texture and palette -1 mean the tube is untextured and coloured by its vertices alone.
    EXPECT_EQ(commands[0].Material.Texture, -1);
    EXPECT_EQ(commands[0].Material.Palette, -1);
    const auto staged = StreamViewStaged(*renderer_, *gpu_, view_->TubeMesh, expected.size());
    for (std::size_t i : {std::size_t{0}, expected.size() / 2, expected.size() - 1}) {
        EXPECT_EQ(staged[i].Position, expected[i].Position) << i;
        const auto rgba = flight.Tube.Rgba(expected[i]);
        // The vertex colour packs red in the low byte and alpha in the high byte.
        EXPECT_EQ(staged[i].Colour, rgba[0] | (rgba[1] << 8) | (rgba[2] << 16) | (std::uint32_t{rgba[3]} << 24)) << i;
    }
}

// The light is pushed first, yet the planet's alpha-blended quad takes vertices 0 to 5 and the
// additive light follows at 6.
TEST_F(StreamView, PlanetsAreDrawnBeforeTheAdditiveLightsWithinTheSpriteMesh) {
    Flight flight = MakeFlight();
    flight.Things.clear();
    StreamTube::Spawn planet{StreamTube::SpawnKind::Planet, 0, 0, 0, 36, 0};
    StreamTube::Spawn light{StreamTube::SpawnKind::Light, 0, 0, 0, 4, 0};
    flight.Things.push_back({light, Thing{3, 1, 2, 0, 0, 0}});
    flight.Things.push_back({planet, Thing{5, 0, 0, 0, 0, 0}});
    Queue().clear();
    view_->DrawSprites(flight);
    auto commands = OfMesh(view_->SpriteMesh);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].First, 0);
    EXPECT_EQ(commands[0].Count, 6);
    EXPECT_EQ(commands[0].Material.Texture, view_->Planet.Texture);
    EXPECT_EQ(commands[0].Material.Pass, Pass::DoubleSided);
    EXPECT_EQ(commands[0].Material.Blend, Blend::Alpha);
    EXPECT_EQ(commands[1].First, 6);
    EXPECT_EQ(commands[1].Count, 6);
    EXPECT_EQ(commands[1].Material.Texture, view_->Light.Texture);
    EXPECT_EQ(commands[1].Material.Pass, Pass::Blended);
    EXPECT_EQ(commands[1].Material.Blend, Blend::Add);
    // The planet of size 36 is 18 units wide, centred on its place in the tube.
    const auto v = StreamViewStaged(*renderer_, *gpu_, view_->SpriteMesh, 12);
    const Vector3 c = flight.Tube.Place(5, 0, 0);
    StreamViewExpectNear(v[0].Position, c - flight.CameraRight * 9 + flight.Up * 9, "planet corner");
    // Vertex 2 is the corner opposite vertex 0, so it takes texture corner (1, 1).
    EXPECT_EQ(v[2].TexCoord, (Vector2{1, 1}));
    StreamViewExpectNear(v[6].Position, flight.Tube.Place(3, 1, 2) - flight.CameraRight * 0.5f + flight.Up * 0.5f,
               "light corner");

    // 300 lights fill the mesh with 256 of them; without any sprite nothing is drawn.
    flight.Things.assign(300, {light, Thing{3, 0, 0, 0, 0, 0}});
    Queue().clear();
    view_->DrawSprites(flight);
    commands = OfMesh(view_->SpriteMesh);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Count, 1536);
    flight.Things.clear();
    Queue().clear();
    view_->DrawSprites(flight);
    EXPECT_TRUE(OfMesh(view_->SpriteMesh).empty());
}

// Health above 999 is capped, and a low number blinks: 20 shows at tick 15 but not at 16 or 31,
// while 21 shows at tick 20 and 0 at tick 3.
TEST_F(StreamView, TheHealthPanelShowsAtMost999AndALowNumberBlinks) {
    struct Case {
        int health, tick;
        std::string shown;
    };
    const Case cases[] = {
        {150, 0, "150"}, {1000, 0, "999"}, {20, 15, "20"}, {20, 16, ""}, {20, 31, ""}, {21, 20, "21"}, {0, 3, "0"},
    };
    for (const Case& c : cases) {
        renderer_->Present({}, {0, 0, 0, 1});
        view_->DrawHealth(c.health, c.tick);
        const auto quads = CanvasQuads(*renderer_);
        const auto panel = WithTexture(quads, view_->Panel.Texture);
        ASSERT_EQ(panel.size(), 1u) << c.health;
        // The panel sits 16 units in from the right edge and 10 up from the bottom of the 360-unit
        // canvas.
        EXPECT_FLOAT_EQ(panel[0].X, Width() - (StreamFiles::PanelWidth + 16)) << c.health;
        EXPECT_FLOAT_EQ(panel[0].Y, 360 - (StreamFiles::PanelHeight + 10)) << c.health;
        EXPECT_FLOAT_EQ(panel[0].W, StreamFiles::PanelWidth);
        const auto digits = WithTexture(quads, view_->Digits.Texture);
        ASSERT_EQ(digits.size(), c.shown.size()) << c.health << " at " << c.tick;
        // Digits are 8 units wide and centred on the panel, so three digits start 12 units left of
        // its centre.
        const float x0 = panel[0].X + StreamFiles::PanelWidth / 2 - 4 * static_cast<float>(c.shown.size());
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const float d = static_cast<float>(c.shown[i] - '0');
            EXPECT_FLOAT_EQ(digits[i].X, x0 + 8 * static_cast<float>(i)) << c.health;
            EXPECT_FLOAT_EQ(digits[i].Y, panel[0].Y + (StreamFiles::PanelHeight - StreamFiles::DigitsHeight) / 2);
            EXPECT_FLOAT_EQ(digits[i].W, 8);
            EXPECT_FLOAT_EQ(digits[i].H, StreamFiles::DigitsHeight);
            // Digit d is cut from the strip between pixels 8d and 8d+8.
            EXPECT_FLOAT_EQ(digits[i].Uv0.X, d * 8 / StreamFiles::DigitsWidth) << c.health;
            EXPECT_FLOAT_EQ(digits[i].Uv1.X, (d + 1) * 8 / StreamFiles::DigitsWidth) << c.health;
            EXPECT_EQ(digits[i].Material.Pass, Pass::Overlay);
        }
    }
}

// White and black take alpha 1 minus their value (0.25 gives 0.75, 0.5 gives 0.5) and red takes
// its value, so red comes first, added, then white and black blended over the whole canvas.
TEST_F(StreamView, TheFadesComeRedWhiteBlack) {
    renderer_->Present({}, {0, 0, 0, 1});
    view_->DrawFade({0.25f, 0.5f, 0.75f}); // White, Black, Red
    auto quads = CanvasQuads(*renderer_);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].Material.Colour, (Vector4{1, 0, 0, 0.75f}));
    EXPECT_EQ(quads[0].Material.Blend, Blend::Add);
    EXPECT_EQ(quads[1].Material.Colour, (Vector4{1, 1, 1, 0.75f}));
    EXPECT_EQ(quads[1].Material.Blend, Blend::Alpha);
    EXPECT_EQ(quads[2].Material.Colour, (Vector4{0, 0, 0, 0.5f}));
    for (const auto& q : quads) {
        EXPECT_FLOAT_EQ(q.W, Width());
        EXPECT_FLOAT_EQ(q.H, 360);
        EXPECT_EQ(q.Material.Texture, -1);
    }
    // Nothing over a clear scene.
    renderer_->Present({}, {0, 0, 0, 1});
    // With white and black at 1 and red at 0 every alpha is 0, so no quad is queued.
    view_->DrawFade({1, 1, 0});
    EXPECT_TRUE(CanvasQuads(*renderer_).empty());
}

TEST_F(StreamView, PoseBatchesMergeOnlyConsecutiveEqualMaterialsAndAnUnresolvedFaceLeavesAHole) {
    testing::internal::CaptureStdout(); // the face past the names is reported once
    const auto mesh = view_->Build(view_->ModelOf("GUNTA"), view_->Pose("GUNTA", "GUNTANIM", 0));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(mesh);
    // The first and third batches share a material but are not neighbours, so they stay apart.
    ASSERT_EQ(mesh->Batches.size(), 3u);
    EXPECT_EQ(mesh->Batches[0].First, 0);
    EXPECT_EQ(mesh->Batches[0].Count, 6);
    EXPECT_EQ(mesh->Batches[1].First, 6);
    EXPECT_EQ(mesh->Batches[1].Count, 3);
    EXPECT_EQ(mesh->Batches[1].Material.Texture, -1); // PEN_12
    EXPECT_EQ(mesh->Batches[2].First, 9);
    EXPECT_EQ(mesh->Batches[2].Count, 3);
    EXPECT_EQ(mesh->Batches[2].Material, mesh->Batches[0].Material);
    EXPECT_EQ(mesh->Batches[0].Material.Pass, Pass::DoubleSided);
    // Texture coordinates are scaled by the texture's size.
    const auto vertices = StreamViewMeshVertices(*renderer_, *gpu_, mesh->Mesh);
    ASSERT_EQ(vertices.size(), 12u);
    const auto& part = view_->ModelOf("GUNTA").Parts[0];
    EXPECT_EQ(vertices[1].TexCoord, (Vector2{part.Uvs[1].X / StreamFiles::SkinWidth,
                                              part.Uvs[1].Y / StreamFiles::SkinHeight}));
    EXPECT_EQ(vertices[6].TexCoord, (Vector2{0, 0}));

    // A corner outside its part's pose leaves that face out.
    Qel::Formats::Pose shortPose{Qel::Formats::ShareVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})};
    testing::internal::CaptureStdout();
    const auto cut = view_->Build(view_->ModelOf("GUNTA"), shortPose);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->Batches.size(), 1u);
    EXPECT_EQ(cut->Batches[0].Count, 3);
    // Nothing that resolves: no mesh.
    Qel::Formats::Model bare = view_->ModelOf("VUZO");
    // When no material resolves, Build returns nothing.
    bare.Materials = {"NOPE"};
    EXPECT_FALSE(view_->Build(bare, bare.RestPose()));
}

TEST_F(StreamView, AFramePastTheAnimationShowsItsLastPoseAndNoFramesTheRest) {
    // Frames past the end give the last pose and negative ones the first, the very same objects,
    // so poses are built once and returned by reference.
    const auto& last = view_->Pose("VUZO", "KURTANIM", 1);
    EXPECT_EQ(&view_->Pose("VUZO", "KURTANIM", 9), &last);
    EXPECT_EQ(&view_->Pose("VUZO", "KURTANIM", -3), &view_->Pose("VUZO", "KURTANIM", 0));
    EXPECT_FLOAT_EQ((*last[0])[0].Z, 1);

    Qel::Formats::ModelAnimation empty = view_->AnimationOf("KURTANIM");
    empty.FrameCount = 0;
    empty.Motion.clear();
    // An animation without frames gives the model's rest pose, one part equal to its vertices.
    view_->Animations.emplace("EMPTY", empty);
    const auto& rest = view_->Pose("VUZO", "EMPTY", 4);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(*rest[0], *view_->ModelOf("VUZO").Parts[0].Vertices);

    // A model's commands: one per batch at the given matrix.
    Queue().clear();
    const Matrix4x4 world = Matrix4x4::CreateTranslation(1, 2, 3);
    // VUZO at frame 1 builds one batch of 3 vertices, so one command at the given matrix; an
    // unknown model throws.
    view_->DrawModel("VUZO", "KURTANIM", 1, world);
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue()[0].World, world);
    EXPECT_EQ(Queue()[0].Count, 3);
    EXPECT_THROW(view_->DrawModel("NOBODY", "KURTANIM", 0, world), Qel::Engine::KeyNotFoundError);
}

// A whole frame queues the background, Vuzo, the other object at its transform and then the tube,
// in that order, with the health of 100 drawn as three digits on the canvas.
TEST_F(StreamView, AFrameQueuesTheModelsTubeSpritesAndCanvas) {
    Flight flight = MakeFlight();
    Queue().clear();
    renderer_->Present({}, {0, 0, 0, 1});
    view_->Draw(flight, "KURTANIM", "SWH150", "SWHANM");
    // Background, Vuzo, the bonus (there from the start), the tube, and maybe the sprites.
    ASSERT_GE(Queue().size(), 4u);
    EXPECT_EQ(Queue()[0].Mesh, view_->BackgroundMesh);
    EXPECT_EQ(Queue()[1].World, flight.VuzoTransform());
    EXPECT_EQ(Queue()[2].World, flight.Transform(*flight.Other));
    EXPECT_EQ(Queue()[3].Mesh, view_->TubeMesh);
    EXPECT_EQ(WithTexture(CanvasQuads(*renderer_), view_->Digits.Texture).size(), 3u);
}

} // namespace
