// The renderer's device on NullGpu: construction, built-in resources and samplers, device facts,
// failures, present modes, shader loading and the order of Dispose.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/core/MissingRequirement.h"
#include "engine/core/Resources.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
using Qel::Tests::CaptureErrors;
using Qel::Tests::NullRenderer;

// Keeps only the calls whose name is in names, in log order and with repeats. For example, calls
// {"CreateDevice", "Submit", "CreateSampler", "CreateSampler"} filtered by {"CreateSampler"} gives
// {"CreateSampler", "CreateSampler"}. This lets an order check ignore every other call the device
// logs.
std::vector<std::string> Only(const std::vector<std::string>& calls, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (std::any_of(names.begin(), names.end(), [&](const char* n) { return c == n; })) out.push_back(c);
    return out;
}

TEST(Renderer, ConstructionMakesSamplersThenBuiltInResources) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // The expected order is device, window claim and three samplers. Then come two buffer and
    // transfer-buffer pairs, one pair for each of the two meshes counted below. Last come a
    // sampler, a texture, a transfer buffer and a texture. Any added or reordered call of these
    // six kinds fails the check.
    EXPECT_EQ(Only(r.Gpu->Calls, {"CreateDevice", "ClaimWindow", "CreateSampler", "CreateBuffer",
                                  "CreateTransferBuffer", "CreateTexture"}),
              (std::vector<std::string>{"CreateDevice", "ClaimWindow", "CreateSampler", "CreateSampler",
                                        "CreateSampler", "CreateBuffer", "CreateTransferBuffer", "CreateBuffer",
                                        "CreateTransferBuffer", "CreateSampler", "CreateTexture",
                                        "CreateTransferBuffer", "CreateTexture"}));
    EXPECT_EQ(renderer.MeshCount(), 2);
    EXPECT_EQ(renderer.TextureCount(), 1);
    ASSERT_NE(renderer.Dynamic(Renderer::CanvasMesh), nullptr);
    ASSERT_NE(renderer.Dynamic(Renderer::StreamMesh), nullptr);
    // Capacities are counted in vertices: the buffer sizes checked below are capacity times 24
    // bytes.
    EXPECT_EQ(renderer.Dynamic(0)->Capacity, 24576);
    EXPECT_EQ(renderer.Dynamic(1)->Capacity, 262144);
    // 24576 × 24 = 589824 bytes for mesh 0, and 262144 × 24 = 6291456 bytes for mesh 1.
    EXPECT_EQ(r.Gpu->Buffers.at(NullGpu::Id(renderer.MeshBuffer(0))).Info.size, 24576u * 24);
    EXPECT_EQ(r.Gpu->Buffers.at(NullGpu::Id(renderer.MeshBuffer(1))).Info.size, 262144u * 24);
    // Texture 0 is a single RGBA8 pixel whose four bytes are all zero.
    const NullGpu::Texture& empty = r.Gpu->Textures.at(NullGpu::Id(renderer.TextureOf(0)));
    EXPECT_EQ(empty.Info.format, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(empty.Info.width, 1u);
    EXPECT_EQ(empty.Pixels, (std::vector<std::uint8_t>{0, 0, 0, 0}));

    // Each Want names the values expected for one sampler. The loop then checks every other create
    // field against zero or false, so an unexpected LOD bias, anisotropy or compare setting also
    // fails.
    struct Want {
        SDL_GPUSampler* Sampler;
        SDL_GPUFilter Filter;
        SDL_GPUSamplerMipmapMode Mip;
        SDL_GPUSamplerAddressMode Address;
        float MaxLod;
    };
    // The index and palette samplers filter by nearest and have max_lod 0, so only the base level
    // is read; index repeats while palette clamps. The linear sampler filters linearly with
    // max_lod 1000, leaving all mip levels usable.
    for (const Want& w : {Want{renderer.IndexSampler(), SDL_GPU_FILTER_NEAREST, SDL_GPU_SAMPLERMIPMAPMODE_NEAREST,
                               SDL_GPU_SAMPLERADDRESSMODE_REPEAT, 0},
                          Want{renderer.PaletteSampler(), SDL_GPU_FILTER_NEAREST, SDL_GPU_SAMPLERMIPMAPMODE_NEAREST,
                               SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE, 0},
                          Want{renderer.LinearSampler(), SDL_GPU_FILTER_LINEAR, SDL_GPU_SAMPLERMIPMAPMODE_LINEAR,
                               SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE, 1000}}) {
        const SDL_GPUSamplerCreateInfo& s = r.Gpu->Samplers.at(NullGpu::Id(w.Sampler)).Info;
        EXPECT_EQ(s.min_filter, w.Filter);
        EXPECT_EQ(s.mag_filter, w.Filter);
        EXPECT_EQ(s.mipmap_mode, w.Mip);
        EXPECT_EQ(s.address_mode_u, w.Address);
        EXPECT_EQ(s.address_mode_v, w.Address);
        EXPECT_EQ(s.address_mode_w, w.Address);
        EXPECT_EQ(s.max_lod, w.MaxLod);
        EXPECT_EQ(s.min_lod, 0);
        EXPECT_EQ(s.mip_lod_bias, 0);
        EXPECT_EQ(s.max_anisotropy, 0);
        EXPECT_FALSE(s.enable_anisotropy);
        EXPECT_FALSE(s.enable_compare);
    }

    // Defaults of a fresh renderer: present mode 0, a 1280×960 hidden size and an aspect ratio of
    // 4/3. That ratio equals 1280 / 960.
    EXPECT_EQ(renderer.CurrentPresentMode(), 0);
    EXPECT_EQ(renderer.HiddenSize, (Resolution{1280, 960}));
    EXPECT_EQ(renderer.HiddenFrames, HiddenFrames::Offscreen);
    EXPECT_EQ(renderer.RenderScale, 100);
    EXPECT_EQ(renderer.Gamma, 1.0f);
    EXPECT_EQ(renderer.StereoSeparation, 0.25f);
    EXPECT_EQ(renderer.StereoConvergence, 10.0f);
    EXPECT_EQ(renderer.Backdrop, Backdrop::Sky);
    EXPECT_EQ(renderer.FrameWait, Renderer::Pacing::Default);
    EXPECT_EQ(renderer.SceneSamples(), 1);
    EXPECT_FLOAT_EQ(renderer.AspectRatio(), 4.0f / 3.0f);
}

