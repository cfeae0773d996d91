// Textures, meshes and uploads: the two handle lists, dynamic meshes, the frame's vertex
// stream, the 4 MiB upload ring and the bulk release back to a mark.
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

// Largest size one upload or buffer may have: SDL takes these sizes as 32-bit unsigned values, so
// anything above 4294967295 bytes cannot be described.
constexpr std::uint64_t MaxBytes = std::numeric_limits<std::uint32_t>::max();

// Bytes of count vertices, refused when SDL's 32-bit sizes cannot hold them.
std::uint32_t VertexBytes(std::uint64_t count) {
    // The product is formed in 64 bits so the check below can see sizes past the 32-bit range; a
    // count whose bytes exceed MaxBytes throws instead of being cut down by the cast.
    std::uint64_t bytes = count * sizeof(Vertex);
    if (bytes > MaxBytes) throw std::overflow_error(Cat("Mesh of ", count, " vertices is too large"));
    return static_cast<std::uint32_t>(bytes);
}

} // namespace

// Texture handles are plain indices into textures_, valid from 0 to size minus 1; Release
// shrinking the list makes the higher handles invalid again.
void Renderer::CheckTexture(int handle) const {
    if (handle < 0 || handle >= static_cast<int>(textures_.size()))
        throw std::invalid_argument(Cat("Texture handle ", handle, " is not in the texture list"));
}

void Renderer::CheckMesh(int handle) const {
    if (handle < 0 || handle >= static_cast<int>(meshes_.size()))
        throw std::invalid_argument(Cat("Mesh handle ", handle, " is not in the mesh list"));
}

// Throws on a bad handle rather than returning null.
SDL_GPUTexture* Renderer::TextureOf(int handle) const {
    CheckTexture(handle);
    return textures_[static_cast<std::size_t>(handle)].Texture;
}

// Throws on a bad handle; static and dynamic meshes share this list and its handles.
SDL_GPUBuffer* Renderer::MeshBuffer(int handle) const {
    CheckMesh(handle);
    return meshes_[static_cast<std::size_t>(handle)].Buffer;
}

// Unlike TextureOf and MeshBuffer this does not throw: any handle that is not a dynamic mesh,
// out-of-range ones included, gives null.
const Renderer::DynamicMesh* Renderer::Dynamic(int handle) const {
    auto it = dynamic_.find(handle);
    return it == dynamic_.end() ? nullptr : &it->second;
}

// ---- Staging ----------------------------------------------------------------------------

