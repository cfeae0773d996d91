/*
 * Tests the fall view against a null GPU. Construction loads palettes, pictures, haze layers and
 * meshes from a synthetic archive and the texture archives, and each Draw or Queue method is
 * checked through what it leaves behind: the quads and vertices the view keeps, the commands in
 * the renderer's queue, and the bytes staged for its dynamic meshes. A suite-wide fixture reads
 * the font and every fall's texture archive once. Each test gets a fresh headless window and
 * renderer, so no renderer state carries from one test to the next. Tests that need another aspect
 * reopen the window before they make the view. Expected positions are worked out by hand from a
 * 480 x 360 canvas centred at (240, 180), where a canvas unit at depth d spans d / 250 world
 * units.
 */
#include "game/flow/FallView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fall3d.h"
#include "formats/Fti.h"
#include "formats/Palette.h"
#include "formats/TextureArchive.h"
#include "game/play/player/CameraMath.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/CanvasQuads.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/ScriptedRandom.h"
#include "tests/fixtures/SyntheticGame.h"

namespace {

using Qel::Engine::Matrix4x4;
using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Engine::Vector4;
using Qel::Engine::Render::CanvasRect;
using Qel::Engine::Render::DrawCommand;
using Qel::Engine::Render::Material;
using Qel::Engine::Render::NullGpu;
using Qel::Engine::Render::Pass;
using Qel::Engine::Render::Renderer;
using Qel::Engine::Render::Vertex;
using Qel::Formats::Bni;
using Qel::Formats::Fti;
using Qel::Formats::TextureArchive;
using Qel::Game::Flow::FallMissile;
using Qel::Game::Flow::FallPalette;
using Qel::Game::Flow::FallSim;
using ViewOfFall = Qel::Game::Flow::FallView;
using Qel::Tests::FallFiles;
using Qel::Tests::NullRenderer;
using Qel::Tests::ScriptedRandom;
using Qel::Tests::SyntheticGame;
using Bytes = std::vector<std::uint8_t>;

// Packs red into the low byte and alpha into the high byte, the layout vertex colours are compared
// in. For example, Rgba(255, 255, 31, 250) is 0xFA1FFFFF.
constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// The vertices a dynamic mesh has staged for the next frame.
std::vector<Vertex> Staged(const Renderer& renderer, const NullGpu& gpu, int mesh, std::size_t count) {
    // Looks up the mesh's staging buffer among the null GPU's transfer buffers by id; at() throws
    // if the GPU never made it.
    const auto* dynamic = renderer.Dynamic(mesh);
    const auto& bytes = gpu.TransferBuffers.at(NullGpu::Id(dynamic->Staging)).Bytes;
    std::vector<Vertex> vertices(count);
    // memcpy reads count * sizeof(Vertex) bytes without a bound check, so callers must ask for no
    // more vertices than the staging buffer holds.
    std::memcpy(vertices.data(), bytes.data(), count * sizeof(Vertex));
    return vertices;
}

// Expected palette of fall number `fall`, counted from 1 (tests pass index + 1): 256 RGBA entries
// of 1024 bytes in all, each with alpha 255.
Bytes PaletteBytes(int fall) {
    Bytes rgba;
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) rgba.push_back(FallFiles::FallColour(fall, i, c));
        rgba.push_back(255);
    }
    return rgba;
}

// Rebuilds the synthetic archive with every entry of that name dropped. The 12 is passed to
// WriteArchive exactly as the other calls in this file pass it.
Bytes ArchiveWithout(const std::string& name) {
    auto entries = FallFiles::BniEntries();
    std::erase_if(entries, [&](const auto& e) { return e.Name == name; });
    return Qel::Tests::WriteArchive(entries, 12);
}

// The fall's files of the synthetic data folder, read once for every test.
class FallView : public ::testing::Test {
protected:
    // Runs once before any test of the suite. The raw pointers live until TearDownTestSuite. Entry
    // n - 1 of textures_ holds fall n's MTI, so Make(index) and textures_[index] agree.
    static void SetUpTestSuite() {
        game_ = new SyntheticGame();
        fti_ = new Fti(Qel::Engine::ReadAllBytes(
            Qel::Formats::CaseInsensitivePath::Resolve(game_->Root().string(), "MISC/QELFONT.FTI")));
        for (int n = 1; n <= FallFiles::Falls; ++n)
            textures_.push_back(new TextureArchive(TextureArchive::Parse(FallFiles::Mti(n), 4, 16, false, false)));
    }
    // Clearing the vector as well as deleting its contents means a repeated run of the suite
    // starts from an empty list, not from dangling pointers.
    static void TearDownTestSuite() {
        for (auto* t : textures_) delete t;
        textures_.clear();
        delete fti_;
        delete game_;
    }

    // 1280 x 960 is 4:3, so by default ViewArea(480) covers the whole canvas.
    FallView() { Open(1280, 960); }

    // A new headless window of that size with a renderer on it, which has drawn one empty frame
    // and so takes the window's aspect.
    void Open(int width, int height) {
        // The old renderer is released before its window is replaced; it was built on that window
        // and must not outlive it.
        renderer_.reset();
        window_ = std::make_unique<Qel::Engine::Window>(Qel::Engine::WindowHeadless{width, height});
        // MakeNullRenderer hands back, through gpu_, the null GPU the renderer draws through. The
        // tests read uploads, textures and staged bytes from it.
        renderer_ = Qel::Tests::MakeNullRenderer(*window_, {}, {}, &gpu_);
        renderer_->HiddenSize = {width, height};
        Settle();
    }

    // Builds the view of fall `index` with that fall's texture archive. A value outside the
    // archives in textures_ would index past the vector.
    std::unique_ptr<ViewOfFall> Make(int index = 0) {
        return std::make_unique<ViewOfFall>(*renderer_, archive_, *textures_[static_cast<std::size_t>(index)], index, *fti_,
                                      nullptr);
    }
    // Presents an empty frame so that the renderer takes the window's aspect.
    void Settle() { renderer_->Present({}, {0, 0, 0, 1}); }

    // A simulation in the fall proper, the camera 1000 units up, nothing in the air.
    FallSim Falling() {
        // IntroTicks 0 puts the simulation past the intro, and Time 2 puts it past the first
        // second, where the white-out no longer touches palette entry 0. With White and Black at
        // 1, DrawEffects draws no fade at all (see TheFadesCoverTheCanvas).
        const struct FallSim::Setup setup {};
        FallSim sim(setup, random_);
        sim.IntroTicks = 0;
        sim.Time = 2;
        sim.White = 1;
        sim.Black = 1;
        sim.Camera = {0, 0, 1000};
        return sim;
    }
    FallMissile Missile(Vector3 position, Vector3 velocity) {
        FallMissile m(1, random_);
        m.Position = position;
        m.Velocity = velocity;
        return m;
    }

