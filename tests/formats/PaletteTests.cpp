#include "formats/Palette.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

using namespace Qel::Formats;

namespace {

using Colour = std::array<int, 4>;

Colour At(const Palette& p, int i) {
    const auto at = static_cast<std::size_t>(4 * i);
    return {p.Rgba[at], p.Rgba[at + 1], p.Rgba[at + 2], p.Rgba[at + 3]};
}

// n RGB triples where triple i is (i, i + 1, i + 2) modulo 256, plus `extra` stray bytes.
std::vector<std::uint8_t> Triples(int n, int extra = 0, int offset = 0) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 3 * n + extra; ++i)
        rgb.push_back(static_cast<std::uint8_t>(i / 3 + i % 3 + offset));
    return rgb;
}

} // namespace

TEST(Palette, FromRgbFillsWholeTriplesWithOpaqueAlphaAndBlanksColourZero) {
    auto full = Palette::FromRgb(Triples(256));
    EXPECT_EQ(At(full, 0), (Colour{0, 0, 0, 255}));
    EXPECT_EQ(At(full, 1), (Colour{1, 2, 3, 255}));
    EXPECT_EQ(At(full, 255), (Colour{255, 0, 1, 255}));

    // 100 triples and a stray byte: colours 100 to 255 stay transparent black.
    auto part = Palette::FromRgb(Triples(100, 1));
    EXPECT_EQ(At(part, 99), (Colour{99, 100, 101, 255}));
    for (int i = 100; i < 256; ++i)
        EXPECT_EQ(At(part, i), (Colour{0, 0, 0, 0})) << i;
    EXPECT_EQ(At(Palette::FromRgb({}), 0), (Colour{0, 0, 0, 0}));

    // Bytes past 256 triples are ignored.
    EXPECT_EQ(Palette::FromRgb(Triples(300)), full);
}

TEST(Palette, ArenaColoursOverwriteFrom64AndKeepAlpha) {
    auto level = Palette::FromRgb(Triples(200)); // colours 200..255 transparent
    auto arena = level.WithArenaColors(Triples(112, 0, 50));
    EXPECT_EQ(At(arena, 63), At(level, 63));
    EXPECT_EQ(At(arena, 64), (Colour{50, 51, 52, 255}));
    EXPECT_EQ(At(arena, 175), (Colour{161, 162, 163, 255}));
    EXPECT_EQ(At(arena, 176), At(level, 176));
    EXPECT_EQ(At(level, 64), (Colour{64, 65, 66, 255})); // the original is untouched

    auto all = level.WithArenaColors(Triples(192, 2));
    EXPECT_EQ(At(all, 255), (Colour{191, 192, 193, 0})); // alpha kept even where it was 0
    EXPECT_THROW(level.WithArenaColors(Triples(193)), std::invalid_argument);
}

TEST(Palette, SystemColoursReplaceOnlyOneTo63) {
    auto level = Palette::FromRgb(Triples(256, 0, 7));
    EXPECT_EQ(level.WithSystemColors(Triples(1)), level);
    EXPECT_EQ(level.WithSystemColors({}), level);

    auto system = level.WithSystemColors(Triples(256, 0, 100));
    EXPECT_EQ(At(system, 0), At(level, 0));
    EXPECT_EQ(At(system, 1), (Colour{101, 102, 103, 255}));
    EXPECT_EQ(At(system, 63), (Colour{163, 164, 165, 255}));
    for (int i = 64; i < 256; ++i)
        EXPECT_EQ(At(system, i), At(level, i)) << i;

    // A short table changes only the colours it has.
    auto few = level.WithSystemColors(Triples(5, 0, 100));
    EXPECT_EQ(At(few, 4), (Colour{104, 105, 106, 255}));
    EXPECT_EQ(At(few, 5), At(level, 5));
}
