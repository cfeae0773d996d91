/*
 * Implements the GpuDevice interface on SDL3's GPU API: renderer code calls the virtual methods,
 * and this class passes them to the Sdl::Api function table it holds by reference. Its only other
 * state is device_, the SDL device that the device-level calls act on. Handles come out of Create,
 * Acquire and Begin calls and go back through the matching Release, Submit or End call. A frame
 * follows SDL's order: acquire a command buffer, begin a copy or render pass on it, record into
 * the pass, end it, then submit the buffer.
 */
#pragma once
// The device layer on SDL3's GPU interface: every call goes straight to SDL.
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Sdl.h"
#include "engine/render/GpuDevice.h"

namespace Qel::Engine::Render {

class SdlGpu final : public GpuDevice {
public:
    // Loads SDL (throws IoError when the library or a function is missing). SDL's video
    // subsystem must be running (the Window starts it).
    SdlGpu();
    // Takes a function table loaded elsewhere; api_ keeps only a reference, so that table must
    // outlive this object.
    explicit SdlGpu(const Sdl::Api& api) : api_(api) {}
    ~SdlGpu() override;
    // Copying is deleted, so no two SdlGpu objects hold the same device_ pointer.
    SdlGpu(const SdlGpu&) = delete;
    SdlGpu& operator=(const SdlGpu&) = delete;

    // The properties a device is created with, in the order they are set: the driver name
    // (only when one is given), the one shader format, then the features and debug mode
    // switched off. Booleans read "true" or "false".
    static std::vector<std::pair<std::string, std::string>> CreateProperties(const char* driver,
                                                                             Sdl::SDL_GPUShaderFormat format);

    // Hands out the raw SDL device for code that calls SDL itself; null until a device has been
    // stored.
    Sdl::SDL_GPUDevice* Device() const { return device_; }

    // False means SDL made no device; Error then gives SDL's text for the failure.
    bool CreateDevice(const char* driver, Sdl::SDL_GPUShaderFormat format) override;
    void DestroyDevice() override;
    std::string Error() override;
    // Takes a driver name and no device, so a shader format can be chosen before CreateDevice
    // runs.
    bool SupportsShaderFormats(Sdl::SDL_GPUShaderFormat format, const char* driver) override;
    std::string DriverName() override;
    std::string DeviceProperty(const char* name) override;

    // SDL needs a window claimed for this device before any swapchain call for it, and released
    // before the window or the device is destroyed.
    bool ClaimWindow(SDL_Window* window) override;
    void ReleaseWindow(SDL_Window* window) override;
    Sdl::SDL_GPUTextureFormat SwapchainTextureFormat(SDL_Window* window) override;
    bool WindowSupportsPresentMode(SDL_Window* window, Sdl::SDL_GPUPresentMode mode) override;
    // Ask WindowSupportsPresentMode first, since SDL refuses a present mode the window lacks.
    bool SetSwapchainParameters(SDL_Window* window, Sdl::SDL_GPUSwapchainComposition composition,
                                Sdl::SDL_GPUPresentMode mode) override;
    bool TextureSupportsFormat(Sdl::SDL_GPUTextureFormat format, Sdl::SDL_GPUTextureType type,
                               Sdl::SDL_GPUTextureUsageFlags usage) override;
    bool TextureSupportsSampleCount(Sdl::SDL_GPUTextureFormat format, Sdl::SDL_GPUSampleCount count) override;

