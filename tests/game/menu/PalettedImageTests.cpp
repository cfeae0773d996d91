/*
 * Tests for a picture held as two renderer textures: one of 8-bit colour indices and one of 256
 * RGBA palette colours, whose bytes the renderer also keeps in its colour table. SetPalette and
 * SetIndices re-upload only their own texture, and index data of the wrong size throws. Draw maps
 * one pixel onto one picture unit through a ScreenView, emitting a single batch that carries both
 * textures. Of builds the picture from a texture's first frame and lets a mod image replace it,
 * recording the replacement under both handles. Everything runs on a NullRenderer, whose NullGpu
 * records textures and uploads for inspection.
 */
#include "game/menu/PalettedImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Palette.h"
#include "formats/Texture.h"
#include "game/menu/ScreenView.h"
#include "game/tools/mods/ModImages.h"
#include "tests/fixtures/NullRenderer.h"

namespace Qel::Game::Menu {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Engine::Render::NullGpu;

// The palette has 256 RGB triples (i, seed, 255 - i), so different seeds give different palettes.
Bytes PalettedImageRgb(int seed) {
    Bytes rgb;
    for (int i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(255 - i)});
    return rgb;
}

// Returns the pixels the NullGpu holds for a renderer texture handle.
const Bytes& GpuPixels(const Tests::NullRenderer& engine, int handle) {
    return engine.Gpu->Textures.at(NullGpu::Id(engine.Renderer->TextureOf(handle))).Pixels;
}

TEST(PalettedImage, MakesAnIndexTextureAndAPaletteTheRendererKnows) {
    Tests::NullRenderer engine;
    const Bytes indices{1, 2, 3, 4, 5, 6};
    PalettedImage image(*engine.Renderer, 3, 2, indices, PalettedImageRgb(7));
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(image.Size(), Engine::Vector2(3, 2));
    EXPECT_EQ(GpuPixels(engine, image.Texture), indices);
    const auto colours = Formats::Palette::FromRgb(PalettedImageRgb(7)).Rgba;
    const Bytes expected(colours.begin(), colours.end());
    EXPECT_EQ(GpuPixels(engine, image.Palette), expected);
    EXPECT_EQ(*engine.Renderer->Colours().PaletteBytes.at(image.Palette), expected);

    // A short palette: the colours past it are transparent black.
    PalettedImage few(*engine.Renderer, 1, 1, Bytes{9}, Bytes{10, 20, 30, 40, 50, 60});
    const Bytes& kept = *engine.Renderer->Colours().PaletteBytes.at(few.Palette);
    EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 12), (Bytes{0, 0, 0, 255, 40, 50, 60, 255, 0, 0, 0, 0}));
}

TEST(PalettedImage, SetPaletteRewritesOnlyThePaletteTexture) {
    Tests::NullRenderer engine;
    const Bytes indices{1, 2, 3, 4};
    PalettedImage image(*engine.Renderer, 2, 2, indices, PalettedImageRgb(7));
    // Uploads are counted from here, so a palette change can be shown to make exactly one upload.
    const std::size_t uploads = engine.Gpu->Uploads.size();
    image.SetPalette(PalettedImageRgb(99));

    ASSERT_EQ(engine.Gpu->Uploads.size(), uploads + 1);
    EXPECT_EQ(engine.Gpu->Uploads.back().Destination, NullGpu::Id(engine.Renderer->TextureOf(image.Palette)));
    const auto colours = Formats::Palette::FromRgb(PalettedImageRgb(99)).Rgba;
    const Bytes expected(colours.begin(), colours.end());
    EXPECT_EQ(GpuPixels(engine, image.Palette), expected) << "all 256 colours";
    EXPECT_EQ(*engine.Renderer->Colours().PaletteBytes.at(image.Palette), expected)
        << "the renderer's copy of the palette follows the texture";
    EXPECT_EQ(GpuPixels(engine, image.Texture), indices) << "the index texture is untouched";

    image.SetIndices(Bytes{4, 3, 2, 1});
    EXPECT_EQ(GpuPixels(engine, image.Texture), (Bytes{4, 3, 2, 1}));
    // Three indices do not fill a 2 x 2 picture.
    EXPECT_THROW(image.SetIndices(Bytes{1, 2, 3}), std::invalid_argument) << "not the picture's size";
}

