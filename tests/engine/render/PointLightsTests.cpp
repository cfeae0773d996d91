// The frame's point lights: which lights are kept, which sixteen are chosen and in what order,
// and the bytes of the light block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/render/PointLights.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

float FloatAt(const std::array<std::uint8_t, 528>& bytes, std::size_t offset) {
    float v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

PointLight LightAt(float x, float radius = 1, Vector3 colour = {1, 1, 1}) {
    return {{x, 0, 0}, colour, radius};
}

TEST(PointLights, AddRefusesFullListNoReachBlackAndNonFinitePositions) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        PointLight light;
    } refused[] = {
        {"radius 0", {{0, 0, 0}, {1, 1, 1}, 0}},
        {"negative radius", {{0, 0, 0}, {1, 1, 1}, -2}},
        {"NaN radius", {{0, 0, 0}, {1, 1, 1}, nan}},
        {"black", {{0, 0, 0}, {0, 0, 0}, 5}},
        {"NaN position", {{nan, 0, 0}, {1, 1, 1}, 5}},
        {"infinite position", {{0, -inf, 0}, {1, 1, 1}, 5}},
    };
    for (const Case& c : refused) {
        PointLights lights;
        lights.Add(c.light);
        EXPECT_EQ(lights.Count, 0) << c.name;
        EXPECT_EQ(lights.Items[0], PointLight{}) << c.name;
    }

    // One colour component is enough; a negative one is not black.
    PointLights kept;
    kept.Add({{0, 0, 0}, {0, 0, 0.01f}, 1});
    kept.Add({{0, 0, 0}, {-1, 0, 0}, 1});
    EXPECT_EQ(kept.Count, 2);

    // The 65th light is dropped even when it is the nearest of all.
    PointLights full;
    for (int i = 0; i < 64; ++i) full.Add(LightAt(100.0f + static_cast<float>(i)));
    full.Add(LightAt(0, 50));
    EXPECT_EQ(full.Count, 64);
    EXPECT_EQ(full.Items[63], LightAt(163));
    PointLight first{};
    ASSERT_EQ(full.Pack({0, 0, 0}, std::span<PointLight>(&first, 1)), 1);
    EXPECT_EQ(first, LightAt(100));
}

TEST(PointLights, PackTakesNearestSphereFirstAndTheEarlierOfEquals) {
    PointLights lights;
    lights.Add(LightAt(10, 1));   // measure 9
    lights.Add(LightAt(100, 95)); // measure 5: a large distant light before a small near one
    lights.Add(LightAt(-7, 1));   // measure 6
    lights.Add(LightAt(6, 1));    // measure 5 again, added later
    std::array<PointLight, 16> out{};
    ASSERT_EQ(lights.Pack({0, 0, 0}, out), 4);
    EXPECT_EQ(out[0], LightAt(100, 95));
    EXPECT_EQ(out[1], LightAt(6, 1));
    EXPECT_EQ(out[2], LightAt(-7, 1));
    EXPECT_EQ(out[3], LightAt(10, 1));

    // Packing again starts afresh: the taken flags of the last frame do not carry over.
    ASSERT_EQ(lights.Pack({0, 0, 0}, std::span<PointLight>(out.data(), 2)), 2);
    EXPECT_EQ(out[0], LightAt(100, 95));
    EXPECT_EQ(out[1], LightAt(6, 1));
    lights.Count = 0;
    EXPECT_EQ(lights.Pack({0, 0, 0}, out), 0);
    EXPECT_EQ(lights.Nearest({0, 0, 0}), -1);
}

TEST(PointLights, BlockBytesOfSeventeenLightsLeaveOutTheFarthest) {
    PointLights lights;
    // Added out of order; light at x = 17 (the largest measure) is added in the middle.
    const float xs[] = {5, 3, 17, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (float x : xs) lights.Add({{x, 2, 3}, {x, x * 2, x * 3}, 0.5f});
    ASSERT_EQ(lights.Count, 17);

    const auto bytes = lights.Block(Vector3{0, 2, 3}).Bytes();
    EXPECT_EQ(FloatAt(bytes, 0), 16.0f);
    EXPECT_EQ(FloatAt(bytes, 4), 0.0f);
    EXPECT_EQ(FloatAt(bytes, 8), 0.0f);
    EXPECT_EQ(FloatAt(bytes, 12), 0.0f);
    for (std::size_t i = 0; i < 16; ++i) {
        const float x = static_cast<float>(i + 1);
        SCOPED_TRACE(i);
        EXPECT_EQ(FloatAt(bytes, 16 + 32 * i), x);
        EXPECT_EQ(FloatAt(bytes, 20 + 32 * i), 2.0f);
        EXPECT_EQ(FloatAt(bytes, 24 + 32 * i), 3.0f);
        EXPECT_EQ(FloatAt(bytes, 28 + 32 * i), 0.5f);
        EXPECT_EQ(FloatAt(bytes, 32 + 32 * i), x);
        EXPECT_EQ(FloatAt(bytes, 36 + 32 * i), 2 * x);
        EXPECT_EQ(FloatAt(bytes, 40 + 32 * i), 3 * x);
        EXPECT_EQ(FloatAt(bytes, 44 + 32 * i), 0.0f);
    }
}

TEST(PointLights, BlockOfFewLightsIsZeroPastTheCountAndEmptyWithoutLighting) {
    PointLights lights;
    lights.Add({{1, 2, 3}, {4, 5, 6}, 7});
    lights.Add({{-1, 0, 0}, {0.5f, 0, 0}, 2});

    const auto two = lights.Block(Vector3{0, 0, 0}).Bytes();
    EXPECT_EQ(FloatAt(two, 0), 2.0f);
    // Nearest first: (-1, 0, 0) reaches to -1, (1, 2, 3) to about -3.26.
    EXPECT_EQ(FloatAt(two, 16), 1.0f);
    EXPECT_EQ(FloatAt(two, 28), 7.0f);
    EXPECT_EQ(FloatAt(two, 44), 0.0f);
    EXPECT_EQ(FloatAt(two, 48), -1.0f);
    EXPECT_EQ(FloatAt(two, 64), 0.5f);
    for (std::size_t offset = 80; offset < 528; ++offset) EXPECT_EQ(two[offset], 0) << offset;

    // No lighting (the original look): nothing is uploaded, whatever was added.
    const auto none = lights.Block(std::nullopt).Bytes();
    for (std::size_t offset = 0; offset < 528; ++offset) EXPECT_EQ(none[offset], 0) << offset;
    EXPECT_EQ(lights.Count, 2);
}

TEST(PointLights, CameraOutOfRangeUploadsNothingInsteadOfAMissingLight) {
    PointLights lights;
    lights.Add(LightAt(0, 1));
    std::array<PointLight, 16> out{};
    EXPECT_EQ(lights.Pack({std::numeric_limits<float>::quiet_NaN(), 0, 0}, out), 0);
    EXPECT_EQ(lights.Pack({std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 0}, out), 0);
}

TEST(PointLights, PrintsAsARecord) {
    EXPECT_EQ((PointLight{{1, 2, 3}, {0.5f, 0, 6}, 30}).ToString(),
              "PointLight { Position = <1, 2, 3>, Colour = <0.5, 0, 6>, Radius = 30 }");
}

} // namespace