    // Returned by reference, so tests can clear it between draws and only see the new commands.
    std::vector<DrawCommand>& Queue() { return renderer_->Queue(); }
    // The commands of a model: those of the meshes its poses were baked into.
    std::vector<DrawCommand> Of(const ViewOfFall& view, const std::string& model) {
        // A command counts for the model when its mesh is one baked under a key whose first
        // element is the model's name. Entries with a null mesh are skipped.
        std::vector<DrawCommand> out;
        for (const DrawCommand& c : Queue())
            for (const auto& [key, mesh] : view.Models.Meshes)
                if (std::get<0>(key) == model && mesh && mesh->Mesh == c.Mesh) out.push_back(c);
        return out;
    }

    std::unique_ptr<Qel::Engine::Window> window_;
    NullGpu* gpu_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    Bni archive_{FallFiles::Bni()};
    // Built by a lambda, so each fixture's random source has Otherwise(0, 0.5) set before any
    // FallSim or missile draws from it.
    ScriptedRandom random_ = [] {
        ScriptedRandom r;
        r.Otherwise(0, 0.5);
        return r;
    }();

    // Shared by every test of the suite; they are set only in SetUpTestSuite.
    static SyntheticGame* game_;
    static Fti* fti_;
    static std::vector<TextureArchive*> textures_;
};
SyntheticGame* FallView::game_ = nullptr;
Fti* FallView::fti_ = nullptr;
std::vector<TextureArchive*> FallView::textures_;

TEST_F(FallView, LoadsItsPalettesPicturesAndMeshes) {
    // Falls 0 and 2 are both checked, so nothing that is tied to fall 0 alone would pass.
    for (int index : {0, 2}) {
        const auto view = Make(index);
        const auto& colours = renderer_->Colours();
        EXPECT_EQ(view->Index, index);
        EXPECT_EQ(view->Palette.Base, PaletteBytes(index + 1));
        EXPECT_EQ(*colours.PaletteBytes.at(view->PaletteTexture), view->Palette.Pixels);
        Bytes space;
        // The space palette as uploaded: entry 0 is forced to black, the rest come from the
        // fixture's space colours, and every alpha is 255.
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) space.push_back(i == 0 ? 0 : FallFiles::SpaceColour(i, c));
            space.push_back(255);
        }
        EXPECT_EQ(*colours.PaletteBytes.at(view->SpaceTexture), space);
        // 1024 bytes of 255 is 256 entries of opaque white. The haze layers draw through this
        // palette.
        EXPECT_EQ(*colours.PaletteBytes.at(view->WhiteTexture), Bytes(1024, 255));
        EXPECT_EQ(view->Models.PaletteTexture, view->PaletteTexture);
        EXPECT_EQ(view->Models.Palette, &view->Palette);
        EXPECT_EQ(view->Hud.PaletteTexture, view->PaletteTexture);
        // The missile's span along x.
        EXPECT_EQ(view->MissileLeft, (Vector3{-2, 0, 0}));
        EXPECT_EQ(view->MissileRight, (Vector3{3, 0.5f, 0}));
        // The ground as drawn so far.
        const auto& ground = colours.IndexPixels.at(view->GroundTexture);
        EXPECT_EQ(ground.Width, 1024);
        EXPECT_EQ(ground.Height, 1024);
        EXPECT_EQ(*ground.Data, view->Ground.Pixels);
        // Index 5 * 1024 + 700 is row 5, column 700 of the 1024-wide ground.
        EXPECT_EQ(view->Ground.Ground[5 * 1024 + 700], FallFiles::GroundPixel(index + 1, 700, 5));
        // The crawler frames of this fall.
        ASSERT_EQ(view->CrawlerFrames.size(), 2u);
        for (std::size_t f = 0; f < 2; ++f) {
            EXPECT_EQ(view->CrawlerFrames[f].Size, (Vector2{FallFiles::CrawlerWidth, FallFiles::CrawlerHeight}));
            EXPECT_EQ(colours.IndexPixels.at(view->CrawlerFrames[f].Texture).Data->front(), 51 + f);
        }
        EXPECT_EQ(view->SpaceImage.Size, (Vector2{FallFiles::SpaceWidth, FallFiles::SpaceHeight}));
        EXPECT_EQ(view->MoonImage.Size, (Vector2{FallFiles::MoonSide, FallFiles::MoonSide}));
        EXPECT_EQ(view->EarthImage.Size, (Vector2{FallFiles::EarthWidth, FallFiles::EarthHeight}));
        EXPECT_EQ(*colours.IndexPixels.at(view->SpaceImage.Texture).Data, archive_.GetImage("SPACE")->Pixels);
        // The meshes.
        EXPECT_EQ(renderer_->Dynamic(view->QuadMesh)->Capacity, 96);
        EXPECT_EQ(renderer_->Dynamic(view->RadarMesh)->Capacity, 138);
        EXPECT_EQ(renderer_->Dynamic(view->TrailMesh)->Capacity, 4608);
        EXPECT_TRUE(view->Vertices.empty());
        EXPECT_TRUE(view->Quads.empty());
    }
}

// Sixteen haze pictures, ZOOM0000 to ZOOM0015, each of 600 x 180 = 108000 bytes, are each stacked
// into a 600 x 1440 texture of eight layers. Layer L holds 1 where the picture's byte is L + 1,
// and 0 elsewhere.
TEST_F(FallView, SplitsEachHazePictureIntoEightLayers) {
    const auto view = Make();
    ASSERT_EQ(view->HazeTextures.size(), 16u);
    const Qel::Formats::Fall3d hazes(archive_.Index);
    for (int k : {0, 3, 7, 9, 15}) {
        const auto& kept = renderer_->Colours().IndexPixels.at(view->HazeTextures[static_cast<std::size_t>(k)]);
        ASSERT_EQ(kept.Width, 600);
        ASSERT_EQ(kept.Height, 1440);
        // Pads k to the four digits of the entry names: 3 gives ZOOM0003, 15 gives ZOOM0015.
        const Bytes haze = hazes.Haze((k < 10 ? "ZOOM000" : "ZOOM00") + std::to_string(k));
        Bytes expected(600 * 1440);
        for (std::size_t layer = 0; layer < 8; ++layer)
            for (std::size_t i = 0; i < haze.size(); ++i) expected[layer * 108000 + i] = haze[i] == layer + 1;
        EXPECT_EQ(*kept.Data, expected) << k;
        // Row k of layer k mod 8 begins with four pixels set; layer 7 holds the run of 8s.
        const auto at = [&](int layer, int x) {
            // Row k of layer `layer` starts at (layer * 180 + k) * 600. For example, k = 9 and
            // layer 1 give 189 * 600.
            return (*kept.Data)[static_cast<std::size_t>((layer * 180 + k) * 600 + x)];
        };
        EXPECT_EQ(at(k % 8, 0), 1) << k;
        EXPECT_EQ(at(k % 8, 3), 1) << k;
        EXPECT_EQ(at(k % 8, 4), 0) << k;
        EXPECT_EQ(at(7, 44), 1) << k;
        EXPECT_EQ(at((k + 1) % 8, 0), 0) << k;
    }
}