Renderer::Staged Renderer::UploadPass(std::span<const std::uint8_t> bytes) {
    // Larger than the ring is still accepted here, up to MaxBytes; such data takes the own-buffer
    // path below.
    std::uint64_t size = bytes.size();
    if (size > MaxBytes) throw std::invalid_argument(Cat("Upload of ", size, " bytes is too large"));
    // Rounds the cursor up to the next multiple of RingAlignment; with an alignment of 16, a
    // cursor of 100 becomes 112.
    std::uint64_t offset = (std::uint64_t(ringCursor_) + RingAlignment - 1) / RingAlignment * RingAlignment;
    // Only data that can fit the ring at all waits for a flush. When it fits the ring but not
    // behind the cursor, the batch so far is submitted, which resets the cursor and the command
    // buffer, and this data starts at offset 0.
    if (size <= RingSize && offset + size > RingSize) {
        FlushUploads();
        offset = 0;
    }
    // All uploads share one command buffer and one copy pass, opened here on first need and kept
    // open until FlushUploads submits them.
    if (!uploadCommands_) {
        uploadCommands_ = device_->AcquireCommandBuffer();
        Check(uploadCommands_ != nullptr, "SDL_AcquireGPUCommandBuffer");
        uploadPass_ = device_->BeginCopyPass(uploadCommands_);
    }
    Staged staged;
    staged.Pass = uploadPass_;
    if (size <= RingSize) {
        if (!ring_) {
            // The ring is created on first use with RingSize bytes and reused by every later
            // upload.
            ring_ = device_->CreateTransferBuffer({SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, RingSize, 0});
            Check(ring_ != nullptr, "SDL_CreateGPUTransferBuffer");
        }
        // Cycling only at offset 0: a fresh batch may start while the GPU still reads the last
        // one, so SDL may swap in new memory. At a later offset the earlier slices of this batch
        // must stay in place, so the same memory is mapped.
        auto* mapped = static_cast<std::uint8_t*>(device_->MapTransferBuffer(ring_, offset == 0));
        Check(mapped != nullptr, "SDL_MapGPUTransferBuffer");
        // A zero-byte upload copies nothing but still gets an aligned place in the ring.
        if (size) std::memcpy(mapped + offset, bytes.data(), size);
        device_->UnmapTransferBuffer(ring_);
        ringCursor_ = static_cast<std::uint32_t>(offset + size);
        staged.Buffer = ring_;
        staged.Offset = static_cast<std::uint32_t>(offset);
        return staged;
    }
    // Larger than the ring: a buffer of its own, released once the copy is recorded (SDL keeps
    // it alive until the copy has run). The ring cursor does not move.
    SDL_GPUTransferBuffer* own =
        device_->CreateTransferBuffer({SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, static_cast<std::uint32_t>(size), 0});
    Check(own != nullptr, "SDL_CreateGPUTransferBuffer");
    auto* mapped = static_cast<std::uint8_t*>(device_->MapTransferBuffer(own, false));
    // The buffer is released before Check throws, so a failed map does not leave it behind.
    if (!mapped) device_->ReleaseTransferBuffer(own);
    Check(mapped != nullptr, "SDL_MapGPUTransferBuffer");
    std::memcpy(mapped, bytes.data(), size);
    device_->UnmapTransferBuffer(own);
    staged.Buffer = own;
    staged.Own = true;
    return staged;
}

// Ring slices need nothing here; their space comes back only when FlushUploads resets the cursor.
void Renderer::Done(const Staged& staged) {
    if (staged.Own) device_->ReleaseTransferBuffer(staged.Buffer);
}

// Records a copy of the whole texture, mip 0, layer 0, depth 1, into the shared upload pass; the
// GPU runs it only after the next FlushUploads submits the batch.
void Renderer::Upload(SDL_GPUTexture* texture, int width, int height, std::span<const std::uint8_t> bytes) {
    Staged staged = UploadPass(bytes);
    auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    SDL_GPUTextureTransferInfo source{staged.Buffer, staged.Offset, w, h};
    SDL_GPUTextureRegion region{texture, 0, 0, 0, 0, 0, w, h, 1};
    device_->UploadToTexture(staged.Pass, source, region, false);
    Done(staged);
}

// Does nothing when no upload is pending. Otherwise it ends the pass and submits it, and keeps
// only the newest fence, releasing the one before. The cursor goes back to 0, so the next upload
// maps the ring with cycling.
void Renderer::FlushUploads() {
    if (!uploadCommands_) return;
    device_->EndCopyPass(uploadPass_);
    SDL_GPUFence* fence = device_->SubmitAndAcquireFence(uploadCommands_);
    ReleaseFence(uploadFence_);
    uploadFence_ = fence;
    uploadCommands_ = nullptr;
    uploadPass_ = nullptr;
    ringCursor_ = 0;
}

// ---- Textures ---------------------------------------------------------------------------

int Renderer::CreateTexture(SDL_GPUTextureFormat format, int texelBytes, int width, int height,
                            std::span<const std::uint8_t> bytes) {
    // The bytes must match width times height times texelBytes exactly, computed in 64 bits; a 16
    // by 8 RGBA texture needs 512 bytes. In the message negative sizes count as 0.
    if (width < 0 || height < 0 || bytes.size() != std::uint64_t(width) * std::uint64_t(height) * texelBytes)
        throw std::invalid_argument(Cat("Texture of ", width, " x ", height, " needs ",
                                        std::uint64_t(width < 0 ? 0 : width) * (height < 0 ? 0 : height) * texelBytes,
                                        " bytes, not ", bytes.size()));
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = format;
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = static_cast<std::uint32_t>(width);
    info.height = static_cast<std::uint32_t>(height);
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    SDL_GPUTexture* texture = device_->CreateTexture(info);
    Check(texture != nullptr, "SDL_CreateGPUTexture");
    // The new entry goes in before the upload; the returned handle is its index.
    textures_.push_back({texture, width, height, texelBytes});
    Upload(texture, width, height, bytes);
    return static_cast<int>(textures_.size()) - 1;
}