// With no device name or driver version set, both strings stay empty and the backend comes from
// the driver SDL reports.
TEST(Renderer, DeviceFacts) {
    NullRenderer plain;
    EXPECT_EQ(plain.Renderer->Gpu(), (GpuInfo{"", "", GpuBackend::Vulkan}));
    EXPECT_EQ(plain.Renderer->SwapchainFormat(), "B8G8R8A8_UNORM");
    // The shader format pairs a number with the ".spv" extension, the same extension LoadShader
    // adds to its resource path.
    EXPECT_EQ(plain.Renderer->Format(), (Renderer::ShaderFormat{2, ".spv"}));

    // The callback changes the NullGpu the renderer is built on, so the reported facts follow
    // these fields. The driver name "metal" maps to GpuBackend::Metal.
    NullRenderer named([](NullGpu& g) {
        g.DeviceName = "llvmpipe";
        g.DriverVersion = "25.0";
        g.AutoDriver = "metal";
        g.SwapchainFormat = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    });
    EXPECT_EQ(named.Renderer->Gpu(), (GpuInfo{"llvmpipe", "25.0", GpuBackend::Metal}));
    EXPECT_EQ(named.Renderer->SwapchainFormat(), "R8G8B8A8_UNORM");

    // A driver name the renderer does not know reports the backend as Auto instead of failing.
    NullRenderer unknown([](NullGpu& g) { g.AutoDriver = "gpu9000"; });
    EXPECT_EQ(unknown.Renderer->Gpu().Backend, GpuBackend::Auto);
}

