/*
 * Tests LoadingScreen on a headless UI. LoadingRun hooks the renderer's BeforePresent so that each
 * presented canvas is copied into a LoadingScreenFrame. The tests then rebuild the drawn
 * rectangles from its vertices. Covered are the bar and frame geometry on 480 x 360 and 640 x 360
 * canvases and where the picture and LOADING text go. Also covered are removing the sky and
 * lighting for the frame only, black frames for missing or broken picture files, the beta demo's
 * pictures, and saving the frame as a BMP.
 */
#include "game/menu/LoadingScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/render/Renderer.h"
#include "formats/BetaDemo.h"
#include "formats/Palette.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/Truncation.h"
#include "tests/game/menu/HeadlessUi.h"

namespace Qel::Game::Menu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Engine::Vector4;
using Engine::Render::Material;
using Engine::Render::Renderer;
using Tests::SyntheticGame;

// The canvas as the renderer holds it when the frame is presented.
struct LoadingScreenFrame {
    std::vector<Renderer::CanvasBatch> Batches;
    std::vector<Engine::Render::Vertex> Vertices;
    // Whether the renderer had a panorama or lighting set at the moment of presenting.
    bool Panorama = false;
    bool Lighting = false;
    // Carried forward by the hook, so it counts every present of one run.
    int Presents = 0;

    // The quads drawn in that flat colour (no texture).
    std::vector<Engine::Render::CanvasRect> Quads(Vector4 colour) const {
        std::vector<Engine::Render::CanvasRect> quads;
        for (const auto& b : Batches) {
            if (b.Material.Texture != -1 || !(b.Material.Colour == colour)) continue;
            // Each quad is six vertices, and vertices 0 and 2 are opposite corners, giving the
            // rectangle's origin and size; texture -1 marks a flat-coloured batch.
            for (int v = b.First; v < b.First + b.Count; v += 6) {
                const auto& a = Vertices[static_cast<std::size_t>(v)].Position;
                const auto& c = Vertices[static_cast<std::size_t>(v + 2)].Position;
                quads.push_back({a.X, a.Y, c.X - a.X, c.Y - a.Y});
            }
        }
        return quads;
    }
    int QuadsOfTexture(int texture) const {
        int n = 0;
        for (const auto& b : Batches)
            if (b.Material.Texture == texture) n += b.Count / 6;
        return n;
    }
};

