/*
 * Tests the pixel steps around an external upscaler. Bleed fills transparent pixels from visible
 * neighbours and makes everything opaque. Input surrounds a frame with a border made by repeating
 * the frame as a tile. Output cuts the upscaled image back to the frame, reduces it from the run
 * scale to the wanted scale by averaging boxes, and rebuilds the alpha as Soft or Hard. Other
 * cases check that sizes which don't match are refused. The helpers pack and read RGBA pixels
 * row-major, four bytes per pixel.
 */
#include "game/tools/hd/UpscaleImages.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

using Qel::Game::HdTextures::HdAlpha;
using Qel::Game::HdTextures::UpscaleImages;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct UpscaleImagesRgba {
    std::uint8_t r, g, b, a;
};

Bytes UpscaleImagesImage(const std::vector<UpscaleImagesRgba>& pixels) {
    Bytes out;
    for (const UpscaleImagesRgba& p : pixels) out.insert(out.end(), {p.r, p.g, p.b, p.a});
    return out;
}

UpscaleImagesRgba UpscaleImagesAt(const Bytes& img, int w, int x, int y) {
    // Byte offset of pixel (x, y) is (y * w + x) * 4. For example, (1, 1) in a width of 3 is at
    // 16.
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return {img[i], img[i + 1], img[i + 2], img[i + 3]};
}

bool operator==(const UpscaleImagesRgba& a, const UpscaleImagesRgba& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

TEST(UpscaleImages, BleedFillsTransparentPixelsRingByRing) {
    // Opaque: unchanged.
    const Bytes opaque = UpscaleImagesImage({{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}});
    EXPECT_EQ(UpscaleImages::Bleed(opaque, 2, 2), opaque);

    // One visible pixel top left: the whole frame takes its colour.
    Bytes one(3 * 3 * 4, 0);
    // Alpha 7 already counts as visible. Every pixel, the source included, comes out with its
    // colour at alpha 255.
    one[0] = 200, one[1] = 100, one[2] = 50, one[3] = 7;
    const Bytes bled = UpscaleImages::Bleed(one, 3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_TRUE((UpscaleImagesAt(bled, 3, x, y) == UpscaleImagesRgba{200, 100, 50, 255})) << x << "," << y;

    // red | gap | blue, full height: the gap gets (128, 0, 128) in the first pass.
    std::vector<UpscaleImagesRgba> column;
    // Each row is red, then a hidden pixel whose own colour (9, 9, 9) must be ignored, then blue.
    for (int y = 0; y < 2; ++y) column.insert(column.end(), {{255, 0, 0, 255}, {9, 9, 9, 0}, {0, 0, 255, 255}});
    const Bytes gap = UpscaleImages::Bleed(UpscaleImagesImage(column), 3, 2);
    // The gap averages its two visible neighbours with rounding: red (255 + 0) / 2 = 127.5 becomes
    // 128, and blue likewise.
    EXPECT_TRUE((UpscaleImagesAt(gap, 3, 1, 0) == UpscaleImagesRgba{128, 0, 128, 255}));
    EXPECT_TRUE((UpscaleImagesAt(gap, 3, 1, 1) == UpscaleImagesRgba{128, 0, 128, 255}));

    // Nothing visible: black stays black, now opaque.
    EXPECT_EQ(UpscaleImages::Bleed(Bytes(2 * 2 * 4, 0), 2, 2), UpscaleImagesImage({{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}));
}

TEST(UpscaleImages, InputRepeatsTheFrameAsATileAroundIt) {
    const Bytes frame = UpscaleImagesImage({{1, 0, 0, 255}, {2, 0, 0, 255}, {3, 0, 0, 255}, {4, 0, 0, 255}});
    // A 2 x 2 frame with border 8 gives 2 + 2 * 8 = 18 pixels per side.
    const Bytes in = UpscaleImages::Input(frame, 2, 2, 8);
    ASSERT_EQ(in.size(), 18u * 18u * 4u);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) EXPECT_EQ(UpscaleImagesAt(in, 18, x, y).r, 1 + (x % 2) + 2 * (y % 2)) << x << "," << y;
    EXPECT_EQ(UpscaleImagesAt(in, 18, 0, 0).r, 1) << "the corner shows the opposite corner's pixel at border 8 of 2";
    EXPECT_EQ(UpscaleImagesAt(in, 18, 7, 7).r, 4);
}

TEST(UpscaleImages, OutputBoxesTheColoursAndRebuildsTheAlpha) {
    // A 4 x 1 frame with alpha 0, 0, 255, 255, border 0; the upscaled image at run scale a.
    const Bytes frame = UpscaleImagesImage({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}});
    struct Case {
        HdAlpha alpha;
        std::vector<std::uint8_t> alphas;
    };
    for (const Case& c : {Case{HdAlpha::Soft, {0, 0, 0, 64, 191, 255, 255, 255}},
                          Case{HdAlpha::Hard, {0, 0, 0, 0, 255, 255, 255, 255}}}) {
        Bytes up(8 * 2 * 4);
        for (std::size_t i = 0; i < up.size(); i += 4) up[i] = static_cast<std::uint8_t>(i / 4);
        // The run scale equals the wanted scale of 2 and the border is 0, so colours are copied.
        // Row 1's red holds its pixel index, 8 + x.
        const Bytes out = UpscaleImages::Output(up, 2, frame, 4, 1, 0, 2, c.alpha);
        ASSERT_EQ(out.size(), 8u * 2u * 4u);
        for (int x = 0; x < 8; ++x) {
            // Soft gives a ramp at the step between frame pixels 1 and 2, ending at the same
            // values as Hard. Hard keeps only 0 or 255.
            EXPECT_EQ(UpscaleImagesAt(out, 8, x, 0).a, c.alphas[static_cast<std::size_t>(x)]) << x;
            EXPECT_EQ(UpscaleImagesAt(out, 8, x, 1).r, 8 + x) << "equal scales copy";
        }
    }
    // Run scale 4, scale 2: each pixel the rounded mean of a 2 x 2 block, past the border.
    const Bytes opaque = UpscaleImagesImage({{0, 0, 0, 255}});
    // A 1 x 1 frame with border 1 is 3 x 3 before upscaling, 12 x 12 at run scale 4. Red is 10x +
    // y, and blue is 1 only in column 5.
    Bytes up(4 * 3 * 4 * 3 * 4); // 1 x 1 frame, border 1: 12 x 12 upscaled
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * 12 + x) * 4;
            up[i] = static_cast<std::uint8_t>(x * 10 + y), up[i + 1] = 1, up[i + 2] = static_cast<std::uint8_t>(x == 5 ? 1 : 0);
        }
    // Output skips border times run scale, 4 pixels, and reduces 4 to 2, so each output pixel
    // averages a 2 x 2 block.
    const Bytes out = UpscaleImages::Output(up, 4, opaque, 1, 1, 1, 2, HdAlpha::Soft);
    ASSERT_EQ(out.size(), 2u * 2u * 4u);
    // Box at (4 + 2x, 4 + 2y): red = mean of 10x + y over the block, rounded.
    EXPECT_TRUE((UpscaleImagesAt(out, 2, 0, 0) == UpscaleImagesRgba{50, 1, 1, 255})); // (44 + 45 + 54 + 55 + 2) / 4; blue (0 + 1 + 0 + 1 + 2) / 4
    // The block for x and y 6 to 7 holds 66, 67, 76 and 77: (286 + 2) / 4 = 72. Blue is 0 because
    // column 5 is not in it.
    EXPECT_TRUE((UpscaleImagesAt(out, 2, 1, 1) == UpscaleImagesRgba{72, 1, 0, 255}));
}

