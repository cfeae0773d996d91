/*
 * Copies a sector of the timer ring image into the target. Wipe checks sizes and angles, wraps
 * both into 0 to 2 pi, and splits a sector that crosses pi into upper and lower halves. Fan fills
 * one half row by row from the image centre outward, its two edges moving by Slope's 16.16 per-row
 * steps.
 */
#include "game/play/hud/TimerRing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Numbers.h"
#include "formats/Texture.h"

namespace Qel::Game::Hud {

namespace {

// Just below pi, where the upper half of a sector split at pi ends.
constexpr float UpperEnd = 3.141582f;

} // namespace

void TimerRing::Wipe(std::span<std::uint8_t> target, const Formats::Texture& ring, float from, float to) {
    const std::int64_t size = std::int64_t{ring.Width} * ring.Height;
    if (ring.Width <= 0 || ring.Height <= 0 || static_cast<std::int64_t>(target.size()) != size ||
        static_cast<std::int64_t>(ring.Pixels.size()) < size)
        return;
    if (!std::isfinite(from) || !std::isfinite(to)) return;
    from = Wrap(from);
    to = Wrap(to);
    if (from >= to) return;
    // A sector wholly in one half is one fan; otherwise the upper part runs from from to just
    // below pi, and the lower part from pi to to.
    if (to <= Pi || from >= Pi) {
        Fan(target, ring, to, from);
    } else {
        Fan(target, ring, UpperEnd, from);
        Fan(target, ring, to, Pi);
    }
}

float TimerRing::Wrap(float angle) {
    if (!std::isfinite(angle)) return std::numeric_limits<float>::quiet_NaN();
    // Angles more than a turn outside are reduced first, so each loop below runs at most once.
    if (angle < -TwoPi || angle > 2 * TwoPi) angle = Engine::PositiveMod(angle, TwoPi);
    while (angle < 0) angle += TwoPi;
    while (angle > TwoPi) angle -= TwoPi;
    return angle;
}

void TimerRing::Fan(std::span<std::uint8_t> target, const Formats::Texture& ring, float a, float b) {
    const std::int32_t w = ring.Width, h = ring.Height;
    const std::int64_t size = std::int64_t{w} * h;
    if (w <= 0 || h <= 0 || static_cast<std::int64_t>(target.size()) != size ||
        static_cast<std::int64_t>(ring.Pixels.size()) < size)
        return;
    int step = -1; // rows advance upward
    // The lower half is mirrored onto the upper: a = 3 pi / 2 and b = pi become pi and pi / 2, and
    // the rows run downward instead.
    if (a > Pi || b > Pi) {
        const float mirroredA = TwoPi - b, mirroredB = TwoPi - a;
        a = mirroredA;
        b = mirroredB;
        step = 1;
    }
    const std::int64_t sa = Slope(a, w), sb = Slope(b, w);
    const std::int64_t end = std::int64_t{w} * 65536;
    std::int64_t left = std::int64_t{w / 2} * 65536, right = left;
    std::int64_t row = h / 2;
    for (std::int32_t i = 1; i < h; i += 2, row += step) {
        // The left edge stops at column 0 and the right at column w - 1; a left edge past the
        // image or a right edge below 0 ends the fan.
        left = std::max<std::int64_t>(0, left + sa);
        if (left >= end) break;
        right += sb;
        if (right < 0) break;
        right = std::min(right, end - 1);
        if (row < 0 || row >= h) break;
        const std::size_t base = static_cast<std::size_t>(row * w);
        for (std::int64_t x = left >> 16; x <= right >> 16; ++x) {
            const std::uint8_t lit = ring.Pixels[base + static_cast<std::size_t>(x)];
            // Only lit ring pixels are copied; unlit ones leave the target as it was.
            if (lit != 0) target[base + static_cast<std::size_t>(x)] = lit;
        }
    }
}

std::int32_t TimerRing::Slope(float angle, std::int32_t width) {
    const std::int64_t full = std::int64_t{width} * 65536;
    std::int64_t slope;
    // A step of 65536 is one pixel per row, so 45 degrees gives 65536. Angles near pi / 2 step 0,
    // and those near 0 and pi step a full width one way or the other.
    if (std::isnan(angle))
        slope = 0;
    else if (angle >= 1.570482f && angle <= 1.57111f)
        slope = 0;
    else if (angle < 3.14159e-5f)
        slope = full;
    else if (angle > 3.141561f)
        slope = -full;
    else
        slope = static_cast<std::int64_t>(std::trunc(65536.0 / std::tan(static_cast<double>(angle))));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(slope, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace Qel::Game::Hud
