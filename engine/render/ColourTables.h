#pragma once
// What the renderer keeps for the colour expansion of palette textures: CPU copies of every
// index and palette texture's bytes, the expanded colour textures by key, replacement images,
// the keys waiting for the next Present and the staging of one batch. Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/platform/SdlGpuTypes.h"
#include "engine/render/ColourKey.h"
#include "engine/render/Pixels.h"

namespace Qel::Engine::Render {

// One colour texture to fill: an existing texture to rebuild in place, or none yet.
struct ColourJob {
    Sdl::SDL_GPUTexture* Texture = nullptr;
    ColourKey Key;
};

struct ColourTables {
    // Bytes of staging one chunk of a batch expands at most (unless one job is larger).
    static constexpr std::int64_t ChunkLimit = 4194304;

    std::unordered_map<int, Pixels> IndexPixels; // index texture handle -> its index bytes
    std::unordered_map<int, std::shared_ptr<const std::vector<std::uint8_t>>> PaletteBytes; // 1,024 RGBA bytes
    std::unordered_map<ColourKey, Sdl::SDL_GPUTexture*> ColourTextures;
    std::unordered_map<Sdl::SDL_GPUTexture*, std::pair<int, int>> ColourSizes; // level 0 width, height
    std::unordered_set<Sdl::SDL_GPUTexture*> OpaqueColours; // every texel of every level has alpha 1
    std::unordered_map<ColourKey, Pixels> Replacements; // RGBA images in place of the expansion
    std::unordered_set<ColourKey> ImageKeys;      // replacements of canvas images
    std::unordered_set<ColourKey> PendingColours; // to expand at the next Present
    std::vector<ColourKey> StaleColours;          // colour textures to release
    std::vector<ColourJob> ColourUploads;         // the jobs of one batch
    std::vector<std::uint8_t> ColourStaging;      // one chunk; grown, never shrunk
    Sdl::SDL_GPUSampler* ColourSampler = nullptr;
    Sdl::SDL_GPUTexture* EmptyColour = nullptr; // 1 x 1, one transparent black texel

    // The chunks of a batch whose jobs have these byte sizes, as [first, end) job ranges in
    // order: a chunk takes the following jobs while its sum stays within ChunkLimit; a larger
    // job is a chunk alone.
    static std::vector<std::pair<std::size_t, std::size_t>> Chunks(std::span<const std::int64_t> sizes) {
        std::vector<std::pair<std::size_t, std::size_t>> chunks;
        for (std::size_t first = 0; first < sizes.size();) {
            std::size_t end = first + 1;
            std::int64_t sum = sizes[first];
            while (end < sizes.size() && sum + sizes[end] <= ChunkLimit) sum += sizes[end++];
            chunks.emplace_back(first, end);
            first = end;
        }
        return chunks;
    }
};

} // namespace Qel::Engine::Render
