// Colour textures on a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run): the device takes the array textures with their chains and the sampler, and
// every level and layer holds its own bytes. Skipped where SDL3, a display or a device is missing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/ColourMips.h"
#include "engine/render/Renderer.h"
#include "tests/fixtures/GpuScene.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using Bytes = std::vector<std::uint8_t>;

class RendererColoursSdl : public Qel::Tests::GpuScene {};

TEST_F(RendererColoursSdl, EveryLevelAndLayerOfAColourTextureHoldsItsOwnBytes) {
    Renderer& r = *renderer_;
    Bytes palette(1024);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = std::uint8_t(i * 7 % 256);
    Bytes indices(5 * 6); // two frames of 5 x 3
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint8_t(i * 11 % 256);
    Material m;
    m.Texture = r.CreateIndexTexture(5, 6, indices);
    m.Palette = r.CreatePaletteTexture(palette);
    m.FrameCount = 2;
    m.Shading = Shading::Lit;
    r.Prepare(m);
    r.Present(View{}, {0, 0, 0, 1});
    Sdl::SDL_GPUTexture* texture = r.ColourTexture(Renderer::KeyOf(m));
    ASSERT_NE(texture, r.EmptyColour());

    Bytes chain(2 * 72);
    for (int f = 0; f < 2; ++f) {
        ColourMips::Expand(std::span(indices).subspan(std::size_t(f) * 15, 15), palette,
                           std::span(chain).subspan(std::size_t(f) * 72, 60));
        ColourMips::FillChain(std::span(chain).subspan(std::size_t(f) * 72, 72), 5, 3);
    }
    auto part = [&](std::size_t from, std::size_t count) {
        return Bytes(chain.begin() + std::ptrdiff_t(from), chain.begin() + std::ptrdiff_t(from + count));
    };
    EXPECT_EQ(Download(texture, 5, 3, 0, 0), part(0, 60));
    EXPECT_EQ(Download(texture, 5, 3, 0, 1), part(72, 60));
    EXPECT_EQ(Download(texture, 2, 1, 1, 1), part(72 + 60, 8));
    EXPECT_EQ(Download(texture, 1, 1, 2, 0), part(68, 4));

    // A palette update rebuilds it in place on the device.
    for (auto& b : palette) b = std::uint8_t(255 - b);
    r.UpdateTexture(m.Palette, 256, 1, palette);
    EXPECT_EQ(r.ColourTexture(Renderer::KeyOf(m)), texture);
    Bytes again = ColourMips::Expand(std::span(indices).subspan(15, 15), palette);
    EXPECT_EQ(Download(texture, 5, 3, 0, 1), again);
}

} // namespace
