// The renderer's device: backends and device creation, the window claim, device facts,
// samplers, built-in resources, shader loading, present modes and Dispose.
#include "engine/render/Renderer.h"

#include <iostream>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/MissingRequirement.h"
#include "engine/core/Resources.h"
#include "engine/render/SdlGpu.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

// Uses the window's own loaded SDL entry points when it has them; otherwise the SdlGpu is built
// with its default constructor.
std::unique_ptr<GpuDevice> SdlDevice(Window& window) {
    if (const Sdl::Api* api = window.SdlApi()) return std::make_unique<SdlGpu>(*api);
    return std::make_unique<SdlGpu>();
}

} // namespace

// A function-local static, so the table is built once on first use; its order is the order in
// which an Auto attempt tries the formats.
const std::array<Renderer::ShaderFormat, 3>& Renderer::Formats() {
    static const std::array<ShaderFormat, 3> formats{{
        {static_cast<int>(SDL_GPU_SHADERFORMAT_DXIL), ".dxil"},
        {static_cast<int>(SDL_GPU_SHADERFORMAT_MSL), ".msl"},
        {static_cast<int>(SDL_GPU_SHADERFORMAT_SPIRV), ".spv"},
    }};
    return formats;
}

// Vulkan and every backend other than Direct3D12 and Metal share the SPIR-V row, so FormatOf never
// fails.
const Renderer::ShaderFormat& Renderer::FormatOf(GpuBackend backend) {
    switch (backend) {
    case GpuBackend::Direct3D12: return Formats()[0];
    case GpuBackend::Metal: return Formats()[1];
    default: return Formats()[2];
    }
}

// One probe resource stands for the whole set: a format counts as embedded exactly when
// "shaders/palette.vs" plus its extension, such as "shaders/palette.vs.spv", is found.
bool Renderer::Embedded(const ShaderFormat& format) {
    return !FindResource("shaders/palette.vs" + format.Extension).empty();
}

Renderer::Renderer(Window& window, GpuBackend wish) : Renderer(window, wish, SdlDevice(window)) {}

Renderer::Renderer(Window& window, GpuBackend wish, std::unique_ptr<GpuDevice> device)
    : window_(window), wish_(wish), device_(std::move(device)) {
    // If Construct throws partway, Dispose releases whatever was made up to that point. It sets
    // disposed_, so any later Dispose call returns at once.
    try {
        Construct();
    } catch (...) {
        Dispose();
        throw;
    }
}

Renderer::~Renderer() {
    try {
        Dispose();
    } catch (...) {
        // A destructor must not throw; Dispose called directly reports its failures.
    }
}

// Tries each entry of GpuBackends::Attempts in order. An Auto entry tries every embedded format
// with a null driver, and the first that SDL accepts wins. A named backend needs its own format
// embedded and is then created with its driver. Each skip or failure writes one line to err. The
// empty result has Format 0 and extension "".
Renderer::ShaderFormat Renderer::CreateDevice(GpuDevice& device, GpuBackend wish, HostOs os, std::ostream& err) {
    if (wish != GpuBackend::Auto && GpuBackends::Resolve(wish, os) != wish)
        err << "GPU backend " << GpuBackends::Name(wish) << " not on this OS: using SDL's choice\n";
    for (GpuBackend backend : GpuBackends::Attempts(wish, os)) {
        // Auto stops at the first format that makes a device; if none does, the loop goes on to
        // the next attempt.
        if (backend == GpuBackend::Auto) {
            for (const ShaderFormat& format : Formats())
                if (Embedded(format) && device.CreateDevice(nullptr, static_cast<SDL_GPUShaderFormat>(format.Format)))
                    return format;
            continue;
        }
        const ShaderFormat& format = FormatOf(backend);
        if (!Embedded(format)) {
            err << "GPU backend " << GpuBackends::Name(backend) << ": no " << format.Extension
                << " shaders in this build, using SDL's choice\n";
            continue;
        }
        if (device.CreateDevice(GpuBackends::Driver(backend), static_cast<SDL_GPUShaderFormat>(format.Format)))
            return format;
        err << "GPU backend " << GpuBackends::Name(backend) << " failed (" << device.Error()
            << "), using SDL's choice\n";
    }
    return {};
}

