/*
 * Builds the enhanced look's lighting from a level descriptor's palette-indexed sky panorama. Of
 * splits the panorama at HorizonRow and averages each side in linear colour with Mean, falling
 * back to the palette's top or bottom colour when a side has no rows. Lighting tints the sun, sky
 * and ground from those means. For a covered arena it turns the sun and shadows off. Exposure
 * comes from a blend weighted by how much the arena faces up and towards the sun.
 */
#include "game/world/level/SkyLight.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/core/Math.h"
#include "game/world/level/ArenaShape.h"

namespace Qel::Game::Level {

using Engine::Vector3;

Vector3 SkyLight::Linear(const Formats::Palette& palette, std::uint32_t index) {
    // Entries are four bytes (RGBA); alpha is never read.
    const std::size_t at = 4 * static_cast<std::size_t>(index & 0xFFu);
    const auto channel = [&](std::size_t k) {
        return static_cast<float>(std::pow(static_cast<double>(palette.Rgba[at + k]) / 255.0, 2.2));
    };
    return {channel(0), channel(1), channel(2)};
}

float SkyLight::Luminance(Vector3 c) {
    return 0.2126f * c.X + 0.7152f * c.Y + 0.0722f * c.Z;
}

Vector3 SkyLight::Mean(const Formats::Dti& dti, std::int32_t first, std::int32_t end) {
    const Formats::Texture& sky = *dti.Sky;
    // Limits the columns to WrapWidth, so the wrapped copy at the right edge does not weigh twice.
    const std::int64_t columns = std::min<std::int64_t>(sky.Width, dti.WrapWidth);
    // Linear colour of each palette entry once, instead of a power per pixel.
    Vector3 linear[Formats::Palette::ColourCount];
    for (std::uint32_t i = 0; i < Formats::Palette::ColourCount; ++i) linear[i] = Linear(dti.Palette, i);
    double r = 0, g = 0, b = 0;
    for (std::int64_t y = first; y < end; ++y) {
        for (std::int64_t x = 0; x < columns; ++x) {
            // Pixels are stored row by row, and each pixel value indexes the table built above.
            const Vector3 c = linear[sky.Pixels[static_cast<std::size_t>(x + y * sky.Width)]];
            r += c.X;
            g += c.Y;
            b += c.Z;
        }
    }
    // The count is at least 1, so an empty row range gives black instead of dividing by zero; 320
    // columns by 40 rows give 12800.
    const double count = std::max<double>(1.0, static_cast<double>(std::max<std::int64_t>(columns, 0)) *
                                                    static_cast<double>(end - first));
    return {static_cast<float>(r / count), static_cast<float>(g / count), static_cast<float>(b / count)};
}

std::pair<Vector3, Vector3> SkyLight::Of(const Formats::Dti& dti) {
    const std::int32_t rows = std::max(0, dti.Sky->Height);
    // Clamps the horizon to the panorama: with 100 rows and HorizonRow 250, h is 100, so the sky
    // averages every row and the ground falls back to BottomColour.
    const std::int32_t h = static_cast<std::int32_t>(std::min<std::uint32_t>(dti.HorizonRow, static_cast<std::uint32_t>(rows)));
    const Vector3 sky = h >= 1 ? Mean(dti, 0, h) : Linear(dti.Palette, dti.TopColour);
    const Vector3 ground = h < rows ? Mean(dti, h, rows) : Linear(dti.Palette, dti.BottomColour);
    return {sky, ground};
}

Vector3 EnhancedLook::Sun(float a, float b) {
    // Degrees to radians. Sun(-55, 35) comes to about (-0.33, 0.47, -0.82), so its z part points
    // down.
    const double ra = a * std::numbers::pi / 180.0, rb = b * std::numbers::pi / 180.0;
    return {static_cast<float>(-std::cos(ra) * std::sin(rb)), static_cast<float>(std::cos(ra) * std::cos(rb)),
            static_cast<float>(std::sin(ra))};
}

Vector3 EnhancedLook::SunDirection() {
    // Computed once, on the first call.
    static const Vector3 direction = Sun(-55, 35);
    return direction;
}

Vector3 EnhancedLook::Tint(Vector3 c, float k) {
    const float l = SkyLight::Luminance(c);
    // Near-black colours have no usable hue, and dividing by their luminance would blow up.
    if (l < 0.0001f) return {1, 1, 1};
    // For (0.2, 0.1, 0.1), l is about 0.121, so c / l is (1.65, 0.82, 0.82); with k 0.25 the
    // result is about (1.16, 0.96, 0.96).
    return c / l * k + Vector3(1 - k);
}

Engine::Render::Lighting EnhancedLook::Lighting(const Formats::Dti& dti, const Formats::Arena& arena) {
    const auto [skyColour, groundColour] = SkyLight::Of(dti);
    const bool covered = ArenaShape::CoverOf(arena);
    Vector3 sun, sky, ground;
    if (covered) {
        sun = {0, 0, 0};
        // Under cover both hemispheres take the ground average's hue, the lower one dimmer.
        sky = Tint(groundColour, 0.15f);
        ground = 0.7f * Tint(groundColour, 0.15f);
    } else {
        // A sky of luminance 0.3 or more gives the sun full strength, and darker skies fade it to
        // 40%; at luminance 0.15, g is 0.5, so the factor is 0.7.
        const float g = std::clamp(SkyLight::Luminance(skyColour) / 0.3f, 0.0f, 1.0f);
        sun = Tint(skyColour, 0.25f) * (g + (1 - g) * 0.4f);
        sky = 0.6f * Tint(skyColour, 0.3f);
        ground = 0.35f * Tint(groundColour, 0.3f);
    }
    const Vector3 direction = SunDirection();
    // f weighs sky light against ground light by the arena's mean upward facing.
    const float f = ArenaShape::MeanUp(arena) * 0.5f + 0.5f;
    const float facing = ArenaShape::MeanFacing(arena, direction);
    const Vector3 mix = facing * sun * 0.7f + (1 - f) * ground + f * sky;

    Engine::Render::Lighting lighting;
    lighting.SunDirection = direction;
    lighting.Sun = sun;
    lighting.Sky = sky;
    lighting.Ground = ground;
    // denorm_min keeps a black mix from dividing by zero; the exposure then just becomes very
    // large.
    lighting.Exposure = 1.15f / std::max(SkyLight::Luminance(mix), std::numeric_limits<float>::denorm_min());
    lighting.Shadows = covered ? Engine::Render::Shadows::Off : Engine::Render::Shadows::On;
    lighting.ShadowDistance = 300;
    lighting.Glow = 0;
    // The haze uses the bottom colour's raw bytes scaled to 0..1, not Linear's gamma-expanded
    // value.
    const std::size_t at = 4 * static_cast<std::size_t>(dti.BottomColour & 0xFFu);
    lighting.HazeColour = {dti.Palette.Rgba[at] / 255.0f, dti.Palette.Rgba[at + 1] / 255.0f,
                           dti.Palette.Rgba[at + 2] / 255.0f, 1.0f};
    lighting.HazeDensity = 0.0002f;
    return lighting;
}

} // namespace Qel::Game::Level
