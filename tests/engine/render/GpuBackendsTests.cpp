// Backend choice: the pure tables, the attempts with their fallback lines, the backends the
// options page offers, and the properties a device is created with.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/render/GpuBackend.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "engine/render/SdlGpu.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using B = GpuBackend;

TEST(GpuBackends, SystemListsResolutionAndAttempts) {
    EXPECT_EQ(GpuBackends::On(HostOs::Windows), (std::vector<B>{B::Direct3D12, B::Vulkan}));
    EXPECT_EQ(GpuBackends::On(HostOs::MacOs), (std::vector<B>{B::Metal}));
    EXPECT_EQ(GpuBackends::On(HostOs::Linux), (std::vector<B>{B::Vulkan}));
    EXPECT_EQ(GpuBackends::On(HostOs::Other), (std::vector<B>{B::Vulkan}));

    struct Case {
        B Wish;
        HostOs Os;
        B Resolved;
        std::vector<B> Attempts;
    };
    const Case cases[] = {
        {B::Metal, HostOs::Windows, B::Direct3D12, {B::Direct3D12, B::Auto}},
        {B::Vulkan, HostOs::Windows, B::Vulkan, {B::Vulkan, B::Auto}},
        {B::Direct3D12, HostOs::Windows, B::Direct3D12, {B::Direct3D12, B::Auto}},
        {B::Direct3D12, HostOs::Linux, B::Vulkan, {B::Vulkan, B::Auto}},
        {B::Metal, HostOs::MacOs, B::Metal, {B::Metal, B::Auto}},
        {B::Auto, HostOs::Windows, B::Direct3D12, {B::Auto}},
        {B::Auto, HostOs::Linux, B::Vulkan, {B::Auto}},
    };
    for (const Case& c : cases) {
        // The OS goes into the trace as its enum number, next to the wish's display name, so a
        // failing row can be told apart from the others.
        SCOPED_TRACE(GpuBackends::Name(c.Wish) + " on " + std::to_string(static_cast<int>(c.Os)));
        EXPECT_EQ(GpuBackends::Resolve(c.Wish, c.Os), c.Resolved);
        EXPECT_EQ(GpuBackends::Attempts(c.Wish, c.Os), c.Attempts);
    }
}

TEST(GpuBackends, DriversNamesAndParsing) {
    // Auto maps to no driver string; a null driver is what the Auto attempt below passes to the
    // device, so the choice is left to SDL.
    EXPECT_EQ(GpuBackends::Driver(B::Auto), nullptr);
    EXPECT_STREQ(GpuBackends::Driver(B::Direct3D12), "direct3d12");
    EXPECT_STREQ(GpuBackends::Driver(B::Vulkan), "vulkan");
    EXPECT_STREQ(GpuBackends::Driver(B::Metal), "metal");
    // Of is the exact inverse of Driver. It compares case-sensitively, and anything it does not
    // know, including the empty string, becomes Auto instead of failing.
    EXPECT_EQ(GpuBackends::Of("vulkan"), B::Vulkan);
    EXPECT_EQ(GpuBackends::Of("direct3d12"), B::Direct3D12);
    EXPECT_EQ(GpuBackends::Of("metal"), B::Metal);
    EXPECT_EQ(GpuBackends::Of("Vulkan"), B::Auto); // ordinal comparison
    EXPECT_EQ(GpuBackends::Of(""), B::Auto);

    EXPECT_EQ(GpuBackends::Name(B::Direct3D12), "Direct3D 12");
    EXPECT_EQ(GpuBackends::Name(B::Auto), "Auto");
    EXPECT_EQ(GpuBackends::Name(B::Vulkan), "Vulkan");
    EXPECT_EQ(GpuBackends::Name(B::Metal), "Metal");

    // Parse ignores case and accepts the driver names, the display names written without a space,
    // Auto and the alias d3d12. Everything else gives nullopt, so a caller can tell a bad value
    // from a real Auto; "Direct3D 12" itself, with its space, would be refused.
    EXPECT_EQ(GpuBackends::Parse("d3d12"), B::Direct3D12);
    EXPECT_EQ(GpuBackends::Parse("Direct3D12"), B::Direct3D12);
    EXPECT_EQ(GpuBackends::Parse("VULKAN"), B::Vulkan);
    EXPECT_EQ(GpuBackends::Parse("metal"), B::Metal);
    EXPECT_EQ(GpuBackends::Parse("Auto"), B::Auto);
    for (const char* refused : {"", "direct3d 12", "dx12", " vulkan", "opengl"}) EXPECT_EQ(GpuBackends::Parse(refused), std::nullopt) << refused;
}