void Renderer::Construct() {
    format_ = CreateDevice(*device_, wish_, OsInfo::Current(), std::cerr);
    // A zero format bit is how CreateDevice reports that no attempt succeeded.
    deviceMade_ = format_.Format != 0;
    // The shaders embedded here are SPIR-V only, so the one device this build can make is Vulkan's.
    if (!deviceMade_)
        throw MissingRequirement(Cat("No Vulkan driver (SDL_CreateGPUDevice: ", device_->Error(),
                                     "): install a Vulkan driver for your GPU, such as Debian's mesa-vulkan-drivers"));
    // The flag is stored before Check throws, so Dispose releases the window only when the claim
    // actually succeeded.
    windowClaimed_ = device_->ClaimWindow(window_.Handle());
    Check(windowClaimed_, "SDL_ClaimWindowForGPUDevice");

    gpu_.Name = device_->DeviceProperty(SDL_PROP_GPU_DEVICE_NAME_STRING);
    gpu_.DriverVersion = device_->DeviceProperty(SDL_PROP_GPU_DEVICE_DRIVER_VERSION_STRING);
    gpu_.Backend = GpuBackends::Of(device_->DriverName());
    swapchainFormat_ = FormatName(device_->SwapchainTextureFormat(window_.Handle()));

    // The scene depth needs only depth-target use: D32_FLOAT where the device offers it, else
    // D24_UNORM.
    sceneDepthFormat_ = device_->TextureSupportsFormat(SDL_GPU_TEXTUREFORMAT_D32_FLOAT, SDL_GPU_TEXTURETYPE_2D,
                                                       SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET)
                            ? SDL_GPU_TEXTUREFORMAT_D32_FLOAT
                            : SDL_GPU_TEXTUREFORMAT_D24_UNORM;
    // Both nearest samplers have max LOD 0, so only level 0 is ever read. Index textures repeat,
    // while palettes clamp, so an edge index never wraps onto the other end.
    indexSampler_ = MakeSampler(SDL_GPU_FILTER_NEAREST, SDL_GPU_SAMPLERADDRESSMODE_REPEAT, 0);
    paletteSampler_ = MakeSampler(SDL_GPU_FILTER_NEAREST, SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE, 0);
    // Sampled depth must also be readable by a sampler, so the test adds sampler usage, and the
    // fallback is D16_UNORM instead.
    sampledDepthFormat_ =
        device_->TextureSupportsFormat(SDL_GPU_TEXTUREFORMAT_D32_FLOAT, SDL_GPU_TEXTURETYPE_2D,
                                       SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET)
            ? SDL_GPU_TEXTUREFORMAT_D32_FLOAT
            : SDL_GPU_TEXTUREFORMAT_D16_UNORM;
    // A linear filter also gives linear mip blending in MakeSampler, and a max LOD of 1000 leaves
    // every mip level reachable.
    linearSampler_ = MakeSampler(SDL_GPU_FILTER_LINEAR, SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE, 1000);
    depthFormat_ = FormatName(sceneDepthFormat_);

    // Built-in resources, below every later mark.
    stream_.reserve(StreamCapacity);
    // Creation order fixes the handles: the first dynamic mesh is handle 0 (CanvasMesh) and the
    // second is handle 1 (StreamMesh). Reordering these calls would break both constants.
    CreateDynamicMesh(CanvasCapacity); // mesh 0
    CreateDynamicMesh(StreamCapacity); // mesh 1
    CreateColourSampler();
    // A single transparent black texel, made as texture 0.
    const std::uint8_t empty[4] = {0, 0, 0, 0};
    CreateRgbaTexture(1, 1, empty); // texture 0: bound where a material has no texture
}