TEST_F(FallView, AMissingEntryOrTextureEndsTheConstruction) {
    // Each of these entries is needed, and without it the constructor throws KeyNotFoundError. The
    // MISSILE model is not in the list; its absence is tolerated (see the next test).
    for (const std::string missing : {"FALLP1", "SPACEPAL", "SPACE", "MOON", "EARTH", "ZOOM0000", "ZOOM0015",
                                      "SC_STAT"}) {
        Bni archive(ArchiveWithout(missing));
        EXPECT_THROW(ViewOfFall(*renderer_, archive, *textures_[0], 0, *fti_, nullptr), Qel::Engine::KeyNotFoundError)
            << missing;
    }
    for (const std::string missing : {"LEVEL1", "POD1"}) {
        // A copy, so that the shared texture archive keeps every texture for the later tests.
        TextureArchive textures = *textures_[0];
        textures.Textures.erase(missing);
        EXPECT_THROW(ViewOfFall(*renderer_, archive_, textures, 0, *fti_, nullptr), Qel::Engine::KeyNotFoundError)
            << missing;
    }
    // A palette whose 768 bytes run past the end of the archive.
    auto entries = FallFiles::BniEntries();
    std::erase_if(entries, [](const auto& e) { return e.Name == "FALLP1"; });
    // 767 bytes is one short of the 768 the palette reads. The shortfall surfaces as
    // std::out_of_range, both from the constructor and from PaletteOf directly.
    entries.push_back({"FALLP1", Bytes(767, 7)});
    Bni shortPalette(Qel::Tests::WriteArchive(entries, 12));
    EXPECT_THROW(ViewOfFall(*renderer_, shortPalette, *textures_[0], 0, *fti_, nullptr), std::out_of_range);
    EXPECT_THROW(ViewOfFall::PaletteOf(shortPalette, "FALLP1"), std::out_of_range);
    // A fall outside the five has no palette.
    EXPECT_THROW(ViewOfFall(*renderer_, archive_, *textures_[0], 5, *fti_, nullptr), Qel::Engine::KeyNotFoundError);
}

TEST_F(FallView, DrawsWithoutACrawlerOrAMissileModel) {
    TextureArchive textures = *textures_[0];
    textures.Textures.erase("L1_C0001");
    textures.Textures.erase("L1_C0002");
    Bni archive(ArchiveWithout("MISSILE"));
    ViewOfFall view(*renderer_, archive, textures, 0, *fti_, nullptr);
    EXPECT_TRUE(view.CrawlerFrames.empty());
    EXPECT_EQ(view.MissileLeft, (Vector3{-1, 0, 0}));
    EXPECT_EQ(view.MissileRight, (Vector3{1, 0, 0}));
    FallSim sim = Falling();
    view.Draw(sim);
    // The ground alone: no crawler sprite and no haze without wind.
    ASSERT_EQ(view.Quads.size(), 1u);
    EXPECT_EQ(view.Quads[0].Material.Texture, view.GroundTexture);
    // Only the second crawler frame: it stands for every frame number.
    textures = *textures_[0];
    textures.Textures.erase("L1_C0001");
    ViewOfFall one(*renderer_, archive_, textures, 0, *fti_, nullptr);
    ASSERT_EQ(one.CrawlerFrames.size(), 1u);
    // With a single frame, the frame number 5.5 still lands on CrawlerFrames[0].
    sim.CrawlerFrame = 5.5f;
    one.Draw(sim);
    ASSERT_EQ(one.Quads.size(), 2u);
    EXPECT_EQ(one.Quads[1].Material.Texture, one.CrawlerFrames[0].Texture);
}

TEST_F(FallView, HazeLayersShowWithTheWind) {
    const auto view = Make();
    // Each case lists, for one wind, the alpha out of 256 of haze layers 1 to 8. The wind 3300
    // gives the same alphas as 3072, and 4096 raises layer 8 to 255.
    struct Case {
        std::int32_t Wind;
        std::vector<std::int32_t> Alphas; // of layers 1..8 out of 256, 0 for none
    };
    const std::vector<Case> cases{
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {512, {0, 0, 0, 0, 0, 0, 3, 6}},
        {3072, {24, 48, 72, 96, 120, 144, 168, 192}},
        {3300, {24, 48, 72, 96, 120, 144, 168, 192}},
        {4096, {120, 144, 168, 192, 215, 230, 245, 255}},
    };
    FallSim sim = Falling();
    // HazeFrame picks which of the sixteen haze textures the layers come from; here
    // HazeTextures[5].
    sim.HazeFrame = 5;
    for (const Case& c : cases) {
        sim.Wind = c.Wind;
        view->Draw(sim);
        std::vector<ViewOfFall::QuadEntry> haze;
        std::copy_if(view->Quads.begin(), view->Quads.end(), std::back_inserter(haze),
                     [](const auto& q) { return q.Material.Pass == Pass::Blended; });
        std::size_t next = 0;
        for (std::int32_t i = 1; i <= 8; ++i) {
            const std::int32_t alpha = c.Alphas[static_cast<std::size_t>(i - 1)];
            // A layer with alpha 0 gets no quad at all. The expected quads therefore follow the
            // non-zero alphas from layer 1 up, and the count check below catches any extra quad.
            if (alpha == 0) continue;
            ASSERT_LT(next, haze.size()) << c.Wind;
            const auto& q = haze[next++];
            // Frame i - 1 selects layer i among the texture's 8 frames. The white palette turns
            // its 1s white, and the material's alpha sets the strength.
            EXPECT_EQ(q.Frame, i - 1) << c.Wind;
            EXPECT_EQ(q.Material.Colour, (Vector4{1, 1, 1, static_cast<float>(alpha) / 256})) << c.Wind << " " << i;
            EXPECT_EQ(q.Material.Texture, view->HazeTextures[5]);
            EXPECT_EQ(q.Material.Palette, view->WhiteTexture);
            EXPECT_EQ(q.Material.FrameCount, 8);
        }
        EXPECT_EQ(haze.size(), next) << c.Wind;
        // Over the part of the canvas the camera sees (all of it at 4:3), in front of the ground.
        if (!haze.empty()) {
            const Vertex& corner = view->Vertices[static_cast<std::size_t>(haze[0].First)];
            // The haze lies 6990 units below the camera, ahead of the ground at 7000. Canvas
            // corner (0, 0) is 240 units left of and 180 units above the centre, scaled by 6990 /
            // 250 = 27.96: X is -240 * 27.96 = -6710.4, and Y is positive because canvas y runs
            // down.
            EXPECT_FLOAT_EQ(corner.Position.Z, 1000 - 6990);
            EXPECT_FLOAT_EQ(corner.Position.X, -240 * 6990 / 250.0f);
            EXPECT_FLOAT_EQ(corner.Position.Y, 180 * 6990 / 250.0f);
        }
    }
}