TEST(UpscaleImages, RefusesBuffersAndScalesThatDoNotFit) {
    const Bytes frame(2 * 2 * 4, 255);
    // Bleed at 3 x 2 needs 24 bytes but has 16. A 0 x 0 size is refused as well.
    EXPECT_THROW(UpscaleImages::Bleed(frame, 3, 2), std::invalid_argument);
    EXPECT_THROW(UpscaleImages::Input(frame, 2, 2, -1), std::invalid_argument);
    EXPECT_THROW(UpscaleImages::Bleed(frame, 0, 0), std::invalid_argument);
    // 256 bytes is 8 x 8 RGBA: a 2 x 2 frame, border 0, run scale 4.
    const Bytes up(4 * 2 * 4 * 2 * 4, 0);
    EXPECT_NO_THROW(UpscaleImages::Output(up, 4, frame, 2, 2, 0, 4, HdAlpha::Hard));
    // Scale 3 does not divide run scale 4. Run scale 2 or border 1 would need a different upscaled
    // size. Scale 0 is refused.
    EXPECT_THROW(UpscaleImages::Output(up, 4, frame, 2, 2, 0, 3, HdAlpha::Hard), std::invalid_argument);
    EXPECT_THROW(UpscaleImages::Output(up, 2, frame, 2, 2, 0, 4, HdAlpha::Hard), std::invalid_argument);
    EXPECT_THROW(UpscaleImages::Output(up, 4, frame, 2, 2, 1, 2, HdAlpha::Hard), std::invalid_argument);
    EXPECT_THROW(UpscaleImages::Output(up, 4, frame, 2, 2, 0, 0, HdAlpha::Hard), std::invalid_argument);
    std::uint8_t dest[3];
    EXPECT_THROW(UpscaleImages::Box(frame, 2, 1, 1, 2, dest), std::invalid_argument);
    // Under Soft, a NaN first value still gives full alpha, 255.
    EXPECT_EQ(UpscaleImages::Cover(frame, 2, 2, std::numeric_limits<float>::quiet_NaN(), 5.0f, HdAlpha::Soft), 255);
}