// The scene depth format is D32_FLOAT when the device supports it as a 2D depth-stencil target,
// and D24_UNORM otherwise. The sampled depth format is D32_FLOAT when it also works with sampler
// usage, and D16_UNORM otherwise. DepthFormat() names the scene format.
TEST(Renderer, DepthFormatsFollowDeviceSupport) {
    struct Case {
        bool DepthTarget, SampledDepth;
        SDL_GPUTextureFormat Scene, Sampled;
        const char* Name;
    };
    const Case cases[] = {
        {true, true, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, "D32_FLOAT"},
        {false, true, SDL_GPU_TEXTUREFORMAT_D24_UNORM, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, "D24_UNORM"},
        {true, false, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, SDL_GPU_TEXTUREFORMAT_D16_UNORM, "D32_FLOAT"},
        {false, false, SDL_GPU_TEXTUREFORMAT_D24_UNORM, SDL_GPU_TEXTUREFORMAT_D16_UNORM, "D24_UNORM"},
    };
    for (const Case& c : cases) {
        NullRenderer r([&](NullGpu& g) {
            // Every format other than 2D D32_FLOAT is reported supported, so only the two D32
            // queries follow the case. D32 with any other usage is refused.
            g.FormatSupported = [&](SDL_GPUTextureFormat f, SDL_GPUTextureType type, SDL_GPUTextureUsageFlags usage) {
                if (f != SDL_GPU_TEXTUREFORMAT_D32_FLOAT || type != SDL_GPU_TEXTURETYPE_2D) return true;
                if (usage == SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET) return c.DepthTarget;
                if (usage == (SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET))
                    return c.SampledDepth;
                return false;
            };
        });
        EXPECT_EQ(r.Renderer->SceneDepthFormat(), c.Scene);
        EXPECT_EQ(r.Renderer->SampledDepthFormat(), c.Sampled);
        EXPECT_EQ(r.Renderer->DepthFormat(), c.Name);
    }
}

// Each case makes one kind of creation fail. The error text is the SDL function's name followed by
// the device's error text.
TEST(Renderer, ConstructionFailuresNameTheSdlCall) {
    struct Case {
        std::function<void(NullGpu&)> Setup;
        const char* Text;
    };
    const Case cases[] = {
        {[](NullGpu& g) { g.FailWindowClaim = true; }, "SDL_ClaimWindowForGPUDevice: the null device refused"},
        {[](NullGpu& g) { g.FailSamplers = true; }, "SDL_CreateGPUSampler: the null device refused"},
        {[](NullGpu& g) { g.FailBuffers = true; }, "SDL_CreateGPUBuffer: the null device refused"},
        {[](NullGpu& g) { g.FailTextures = true; }, "SDL_CreateGPUTexture: the null device refused"},
    };
    Window window{WindowHeadless{}};
    for (const Case& c : cases) {
        // Each case needs a fresh NullGpu because the unique_ptr is moved into the renderer.
        auto gpu = std::make_unique<NullGpu>();
        c.Setup(*gpu);
        try {
            Renderer renderer(window, GpuBackend::Auto, std::move(gpu));
            // Reaching this line means construction succeeded when it should have thrown.
            ADD_FAILURE() << "no error for " << c.Text;
        } catch (const InvalidOperationError& e) {
            EXPECT_EQ(std::string(e.what()), c.Text);
        }
    }
}

TEST(Renderer, NoDeviceAtAllIsAMissingVulkanDriver) {
    Window window{WindowHeadless{}};
    // The device here refuses every driver, named or not, so construction ends in
    // MissingRequirement for either wish. The message carries the SDL error and install advice.
    for (GpuBackend wish : {GpuBackend::Auto, GpuBackend::Vulkan}) {
        auto gpu = std::make_unique<NullGpu>();
        gpu->AcceptDevice = [](const char*, SDL_GPUShaderFormat) { return false; };
        gpu->ErrorText = "No supported SDL_GPU backend found!";
        // The captured error log shows whether a fallback warning came before the final failure.
        CaptureErrors err;
        try {
            Renderer renderer(window, wish, std::move(gpu));
            ADD_FAILURE() << "no error";
        } catch (const MissingRequirement& e) {
            EXPECT_STREQ(e.what(), "No Vulkan driver (SDL_CreateGPUDevice: No supported SDL_GPU backend found!): "
                                   "install a Vulkan driver for your GPU, such as Debian's mesa-vulkan-drivers");
        }
        // Only a wished backend has a fallback to report on the way.
        EXPECT_EQ(err.Text(), wish == GpuBackend::Auto ? ""
                                                       : "GPU backend Vulkan failed (No supported SDL_GPU backend "
                                                         "found!), using SDL's choice\n");
    }
}

