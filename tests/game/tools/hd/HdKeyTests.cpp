/*
 * Tests the HD texture key, a 16-digit lowercase hex string computed from a texture and a palette.
 * One case pins an exact value; the others change one input at a time to show that the key depends
 * on width, height, frames, the pixel bytes and their order, and the red, green and blue of the
 * entries the pixels use, but not on unused entries, entry 0 or alpha.
 */
#include "game/tools/hd/HdKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/Palette.h"
#include "formats/Texture.h"

using namespace Qel;
using Formats::Palette;
using Formats::Texture;
using Game::HdTextures::HdKey;

namespace {

// Every texture built here has the name WALL, so no test varies the name.
Texture Of(std::int32_t width, std::int32_t height, std::int32_t frames, std::vector<std::uint8_t> pixels) {
    Texture t;
    t.Name = "WALL";
    t.Width = width;
    t.Height = height;
    t.Frames = frames;
    t.Pixels = std::move(pixels);
    return t;
}

// Byte i, which belongs to entry i / 4, gets i * 7 + seed truncated to 8 bits, so seeds 1 and 2
// differ in every byte.
Palette HdKeyColours(int seed) {
    Palette p;
    for (std::size_t i = 0; i < p.Rgba.size(); ++i) p.Rgba[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(seed));
    return p;
}

} // namespace

TEST(HdKey, MatchesADigestWorkedOutByHand) {
    // SHA-256 over 02000000 01000000 01000000 (2 x 1, one frame), the pixels 00 05, and the
    // one used colour 05 0a 14 1e (index, red, green, blue):
    // e18e505c006c3dfe8ab6c36e2f5703abb27f4707aaa30a4422d5df7d5c5bcbe2.
    Palette palette;
    // Entry 5 is bytes 20 to 23, in the order red, green, blue, alpha.
    palette.Rgba[20] = 10;
    palette.Rgba[21] = 20;
    palette.Rgba[22] = 30;
    palette.Rgba[23] = 40; // alpha takes no part
    EXPECT_EQ(HdKey::Of(Of(2, 1, 1, {0, 5}), palette), "e18e505c006c3dfe");
}

TEST(HdKey, DependsOnTheUsedColoursOnly) {
    const Texture texture = Of(2, 2, 1, {0, 3, 3, 9});
    const Palette palette = HdKeyColours(1);
    const std::string key = HdKey::Of(texture, palette);
    ASSERT_EQ(key.size(), 16u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;

    Palette unused = palette;
    unused.Rgba[4 * 4] ^= 0xFF; // entry 4 occurs nowhere
    unused.Rgba[4 * 0 + 1] ^= 0xFF; // entry 0 never counts
    unused.Rgba[4 * 3 + 3] ^= 0xFF; // the alpha of a used entry
    EXPECT_EQ(HdKey::Of(texture, unused), key);

    // Flipping the low bit of each colour channel of used entry 9 in turn must change the key.
    for (std::size_t channel = 0; channel < 3; ++channel) {
        Palette used = palette;
        used.Rgba[4 * 9 + channel] ^= 0x01;
        EXPECT_NE(HdKey::Of(texture, used), key) << "channel " << channel << " of a used entry";
    }
}

// Pixels of index 0 alone hash no colour, so any palette gives the same key. Each later texture
// keeps 8 pixel bytes where it can, so only the named dimensions differ.
TEST(HdKey, OfIndexZeroAloneDependsOnSizeFramesAndPixelsOnly) {
    const Texture zeros = Of(2, 2, 2, std::vector<std::uint8_t>(8, 0));
    const std::string key = HdKey::Of(zeros, HdKeyColours(1));
    EXPECT_EQ(HdKey::Of(zeros, HdKeyColours(2)), key);
    EXPECT_EQ(HdKey::Of(zeros, Palette{}), key);

    EXPECT_NE(HdKey::Of(Of(4, 1, 2, std::vector<std::uint8_t>(8, 0)), Palette{}), key) << "width and height";
    EXPECT_NE(HdKey::Of(Of(2, 4, 1, std::vector<std::uint8_t>(8, 0)), Palette{}), key) << "height and frames";
    EXPECT_NE(HdKey::Of(Of(2, 2, 1, std::vector<std::uint8_t>(8, 0)), Palette{}), key) << "frames";
    EXPECT_NE(HdKey::Of(Of(2, 2, 2, std::vector<std::uint8_t>(4, 0)), Palette{}), key) << "pixel count";
}

TEST(HdKey, SamePixelsUnderDifferentColoursDiffer) {
    const Texture texture = Of(1, 2, 1, {1, 2});
    Palette a = HdKeyColours(0), b = HdKeyColours(0);
    // Changes the blue byte of entry 2, one of the two entries in use.
    b.Rgba[4 * 2 + 2] = static_cast<std::uint8_t>(b.Rgba[4 * 2 + 2] + 1);
    EXPECT_NE(HdKey::Of(texture, a), HdKey::Of(texture, b));
    // Swapping the two pixels keeps the same used colours but must still change the key.
    EXPECT_NE(HdKey::Of(texture, a), HdKey::Of(Of(1, 2, 1, {2, 1}), a)) << "the pixels' order counts";
}