SDL_GPUSampler* Renderer::MakeSampler(SDL_GPUFilter filter, SDL_GPUSamplerAddressMode address, float maxLod) {
    SDL_GPUSamplerCreateInfo info{};
    info.min_filter = filter;
    info.mag_filter = filter;
    // The mip mode follows the filter, so nearest samplers never blend between levels.
    info.mipmap_mode = filter == SDL_GPU_FILTER_LINEAR ? SDL_GPU_SAMPLERMIPMAPMODE_LINEAR : SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
    info.address_mode_u = address;
    info.address_mode_v = address;
    info.address_mode_w = address;
    info.max_lod = maxLod;
    SDL_GPUSampler* sampler = device_->CreateSampler(info);
    Check(sampler != nullptr, "SDL_CreateGPUSampler");
    return sampler;
}

// Waits before releasing so the GPU has finished the fenced work. Nulling the pointer makes a
// second call a no-op.
void Renderer::ReleaseFence(SDL_GPUFence*& fence) {
    if (!fence) return;
    device_->WaitForFence(fence);
    device_->ReleaseFence(fence);
    fence = nullptr;
}

// Runs once; later calls return at once. Pending uploads are submitted and the fences waited on,
// and WaitForIdle runs before any resource is freed, so nothing still in use by the GPU is
// released. The window is given back before the device is destroyed.
void Renderer::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Without a device, nothing was created on it, so there is nothing to release.
    if (!deviceMade_) return;
    GpuDevice& d = *device_;
    FlushUploads();
    ReleaseFence(uploadFence_);
    ReleaseFence(offscreenFence_);
    d.WaitForIdle();
    for (const TextureEntry& t : textures_) d.ReleaseTexture(t.Texture);
    textures_.clear();
    for (const MeshEntry& m : meshes_) d.ReleaseBuffer(m.Buffer);
    meshes_.clear();
    // Dynamic meshes own only their staging buffers here; their GPU buffers were already released
    // with meshes_.
    for (const auto& [handle, mesh] : dynamic_) d.ReleaseTransferBuffer(mesh.Staging);
    dynamic_.clear();
    for (const auto& [key, pipeline] : pipelines_) d.ReleaseGraphicsPipeline(pipeline);
    pipelines_.clear();
    ReleaseTargets();
    ReleaseEnhanced();
    if (colourStaging_) d.ReleaseTransferBuffer(colourStaging_);
    if (ring_) d.ReleaseTransferBuffer(ring_);
    colourStaging_ = ring_ = nullptr;
    for (SDL_GPUSampler* s : {indexSampler_, paletteSampler_, linearSampler_})
        if (s) d.ReleaseSampler(s);
    indexSampler_ = paletteSampler_ = linearSampler_ = nullptr;
    DisposeColours();
    if (windowClaimed_) d.ReleaseWindow(window_.Handle());
    windowClaimed_ = false;
    d.DestroyDevice();
    deviceMade_ = false;
}

// Auto is always listed. Any other backend of the OS is listed only when its shaders are embedded
// and the callback accepts its format for its driver.
std::vector<GpuBackend> Renderer::Backends(
    HostOs os, const std::function<bool(SDL_GPUShaderFormat, const char*)>& supportsShaderFormats) {
    std::vector<GpuBackend> list;
    for (GpuBackend backend : GpuBackends::On(os)) {
        const ShaderFormat& format = FormatOf(backend);
        if (backend == GpuBackend::Auto ||
            (Embedded(format) &&
             supportsShaderFormats(static_cast<SDL_GPUShaderFormat>(format.Format), GpuBackends::Driver(backend))))
            list.push_back(backend);
    }
    return list;
}

std::vector<GpuBackend> Renderer::Backends() {
    const Sdl::Api* api = Sdl::TryLoad();
    // When SDL cannot be loaded, the list is empty, without even Auto.
    if (!api) return {};
    return Backends(OsInfo::Current(), [api](SDL_GPUShaderFormat format, const char* driver) {
        return api->SDL_GPUSupportsShaderFormats(format, driver);
    });
}