struct LoadingRun : Tests::HeadlessUi {
    LoadingRun() {
        // Presents is read from the old frame before the new one replaces it.
        Engine.Renderer->BeforePresent = [this](const Engine::Render::View&, Vector4,
                                                const std::optional<fs::path>&) {
            const Renderer& r = *Engine.Renderer;
            frame = LoadingScreenFrame{r.CanvasBatches(), r.CanvasVertices(), r.Panorama.has_value(), r.Lighting.has_value(),
                          frame.Presents + 1};
        };
    }
    void WritePicture(int level, const Bytes& bytes) const {
        // A level's picture file, MISC/LOAD_<level>.LBB under the game root, replaced on each
        // call.
        const fs::path path = Game.Root() / "MISC" / ("LOAD_" + std::to_string(level) + ".LBB");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    LoadingScreenFrame frame;
};

const Formats::Palette& PicturePalette() {
    // The synthetic picture's first 768 bytes are its RGB palette; built once and shared by the
    // tests.
    static const Formats::Palette palette = [] {
        const Bytes file = SyntheticGame::LoadingPicture();
        return Formats::Palette::FromRgb(std::span(file.data(), 768));
    }();
    return palette;
}

TEST(LoadingScreen, ColourIsThePalettesColourOverOne) {
    // Index 3 is the bar's colour and 4 the frame's in the synthetic picture, each channel over
    // 255 with alpha 1.
    const Vector4 bar = LoadingScreen::Colour(PicturePalette(), 3);
    EXPECT_EQ(bar, Vector4(250 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1));
    EXPECT_EQ(LoadingScreen::Colour(PicturePalette(), 4), Vector4(20 / 255.0f, 20 / 255.0f, 250 / 255.0f, 1));
    EXPECT_EQ(LoadingScreen::Colour(PicturePalette(), 0), Vector4(0, 0, 0, 1)) << "colour 0 is black";
}

TEST(LoadingScreen, TheBarFillsWithTheFractionInsideItsFrame) {
    LoadingRun run; // a 480 x 360 canvas: the picture fills the height, offset (-60, 0)
    LoadingScreen screen(run.Ui, SyntheticGame::Level);
    ASSERT_TRUE(screen.HasPicture());
    const Vector4 barColour = LoadingScreen::Colour(PicturePalette(), 3);
    const Vector4 frameColour = LoadingScreen::Colour(PicturePalette(), 4);

    const struct {
        float Fraction, Width;
    } cases[] = {{0.5f, 290}, {0, 0}, {1, 580}, {-1, 0}, {2, 580}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        screen.Show(c.Fraction);
        const auto bar = run.frame.Quads(barColour);
        ASSERT_EQ(bar.size(), 1u) << c.Fraction;
        EXPECT_EQ(bar[0], (Engine::Render::CanvasRect{-50, 290, c.Width, 20})) << c.Fraction;
        // The frame: four quads of one unit inside the whole bar, cut off at both canvas sides.
        const auto frame = run.frame.Quads(frameColour);
        ASSERT_EQ(frame.size(), 4u) << c.Fraction;
        // Top at y 290 and bottom at 290 + 20 - 1 = 309, both 580 wide; the sides cover the 18
        // rows between, at x -50 and -50 + 580 - 1 = 529.
        EXPECT_EQ(frame[0], (Engine::Render::CanvasRect{-50, 290, 580, 1}));
        EXPECT_EQ(frame[1], (Engine::Render::CanvasRect{-50, 309, 580, 1}));
        EXPECT_EQ(frame[2], (Engine::Render::CanvasRect{-50, 291, 1, 18}));
        EXPECT_EQ(frame[3], (Engine::Render::CanvasRect{529, 291, 1, 18}));
    }
    EXPECT_EQ(run.frame.Presents, 6) << "every Show presents one frame";
}

TEST(LoadingScreen, ThePictureAndTheTextAreDrawnOnTheHeightFit) {
    LoadingRun run;
    LoadingScreen screen(run.Ui, SyntheticGame::Level);
    screen.Show(0.5f);
    const LoadingScreenFrame& f = run.frame;
    ASSERT_FALSE(f.Batches.empty());
    // The picture first, its 32 x 16 pixels at (200, 25) of the picture: 60 units of the 600
    // lie beyond each side of the 480-unit canvas.
    const auto& picture = f.Batches[0];
    EXPECT_NE(picture.Material.Texture, -1);
    EXPECT_EQ(picture.Count, 6);
    const auto& v = f.Vertices;
    // Picture x 200 minus the 60-unit offset is canvas x 140.
    EXPECT_FLOAT_EQ(v[0].Position.X, 140);
    EXPECT_FLOAT_EQ(v[0].Position.Y, 25);
    EXPECT_FLOAT_EQ(v[2].Position.X, 140 + SyntheticGame::LoadingWidth);
    EXPECT_FLOAT_EQ(v[2].Position.Y, 25 + SyntheticGame::LoadingHeight);

    // "LOADING": seven FONTBIG glyphs 6 wide (ascent 9), centred on the 600 units, on baseline 260.
    const auto& text = f.Batches.at(1);
    EXPECT_NE(text.Material.Texture, picture.Material.Texture);
    EXPECT_EQ(text.Count, 7 * 6);
    const auto& first = v[static_cast<std::size_t>(text.First)].Position;
    // Seven 6-wide glyphs make 42 units, so the text starts (600 - 42) / 2 = 279 into the picture,
    // 219 on the canvas, with its top the ascent above the baseline.
    EXPECT_FLOAT_EQ(first.X, -60 + (600 - 42) / 2.0f);
    EXPECT_FLOAT_EQ(first.Y, 260 - 9);
    // The last glyph's quad starts six vertices before the end, so its third vertex, Count - 4
    // from First, is the bottom-right corner.
    const auto& last = v[static_cast<std::size_t>(text.First + text.Count - 4)].Position; // bottom right
    EXPECT_FLOAT_EQ(last.X, -60 + (600 + 42) / 2.0f);
    EXPECT_FLOAT_EQ(last.Y, 260 + 2 + 1);
    // The font has a palette texture of its own in the picture's colours.
    EXPECT_NE(text.Material.Palette, picture.Material.Palette);
    const auto& colours = *run.Engine.Renderer->Colours().PaletteBytes.at(text.Material.Palette);
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), PicturePalette().Rgba.begin()));
}

