#pragma once
// Expansion of palette indices to RGBA and box-filtered mip chains. Index 0 is transparent
// black, as is every index the palette is too short for; every other index takes the
// palette's red, green and blue with alpha 255 (the palette's own alpha is never used).
// A chain is level 0 followed by each halving (integer division, never below 1), rows
// tightly packed.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Qel::Engine::Render {

class ColourMips {
public:
    // A new array of 4 bytes per index.
    static std::vector<std::uint8_t> Expand(std::span<const std::uint8_t> indices, std::span<const std::uint8_t> palette);
    // Into a destination of at least 4 bytes per index (argument error otherwise).
    static void Expand(std::span<const std::uint8_t> indices, std::span<const std::uint8_t> palette,
                       std::span<std::uint8_t> destination);
    // floor(log2(max(width, height, 1))) + 1.
    static int Levels(int width, int height);
    // Bytes of a whole RGBA chain of a width x height level 0 (both at least 1).
    static std::int64_t ChainSize(int width, int height);
    // Level 0 is in the chain already; writes levels 1 onward, each right after the previous.
    static void FillChain(std::span<std::uint8_t> chain, int width, int height);
    // One box-filtered halving of a width x height RGBA source into max(1, width / 2) x
    // max(1, height / 2); channels are averaged separately, halves rounded up.
    static void Downsample(std::span<const std::uint8_t> source, int width, int height,
                           std::span<std::uint8_t> destination);
    // The source range [start, end) of destination texel index along an axis of size source
    // texels halved into count: an odd size gives the last texel three, a size of 1 repeats it.
    static std::pair<int, int> Span(int index, int size, int count);
};

} // namespace Qel::Engine::Render