TEST_F(FallView, TheGroundAndTheCrawlerDuringTheFall) {
    const auto view = Make();
    FallSim sim = Falling();
    sim.Camera = {10, -20, 2640};
    sim.CrawlerFrame = 3.7f;
    view->Draw(sim);
    ASSERT_EQ(view->Quads.size(), 2u);
    const auto& ground = view->Quads[0];
    EXPECT_EQ(ground.Material.Texture, view->GroundTexture);
    EXPECT_EQ(ground.Material.Palette, view->PaletteTexture);
    EXPECT_EQ(ground.Material.Pass, Pass::DoubleSided);
    // Time 2 gives the ground's centre row, and Visible splits the part of the canvas the camera
    // sees into a screen rectangle and a source rectangle in ground pixels.
    const float row = Qel::Game::Flow::FallGround::CentreRow(2);
    const auto [screen, source] = Qel::Game::Flow::FallGround::Visible(sim.Camera, row, view->ViewArea(480));
    // The source rectangle in texture units, the screen one 7000 units down.
    const Vertex& first = view->Vertices[0];
    const Vertex& third = view->Vertices[2];
    // Texture coordinates are source pixels over the 1024-pixel side. Vertex 0 is the top-left
    // corner and vertex 2 the bottom-right, following the triangle order in
    // SixteenQuadsFillTheQuadMesh.
    EXPECT_FLOAT_EQ(first.TexCoord.X, source.X / 1024);
    EXPECT_FLOAT_EQ(first.TexCoord.Y, source.Y / 1024);
    EXPECT_FLOAT_EQ(third.TexCoord.X, (source.X + source.Width) / 1024);
    EXPECT_FLOAT_EQ(third.TexCoord.Y, (source.Y + source.Height) / 1024);
    // 28 = 7000 / 250. The screen offset from the canvas centre is scaled and added to the
    // camera's x and y, with y negated.
    EXPECT_FLOAT_EQ(first.Position.X, 10 + (screen.X - 240) * 28);
    EXPECT_FLOAT_EQ(first.Position.Y, -20 - (screen.Y - 180) * 28);
    EXPECT_FLOAT_EQ(first.Position.Z, 2640 - 7000);
    // The crawler: frame 3 mod 2, centred where FallGround puts it, at its scale.
    const auto& crawler = view->Quads[1];
    EXPECT_EQ(crawler.Material.Texture, view->CrawlerFrames[1].Texture);
    EXPECT_EQ(crawler.Material.Palette, view->PaletteTexture);
    const auto [at, scale] = Qel::Game::Flow::FallGround::Crawler(sim.Camera, 480);
    // Vertex 6 is the first vertex of the second quad, the crawler. It sits at depth 6970: its
    // centre comes from FallGround::Crawler, less half its size at that scale.
    const Vertex& c0 = view->Vertices[6];
    EXPECT_NEAR(c0.Position.X, 10 + (at.X - FallFiles::CrawlerWidth * scale / 2 - 240) * 6970 / 250, 1e-2);
    EXPECT_NEAR(c0.Position.Y, -20 - (at.Y - FallFiles::CrawlerHeight * scale / 2 - 180) * 6970 / 250, 1e-2);
    // The draws of the quads come first, six vertices each from the shared mesh.
    ASSERT_GE(Queue().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Queue()[i].Mesh, view->QuadMesh);
        EXPECT_EQ(Queue()[i].First, view->Quads[i].First);
        EXPECT_EQ(Queue()[i].Count, 6);
        EXPECT_EQ(Queue()[i].Material, view->Quads[i].Material);
        EXPECT_EQ(Queue()[i].World, Matrix4x4::Identity());
    }
    const auto staged = Staged(*renderer_, *gpu_, view->QuadMesh, view->Vertices.size());
    // Draw has staged exactly the vertex list, byte for byte, in the quad mesh.
    EXPECT_EQ(staged, view->Vertices);
}

TEST_F(FallView, TheIntroShowsSpaceTheMoonAndTheEarth) {
    // A 16:9 window makes the canvas 360 * 16 / 9 = 640 units wide, which is the width QueueIntro
    // is given below.
    Open(1280, 720);
    ASSERT_NEAR(renderer_->AspectRatio(), 16.0f / 9, 1e-6);
    const auto view = Make();
    FallSim sim = Falling();
    sim.Camera = {-30, -10, 0};
    struct Case {
        std::int32_t IntroTicks;
        float Moon, EarthX, EarthY, Rise; // scales, and f of the intro
    };
    // IntroTicks counts down from 150. Rise is 1 - IntroTicks / 150 (0, 0.5, then 1), and over it
    // the moon's scale grows from 0.25 to 1.25 and the earth's from 300/256 by 100/256 to 428/256
    // by 142/256.
    const std::vector<Case> cases{{150, 0.25f, 300.0f / 256, 100.0f / 256, 0},
                                  {75, 0.75f, 364.0f / 256, 121.0f / 256, 0.5f},
                                  {0, 1.25f, 428.0f / 256, 142.0f / 256, 1}};
    for (const Case& c : cases) {
        sim.IntroTicks = c.IntroTicks;
        // QueueIntro adds to whatever is already in the queue, the quads and the vertices, so all
        // three are emptied first.
        Queue().clear();
        view->Quads.clear();
        view->Vertices.clear();
        view->QueueIntro(sim, sim.Camera, 640);
        ASSERT_EQ(view->Quads.size(), 3u);
        const auto corner = [&](std::size_t quad, std::size_t k) {
            return view->Vertices[static_cast<std::size_t>(view->Quads[quad].First) + k].Position;
        };
        // The space picture, 600 x 360 from left = (640 - 600) / 2 = 20, 7000 units down.
        EXPECT_EQ(view->Quads[0].Material.Texture, view->SpaceImage.Texture);
        EXPECT_EQ(view->Quads[0].Material.Palette, view->SpaceTexture);
        const float k7 = 7000 / 250.0f;
        // 28 = 7000 / 250. The picture's left edge at canvas x 20 is 300 units left of the centre
        // at 320, so it lies at -30 - 8400.
        EXPECT_FLOAT_EQ(corner(0, 0).X, -30 + (20 - 320) * k7);
        EXPECT_FLOAT_EQ(corner(0, 0).Y, -10 + 180 * k7);
        EXPECT_FLOAT_EQ(corner(0, 2).X, -30 + (620 - 320) * k7);
        EXPECT_FLOAT_EQ(corner(0, 2).Y, -10 - 180 * k7);
        EXPECT_FLOAT_EQ(corner(0, 0).Z, -7000);
        // The moon rises 90 units and grows; its width in canvas units from its corners.
        const float k6990 = 6990 / 250.0f;
        EXPECT_EQ(view->Quads[1].Material.Texture, view->MoonImage.Texture);
        EXPECT_EQ(view->Quads[1].Material.Palette, view->SpaceTexture);
        EXPECT_NEAR((corner(1, 1).X - corner(1, 0).X) / k6990, FallFiles::MoonSide * c.Moon, 1e-3) << c.IntroTicks;
        EXPECT_NEAR((corner(1, 0).X + corner(1, 1).X) / 2, -30 + (320 - 320) * k6990, 1e-2);
        // This turns world y back into canvas y: cy = 180 - (Y + 10) / k, where -10 is the
        // camera's y. The moon's centre therefore moves from canvas y 270 to 180 as Rise goes from
        // 0 to 1.
        EXPECT_NEAR(-(corner(1, 0).Y + corner(1, 5).Y) / 2 / k6990 + 180 + -10 / k6990, 270 - 90 * c.Rise, 1e-3)
            << c.IntroTicks;
        // The earth: scaled unevenly, rising 224 units.
        const float k6980 = 6980 / 250.0f;
        EXPECT_EQ(view->Quads[2].Material.Texture, view->EarthImage.Texture);
        EXPECT_NEAR((corner(2, 1).X - corner(2, 0).X) / k6980, FallFiles::EarthWidth * c.EarthX, 1e-3);
        EXPECT_NEAR((corner(2, 0).Y - corner(2, 5).Y) / k6980, FallFiles::EarthHeight * c.EarthY, 1e-3);
        // The same inversion at the earth's depth: its centre moves from canvas y 488 to 264.
        EXPECT_NEAR(-(corner(2, 0).Y + corner(2, 5).Y) / 2 / k6980 + 180 + -10 / k6980, 488 - 224 * c.Rise, 1e-2);
        EXPECT_FLOAT_EQ(corner(2, 0).Z, -6980);
    }
    // Draw takes the intro's backdrops while it runs.
    sim.IntroTicks = 20;
    // Draw sends any positive IntroTicks to the intro, so only the three backdrops are queued and
    // no ground.
    view->Draw(sim);
    EXPECT_EQ(view->Quads.size(), 3u);
}

