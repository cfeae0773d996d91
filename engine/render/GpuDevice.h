#pragma once
// The one narrow layer between the renderer and a GPU: the SDL GPU calls the renderer makes,
// as virtual functions over SDL's own description structs. SdlGpu forwards them to SDL;
// NullGpu hands out handles, keeps what was uploaded and recorded, and draws nothing.
// An object of this layer stands for one device: CreateDevice makes it, DestroyDevice ends it,
// and every other call needs it.
#include <cstdint>
#include <string>

#include "engine/platform/SdlGpuTypes.h"

namespace Qel::Engine::Render {

using Sdl::SDL_Window;

class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    // One attempt at a device that takes shaders of exactly one format; driver null lets SDL
    // choose. True when the device exists afterwards.
    virtual bool CreateDevice(const char* driver, Sdl::SDL_GPUShaderFormat format) = 0;
    virtual void DestroyDevice() = 0;
    // SDL's current error text ("" when none).
    virtual std::string Error() = 0;
    // Whether SDL can make a device of that driver that takes the format (no device needed).
    virtual bool SupportsShaderFormats(Sdl::SDL_GPUShaderFormat format, const char* driver) = 0;
    // The device's SDL driver name ("" when none), and a string property of the device ("" when
    // SDL gives none).
    virtual std::string DriverName() = 0;
    virtual std::string DeviceProperty(const char* name) = 0;

    virtual bool ClaimWindow(SDL_Window* window) = 0;
    virtual void ReleaseWindow(SDL_Window* window) = 0;
    virtual Sdl::SDL_GPUTextureFormat SwapchainTextureFormat(SDL_Window* window) = 0;
    virtual bool WindowSupportsPresentMode(SDL_Window* window, Sdl::SDL_GPUPresentMode mode) = 0;
    virtual bool SetSwapchainParameters(SDL_Window* window, Sdl::SDL_GPUSwapchainComposition composition,
                                        Sdl::SDL_GPUPresentMode mode) = 0;
    virtual bool TextureSupportsFormat(Sdl::SDL_GPUTextureFormat format, Sdl::SDL_GPUTextureType type,
                                       Sdl::SDL_GPUTextureUsageFlags usage) = 0;
    virtual bool TextureSupportsSampleCount(Sdl::SDL_GPUTextureFormat format, Sdl::SDL_GPUSampleCount count) = 0;