TEST(GpuBackends, PresentModeOrder) {
    // Each setting lists its present modes from most to least preferred, and each list ends in
    // PresentVSync. Off tries immediate, then mailbox, then vsync, and an out-of-range VSync value
    // (7) gets the vsync-only list.
    EXPECT_EQ(PresentModes::Order(VSync::Off), (std::vector<int>{PresentImmediate, PresentMailbox, PresentVSync}));
    EXPECT_EQ(PresentModes::Order(VSync::Adaptive), (std::vector<int>{PresentMailbox, PresentVSync}));
    EXPECT_EQ(PresentModes::Order(VSync::On), (std::vector<int>{PresentVSync}));
    EXPECT_EQ(PresentModes::Order(static_cast<VSync>(7)), (std::vector<int>{PresentVSync}));
    // Name maps 1 and 2 to their names; 0 and any unknown number (9) both read as VSYNC.
    EXPECT_EQ(PresentModes::Name(1), "IMMEDIATE");
    EXPECT_EQ(PresentModes::Name(2), "MAILBOX");
    EXPECT_EQ(PresentModes::Name(0), "VSYNC");
    EXPECT_EQ(PresentModes::Name(9), "VSYNC");
}

// One CreateDevice scenario: the wish and OS going in, how the NullGpu refuses, the expected
// device attempts as "driver format" strings ("auto" for the null driver), the exact error text,
// and the expected shader extension, empty when no device came up.
struct Attempt {
    B Wish;
    HostOs Os;
    bool RefuseNamed; // the device of a named driver fails
    // Refuses every device, the Auto attempt included, so nothing can come up.
    bool RefuseAll;
    std::vector<std::string> Tried;
    std::string Lines;
    std::string Extension;
};

// CreateDevice walks the Attempts list. A backend with no embedded shaders for its format is
// reported and skipped without a device attempt. A refused named device is reported once, and a
// failed Auto adds no line. For example, Metal on Windows resolves to Direct3D 12, which has no
// .dxil shaders, so "auto spirv" is the only attempt.
TEST(GpuBackends, CreateDeviceFallsBackWithOneLineEach) {
    const Attempt cases[] = {
        // Metal on Windows: not offered, then Direct3D 12 has no shaders here, then SDL's choice.
        {B::Metal, HostOs::Windows, false, false, {"auto spirv"},
         "GPU backend Metal not on this OS: using SDL's choice\n"
         "GPU backend Direct3D 12: no .dxil shaders in this build, using SDL's choice\n",
         ".spv"},
        // Vulkan on Windows refused by SDL: the failure line, then SDL's choice.
        {B::Vulkan, HostOs::Windows, true, false, {"vulkan spirv", "auto spirv"},
         "GPU backend Vulkan failed (the null device refused), using SDL's choice\n", ".spv"},
        // Metal where it is offered: no .msl shaders, and Auto skips the .msl row too.
        {B::Metal, HostOs::MacOs, false, false, {"auto spirv"},
         "GPU backend Metal: no .msl shaders in this build, using SDL's choice\n", ".spv"},
        {B::Vulkan, HostOs::Linux, false, false, {"vulkan spirv"}, "", ".spv"},
        {B::Auto, HostOs::Linux, false, false, {"auto spirv"}, "", ".spv"},
        // Nothing works: no line for Auto, and no format.
        {B::Vulkan, HostOs::Linux, true, true, {"vulkan spirv", "auto spirv"},
         "GPU backend Vulkan failed (the null device refused), using SDL's choice\n", ""},
    };
    for (const Attempt& c : cases) {
        SCOPED_TRACE(GpuBackends::Name(c.Wish) + " on " + std::to_string(static_cast<int>(c.Os)));
        NullGpu gpu;
        gpu.AcceptDevice = [&](const char* driver, Sdl::SDL_GPUShaderFormat) {
            // The driver is null only on the Auto attempt, so RefuseNamed alone still lets SDL's
            // own choice succeed.
            return !(c.RefuseAll || (driver && c.RefuseNamed));
        };
        std::ostringstream err;
        Renderer::ShaderFormat format = Renderer::CreateDevice(gpu, c.Wish, c.Os, err);
        EXPECT_EQ(gpu.DeviceAttempts, c.Tried);
        EXPECT_EQ(err.str(), c.Lines);
        EXPECT_EQ(format.Extension, c.Extension);
        // A zero Format goes with an empty Extension when no device came up; otherwise the test
        // expects the value paired with .spv.
        EXPECT_EQ(format.Format, c.Extension.empty() ? 0 : 2);
    }
}