TEST_F(FallView, ModelsNearTheCameraAreLeftOut) {
    const auto view = Make();
    FallSim sim = Falling();
    // The camera is 100 units up, and the models are placed just below it, within a few units.
    sim.Camera = {0, 0, 100};
    sim.VuzoVisible = true;
    // Vuzo is 20 units above the camera and still drawn, unlike the missiles and chutes that come
    // near it.
    sim.VuzoPosition = {0, 0, 120}; // Vuzo is drawn wherever he is
    sim.VuzoFrame = 2.9f;
    // Three missiles at 4, 5 and 150 units below the camera give only two missile commands.
    sim.Missiles = {Missile({0, 0, 96}, {0, 1, 0}), Missile({0, 0, 95}, {0, 1, 0}), Missile({0, 0, -50}, {1, 0, 0})};
    FallSim::Pickup close{"SW_H25", 0, 0, 0, true, {0, 0, 96}, {}};
    FallSim::Pickup chuteClose{"SW_H25", 30, 0, 0, true, {0, 0, 94}, {}};
    FallSim::Pickup low{"SW_H25", 90, 0, 0, true, {5, 5, 90}, {}};
    FallSim::Pickup closed{"SW_H25", 0, 0, 0, false, {0, 0, 0}, {}};
    sim.Drops = {close, chuteClose, low, closed};
    view->QueueModels(sim);
    const auto vuzo = Of(*view, "VUZO");
    ASSERT_EQ(vuzo.size(), 3u);
    EXPECT_EQ(vuzo[0].World, ViewOfFall::ModelTurn * Matrix4x4::CreateTranslation(0, 0, 120));
    // The key's last element is the pose baked: frame 2.9 is drawn with pose 2 of KURTANIM.
    ASSERT_TRUE(view->Models.Meshes.contains({"VUZO", "KURTANIM", 2}));
    EXPECT_EQ(Of(*view, "MISSILE").size(), 2u);
    const auto pickups = Of(*view, "SW_H25");
    ASSERT_EQ(pickups.size(), 3u);
    // The second field of the low pickup, 90, turns it 90 degrees about z before it is placed at
    // its position.
    EXPECT_EQ(pickups[1].World, Matrix4x4::CreateRotationZ(Qel::Engine::Radians(90)) *
                                    Matrix4x4::CreateTranslation(5, 5, 90));
    // Only the low pickup's chute: the other one's top would be within 5 units.
    const auto chutes = Of(*view, "CHUTE");
    ASSERT_EQ(chutes.size(), 1u);
    // The chute is drawn 2 units above its pickup, at z 92. On chuteClose it would be at 96, only
    // 4 below the camera, so that chute is dropped.
    EXPECT_EQ(chutes[0].World, Matrix4x4::CreateRotationZ(Qel::Engine::Radians(90)) *
                                   Matrix4x4::CreateTranslation(5, 5, 92));
    // Hit, Vuzo plays the other animation; Bones falls alongside.
    Queue().clear();
    // VuzoClip 1 switches Vuzo to VUZO_HIT.
    sim.VuzoClip = 1;
    sim.VuzoFrame = 1;
    // BonesFrame 1.5 is baked as pose 1.
    sim.BonesPosition = Vector3{3, 4, 50};
    sim.BonesFrame = 1.5f;
    sim.Missiles.clear();
    sim.Drops.clear();
    view->QueueModels(sim);
    EXPECT_TRUE(view->Models.Meshes.contains({"VUZO", "VUZO_HIT", 1}));
    const auto bones = Of(*view, "BONES");
    ASSERT_EQ(bones.size(), 1u);
    EXPECT_EQ(bones[0].World, ViewOfFall::ModelTurn * Matrix4x4::CreateTranslation(3, 4, 50));
    EXPECT_TRUE(view->Models.Meshes.contains({"BONES", "BONESANM", 1}));
}

TEST_F(FallView, TheExplosionGrowsWithItsAge) {
    const auto view = Make();
    FallSim sim = Falling();
    struct Case {
        float Age;
        float Scale;
        int Frame;
    };
    // The scale is 2 * floor(age) / 26, held at 0.01 for ages under 1. For example, age 6.5 gives
    // frame 6 and scale 12 / 26, and age 13 gives scale 1. The frame is floor(age).
    const std::vector<Case> cases{{0, 0.01f, 0},          {0.9f, 0.01f, 0},         {1, 2.0f / 26, 1},
                                  {6.5f, 12.0f / 26, 6}, {13, 1, 13},              {25.9f, 50.0f / 26, 25}};
    // Each explosion carries its turn about z (0.5), its age, its x and y (3, -4) and its height
    // (60). They are applied in the order scale, ExplosionTurn, turn, then translation.
    for (const Case& c : cases) sim.Explosions.push_back({0.5f, c.Age, {3, -4}, 60});
    view->QueueModels(sim);
    ASSERT_EQ(Queue().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DrawCommand& d = Queue()[i];
        const Matrix4x4 expected = Matrix4x4::CreateScale(cases[i].Scale) * ViewOfFall::ExplosionTurn *
                                   Matrix4x4::CreateRotationZ(0.5f) * Matrix4x4::CreateTranslation(3, -4, 60);
        EXPECT_EQ(d.World, expected) << cases[i].Age;
        // The length of the first row equals the scale, so ExplosionTurn and the turn about z
        // leave lengths unchanged.
        EXPECT_NEAR(Vector3(d.World.M11, d.World.M12, d.World.M13).Length(), cases[i].Scale, 1e-6) << cases[i].Age;
        EXPECT_EQ(d.Frame, cases[i].Frame) << cases[i].Age;
        EXPECT_EQ(d.Material.Pass, Pass::OnTop);
    }
}

