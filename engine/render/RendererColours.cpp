// Colour expansion of palette textures for the enhanced look: the CPU copies of every index
// and palette texture, the colour texture (an RGBA array with a full mip chain, one layer per
// frame) of every key a lit draw asks for, built in batches at Present with a parallel loop
// over the textures of each chunk, replacement images in place of the expansion, and the
// release of all of it with the handles it names.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <tbb/parallel_for.h>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/render/ColourMips.h"
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The deleter that marks a copy as the renderer's own: a vector made here, not const.
struct OwnCopy {
    // As a distinct deleter type, OwnCopy lets Overwrite use std::get_deleter to tell copies made
    // by CopyOf apart from arrays that callers hand over as shared pointers.
    void operator()(const std::vector<std::uint8_t>* bytes) const { delete bytes; }
};

// Copies the bytes into a new, non-const vector owned by a shared pointer tagged with OwnCopy.
SharedBytes CopyOf(std::span<const std::uint8_t> bytes) {
    return SharedBytes(new std::vector<std::uint8_t>(bytes.begin(), bytes.end()), OwnCopy{});
}

// Writes the bytes over the kept copy when it is one this renderer made, holds alone and whose
// size they have, so that a texture updated every frame does not allocate a new copy each time.
bool Overwrite(const SharedBytes& kept, std::span<const std::uint8_t> bytes) {
    // Refuses when there is no copy, when another owner shares it (use_count must be 1), when the
    // sizes differ, or when the vector was not made by CopyOf. Only such a vector was created
    // non-const, which is what makes the const_cast below permissible.
    if (!kept || kept.use_count() != 1 || kept->size() != bytes.size() || !std::get_deleter<OwnCopy>(kept))
        return false;
    std::copy(bytes.begin(), bytes.end(), const_cast<std::vector<std::uint8_t>&>(*kept).begin());
    return true;
}

// Whether the bytes are the very array kept (the caller changed it in place, or passed it again).
bool SameArray(const SharedBytes& kept, std::span<const std::uint8_t> bytes) {
    // Compares pointer and size, not contents. When both match, the kept copy already is the
    // caller's current data.
    return kept && kept->data() == bytes.data() && kept->size() == bytes.size();
}

// True when the key depends on the handle, either as its texture or as its palette.
bool Names(const ColourKey& key, int handle) {
    return key.Texture == handle || key.Palette == handle;
}

// True when either of the key's handles is at or above the mark.
bool AtOrAbove(const ColourKey& key, std::int64_t mark) {
    return key.Texture >= mark || key.Palette >= mark;
}

// Widens to 64 bits before multiplying, so large sizes do not overflow int.
std::uint64_t RgbaBytes(int width, int height) {
    return std::uint64_t(width) * std::uint64_t(height) * 4;
}

// Unmaps a mapped batch and releases a buffer of its own, also when the batch fails midway.
class MappedBatch {
public:
    // Keeps a reference to the Staging, which must outlive this object. It starts as mapped
    // because it is built right after MapStaging.
    MappedBatch(GpuDevice& device, const Renderer::Staging& staging) : device_(device), staging_(staging) {}
    // On destruction, including unwinding from an exception, it unmaps if Unmap was not called and
    // releases the buffer only when Staging marks it as Owned. A null buffer means nothing to do.
    ~MappedBatch() {
        if (!staging_.Buffer) return;
        if (mapped_) device_.UnmapTransferBuffer(staging_.Buffer);
        if (staging_.Owned) device_.ReleaseTransferBuffer(staging_.Buffer);
    }
    MappedBatch(const MappedBatch&) = delete;
    MappedBatch& operator=(const MappedBatch&) = delete;
    // Unmaps before the uploads are recorded and remembers that, so the destructor does not unmap
    // a second time.
    void Unmap() {
        if (mapped_ && staging_.Buffer) device_.UnmapTransferBuffer(staging_.Buffer);
        mapped_ = false;
    }

private:
    GpuDevice& device_;
    const Renderer::Staging& staging_;
    bool mapped_ = true;
};

} // namespace

// ---- Palettes and index copies ----------------------------------------------------------

