/*
 * A device that draws nothing. Its handles are ids from one rising counter, cast to pointers. Each
 * resource's creation info, and its bytes where it has any, is kept in a per-kind map with a
 * Released flag. Every call name is appended to Calls, and uploads, binds, draws and passes are
 * logged with their arguments. Command buffers stay open until Submit, and each pass is tied to
 * the command buffer it was begun on. Misuse throws std::logic_error: stale handles, wrong pass
 * kinds, double maps, submitting with a pass still open, or drawing without a bound pipeline. Fail
 * and Refuse flags, plus the answer callables, decide which calls fail.
 */
#include "engine/render/NullGpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

// The swapchain texture is not a resource of the device: one fixed id stands for it.
constexpr std::uint64_t SwapchainId = 1;

// A handle is just its id's value as a pointer, and it is never dereferenced. All resource kinds
// draw from one id counter, so handles of different kinds never collide.
template <class T> T* HandleOf(std::uint64_t id) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(id));
}

// Bytes per texel of the formats listed; every format not listed counts as 4 bytes.
std::uint32_t BytesPerTexel(SDL_GPUTextureFormat format) {
    switch (format) {
    case SDL_GPU_TEXTUREFORMAT_A8_UNORM:
    case SDL_GPU_TEXTUREFORMAT_R8_UNORM:
    case SDL_GPU_TEXTUREFORMAT_R8_UINT: return 1;
    case SDL_GPU_TEXTUREFORMAT_R8G8_UNORM:
    case SDL_GPU_TEXTUREFORMAT_D16_UNORM:
    case SDL_GPU_TEXTUREFORMAT_R16_FLOAT: return 2;
    case SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT:
    case SDL_GPU_TEXTUREFORMAT_R32G32_FLOAT: return 8;
    case SDL_GPU_TEXTUREFORMAT_R32G32B32A32_FLOAT: return 16;
    default: return 4;
    }
}

// Maps a 0..1 float to a byte with rounding, so 0.5 gives lround(127.5) = 128. NaN and values at
// or below 0 give 0, because !(v > 0) is also true for NaN. Values at or above 1 give 255.
std::uint8_t UnitByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

} // namespace

NullGpu::NullGpu() {
    next_ = SwapchainId; // ids of resources start above the swapchain's
    // These defaults accept every device and report only SPIR-V as a supported shader format, for
    // a null driver or "vulkan". They also accept every texture format and allow sample counts up
    // to 4.
    AcceptDevice = [](const char*, SDL_GPUShaderFormat) { return true; };
    ShaderFormatsSupported = [](SDL_GPUShaderFormat format, const char* driver) {
        return format == SDL_GPU_SHADERFORMAT_SPIRV && (!driver || std::string(driver) == "vulkan");
    };
    FormatSupported = [](SDL_GPUTextureFormat, SDL_GPUTextureType, SDL_GPUTextureUsageFlags) { return true; };
    SampleCountSupported = [](SDL_GPUTextureFormat, SDL_GPUSampleCount count) {
        // SDL's sample-count enumerators rise with the count, so 1, 2 and 4 pass and 8 is refused.
        return count <= SDL_GPU_SAMPLECOUNT_4;
    };
}

// The increment comes first, so the first id handed out is 2, one above SwapchainId. Ids are never
// reused, so a released handle can never match a newer resource.
std::uint64_t NullGpu::Next() {
    return ++next_;
}

// Every misuse check ends here: a false condition throws std::logic_error with the message
// prefixed by "NullGpu: ".
void NullGpu::Need(bool condition, const char* what) const {
    if (!condition) throw std::logic_error(std::string("NullGpu: ") + what);
}

// Throws unless the handle names a created, unreleased texture. The swapchain handle (id 1) is
// never in Textures, so it fails here too.
NullGpu::Texture& NullGpu::TextureOf(const void* handle) {
    auto it = Textures.find(Id(handle));
    Need(it != Textures.end() && !it->second.Released, "not a live texture");
    return it->second;
}

NullGpu::Buffer& NullGpu::BufferOf(const void* handle) {
    auto it = Buffers.find(Id(handle));
    Need(it != Buffers.end() && !it->second.Released, "not a live buffer");
    return it->second;
}

