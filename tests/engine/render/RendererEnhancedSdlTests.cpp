// The enhanced look on a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run), read back through a screenshot: a lit floor of two triangles with one point
// light is brighter near the light than far from it. Skipped where SDL3, a display or a GPU
// device is missing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "tests/fixtures/DriverLeaks.h"
#include "tests/fixtures/KeepLibraries.h"
#include "tests/fixtures/SystemLeaks.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

constexpr int Width = 320, Height = 240;

// A screenshot: the brightness (red + green + blue) of a pixel; the file holds B, G, R, A rows
// top first.
struct Shot {
    std::vector<std::uint8_t> Bytes;
    int Brightness(int x, int y) const {
        std::size_t o = 54 + (static_cast<std::size_t>(y) * Width + x) * 4;
        return Bytes[o] + Bytes[o + 1] + Bytes[o + 2];
    }
};

// A camera 10 units above the origin looking straight down, +y up on the screen.
View DownView() {
    const Vector3 eye{0, 0, 10};
    const Matrix4x4 look = Matrix4x4::CreateLookAt(eye, {0, 0, 0}, {0, 1, 0});
    const Matrix4x4 projection =
        Matrix4x4::CreatePerspectiveFieldOfView(60 * 3.1415927f / 180, float(Width) / Height, 0.5f, 100);
    View view;
    view.Position = eye;
    view.ViewProjection = look * projection;
    Matrix4x4 rotation = look;
    rotation.M41 = rotation.M42 = rotation.M43 = 0;
    Matrix4x4::Invert(rotation * projection, view.ClipToDirection);
    return view;
}

// The pixel a world point lands on.
std::pair<int, int> PixelOf(const View& view, Vector3 p) {
    const Vector4 c = Transform4(p, view.ViewProjection);
    const float x = c.X / c.W, y = c.Y / c.W;
    return {static_cast<int>((x * 0.5f + 0.5f) * Width), static_cast<int>((0.5f - y * 0.5f) * Height)};
}

class RendererEnhancedSdl : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!Sdl::TryLoad(&error)) GTEST_SKIP() << "SDL3 is not available: " << error;
        try {
            window_ = std::make_unique<Window>("QEL test", Width, Height, Visibility::Hidden);
        } catch (const IoError& e) {
            GTEST_SKIP() << "no video device: " << e.what();
        }
        try {
            renderer_ = std::make_unique<Renderer>(*window_, GpuBackend::Vulkan);
        } catch (const InvalidOperationError& e) {
            GTEST_SKIP() << "no GPU device: " << e.what();
        }
        Qel::Tests::KeepLibrariesLoaded();
        Qel::Tests::IgnoreDriverLeaks();
        renderer_->HiddenSize = {Width, Height};
    }
    void TearDown() override {
        if (renderer_) renderer_->Dispose();
        if (window_) window_->Dispose();
    }

    Shot Take(const View& view, Vector4 clear) {
        Qel::Tests::TempDir dir;
        std::filesystem::path path = dir.Path() / "shot.bmp";
        renderer_->Present(view, clear, path);
        Shot shot{ReadAllBytes(path)};
        EXPECT_EQ(shot.Bytes.size(), 54u + Width * Height * 4);
        if (shot.Bytes.size() != 54u + Width * Height * 4) shot.Bytes.assign(54 + Width * Height * 4, 0);
        return shot;
    }

    Qel::Tests::IgnoreSystemLeaks ignore_; // the display and Vulkan libraries' own allocations
    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
};

TEST_F(RendererEnhancedSdl, APointLightBrightensTheFloorNearIt) {
    Renderer& r = *renderer_;
    // A white floor of two triangles over [-6, 6] x [-4, 4] at height 0.
    auto at = [](float x, float y) { return Vertex{{x, y, 0}, {0, 0}, 0xFFFFFFFFu}; };
    const std::vector<Vertex> floor{at(-6, 4), at(6, 4), at(6, -4), at(-6, 4), at(6, -4), at(-6, -4)};
    const int mesh = r.CreateMesh(floor);

    Render::Lighting lighting;
    lighting.SunDirection = {0.3f, 0.2f, -1};
    lighting.Sun = {0, 0, 0}; // no sun: only the dim sky and the light
    lighting.Sky = {0.05f, 0.05f, 0.05f};
    lighting.Ground = {0.05f, 0.05f, 0.05f};
    lighting.Exposure = 1;
    lighting.Shadows = Shadows::On;
    lighting.ShadowDistance = 20;
    r.Lighting = lighting;
    const Vector3 light{-4, 0, 1};
    r.Lights.Add({light, {3, 3, 3}, 4});

    DrawCommand draw;
    draw.Mesh = mesh;
    draw.Count = 6;
    draw.Material.Colour = {1, 1, 1, 1};
    draw.Material.Pass = Pass::DoubleSided;
    draw.Material.Shading = Shading::Lit;
    r.Queue().push_back(draw);

    const View view = DownView();
    Shot shot = Take(view, {0, 0, 0, 1});
    auto [nx, ny] = PixelOf(view, {-4, 0, 0});
    auto [fx, fy] = PixelOf(view, {4, 0, 0});
    ASSERT_TRUE(nx > 0 && nx < Width && fx > 0 && fx < Width && ny > 0 && ny < Height);
    const int near = shot.Brightness(nx, ny), far = shot.Brightness(fx, fy);
    EXPECT_GT(far, 0) << "the floor is drawn where no light reaches";
    EXPECT_GT(near, far + 150) << "near " << near << ", far " << far;
    // The light fades with distance: halfway to its reach lies between the two.
    auto [mx, my] = PixelOf(view, {-2, 0, 0});
    const int middle = shot.Brightness(mx, my);
    EXPECT_LT(middle, near);
    EXPECT_GT(middle, far);
}

} // namespace