// Takes the first mode from PresentModes::Order that the window supports. If none is supported, it
// keeps PresentVSync.
void Renderer::SetVSync(Render::VSync vsync) {
    int mode = PresentVSync;
    for (int candidate : PresentModes::Order(vsync))
        if (device_->WindowSupportsPresentMode(window_.Handle(), static_cast<SDL_GPUPresentMode>(candidate))) {
            mode = candidate;
            break;
        }
    // When the mode is unchanged, the swapchain is not touched. A failed change leaves
    // currentPresentMode_ as it was, so the next call tries again.
    if (mode == currentPresentMode_) return;
    if (device_->SetSwapchainParameters(window_.Handle(), SDL_GPU_SWAPCHAINCOMPOSITION_SDR,
                                        static_cast<SDL_GPUPresentMode>(mode)))
        currentPresentMode_ = mode;
    else
        std::cerr << "VSync " << mode << ": " << device_->Error() << "\n";
}

Render::VSync Renderer::VSync() const {
    // Any mode other than IMMEDIATE or MAILBOX reads as On.
    switch (currentPresentMode_) {
    case PresentImmediate: return Render::VSync::Off;
    case PresentMailbox: return Render::VSync::Adaptive;
    default: return Render::VSync::On;
    }
}

std::string Renderer::FormatName(SDL_GPUTextureFormat format) {
    static constexpr const char* names[] = {
#define QEL_FORMAT_NAME(n) #n,
        QEL_SDL_GPU_TEXTURE_FORMATS(QEL_FORMAT_NAME)
#undef QEL_FORMAT_NAME
    };
    // The names array is indexed by the enum's value. A value outside the table comes back as its
    // decimal digits, for example -1 gives "-1".
    int i = static_cast<int>(format);
    if (i < 0 || i >= static_cast<int>(std::size(names))) return std::to_string(i);
    return names[i];
}

SDL_GPUShader* Renderer::LoadShader(std::string_view name, int stage, int samplerCount) {
    // For example, "palette.vs" with the SPIR-V format looks up "shaders/palette.vs.spv".
    std::string resource = Cat("shaders/", name, format_.Extension);
    std::span<const std::uint8_t> code = FindResource(resource);
    if (code.empty()) {
        std::string all;
        // Walks the resource table up to the entry with a null name and joins every name with ",
        // ", so the error shows what the build actually holds.
        for (const EmbeddedResource* r = EmbeddedResourceTable(); r->Name; ++r) all += Cat(all.empty() ? "" : ", ", r->Name);
        throw IoError(Cat("Shader ", name, " not embedded: ", all));
    }
    SDL_GPUShaderCreateInfo info{};
    info.code_size = code.size();
    info.code = code.data();
    // Stage 0 is the vertex stage with entry point vs_main; any other value is treated as fragment
    // with ps_main.
    info.entrypoint = stage == 0 ? "vs_main" : "ps_main";
    info.format = static_cast<SDL_GPUShaderFormat>(format_.Format);
    info.stage = stage == 0 ? SDL_GPU_SHADERSTAGE_VERTEX : SDL_GPU_SHADERSTAGE_FRAGMENT;
    info.num_samplers = static_cast<std::uint32_t>(samplerCount);
    info.num_uniform_buffers = static_cast<std::uint32_t>(UniformBuffers(name));
    SDL_GPUShader* shader = device_->CreateShader(info);
    Check(shader != nullptr, Cat("SDL_CreateGPUShader ", name));
    return shader;
}

// Keyed by program name, not shader file name: "enhanced" 4, "post" 3, "depth" and "gamma" 1,
// every other program 2.
int Renderer::SamplerCount(std::string_view program) {
    if (program == "enhanced") return 4;
    if (program == "post") return 3;
    if (program == "depth" || program == "gamma") return 1;
    return 2;
}

int Renderer::UniformBuffers(std::string_view shader) {
    return shader == "enhanced.ps" ? 2 : 1;
}

// The thrown message joins the call's name with SDL's last error text from the device layer.
void Renderer::Check(bool ok, std::string_view call) {
    if (!ok) throw InvalidOperationError(Cat(call, ": ", device_->Error()));
}

} // namespace Qel::Engine::Render