TEST_F(FallView, OrientTurnsModelYAlongTheFlight) {
    // Straight up or down has no sideways direction of its own.
    for (const Vector3 d : {Vector3{0, 0, 5}, Vector3{0, 0, -1}}) {
        const Matrix4x4 m = ViewOfFall::Orient(d);
        EXPECT_EQ(Vector3(m.M11, m.M12, m.M13), (Vector3{1, 0, 0}));
        EXPECT_EQ(Vector3(m.M21, m.M22, m.M23), Vector3::Normalize(d));
        EXPECT_EQ(Vector3(m.M31, m.M32, m.M33), Vector3::Cross({1, 0, 0}, Vector3::Normalize(d)));
        EXPECT_EQ(Vector3(m.M41, m.M42, m.M43), (Vector3{0, 0, 0}));
        EXPECT_EQ(m.M44, 1);
    }
    // (0, 3, 4) has length 5, so model y goes to (0, 0.6, 0.8). Model z goes to (0, -0.8, 0.6),
    // still at right angles to it.
    const Matrix4x4 m = ViewOfFall::Orient({0, 3, 4});
    EXPECT_EQ(Qel::Engine::TransformNormal({0, 1, 0}, m), (Vector3{0, 0.6f, 0.8f}));
    EXPECT_EQ(Qel::Engine::TransformNormal({1, 0, 0}, m), (Vector3{1, 0, 0}));
    const Vector3 up = Qel::Engine::TransformNormal({0, 0, 1}, m);
    EXPECT_NEAR(up.X, 0, 1e-6);
    EXPECT_NEAR(up.Y, -0.8f, 1e-6);
    EXPECT_NEAR(up.Z, 0.6f, 1e-6);
}

TEST_F(FallView, TrailWidthsAndColoursAlongTheRibbon) {
    // Widths by segment number, from the table: 1.25 for segment 1 and 1 again by segments 5 and
    // 6, falling to 1/26 at segment 31.
    const std::vector<std::pair<std::int32_t, float>> widths{{0, 1},     {1, 1.25f},  {2, 1.2f},
                                                             {5, 1},     {6, 1},      {19, 0.5f},
                                                             {31, 1.0f / 26}};
    for (const auto& [k, w] : widths) EXPECT_NEAR(ViewOfFall::TrailWidth(k), w, 1e-6) << k;
    // The newest segment is yellow; older ones whiten until the last eight are behind.
    EXPECT_EQ(ViewOfFall::TrailColour(1, 2), Rgba(255, 255, 31, 250));
    EXPECT_EQ(ViewOfFall::TrailColour(31, 32), Rgba(255, 255, 31, 250));
    EXPECT_EQ(ViewOfFall::TrailColour(24, 32), Rgba(255, 255, 255, 215));
    EXPECT_EQ(ViewOfFall::TrailColour(27, 32), Rgba(255, 255, 159, 230));
    EXPECT_EQ(ViewOfFall::TrailColour(23, 32), Rgba(255, 255, 255, 215));
    EXPECT_EQ(ViewOfFall::TrailColour(1, 32), Rgba(255, 255, 255, 215));
}

TEST_F(FallView, AMissilesTrailIsARibbonOfSegments) {
    const auto view = Make();
    FallSim sim = Falling();
    sim.Camera = {0, 0, 100};
    // One point: no segment. Two points: one yellow segment of six vertices.
    FallMissile lone = Missile({0, 0, 0}, {0, 1, 0});
    lone.Trail = {{0, 0, 0}};
    lone.TrailVelocity = {{0, 1, 0}};
    sim.Missiles = {lone};
    view->QueueTrails(sim);
    // A trail of one point has no segment, so nothing is queued at all: not even an empty command.
    EXPECT_TRUE(Queue().empty());
    FallMissile pair = Missile({0, 0, 0}, {0, 1, 0});
    pair.Trail = {{0, 0, 0}, {0, 10, 0}};
    pair.TrailVelocity = {{0, 1, 0}, {0, 1, 0}};
    sim.Missiles = {lone, pair};
    view->QueueTrails(sim);
    // The lone missile adds nothing, so the pair's single segment is the whole command: six
    // vertices from the start of the trail mesh.
    ASSERT_EQ(Queue().size(), 1u);
    const DrawCommand& c = Queue()[0];
    EXPECT_EQ(c.Mesh, view->TrailMesh);
    EXPECT_EQ(c.First, 0);
    EXPECT_EQ(c.Count, 6);
    // Texture and palette -1 mean the trail is drawn in vertex colours only, tinted by the
    // palette's current fade.
    EXPECT_EQ(c.Material.Texture, -1);
    EXPECT_EQ(c.Material.Palette, -1);
    EXPECT_EQ(c.Material.Pass, Pass::Blended);
    EXPECT_EQ(c.Material.Colour, view->Palette.Apply({1, 1, 1, 1}));
    EXPECT_EQ(c.World, Matrix4x4::Identity());
    const auto v = Staged(*renderer_, *gpu_, view->TrailMesh, 6);
    for (const Vertex& vertex : v) EXPECT_EQ(vertex.Colour, Rgba(255, 255, 31, 250));
    // The missile's span (-2 .. 3 in x, centre 0.5) about each point, widened 1.25 at the older.
    EXPECT_EQ(v[0].Position, (Vector3{-2.5f * 1.25f + 0.5f, -0.25f * 1.25f + 0.25f, 0}));
    EXPECT_EQ(v[1].Position, (Vector3{2.5f * 1.25f + 0.5f, 0.25f * 1.25f + 0.25f, 0}));
    // The newer point (0, 10, 0) gets the span at width 1, from (-2, 10) to (3, 10.5). The six
    // vertices are ordered 0, 1, 2, 0, 2, 5.
    EXPECT_EQ(v[2].Position, (Vector3{3, 10.5f, 0}));
    EXPECT_EQ(v[5].Position, (Vector3{-2, 10, 0}));
    EXPECT_EQ(v[3].Position, v[0].Position);
    EXPECT_EQ(v[4].Position, v[2].Position);

    // A full trail of 32 points makes 31 segments; a segment with a point near the camera is
    // left out; only the first 24 missiles trail.
    FallMissile full = Missile({0, 0, 0}, {0, 1, 0});
    for (int o = 0; o < 32; ++o) {
        // Only point 31 sits at z 96, 4 below the camera at 100. That removes the one segment
        // joining points 30 and 31, leaving 30 segments per missile.
        full.Trail.push_back({0, static_cast<float>(o), o == 31 ? 96.0f : 0});
        full.TrailVelocity.push_back({0, 1, 0});
    }
    sim.Missiles.assign(30, full);
    Queue().clear();
    view->QueueTrails(sim);
    ASSERT_EQ(Queue().size(), 1u);
    // 24 missiles x 30 segments x 6 vertices = 4320. The last six missiles add nothing, and every
    // trail goes into one command.
    EXPECT_EQ(Queue()[0].Count, 24 * 30 * 6);
}

