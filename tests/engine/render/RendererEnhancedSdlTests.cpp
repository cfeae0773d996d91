// The enhanced look on a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run), read back through a screenshot: a lit floor of two triangles with one point
// light is brighter near the light than far from it. Skipped where SDL3, a display or a GPU
// device is missing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/render/Renderer.h"
#include "tests/fixtures/DriverLeaks.h"
#include "tests/fixtures/GpuScene.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using Qel::Tests::Shot;

constexpr int Width = 320, Height = 240;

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

class RendererEnhancedSdl : public Qel::Tests::GpuScene {
protected:
    RendererEnhancedSdl() : GpuScene(Width, Height) {}
    void SetUp() override {
        GpuScene::SetUp();
        if (!IsSkipped()) Qel::Tests::IgnoreDriverLeaks();
    }
};

TEST_F(RendererEnhancedSdl, APointLightBrightensTheFloorNearIt) {
    Renderer& r = *renderer_;
    // A white floor of two triangles over [-6, 6] x [-4, 4] at height 0.
    const int mesh = r.CreateMesh(Qel::Tests::Quad(-6, -4, 6, 4));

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

    Material white;
    white.Colour = {1, 1, 1, 1};
    white.Pass = Pass::DoubleSided;
    white.Shading = Shading::Lit;
    r.Queue().push_back(Qel::Tests::Draw(mesh, 6, white));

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