TEST(Renderer, VSyncPicksTheFirstSupportedModeAndCallsSdlOnlyOnChange) {
    NullRenderer r([](NullGpu& g) { g.PresentModes = {SDL_GPU_PRESENTMODE_VSYNC, SDL_GPU_PRESENTMODE_MAILBOX}; });
    Renderer& renderer = *r.Renderer;
    // A new renderer presents with VSYNC, so turning VSync on changes nothing.
    renderer.SetVSync(VSync::On);
    EXPECT_EQ(r.Gpu->CountOf("SetSwapchainParameters"), 0); // VSYNC already
    renderer.SetVSync(VSync::Off);                           // IMMEDIATE is not supported
    // Off prefers IMMEDIATE, and with only VSYNC and MAILBOX offered it settles on MAILBOX.
    EXPECT_EQ(renderer.CurrentPresentMode(), PresentMailbox);
    EXPECT_EQ(r.Gpu->CountOf("SetSwapchainParameters"), 1);
    renderer.SetVSync(VSync::Adaptive); // the same mode
    EXPECT_EQ(r.Gpu->CountOf("SetSwapchainParameters"), 1);
    renderer.SetVSync(VSync::On);
    EXPECT_EQ(renderer.CurrentPresentMode(), PresentVSync);
    EXPECT_EQ(r.Gpu->CountOf("SetSwapchainParameters"), 2);

    // With the default NullGpu, Off falls back to VSYNC, the mode already in use, so no swapchain
    // call is made.
    NullRenderer vsyncOnly;
    vsyncOnly.Renderer->SetVSync(VSync::Off);
    EXPECT_EQ(vsyncOnly.Renderer->CurrentPresentMode(), PresentVSync);
    EXPECT_EQ(vsyncOnly.Gpu->CountOf("SetSwapchainParameters"), 0);

    NullRenderer refused([](NullGpu& g) {
        g.PresentModes = {SDL_GPU_PRESENTMODE_IMMEDIATE};
        g.RefuseSwapchainParameters = true;
    });
    // CaptureErrors holds the error log for this scope; each logged message ends with a newline.
    CaptureErrors errors;
    refused.Renderer->SetVSync(VSync::Off);
    EXPECT_EQ(errors.Text(), "VSync 1: the null device refused\n");
    // A refused swapchain change is logged rather than thrown, and the present mode stays as it
    // was.
    EXPECT_EQ(refused.Renderer->CurrentPresentMode(), PresentVSync);
}

// VSync() reads back the present mode actually running, not the last request. In the last case Off
// cannot get IMMEDIATE, falls to MAILBOX and so reads as Adaptive.
TEST(Renderer, VSyncReadsBackThePresentModeInUse) {
    struct Case {
        SDL_GPUPresentMode Supported;
        VSync Asked;
        int Mode;
        VSync Read;
    };
    const Case cases[] = {
        {SDL_GPU_PRESENTMODE_VSYNC, VSync::On, PresentVSync, VSync::On},
        {SDL_GPU_PRESENTMODE_IMMEDIATE, VSync::Off, PresentImmediate, VSync::Off},
        {SDL_GPU_PRESENTMODE_MAILBOX, VSync::Adaptive, PresentMailbox, VSync::Adaptive},
        {SDL_GPU_PRESENTMODE_MAILBOX, VSync::Off, PresentMailbox, VSync::Adaptive}, // the setting is not what runs
    };
    for (const Case& c : cases) {
        NullRenderer r([&](NullGpu& g) { g.PresentModes = {SDL_GPU_PRESENTMODE_VSYNC, c.Supported}; });
        EXPECT_EQ(r.Renderer->VSync(), VSync::On) << "a new renderer presents with VSYNC";
        r.Renderer->SetVSync(c.Asked);
        EXPECT_EQ(r.Renderer->CurrentPresentMode(), c.Mode);
        EXPECT_EQ(r.Renderer->VSync(), c.Read);
    }
}

// RequestedBackend() always returns the wish, while Gpu().Backend reports the driver that runs. A
// Direct3D12 or Metal wish on this device ends up on Vulkan.
TEST(Renderer, RequestedBackendIsTheWishEvenAfterAFallback) {
    struct Case {
        GpuBackend Wish;
        std::function<void(NullGpu&)> Setup;
        GpuBackend Running;
    };
    const Case cases[] = {
        {GpuBackend::Auto, {}, GpuBackend::Vulkan},
        {GpuBackend::Vulkan, {}, GpuBackend::Vulkan},
        // Not on this system: SDL's choice runs.
        {GpuBackend::Direct3D12, {}, GpuBackend::Vulkan},
        {GpuBackend::Metal, [](NullGpu& g) { g.AutoDriver = "vulkan"; }, GpuBackend::Vulkan},
        // The named driver fails and SDL's own choice takes over.
        {GpuBackend::Vulkan,
         [](NullGpu& g) {
             // A null driver name means SDL chooses, so every named driver is refused and only
             // SDL's own choice, reporting metal, succeeds.
             g.AcceptDevice = [](const char* driver, SDL_GPUShaderFormat) { return driver == nullptr; };
             g.AutoDriver = "metal";
         },
         GpuBackend::Metal},
    };
    for (const Case& c : cases) {
        // Holds the fallback warnings some cases log; the test checks only the two backends.
        CaptureErrors errors;
        NullRenderer r(c.Setup, c.Wish);
        EXPECT_EQ(r.Renderer->RequestedBackend(), c.Wish) << GpuBackends::Name(c.Wish);
        EXPECT_EQ(r.Renderer->Gpu().Backend, c.Running) << GpuBackends::Name(c.Wish);
    }
}

