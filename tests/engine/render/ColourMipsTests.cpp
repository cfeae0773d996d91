#include "engine/render/ColourMips.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "engine/render/ColourKey.h"
#include "engine/render/Pixels.h"

namespace {

using namespace Qel::Engine::Render;
using Bytes = std::vector<std::uint8_t>;

// A 5 x 3 picture: red 10 x + y, green 255 except column 4 (transparent black there),
// blue 0, alpha 7 y.
Bytes FiveByThree() {
    Bytes rgba;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            bool black = x == 4;
            rgba.insert(rgba.end(), {std::uint8_t(black ? 0 : 10 * x + y), std::uint8_t(black ? 0 : 255), 0,
                                     std::uint8_t(black ? 0 : 7 * y)});
        }
    return rgba;
}

TEST(ColourMips, IndexZeroAndIndicesPastThePaletteAreTransparentBlack) {
    Bytes palette(1024, 0);
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = std::uint8_t(i);
        palette[4 * i + 1] = std::uint8_t(255 - i);
        palette[4 * i + 2] = 7;
        palette[4 * i + 3] = 0; // the palette's alpha is never used
    }
    palette[0] = palette[1] = palette[2] = palette[3] = 200; // entry 0 is never used either
    EXPECT_EQ(ColourMips::Expand(Bytes{0, 1, 255, 0}, palette),
              (Bytes{0, 0, 0, 0, 1, 254, 7, 255, 255, 0, 7, 255, 0, 0, 0, 0}));

    // A palette of two colours and a half: indices 2 and above have no colour.
    Bytes shortPalette{9, 9, 9, 9, 10, 20, 30, 40, 50, 60};
    EXPECT_EQ(ColourMips::Expand(Bytes{1, 2, 3, 0}, shortPalette),
              (Bytes{10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ColourMips::Expand(Bytes{1}, Bytes{}), (Bytes{0, 0, 0, 0}));

    // In place: 4 bytes per index, and no fewer.
    Bytes destination(12, 99);
    ColourMips::Expand(Bytes{1, 0}, shortPalette, destination);
    EXPECT_EQ(destination, (Bytes{10, 20, 30, 255, 0, 0, 0, 0, 99, 99, 99, 99}));
    Bytes small(7);
    EXPECT_THROW(ColourMips::Expand(Bytes{1, 1}, shortPalette, small), std::invalid_argument);
}

TEST(ColourMips, LevelsAndChainSizes) {
    struct Case {
        int Width, Height, Levels;
        std::int64_t Chain;
    };
    for (const Case& c : {Case{5, 3, 3, 60 + 8 + 4}, Case{1, 1, 1, 4}, Case{4, 4, 3, 64 + 16 + 4},
                          Case{8, 1, 4, 32 + 16 + 8 + 4}, Case{1, 3, 2, 12 + 4}, Case{256, 256, 9, 349524},
                          Case{1024, 512, 11, 2796204}}) {
        EXPECT_EQ(ColourMips::Levels(c.Width, c.Height), c.Levels) << c.Width << " x " << c.Height;
        EXPECT_EQ(ColourMips::ChainSize(c.Width, c.Height), c.Chain) << c.Width << " x " << c.Height;
    }
    EXPECT_EQ(ColourMips::Levels(0, 0), 1);
    EXPECT_EQ(ColourMips::Levels(257, 1), 9);
    EXPECT_THROW(ColourMips::ChainSize(0, 4), std::invalid_argument);
}

TEST(ColourMips, SpansGiveTheLastTexelOfAnOddSizeThreeSources) {
    struct Case {
        int Index, Size, Count, Start, End;
    };
    for (const Case& c : {Case{0, 5, 2, 0, 2}, Case{1, 5, 2, 2, 5}, Case{1, 4, 2, 2, 4}, Case{0, 3, 1, 0, 3},
                          Case{0, 2, 1, 0, 2}, Case{0, 1, 1, 0, 1}, Case{3, 8, 4, 6, 8}})
        EXPECT_EQ(ColourMips::Span(c.Index, c.Size, c.Count), std::make_pair(c.Start, c.End))
            << c.Index << " of " << c.Size << " into " << c.Count;
}

TEST(ColourMips, TheChainOfFiveByThreeBoxFiltersItsOddEdges) {
    Bytes chain = FiveByThree();
    chain.resize(72, 0xEE);
    ColourMips::FillChain(chain, 5, 3);
    // Level 1 (2 x 1): columns 0-1 and 2-4 over all three rows (6 and 9 texels); column 4's
    // transparent black takes part. Level 2 (1 x 1): the two texels of level 1.
    Bytes levels(chain.begin() + 60, chain.end());
    EXPECT_EQ(levels, (Bytes{6, 255, 0, 7, 17, 170, 0, 5, 12, 213, 0, 6}));
    EXPECT_EQ(Bytes(chain.begin(), chain.begin() + 60), FiveByThree()); // level 0 untouched

    Bytes tooShort(71);
    EXPECT_THROW(ColourMips::FillChain(tooShort, 5, 3), std::invalid_argument);
}

TEST(ColourMips, DownsamplingRoundsHalvesUpAndRepeatsASingleTexel) {
    Bytes out(4);
    ColourMips::Downsample(Bytes{1, 0, 255, 3, 2, 1, 254, 4}, 2, 1, out);
    EXPECT_EQ(out, (Bytes{2, 1, 255, 4})); // 1.5, 0.5, 254.5 and 3.5 all round up

    // One column of four rows: each output texel takes two rows of that one column.
    Bytes column{10, 0, 0, 0, 20, 0, 0, 0, 31, 0, 0, 0, 40, 0, 0, 0};
    Bytes two(8);
    ColourMips::Downsample(column, 1, 4, two);
    EXPECT_EQ(two, (Bytes{15, 0, 0, 0, 36, 0, 0, 0}));

    // A 1 x 1 level is its own chain.
    Bytes single{1, 2, 3, 4};
    ColourMips::FillChain(single, 1, 1);
    EXPECT_EQ(single, (Bytes{1, 2, 3, 4}));

    EXPECT_THROW(ColourMips::Downsample(Bytes(8), 2, 2, out), std::invalid_argument);
    Bytes three(3);
    EXPECT_THROW(ColourMips::Downsample(Bytes(16), 2, 2, three), std::invalid_argument);
}

TEST(ColourMips, KeysCompareByValueAndPixelsByTheirArray) {
    std::unordered_map<ColourKey, int> map;
    map[{3, 4, 2}] = 1;
    EXPECT_EQ(map.count({3, 4, 2}), 1u);
    EXPECT_EQ(map.count({3, 4, 1}), 0u);
    EXPECT_EQ((ColourKey{3, 4, 2}).ToString(), "ColourKey { Texture = 3, Palette = 4, Frames = 2 }");

    auto bytes = std::make_shared<const Bytes>(Bytes{1, 2});
    auto same = std::make_shared<const Bytes>(Bytes{1, 2});
    EXPECT_EQ((Pixels{2, 1, bytes}), (Pixels{2, 1, bytes}));
    EXPECT_NE((Pixels{2, 1, bytes}), (Pixels{2, 1, same})); // equal content, another array
    EXPECT_NE((Pixels{1, 2, bytes}), (Pixels{2, 1, bytes}));
    EXPECT_EQ((Pixels{2, 1, bytes}).ToString(), "Pixels { Width = 2, Height = 1, Data = Byte[] }");
}

} // namespace
