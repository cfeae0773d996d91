/*
 * Tests CanvasImages, which looks up a mod image for a canvas picture and hands it to the
 * renderer. Lookups only consider mod files under images/. A found PNG is registered as a
 * replacement under a ColourKey of the index texture, the palette texture and 1. Create first
 * makes the index texture from the picture's first frame and then applies the same replacement;
 * without a mod image it keeps just the index texture. CanvasRun holds a null renderer, a palette
 * texture, an in-memory mod and an empty palette, and finds a texture's replacement.
 */
#include "game/tools/mods/CanvasImages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"
#include "formats/Palette.h"
#include "formats/Png.h"
#include "formats/Texture.h"
#include "game/tools/mods/ModImages.h"
#include "tests/fixtures/MemoryMod.h"
#include "tests/fixtures/NullRenderer.h"

using namespace Qel;
using Engine::Render::ColourKey;
using Formats::Palette;
using Formats::Png;
using Formats::Texture;
using Game::Mods::CanvasImages;
using Game::Mods::ModImages;
using Tests::MemoryMod;
using Tests::NullRenderer;
using Tests::PngOf;
using CanvasBytes = std::vector<std::uint8_t>;

namespace {

// Pixels count up from 1 in order, so frame 0 of a 2x3 picture with 2 frames holds 1..6.
Texture CanvasImagesPicture(std::string name, std::int32_t width, std::int32_t height, std::int32_t frames = 1) {
    Texture t;
    t.Name = std::move(name);
    t.Width = width;
    t.Height = height;
    t.Frames = frames;
    for (std::int32_t i = 0; i < width * height * frames; ++i) t.Pixels.push_back(static_cast<std::uint8_t>(i + 1));
    return t;
}

struct CanvasRun {
    // Renderer refers to Engine and PaletteTexture to Renderer, so these members must stay in this
    // declaration order.
    NullRenderer Engine;
    Engine::Render::Renderer& Renderer = *Engine.Renderer;
    int PaletteTexture = Renderer.CreatePaletteTexture(CanvasBytes(1024, 9));
    std::shared_ptr<MemoryMod> Mod = MemoryMod::Make("a");
    Palette Colours;

    const Engine::Render::Pixels* ReplacementOf(int texture) const {
        const auto& replacements = Renderer.Colours().Replacements;
        // Replacements are keyed by index texture, palette texture and 1. A missing entry yields
        // nullptr.
        const auto it = replacements.find(ColourKey{texture, PaletteTexture, 1});
        return it == replacements.end() ? nullptr : &it->second;
    }
};

} // namespace

TEST(CanvasImages, ReplaceHandsAFoundImageToTheRenderer) {
    CanvasRun run;
    // HEAD is offered under images/, but PANEL only under textures/.
    run.Mod->Add("images/HEAD.png", PngOf(8, 6, 3)).Add("textures/PANEL.png", PngOf(8, 6, 4));
    auto mods = ModImages::Open({run.Mod}, std::nullopt);
    const Texture head = CanvasImagesPicture("HEAD", 4, 3), panel = CanvasImagesPicture("PANEL", 4, 3);
    const int texture = run.Renderer.CreateIndexTexture(4, 3, head.Pixels);
    const int other = run.Renderer.CreateIndexTexture(4, 3, panel.Pixels);

    // With no mod set, Replace leaves the renderer unchanged.
    CanvasImages::Replace(run.Renderer, nullptr, "HEAD", head, run.Colours, texture, run.PaletteTexture);
    EXPECT_EQ(run.ReplacementOf(texture), nullptr) << "no mods, no effect";
    CanvasImages::Replace(run.Renderer, mods.get(), "PANEL", panel, run.Colours, other, run.PaletteTexture);
    EXPECT_EQ(run.ReplacementOf(other), nullptr) << "canvas images come from the folder images";

    CanvasImages::Replace(run.Renderer, mods.get(), "HEAD", head, run.Colours, texture, run.PaletteTexture);
    const Engine::Render::Pixels* replaced = run.ReplacementOf(texture);
    ASSERT_NE(replaced, nullptr);
    // The replacement keeps the mod PNG's own 8x6 size, not the picture's 4x3.
    EXPECT_EQ((std::pair{replaced->Width, replaced->Height}), (std::pair{8, 6}));
    EXPECT_EQ(*replaced->Data, Png::Decode(PngOf(8, 6, 3)).Rgba);
    EXPECT_TRUE(run.Renderer.Colours().ImageKeys.contains(ColourKey{texture, run.PaletteTexture, 1}));
    // The mod set records which names it supplied.
    EXPECT_EQ(mods->Used(), std::vector<std::string>{"HEAD"});
}

TEST(CanvasImages, CreateMakesTheIndexTextureThenReplacesIt) {
    CanvasRun run;
    run.Mod->Add("images/HEAD.png", PngOf(8, 6, 3));
    auto mods = ModImages::Open({run.Mod}, std::nullopt);
    const Texture head = CanvasImagesPicture("HEAD", 4, 3), plain = CanvasImagesPicture("PLAIN", 2, 2);

    // Create first uploads the picture's indices as a texture, then replaces that texture from the
    // mod.
    const int texture = CanvasImages::Create(run.Renderer, mods.get(), "HEAD", head, run.Colours, run.PaletteTexture);
    const auto& indices = run.Renderer.Colours().IndexPixels;
    ASSERT_TRUE(indices.contains(texture));
    EXPECT_EQ(*indices.at(texture).Data, head.Pixels);
    const Engine::Render::Pixels* replaced = run.ReplacementOf(texture);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->Width, 8);

    // A picture with no mod image still gets its own index texture, with no replacement.
    const int kept = CanvasImages::Create(run.Renderer, mods.get(), "PLAIN", plain, run.Colours, run.PaletteTexture);
    EXPECT_NE(kept, texture);
    EXPECT_EQ(*indices.at(kept).Data, plain.Pixels);
    EXPECT_EQ(run.ReplacementOf(kept), nullptr);
}

TEST(CanvasImages, AStackedImageShowsItsFirstFrame) {
    CanvasRun run;
    run.Mod->Add("images/HEAD.png", PngOf(4, 6, 3));
    auto mods = ModImages::Open({run.Mod}, std::nullopt);
    const Texture head = CanvasImagesPicture("HEAD", 2, 3, 2);
    const int texture = CanvasImages::Create(run.Renderer, mods.get(), "HEAD", head, run.Colours, run.PaletteTexture);
    // Only the first frame's 2x3 = 6 indices are uploaded.
    EXPECT_EQ(*run.Renderer.Colours().IndexPixels.at(texture).Data, CanvasBytes(head.Pixels.begin(), head.Pixels.begin() + 6));
    const Engine::Render::Pixels* replaced = run.ReplacementOf(texture);
    ASSERT_NE(replaced, nullptr);
    const CanvasBytes all = Png::Decode(PngOf(4, 6, 3)).Rgba;
    EXPECT_EQ((std::pair{replaced->Width, replaced->Height}), (std::pair{4, 3}));
    // The 4x6 PNG is treated as two stacked 4x3 frames. The first takes 4 * 3 pixels * 4 bytes =
    // 48 RGBA bytes.
    EXPECT_EQ(*replaced->Data, CanvasBytes(all.begin(), all.begin() + 4 * 3 * 4));
}