TEST(PalettedImage, DrawPutsOnePixelOnOnePictureUnit) {
    Tests::NullRenderer engine; // a 480 x 360 canvas
    PalettedImage image(*engine.Renderer, 20, 10, Bytes(200, 5), PalettedImageRgb(1));
    ScreenView view(*engine.Renderer);
    view.Layout(ScreenView::Fit::Whole); // scale 0.8, offset (0, 36)
    image.Draw(view, {100, 50});

    const auto& batches = engine.Renderer->CanvasBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Material.Texture, image.Texture);
    EXPECT_EQ(batches[0].Material.Palette, image.Palette);
    EXPECT_EQ(batches[0].Material.Colour, Engine::Vector4(1, 1, 1, 1));
    const auto& v = engine.Renderer->CanvasVertices();
    ASSERT_EQ(v.size(), 6u);
    // The top-left corner (100, 50) maps to 100 * 0.8 = 80 and 50 * 0.8 + 36 = 76. The far corner
    // (120, 60), which is vertex 2 of the two triangles, maps to 96 and 84.
    EXPECT_FLOAT_EQ(v[0].Position.X, 80);
    EXPECT_FLOAT_EQ(v[0].Position.Y, 76);
    EXPECT_FLOAT_EQ(v[2].Position.X, 96);
    EXPECT_FLOAT_EQ(v[2].Position.Y, 84);
    EXPECT_EQ(v[0].TexCoord, Engine::Vector2(0, 0));
    EXPECT_EQ(v[2].TexCoord, Engine::Vector2(1, 1));
}

// Mod images that replace every image of one name by a 4 x 2 picture.
class PalettedImageOneImage final : public Mods::ModImages {
public:
    explicit PalettedImageOneImage(std::string name) : name_(std::move(name)) {}
    std::optional<HdTextures::HdImage> Find(Kind kind, std::string_view name, const Formats::Texture&,
                                            const Formats::Palette&) override {
        if (kind != Kind::Images || name != name_) return std::nullopt;
        // The replacement is 4 x 2 pixels of four bytes each, which is 32 bytes.
        return HdTextures::HdImage{4, 2, 1, std::make_shared<const Bytes>(32, 77)};
    }

private:
    std::string name_;
};

TEST(PalettedImage, OfTakesTheFirstFrameOfATexture) {
    Tests::NullRenderer engine;
    Formats::Texture texture;
    texture.Name = "PIC";
    texture.Width = 2;
    texture.Height = 1;
    texture.Frames = 2;
    texture.Pixels = {1, 2, 3, 4};
    Mods::ModImages none; // finds no replacement
    PalettedImage image = PalettedImage::Of(*engine.Renderer, texture, PalettedImageRgb(3), &none);
    EXPECT_EQ(image.Width, 2);
    EXPECT_EQ(image.Height, 1);
    // The texture has two frames of 2 x 1 pixels, and only the first frame's indices are uploaded.
    EXPECT_EQ(GpuPixels(engine, image.Texture), (Bytes{1, 2}));
    EXPECT_TRUE(engine.Renderer->Colours().Replacements.empty());

    PalettedImageOneImage mods("PIC");
    PalettedImage replaced = PalettedImage::Of(*engine.Renderer, texture, PalettedImageRgb(3), &mods);
    ASSERT_EQ(engine.Renderer->Colours().Replacements.size(), 1u) << "a mod image of the name takes its place";
    const auto& [key, pixels] = *engine.Renderer->Colours().Replacements.begin();
    // The replacement is keyed by the new picture's index and palette handles, and it holds the
    // mod image's 4-pixel width.
    EXPECT_EQ(key.Texture, replaced.Texture);
    EXPECT_EQ(key.Palette, replaced.Palette);
    EXPECT_EQ(pixels.Width, 4);
}

} // namespace
} // namespace Qel::Game::Menu