int Renderer::CreatePaletteTexture(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    // A null array is rejected. The palette becomes a 256×1 RGBA texture, and the shared array is
    // kept under the new handle as the CPU copy used for expansion.
    if (!bytes) throw std::invalid_argument("A palette texture needs 1024 bytes, not none");
    int handle = CreateRgbaTexture(256, 1, *bytes);
    colours_.PaletteBytes[handle] = std::move(bytes);
    return handle;
}

// The span overload copies the bytes first, so the caller keeps ownership of its array.
int Renderer::CreatePaletteTexture(std::span<const std::uint8_t> bytes) {
    return CreatePaletteTexture(CopyOf(bytes));
}

// Creates an R8 texture with one index byte per texel. KeepIndices then stores the bytes as the
// CPU copy and throws when their size is not width × height.
int Renderer::CreateIndexTexture(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    if (!bytes) throw std::invalid_argument("An index texture needs its bytes, not none");
    int handle = CreateTexture(SDL_GPU_TEXTUREFORMAT_R8_UNORM, 1, width, height, *bytes);
    KeepIndices(handle, width, height, std::move(bytes));
    return handle;
}

// Reuses the kept copy when its dimensions match and it either is the caller's array or can be
// overwritten in place. Otherwise a fresh copy is made. For example, a 64×64 texture changed every
// frame overwrites its 4096-byte copy instead of allocating a new one.
void Renderer::KeepIndices(int handle, int width, int height, std::span<const std::uint8_t> bytes) {
    auto it = colours_.IndexPixels.find(handle);
    if (it != colours_.IndexPixels.end() && it->second.Width == width && it->second.Height == height &&
        (SameArray(it->second.Data, bytes) || Overwrite(it->second.Data, bytes)))
        return;
    KeepIndices(handle, width, height, CopyOf(bytes));
}

void Renderer::KeepIndices(int handle, int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    // Requires exactly one index byte per texel and a size of at least 1×1.
    if (width < 1 || height < 1 || !bytes || bytes->size() != std::uint64_t(width) * std::uint64_t(height))
        throw std::invalid_argument(Cat("Index copy of ", width, " x ", height, " texels with ",
                                        bytes ? bytes->size() : 0, " bytes"));
    Pixels& kept = colours_.IndexPixels[handle];
    // Keeping the same shared array at the same size changes nothing.
    if (kept.Width == width && kept.Height == height && kept.Data == bytes) return;
    kept = Pixels{width, height, std::move(bytes)};
}

// ---- Keys and their sources -------------------------------------------------------------

ColourKey Renderer::KeyOf(const Material& material) {
    // A FrameCount below 1 counts as 1, so materials with 0 and 1 frames share a key.
    return {material.Texture, material.Palette, std::max(1, material.FrameCount)};
}

// Only textured materials that are neither Original shading, Mirror nor Overlay ask Prepare for a
// colour texture.
bool Renderer::NeedsColours(const Material& material) {
    return material.Texture != -1 && material.Shading != Shading::Original && material.Pass != Pass::Mirror &&
           material.Pass != Pass::Overlay;
}

// Overlays are enhanced only when EnhancedOverlays is set, using mode 4 when ReplaceImage
// registered their key and mode 3 otherwise. Mirror and Original draws are not enhanced. Lit
// triangles use mode 1, other Lit primitives mode 2, and every other shading mode 2.
Renderer::DrawMode Renderer::ModeOf(const DrawCommand& command) const {
    const Material& m = command.Material;
    if (m.Pass == Pass::Overlay) {
        if (!EnhancedOverlays) return {false, 0};
        return {true, colours_.ImageKeys.contains(KeyOf(m)) ? 4 : 3};
    }
    if (m.Pass == Pass::Mirror || m.Shading == Shading::Original) return {false, 0};
    if (m.Shading == Shading::Lit) return {true, command.Primitive == Primitive::Triangles ? 1 : 2};
    return {true, 2};
}

// A key can be expanded from a replacement, or from an index copy plus a palette copy whose index
// height splits evenly into the frames. For example, 64×256 indices with 4 frames give four 64×64
// layers, while 3 frames fail.
bool Renderer::CanExpand(const ColourKey& key) const {
    if (key.Frames < 1) return false;
    // Once UploadBatch has emptied a replacement's bytes, its key stops counting as expandable and
    // is not queued again.
    if (auto r = colours_.Replacements.find(key); r != colours_.Replacements.end())
        return r->second.Data && !r->second.Data->empty(); // a replacement is built once, from its bytes
    auto index = colours_.IndexPixels.find(key.Texture);
    return colours_.PaletteBytes.contains(key.Palette) && index != colours_.IndexPixels.end() &&
           index->second.Height % key.Frames == 0;
}