// Backends keeps an OS backend only if this build embeds shaders for it and the predicate accepts
// its format and driver. In this build that leaves Vulkan at most.
TEST(GpuBackends, OfferedBackendsNeedEmbeddedShadersAndSdlSupport) {
    auto spirvOnly = [](Sdl::SDL_GPUShaderFormat f, const char*) { return f == Sdl::SDL_GPU_SHADERFORMAT_SPIRV; };
    auto everything = [](Sdl::SDL_GPUShaderFormat, const char*) { return true; };
    auto nothing = [](Sdl::SDL_GPUShaderFormat, const char*) { return false; };
    EXPECT_EQ(Renderer::Backends(HostOs::Windows, everything), std::vector<B>{B::Vulkan}); // no DXIL here
    EXPECT_EQ(Renderer::Backends(HostOs::Windows, spirvOnly), std::vector<B>{B::Vulkan});
    EXPECT_EQ(Renderer::Backends(HostOs::Windows, nothing), std::vector<B>{});
    // Metal would need .msl shaders, so macOS offers nothing even when SDL accepts everything.
    EXPECT_EQ(Renderer::Backends(HostOs::MacOs, everything), std::vector<B>{});
    EXPECT_EQ(Renderer::Backends(HostOs::Linux, spirvOnly), std::vector<B>{B::Vulkan});
    std::vector<std::string> asked;
    // This probe records each predicate call. On Linux it is asked once, with the format number
    // and the driver name.
    Renderer::Backends(HostOs::Linux, [&](Sdl::SDL_GPUShaderFormat f, const char* driver) {
        asked.push_back(std::to_string(f) + " " + driver);
        return true;
    });
    EXPECT_EQ(asked, std::vector<std::string>{"2 vulkan"});
}

// CreateProperties emits the name entry only for a non-null driver, then the flag for the given
// shader format, then depth clamping, clip distance and debug mode switched off.
TEST(GpuBackends, DeviceCreationProperties) {
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(SdlGpu::CreateProperties("vulkan", Sdl::SDL_GPU_SHADERFORMAT_SPIRV),
              (P{{"SDL.gpu.device.create.name", "vulkan"},
                 {"SDL.gpu.device.create.shaders.spirv", "true"},
                 {"SDL.gpu.device.create.feature.depth_clamping", "false"},
                 {"SDL.gpu.device.create.feature.clip_distance", "false"},
                 {"SDL.gpu.device.create.debugmode", "false"}}));
    P dxil = SdlGpu::CreateProperties(nullptr, Sdl::SDL_GPU_SHADERFORMAT_DXIL);
    // With a null driver the name entry is dropped, leaving four entries with the shaders flag
    // first; the ASSERT stops the test before dxil[0] could index an empty list.
    ASSERT_EQ(dxil.size(), 4u);
    EXPECT_EQ(dxil[0], (std::pair<std::string, std::string>{"SDL.gpu.device.create.shaders.dxil", "true"}));
    EXPECT_EQ(SdlGpu::CreateProperties(nullptr, Sdl::SDL_GPU_SHADERFORMAT_MSL)[0].first,
              "SDL.gpu.device.create.shaders.msl");
}

} // namespace