    // Each Create call pairs with the Release call of the same kind, made through this device.
    Sdl::SDL_GPUSampler* CreateSampler(const Sdl::SDL_GPUSamplerCreateInfo& info) override;
    void ReleaseSampler(Sdl::SDL_GPUSampler* sampler) override;
    Sdl::SDL_GPUTexture* CreateTexture(const Sdl::SDL_GPUTextureCreateInfo& info) override;
    void ReleaseTexture(Sdl::SDL_GPUTexture* texture) override;
    Sdl::SDL_GPUBuffer* CreateBuffer(const Sdl::SDL_GPUBufferCreateInfo& info) override;
    void ReleaseBuffer(Sdl::SDL_GPUBuffer* buffer) override;
    Sdl::SDL_GPUTransferBuffer* CreateTransferBuffer(const Sdl::SDL_GPUTransferBufferCreateInfo& info) override;
    void ReleaseTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer) override;
    // Returns where the CPU writes transfer data; with cycle true SDL may hand over fresh memory
    // while the GPU still uses the old contents. Unmap before the buffer is used in an upload.
    void* MapTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer, bool cycle) override;
    void UnmapTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer) override;
    Sdl::SDL_GPUShader* CreateShader(const Sdl::SDL_GPUShaderCreateInfo& info) override;
    void ReleaseShader(Sdl::SDL_GPUShader* shader) override;
    Sdl::SDL_GPUGraphicsPipeline* CreateGraphicsPipeline(const Sdl::SDL_GPUGraphicsPipelineCreateInfo& info) override;
    void ReleaseGraphicsPipeline(Sdl::SDL_GPUGraphicsPipeline* pipeline) override;

    // A command buffer is used up by one Submit or SubmitAndAcquireFence; the fence from the
    // latter is waited on with WaitForFence and handed back with ReleaseFence.
    Sdl::SDL_GPUCommandBuffer* AcquireCommandBuffer() override;
    bool Submit(Sdl::SDL_GPUCommandBuffer* commands) override;
    Sdl::SDL_GPUFence* SubmitAndAcquireFence(Sdl::SDL_GPUCommandBuffer* commands) override;
    bool WaitForFence(Sdl::SDL_GPUFence* fence) override;
    void ReleaseFence(Sdl::SDL_GPUFence* fence) override;
    bool WaitForIdle() override;
    // A true result can still leave the texture null (SDL gives none for a minimised window, for
    // example), so check it before drawing.
    bool WaitAndAcquireSwapchainTexture(Sdl::SDL_GPUCommandBuffer* commands, SDL_Window* window,
                                        Sdl::SDL_GPUTexture** texture, std::uint32_t* width,
                                        std::uint32_t* height) override;
    // length is the byte size of one block, for example sizeof(LitVertexUniforms), 128 bytes, for
    // vertex slot 0 of "enhanced".
    void PushVertexUniformData(Sdl::SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                               std::uint32_t length) override;
    void PushFragmentUniformData(Sdl::SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                                 std::uint32_t length) override;
    void BlitTexture(Sdl::SDL_GPUCommandBuffer* commands, const Sdl::SDL_GPUBlitInfo& info) override;
    void GenerateMipmaps(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPUTexture* texture) override;

    // The copy pass holds the uploads, downloads and copies below; end it before another pass
    // begins on the same command buffer or the buffer is submitted.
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

    // Draws into the first colourTargetCount entries of colourTargets; depthTarget may be null
    // when no depth buffer is used.
    Sdl::SDL_GPURenderPass* BeginRenderPass(Sdl::SDL_GPUCommandBuffer* commands,
                                            const Sdl::SDL_GPUColorTargetInfo* colourTargets,
                                            std::uint32_t colourTargetCount,
                                            const Sdl::SDL_GPUDepthStencilTargetInfo* depthTarget) override;
    void EndRenderPass(Sdl::SDL_GPURenderPass* pass) override;
    void BindGraphicsPipeline(Sdl::SDL_GPURenderPass* pass, Sdl::SDL_GPUGraphicsPipeline* pipeline) override;
    void SetViewport(Sdl::SDL_GPURenderPass* pass, const Sdl::SDL_GPUViewport& viewport) override;
    void SetScissor(Sdl::SDL_GPURenderPass* pass, const Sdl::SDL_Rect& scissor) override;
    // Fills count consecutive slots from firstSlot: firstSlot 1 with count 2 binds slots 1 and 2.
    void BindVertexBuffers(Sdl::SDL_GPURenderPass* pass, std::uint32_t firstSlot,
                           const Sdl::SDL_GPUBufferBinding* bindings, std::uint32_t count) override;
    void BindFragmentSamplers(Sdl::SDL_GPURenderPass* pass, std::uint32_t firstSlot,
                              const Sdl::SDL_GPUTextureSamplerBinding* bindings, std::uint32_t count) override;
    void DrawPrimitives(Sdl::SDL_GPURenderPass* pass, std::uint32_t vertices, std::uint32_t instances,
                        std::uint32_t firstVertex, std::uint32_t firstInstance) override;

private:
    const Sdl::Api& api_;
    // The SDL device the other calls act on; starts as nullptr.
    Sdl::SDL_GPUDevice* device_ = nullptr;
};

} // namespace Qel::Engine::Render