TEST_F(FallView, TheRadarBeamHasFiveSections) {
    const auto view = Make();
    FallSim sim = Falling();
    sim.Camera = {5, -2, 1000};
    sim.BeamEnd = {8, 4, 400};
    view->QueueRadar(sim);
    // With RadarActive false, QueueRadar queues nothing, whatever the beam fields hold.
    EXPECT_TRUE(Queue().empty()); // not sweeping
    sim.RadarActive = true;
    // Width 0 collapses the rings to points, and the five commands are still queued.
    for (const float width : {0.0f, 12.0f}) {
        Queue().clear();
        sim.BeamWidth = width;
        view->QueueRadar(sim);
        ASSERT_EQ(Queue().size(), 5u) << width;
        // First vertex and count of each section, in order. They add up to the 138 vertices of the
        // radar mesh.
        const std::vector<std::pair<int, int>> sections{{0, 18}, {18, 36}, {54, 36}, {90, 36}, {126, 12}};
        for (std::size_t k = 0; k < 5; ++k) {
            const DrawCommand& c = Queue()[k];
            EXPECT_EQ(c.Mesh, view->RadarMesh);
            EXPECT_EQ(c.First, sections[k].first);
            EXPECT_EQ(c.Count, sections[k].second);
            // Each section is green, with its alpha out of 256 from RadarAlpha[k], passed through
            // the palette's fade.
            EXPECT_EQ(c.Material.Colour,
                      view->Palette.Apply({0, 1, 0, static_cast<float>(ViewOfFall::RadarAlpha[k]) / 256}));
            EXPECT_EQ(c.Material.Pass, Pass::Blended);
            EXPECT_EQ(c.Material.Texture, -1);
            EXPECT_EQ(c.World, Matrix4x4::Identity());
        }
        const auto v = Staged(*renderer_, *gpu_, view->RadarMesh, 138);
        // The cone starts under the crawler; ring 0 lies halfway up the beam.
        const Vector3 base{-20, 8, 0};
        EXPECT_EQ(v[0].Position, base);
        // Ring 0 is centred halfway from the base to BeamEnd. Its vertex 1 lies at 60 degrees and
        // half the beam width from that centre.
        const Vector3 centre0 = base + (sim.BeamEnd - base) * 0.5f;
        EXPECT_NEAR(v[1].Position.X, centre0.X + std::cos(Qel::Engine::Radians(60)) * width * 0.5f, 1e-4);
        EXPECT_NEAR(v[1].Position.Y, centre0.Y + std::sin(Qel::Engine::Radians(60)) * width * 0.5f, 1e-4);
        EXPECT_FLOAT_EQ(v[1].Position.Z, centre0.Z);
        // The cap lies on the beam's end.
        for (std::size_t i = 126; i < 138; ++i) EXPECT_FLOAT_EQ(v[i].Position.Z, 400) << i;
        // The cap's 12 vertices lie at the beam end's height, 400. Vertex 126 sits at 60 degrees
        // and the full beam width out from x 8.
        EXPECT_NEAR(v[126].Position.X, 8 + std::cos(Qel::Engine::Radians(60)) * width, 1e-4);
        for (const Vertex& vertex : v) {
            EXPECT_EQ(vertex.Colour, 0xFFFFFFFFu);
            EXPECT_EQ(vertex.TexCoord, (Vector2{0, 0}));
        }
    }
}

