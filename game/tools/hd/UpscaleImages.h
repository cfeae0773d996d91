#pragma once
// The pixel work around the external upscaler, on RGBA buffers (4 bytes a pixel, rows top to
// bottom, no padding). Before: a game frame made fully opaque by bleeding its visible colours
// into its transparent pixels, with a border that repeats it as a tile. After: the border cut
// away, the result box-reduced when the upscaler ran at a higher scale than wanted, and the
// alpha rebuilt from the game frame by bilinear sampling. Stateless: any number of threads may
// call it at once, each on its own buffers. Buffers whose size does not match the sizes given,
// and scales that do not divide, are refused with std::invalid_argument.
#include <cstdint>
#include <span>
#include <vector>

#include "game/tools/hd/HdAlpha.h"

namespace Qel::Game::HdTextures {

struct UpscaleImages {
    // The upscaler's input: (w + 2b) x (h + 2b) pixels, the bled frame in the middle and a
    // border of b repeating it as a tile; fully opaque.
    static std::vector<std::uint8_t> Input(std::span<const std::uint8_t> frame, int w, int h, int b);
    // A copy whose transparent pixels (alpha 0) took the mean colour of their visible
    // neighbours, one ring a pass, and whose every alpha is 255.
    static std::vector<std::uint8_t> Bleed(std::span<const std::uint8_t> rgba, int w, int h);
    // Gives the pixel the rounded-down mean colour of its known neighbours (left, right, up,
    // down, no wrap-around); false when it has none. The alpha is left alone.
    static bool Mean(std::span<std::uint8_t> rgba, std::span<const std::uint8_t> known, int x, int y, int w, int h);
    // The (s w) x (s h) result from the upscaler's output at run scale a (a multiple of s).
    static std::vector<std::uint8_t> Output(std::span<const std::uint8_t> up, int a, std::span<const std::uint8_t> frame,
                                            int w, int h, int b, int s, HdAlpha alpha);
    static bool AllOpaque(std::span<const std::uint8_t> rgba);
    // The rounded mean red, green and blue of the g x g box at (left, top) of an image of
    // `width` pixels a row, into dest[0..2].
    static void Box(std::span<const std::uint8_t> img, int width, int left, int top, int g, std::span<std::uint8_t, 3> dest);
    // The alpha at a fractional point of the game frame, sampled bilinearly.
    static std::uint8_t Cover(std::span<const std::uint8_t> frame, int w, int h, float x, float y, HdAlpha alpha);
};

} // namespace Qel::Game::HdTextures
