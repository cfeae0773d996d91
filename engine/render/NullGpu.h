#pragma once
// The device layer without a GPU: hands out handles, keeps the bytes that were uploaded and the
// calls that were recorded, and draws nothing. Headless runs and the renderer's tests use it.
// Misuse that SDL would reject (an upload past a buffer's end, a pass left open, a fence
// released twice) throws std::logic_error, so tests see it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/render/GpuDevice.h"

namespace Qel::Engine::Render {

class NullGpu final : public GpuDevice {
public:
    // Choices a test can make before the renderer uses the device.
    // Whether a device attempt (driver or null, format) succeeds; every attempt does by default.
    std::function<bool(const char* driver, Sdl::SDL_GPUShaderFormat format)> AcceptDevice;
    // Whether SDL would support the format for the driver; by default SPIR-V with "vulkan" only.
    std::function<bool(Sdl::SDL_GPUShaderFormat format, const char* driver)> ShaderFormatsSupported;
    // Texture formats and sample counts; everything up to 4 samples by default.
    std::function<bool(Sdl::SDL_GPUTextureFormat, Sdl::SDL_GPUTextureType, Sdl::SDL_GPUTextureUsageFlags)>
        FormatSupported;
    std::function<bool(Sdl::SDL_GPUTextureFormat, Sdl::SDL_GPUSampleCount)> SampleCountSupported;
    std::string AutoDriver = "vulkan"; // the driver a device made without a name reports
    std::string ErrorText = "the null device refused";
    std::string DeviceName;    // "SDL.gpu.device.name"; none when empty
    std::string DriverVersion; // "SDL.gpu.device.driver_version"; none when empty
    std::vector<Sdl::SDL_GPUPresentMode> PresentModes{Sdl::SDL_GPU_PRESENTMODE_VSYNC};
    bool RefuseSwapchainParameters = false;
    Sdl::SDL_GPUTextureFormat SwapchainFormat = Sdl::SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
    enum class SwapchainState { Ready, Minimised, Fails };
    SwapchainState Swapchain = SwapchainState::Ready;
    std::uint32_t SwapchainWidth = 1280, SwapchainHeight = 720;
    bool FailWindowClaim = false;
    bool FailTextures = false, FailBuffers = false, FailTransferBuffers = false, FailSamplers = false,
         FailShaders = false, FailPipelines = false;

    // What happened.
    struct Texture {
        Sdl::SDL_GPUTextureCreateInfo Info{};
        std::vector<std::uint8_t> Pixels; // level 0, layer 0; empty until written
        bool Released = false;
    };
    struct Buffer {
        Sdl::SDL_GPUBufferCreateInfo Info{};
        std::vector<std::uint8_t> Bytes;
        bool Released = false;
    };
    struct TransferBuffer {
        Sdl::SDL_GPUTransferBufferCreateInfo Info{};
        std::vector<std::uint8_t> Bytes;
        bool Mapped = false, Released = false;
    };
    struct Shader {
        Sdl::SDL_GPUShaderCreateInfo Info{}; // code and entry point point into the copies below
        std::vector<std::uint8_t> Code;
        std::string EntryPoint;
        bool Released = false;
    };
    struct Pipeline {
        Sdl::SDL_GPUGraphicsPipelineCreateInfo Info{}; // the arrays point into the copies below
        std::vector<Sdl::SDL_GPUVertexBufferDescription> VertexBuffers;
        std::vector<Sdl::SDL_GPUVertexAttribute> Attributes;
        std::vector<Sdl::SDL_GPUColorTargetDescription> ColourTargets;
        bool Released = false;
    };
    struct Sampler {
        Sdl::SDL_GPUSamplerCreateInfo Info{};
        bool Released = false;
    };
    struct Upload {
        bool ToTexture = false;
        std::uint64_t Source = 0; // transfer buffer id
        std::uint32_t Offset = 0; // in the transfer buffer
        std::uint64_t Destination = 0;
        std::uint32_t Size = 0; // bytes
        bool Cycle = false;
        std::uint64_t CommandBuffer = 0;
    };
    struct Map {
        std::uint64_t Buffer = 0;
        bool Cycle = false;
    };
    struct RenderPass {
        std::vector<Sdl::SDL_GPUColorTargetInfo> ColourTargets;
        bool HasDepth = false;
        Sdl::SDL_GPUDepthStencilTargetInfo Depth{};
        std::uint64_t CommandBuffer = 0;
    };
    // What the draws of render passes were given.
    struct UniformPush {
        bool Fragment = false;
        std::uint32_t Slot = 0;
        std::vector<std::uint8_t> Bytes;
        std::uint64_t CommandBuffer = 0;
    };
    struct SamplerBinding {
        std::uint32_t FirstSlot = 0;
        std::vector<Sdl::SDL_GPUTextureSamplerBinding> Bindings;
    };
    struct VertexBufferBinding {
        std::uint32_t FirstSlot = 0;
        std::vector<Sdl::SDL_GPUBufferBinding> Bindings;
    };
    struct Draw {
        std::uint64_t Pipeline = 0; // bound at the draw
        std::uint32_t Vertices = 0, Instances = 0, FirstVertex = 0, FirstInstance = 0;
        std::size_t Pass = 0; // index into RenderPasses
    };

