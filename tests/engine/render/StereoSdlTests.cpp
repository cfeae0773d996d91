// Stereo and gamma on a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run), read back through screenshots: the two halves of a side-by-side frame, the
// swapped halves of cross view, interlaced rows taken from each eye's own image, and the gamma
// pass against its formula. Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/render/Renderer.h"
#include "tests/fixtures/GpuScene.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using Qel::Tests::Shot;
using Rgb = std::array<int, 3>;

constexpr int Width = 320, Height = 240;

int Difference(const Rgb& a, const Rgb& b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// A camera at the origin looking along +x with z up, 60 degrees high, 4:3.
View CameraView() {
    View v;
    v.HasCamera = true;
    v.Camera.Forward = {1, 0, 0};
    v.Camera.Up = {0, 0, 1};
    v.Camera.Near = 0.5f;
    v.Camera.Projection = Matrix4x4::CreatePerspectiveFieldOfView(60 * Pi / 180, 4.0f / 3.0f, 0.5f, 1000);
    v.ViewProjection = Matrix4x4::CreateLookAt({}, v.Camera.Forward, v.Camera.Up) * v.Camera.Projection;
    Matrix4x4::Invert(v.ViewProjection, v.ClipToDirection);
    return v;
}

class StereoSdl : public Qel::Tests::GpuScene {
protected:
    StereoSdl() : GpuScene(Width, Height) {}

    // A red upright square 4 units ahead (nearer than the convergence distance) and to the right
    // of the view's centre, queued for the next frame.
    void QueueNearSquare() {
        Renderer& r = *renderer_;
        if (mesh_ < 0) {
            std::vector<std::uint8_t> palette(1024, 255);
            palette_ = r.CreatePaletteTexture(palette);
            const std::uint32_t white = 0xFFFFFFFFu;
            const Vertex a{{4, -1, -1}, {0, 0}, white}, b{{4, -2, -1}, {0, 0}, white}, c{{4, -2, 1}, {0, 0}, white},
                d{{4, -1, 1}, {0, 0}, white};
            const std::vector<Vertex> vertices{a, b, c, a, c, d};
            mesh_ = r.CreateMesh(vertices);
        }
        Material red;
        red.Palette = palette_;
        red.Colour = {1, 0, 0, 1};
        red.Pass = Pass::DoubleSided;
        r.Queue().push_back(Qel::Tests::Draw(mesh_, 6, red));
    }
    Shot TakeSquare(const View& view) {
        QueueNearSquare();
        return Take(view, {0, 0, 0, 1});
    }

    // The mean column of the red pixels in [x0, x1), or -1 when there are none.
    static double RedColumn(const Shot& shot, int x0, int x1) {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = x0; x < x1; ++x)
                if (shot.At(x, y)[0] > 128) {
                    sum += x - x0;
                    ++count;
                }
        return count ? sum / count : -1;
    }

    int mesh_ = -1, palette_ = -1;
};

TEST_F(StereoSdl, SideBySideHalvesShowTheTwoEyesAndCrossViewSwapsThem) {
    Renderer& r = *renderer_;
    const View view = CameraView();
    r.Stereo = Stereo::Sbs;

    // Without separation both halves are the same image.
    r.StereoSeparation = 0;
    Shot same = TakeSquare(view);
    int largest = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width / 2; ++x) largest = std::max(largest, Difference(same.At(x, y), same.At(x + Width / 2, y)));
    EXPECT_LE(largest, 2);
    EXPECT_GT(RedColumn(same, 0, Width / 2), 0) << "the square is in view";

    // With a wide separation they differ: the near square sits further right for the left eye.
    r.StereoSeparation = 2;
    Shot sbs = TakeSquare(view);
    int differing = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width / 2; ++x)
            if (Difference(sbs.At(x, y), sbs.At(x + Width / 2, y)) > 64) ++differing;
    EXPECT_GT(differing, 300);
    const double left = RedColumn(sbs, 0, Width / 2), right = RedColumn(sbs, Width / 2, Width);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_GT(left, right + 10);

    // Cross view shows the right eye on the left and the left eye on the right.
    r.Stereo = Stereo::CrossView;
    Shot cross = TakeSquare(view);
    largest = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width / 2; ++x) {
            largest = std::max(largest, Difference(cross.At(x, y), sbs.At(x + Width / 2, y)));
            largest = std::max(largest, Difference(cross.At(x + Width / 2, y), sbs.At(x, y)));
        }
    EXPECT_LE(largest, 2);
}

TEST_F(StereoSdl, InterlacedRowsComeFromEachEyesOwnImage) {
    Renderer& r = *renderer_;
    const View view = CameraView();
    r.StereoSeparation = 2;
    // Each eye alone, drawn as a plain frame from that eye's view.
    Shot leftEye = TakeSquare(view.Eye(-1, 2, r.StereoConvergence));
    Shot rightEye = TakeSquare(view.Eye(+1, 2, r.StereoConvergence));

    for (Stereo mode : {Stereo::Interlaced, Stereo::InterlacedReversed}) {
        SCOPED_TRACE(static_cast<int>(mode));
        r.Stereo = mode;
        Shot shot = TakeSquare(view);
        const bool swapped = mode == Stereo::InterlacedReversed;
        int largest = 0, differing = 0;
        for (int y = 0; y < Height; ++y) {
            const Shot& eye = (y % 2 == 0) != swapped ? leftEye : rightEye; // even rows from the top: left
            const Shot& other = &eye == &leftEye ? rightEye : leftEye;
            for (int x = 0; x < Width; ++x) {
                largest = std::max(largest, Difference(shot.At(x, y), eye.At(x, y)));
                if (Difference(shot.At(x, y), other.At(x, y)) > 64) ++differing;
            }
        }
        EXPECT_LE(largest, 1);
        EXPECT_GT(differing, 300) << "the eyes' images differ";
    }
}

TEST_F(StereoSdl, GammaRaisesTheFrameToOneOverGamma) {
    Renderer& r = *renderer_;
    // The clear colour (0.25, 1/16, 1) is stored as (64, 16, 255).
    struct Case {
        float Gamma;
        Rgb Expected;
    };
    for (const Case& c : {Case{1, {64, 16, 255}}, Case{2, {128, 64, 255}}, Case{0.5f, {16, 1, 255}}}) {
        SCOPED_TRACE(c.Gamma);
        r.Gamma = c.Gamma;
        Shot shot = Take(View{}, {0.25f, 0.0625f, 1, 1});
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{Width / 2, Height / 2}, std::pair{Width - 1, Height - 1}})
            EXPECT_LE(Difference(shot.At(x, y), c.Expected), 1)
                << shot.At(x, y)[0] << " " << shot.At(x, y)[1] << " " << shot.At(x, y)[2];
    }
    EXPECT_NE(r.GradedTarget(), nullptr);
}

} // namespace
