// The renderer on a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe under
// xvfb-run); skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/Renderer.h"
#include "tests/fixtures/GpuScene.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;

// The fixture's window is 320 x 240.
class RendererSdl : public Qel::Tests::GpuScene {};

// The fixture's device runs on Vulkan, so shaders load as SPIR-V with the .spv extension.
TEST_F(RendererSdl, LoadsEveryProgramAndMakesEveryKindOfPipeline) {
    Renderer& r = *renderer_;
    EXPECT_EQ(r.Gpu().Backend, GpuBackend::Vulkan);
    EXPECT_EQ(r.Format().Extension, ".spv");
    EXPECT_FALSE(r.SwapchainFormat().empty());
    EXPECT_TRUE(r.DepthFormat() == "D32_FLOAT" || r.DepthFormat() == "D24_UNORM") << r.DepthFormat();
    EXPECT_EQ(r.MeshCount(), 2);
    EXPECT_EQ(r.TextureCount(), 1);

    // Each program's vertex and pixel shader must load. They are released at once because only
    // loading is checked here.
    for (const char* program : {"depth", "enhanced", "gamma", "mirror", "occlusion", "palette", "post", "sky", "stereo"}) {
        SCOPED_TRACE(program);
        Sdl::SDL_GPUShader* vs = r.LoadShader(std::string(program) + ".vs", 0, 0);
        Sdl::SDL_GPUShader* ps = r.LoadShader(std::string(program) + ".ps", 1, Renderer::SamplerCount(program));
        EXPECT_NE(vs, nullptr);
        EXPECT_NE(ps, nullptr);
        r.Device().ReleaseShader(vs);
        r.Device().ReleaseShader(ps);
    }

    using G = Renderer::Geometry;
    using O = Renderer::Output;
    // Fields left out take their defaults.
    const Renderer::PipelineKey keys[] = {
        {"palette", Pass::Solid},
        {"palette", Pass::Overlay},
        {"palette", Pass::Blended, Primitive::Lines},
        {"enhanced", Pass::DoubleSided, Primitive::Triangles, G::Mesh, 1, O::Colour, Blend::Add},
        {"mirror", Pass::Mirror},
        {"sky", Pass::DoubleSided, Primitive::Triangles, G::Screen},
        {"depth", Pass::Solid, Primitive::Triangles, G::Mesh, 1, O::Depth},
        {"depth", Pass::DoubleSided, Primitive::Triangles, G::Mesh, 1, O::Shadow},
        {"occlusion", Pass::DoubleSided, Primitive::Triangles, G::Post},
        {"post", Pass::DoubleSided, Primitive::Triangles, G::Post},
        {"gamma", Pass::DoubleSided, Primitive::Triangles, G::Post},
        {"stereo", Pass::DoubleSided, Primitive::Triangles, G::Post},
    };
    for (const Renderer::PipelineKey& key : keys) EXPECT_NE(r.Pipeline(key), nullptr) << key.ToString();
    // The pipeline count equals the number of keys, so each key made its own pipeline.
    EXPECT_EQ(r.PipelineCount(), std::size(keys));

    // Resources and uploads go through the real ring.
    std::vector<std::uint8_t> big(5000000, 7), small(64 * 64, 3);
    // 5000000 bytes exceeds the 4 MiB ring, so this texture goes through the large-upload path on
    // a real device.
    EXPECT_EQ(r.CreateRgbaTexture(1250, 1000, big), 1);
    EXPECT_EQ(r.CreateIndexTexture(64, 64, small), 2);
    std::vector<Vertex> triangle{{{0, 0, 0}, {0, 0}, 0xFFFFFFFFu}, {{1, 0, 0}, {1, 0}, 0xFFFFFFFFu},
                                 {{0, 1, 0}, {0, 1}, 0xFFFFFFFFu}};
    EXPECT_EQ(r.CreateMesh(triangle), 2);
    // Releasing to a fresh mark frees nothing. Releasing to the start mark (2 meshes, 1 texture)
    // frees everything made above.
    r.Release(r.Mark());
    r.Release((std::int64_t{2} << 32) | 1);
    EXPECT_EQ(r.TextureCount(), 1);
}

TEST_F(RendererSdl, PresentsOffscreenFramesAndSavesAScreenshotAtTheRenderSize) {
    Renderer& r = *renderer_;
    r.HiddenSize = {96, 64};
    View view;
    for (int frame = 0; frame < 3; ++frame) {
        r.DrawImage(0, 0, {1, 1}, {0, 0, 1, 1}, {10, 10, 20, 20}, {1, 1, 1, 1});
        r.Present(view, {0, 0, 0, 1});
    }
    EXPECT_EQ(r.RenderWidth(), 96);
    EXPECT_EQ(r.RenderHeight(), 64);

    std::vector<std::uint8_t> bmp = Screenshot(view, {1, 0, 0, 1});
    // A 54-byte BMP header followed by 96 × 64 pixels of 4 bytes each.
    ASSERT_EQ(bmp.size(), 54u + 96 * 64 * 4);
    // Bytes 18 and 22 hold the low bytes of the header's width and height. A height of −64 gives
    // 192 there.
    EXPECT_EQ(bmp[18], 96);
    EXPECT_EQ(bmp[22], static_cast<std::uint8_t>(-64)); // top-down rows
    // The frame was cleared to red: B, G, R, A in the file.
    EXPECT_EQ(bmp[54], 0);
    EXPECT_EQ(bmp[55], 0);
    EXPECT_EQ(bmp[56], 255);
    EXPECT_EQ(bmp[57], 255);
    // The red byte of the last pixel, so the clear covers the whole image.
    EXPECT_EQ(bmp[bmp.size() - 2], 255);
}

} // namespace