// Gives the size of one frame, preferring a replacement over the index copy. Replace stores height
// × frames, so the division here gives back the per-frame height it was passed.
std::pair<int, int> Renderer::SizeOf(const ColourKey& key) const {
    const Pixels* source = nullptr;
    if (auto r = colours_.Replacements.find(key); r != colours_.Replacements.end()) source = &r->second;
    else if (auto i = colours_.IndexPixels.find(key.Texture); i != colours_.IndexPixels.end()) source = &i->second;
    if (!source || key.Frames < 1) throw InvalidOperationError(Cat(key.ToString(), " has no colour source"));
    return {source->Width, source->Height / key.Frames};
}

// Gives the bytes for all frames, each frame holding a full mip chain as counted by
// ColourMips::ChainSize.
std::int64_t Renderer::ColourSize(const ColourKey& key) const {
    auto [width, height] = SizeOf(key);
    return ColourMips::ChainSize(width, height) * key.Frames;
}

// Adds up built textures, using the size recorded at creation, plus pending keys that can still be
// expanded.
std::int64_t Renderer::ColourBytes() const {
    std::int64_t bytes = 0;
    for (const auto& [key, texture] : colours_.ColourTextures) {
        auto size = colours_.ColourSizes.find(texture);
        if (size != colours_.ColourSizes.end())
            bytes += ColourMips::ChainSize(size->second.first, size->second.second) * key.Frames;
    }
    for (const ColourKey& key : colours_.PendingColours)
        if (CanExpand(key)) bytes += ColourSize(key);
    return bytes;
}

// Writes frame f's level 0 as RGBA at f × chain in the destination, and FillChain then derives
// that frame's smaller levels from it. UploadBatch reads the staging in this same layout.
void Renderer::Expand(const ColourKey& key, std::span<std::uint8_t> destination) const {
    auto [width, height] = SizeOf(key);
    const std::uint64_t chain = static_cast<std::uint64_t>(ColourMips::ChainSize(width, height));
    const std::uint64_t texels = std::uint64_t(width) * std::uint64_t(height);
    const auto frames = static_cast<std::uint64_t>(key.Frames);
    // The destination must hold every frame's whole chain.
    if (destination.size() < chain * frames)
        throw std::invalid_argument(Cat(key.ToString(), " needs ", chain * frames, " bytes, not ", destination.size()));
    if (auto r = colours_.Replacements.find(key); r != colours_.Replacements.end()) {
        const std::vector<std::uint8_t>* rgba = r->second.Data.get();
        // Throws when the replacement's bytes were already dropped after an earlier upload.
        if (!rgba || rgba->size() < texels * 4 * frames)
            throw InvalidOperationError(Cat(key.ToString(), ": the replacement's bytes are gone"));
        for (std::uint64_t f = 0; f < frames; ++f) {
            std::memcpy(destination.data() + f * chain, rgba->data() + f * texels * 4, texels * 4);
            ColourMips::FillChain(destination.subspan(f * chain, chain), width, height);
        }
        return;
    }
    // at() throws when the index or palette copy has been removed since the key was queued.
    const std::vector<std::uint8_t>& indices = *colours_.IndexPixels.at(key.Texture).Data;
    const std::vector<std::uint8_t>& palette = *colours_.PaletteBytes.at(key.Palette);
    for (std::uint64_t f = 0; f < frames; ++f) {
        // Writes the frame's texels × 4 level-0 bytes from its slice of the indices and the
        // palette.
        ColourMips::Expand(std::span(indices).subspan(f * texels, texels), palette,
                           destination.subspan(f * chain, texels * 4));
        ColourMips::FillChain(destination.subspan(f * chain, chain), width, height);
    }
}

