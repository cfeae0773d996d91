// The original look's programs on a real SDL3 GPU device (a local SDL3 and Vulkan, for example
// lavapipe under xvfb-run), read back through screenshots: canvas quads in palette colours, an
// index texture with index 0 cut out, stacked frames, the sky panorama with its horizon and
// both samplings, and a mirror. Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/render/Renderer.h"
#include "tests/fixtures/GpuScene.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using Qel::Tests::Draw;
using Qel::Tests::Quad;
using Qel::Tests::Shot;
using Qel::Tests::Wall;
using Rgb = std::array<int, 3>;

constexpr int LookWidth = 320, LookHeight = 240;

// A 256-colour palette: the given colours first, grey after them.
std::vector<std::uint8_t> PaletteOf(std::initializer_list<Rgb> colours) {
    std::vector<std::uint8_t> bytes(1024, 128);
    int i = 0;
    for (const Rgb& c : colours) {
        bytes[i * 4] = static_cast<std::uint8_t>(c[0]);
        bytes[i * 4 + 1] = static_cast<std::uint8_t>(c[1]);
        bytes[i * 4 + 2] = static_cast<std::uint8_t>(c[2]);
        ++i;
    }
    for (int j = 0; j < 256; ++j) bytes[j * 4 + 3] = 255;
    return bytes;
}

class OriginalLookSdl : public Qel::Tests::GpuScene {
protected:
    OriginalLookSdl() : GpuScene(LookWidth, LookHeight) {}
};

TEST_F(OriginalLookSdl, CanvasQuadsShowExactlyTheirPaletteColours) {
    Renderer& r = *renderer_;
    const std::vector<Rgb> colours{{10, 20, 30}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {17, 99, 201}};
    int palette = r.CreatePaletteTexture(PaletteOf({colours[0], colours[1], colours[2], colours[3], colours[4],
                                                    colours[5]}));
    const std::uint8_t indices[6] = {0, 1, 2, 3, 4, 5};
    int texture = r.CreateIndexTexture(6, 1, indices);
    r.Present(View{}, {0, 0, 0, 1}); // the canvas is 360 x the aspect of the targets made here
    ASSERT_FLOAT_EQ(r.AspectRatio(), 4.0f / 3.0f);

    // Index i of the texture into the i-th of six 60-unit squares; index 0 leaves the clear colour.
    for (int i = 0; i < 6; ++i)
        r.DrawImage(texture, palette, {6, 1}, {float(i), 0, 1, 1}, {15 + 75.0f * i, 60, 60, 60}, {1, 1, 1, 1});
    r.FrameRect({0, 300, 480, 60}, 30, {0, 128 / 255.0f, 1, 1});
    Shot shot = Take(View{}, {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1});

    const float k = LookHeight / 360.0f; // pixels per canvas unit
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        int x = static_cast<int>((45 + 75.0f * i) * k), y = static_cast<int>(90 * k);
        const Rgb want = i == 0 ? Rgb{51, 102, 153} : colours[i];
        EXPECT_EQ(shot.At(x, y), want);
        EXPECT_EQ(shot.At(x + 15, y - 15), want);
    }
    EXPECT_EQ(shot.At(static_cast<int>(50 * k), static_cast<int>(330 * k)), (Rgb{0, 128, 255}));
    EXPECT_EQ(shot.At(static_cast<int>(50 * k), static_cast<int>(200 * k)), (Rgb{51, 102, 153}));
}