// LoadShader reads the embedded resource "shaders/<name>.spv" and creates a SPIR-V shader from its
// bytes. Stage 0 becomes a vertex shader entered at vs_main, and stage 1 a fragment shader entered
// at ps_main.
TEST(Renderer, LoadShaderTellsSdlTheShadersInterface) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    struct Case {
        const char* Name;
        int Stage, Samplers;
        const char* Entry;
        std::uint32_t Uniforms;
    };
    for (const Case& c : {Case{"palette.vs", 0, 0, "vs_main", 1}, Case{"palette.ps", 1, 2, "ps_main", 1},
                          Case{"enhanced.ps", 1, 4, "ps_main", 2}, Case{"gamma.vs", 0, 0, "vs_main", 1}}) {
        SCOPED_TRACE(c.Name);
        // The sampler count passes straight through to num_samplers. The uniform buffer count
        // comes from the shader name: 2 for enhanced.ps and 1 for the others here.
        SDL_GPUShader* shader = renderer.LoadShader(c.Name, c.Stage, c.Samplers);
        const NullGpu::Shader& s = r.Gpu->Shaders.at(NullGpu::Id(shader));
        std::span<const std::uint8_t> embedded = FindResource(std::string("shaders/") + c.Name + ".spv");
        EXPECT_EQ(s.Code, std::vector<std::uint8_t>(embedded.begin(), embedded.end()));
        EXPECT_EQ(s.EntryPoint, c.Entry);
        EXPECT_EQ(s.Info.format, SDL_GPU_SHADERFORMAT_SPIRV);
        EXPECT_EQ(s.Info.stage, c.Stage == 0 ? SDL_GPU_SHADERSTAGE_VERTEX : SDL_GPU_SHADERSTAGE_FRAGMENT);
        EXPECT_EQ(s.Info.num_samplers, static_cast<std::uint32_t>(c.Samplers));
        EXPECT_EQ(s.Info.num_uniform_buffers, c.Uniforms);
        EXPECT_EQ(s.Info.num_storage_textures, 0u);
        EXPECT_EQ(s.Info.num_storage_buffers, 0u);
        // Each shader is released at once so no case leaves one on the device.
        r.Gpu->ReleaseShader(shader);
    }

    // A name with no embedded resource throws IoError listing the embedded names. The check on
    // "shaders/palette.vs.spv, " shows that entries are separated by ", ".
    try {
        renderer.LoadShader("lens.ps", 1, 2);
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        std::string text = e.what();
        EXPECT_TRUE(text.starts_with("Shader lens.ps not embedded: ")) << text;
        EXPECT_NE(text.find("shaders/palette.vs.spv, "), std::string::npos) << text;
    }
    // When shader creation fails, InvalidOperationError names the SDL call, the shader and the
    // device's text.
    r.Gpu->FailShaders = true;
    try {
        renderer.LoadShader("sky.vs", 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "SDL_CreateGPUShader sky.vs: the null device refused");
    }

    const std::pair<const char*, int> samplers[] = {{"enhanced", 4}, {"post", 3},   {"depth", 1}, {"gamma", 1},
                                                    {"stereo", 2},   {"palette", 2}, {"mirror", 2}, {"sky", 2},
                                                    {"occlusion", 2}};
    // SamplerCount takes a program name without the stage suffix.
    for (const auto& [program, count] : samplers) EXPECT_EQ(Renderer::SamplerCount(program), count) << program;
    // Only enhanced.ps gets two uniform buffers: enhanced.vs, sharing the program name, gets one.
    EXPECT_EQ(Renderer::UniformBuffers("enhanced.ps"), 2);
    EXPECT_EQ(Renderer::UniformBuffers("enhanced.vs"), 1);
    EXPECT_EQ(Renderer::UniformBuffers("post.ps"), 1);
}