// Keys that are not built yet get EmptyColour, the 1×1 transparent texture made by
// CreateColourSampler.
SDL_GPUTexture* Renderer::ColourTexture(const ColourKey& key) const {
    auto it = colours_.ColourTextures.find(key);
    return it == colours_.ColourTextures.end() ? colours_.EmptyColour : it->second;
}

// ---- Requests and replacements ----------------------------------------------------------

void Renderer::Prepare(const Material& material) {
    // Queues the key ahead of any draw, so it is built at the next PrepareColours.
    if (!NeedsColours(material)) return;
    ColourKey key = KeyOf(material);
    if (CanExpand(key) && !colours_.ColourTextures.contains(key)) colours_.PendingColours.insert(key);
}

void Renderer::Replace(const Material& material, int width, int height,
                       std::shared_ptr<const std::vector<std::uint8_t>> rgba) {
    // Only the material's texture, palette and frame count reach the key.
    Replace(KeyOf(material), width, height, std::move(rgba));
}

void Renderer::Replace(const ColourKey& key, int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> rgba) {
    // height × frames has to fit in 32 bits because it is stored as the single height of one
    // Pixels.
    if (key.Frames < 1 || width < 1 || height < 1 ||
        std::int64_t(height) * key.Frames > std::numeric_limits<std::int32_t>::max())
        throw std::invalid_argument(
            Cat("Replacement of ", key.Frames, " frames of ", width, " x ", height, " texels for ", key.ToString()));
    // For example, 32×32 texels with 4 frames need 32·32·4·4 = 16384 bytes.
    const std::uint64_t need = RgbaBytes(width, height) * static_cast<std::uint64_t>(key.Frames);
    if (!rgba || rgba->size() != need)
        throw std::invalid_argument(Cat("Replacement of ", key.Frames, " frames of ", width, " x ", height,
                                        " texels needs ", need, " bytes, not ", rgba ? rgba->size() : 0));
    // Stored with the combined height, which SizeOf divides back by the frame count.
    colours_.Replacements[key] = Pixels{width, height * key.Frames, std::move(rgba)};
    // An already built texture for this key is released at once. The key is then missing again, so
    // the next draw queues it and it is rebuilt from the replacement.
    if (colours_.ColourTextures.contains(key)) {
        colours_.StaleColours.push_back(key);
        ReleaseStale();
    }
}

void Renderer::ReplaceImage(int texture, int palette, int width, int height,
                            std::shared_ptr<const std::vector<std::uint8_t>> rgba) {
    // Only texture, palette and frame count go into the key, so tinted DrawImage calls of the same
    // texture and palette match this replacement.
    Material material;
    material.Texture = texture;
    material.Palette = palette;
    material.Colour = {1, 1, 1, 1};
    material.FrameCount = 1;
    material.Pass = Pass::Overlay;
    material.RowShift = 0;
    material.Shading = Shading::Original;
    material.Blend = Blend::Alpha;
    material.DepthLayer = 0;
    Replace(material, width, height, std::move(rgba));
    // Registering the key in ImageKeys makes ModeOf use mode 4 for such overlays and keeps Changed
    // from discarding the replacement.
    colours_.ImageKeys.insert(KeyOf(material));
}

// For each stale key still built, erases the size and opacity entries keyed by its texture
// pointer, then releases the texture. Duplicate or already released keys are skipped.
void Renderer::ReleaseStale() {
    for (const ColourKey& key : colours_.StaleColours) {
        auto it = colours_.ColourTextures.find(key);
        if (it == colours_.ColourTextures.end()) continue;
        colours_.ColourSizes.erase(it->second);
        colours_.OpaqueColours.erase(it->second);
        device_->ReleaseTexture(it->second);
        colours_.ColourTextures.erase(it);
    }
    colours_.StaleColours.clear();
}

// ---- Building colour textures -----------------------------------------------------------

void Renderer::FindMissing(const std::vector<DrawCommand>& commands) {
    // Skips untextured commands, commands that are not enhanced, and mode 3, which needs no colour
    // texture here.
    for (const DrawCommand& command : commands) {
        if (command.Material.Texture == -1) continue;
        DrawMode mode = ModeOf(command);
        if (!mode.Enhanced || mode.Mode == 3) continue;
        ColourKey key = KeyOf(command.Material);
        if (!colours_.ColourTextures.contains(key) && CanExpand(key)) colours_.PendingColours.insert(key);
    }
}