NullGpu::TransferBuffer& NullGpu::TransferOf(const void* handle) {
    auto it = TransferBuffers.find(Id(handle));
    Need(it != TransferBuffers.end() && !it->second.Released, "not a live transfer buffer");
    return it->second;
}

// Returns the id of the command buffer the pass was begun on. It throws when the handle is not an
// open pass, or is an open pass of the other kind, such as a render pass given to an upload.
std::uint64_t NullGpu::CommandsOf(const void* pass, Pass kind) const {
    auto it = passes_.find(Id(pass));
    Need(it != passes_.end() && it->second.first == kind, "not an open pass of that kind");
    return it->second.second;
}

// Counts what is still held: unreleased resources and fences, command buffers not yet submitted,
// and passes not yet ended (ended passes are erased, so each entry counts once). After teardown, 0
// means every create, acquire and begin was matched.
int NullGpu::Live() const {
    int n = 0;
    for (const auto& [id, t] : Textures) n += !t.Released;
    for (const auto& [id, b] : Buffers) n += !b.Released;
    for (const auto& [id, b] : TransferBuffers) n += !b.Released;
    for (const auto& [id, s] : Shaders) n += !s.Released;
    for (const auto& [id, p] : Pipelines) n += !p.Released;
    for (const auto& [id, s] : Samplers) n += !s.Released;
    for (const auto& [id, released] : fences_) n += !released;
    for (const auto& [id, submitted] : commandBuffers_) n += !submitted;
    return n + static_cast<int>(passes_.size());
}

// Counts entries of that exact name; SubmitAndAcquireFence is logged only under its own name, not
// also as "Submit".
int NullGpu::CountOf(const std::string& call) const {
    return static_cast<int>(std::count(Calls.begin(), Calls.end(), call));
}

bool NullGpu::CreateDevice(const char* driver, SDL_GPUShaderFormat format) {
    Calls.push_back("CreateDevice");
    const char* formatName = format == SDL_GPU_SHADERFORMAT_DXIL ? "dxil"
                             : format == SDL_GPU_SHADERFORMAT_MSL ? "msl"
                             : format == SDL_GPU_SHADERFORMAT_SPIRV ? "spirv"
                                                                    : "other";
    // The attempt is logged as "<driver or auto> <format>", so a null driver with SPIR-V gives
    // "auto spirv" and an unknown format gives "other".
    DeviceAttempts.push_back(std::string(driver ? driver : "auto") + " " + formatName);
    HasDevice = AcceptDevice(driver, format);
    // AcceptDevice decides the outcome. On success the driver name is the one asked for, or
    // AutoDriver when SDL was left to choose. On failure it is "".
    driver_ = HasDevice ? (driver ? driver : AutoDriver) : "";
    return HasDevice;
}

void NullGpu::DestroyDevice() {
    Calls.push_back("DestroyDevice");
    // Resources still live stay in their maps and still count in Live() after the device is gone.
    HasDevice = false;
    driver_.clear();
}

std::string NullGpu::Error() {
    return ErrorText;
}

bool NullGpu::SupportsShaderFormats(SDL_GPUShaderFormat format, const char* driver) {
    return ShaderFormatsSupported(format, driver);
}

std::string NullGpu::DriverName() {
    return driver_;
}

std::string NullGpu::DeviceProperty(const char* name) {
    std::string n = name;
    // Only the device name and driver version are answered; any other property gives "".
    if (n == SDL_PROP_GPU_DEVICE_NAME_STRING) return DeviceName;
    if (n == SDL_PROP_GPU_DEVICE_DRIVER_VERSION_STRING) return DriverVersion;
    return "";
}

bool NullGpu::ClaimWindow(SDL_Window*) {
    Calls.push_back("ClaimWindow");
    // Which windows are claimed is not tracked, so ReleaseWindow accepts any window.
    return !FailWindowClaim;
}

void NullGpu::ReleaseWindow(SDL_Window*) {
    Calls.push_back("ReleaseWindow");
}

SDL_GPUTextureFormat NullGpu::SwapchainTextureFormat(SDL_Window*) {
    return SwapchainFormat;
}