// FormatName gives the enum name without the SDL_GPU_TEXTUREFORMAT_ prefix. A value it does not
// know comes back as its decimal number, so 999 gives "999".
TEST(Renderer, FormatNames) {
    EXPECT_EQ(Renderer::FormatName(SDL_GPU_TEXTUREFORMAT_INVALID), "INVALID");
    EXPECT_EQ(Renderer::FormatName(SDL_GPU_TEXTUREFORMAT_R8_UNORM), "R8_UNORM");
    EXPECT_EQ(Renderer::FormatName(SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM), "B8G8R8A8_UNORM");
    EXPECT_EQ(Renderer::FormatName(SDL_GPU_TEXTUREFORMAT_D16_UNORM), "D16_UNORM");
    EXPECT_EQ(Renderer::FormatName(SDL_GPU_TEXTUREFORMAT_D32_FLOAT), "D32_FLOAT");
    EXPECT_EQ(Renderer::FormatName(SDL_GPU_TEXTUREFORMAT_ASTC_12x12_FLOAT), "ASTC_12x12_FLOAT");
    EXPECT_EQ(Renderer::FormatName(static_cast<SDL_GPUTextureFormat>(999)), "999");
}

TEST(Renderer, DisposeReleasesEverythingInOrder) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // Each setup step adds a kind of object for Dispose to release: a texture, a mesh, a pipeline,
    // render targets with a fence, and the staging buffer.
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    renderer.CreateRgbaTexture(1, 1, pixel);
    renderer.CreateDynamicMesh(3);
    renderer.Pipeline({"palette"});
    renderer.Present(View{}, {0, 0, 0, 1}); // targets and the offscreen frame's fence
    Renderer::Staging staging = renderer.MapStaging(64); // the colour staging buffer
    r.Gpu->UnmapTransferBuffer(staging.Buffer);
    // Only calls made from here on belong to Dispose.
    std::size_t start = r.Gpu->Calls.size();
    renderer.Dispose();
    std::vector<std::string> calls(r.Gpu->Calls.begin() + static_cast<std::ptrdiff_t>(start), r.Gpu->Calls.end());
    // first gives the index of a name's first call; if the name never occurs it gives
    // calls.size().
    auto first = [&](const char* name) {
        return std::find(calls.begin(), calls.end(), name) - calls.begin();
    };
    // last gives the index of the final occurrence. For {A, B, A}, the reverse find of A stops at
    // rbegin, and 3 − 0 − 1 = 2. A missing name gives −1.
    auto last = [&](const char* name) {
        return calls.rend() - std::find(calls.rbegin(), calls.rend(), name) - 1;
    };
    // The required order is: all fences waited, then idle, then textures before buffers. All
    // buffers come before transfer buffers, which come before pipelines, and the render targets'
    // textures come after the pipelines.
    EXPECT_LT(last("WaitForFence"), first("WaitForIdle"));
    EXPECT_LT(first("WaitForIdle"), first("ReleaseTexture"));
    EXPECT_LT(first("ReleaseTexture"), first("ReleaseBuffer"));
    EXPECT_LT(last("ReleaseBuffer"), first("ReleaseTransferBuffer"));
    EXPECT_LT(first("ReleaseTransferBuffer"), first("ReleaseGraphicsPipeline"));
    EXPECT_LT(first("ReleaseGraphicsPipeline"), last("ReleaseTexture")); // the targets after the pipelines
    // lastBefore scans backward from end − 1 and returns the last index holding name, or −1 if
    // there is none.
    auto lastBefore = [&](const char* name, std::ptrdiff_t end) {
        std::ptrdiff_t i = end - 1;
        while (i >= 0 && calls[static_cast<std::size_t>(i)] != name) --i;
        return i;
    };
    // The last texture released before the samplers must come before the final transfer buffer, so
    // staging is released after the targets.
    EXPECT_LT(lastBefore("ReleaseTexture", first("ReleaseSampler")), last("ReleaseTransferBuffer")); // then staging
    EXPECT_LT(last("ReleaseTransferBuffer"), first("ReleaseSampler"));
    // The colour expansion's empty texture and sampler come after the three samplers.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"ReleaseTexture", "ReleaseSampler", "ReleaseWindow", "DestroyDevice"}));
    // Live() of 0 means every object the device created has been released.
    EXPECT_EQ(r.Gpu->Live(), 0);
    // A second Dispose destroys nothing again: DestroyDevice stays at one call.
    renderer.Dispose(); // once only
    EXPECT_EQ(r.Gpu->CountOf("DestroyDevice"), 1);
}

} // namespace