// Collects missing keys from the queue and the frame's insets. Each still expandable key becomes a
// job with a null texture, and everything is uploaded in one copy pass on the frame's command
// buffer.
void Renderer::PrepareColours(SDL_GPUCommandBuffer* commands) {
    FindMissing(queue_);
    for (const Inset* inset : frameInsets_) FindMissing(inset->Commands);
    if (colours_.PendingColours.empty()) return;
    // A key asked for earlier may have lost its source since (an update that no longer
    // divides into its frames): it is checked again here.
    for (const ColourKey& key : colours_.PendingColours)
        if (!colours_.ColourTextures.contains(key) && CanExpand(key)) colours_.ColourUploads.push_back({nullptr, key});
    colours_.PendingColours.clear();
    if (colours_.ColourUploads.empty()) return;
    SDL_GPUCopyPass* pass = device_->BeginCopyPass(commands);
    // On failure, textures created for this batch are released and the jobs dropped. Because the
    // pending set is already empty, the keys are found again by FindMissing on a later frame.
    try {
        UploadBatch(pass);
    } catch (...) {
        for (const ColourJob& job : colours_.ColourUploads)
            if (job.Texture) {
                colours_.ColourSizes.erase(job.Texture);
                colours_.OpaqueColours.erase(job.Texture);
                device_->ReleaseTexture(job.Texture);
            }
        colours_.ColourUploads.clear();
        device_->EndCopyPass(pass);
        throw;
    }
    device_->EndCopyPass(pass);
    // Textures are published only after the pass succeeds, so no key ever points at a half-filled
    // texture.
    for (const ColourJob& job : colours_.ColourUploads) colours_.ColourTextures[job.Key] = job.Texture;
    colours_.ColourUploads.clear();
}

// Expands every job, chunk by chunk as given by ColourTables::Chunks, into the grow-only
// ColourStaging vector and copies each chunk into the mapped buffer at a running offset. After
// unmapping, it records one upload per frame and mip level, following Expand's layout.
void Renderer::UploadBatch(SDL_GPUCopyPass* pass) {
    std::vector<ColourJob>& jobs = colours_.ColourUploads;
    std::vector<std::int64_t> sizes(jobs.size());
    std::vector<char> opaque(jobs.size()); // whether the job's texels all have alpha 1
    for (const ColourJob& job : jobs) colours_.OpaqueColours.erase(job.Texture); // known again once uploaded
    std::int64_t total = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) total += sizes[i] = ColourSize(jobs[i].Key);

    Staging staging = MapStaging(total);
    MappedBatch batch(*device_, staging);
    std::int64_t offset = 0;
    std::vector<std::int64_t> offsets;
    for (auto [first, end] : ColourTables::Chunks(sizes)) {
        // Offsets are relative to the chunk start and end with its size. For example, sizes 100
        // and 60 give {0,100,160}.
        offsets.assign(1, 0);
        for (std::size_t i = first; i < end; ++i) offsets.push_back(offsets.back() + sizes[i]);
        const std::int64_t bytes = offsets.back();
        if (static_cast<std::int64_t>(colours_.ColourStaging.size()) < bytes)
            colours_.ColourStaging = std::vector<std::uint8_t>(static_cast<std::size_t>(bytes));
        ExpandChunk(first, end, offsets);
        for (std::size_t i = first; i < end; ++i) {
            const std::uint8_t* rgba = colours_.ColourStaging.data() + offsets[i - first];
            bool all = true;
            // Checks every fourth byte, the alpha, across all levels and frames, stopping at the
            // first value that is not 255.
            for (std::int64_t a = 3; a < sizes[i] && all; a += 4) all = rgba[a] == 255;
            opaque[i] = all;
        }
        std::memcpy(staging.Bytes.data() + offset, colours_.ColourStaging.data(), static_cast<std::size_t>(bytes));
        offset += bytes;
    }
    batch.Unmap();

    std::uint32_t at = 0; // total fits 32 bits: MapStaging refuses more
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ColourJob& job = jobs[i];
        // Rebuild jobs from Changed already carry their texture, and new keys get one created
        // here.
        if (!job.Texture) job.Texture = CreateColours(job.Key);
        if (opaque[i])
            colours_.OpaqueColours.insert(job.Texture);
        else
            colours_.OpaqueColours.erase(job.Texture);
        auto [width, height] = SizeOf(job.Key);
        const int levels = ColourMips::Levels(width, height);
        for (int frame = 0; frame < job.Key.Frames; ++frame) {
            auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
            for (int level = 0; level < levels; ++level) {
                // Each region covers one level of one layer. The size halves with rounding down
                // and never drops below 1, so a width of 5 goes to 2 and then 1.
                SDL_GPUTextureTransferInfo source{staging.Buffer, at, w, h};
                SDL_GPUTextureRegion region{job.Texture, static_cast<std::uint32_t>(level),
                                            static_cast<std::uint32_t>(frame), 0, 0, 0, w, h, 1};
                device_->UploadToTexture(pass, source, region, false);
                at += w * h * 4;
                w = std::max(1u, w / 2);
                h = std::max(1u, h / 2);
            }
        }
    }

    // A replacement's bytes are dropped once uploaded; its size stays known.
    for (const ColourJob& job : jobs) {
        auto r = colours_.Replacements.find(job.Key);
        if (r != colours_.Replacements.end() && r->second.Data && !r->second.Data->empty())
            r->second = Pixels{r->second.Width, r->second.Height, std::make_shared<const std::vector<std::uint8_t>>()};
    }
}