bool NullGpu::WindowSupportsPresentMode(SDL_Window*, SDL_GPUPresentMode mode) {
    // A mode is supported only when it appears in the PresentModes list, so an empty list refuses
    // every mode.
    return std::find(PresentModes.begin(), PresentModes.end(), mode) != PresentModes.end();
}

bool NullGpu::SetSwapchainParameters(SDL_Window*, SDL_GPUSwapchainComposition, SDL_GPUPresentMode) {
    Calls.push_back("SetSwapchainParameters");
    // The composition and mode are not stored; only the call and the RefuseSwapchainParameters
    // answer matter.
    return !RefuseSwapchainParameters;
}

bool NullGpu::TextureSupportsFormat(SDL_GPUTextureFormat format, SDL_GPUTextureType type,
                                    SDL_GPUTextureUsageFlags usage) {
    return FormatSupported(format, type, usage);
}

bool NullGpu::TextureSupportsSampleCount(SDL_GPUTextureFormat format, SDL_GPUSampleCount count) {
    return SampleCountSupported(format, count);
}

SDL_GPUSampler* NullGpu::CreateSampler(const SDL_GPUSamplerCreateInfo& info) {
    Calls.push_back("CreateSampler");
    // The call is logged before the failure flag is checked, so a failed create still shows in
    // Calls and CountOf.
    if (FailSamplers) return nullptr;
    std::uint64_t id = Next();
    Samplers[id].Info = info;
    return HandleOf<SDL_GPUSampler>(id);
}

void NullGpu::ReleaseSampler(SDL_GPUSampler* sampler) {
    Calls.push_back("ReleaseSampler");
    auto it = Samplers.find(Id(sampler));
    Need(it != Samplers.end() && !it->second.Released, "not a live sampler");
    it->second.Released = true;
}

SDL_GPUTexture* NullGpu::CreateTexture(const SDL_GPUTextureCreateInfo& info) {
    Calls.push_back("CreateTexture");
    // A zero width or height also gives null, so no stored texture is ever empty.
    if (FailTextures || info.width == 0 || info.height == 0) return nullptr;
    std::uint64_t id = Next();
    Textures[id].Info = info;
    return HandleOf<SDL_GPUTexture>(id);
}

void NullGpu::ReleaseTexture(SDL_GPUTexture* texture) {
    Calls.push_back("ReleaseTexture");
    TextureOf(texture).Released = true;
}

SDL_GPUBuffer* NullGpu::CreateBuffer(const SDL_GPUBufferCreateInfo& info) {
    Calls.push_back("CreateBuffer");
    if (FailBuffers || info.size == 0) return nullptr;
    std::uint64_t id = Next();
    Buffers[id].Info = info;
    // The buffer's bytes start as zeros at the requested size, and UploadToBuffer copies into
    // them.
    Buffers[id].Bytes.assign(info.size, 0);
    return HandleOf<SDL_GPUBuffer>(id);
}

void NullGpu::ReleaseBuffer(SDL_GPUBuffer* buffer) {
    Calls.push_back("ReleaseBuffer");
    BufferOf(buffer).Released = true;
}

SDL_GPUTransferBuffer* NullGpu::CreateTransferBuffer(const SDL_GPUTransferBufferCreateInfo& info) {
    Calls.push_back("CreateTransferBuffer");
    if (FailTransferBuffers || info.size == 0) return nullptr;
    std::uint64_t id = Next();
    TransferBuffers[id].Info = info;
    TransferBuffers[id].Bytes.assign(info.size, 0);
    return HandleOf<SDL_GPUTransferBuffer>(id);
}

void NullGpu::ReleaseTransferBuffer(SDL_GPUTransferBuffer* buffer) {
    Calls.push_back("ReleaseTransferBuffer");
    TransferBuffer& b = TransferOf(buffer);
    // A mapped transfer buffer must be unmapped before release.
    Need(!b.Mapped, "transfer buffer released while mapped");
    b.Released = true;
}