    std::vector<std::string> Calls; // every call by name, in order ("CreateTexture", "Submit", ...)
    std::vector<std::string> DeviceAttempts; // "vulkan spirv", "auto dxil", ...
    std::map<std::uint64_t, Texture> Textures;
    std::map<std::uint64_t, Buffer> Buffers;
    std::map<std::uint64_t, TransferBuffer> TransferBuffers;
    std::map<std::uint64_t, Shader> Shaders;
    std::map<std::uint64_t, Pipeline> Pipelines;
    std::map<std::uint64_t, Sampler> Samplers;
    std::vector<Upload> Uploads;
    std::vector<Map> Maps;
    std::vector<Sdl::SDL_GPUBlitInfo> Blits;
    std::vector<RenderPass> RenderPasses;
    std::vector<Sdl::SDL_GPUTextureRegion> Downloads;
    std::vector<std::uint64_t> Submitted; // command buffers in submission order
    std::vector<UniformPush> UniformPushes;
    std::vector<Sdl::SDL_GPUViewport> Viewports;
    std::vector<Sdl::SDL_Rect> Scissors;
    std::vector<SamplerBinding> SamplerBindings; // fragment samplers
    std::vector<VertexBufferBinding> VertexBufferBindings;
    std::vector<Draw> DrawRecords;
    int Draws = 0;
    bool HasDevice = false;

    NullGpu();

    // The id behind a handle this device gave out (0 for null).
    static std::uint64_t Id(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }
    // Objects made and not yet released: textures, buffers, transfer buffers, shaders, pipelines,
    // samplers, fences, command buffers not submitted, passes not ended.
    int Live() const;
    // How many calls of that name were made.
    int CountOf(const std::string& call) const;

    bool CreateDevice(const char* driver, Sdl::SDL_GPUShaderFormat format) override;
    void DestroyDevice() override;
    std::string Error() override;
    bool SupportsShaderFormats(Sdl::SDL_GPUShaderFormat format, const char* driver) override;
    std::string DriverName() override;
    std::string DeviceProperty(const char* name) override;

    bool ClaimWindow(SDL_Window* window) override;
    void ReleaseWindow(SDL_Window* window) override;
    Sdl::SDL_GPUTextureFormat SwapchainTextureFormat(SDL_Window* window) override;
    bool WindowSupportsPresentMode(SDL_Window* window, Sdl::SDL_GPUPresentMode mode) override;
    bool SetSwapchainParameters(SDL_Window* window, Sdl::SDL_GPUSwapchainComposition composition,
                                Sdl::SDL_GPUPresentMode mode) override;
    bool TextureSupportsFormat(Sdl::SDL_GPUTextureFormat format, Sdl::SDL_GPUTextureType type,
                               Sdl::SDL_GPUTextureUsageFlags usage) override;
    bool TextureSupportsSampleCount(Sdl::SDL_GPUTextureFormat format, Sdl::SDL_GPUSampleCount count) override;