TEST_F(FallView, SixteenQuadsFillTheQuadMesh) {
    const auto view = Make();
    // Seventeen quads are offered, and the mesh holds 16 x 6 = 96 vertices. The seventeenth is
    // dropped whole, with no partial vertices added.
    for (int i = 0; i < 17; ++i)
        view->Quad({0, 0, 1000}, 480, {static_cast<float>(i), 0, 1, 1}, 7000, {}, std::nullopt, i);
    EXPECT_EQ(view->Vertices.size(), 96u);
    ASSERT_EQ(view->Quads.size(), 16u);
    // The last quad kept starts at 15 * 6 = 90 and keeps the frame it was given, 15.
    EXPECT_EQ(view->Quads.back().First, 90);
    EXPECT_EQ(view->Quads.back().Frame, 15);
    // The default source covers the whole texture; corners in the triangle order.
    const std::vector<Vector2> uvs{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(view->Vertices[k].TexCoord, uvs[k]);
    // Once the mesh is full, a quad with an explicit source rectangle is dropped as well.
    view->Quad({0, 0, 1000}, 480, {0, 0, 1, 1}, 7000, {}, CanvasRect{0.25f, 0.5f, 0.5f, 0.25f}, 0);
    EXPECT_EQ(view->Quads.size(), 16u);
}

TEST_F(FallView, TheGroundIsUploadedOnlyWhenTheTrackMoves) {
    const auto view = Make();
    // Flushing first separates the upload made at construction from those counted below.
    renderer_->FlushUploads();
    const auto id = NullGpu::Id(renderer_->TextureOf(view->GroundTexture));
    const auto uploads = [&] {
        renderer_->FlushUploads();
        return std::count_if(gpu_->Uploads.begin(), gpu_->Uploads.end(),
                             [&](const auto& u) { return u.ToTexture && u.Destination == id; });
    };
    const auto made = uploads();
    FallSim sim = Falling();
    sim.Time = 0;
    view->Draw(sim);
    // The first Draw rebuilds the ground and uploads it once. A second Draw at the same Time adds
    // nothing.
    EXPECT_EQ(uploads(), made + 1);
    view->Draw(sim);
    // Time 0.01 does not move the track by a whole row, so the ground is not uploaded again. Time
    // 0.2 does, and adds one upload.
    sim.Time = 0.01f; // less than a row
    view->Draw(sim);
    EXPECT_EQ(uploads(), made + 1);
    sim.Time = 0.2f;
    view->Draw(sim);
    EXPECT_EQ(uploads(), made + 2);
    // The GPU texture ends up holding the view's current ground pixels.
    EXPECT_EQ(gpu_->Textures.at(id).Pixels, view->Ground.Pixels);
}

TEST_F(FallView, ThePaletteFollowsTheFades) {
    const auto view = Make();
    const auto& kept = renderer_->Colours().PaletteBytes;
    FallSim sim = Falling();
    // During the intro the palette stays as loaded, whatever the white.
    sim.IntroTicks = 10;
    sim.White = 0.25f;
    view->Draw(sim);
    // During the intro, the white fade stays out of the palette; the palette is left as loaded.
    EXPECT_EQ(view->Palette.Pixels, view->Palette.Base);
    // In the first second of the fall the white-out takes entry 0 along.
    sim.IntroTicks = 0;
    sim.Time = 0.5f;
    sim.White = 0.5f;
    view->Draw(sim);
    // White 0.5 is applied as level 0.5 * 256 = 128. Before Time 1 it also whitens entry 0, so
    // entry 0 is no longer black.
    EXPECT_EQ(view->Palette.LevelApplied, 128);
    EXPECT_EQ(view->Palette.ZeroApplied, FallPalette::Zero::Whiten);
    EXPECT_NE(view->Palette.Pixels[0], 0);
    // The renderer's copy of the palette texture follows each change.
    EXPECT_EQ(*kept.at(view->PaletteTexture), view->Palette.Pixels);
    sim.Time = 1;
    sim.Red = 0.5f;
    view->Draw(sim);
    // From Time 1, entry 0 is kept black. The red fade 0.5 is applied as 128.
    EXPECT_EQ(view->Palette.ZeroApplied, FallPalette::Zero::Keep);
    EXPECT_EQ(view->Palette.RedApplied, 128);
    EXPECT_EQ(view->Palette.Pixels[0], 0);
    EXPECT_EQ(*kept.at(view->PaletteTexture), view->Palette.Pixels);
}

TEST_F(FallView, TheFadesCoverTheCanvas) {
    const auto view = Make();
    FallSim sim = Falling();
    const auto quads = [&] {
        // CanvasQuads reads the overlay quads drawn so far. Settle then presents, so the next
        // DrawEffects is counted alone.
        const auto q = Qel::Tests::CanvasQuads(*renderer_);
        Settle();
        return q;
    };
    view->DrawEffects(sim);
    // White and Black at 1 draw no overlay.
    EXPECT_TRUE(quads().empty());
    // The intro's white-out, then the black over everything.
    sim.IntroTicks = 5;
    sim.White = 0.25f;
    sim.Black = 0.5f;
    view->DrawEffects(sim);
    auto drawn = quads();
    ASSERT_EQ(drawn.size(), 2u);
    // In the intro, white 0.25 is drawn as a white quad of alpha 1 - 0.25 = 0.75, and black 0.5 as
    // a black quad of alpha 0.5. The white comes first, so the black covers it.
    EXPECT_EQ(drawn[0].Material.Colour, (Vector4{1, 1, 1, 0.75f}));
    EXPECT_EQ(drawn[1].Material.Colour, (Vector4{0, 0, 0, 0.5f}));
    for (const auto& q : drawn) {
        EXPECT_EQ(q.Material.Pass, Pass::Overlay);
        EXPECT_EQ(q.Material.Texture, -1);
        EXPECT_FLOAT_EQ(q.X, 0);
        EXPECT_FLOAT_EQ(q.Y, 0);
        EXPECT_FLOAT_EQ(q.W, 480);
        EXPECT_FLOAT_EQ(q.H, 360);
    }
    // In the fall the white-out goes through the palette.
    sim.IntroTicks = 0;
    view->DrawEffects(sim);
    drawn = quads();
    // In the fall the white-out goes through the palette instead, so only the black quad remains.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].Material.Colour, (Vector4{0, 0, 0, 0.5f}));
}

TEST_F(FallView, TheViewLooksStraightDown) {
    const auto view = Make();
    FallSim sim = Falling();
    sim.Camera = {3, -4, 900};
    const auto v = view->Draw(sim);
    // tan of half this angle is 0.72 = 180 / 250. At depth d, the canvas's half height of 180
    // units therefore spans 180 * d / 250 world units: the d / 250 scale the other tests use.
    const float a = 2 * std::atan(0.72f);
    EXPECT_EQ(view->FieldOfView(), a);
    EXPECT_EQ(v.Position, sim.Camera);
    EXPECT_TRUE(v.HasCamera);
    EXPECT_EQ(v.Camera.Forward, (Vector3{0, 0, -1}));
    EXPECT_EQ(v.Camera.Up, (Vector3{0, 1, 0}));
    EXPECT_FLOAT_EQ(v.Camera.Near, 0.5f);
    const auto expected = Qel::Game::Player::CameraMath::View(sim.Camera, {0, 0, -1}, {0, 1, 0}, a * 180 / Qel::Engine::Pi,
                                                              4.0f / 3, 0.5f, 8000);
    EXPECT_EQ(v.ViewProjection, expected.ViewProjection);
    EXPECT_EQ(v.Camera.Projection, expected.Camera.Projection);
    EXPECT_EQ(v.ClipToDirection, Matrix4x4::Identity());
    // At 4:3 the camera sees the whole canvas.
    const CanvasRect area = view->ViewArea(480);
    EXPECT_NEAR(area.X, 0, 1e-3);
    EXPECT_NEAR(area.Y, 0, 1e-3);
    EXPECT_NEAR(area.Width, 480, 1e-3);
    EXPECT_NEAR(area.Height, 360, 1e-3);
}

TEST_F(FallView, ANarrowWindowKeepsTheWidth) {
    // A window 960 x 1280 has aspect 0.75, narrower than the 4:3 canvas.
    Open(960, 1280);
    const float aspect = renderer_->AspectRatio();
    ASSERT_NEAR(aspect, 0.75f, 1e-6);
    const auto view = Make();
    const float a = 2 * std::atan(0.72f) * 180 / Qel::Engine::Pi;
    // KeepWidth widens the vertical angle, so that the horizontal view still spans the width the
    // 4:3 view would.
    const float kept = Qel::Game::Player::CameraMath::KeepWidth(a, aspect);
    ASSERT_GT(kept, a);
    EXPECT_FLOAT_EQ(view->FieldOfView(), kept * Qel::Engine::Pi / 180);
    const auto v = view->Draw(Falling());
    const auto expected = Qel::Game::Player::CameraMath::View({0, 0, 1000}, {0, 0, -1}, {0, 1, 0}, kept, aspect, 0.5f, 8000);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(v.Camera.Projection[i], expected.Camera.Projection[i], 1e-5) << i;
    // The seen area keeps the 4:3 width: 480 canvas units across, centred.
    const float width = 360 * aspect;
    const CanvasRect area = view->ViewArea(width);
    EXPECT_NEAR(area.Width, 480, 1e-2);
    EXPECT_NEAR(area.X + area.Width / 2, width / 2, 1e-3);
}

} // namespace