// Allows one map at a time per buffer. The pointer returned is the buffer's own Bytes, so what the
// caller writes is exactly what later uploads copy. cycle is only logged in Maps; the same bytes
// come back either way.
void* NullGpu::MapTransferBuffer(SDL_GPUTransferBuffer* buffer, bool cycle) {
    Calls.push_back("MapTransferBuffer");
    TransferBuffer& b = TransferOf(buffer);
    Need(!b.Mapped, "transfer buffer mapped twice");
    b.Mapped = true;
    Maps.push_back({Id(buffer), cycle});
    return b.Bytes.data();
}

void NullGpu::UnmapTransferBuffer(SDL_GPUTransferBuffer* buffer) {
    Calls.push_back("UnmapTransferBuffer");
    TransferBuffer& b = TransferOf(buffer);
    Need(b.Mapped, "transfer buffer unmapped without a map");
    b.Mapped = false;
}

SDL_GPUShader* NullGpu::CreateShader(const SDL_GPUShaderCreateInfo& info) {
    Calls.push_back("CreateShader");
    if (FailShaders) return nullptr;
    std::uint64_t id = Next();
    Shader& s = Shaders[id];
    // The code bytes and entry point are copied into the record, and the stored Info is re-pointed
    // at those copies, so it stays valid after the caller's arrays are gone.
    s.Code.assign(info.code, info.code + info.code_size);
    s.EntryPoint = info.entrypoint ? info.entrypoint : "";
    s.Info = info;
    s.Info.code = s.Code.data();
    s.Info.entrypoint = s.EntryPoint.c_str();
    return HandleOf<SDL_GPUShader>(id);
}

void NullGpu::ReleaseShader(SDL_GPUShader* shader) {
    Calls.push_back("ReleaseShader");
    auto it = Shaders.find(Id(shader));
    Need(it != Shaders.end() && !it->second.Released, "not a live shader");
    it->second.Released = true;
}

SDL_GPUGraphicsPipeline* NullGpu::CreateGraphicsPipeline(const SDL_GPUGraphicsPipelineCreateInfo& info) {
    Calls.push_back("CreateGraphicsPipeline");
    // Both shaders must be live even when FailPipelines is set, so a failing pipeline still
    // catches a released shader.
    for (SDL_GPUShader* shader : {info.vertex_shader, info.fragment_shader}) {
        auto it = Shaders.find(Id(shader));
        Need(it != Shaders.end() && !it->second.Released, "pipeline made from a shader that is not live");
    }
    if (FailPipelines) return nullptr;
    std::uint64_t id = Next();
    Pipeline& p = Pipelines[id];
    const SDL_GPUVertexInputState& in = info.vertex_input_state;
    // As in CreateShader, the arrays behind SDL's pointers are copied and Info is re-pointed at
    // the copies.
    p.VertexBuffers.assign(in.vertex_buffer_descriptions, in.vertex_buffer_descriptions + in.num_vertex_buffers);
    p.Attributes.assign(in.vertex_attributes, in.vertex_attributes + in.num_vertex_attributes);
    p.ColourTargets.assign(info.target_info.color_target_descriptions,
                           info.target_info.color_target_descriptions + info.target_info.num_color_targets);
    p.Info = info;
    p.Info.vertex_input_state.vertex_buffer_descriptions = p.VertexBuffers.data();
    p.Info.vertex_input_state.vertex_attributes = p.Attributes.data();
    p.Info.target_info.color_target_descriptions = p.ColourTargets.data();
    return HandleOf<SDL_GPUGraphicsPipeline>(id);
}

void NullGpu::ReleaseGraphicsPipeline(SDL_GPUGraphicsPipeline* pipeline) {
    Calls.push_back("ReleaseGraphicsPipeline");
    auto it = Pipelines.find(Id(pipeline));
    Need(it != Pipelines.end() && !it->second.Released, "not a live pipeline");
    it->second.Released = true;
}

SDL_GPUCommandBuffer* NullGpu::AcquireCommandBuffer() {
    Calls.push_back("AcquireCommandBuffer");
    std::uint64_t id = Next();
    // false means open, not yet submitted; Submit turns it true and nothing reopens it.
    commandBuffers_[id] = false;
    return HandleOf<SDL_GPUCommandBuffer>(id);
}