    Sdl::SDL_GPUSampler* CreateSampler(const Sdl::SDL_GPUSamplerCreateInfo& info) override;
    void ReleaseSampler(Sdl::SDL_GPUSampler* sampler) override;
    Sdl::SDL_GPUTexture* CreateTexture(const Sdl::SDL_GPUTextureCreateInfo& info) override;
    void ReleaseTexture(Sdl::SDL_GPUTexture* texture) override;
    Sdl::SDL_GPUBuffer* CreateBuffer(const Sdl::SDL_GPUBufferCreateInfo& info) override;
    void ReleaseBuffer(Sdl::SDL_GPUBuffer* buffer) override;
    Sdl::SDL_GPUTransferBuffer* CreateTransferBuffer(const Sdl::SDL_GPUTransferBufferCreateInfo& info) override;
    void ReleaseTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer) override;
    void* MapTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer, bool cycle) override;
    void UnmapTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer) override;
    Sdl::SDL_GPUShader* CreateShader(const Sdl::SDL_GPUShaderCreateInfo& info) override;
    void ReleaseShader(Sdl::SDL_GPUShader* shader) override;
    Sdl::SDL_GPUGraphicsPipeline* CreateGraphicsPipeline(const Sdl::SDL_GPUGraphicsPipelineCreateInfo& info) override;
    void ReleaseGraphicsPipeline(Sdl::SDL_GPUGraphicsPipeline* pipeline) override;

    Sdl::SDL_GPUCommandBuffer* AcquireCommandBuffer() override;
    bool Submit(Sdl::SDL_GPUCommandBuffer* commands) override;
    Sdl::SDL_GPUFence* SubmitAndAcquireFence(Sdl::SDL_GPUCommandBuffer* commands) override;
    bool WaitForFence(Sdl::SDL_GPUFence* fence) override;
    void ReleaseFence(Sdl::SDL_GPUFence* fence) override;
    bool WaitForIdle() override;
    bool WaitAndAcquireSwapchainTexture(Sdl::SDL_GPUCommandBuffer* commands, SDL_Window* window,
                                        Sdl::SDL_GPUTexture** texture, std::uint32_t* width,
                                        std::uint32_t* height) override;
    void PushVertexUniformData(Sdl::SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                               std::uint32_t length) override;
    void PushFragmentUniformData(Sdl::SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                                 std::uint32_t length) override;
    void BlitTexture(Sdl::SDL_GPUCommandBuffer* commands, const Sdl::SDL_GPUBlitInfo& info) override;
    void GenerateMipmaps(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPUTexture* texture) override;

    Sdl::SDL_GPUCopyPass* BeginCopyPass(Sdl::SDL_GPUCommandBuffer* commands) override;
    void EndCopyPass(Sdl::SDL_GPUCopyPass* pass) override;
    void UploadToTexture(Sdl::SDL_GPUCopyPass* pass, const Sdl::SDL_GPUTextureTransferInfo& source,
                         const Sdl::SDL_GPUTextureRegion& destination, bool cycle) override;
    void UploadToBuffer(Sdl::SDL_GPUCopyPass* pass, const Sdl::SDL_GPUTransferBufferLocation& source,
                        const Sdl::SDL_GPUBufferRegion& destination, bool cycle) override;
    void DownloadFromTexture(Sdl::SDL_GPUCopyPass* pass, const Sdl::SDL_GPUTextureRegion& source,
                             const Sdl::SDL_GPUTextureTransferInfo& destination) override;
    void CopyTextureToTexture(Sdl::SDL_GPUCopyPass* pass, const Sdl::SDL_GPUTextureLocation& source,
                              const Sdl::SDL_GPUTextureLocation& destination, std::uint32_t w, std::uint32_t h,
                              std::uint32_t d, bool cycle) override;

    Sdl::SDL_GPURenderPass* BeginRenderPass(Sdl::SDL_GPUCommandBuffer* commands,
                                            const Sdl::SDL_GPUColorTargetInfo* colourTargets,
                                            std::uint32_t colourTargetCount,
                                            const Sdl::SDL_GPUDepthStencilTargetInfo* depthTarget) override;
    void EndRenderPass(Sdl::SDL_GPURenderPass* pass) override;
    void BindGraphicsPipeline(Sdl::SDL_GPURenderPass* pass, Sdl::SDL_GPUGraphicsPipeline* pipeline) override;
    void SetViewport(Sdl::SDL_GPURenderPass* pass, const Sdl::SDL_GPUViewport& viewport) override;
    void SetScissor(Sdl::SDL_GPURenderPass* pass, const Sdl::SDL_Rect& scissor) override;
    void BindVertexBuffers(Sdl::SDL_GPURenderPass* pass, std::uint32_t firstSlot,
                           const Sdl::SDL_GPUBufferBinding* bindings, std::uint32_t count) override;
    void BindFragmentSamplers(Sdl::SDL_GPURenderPass* pass, std::uint32_t firstSlot,
                              const Sdl::SDL_GPUTextureSamplerBinding* bindings, std::uint32_t count) override;
    void DrawPrimitives(Sdl::SDL_GPURenderPass* pass, std::uint32_t vertices, std::uint32_t instances,
                        std::uint32_t firstVertex, std::uint32_t firstInstance) override;

private:
    enum class Pass { Copy, Render };
    std::uint64_t Next();
    void Need(bool condition, const char* what) const;
    Texture& TextureOf(const void* handle);
    Buffer& BufferOf(const void* handle);
    TransferBuffer& TransferOf(const void* handle);
    std::uint64_t CommandsOf(const void* pass, Pass kind) const;

    std::uint64_t next_ = 0;
    std::string driver_;
    std::map<std::uint64_t, bool> commandBuffers_; // id -> submitted
    std::map<std::uint64_t, bool> fences_;         // id -> released
    std::map<std::uint64_t, std::pair<Pass, std::uint64_t>> passes_; // open passes -> command buffer
    std::map<std::uint64_t, std::uint64_t> boundPipelines_;             // open render passes -> pipeline
};

} // namespace Qel::Engine::Render
