// The sun's shadow matrix: the camera in the middle of the map, the light direction along
// depth, the up vector of an overhead sun, and the snapping to whole texels.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Lighting.h"
#include "engine/render/SunShadow.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

bool Finite(const Matrix4x4& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

TEST(SunShadow, CameraSitsMidDepthAndTheSunlightRunsAlongDepth) {
    const Vector3 sun{-0.3289899f, 0.4698463f, -0.8191520f};
    const Vector3 camera{123.4f, -56.7f, 89.0f};
    const Matrix4x4 m = SunShadow::Matrix(sun, camera, 300, 2048);
    ASSERT_TRUE(Finite(m));

    const Vector3 c = Transform(camera, m);
    const float texel = 2.0f / 2048; // one shadow texel in clip units
    EXPECT_LE(std::fabs(c.X), texel);
    EXPECT_LE(std::fabs(c.Y), texel);
    EXPECT_NEAR(c.Z, 0.5f, 1e-5f);

    // Travelling with the light changes only the depth, which grows away from the sun; 4,000
    // units either way reach the ends of the depth range.
    const Vector3 d = Vector3::Normalize(sun);
    const Vector3 lit = Transform(camera + d * 4000, m);
    const Vector3 back = Transform(camera - d * 4000, m);
    EXPECT_NEAR(lit.X, c.X, 1e-4f);
    EXPECT_NEAR(lit.Y, c.Y, 1e-4f);
    EXPECT_NEAR(lit.Z, 1.0f, 1e-5f);
    EXPECT_NEAR(back.Z, 0.0f, 1e-5f);

    // The square spans 2 x 300 units across the light.
    const Vector3 across = Vector3::Normalize(Vector3::Cross(d, {0, 0, 1}));
    EXPECT_NEAR(Vector2(Transform(camera + across * 300, m).X - c.X, Transform(camera + across * 300, m).Y - c.Y)
                    .Length(),
                1.0f, 1e-4f);
}

TEST(SunShadow, OverheadSunUsesTheYAxisAsUp) {
    for (const Vector3 sun : {Vector3{0, 0, -1}, Vector3{0.1f, 0, -1}, Vector3{0, 0, 2}}) {
        const Matrix4x4 m = SunShadow::Matrix(sun, {10, 20, 30}, 300, 1024);
        ASSERT_TRUE(Finite(m)) << sun.X << ", " << sun.Z;
        EXPECT_NEAR(Transform(Vector3{10, 20, 30}, m).Z, 0.5f, 1e-5f);
    }
    // Straight down: the light view keeps the world's x and y.
    const Matrix4x4 down = SunShadow::Matrix({0, 0, -5}, {0, 0, 0}, 100, 1000);
    EXPECT_FLOAT_EQ(Transform(Vector3{100, 0, 0}, down).X, 1.0f);
    EXPECT_FLOAT_EQ(Transform(Vector3{0, 100, 0}, down).Y, 1.0f);
}

TEST(SunShadow, MovesLessThanATexelLeaveTheSquareInPlace) {
    // With the sun straight down the light view is the identity, so the camera's x and y are
    // its light-space coordinates; one texel is 600 / 2048 = 0.29296875 units.
    const Vector3 sun{0, 0, -1};
    const float s = 600.0f / 2048;
    const Matrix4x4 a = SunShadow::Matrix(sun, {10 * s + 0.01f, -3 * s, 5}, 300, 2048);
    const Matrix4x4 b = SunShadow::Matrix(sun, {10 * s + 0.14f, -3 * s - 0.12f, 5}, 300, 2048);
    const Matrix4x4 c = SunShadow::Matrix(sun, {10 * s + 0.2f, -3 * s, 5}, 300, 2048);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.M41, c.M41);
    EXPECT_EQ(a.M42, c.M42);
    // The snapped centre maps to the middle of the map.
    EXPECT_NEAR(Transform(Vector3{10 * s, -3 * s, 5}, a).X, 0.0f, 1e-6f);
    EXPECT_NEAR(Transform(Vector3{10 * s, -3 * s, 5}, a).Y, 0.0f, 1e-6f);

    // Halves round to even texels.
    const Matrix4x4 half = SunShadow::Matrix(sun, {0.5f * s, 1.5f * s, 0}, 300, 2048);
    EXPECT_NEAR(Transform(Vector3{0, 2 * s, 0}, half).X, 0.0f, 1e-6f);
    EXPECT_NEAR(Transform(Vector3{0, 2 * s, 0}, half).Y, 0.0f, 1e-6f);
}

TEST(Lighting, ComparesByValueAndPrintsAsARecord) {
    Lighting a;
    a.SunDirection = {0, 0, -1};
    a.Exposure = 1.5f;
    a.Shadows = Shadows::On;
    a.HazeColour = {0.5f, 0.25f, 0, 1};
    Lighting b = a;
    EXPECT_EQ(a, b);
    b.HazeDensity = 0.0002f;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.ToString(), "Lighting { SunDirection = <0, 0, -1>, Sun = <0, 0, 0>, Sky = <0, 0, 0>, "
                            "Ground = <0, 0, 0>, Exposure = 1.5, Shadows = On, ShadowDistance = 0, Glow = 0, "
                            "HazeColour = <0.5, 0.25, 0, 1>, HazeDensity = 0 }");
    EXPECT_EQ(ToString(EffectQuality::Mobile), "Mobile");
}

} // namespace