// Throws for an unknown or already submitted buffer, and for one that still owns an open pass. The
// id is appended to Submitted in submit order.
bool NullGpu::Submit(SDL_GPUCommandBuffer* commands) {
    Calls.push_back("Submit");
    auto it = commandBuffers_.find(Id(commands));
    Need(it != commandBuffers_.end() && !it->second, "submitted a command buffer that is not open");
    for (const auto& [pass, owner] : passes_)
        Need(owner.second != it->first, "submitted a command buffer with an open pass");
    it->second = true;
    Submitted.push_back(it->first);
    return true;
}

SDL_GPUFence* NullGpu::SubmitAndAcquireFence(SDL_GPUCommandBuffer* commands) {
    Submit(commands);
    // Submit logged "Submit"; overwriting that entry leaves one log entry per call.
    Calls.back() = "SubmitAndAcquireFence";
    std::uint64_t id = Next();
    fences_[id] = false;
    return HandleOf<SDL_GPUFence>(id);
}

bool NullGpu::WaitForFence(SDL_GPUFence* fence) {
    Calls.push_back("WaitForFence");
    auto it = fences_.find(Id(fence));
    // Needs an unreleased fence and returns at once; the same fence may be waited on any number of
    // times.
    Need(it != fences_.end() && !it->second, "waited for a fence that is not live");
    return true;
}

void NullGpu::ReleaseFence(SDL_GPUFence* fence) {
    Calls.push_back("ReleaseFence");
    auto it = fences_.find(Id(fence));
    Need(it != fences_.end() && !it->second, "released a fence that is not live");
    it->second = true;
}

bool NullGpu::WaitForIdle() {
    Calls.push_back("WaitForIdle");
    return true;
}

// Needs an open command buffer. The Swapchain setting picks the outcome: Fails returns false,
// while Ready gives the fixed swapchain handle and writes SwapchainWidth and SwapchainHeight into
// any non-null out pointer. Any other state returns true with a null texture, leaving width and
// height untouched.
bool NullGpu::WaitAndAcquireSwapchainTexture(SDL_GPUCommandBuffer* commands, SDL_Window*, SDL_GPUTexture** texture,
                                             std::uint32_t* width, std::uint32_t* height) {
    Calls.push_back("WaitAndAcquireSwapchainTexture");
    auto it = commandBuffers_.find(Id(commands));
    Need(it != commandBuffers_.end() && !it->second, "swapchain acquired on a command buffer that is not open");
    *texture = nullptr;
    if (Swapchain == SwapchainState::Fails) return false;
    if (Swapchain == SwapchainState::Ready) {
        *texture = HandleOf<SDL_GPUTexture>(SwapchainId);
        if (width) *width = SwapchainWidth;
        if (height) *height = SwapchainHeight;
    }
    return true;
}

void NullGpu::PushVertexUniformData(SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                                    std::uint32_t length) {
    Calls.push_back("PushVertexUniformData");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes are copied at push time and tagged with the command buffer's id; the first field
    // is true only for fragment pushes.
    UniformPushes.push_back({false, slot, std::vector<std::uint8_t>(bytes, bytes + length), Id(commands)});
}

void NullGpu::PushFragmentUniformData(SDL_GPUCommandBuffer* commands, std::uint32_t slot, const void* data,
                                      std::uint32_t length) {
    Calls.push_back("PushFragmentUniformData");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    UniformPushes.push_back({true, slot, std::vector<std::uint8_t>(bytes, bytes + length), Id(commands)});
}

void NullGpu::BlitTexture(SDL_GPUCommandBuffer*, const SDL_GPUBlitInfo& info) {
    Calls.push_back("BlitTexture");
    // Only the blit description is logged; no pixels move.
    Blits.push_back(info);
}

void NullGpu::GenerateMipmaps(SDL_GPUCommandBuffer*, SDL_GPUTexture*) {
    Calls.push_back("GenerateMipmaps");
}

SDL_GPUCopyPass* NullGpu::BeginCopyPass(SDL_GPUCommandBuffer* commands) {
    Calls.push_back("BeginCopyPass");
    auto it = commandBuffers_.find(Id(commands));
    Need(it != commandBuffers_.end() && !it->second, "copy pass on a command buffer that is not open");
    // The pass gets its own id and is remembered with its kind and owning command buffer until
    // EndCopyPass erases it.
    std::uint64_t id = Next();
    passes_[id] = {Pass::Copy, it->first};
    return HandleOf<SDL_GPUCopyPass>(id);
}