void Renderer::ExpandChunk(std::size_t first, std::size_t end, std::span<const std::int64_t> offsets) {
    const std::vector<ColourJob>& jobs = colours_.ColourUploads;
    std::uint8_t* base = colours_.ColourStaging.data();
    // Gives job i's bytes in ColourStaging, between its offset and the next.
    auto slice = [&](std::size_t i) {
        std::size_t k = i - first;
        return std::span<std::uint8_t>(base + offsets[k], static_cast<std::size_t>(offsets[k + 1] - offsets[k]));
    };
    // A single job is expanded on the calling thread.
    if (end - first == 1) {
        Expand(jobs[first].Key, slice(first));
        return;
    }
    // Each iteration only reads the tables and writes its own slice of the staging.
    tbb::parallel_for(first, end, [&](std::size_t i) { Expand(jobs[i].Key, slice(i)); });
}

// Creates a sampled RGBA array texture with one layer per frame and the full level count. Its size
// is recorded so that ColourBytes and Changed can compare against it.
SDL_GPUTexture* Renderer::CreateColours(const ColourKey& key) {
    auto [width, height] = SizeOf(key);
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D_ARRAY;
    info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = static_cast<std::uint32_t>(width);
    info.height = static_cast<std::uint32_t>(height);
    info.layer_count_or_depth = static_cast<std::uint32_t>(key.Frames);
    info.num_levels = static_cast<std::uint32_t>(ColourMips::Levels(width, height));
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    SDL_GPUTexture* texture = device_->CreateTexture(info);
    Check(texture != nullptr, "SDL_CreateGPUTexture");
    colours_.ColourSizes[texture] = {width, height};
    return texture;
}

// ---- Changes and release ----------------------------------------------------------------

void Renderer::Changed(int handle, int width, int height, std::span<const std::uint8_t> bytes) {
    // Updates the index or palette copy of a known handle and returns for any other handle.
    if (colours_.IndexPixels.contains(handle)) {
        KeepIndices(handle, width, height, bytes);
    } else if (auto palette = colours_.PaletteBytes.find(handle); palette != colours_.PaletteBytes.end()) {
        if (!SameArray(palette->second, bytes) && !Overwrite(palette->second, bytes)) palette->second = CopyOf(bytes);
    } else {
        return;
    }
    // Replacements naming the handle are dropped, except ReplaceImage ones, so those keys expand
    // from the new data again.
    std::erase_if(colours_.Replacements, [&](const auto& entry) {
        return Names(entry.first, handle) && !colours_.ImageKeys.contains(entry.first);
    });
    // Built textures of the same size are rebuilt in place. Others are released and requested
    // again by later draws.
    for (const auto& [key, texture] : colours_.ColourTextures) {
        if (!Names(key, handle) || colours_.ImageKeys.contains(key)) continue;
        auto size = colours_.ColourSizes.find(texture);
        if (CanExpand(key) && size != colours_.ColourSizes.end() && size->second == SizeOf(key))
            colours_.ColourUploads.push_back({texture, key}); // rebuilt in place
        else
            colours_.StaleColours.push_back(key);
    }
    if (!colours_.ColourUploads.empty()) {
        // Uses a command buffer of its own and submits it here rather than on the frame's buffer.
        SDL_GPUCommandBuffer* commands = device_->AcquireCommandBuffer();
        // Jobs are cleared before Check throws, so none are left over for the next PrepareColours.
        if (!commands) colours_.ColourUploads.clear();
        Check(commands != nullptr, "SDL_AcquireGPUCommandBuffer");
        SDL_GPUCopyPass* pass = device_->BeginCopyPass(commands);
        try {
            UploadBatch(pass);
        } catch (...) {
            colours_.ColourUploads.clear();
            device_->EndCopyPass(pass);
            device_->Submit(commands);
            throw;
        }
        device_->EndCopyPass(pass);
        device_->Submit(commands);
        colours_.ColourUploads.clear();
    }
    // Releases the keys marked stale above, after any rebuild has been submitted.
    ReleaseStale();
}