TEST_F(OriginalLookSdl, AnIndexTextureCutsOutIndexZeroLeavingColourAndDepth) {
    Renderer& r = *renderer_;
    int palette = r.CreatePaletteTexture(PaletteOf({{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
    const std::uint8_t twoByTwo[4] = {0, 1, 2, 3}; // top row 0 1, bottom row 2 3
    int texture = r.CreateIndexTexture(2, 2, twoByTwo);
    const std::uint8_t frames[4] = {1, 2, 3, 1}; // four stacked frames of one texel
    int framed = r.CreateIndexTexture(1, 4, frames);

    std::vector<Vertex> vertices = Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.2f);  // the 2 x 2 texture, in front
    std::vector<Vertex> behind = Quad(-1, -1, 1, 1, 0.6f);                 // a flat quad behind it
    std::vector<Vertex> stacked = Quad(0.6f, -0.9f, 0.9f, -0.6f, 0.2f, 5, 6); // frame 2 whatever the integer part
    vertices.insert(vertices.end(), behind.begin(), behind.end());
    vertices.insert(vertices.end(), stacked.begin(), stacked.end());
    int mesh = r.CreateMesh(vertices);

    Material textured;
    textured.Texture = texture;
    textured.Palette = palette;
    textured.Pass = Pass::DoubleSided;
    Material flat;
    flat.Colour = {1, 1, 0, 1};
    flat.Palette = palette;
    flat.Pass = Pass::DoubleSided;
    Material animated = textured;
    animated.Texture = framed;
    animated.FrameCount = 4;
    r.Queue().push_back(Draw(mesh, 6, textured));
    DrawCommand back = Draw(mesh, 6, flat); // drawn after the textured quad, further away
    back.First = 6;
    r.Queue().push_back(back);
    DrawCommand frame = Draw(mesh, 6, animated, 2);
    frame.First = 12;
    r.Queue().push_back(frame);
    Shot shot = Take(View{}, {0, 0, 0, 1});

    // Clip (x, y) to pixels: y up, the top row first.
    auto pixel = [&](float x, float y) { return shot.At(int((x + 1) / 2 * LookWidth), int((1 - y) / 2 * LookHeight)); };
    EXPECT_EQ(pixel(-0.25f, 0.25f), (Rgb{255, 255, 0})) << "index 0 wrote neither colour nor depth";
    EXPECT_EQ(pixel(0.25f, 0.25f), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(-0.25f, -0.25f), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixel(0.25f, -0.25f), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(-0.45f, 0.45f), (Rgb{255, 255, 0}));
    EXPECT_EQ(pixel(0.45f, -0.45f), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(-0.8f, 0.8f), (Rgb{255, 255, 0}));
    EXPECT_EQ(pixel(0.75f, -0.75f), (Rgb{0, 0, 255})) << "the third frame of four";
    EXPECT_EQ(pixel(0.62f, -0.62f), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(0.88f, -0.88f), (Rgb{0, 0, 255}));
}

// What the sky and mirror programs compute, in double precision, for one pixel.
struct SkyReference {
    const Panorama& P;
    const std::vector<std::uint8_t>& Image; // W x H indices
    const std::vector<std::uint8_t>& Palette;
    Matrix4x4 Directions;

    static double Wrap(double a, double b) { return std::fmod(std::fmod(a, b) + b, b); }
    // Direction under the pixel, and its column and row coordinates u, v.
    std::array<double, 2> Uv(int px, int py) const {
        double x = (px + 0.5) / LookWidth * 2 - 1, y = 1 - (py + 0.5) / LookHeight * 2;
        const Matrix4x4& m = Directions;
        double dx = x * m.M11 + y * m.M21 + m.M31 + m.M41, dy = x * m.M12 + y * m.M22 + m.M32 + m.M42,
               dz = x * m.M13 + y * m.M23 + m.M33 + m.M43;
        double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        double k = P.WrapWidth * 0.15915494;
        double u = Wrap(std::atan2(dx / len, dy / len) * k + P.Offset, P.WrapWidth);
        double v = P.HorizonRow - std::asin(std::clamp(dz / len, -1.0, 1.0)) * k;
        return {u, v};
    }
    int Index(int column, int row) const {
        if (row < 0) return P.TopColour;
        if (row >= P.Height) return P.BottomColour;
        int w = static_cast<int>(P.WrapWidth);
        return Image[static_cast<std::size_t>(row) * w + ((column % w) + w) % w];
    }
    std::array<double, 3> Colour(int i) const {
        return {double(Palette[i * 4]), double(Palette[i * 4 + 1]), double(Palette[i * 4 + 2])};
    }
    std::array<double, 3> Nearest(double u, double v) const {
        return Colour(Index(static_cast<int>(u), static_cast<int>(std::floor(v))));
    }
    std::array<double, 3> Linear(double u, double v) const {
        double s = u - 0.5, t = v - 0.5;
        int x0 = static_cast<int>(std::floor(s)), y0 = static_cast<int>(std::floor(t));
        double fx = s - x0, fy = t - y0;
        std::array<double, 3> out{};
        for (int c = 0; c < 3; ++c) {
            double top = Colour(Index(x0, y0))[c] * (1 - fx) + Colour(Index(x0 + 1, y0))[c] * fx;
            double bottom = Colour(Index(x0, y0 + 1))[c] * (1 - fx) + Colour(Index(x0 + 1, y0 + 1))[c] * fx;
            out[c] = top * (1 - fy) + bottom * fy;
        }
        return out;
    }
};

TEST_F(OriginalLookSdl, TheSkyPutsTheHorizonRowAtTheCamerasLevel) {
    Renderer& r = *renderer_;
    const std::vector<std::uint8_t> paletteBytes = PaletteOf(
        {{10, 20, 30}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {200, 100, 0}});
    int palette = r.CreatePaletteTexture(paletteBytes);
    // 256 columns a turn, 64 rows: rows 0-19 index 7, rows 20-39 index 1 (5 from column 128 on),
    // rows 40-63 index 2 (6 from column 128 on); blue above the image, yellow below it.
    std::vector<std::uint8_t> image(256 * 64);
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 256; ++column)
            image[row * 256 + column] = row < 20 ? 7 : (row < 40 ? 1 : 2) + (column >= 128 ? 4 : 0);
    int sky = r.CreateIndexTexture(256, 64, image);
    // The mirror image: index 0 (an ordinary colour here) down to row 42, index 6 below.
    std::vector<std::uint8_t> mirrorImage(256 * 64, 0);
    std::fill(mirrorImage.begin() + 43 * 256, mirrorImage.end(), 6);
    int mirrorSky = r.CreateIndexTexture(256, 64, mirrorImage);

    Panorama p;
    p.Sky = sky;
    p.MirrorSky = mirrorSky;
    p.Palette = palette;
    p.WrapWidth = 256;
    p.HorizonRow = 40;
    p.Offset = 100;
    p.Height = 64;
    p.TopColour = 3;
    p.BottomColour = 4;
    r.Panorama = p;

    // Looking along +y, level, with a wide field of view that shows above and below the image.
    View view;
    view.HasCamera = true;
    view.Camera.Forward = {0, 1, 0};
    view.Camera.Up = {0, 0, 1};
    view.Camera.Projection = Matrix4x4::CreatePerspectiveFieldOfView(150 * 3.1415927f / 180, 4.0f / 3.0f, 0.5f, 1000);
    view.Camera.Near = 0.5f;
    view.ViewProjection = Matrix4x4::CreateLookAt({0, 0, 0}, {0, 1, 0}, {0, 0, 1}) * view.Camera.Projection;
    r.Present(view, {0, 0, 0, 1}); // targets of the test's size
    Shot shot = Take(view, {0, 0, 0, 1});
    const SkyReference ref{p, image, paletteBytes, view.Camera.SkyDirections()};

    // The horizon (row 40 of the image) is the middle of the screen, the boundary of red and green.
    for (int x : {20, 100, 159, 160}) {
        EXPECT_EQ(shot.At(x, 118), (Rgb{255, 0, 0})) << x;
        EXPECT_EQ(shot.At(x, 121), (Rgb{0, 255, 0})) << x;
    }
    EXPECT_EQ(shot.At(160, 2), (Rgb{0, 0, 255}));    // above the image
    EXPECT_EQ(shot.At(160, 237), (Rgb{255, 255, 0})); // below it
    // Every other pixel as the program's formula has it, except within a hair of a boundary.
    int compared = 0;
    for (int y = 0; y < LookHeight; y += 3)
        for (int x = 0; x < LookWidth; x += 5) {
            auto [u, v] = ref.Uv(x, y);
            auto near = [](double a) { return std::abs(a - std::round(a)) < 0.02; };
            if (near(u) || near(v)) continue;
            std::array<double, 3> want = ref.Nearest(u, v);
            ASSERT_EQ(shot.At(x, y), (Rgb{int(want[0]), int(want[1]), int(want[2])})) << x << ", " << y;
            ++compared;
        }
    EXPECT_GT(compared, 4000);

    // Bilinear sampling blends palette colours, the top and bottom colours at the image's edges.
    r.Panorama->Sampling = Sampling::Linear;
    shot = Take(view, {0, 0, 0, 1});
    int blended = 0;
    for (int y = 0; y < LookHeight; ++y)
        for (int x = 0; x < LookWidth; x += 7) {
            auto [u, v] = ref.Uv(x, y);
            std::array<double, 3> want = ref.Linear(u, v);
            Rgb got = shot.At(x, y);
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(got[c], want[c], 4.0) << x << ", " << y << " channel " << c;
            // Just above the image: the first row's colour (200, 100, 0) mixed with blue.
            if (v > -0.45 && v < -0.05 && got[0] > 0 && got[2] > 0 && got[2] < 255) ++blended;
        }
    EXPECT_GT(blended, 0);

    // A mirror ahead shows the mirror image three rows down: index 0 just above the horizon.
    r.Panorama->Sampling = Sampling::Nearest;
    r.Backdrop = Backdrop::Clear;
    int mesh = r.CreateMesh(Wall(-20, 20, 10, 20));
    r.Queue().push_back(Draw(mesh, 6, Material::Mirror(3)));
    shot = Take(view, {0, 0, 0, 1});
    EXPECT_EQ(shot.At(160, 110), (Rgb{10, 20, 30}));
    EXPECT_EQ(shot.At(160, 118), (Rgb{10, 20, 30}));
    EXPECT_EQ(shot.At(160, 121), (Rgb{0, 255, 255})) << "rows 41 and below show rows 44 and below";
    EXPECT_EQ(shot.At(160, 130), (Rgb{0, 255, 255}));
    EXPECT_EQ(shot.At(5, 5), (Rgb{0, 0, 0})); // no sky with the Clear backdrop
}

} // namespace