int Renderer::CreateIndexTexture(int width, int height, std::span<const std::uint8_t> bytes) {
    int handle = CreateTexture(SDL_GPU_TEXTUREFORMAT_R8_UNORM, 1, width, height, bytes);
    KeepIndices(handle, width, height, bytes);
    return handle;
}

int Renderer::CreateRgbaTexture(int width, int height, std::span<const std::uint8_t> bytes) {
    return CreateTexture(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, 4, width, height, bytes);
}

void Renderer::UpdateTexture(int handle, int width, int height, std::span<const std::uint8_t> bytes) {
    CheckTexture(handle);
    const TextureEntry& t = textures_[static_cast<std::size_t>(handle)];
    // Updates cannot resize: the size must be the one given at creation, and so must the byte
    // count.
    if (width != t.Width || height != t.Height ||
        bytes.size() != std::uint64_t(t.Width) * std::uint64_t(t.Height) * t.TexelBytes)
        throw std::invalid_argument(Cat("Texture ", handle, " is ", t.Width, " x ", t.Height, " (",
                                        std::uint64_t(t.Width) * t.Height * t.TexelBytes, " bytes), not ", width,
                                        " x ", height, " (", bytes.size(), " bytes)"));
    Upload(t.Texture, width, height, bytes);
    // The entry is looked up again by index rather than through t.
    ++textures_[static_cast<std::size_t>(handle)].Version;
    Changed(handle, width, height, bytes);
}

// ---- Meshes -----------------------------------------------------------------------------

int Renderer::CreateMesh(std::span<const Vertex> vertices) {
    // Throws before anything is created when the vertices are too large.
    std::uint32_t bytes = VertexBytes(vertices.size());
    SDL_GPUBuffer* buffer = device_->CreateBuffer({SDL_GPU_BUFFERUSAGE_VERTEX, bytes, 0});
    Check(buffer != nullptr, "SDL_CreateGPUBuffer");
    // Goes through the shared upload pass like textures, so the contents reach the buffer only
    // after the next flush.
    meshes_.push_back({buffer, bytes});
    Staged staged = UploadPass({reinterpret_cast<const std::uint8_t*>(vertices.data()), bytes});
    device_->UploadToBuffer(staged.Pass, {staged.Buffer, staged.Offset}, {buffer, 0, bytes}, false);
    Done(staged);
    return static_cast<int>(meshes_.size()) - 1;
}

int Renderer::CreateDynamicMesh(int capacity) {
    if (capacity < 0) throw std::invalid_argument(Cat("Mesh capacity ", capacity, " is negative"));
    std::uint32_t bytes = VertexBytes(static_cast<std::uint64_t>(capacity));
    SDL_GPUBuffer* buffer = device_->CreateBuffer({SDL_GPU_BUFFERUSAGE_VERTEX, bytes, 0});
    Check(buffer != nullptr, "SDL_CreateGPUBuffer");
    // Each dynamic mesh owns a staging buffer of its full capacity, apart from the ring, so
    // updates never go through the shared upload pass.
    SDL_GPUTransferBuffer* staging = device_->CreateTransferBuffer({SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, bytes, 0});
    if (!staging) {
        // The SDL error is read before the vertex buffer is released, and the buffer is released
        // so a failure here leaves nothing behind.
        std::string error = device_->Error();
        device_->ReleaseBuffer(buffer);
        throw InvalidOperationError("SDL_CreateGPUTransferBuffer: " + error);
    }
    // The mesh enters the list only once both resources exist, so a failure above leaves the lists
    // unchanged.
    meshes_.push_back({buffer, bytes});
    int handle = static_cast<int>(meshes_.size()) - 1;
    dynamic_[handle] = DynamicMesh{staging, capacity, 0};
    return handle;
}