void NullGpu::EndCopyPass(SDL_GPUCopyPass* pass) {
    Calls.push_back("EndCopyPass");
    // Called only for its check: ending something that is not an open copy pass throws.
    CommandsOf(pass, Pass::Copy);
    passes_.erase(Id(pass));
}

void NullGpu::UploadToTexture(SDL_GPUCopyPass* pass, const SDL_GPUTextureTransferInfo& source,
                              const SDL_GPUTextureRegion& destination, bool cycle) {
    Calls.push_back("UploadToTexture");
    std::uint64_t commands = CommandsOf(pass, Pass::Copy);
    TransferBuffer& from = TransferOf(source.transfer_buffer);
    Texture& to = TextureOf(destination.texture);
    const SDL_GPUTextureCreateInfo& t = to.Info;
    std::uint64_t texel = BytesPerTexel(t.format);
    // A row or layer pitch of 0 means tightly packed: rows of destination.w texels, layers of
    // destination.h rows.
    std::uint64_t rowPixels = source.pixels_per_row ? source.pixels_per_row : destination.w;
    std::uint64_t layerRows = source.rows_per_layer ? source.rows_per_layer : destination.h;
    std::uint64_t d = std::max<std::uint32_t>(destination.d, 1);
    Need(destination.x + std::uint64_t(destination.w) <= t.width && destination.y + std::uint64_t(destination.h) <= t.height,
         "texture upload outside the texture");
    Need(destination.layer + destination.z + d <= std::max<std::uint32_t>(t.layer_count_or_depth, 1),
         "texture upload outside the texture's layers");
    Need(rowPixels >= destination.w && layerRows >= destination.h, "texture upload rows shorter than the region");
    // Bytes from the first texel read to the last, without the padding after the final row. For w
    // 4, h 2, d 1, pitch 8 and 4-byte texels this is 1 x 8 x 4 + 16 = 48, not 64.
    std::uint64_t size = ((d - 1) * layerRows + destination.h - 1) * rowPixels * texel + destination.w * texel;
    // An empty region skips the read check, since it reads nothing.
    Need(destination.w == 0 || destination.h == 0 || source.offset + size <= from.Bytes.size(),
         "texture upload reads past the transfer buffer");
    // The logged size is the packed region, w x texel x h x d, not the strided span: 32 in the
    // example above.
    Uploads.push_back({true, Id(source.transfer_buffer), source.offset, Id(destination.texture),
                       static_cast<std::uint32_t>(destination.w * texel * destination.h * d), cycle, commands});
    // Only mip 0 is mirrored into Pixels; uploads to other levels are logged but leave Pixels as
    // they were.
    if (destination.mip_level != 0) return;
    std::uint64_t layers = std::max<std::uint32_t>(t.layer_count_or_depth, 1);
    // Pixels hold all layers of mip 0 packed layer by layer, then row by row. resize keeps earlier
    // contents and zero-fills new space.
    to.Pixels.resize(std::uint64_t(t.width) * t.height * layers * texel);
    for (std::uint64_t z = 0; z < d; ++z)
        for (std::uint64_t row = 0; row < destination.h; ++row) {
            std::uint64_t src = source.offset + (z * layerRows + row) * rowPixels * texel;
            // Destination rows step by the texture's own width. For layer 1 of a 16x8 texture with
            // y 2, x 3 and 4-byte texels, the first row starts at ((1 x 8 + 2) x 16 + 3) x 4 =
            // 652.
            std::uint64_t dst =
                (((destination.layer + destination.z + z) * t.height + destination.y + row) * t.width + destination.x) *
                texel;
            std::memcpy(to.Pixels.data() + dst, from.Bytes.data() + src, destination.w * texel);
        }
}