TEST(LoadingScreen, OnAWideCanvasThePictureFitsWhole) {
    LoadingRun run;
    // A 1280 x 720 render gives a 640 x 360 canvas, where the 600-unit picture fits at scale 1
    // with 20 units each side, putting the bar's left edge at 20 + 10 = 30.
    run.Engine.Renderer->HiddenSize = {1280, 720};
    run.Ui.Present(); // the canvas is 640 x 360 from now on
    LoadingScreen screen(run.Ui, SyntheticGame::Level);
    screen.Show(1);
    EXPECT_FLOAT_EQ(run.Ui.View.Scale, 1.0f);
    EXPECT_EQ(run.Ui.View.Offset, Engine::Vector2(20, 0));
    const auto bar = run.frame.Quads(LoadingScreen::Colour(PicturePalette(), 3));
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0], (Engine::Render::CanvasRect{30, 290, 580, 20}));
}

TEST(LoadingScreen, TheSkyAndTheLightingAreTakenAwayForTheFrameAndPutBack) {
    LoadingRun run;
    Renderer& renderer = *run.Engine.Renderer;
    Engine::Render::Panorama sky;
    sky.Sky = 5;
    renderer.Panorama = sky;
    renderer.Lighting = Engine::Render::Lighting{};
    LoadingScreen screen(run.Ui, SyntheticGame::Level);
    screen.Show(0.25f);
    // No panorama or lighting was set while the frame was presented, yet the renderer holds the
    // same sky again afterwards.
    EXPECT_FALSE(run.frame.Panorama);
    EXPECT_FALSE(run.frame.Lighting);
    ASSERT_TRUE(renderer.Panorama);
    EXPECT_EQ(renderer.Panorama->Sky, 5);
    EXPECT_TRUE(renderer.Lighting);

    renderer.BeforePresent = [](const Engine::Render::View&, Vector4, const std::optional<fs::path>&) {
        throw std::runtime_error("present failed");
    };
    // Show must put the sky and lighting back on the way out of the throw too.
    EXPECT_THROW(screen.Show(0.5f), std::runtime_error);
    ASSERT_TRUE(renderer.Panorama) << "back also when presenting throws";
    EXPECT_EQ(renderer.Panorama->Sky, 5);
    EXPECT_TRUE(renderer.Lighting);
}

TEST(LoadingScreen, AMissingShortOrCutPictureShowsBlack) {
    const Bytes whole = SyntheticGame::LoadingPicture();
    Bytes cut = whole;
    cut.pop_back();
    // The first 772 bytes are the palette plus the picture's header, and zeroing byte 768 leaves
    // that header with no columns.
    Bytes empty(whole.begin(), whole.begin() + 772);
    empty[768] = 0; // no columns
    const struct {
        const char* Name;
        std::optional<Bytes> File;
        bool Picture;
    } cases[] = {
        {"whole", whole, true},
        {"no file", std::nullopt, false},
        {"768 bytes", Bytes(whole.begin(), whole.begin() + 768), false},
        {"770 bytes", Bytes(whole.begin(), whole.begin() + 770), false},
        {"771 bytes", Bytes(whole.begin(), whole.begin() + 771), false},
        {"header only", Bytes(whole.begin(), whole.begin() + 772), false},
        {"one pixel short", cut, false},
        {"zero width", empty, false},
    };
    for (const auto& c : cases) {
        LoadingRun run;
        if (c.File) run.WritePicture(5, *c.File);
        // A fresh run per case keeps Presents at 0; an unusable file must still give exactly one
        // frame, with no batches.
        LoadingScreen screen(run.Ui, 5);
        EXPECT_EQ(screen.HasPicture(), c.Picture) << c.Name;
        screen.Show(0.5f);
        EXPECT_EQ(run.frame.Presents, 1) << c.Name;
        EXPECT_EQ(run.frame.Batches.empty(), !c.Picture) << c.Name << ": black without a picture";
    }

    // A file whose status cannot be read (here a link to itself) is no picture either.
    LoadingRun run;
    const fs::path loop = run.Game.Root() / "MISC" / "LOAD_5.LBB";
    // The link names its own file in the same folder, so resolving it loops and the status query
    // fails with an error; the constructor must treat that as no picture.
    fs::create_symlink(loop.filename(), loop);
    std::error_code error;
    ASSERT_FALSE(fs::is_regular_file(loop, error));
    ASSERT_TRUE(error) << "the link's status cannot be read";
    LoadingScreen screen(run.Ui, 5);
    EXPECT_FALSE(screen.HasPicture());
    screen.Show(0.5f);
    EXPECT_EQ(run.frame.Presents, 1);
    EXPECT_TRUE(run.frame.Batches.empty());
}