// Drops everything that names a handle at or above the mark: built textures, replacements, image
// keys, pending keys, and index and palette copies. For example, with mark 100 the key {40,120}
// goes because of its palette.
void Renderer::ReleaseColoursFrom(std::int64_t textureMark) {
    for (const auto& [key, texture] : colours_.ColourTextures)
        if (AtOrAbove(key, textureMark)) colours_.StaleColours.push_back(key);
    ReleaseStale();
    auto above = [&](const auto& entry) { return AtOrAbove(entry.first, textureMark); };
    std::erase_if(colours_.Replacements, above);
    std::erase_if(colours_.ImageKeys, [&](const ColourKey& key) { return AtOrAbove(key, textureMark); });
    // A key asked for but not built yet must not be expanded later from a handle that is gone
    // or made anew.
    std::erase_if(colours_.PendingColours, [&](const ColourKey& key) { return AtOrAbove(key, textureMark); });
    std::erase_if(colours_.IndexPixels, [&](const auto& entry) { return entry.first >= textureMark; });
    std::erase_if(colours_.PaletteBytes, [&](const auto& entry) { return entry.first >= textureMark; });
}

// ---- Sampler, empty texture and disposal ------------------------------------------------

void Renderer::CreateColourSampler() {
    // Filters linearly within and between mip levels and repeats on every axis, with anisotropy up
    // to 16. max_lod 1000 leaves every level usable.
    SDL_GPUSamplerCreateInfo sampler{};
    sampler.min_filter = SDL_GPU_FILTER_LINEAR;
    sampler.mag_filter = SDL_GPU_FILTER_LINEAR;
    sampler.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_LINEAR;
    sampler.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
    sampler.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
    sampler.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
    sampler.enable_anisotropy = true;
    sampler.max_anisotropy = 16;
    sampler.min_lod = 0;
    sampler.max_lod = 1000;
    sampler.enable_compare = false;
    colours_.ColourSampler = device_->CreateSampler(sampler);
    Check(colours_.ColourSampler != nullptr, "SDL_CreateGPUSampler");

    // Gives EmptyColour the same type and format as the colour textures, at 1×1 with one layer
    // filled with transparent black.
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D_ARRAY;
    info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = 1;
    info.height = 1;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    colours_.EmptyColour = device_->CreateTexture(info);
    Check(colours_.EmptyColour != nullptr, "SDL_CreateGPUTexture");
    const std::uint8_t transparent[4] = {0, 0, 0, 0};
    Upload(colours_.EmptyColour, 1, 1, transparent);
}

void Renderer::DisposeColours() {
    // Releases every built texture through the same path as stale keys, then the empty texture and
    // sampler. Resetting the tables drops every CPU copy.
    for (const auto& [key, texture] : colours_.ColourTextures) colours_.StaleColours.push_back(key);
    ReleaseStale();
    if (colours_.EmptyColour) device_->ReleaseTexture(colours_.EmptyColour);
    if (colours_.ColourSampler) device_->ReleaseSampler(colours_.ColourSampler);
    colours_ = ColourTables{};
}

} // namespace Qel::Engine::Render