void NullGpu::UploadToBuffer(SDL_GPUCopyPass* pass, const SDL_GPUTransferBufferLocation& source,
                             const SDL_GPUBufferRegion& destination, bool cycle) {
    Calls.push_back("UploadToBuffer");
    std::uint64_t commands = CommandsOf(pass, Pass::Copy);
    TransferBuffer& from = TransferOf(source.transfer_buffer);
    Buffer& to = BufferOf(destination.buffer);
    // Both bounds are summed in 64 bits, so an offset plus size past 2^32 cannot wrap round and
    // slip through.
    Need(source.offset + std::uint64_t(destination.size) <= from.Bytes.size(), "buffer upload reads past the transfer buffer");
    Need(destination.offset + std::uint64_t(destination.size) <= to.Bytes.size(), "buffer upload writes past the buffer");
    Uploads.push_back({false, Id(source.transfer_buffer), source.offset, Id(destination.buffer), destination.size,
                       cycle, commands});
    // The copy happens at once, so the buffer's Bytes show the upload before the command buffer is
    // submitted.
    std::memcpy(to.Bytes.data() + destination.offset, from.Bytes.data() + source.offset, destination.size);
}

void NullGpu::DownloadFromTexture(SDL_GPUCopyPass* pass, const SDL_GPUTextureRegion& source,
                                  const SDL_GPUTextureTransferInfo& destination) {
    Calls.push_back("DownloadFromTexture");
    CommandsOf(pass, Pass::Copy);
    Texture& from = TextureOf(source.texture);
    TransferBuffer& to = TransferOf(destination.transfer_buffer);
    const SDL_GPUTextureCreateInfo& t = from.Info;
    std::uint64_t texel = BytesPerTexel(t.format);
    Need(source.x + std::uint64_t(source.w) <= t.width && source.y + std::uint64_t(source.h) <= t.height,
         "download outside the texture");
    std::uint64_t rowPixels = destination.pixels_per_row ? destination.pixels_per_row : source.w;
    // The check counts whole padded rows, h x rowPixels x texel bytes after the offset.
    Need(destination.offset + (std::uint64_t(source.h) * rowPixels) * texel <= to.Bytes.size(),
         "download writes past the transfer buffer");
    Downloads.push_back(source);
    // A texture never uploaded to or cleared reads as zeros, one layer's worth.
    if (from.Pixels.empty()) from.Pixels.assign(std::uint64_t(t.width) * t.height * texel, 0);
    // Rows are read from the first layer of mip 0 at the region's x and y, and written at the
    // destination's row pitch.
    for (std::uint64_t row = 0; row < source.h; ++row)
        std::memcpy(to.Bytes.data() + destination.offset + row * rowPixels * texel,
                    from.Pixels.data() + ((source.y + row) * t.width + source.x) * texel, source.w * texel);
}

void NullGpu::CopyTextureToTexture(SDL_GPUCopyPass* pass, const SDL_GPUTextureLocation&, const SDL_GPUTextureLocation&,
                                   std::uint32_t, std::uint32_t, std::uint32_t, bool) {
    Calls.push_back("CopyTextureToTexture");
    // Only the pass is checked; no texels are copied.
    CommandsOf(pass, Pass::Copy);
}