void Renderer::UpdateMesh(int handle, std::span<const Vertex> vertices) {
    CheckMesh(handle);
    auto it = dynamic_.find(handle);
    // Only meshes made by CreateDynamicMesh can be updated; a static mesh handle throws here.
    if (it == dynamic_.end()) throw KeyNotFoundError("The given key was not present in the dictionary.");
    DynamicMesh& mesh = it->second;
    // Up to the capacity is allowed: with capacity 100, 60 vertices copy 60 and 101 throw.
    if (vertices.size() > static_cast<std::size_t>(mesh.Capacity))
        throw std::invalid_argument(Cat("Mesh ", handle, " holds ", mesh.Capacity, " vertices, not ", vertices.size()));
    std::uint32_t bytes = VertexBytes(vertices.size());
    if (bytes) {
        // Cycling lets SDL give fresh memory if a copy from the last update may still be reading
        // this buffer.
        auto* mapped = static_cast<std::uint8_t*>(device_->MapTransferBuffer(mesh.Staging, true));
        Check(mapped != nullptr, "SDL_MapGPUTransferBuffer");
        std::memcpy(mapped, vertices.data(), bytes);
        device_->UnmapTransferBuffer(mesh.Staging);
    }
    // Pending is the number of bytes UploadDynamic will copy. An empty update sets it to 0, so
    // nothing is copied and the buffer keeps what it held.
    mesh.Pending = static_cast<int>(bytes);
    ++meshes_[static_cast<std::size_t>(handle)].Version;
}

// Runs on a frame's command buffer. A copy pass is opened only if at least one mesh has pending
// bytes; each is copied from the start of its staging buffer to the start of its vertex buffer,
// then cleared so it is copied once.
void Renderer::UploadDynamic(SDL_GPUCommandBuffer* commands) {
    SDL_GPUCopyPass* pass = nullptr;
    for (auto& [handle, mesh] : dynamic_) {
        if (mesh.Pending <= 0) continue;
        if (!pass) pass = device_->BeginCopyPass(commands);
        device_->UploadToBuffer(pass, {mesh.Staging, 0},
                                {meshes_[static_cast<std::size_t>(handle)].Buffer, 0,
                                 static_cast<std::uint32_t>(mesh.Pending)},
                                true);
        mesh.Pending = 0;
    }
    if (pass) device_->EndCopyPass(pass);
}

// ---- Stream -----------------------------------------------------------------------------

Renderer::StreamSpan Renderer::Stream(int count) {
    if (count < 0) throw std::invalid_argument(Cat("Stream of ", count, " vertices"));
    StreamSpan span;
    span.First = static_cast<int>(stream_.size());
    // A request that would pass StreamCapacity returns First with no vertices and leaves the
    // stream as it was; callers must check the span. With a capacity of 1000 and 990 in use, a
    // request of 20 gets nothing.
    if (stream_.size() + static_cast<std::size_t>(count) > static_cast<std::size_t>(StreamCapacity)) return span;
    // Resizing may move stream_, so a span from an earlier call must not be kept across a later
    // call.
    stream_.resize(stream_.size() + static_cast<std::size_t>(count));
    span.Vertices = std::span<Vertex>(stream_.data() + span.First, static_cast<std::size_t>(count));
    return span;
}

void Renderer::QueueStream() {
    // The vertices stay until the end of Present: the shadow pass compares them.
    if (!stream_.empty()) UpdateMesh(StreamMesh, stream_);
}

// ---- Mark and release -------------------------------------------------------------------

std::int64_t Renderer::Mark() const {
    // Mesh count in the high 32 bits, texture count in the low 32: 3 meshes and 5 textures give (3
    // << 32) | 5 = 12884901893.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(meshes_.size()) << 32) |
                                     static_cast<std::uint32_t>(textures_.size()));
}

