/*
 * Holds the palette as loaded in Base and a faded copy in Pixels. Set rebuilds Pixels from Base
 * only when the rounded figures differ. Colour reads Pixels, and Apply repeats the same fade
 * arithmetic for colours outside the palette, using the figures Set stored.
 */
#include "game/flow/FallPalette.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"

namespace Qel::Game::Flow {

FallPalette::FallPalette(std::span<const std::uint8_t> rgba) : Base(rgba.begin(), rgba.end()) {
    if (Base.size() != Bytes)
        throw std::invalid_argument(Engine::Cat("A fall palette is ", Bytes, " bytes, not ", rgba.size()));
    Pixels = Base;
}

std::int32_t FallPalette::Level(float level) {
    // Rounds half to even. For example, 0.5 gives 128, and anything at or above 1 gives 256.
    return Engine::SaturatingInt(Engine::RoundHalfEven(std::clamp(level, 0.0f, 1.0f) * 256));
}

bool FallPalette::Set(float level, float red, Zero zero) {
    const std::int32_t l = Level(level);
    // The boost is a byte's worth at most: more reddens no further.
    const std::int32_t r = std::clamp(Engine::SaturatingInt(Engine::RoundHalfEven(red * 255)), 0, 255);
    // The check compares rounded figures, so a float change too small to alter them causes no
    // rebuild.
    if (l == LevelApplied && r == RedApplied && zero == ZeroApplied) return false;
    LevelApplied = l;
    RedApplied = r;
    ZeroApplied = zero;
    // Starting from Base each time keeps fades from adding up.
    std::copy(Base.begin(), Base.end(), Pixels.begin());
    // Each channel becomes (c × l + (256 − l) × 255) / 256. For example, at l 128 black 0 becomes
    // 127 and 255 stays 255.
    const std::int32_t white = (256 - l) * 255;
    for (std::size_t i = zero == Zero::Keep ? 1 : 0; i < 256; ++i) {
        std::uint8_t* c = &Pixels[4 * i];
        // The red boost is added before the fade. Entries 0 and 255 are never boosted, and alpha,
        // byte 3, is never touched.
        if (i >= 1 && i <= 254) c[0] = static_cast<std::uint8_t>(std::min(255, c[0] + r));
        for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>((c[k] * l + white) >> 8);
    }
    return true;
}

Engine::Vector4 FallPalette::Colour(std::int32_t index) const {
    if (index < 0 || index > 255)
        throw std::out_of_range(Engine::Cat("Palette entry ", index, " is outside 0..255"));
    const std::uint8_t* c = &Pixels[4 * static_cast<std::size_t>(index)];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
}

Engine::Vector4 FallPalette::Apply(Engine::Vector4 colour) const {
    const float k = static_cast<float>(LevelApplied) / 256;
    const float r = std::min(1.0f, colour.X + static_cast<float>(RedApplied) / 255);
    return {r * k + (1 - k), colour.Y * k + (1 - k), colour.Z * k + (1 - k), colour.W};
}

} // namespace Qel::Game::Flow