TEST(LoadingScreen, ABetaLevelTakesTheDemosPictureOrElseItsOwnFile) {
    Tests::TempDir betaRoot;
    // The demo's picture of level 3 (its second level): 8 x 4.
    Bytes demo(768, 0);
    // The demo's picture is 8 wide, so the drawn quad's right edge tells which file was read.
    const Bytes image = Tests::PlainImage(8, 4, Bytes(32, 70));
    demo.insert(demo.end(), image.begin(), image.end());
    betaRoot.Write("DEMO/SCREEN2.LBB", demo.data(), demo.size());

    {
        LoadingRun run; // no beta demo: the data folder's file of that number, else black
        // Without a beta demo, level 963 uses MISC/LOAD_963.LBB once it exists.
        LoadingScreen none(run.Ui, 963);
        EXPECT_FALSE(none.HasPicture());
        run.WritePicture(963, SyntheticGame::LoadingPicture());
        LoadingScreen own(run.Ui, 963);
        ASSERT_TRUE(own.HasPicture());
        own.Show(0);
        EXPECT_FLOAT_EQ(run.frame.Vertices[2].Position.X, 140 + SyntheticGame::LoadingWidth);

        Formats::BetaDemo beta;
        beta.Root = betaRoot.Path().string();
        // With the beta demo set, its DEMO/SCREEN2.LBB is used for 963 even though the data
        // folder's file is still present.
        run.Ui.Beta = beta;
        LoadingScreen fromDemo(run.Ui, 963);
        ASSERT_TRUE(fromDemo.HasPicture());
        fromDemo.Show(0);
        EXPECT_FLOAT_EQ(run.frame.Vertices[2].Position.X, 140 + 8) << "the demo's picture wins";
        LoadingScreen missing(run.Ui, 961);
        EXPECT_FALSE(missing.HasPicture()) << "the demo has no picture of its level 1 here";
    }
}

TEST(LoadingScreen, ShowWithAPathSavesTheFrame) {
    LoadingRun run;
    LoadingScreen screen(run.Ui, SyntheticGame::Level);
    const fs::path shot = run.User.Path() / "loading.bmp";
    screen.Show(0.5f, shot);
    const Bytes bmp = Engine::ReadAllBytes(shot);
    // A BMP header is at least 54 bytes and starts with "BM". Width and height are little-endian
    // 32-bit values at offsets 18 and 22, and the height is compared as absolute because a
    // negative height marks a top-down image.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24);
    };
    EXPECT_EQ(i32(18), run.Engine.Renderer->RenderWidth());
    EXPECT_EQ(std::abs(i32(22)), run.Engine.Renderer->RenderHeight());
    // The saved shot has the full render size, 1280 wide here.
    EXPECT_EQ(run.Engine.Renderer->RenderWidth(), 1280);
}

TEST(LoadingScreen, EveryPrefixOfAPictureShowsBlackOrThePicture) {
    LoadingRun run;
    Bytes whole = SyntheticGame::LoadingPicture();
    // Keeps the palette and replaces the pixels with a plain 5 x 3 image of 15 bytes.
    whole.resize(768);
    const Bytes image = Tests::PlainImage(5, 3, Bytes(15, 66));
    whole.insert(whole.end(), image.begin(), image.end());
    int pictures = 0;
    // SweepPrefixes calls the lambda on each prefix length from 0 to the whole size and returns
    // how many it ran; only the whole file may count as a picture.
    const int read = Tests::SweepPrefixes(whole, [&](const Bytes& prefix) {
        run.WritePicture(5, prefix);
        LoadingScreen screen(run.Ui, 5);
        if (screen.HasPicture()) ++pictures;
        EXPECT_EQ(screen.HasPicture(), prefix.size() == whole.size()) << prefix.size();
    });
    EXPECT_EQ(read, static_cast<int>(whole.size()) + 1) << "no prefix fails";
    EXPECT_EQ(pictures, 1);
}

} // namespace
} // namespace Qel::Game::Menu
