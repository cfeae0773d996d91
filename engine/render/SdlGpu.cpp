/*
 * Wraps one SDL GPU device and a table of SDL functions loaded at construction in thin methods
 * that pass the device, command buffer or pass straight to SDL. CreateDevice makes the device,
 * first destroying any old one, and DestroyDevice or the destructor ends it. Creation options are
 * built as name and value text pairs and then written into an SDL properties object. Methods that
 * return text turn a null C string into an empty string.
 */
#include "engine/render/SdlGpu.h"

namespace Qel::Engine::Render {

using namespace Sdl;

// The function table is loaded once here; every method below calls through it.
SdlGpu::SdlGpu() : api_(Sdl::Load()) {}

// Destroying here means a device never outlives its wrapper.
SdlGpu::~SdlGpu() {
    DestroyDevice();
}

// With no driver and MSL shaders this gives four pairs: MSL shaders "true", then depth clamping,
// clip distances and debug mode "false".
std::vector<std::pair<std::string, std::string>> SdlGpu::CreateProperties(const char* driver,
                                                                           SDL_GPUShaderFormat format) {
    std::vector<std::pair<std::string, std::string>> props;
    if (driver) props.emplace_back(SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING, driver);
    // Any format other than DXIL or MSL falls through to SPIR-V.
    const char* shaders = format == SDL_GPU_SHADERFORMAT_DXIL  ? SDL_PROP_GPU_DEVICE_CREATE_SHADERS_DXIL_BOOLEAN
                          : format == SDL_GPU_SHADERFORMAT_MSL ? SDL_PROP_GPU_DEVICE_CREATE_SHADERS_MSL_BOOLEAN
                                                               : SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN;
    props.emplace_back(shaders, "true");
    props.emplace_back(SDL_PROP_GPU_DEVICE_CREATE_FEATURE_DEPTH_CLAMPING_BOOLEAN, "false");
    props.emplace_back(SDL_PROP_GPU_DEVICE_CREATE_FEATURE_CLIP_DISTANCE_BOOLEAN, "false");
    props.emplace_back(SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, "false");
    return props;
}

bool SdlGpu::CreateDevice(const char* driver, SDL_GPUShaderFormat format) {
    // An old device is destroyed first, so two calls never keep two devices; after a failure
    // device_ is null.
    DestroyDevice();
    SDL_PropertiesID props = api_.SDL_CreateProperties();
    for (const auto& [name, value] : CreateProperties(driver, format)) {
        // Only the driver name is a string property; every other pair becomes a boolean, true only
        // for the exact text "true".
        if (name == SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING) api_.SDL_SetStringProperty(props, name.c_str(), value.c_str());
        else api_.SDL_SetBooleanProperty(props, name.c_str(), value == "true");
    }
    device_ = api_.SDL_CreateGPUDeviceWithProperties(props);
    // The properties object only configures creation and is destroyed right after it, on success
    // or failure.
    api_.SDL_DestroyProperties(props);
    return device_ != nullptr;
}

void SdlGpu::DestroyDevice() {
    // The null check lets this run more than once, from CreateDevice and again from the
    // destructor.
    if (device_) api_.SDL_DestroyGPUDevice(device_);
    device_ = nullptr;
}

std::string SdlGpu::Error() {
    const char* e = api_.SDL_GetError();
    // SDL gives null when it has no text; an empty string is returned then.
    return e ? e : "";
}

bool SdlGpu::SupportsShaderFormats(SDL_GPUShaderFormat format, const char* driver) {
    return api_.SDL_GPUSupportsShaderFormats(format, driver);
}

std::string SdlGpu::DriverName() {
    // Without a device the name is empty.
    const char* name = device_ ? api_.SDL_GetGPUDeviceDriver(device_) : nullptr;
    return name ? name : "";
}

std::string SdlGpu::DeviceProperty(const char* name) {
    // The property query function is checked as a pointer in the loaded table; when it is absent,
    // like with no device or no such property, the result is empty.
    if (!device_ || !api_.SDL_GetGPUDeviceProperties) return "";
    SDL_PropertiesID props = api_.SDL_GetGPUDeviceProperties(device_);
    const char* value = props ? api_.SDL_GetStringProperty(props, name, nullptr) : nullptr;
    return value ? value : "";
}

// A window must be claimed by the device before the swapchain calls below can be used with it.
bool SdlGpu::ClaimWindow(SDL_Window* window) {
    return api_.SDL_ClaimWindowForGPUDevice(device_, window);
}
void SdlGpu::ReleaseWindow(SDL_Window* window) {
    api_.SDL_ReleaseWindowFromGPUDevice(device_, window);
}
SDL_GPUTextureFormat SdlGpu::SwapchainTextureFormat(SDL_Window* window) {
    return api_.SDL_GetGPUSwapchainTextureFormat(device_, window);
}
bool SdlGpu::WindowSupportsPresentMode(SDL_Window* window, SDL_GPUPresentMode mode) {
    return api_.SDL_WindowSupportsGPUPresentMode(device_, window, mode);
}
bool SdlGpu::SetSwapchainParameters(SDL_Window* window, SDL_GPUSwapchainComposition composition,
                                    SDL_GPUPresentMode mode) {
    return api_.SDL_SetGPUSwapchainParameters(device_, window, composition, mode);
}
bool SdlGpu::TextureSupportsFormat(SDL_GPUTextureFormat format, SDL_GPUTextureType type,
                                   SDL_GPUTextureUsageFlags usage) {
    return api_.SDL_GPUTextureSupportsFormat(device_, format, type, usage);
}
bool SdlGpu::TextureSupportsSampleCount(SDL_GPUTextureFormat format, SDL_GPUSampleCount count) {
    return api_.SDL_GPUTextureSupportsSampleCount(device_, format, count);
}

SDL_GPUSampler* SdlGpu::CreateSampler(const SDL_GPUSamplerCreateInfo& info) {
    return api_.SDL_CreateGPUSampler(device_, &info);
}
void SdlGpu::ReleaseSampler(SDL_GPUSampler* sampler) {
    api_.SDL_ReleaseGPUSampler(device_, sampler);
}
SDL_GPUTexture* SdlGpu::CreateTexture(const SDL_GPUTextureCreateInfo& info) {
    return api_.SDL_CreateGPUTexture(device_, &info);
}
void SdlGpu::ReleaseTexture(SDL_GPUTexture* texture) {
    api_.SDL_ReleaseGPUTexture(device_, texture);
}
SDL_GPUBuffer* SdlGpu::CreateBuffer(const SDL_GPUBufferCreateInfo& info) {
    return api_.SDL_CreateGPUBuffer(device_, &info);
}
void SdlGpu::ReleaseBuffer(SDL_GPUBuffer* buffer) {
    api_.SDL_ReleaseGPUBuffer(device_, buffer);
}
SDL_GPUTransferBuffer* SdlGpu::CreateTransferBuffer(const SDL_GPUTransferBufferCreateInfo& info) {
    return api_.SDL_CreateGPUTransferBuffer(device_, &info);
}
void SdlGpu::ReleaseTransferBuffer(SDL_GPUTransferBuffer* buffer) {
    api_.SDL_ReleaseGPUTransferBuffer(device_, buffer);
}
// With cycle true SDL may hand out fresh memory when the buffer is still in use, dropping its old
// contents; with false the same memory is mapped.
void* SdlGpu::MapTransferBuffer(SDL_GPUTransferBuffer* buffer, bool cycle) {
    return api_.SDL_MapGPUTransferBuffer(device_, buffer, cycle);
}
void SdlGpu::UnmapTransferBuffer(SDL_GPUTransferBuffer* buffer) {
    api_.SDL_UnmapGPUTransferBuffer(device_, buffer);
}
SDL_GPUShader* SdlGpu::CreateShader(const SDL_GPUShaderCreateInfo& info) {
    return api_.SDL_CreateGPUShader(device_, &info);
}
void SdlGpu::ReleaseShader(SDL_GPUShader* shader) {
    api_.SDL_ReleaseGPUShader(device_, shader);
}
SDL_GPUGraphicsPipeline* SdlGpu::CreateGraphicsPipeline(const SDL_GPUGraphicsPipelineCreateInfo& info) {
    return api_.SDL_CreateGPUGraphicsPipeline(device_, &info);
}
void SdlGpu::ReleaseGraphicsPipeline(SDL_GPUGraphicsPipeline* pipeline) {
    api_.SDL_ReleaseGPUGraphicsPipeline(device_, pipeline);
}

// Command buffer and pass calls take no device: SDL finds it through the buffer or pass.
SDL_GPUCommandBuffer* SdlGpu::AcquireCommandBuffer() {
    return api_.SDL_AcquireGPUCommandBuffer(device_);
}
bool SdlGpu::Submit(SDL_GPUCommandBuffer* commands) {
    return api_.SDL_SubmitGPUCommandBuffer(commands);
}
// The returned fence belongs to the caller, who must give it back through ReleaseFence.
SDL_GPUFence* SdlGpu::SubmitAndAcquireFence(SDL_GPUCommandBuffer* commands) {
    return api_.SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
}
bool SdlGpu::WaitForFence(SDL_GPUFence* fence) {
    // Waits for all fences in the list, here just the one.
    return api_.SDL_WaitForGPUFences(device_, true, &fence, 1);
}
void SdlGpu::ReleaseFence(SDL_GPUFence* fence) {
    api_.SDL_ReleaseGPUFence(device_, fence);
}
// Blocks until all submitted work on the device has finished.
bool SdlGpu::WaitForIdle() {
    return api_.SDL_WaitForGPUIdle(device_);
}
// SDL may report success yet return a null texture, so callers must check it.
bool SdlGpu::WaitAndAcquireSwapchainTexture(SDL_GPUCommandBuffer* commands, SDL_Window* window,
                                            SDL_GPUTexture** texture, std::uint32_t* width, std::uint32_t* height) {
    return api_.SDL_WaitAndAcquireGPUSwapchainTexture(commands, window, texture, width, height);
}
void SdlGpu::PushVertexUniformData(SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                                   std::uint32_t length) {
    api_.SDL_PushGPUVertexUniformData(commands, slot, data, length);
}
void SdlGpu::PushFragmentUniformData(SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                                     std::uint32_t length) {
    api_.SDL_PushGPUFragmentUniformData(commands, slot, data, length);
}
void SdlGpu::BlitTexture(SDL_GPUCommandBuffer* commands, const SDL_GPUBlitInfo& info) {
    api_.SDL_BlitGPUTexture(commands, &info);
}
void SdlGpu::GenerateMipmaps(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* texture) {
    api_.SDL_GenerateMipmapsForGPUTexture(commands, texture);
}

// Copies are recorded between begin and end; on one command buffer a copy pass and a render pass
// cannot be open together.
SDL_GPUCopyPass* SdlGpu::BeginCopyPass(SDL_GPUCommandBuffer* commands) {
    return api_.SDL_BeginGPUCopyPass(commands);
}
void SdlGpu::EndCopyPass(SDL_GPUCopyPass* pass) {
    api_.SDL_EndGPUCopyPass(pass);
}
// With cycle true SDL may swap the texture's memory rather than wait for earlier use of it.
void SdlGpu::UploadToTexture(SDL_GPUCopyPass* pass, const SDL_GPUTextureTransferInfo& source,
                             const SDL_GPUTextureRegion& destination, bool cycle) {
    api_.SDL_UploadToGPUTexture(pass, &source, &destination, cycle);
}
void SdlGpu::UploadToBuffer(SDL_GPUCopyPass* pass, const SDL_GPUTransferBufferLocation& source,
                            const SDL_GPUBufferRegion& destination, bool cycle) {
    api_.SDL_UploadToGPUBuffer(pass, &source, &destination, cycle);
}
void SdlGpu::DownloadFromTexture(SDL_GPUCopyPass* pass, const SDL_GPUTextureRegion& source,
                                 const SDL_GPUTextureTransferInfo& destination) {
    api_.SDL_DownloadFromGPUTexture(pass, &source, &destination);
}
void SdlGpu::CopyTextureToTexture(SDL_GPUCopyPass* pass, const SDL_GPUTextureLocation& source,
                                  const SDL_GPUTextureLocation& destination, std::uint32_t w, std::uint32_t h,
                                  std::uint32_t d, bool cycle) {
    api_.SDL_CopyGPUTextureToTexture(pass, &source, &destination, w, h, d, cycle);
}

// The depth target may be null, as a pass with colour only gives.
SDL_GPURenderPass* SdlGpu::BeginRenderPass(SDL_GPUCommandBuffer* commands, const SDL_GPUColorTargetInfo* colourTargets,
                                           std::uint32_t colourTargetCount,
                                           const SDL_GPUDepthStencilTargetInfo* depthTarget) {
    return api_.SDL_BeginGPURenderPass(commands, colourTargets, colourTargetCount, depthTarget);
}
void SdlGpu::EndRenderPass(SDL_GPURenderPass* pass) {
    api_.SDL_EndGPURenderPass(pass);
}
void SdlGpu::BindGraphicsPipeline(SDL_GPURenderPass* pass, SDL_GPUGraphicsPipeline* pipeline) {
    api_.SDL_BindGPUGraphicsPipeline(pass, pipeline);
}
void SdlGpu::SetViewport(SDL_GPURenderPass* pass, const SDL_GPUViewport& viewport) {
    api_.SDL_SetGPUViewport(pass, &viewport);
}
void SdlGpu::SetScissor(SDL_GPURenderPass* pass, const SDL_Rect& scissor) {
    api_.SDL_SetGPUScissor(pass, &scissor);
}
void SdlGpu::BindVertexBuffers(SDL_GPURenderPass* pass, std::uint32_t firstSlot, const SDL_GPUBufferBinding* bindings,
                               std::uint32_t count) {
    api_.SDL_BindGPUVertexBuffers(pass, firstSlot, bindings, count);
}
void SdlGpu::BindFragmentSamplers(SDL_GPURenderPass* pass, std::uint32_t firstSlot,
                                  const SDL_GPUTextureSamplerBinding* bindings, std::uint32_t count) {
    api_.SDL_BindGPUFragmentSamplers(pass, firstSlot, bindings, count);
}
// Draws vertices in order with no index buffer, instances times.
void SdlGpu::DrawPrimitives(SDL_GPURenderPass* pass, std::uint32_t vertices, std::uint32_t instances,
                            std::uint32_t firstVertex, std::uint32_t firstInstance) {
    api_.SDL_DrawGPUPrimitives(pass, vertices, instances, firstVertex, firstInstance);
}

} // namespace Qel::Engine::Render