SDL_GPURenderPass* NullGpu::BeginRenderPass(SDL_GPUCommandBuffer* commands, const SDL_GPUColorTargetInfo* colourTargets,
                                            std::uint32_t colourTargetCount,
                                            const SDL_GPUDepthStencilTargetInfo* depthTarget) {
    Calls.push_back("BeginRenderPass");
    auto it = commandBuffers_.find(Id(commands));
    Need(it != commandBuffers_.end() && !it->second, "render pass on a command buffer that is not open");
    RenderPass record;
    record.ColourTargets.assign(colourTargets, colourTargets + colourTargetCount);
    record.HasDepth = depthTarget != nullptr;
    if (depthTarget) record.Depth = *depthTarget;
    record.CommandBuffer = it->first;
    // A cleared colour target holds its clear colour from now on (the only "drawing" done here).
    for (const SDL_GPUColorTargetInfo& c : record.ColourTargets) {
        if (c.load_op != SDL_GPU_LOADOP_CLEAR) continue;
        for (SDL_GPUTexture* target : {c.texture, c.resolve_texture}) {
            auto t = Textures.find(Id(target));
            if (t == Textures.end()) continue;
            const SDL_GPUTextureCreateInfo& info = t->second.Info;
            if (BytesPerTexel(info.format) != 4) continue;
            std::uint8_t rgba[4] = {UnitByte(c.clear_color.r), UnitByte(c.clear_color.g), UnitByte(c.clear_color.b),
                                    UnitByte(c.clear_color.a)};
            // BGRA storage swaps red and blue, so a clear of (1, 0, 0.5, 1) is stored as the bytes
            // 128, 0, 255, 255.
            if (info.format == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM) std::swap(rgba[0], rgba[2]);
            std::vector<std::uint8_t>& pixels = t->second.Pixels;
            pixels.resize(std::uint64_t(info.width) * info.height * 4);
            for (std::size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], rgba, 4);
        }
    }
    // The record's place in RenderPasses is what DrawRecords refer to; the pass handle takes a
    // separate id from Next().
    RenderPasses.push_back(std::move(record));
    std::uint64_t id = Next();
    passes_[id] = {Pass::Render, it->first};
    return HandleOf<SDL_GPURenderPass>(id);
}

void NullGpu::EndRenderPass(SDL_GPURenderPass* pass) {
    Calls.push_back("EndRenderPass");
    CommandsOf(pass, Pass::Render);
    passes_.erase(Id(pass));
    // The bound pipeline ends with the pass, so each new render pass must bind one before drawing.
    boundPipelines_.erase(Id(pass));
}

void NullGpu::BindGraphicsPipeline(SDL_GPURenderPass* pass, SDL_GPUGraphicsPipeline* pipeline) {
    Calls.push_back("BindGraphicsPipeline");
    CommandsOf(pass, Pass::Render);
    auto it = Pipelines.find(Id(pipeline));
    Need(it != Pipelines.end() && !it->second.Released, "bound a pipeline that is not live");
    // A later bind replaces an earlier one; a draw uses the last pipeline bound on its pass.
    boundPipelines_[Id(pass)] = Id(pipeline);
}

void NullGpu::SetViewport(SDL_GPURenderPass* pass, const SDL_GPUViewport& viewport) {
    Calls.push_back("SetViewport");
    CommandsOf(pass, Pass::Render);
    Viewports.push_back(viewport);
}

void NullGpu::SetScissor(SDL_GPURenderPass* pass, const SDL_Rect& scissor) {
    Calls.push_back("SetScissor");
    CommandsOf(pass, Pass::Render);
    Scissors.push_back(scissor);
}

void NullGpu::BindVertexBuffers(SDL_GPURenderPass* pass, std::uint32_t firstSlot, const SDL_GPUBufferBinding* bindings,
                                std::uint32_t count) {
    Calls.push_back("BindVertexBuffers");
    CommandsOf(pass, Pass::Render);
    VertexBufferBindings.push_back({firstSlot, std::vector<SDL_GPUBufferBinding>(bindings, bindings + count)});
}

void NullGpu::BindFragmentSamplers(SDL_GPURenderPass* pass, std::uint32_t firstSlot,
                                   const SDL_GPUTextureSamplerBinding* bindings, std::uint32_t count) {
    Calls.push_back("BindFragmentSamplers");
    CommandsOf(pass, Pass::Render);
    SamplerBindings.push_back({firstSlot, std::vector<SDL_GPUTextureSamplerBinding>(bindings, bindings + count)});
}

void NullGpu::DrawPrimitives(SDL_GPURenderPass* pass, std::uint32_t vertices, std::uint32_t instances,
                             std::uint32_t firstVertex, std::uint32_t firstInstance) {
    Calls.push_back("DrawPrimitives");
    CommandsOf(pass, Pass::Render);
    auto bound = boundPipelines_.find(Id(pass));
    Need(bound != boundPipelines_.end(), "drew without a pipeline");
    // The draw is logged with the bound pipeline's id and the index of the most recently begun
    // render pass. Draws counts every draw made.
    DrawRecords.push_back({bound->second, vertices, instances, firstVertex, firstInstance, RenderPasses.size() - 1});
    ++Draws;
}

} // namespace Qel::Engine::Render