    virtual Sdl::SDL_GPUSampler* CreateSampler(const Sdl::SDL_GPUSamplerCreateInfo& info) = 0;
    virtual void ReleaseSampler(Sdl::SDL_GPUSampler* sampler) = 0;
    virtual Sdl::SDL_GPUTexture* CreateTexture(const Sdl::SDL_GPUTextureCreateInfo& info) = 0;
    virtual void ReleaseTexture(Sdl::SDL_GPUTexture* texture) = 0;
    virtual Sdl::SDL_GPUBuffer* CreateBuffer(const Sdl::SDL_GPUBufferCreateInfo& info) = 0;
    virtual void ReleaseBuffer(Sdl::SDL_GPUBuffer* buffer) = 0;
    virtual Sdl::SDL_GPUTransferBuffer* CreateTransferBuffer(const Sdl::SDL_GPUTransferBufferCreateInfo& info) = 0;
    virtual void ReleaseTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer) = 0;
    virtual void* MapTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer, bool cycle) = 0;
    virtual void UnmapTransferBuffer(Sdl::SDL_GPUTransferBuffer* buffer) = 0;
    virtual Sdl::SDL_GPUShader* CreateShader(const Sdl::SDL_GPUShaderCreateInfo& info) = 0;
    virtual void ReleaseShader(Sdl::SDL_GPUShader* shader) = 0;
    virtual Sdl::SDL_GPUGraphicsPipeline* CreateGraphicsPipeline(const Sdl::SDL_GPUGraphicsPipelineCreateInfo& info) = 0;
    virtual void ReleaseGraphicsPipeline(Sdl::SDL_GPUGraphicsPipeline* pipeline) = 0;

    virtual Sdl::SDL_GPUCommandBuffer* AcquireCommandBuffer() = 0;
    virtual bool Submit(Sdl::SDL_GPUCommandBuffer* commands) = 0;
    virtual Sdl::SDL_GPUFence* SubmitAndAcquireFence(Sdl::SDL_GPUCommandBuffer* commands) = 0;
    virtual bool WaitForFence(Sdl::SDL_GPUFence* fence) = 0;
    virtual void ReleaseFence(Sdl::SDL_GPUFence* fence) = 0;
    virtual bool WaitForIdle() = 0;
    // False on an SDL error; true with a null texture when there is nothing to draw into (a
    // minimised window).
    virtual bool WaitAndAcquireSwapchainTexture(Sdl::SDL_GPUCommandBuffer* commands, SDL_Window* window,
                                                Sdl::SDL_GPUTexture** texture, std::uint32_t* width,
                                                std::uint32_t* height) = 0;
    virtual void PushVertexUniformData(Sdl::SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                                       std::uint32_t length) = 0;
    virtual void PushFragmentUniformData(Sdl::SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                                         std::uint32_t length) = 0;
    virtual void BlitTexture(Sdl::SDL_GPUCommandBuffer* commands, const Sdl::SDL_GPUBlitInfo& info) = 0;
    virtual void GenerateMipmaps(Sdl::SDL_GPUCommandBuffer* commands, Sdl::SDL_GPUTexture* texture) = 0;

    virtual Sdl::SDL_GPUCopyPass* BeginCopyPass(Sdl::SDL_GPUCommandBuffer* commands) = 0;
    virtual void EndCopyPass(Sdl::SDL_GPUCopyPass* pass) = 0;
    virtual void UploadToTexture(Sdl::SDL_GPUCopyPass* pass, const Sdl::SDL_GPUTextureTransferInfo& source,
                                 const Sdl::SDL_GPUTextureRegion& destination, bool cycle) = 0;
    virtual void UploadToBuffer(Sdl::SDL_GPUCopyPass* pass, const Sdl::SDL_GPUTransferBufferLocation& source,
                                const Sdl::SDL_GPUBufferRegion& destination, bool cycle) = 0;
    virtual void DownloadFromTexture(Sdl::SDL_GPUCopyPass* pass, const Sdl::SDL_GPUTextureRegion& source,
                                     const Sdl::SDL_GPUTextureTransferInfo& destination) = 0;
    virtual void CopyTextureToTexture(Sdl::SDL_GPUCopyPass* pass, const Sdl::SDL_GPUTextureLocation& source,
                                      const Sdl::SDL_GPUTextureLocation& destination, std::uint32_t w,
                                      std::uint32_t h, std::uint32_t d, bool cycle) = 0;

    virtual Sdl::SDL_GPURenderPass* BeginRenderPass(Sdl::SDL_GPUCommandBuffer* commands,
                                                    const Sdl::SDL_GPUColorTargetInfo* colourTargets,
                                                    std::uint32_t colourTargetCount,
                                                    const Sdl::SDL_GPUDepthStencilTargetInfo* depthTarget) = 0;
    virtual void EndRenderPass(Sdl::SDL_GPURenderPass* pass) = 0;
    virtual void BindGraphicsPipeline(Sdl::SDL_GPURenderPass* pass, Sdl::SDL_GPUGraphicsPipeline* pipeline) = 0;
    virtual void SetViewport(Sdl::SDL_GPURenderPass* pass, const Sdl::SDL_GPUViewport& viewport) = 0;
    virtual void SetScissor(Sdl::SDL_GPURenderPass* pass, const Sdl::SDL_Rect& scissor) = 0;
    virtual void BindVertexBuffers(Sdl::SDL_GPURenderPass* pass, std::uint32_t firstSlot,
                                   const Sdl::SDL_GPUBufferBinding* bindings, std::uint32_t count) = 0;
    virtual void BindFragmentSamplers(Sdl::SDL_GPURenderPass* pass, std::uint32_t firstSlot,
                                      const Sdl::SDL_GPUTextureSamplerBinding* bindings, std::uint32_t count) = 0;
    virtual void DrawPrimitives(Sdl::SDL_GPURenderPass* pass, std::uint32_t vertices, std::uint32_t instances,
                                std::uint32_t firstVertex, std::uint32_t firstInstance) = 0;
};

} // namespace Qel::Engine::Render