void Renderer::Release(std::int64_t mark) {
    // Pending uploads are submitted and the GPU drained first, so no queued copy or draw still
    // uses what is released below.
    FlushUploads();
    device_->WaitForIdle();
    auto bits = static_cast<std::uint64_t>(mark);
    std::size_t textureCount = static_cast<std::uint32_t>(bits);
    std::size_t meshCount = static_cast<std::uint32_t>(bits >> 32);
    ReleaseColoursFrom(static_cast<std::int64_t>(textureCount));
    // Everything made after the mark is released newest first; handles below the mark stay valid.
    // A mark above the current counts releases nothing.
    while (textures_.size() > textureCount) {
        device_->ReleaseTexture(textures_.back().Texture);
        textures_.pop_back();
    }
    while (meshes_.size() > meshCount) {
        int handle = static_cast<int>(meshes_.size()) - 1;
        device_->ReleaseBuffer(meshes_.back().Buffer);
        auto it = dynamic_.find(handle);
        if (it != dynamic_.end()) {
            // A dynamic mesh's staging buffer goes with it, and its entry leaves dynamic_ so the
            // handle is not taken as dynamic if made again.
            device_->ReleaseTransferBuffer(it->second.Staging);
            dynamic_.erase(it);
        }
        meshes_.pop_back();
    }
    shadowValid_ = false; // the released handles may be made again with other contents
    Backdrop = Render::Backdrop::Sky;
    Panorama.reset();
    Lighting.reset();
    Lights.Count = 0;
}

Renderer::Staging Renderer::MapStaging(std::int64_t size) {
    // Negative sizes and sizes past 32 bits throw; zero returns an empty Staging with no buffer.
    if (size < 0) throw std::invalid_argument(Cat("Staging of ", size, " bytes"));
    if (static_cast<std::uint64_t>(size) > MaxBytes)
        throw std::invalid_argument(Cat("Staging of ", size, " bytes is too large"));
    Staging staging;
    if (size == 0) return staging;
    auto bytes = static_cast<std::uint32_t>(size);
    // Larger than the ring: a buffer of its own, marked as owned by the last field.
    if (size > static_cast<std::int64_t>(RingSize)) {
        SDL_GPUTransferBuffer* own = device_->CreateTransferBuffer({SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, bytes, 0});
        Check(own != nullptr, "SDL_CreateGPUTransferBuffer");
        auto* mapped = static_cast<std::uint8_t*>(device_->MapTransferBuffer(own, false));
        if (!mapped) device_->ReleaseTransferBuffer(own);
        Check(mapped != nullptr, "SDL_MapGPUTransferBuffer");
        return {std::span<std::uint8_t>(mapped, bytes), own, true};
    }
    // Otherwise one reused buffer, grown to at least double: a capacity of 1000 asked for 1500
    // becomes 2000, asked for 3000 becomes 3000. If creation fails the capacity drops to 0, so the
    // next call tries again.
    if (colourCapacity_ < size) {
        if (colourStaging_) device_->ReleaseTransferBuffer(colourStaging_);
        colourStaging_ = nullptr;
        colourCapacity_ = std::max(colourCapacity_ * 2, size);
        colourStaging_ = device_->CreateTransferBuffer(
            {SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, static_cast<std::uint32_t>(colourCapacity_), 0});
        if (!colourStaging_) colourCapacity_ = 0;
        Check(colourStaging_ != nullptr, "SDL_CreateGPUTransferBuffer");
    }
    // Mapped with cycling, so an earlier copy still reading the buffer keeps its data.
    auto* mapped = static_cast<std::uint8_t*>(device_->MapTransferBuffer(colourStaging_, true));
    Check(mapped != nullptr, "SDL_MapGPUTransferBuffer");
    return {std::span<std::uint8_t>(mapped, bytes), colourStaging_, false};
}

} // namespace Qel::Engine::Render
