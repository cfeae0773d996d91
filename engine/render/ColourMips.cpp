/*
 * Turns palette index textures into RGBA and builds mip chains in place. Expand maps each index
 * through a 256-row table built from the palette. Levels and ChainSize size a chain, and FillChain
 * walks it, with Downsample writing each next level right after the one it reads. For each output
 * texel Downsample averages the source rectangle that Span gives: usually 2 x 2, and three wide at
 * the end of an odd axis.
 */
#include "engine/render/ColourMips.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "engine/core/Format.h"

namespace Qel::Engine::Render {

namespace {

void NeedSize(int width, int height, const char* what) {
    if (width < 1 || height < 1) throw std::invalid_argument(Cat(what, " of ", width, " x ", height, " texels"));
}

std::uint64_t Bytes(int width, int height) {
    return std::uint64_t(width) * std::uint64_t(height) * 4;
}

} // namespace

std::vector<std::uint8_t> ColourMips::Expand(std::span<const std::uint8_t> indices,
                                             std::span<const std::uint8_t> palette) {
    std::vector<std::uint8_t> rgba(indices.size() * 4);
    Expand(indices, palette, rgba);
    return rgba;
}

void ColourMips::Expand(std::span<const std::uint8_t> indices, std::span<const std::uint8_t> palette,
                        std::span<std::uint8_t> destination) {
    // Dividing the destination size instead of multiplying the count keeps the comparison free of
    // a product.
    if (destination.size() / 4 < indices.size())
        throw std::invalid_argument(
            Cat("Expanding ", indices.size(), " indices needs ", indices.size() * 4, " bytes, not ", destination.size()));
    // Four bytes per index in memory order; entry 0 and entries past the palette stay zero.
    std::array<std::array<std::uint8_t, 4>, 256> table{};
    // Filling stops at the first entry the palette does not fully hold. A 40-byte palette fills
    // entries 1 to 9, and 10 onward stay zero. Entry 0 is never filled, and the palette's fourth
    // byte is replaced by 255.
    for (std::size_t i = 1; i < 256 && palette.size() >= 4 * (i + 1); ++i)
        table[i] = {palette[4 * i], palette[4 * i + 1], palette[4 * i + 2], 255};
    std::uint8_t* out = destination.data();
    // An index byte is at most 255, so every row it selects exists.
    for (std::uint8_t index : indices) {
        std::memcpy(out, table[index].data(), 4);
        out += 4;
    }
}

int ColourMips::Levels(int width, int height) {
    // The max with 1 keeps zero or negative sizes at one level. For 640 x 480, bit_width(640) is
    // 10: 640, 320 and so on down to 1.
    int longest = std::max({width, height, 1});
    return static_cast<int>(std::bit_width(static_cast<unsigned>(longest)));
}

std::int64_t ColourMips::ChainSize(int width, int height) {
    NeedSize(width, height, "Mip chain");
    std::int64_t bytes = 0;
    // For 3 x 2: level 0 is 24 bytes and level 1, 1 x 1, is 4 bytes, 28 in all.
    for (int level = Levels(width, height); level > 0; --level) {
        bytes += static_cast<std::int64_t>(Bytes(width, height));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return bytes;
}

void ColourMips::FillChain(std::span<std::uint8_t> chain, int width, int height) {
    std::int64_t size = ChainSize(width, height);
    if (chain.size() < static_cast<std::uint64_t>(size))
        throw std::invalid_argument(
            Cat("Mip chain of ", width, " x ", height, " needs ", size, " bytes, not ", chain.size()));
    std::uint8_t* level = chain.data();
    // Levels - 1 halvings run in order, each reading the level the previous one wrote.
    for (int k = Levels(width, height) - 1; k > 0; --k) {
        std::uint64_t bytes = Bytes(width, height);
        int w = std::max(1, width / 2), h = std::max(1, height / 2);
        Downsample({level, bytes}, width, height, {level + bytes, Bytes(w, h)});
        level += bytes;
        width = w;
        height = h;
    }
}

void ColourMips::Downsample(std::span<const std::uint8_t> source, int width, int height,
                            std::span<std::uint8_t> destination) {
    NeedSize(width, height, "Downsample");
    const int ow = std::max(1, width / 2), oh = std::max(1, height / 2);
    if (source.size() < Bytes(width, height) || destination.size() < Bytes(ow, oh))
        throw std::invalid_argument(Cat("Downsample of ", width, " x ", height, " needs ", Bytes(width, height),
                                        " and ", Bytes(ow, oh), " bytes, not ", source.size(), " and ",
                                        destination.size()));
    const std::size_t stride = std::size_t(width) * 4;
    std::uint8_t* out = destination.data();
    for (int y = 0; y < oh; ++y) {
        auto [y0, y1] = Span(y, height, oh);
        const std::uint8_t* rows = source.data() + std::size_t(y0) * stride;
        // The common 2 x 2 case takes a fixed four-texel path.
        const bool twoRows = y1 - y0 == 2;
        for (int x = 0; x < ow; ++x, out += 4) {
            auto [x0, x1] = Span(x, width, ow);
            const std::uint8_t* a = rows + std::size_t(x0) * 4;
            if (twoRows && x1 - x0 == 2) {
                const std::uint8_t* b = a + stride;
                for (int c = 0; c < 4; ++c)
                    out[c] = static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2u) >> 2);
                continue;
            }
            unsigned sum[4] = {0, 0, 0, 0};
            for (int r = y0; r < y1; ++r, a += stride)
                for (int i = 0; i < (x1 - x0) * 4; ++i) sum[i & 3] += a[i];
            const unsigned n = unsigned(y1 - y0) * unsigned(x1 - x0);
            // n / 2 rounds to nearest: a 3 x 2 block summing 10 gives (10 + 3) / 6 = 2.
            for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
    }
}

std::pair<int, int> ColourMips::Span(int index, int size, int count) {
    // Clamping to size - 1 makes a size of 1 reuse texel 0 for every output.
    int start = std::min(2 * index, size - 1);
    // The last output takes the rest of the axis: size 5 into count 2 gives [0, 2) and [2, 5).
    int end = index == count - 1 ? size : start + 2;
    return {start, end};
}

} // namespace Qel::Engine::Render
