// Colour expansion on the null device: what is kept, what is built at Present and how, and
// what changes and releases do to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include <tbb/global_control.h>

#include "engine/core/Errors.h"
#include "engine/render/ColourMips.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
namespace Render = Qel::Engine::Render;
using Qel::Tests::NullRenderer;
using Bytes = std::vector<std::uint8_t>;
using Shared = std::shared_ptr<const Bytes>;

// Passing a shared array lets a test check that the renderer keeps that very array, and later that
// it lets go of it (via use_count).
Shared Share(Bytes bytes) {
    return std::make_shared<const Bytes>(std::move(bytes));
}

// Indices with zeros among them, different for every seed.
Bytes Indices(std::size_t count, int seed) {
    // 7 and 251 have no common factor, so every run of 251 entries holds each residue once,
    // including 0. The seed shifts where the sequence starts.
    Bytes b(count);
    for (std::size_t i = 0; i < count; ++i) b[i] = std::uint8_t((i * 7 + std::size_t(seed) * 13) % 251);
    return b;
}

// Each palette is 256 RGBA entries. Alpha bytes come from the same formula, so they are not forced
// opaque.
Bytes PaletteOf(int seed) {
    Bytes b(1024);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t((i * 5 + std::size_t(seed) * 31) % 256);
    return b;
}

// Four bytes per texel, used as ready-made colour images for Replace and ReplaceImage.
Bytes Rgba(std::size_t texels, int seed) {
    Bytes b(texels * 4);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t((i * 3 + std::size_t(seed)) % 256);
    return b;
}

// Shading::Lit is the shading that makes a solid draw ask for a colour texture (see
// WhichDrawsAskForAColourTexture). The frame count defaults to one.
Material Lit(int texture, int palette, int frames = 1) {
    Material m;
    m.Texture = texture;
    m.Palette = palette;
    m.FrameCount = frames;
    m.Shading = Shading::Lit;
    return m;
}

// The bytes of a key as the Part lays them out: each frame's level 0 then its halvings.
Bytes Chains(const Bytes& rgbaFrames, int width, int height, int frames) {
    // Each frame takes ChainSize(width, height) bytes. Level 0 is copied in first, and FillChain
    // then writes the halved levels after it within the same span. For 5 x 3 that is 60 + 8 + 4 =
    // 72 bytes.
    const std::size_t level0 = std::size_t(width) * height * 4;
    const auto chain = static_cast<std::size_t>(ColourMips::ChainSize(width, height));
    Bytes out(chain * frames);
    for (int f = 0; f < frames; ++f) {
        std::copy_n(rgbaFrames.begin() + std::ptrdiff_t(f * level0), level0, out.begin() + std::ptrdiff_t(f * chain));
        ColourMips::FillChain(std::span(out).subspan(f * chain, chain), width, height);
    }
    return out;
}

Bytes Expected(const Bytes& indices, int width, int stackedHeight, int frames, const Bytes& palette) {
    // Expand turns the stacked indices into RGBA through the palette. The rows are then split into
    // frames of stackedHeight / frames rows each. For example, 4 x 30 with 3 frames gives three 4
    // x 10 chains.
    return Chains(ColourMips::Expand(indices, palette), width, stackedHeight / frames, frames);
}

// Every byte uploaded into a texture, in upload order (read before a later batch reuses the
// staging).
Bytes Uploaded(const NullRenderer& r, SDL_GPUTexture* texture, std::size_t fromUpload = 0) {
    // Each upload is followed back to its transfer buffer, and the slice it copied is appended.
    // With one upload per level per layer, the result is laid out like Chains. fromUpload skips
    // uploads made before a test's mark.
    Bytes out;
    for (std::size_t i = fromUpload; i < r.Gpu->Uploads.size(); ++i) {
        const NullGpu::Upload& u = r.Gpu->Uploads[i];
        if (u.Destination != NullGpu::Id(texture)) continue;
        const Bytes& from = r.Gpu->TransferBuffers.at(u.Source).Bytes;
        out.insert(out.end(), from.begin() + u.Offset, from.begin() + u.Offset + u.Size);
    }
    return out;
}

// Counts upload calls rather than bytes. A built key makes one upload per level of each layer.
int UploadsInto(const NullRenderer& r, SDL_GPUTexture* texture, std::size_t fromUpload = 0) {
    return static_cast<int>(std::count_if(r.Gpu->Uploads.begin() + std::ptrdiff_t(fromUpload), r.Gpu->Uploads.end(),
                                          [&](const NullGpu::Upload& u) { return u.Destination == NullGpu::Id(texture); }));
}

void Frame(Renderer& renderer) {
    // Present is where pending colour keys are built and where queued draws ask for theirs.
    renderer.Present(View{}, {0, 0, 0, 1});
}

SDL_GPUTexture* Built(const Renderer& renderer, ColourKey key) {
    // Returns nullptr for a key with no texture. ColourTexture instead falls back to EmptyColour,
    // which would hide the difference.
    auto it = renderer.Colours().ColourTextures.find(key);
    return it == renderer.Colours().ColourTextures.end() ? nullptr : it->second;
}

TEST(RendererColours, PalettesAndIndexTexturesKeepTheirBytes) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    Shared colours = Share(PaletteOf(1));
    int palette = renderer.CreatePaletteTexture(colours);
    EXPECT_EQ(palette, 1); // an ordinary texture handle
    EXPECT_EQ(renderer.Colours().PaletteBytes.at(palette), colours); // the same array
    const NullGpu::Texture& gpu = r.Gpu->Textures.at(NullGpu::Id(renderer.TextureOf(palette)));
    EXPECT_EQ(gpu.Info.format, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(gpu.Info.width, 256u);
    EXPECT_EQ(gpu.Info.height, 1u);
    EXPECT_EQ(gpu.Pixels, *colours);

    // Bytes passed by value or span are copied: the kept array equals them but is a separate one.
    Bytes copied = PaletteOf(2);
    int second = renderer.CreatePaletteTexture(copied);
    EXPECT_EQ(*renderer.Colours().PaletteBytes.at(second), copied);
    // A palette must be 256 RGBA entries, which is 1024 bytes. 1000 bytes are refused with
    // invalid_argument.
    EXPECT_THROW(renderer.CreatePaletteTexture(Bytes(1000)), std::invalid_argument);
    int rgba = renderer.CreateRgbaTexture(256, 1, copied);
    EXPECT_FALSE(renderer.Colours().PaletteBytes.contains(rgba)); // made another way: no palette

    // An index texture keeps its width, height and the shared bytes as Pixels, for building colour
    // keys later.
    Shared indices = Share(Indices(6, 1));
    int kept = renderer.CreateIndexTexture(3, 2, indices);
    EXPECT_EQ(renderer.Colours().IndexPixels.at(kept), (Pixels{3, 2, indices}));
    Bytes spanned = Indices(6, 2);
    int copy = renderer.CreateIndexTexture(3, 2, spanned);
    EXPECT_EQ(*renderer.Colours().IndexPixels.at(copy).Data, spanned);
    EXPECT_FALSE(renderer.Colours().IndexPixels.contains(rgba));
}

TEST(RendererColours, TheColourSamplerAndTheEmptyColourTexture) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // The colour sampler filters linearly, including between mip levels, and repeats on all three
    // axes. It uses anisotropy up to 16 and a LOD range of 0 to 1000, so every level of a chain
    // can be reached, and it has no depth compare.
    const SDL_GPUSamplerCreateInfo& s = r.Gpu->Samplers.at(NullGpu::Id(renderer.ColourSampler())).Info;
    EXPECT_EQ(s.min_filter, SDL_GPU_FILTER_LINEAR);
    EXPECT_EQ(s.mag_filter, SDL_GPU_FILTER_LINEAR);
    EXPECT_EQ(s.mipmap_mode, SDL_GPU_SAMPLERMIPMAPMODE_LINEAR);
    EXPECT_EQ(s.address_mode_u, SDL_GPU_SAMPLERADDRESSMODE_REPEAT);
    EXPECT_EQ(s.address_mode_v, SDL_GPU_SAMPLERADDRESSMODE_REPEAT);
    EXPECT_EQ(s.address_mode_w, SDL_GPU_SAMPLERADDRESSMODE_REPEAT);
    EXPECT_TRUE(s.enable_anisotropy);
    EXPECT_EQ(s.max_anisotropy, 16);
    EXPECT_EQ(s.min_lod, 0);
    EXPECT_EQ(s.max_lod, 1000);
    EXPECT_FALSE(s.enable_compare);

    // The empty texture is a 1 x 1 transparent-black 2-D array with one layer and one level. It
    // has the same type and format as the built textures, and ColourTexture returns it for any key
    // that has none.
    const NullGpu::Texture& empty = r.Gpu->Textures.at(NullGpu::Id(renderer.EmptyColour()));
    EXPECT_EQ(empty.Info.type, SDL_GPU_TEXTURETYPE_2D_ARRAY);
    EXPECT_EQ(empty.Info.format, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(empty.Info.usage, SDL_GPU_TEXTUREUSAGE_SAMPLER);
    EXPECT_EQ(empty.Info.width, 1u);
    EXPECT_EQ(empty.Info.layer_count_or_depth, 1u);
    EXPECT_EQ(empty.Info.num_levels, 1u);
    EXPECT_EQ(empty.Pixels, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(renderer.ColourTexture({5, 6, 1}), renderer.EmptyColour()); // a key without a texture
}

TEST(RendererColours, APreparedMaterialIsExpandedOnceAtPresentIntoAnArrayWithItsChain) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    Bytes colours = PaletteOf(3), indices = Indices(15, 3);
    int palette = renderer.CreatePaletteTexture(colours);
    int texture = renderer.CreateIndexTexture(5, 3, indices);
    ColourKey key{texture, palette, 1};
    // KeyOf raises a frame count of 0 to 1, so both materials name the same key.
    EXPECT_EQ(Renderer::KeyOf(Lit(texture, palette, 0)), key); // at least one frame

    // Prepare only records the key as pending and counts its bytes. The device sees nothing until
    // Present.
    renderer.Prepare(Lit(texture, palette));
    EXPECT_TRUE(renderer.Colours().PendingColours.contains(key));
    // 5 × 3 × 4 + 2 × 1 × 4 + 1 × 1 × 4 = 60 + 8 + 4 = 72.
    EXPECT_EQ(renderer.ColourBytes(), 72); // 5 x 3, 2 x 1 and 1 x 1
    EXPECT_EQ(Built(renderer, key), nullptr);

    std::size_t uploads = r.Gpu->Uploads.size();
    Frame(renderer);
    SDL_GPUTexture* built = Built(renderer, key);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(renderer.ColourTexture(key), built);
    EXPECT_TRUE(renderer.Colours().PendingColours.empty());
    const NullGpu::Texture& gpu = r.Gpu->Textures.at(NullGpu::Id(built));
    EXPECT_EQ(gpu.Info.type, SDL_GPU_TEXTURETYPE_2D_ARRAY);
    EXPECT_EQ(gpu.Info.format, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(gpu.Info.usage, SDL_GPU_TEXTUREUSAGE_SAMPLER);
    EXPECT_EQ(gpu.Info.width, 5u);
    EXPECT_EQ(gpu.Info.height, 3u);
    EXPECT_EQ(gpu.Info.layer_count_or_depth, 1u);
    // Each level halves with rounding down until 1 x 1: 5 x 3, 2 x 1, 1 x 1, which is three
    // levels.
    EXPECT_EQ(gpu.Info.num_levels, 3u);
    EXPECT_EQ(Uploaded(r, built, uploads), Expected(indices, 5, 3, 1, colours));
    EXPECT_EQ(UploadsInto(r, built, uploads), 3); // one per level
    // The null device's Pixels records level 0 of the layers, not the halved levels.
    EXPECT_EQ(gpu.Pixels, ColourMips::Expand(indices, colours));
    // ColourBytes counts a key the same whether it is pending or built, so building it leaves the
    // total at 72.
    EXPECT_EQ(renderer.ColourBytes(), 72);
    EXPECT_EQ(renderer.Colours().ColourSizes.at(built), std::make_pair(5, 3));

    // Once per key: asking again, or drawing it, builds nothing more.
    int made = r.Gpu->CountOf("CreateTexture");
    // A built key is not made pending again, so this Present creates no texture.
    renderer.Prepare(Lit(texture, palette));
    Frame(renderer);
    EXPECT_EQ(r.Gpu->CountOf("CreateTexture"), made);

    // Dispose releases the built colour textures along with the rest, leaving no live device
    // object.
    renderer.Dispose();
    EXPECT_EQ(r.Gpu->Live(), 0);
    EXPECT_TRUE(r.Gpu->Textures.at(NullGpu::Id(built)).Released);
}

TEST(RendererColours, FramesStackTopToBottomAndMustDivideTheHeight) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    Bytes colours = PaletteOf(4), indices = Indices(4 * 30, 4);
    int palette = renderer.CreatePaletteTexture(colours);
    int texture = renderer.CreateIndexTexture(4, 30, indices);

    // 30 % 4 is not zero, so there is no whole frame height.
    EXPECT_FALSE(renderer.CanExpand({texture, palette, 4})); // 30 rows do not make 4 frames
    // A key that cannot be expanded is not made pending. A queued draw of it builds nothing
    // either, and it falls back to EmptyColour.
    renderer.Prepare(Lit(texture, palette, 4));
    EXPECT_TRUE(renderer.Colours().PendingColours.empty());
    DrawCommand draw;
    draw.Material = Lit(texture, palette, 4);
    renderer.Queue().push_back(draw);
    Frame(renderer);
    EXPECT_EQ(Built(renderer, {texture, palette, 4}), nullptr);
    EXPECT_EQ(renderer.ColourTexture({texture, palette, 4}), renderer.EmptyColour());

    std::size_t uploads = r.Gpu->Uploads.size();
    renderer.Prepare(Lit(texture, palette, 3));
    // SizeOf gives one frame: 30 rows over 3 frames is 10 rows.
    EXPECT_EQ(renderer.SizeOf({texture, palette, 3}), std::make_pair(4, 10));
    Frame(renderer);
    SDL_GPUTexture* built = Built(renderer, {texture, palette, 3});
    ASSERT_NE(built, nullptr);
    const NullGpu::Texture& gpu = r.Gpu->Textures.at(NullGpu::Id(built));
    EXPECT_EQ(gpu.Info.width, 4u);
    EXPECT_EQ(gpu.Info.height, 10u);
    EXPECT_EQ(gpu.Info.layer_count_or_depth, 3u);
    // 4 x 10, 2 x 5, 1 x 2, 1 x 1: four levels.
    EXPECT_EQ(gpu.Info.num_levels, 4u);
    EXPECT_EQ(gpu.Pixels, ColourMips::Expand(indices, colours)); // layer f holds rows 10 f to 10 f + 9
    EXPECT_EQ(Uploaded(r, built, uploads), Expected(indices, 4, 30, 3, colours));
    // Three layers of four levels each, uploaded one level of one layer at a time.
    EXPECT_EQ(UploadsInto(r, built, uploads), 3 * 4);

    // Four frames are possible through a replacement; when a palette update takes the
    // replacement away before the key was built, the key is not built from the indices.
    renderer.Replace(Lit(texture, palette, 4), 4, 4, Share(Rgba(4 * 16, 1)));
    // The replacement's 4 frames of 16 texels make the 4-frame key buildable, even though the
    // indices cannot be split that way.
    renderer.Prepare(Lit(texture, palette, 4));
    EXPECT_TRUE(renderer.Colours().PendingColours.contains({texture, palette, 4}));
    renderer.UpdateTexture(palette, 256, 1, PaletteOf(5));
    // ChainSize(4, 10) is counted for each of the 3 layers of the key already built. The 4-frame
    // key dropped out of the total when its replacement went.
    EXPECT_EQ(renderer.ColourBytes(), 3 * ColourMips::ChainSize(4, 10)); // the waiting key counts no more
    int made = r.Gpu->CountOf("CreateTexture");
    Frame(renderer);
    EXPECT_EQ(r.Gpu->CountOf("CreateTexture"), made);
    EXPECT_EQ(Built(renderer, {texture, palette, 4}), nullptr);
}

TEST(RendererColours, WhichDrawsAskForAColourTexture) {
    // Each case sets up one draw and checks ModeOf, NeedsColours, and whether presenting it builds
    // the key {texture, palette, 1}. Built holds only for the three lit or sprite draws that have
    // a texture, and for an enhanced overlay whose texture has a canvas image.
    struct Case {
        const char* Name;
        int Texture;
        Render::Pass Pass;
        Render::Shading Shading;
        Render::Primitive Primitive;
        bool Overlays, Image;
        Renderer::DrawMode Mode;
        bool Needs, Built;
    };
    const Case cases[] = {
        {"lit triangles", 0, Pass::Solid, Shading::Lit, Primitive::Triangles, false, false, {true, 1}, true, true},
        {"lit lines", 0, Pass::Blended, Shading::Lit, Primitive::Lines, false, false, {true, 2}, true, true},
        {"sprite", 0, Pass::OnTop, Shading::Sprite, Primitive::Triangles, false, false, {true, 2}, true, true},
        {"original", 0, Pass::Solid, Shading::Original, Primitive::Triangles, false, false, {false, 0}, false, false},
        {"mirror", 0, Pass::Mirror, Shading::Lit, Primitive::Triangles, false, false, {false, 0}, false, false},
        {"no texture", -1, Pass::Solid, Shading::Lit, Primitive::Triangles, false, false, {true, 1}, false, false},
        {"overlay", 0, Pass::Overlay, Shading::Lit, Primitive::Triangles, false, true, {false, 0}, false, false},
        {"overlay from indices", 0, Pass::Overlay, Shading::Original, Primitive::Triangles, true, false, {true, 3},
         false, false},
        {"overlay of an image", 0, Pass::Overlay, Shading::Original, Primitive::Triangles, true, true, {true, 4},
         false, true},
    };
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    int palette = renderer.CreatePaletteTexture(PaletteOf(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh texture for each case keeps one case's key from being built by another's draw.
        // The cases' textures then add up in ColourTextures.
        int texture = renderer.CreateIndexTexture(2, 2, Indices(4, 5));
        // ReplaceImage gives the texture a canvas image under this palette. Of the overlays, only
        // with EnhancedOverlays does that image lead to a built key.
        if (c.Image) renderer.ReplaceImage(texture, palette, 2, 2, Share(Rgba(4, 5)));
        renderer.EnhancedOverlays = c.Overlays;
        DrawCommand draw;
        draw.Material.Texture = c.Texture == -1 ? -1 : texture;
        draw.Material.Palette = palette;
        draw.Material.Pass = c.Pass;
        draw.Material.Shading = c.Shading;
        draw.Primitive = c.Primitive;
        EXPECT_EQ(renderer.ModeOf(draw), c.Mode);
        EXPECT_EQ(Renderer::NeedsColours(draw.Material), c.Needs);
        renderer.Queue().push_back(draw);
        Frame(renderer);
        EXPECT_EQ(Built(renderer, {texture, palette, 1}) != nullptr, c.Built);
    }
    // Three built by the lit, lit-lines and sprite cases, and one by the overlay of an image.
    EXPECT_EQ(renderer.Colours().ColourTextures.size(), 4u);

    // The draws of an inset ask as well.
    int inset = renderer.CreateIndexTexture(2, 2, Indices(4, 6));
    // Draws queued between BeginInset and EndInset are looked at by Present as well.
    renderer.BeginInset(View{}, {0, 0, 10, 10}, Renderer::InsetContent::Own, Renderer::InsetLayer::Under);
    DrawCommand draw;
    draw.Material = Lit(inset, palette);
    renderer.Queue().push_back(draw);
    renderer.EndInset();
    Frame(renderer);
    EXPECT_NE(Built(renderer, {inset, palette, 1}), nullptr);
}

TEST(RendererColours, ABatchIsCutIntoChunksOfAtMostFourMebibytes) {
    // One mebibyte is 1 << 20 bytes; the chunk limit here is four of them.
    const std::int64_t MiB = 1 << 20;
    using Chunks = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        std::vector<std::int64_t> Sizes;
        Chunks Want;
    };
    // Chunks groups consecutive job sizes into [first, end) index ranges of at most 4 MiB. A job
    // over the limit gets a range of its own, and its neighbours are not joined to it. For 3, 2
    // and 1 MiB, 3 + 2 exceeds 4, so the first chunk ends after job 0, and 2 + 1 fits. No jobs
    // give no chunks.
    for (const Case& c : {
             Case{std::vector<std::int64_t>(10, MiB), {{0, 4}, {4, 8}, {8, 10}}},
             Case{{6 * MiB}, {{0, 1}}},
             Case{{MiB, 6 * MiB, MiB}, {{0, 1}, {1, 2}, {2, 3}}},
             Case{{2 * MiB, 2 * MiB, 1}, {{0, 2}, {2, 3}}}, // exactly 4 MiB still fits
             Case{{3 * MiB, 2 * MiB, MiB}, {{0, 1}, {1, 3}}},
             Case{{}, {}},
         })
        EXPECT_EQ(ColourTables::Chunks(c.Sizes), c.Want) << c.Sizes.size() << " jobs";

    // Ten keys of about 1 MiB each: chunks of four, four and two keys, staged through a
    // chunk-sized array into a transfer buffer of the batch's own.
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    Bytes colours = PaletteOf(6);
    int palette = renderer.CreatePaletteTexture(colours);
    std::vector<int> textures;
    std::vector<Bytes> indices;
    for (int i = 0; i < 10; ++i) {
        indices.push_back(Indices(420 * 420, i));
        textures.push_back(renderer.CreateIndexTexture(420, 420, indices.back()));
        renderer.Prepare(Lit(textures.back(), palette));
    }
    // The assertion pins the case: four 420 x 420 chains fit in one chunk and five do not. That
    // gives chunks of four, four and two keys.
    const std::int64_t one = ColourMips::ChainSize(420, 420);
    ASSERT_TRUE(4 * one <= ColourTables::ChunkLimit && 5 * one > ColourTables::ChunkLimit);
    // Uploads still pending from creating the index textures are flushed first, so the
    // transfer-buffer count taken next covers only what Present does.
    renderer.FlushUploads();
    std::size_t uploads = r.Gpu->Uploads.size();
    int buffers = r.Gpu->CountOf("CreateTransferBuffer");
    Frame(renderer);
    // The staging array is sized to one four-key chunk, the largest here, not to all ten keys.
    EXPECT_EQ(renderer.Colours().ColourStaging.size(), static_cast<std::size_t>(4 * one));
    ASSERT_EQ(r.Gpu->CountOf("CreateTransferBuffer"), buffers + 1);
    SDL_GPUTexture* firstKey = Built(renderer, {textures[0], palette, 1});
    auto first = std::find_if(r.Gpu->Uploads.begin() + std::ptrdiff_t(uploads), r.Gpu->Uploads.end(),
                              [&](const NullGpu::Upload& u) { return u.Destination == NullGpu::Id(firstKey); });
    ASSERT_NE(first, r.Gpu->Uploads.end());
    const NullGpu::TransferBuffer& own = r.Gpu->TransferBuffers.at(first->Source);
    // The batch's transfer buffer holds all ten chains, 10 × one bytes, and is released once its
    // uploads are made.
    EXPECT_EQ(own.Info.size, static_cast<std::uint32_t>(10 * one));
    EXPECT_TRUE(own.Released);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Uploaded(r, Built(renderer, {textures[i], palette, 1}), uploads),
                  Expected(indices[i], 420, 420, 1, colours))
            << "key " << i;
}

TEST(RendererColours, TheParallelExpansionWritesWhatASerialOneWrites) {
    // Forty keys of assorted sizes, frame counts and sources in one batch.
    auto build = [](NullRenderer& r, std::vector<Bytes>& out) {
        // Forty keys cycle through seven shapes (width, frame height, frames) and three palettes.
        // Every fifth key takes an RGBA replacement instead of an expansion.
        Renderer& renderer = *r.Renderer;
        std::vector<int> palettes;
        for (int p = 0; p < 3; ++p) palettes.push_back(renderer.CreatePaletteTexture(PaletteOf(10 + p)));
        const int sizes[][3] = {{1, 1, 1}, {5, 3, 1}, {64, 64, 1}, {17, 33, 3}, {128, 32, 2}, {3, 200, 4}, {40, 40, 1}};
        std::vector<ColourKey> keys;
        for (int i = 0; i < 40; ++i) {
            const int* s = sizes[i % 7];
            int texture = renderer.CreateIndexTexture(s[0], s[1] * s[2], Indices(std::size_t(s[0]) * s[1] * s[2], i));
            Material m = Lit(texture, palettes[i % 3], s[2]);
            if (i % 5 == 0)
                renderer.Replace(m, s[0], s[1], Share(Rgba(std::size_t(s[0]) * s[1] * s[2], i)));
            renderer.Prepare(m);
            keys.push_back(Renderer::KeyOf(m));
        }
        std::size_t uploads = r.Gpu->Uploads.size();
        Frame(renderer);
        for (const ColourKey& key : keys) out.push_back(Uploaded(r, Built(renderer, key), uploads));
    };
    std::vector<Bytes> parallel, serial;
    {
        NullRenderer r;
        build(r, parallel);
    }
    {
        // While this object lives, TBB runs at most one thread, so the expansion inside is serial.
        // The renderer is made inside its scope for that reason.
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        NullRenderer r;
        build(r, serial);
    }
    ASSERT_EQ(parallel.size(), 40u);
    for (std::size_t i = 0; i < parallel.size(); ++i) {
        EXPECT_FALSE(parallel[i].empty());
        // The bytes for each key must match exactly, whichever thread order built them.
        EXPECT_EQ(parallel[i], serial[i]) << "key " << i;
    }
    // And both are the expansion itself: key 1 is 5 x 3 through palette 1.
    EXPECT_EQ(parallel[1], Expected(Indices(15, 1), 5, 3, 1, PaletteOf(11)));
}

TEST(RendererColours, AReplacementTakesThePlaceOfTheExpansionAndDropsItsBytesOnceUploaded) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    int palette = renderer.CreatePaletteTexture(PaletteOf(7));
    int texture = renderer.CreateIndexTexture(4, 8, Indices(32, 7)); // two frames of 4 x 4
    Material m = Lit(texture, palette, 2);
    ColourKey key = Renderer::KeyOf(m);

    // Two frames of 8 x 8: exactly 2 x 8 x 8 x 4 bytes.
    EXPECT_THROW(renderer.Replace(m, 8, 8, Share(Rgba(64, 1))), std::invalid_argument);
    // Two frames of 8 x 8 need 2 × 8 × 8 × 4 = 512 bytes, which is Rgba(128). 64 and 129 texels,
    // null bytes and a zero width are each refused, and nothing is recorded.
    EXPECT_THROW(renderer.Replace(m, 8, 8, Share(Rgba(129, 1))), std::invalid_argument);
    EXPECT_THROW(renderer.Replace(m, 8, 8, nullptr), std::invalid_argument);
    EXPECT_THROW(renderer.Replace(m, 0, 8, Share(Bytes{})), std::invalid_argument);
    EXPECT_FALSE(renderer.Colours().Replacements.contains(key));
    Bytes image = Rgba(128, 1);
    Shared shared = Share(image);
    renderer.Replace(m, 8, 8, shared);
    // The replacement keeps the frame width and the stacked height: two frames of 8 rows is 16.
    EXPECT_EQ(renderer.Colours().Replacements.at(key), (Pixels{8, 16, shared}));
    // SizeOf now reports the replacement's 8 x 8 frame, not the indices' 4 x 4.
    EXPECT_EQ(renderer.SizeOf(key), std::make_pair(8, 8));

    renderer.Prepare(m);
    std::size_t uploads = r.Gpu->Uploads.size();
    Frame(renderer);
    SDL_GPUTexture* built = Built(renderer, key);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(r.Gpu->Textures.at(NullGpu::Id(built)).Info.width, 8u);
    EXPECT_EQ(r.Gpu->Textures.at(NullGpu::Id(built)).Info.layer_count_or_depth, 2u);
    EXPECT_EQ(Uploaded(r, built, uploads), Chains(image, 8, 8, 2));
    const Pixels& after = renderer.Colours().Replacements.at(key);
    EXPECT_EQ(after.Width, 8);
    EXPECT_EQ(after.Height, 16);
    // Once uploaded, the bytes are dropped but the width and height stay, so the key's size is
    // still known.
    EXPECT_TRUE(after.Data->empty());
    EXPECT_EQ(shared.use_count(), 1); // the renderer holds the bytes no longer
    // Two layers of an 8 x 8 chain: the count follows the replacement's size.
    EXPECT_EQ(renderer.ColourBytes(), 2 * ColourMips::ChainSize(8, 8));

    // A new replacement of a built key releases its texture at once; the next request
    // rebuilds it.
    Bytes second = Rgba(2 * 4 * 4, 9);
    // This overload takes the key instead of the material.
    renderer.Replace(key, 4, 4, Share(second));
    EXPECT_TRUE(r.Gpu->Textures.at(NullGpu::Id(built)).Released);
    EXPECT_EQ(Built(renderer, key), nullptr);
    renderer.Prepare(m);
    uploads = r.Gpu->Uploads.size();
    Frame(renderer);
    ASSERT_NE(Built(renderer, key), nullptr);
    EXPECT_EQ(Uploaded(r, Built(renderer, key), uploads), Chains(second, 4, 4, 2));
}

TEST(RendererColours, APaletteUpdateRebuildsItsTexturesButNotCanvasImages) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    Bytes colours = PaletteOf(8);
    int palette = renderer.CreatePaletteTexture(colours);
    Bytes a = Indices(16, 1), b = Indices(16, 2), c = Indices(16, 3), d = Indices(16, 4);
    int lit = renderer.CreateIndexTexture(4, 4, a);
    int image = renderer.CreateIndexTexture(4, 4, b);
    int larger = renderer.CreateIndexTexture(4, 4, c);  // replaced by an 8 x 8 image
    int sameSize = renderer.CreateIndexTexture(4, 4, d); // replaced by a 4 x 4 image
    renderer.ReplaceImage(image, palette, 4, 4, Share(Rgba(16, 2)));
    renderer.Replace(Lit(larger, palette), 8, 8, Share(Rgba(64, 3)));
    renderer.Replace(Lit(sameSize, palette), 4, 4, Share(Rgba(16, 4)));
    // ReplaceImage marks the key as a canvas image in ImageKeys. A palette update treats such keys
    // differently.
    EXPECT_TRUE(renderer.Colours().ImageKeys.contains({image, palette, 1}));
    // Enhanced overlays let the overlay draw of the image build its key.
    renderer.EnhancedOverlays = true;
    for (int t : {lit, larger, sameSize}) renderer.Prepare(Lit(t, palette));
    DrawCommand overlay;
    overlay.Material.Texture = image;
    overlay.Material.Palette = palette;
    overlay.Material.Pass = Pass::Overlay;
    renderer.Queue().push_back(overlay);
    Frame(renderer);
    // Three keys prepared and one built by the overlay draw.
    ASSERT_EQ(renderer.Colours().ColourTextures.size(), 4u);
    SDL_GPUTexture* litTexture = Built(renderer, {lit, palette, 1});
    SDL_GPUTexture* imageTexture = Built(renderer, {image, palette, 1});
    SDL_GPUTexture* largerTexture = Built(renderer, {larger, palette, 1});
    SDL_GPUTexture* sameTexture = Built(renderer, {sameSize, palette, 1});

    Bytes next = PaletteOf(9);
    std::size_t uploads = r.Gpu->Uploads.size();
    std::size_t submitted = r.Gpu->Submitted.size();
    // A palette update rebuilds the keys that use the palette at once, not at the next Present.
    renderer.UpdateTexture(palette, 256, 1, next);
    EXPECT_EQ(*renderer.Colours().PaletteBytes.at(palette), next);
    // Rebuilt in place from the new colours, on a command buffer of its own.
    EXPECT_EQ(Built(renderer, {lit, palette, 1}), litTexture);
    // The texture is kept and refilled, not released and made again.
    EXPECT_FALSE(r.Gpu->Textures.at(NullGpu::Id(litTexture)).Released);
    EXPECT_EQ(Uploaded(r, litTexture, uploads), Expected(a, 4, 4, 1, next));
    // The rebuild goes out on one command buffer of its own.
    EXPECT_EQ(r.Gpu->Submitted.size(), submitted + 1);
    // The same size as its indices: the replacement goes and the texture is rebuilt in place.
    EXPECT_FALSE(renderer.Colours().Replacements.contains({sameSize, palette, 1}));
    // It is filled from the indices through the new palette, no longer from the replaced image.
    EXPECT_EQ(Built(renderer, {sameSize, palette, 1}), sameTexture);
    EXPECT_EQ(Uploaded(r, sameTexture, uploads), Expected(d, 4, 4, 1, next));
    // Another size: released, and made anew from the indices when asked for.
    EXPECT_FALSE(renderer.Colours().Replacements.contains({larger, palette, 1}));
    // A texture of another size cannot be refilled in place, so the key has no texture until it is
    // prepared and presented again.
    EXPECT_EQ(Built(renderer, {larger, palette, 1}), nullptr);
    EXPECT_TRUE(r.Gpu->Textures.at(NullGpu::Id(largerTexture)).Released);
    // The canvas image keeps its replacement and its texture untouched.
    EXPECT_TRUE(renderer.Colours().Replacements.contains({image, palette, 1}));
    // Same texture, and no uploads into it since the mark.
    EXPECT_EQ(Built(renderer, {image, palette, 1}), imageTexture);
    EXPECT_EQ(UploadsInto(r, imageTexture, uploads), 0);

    renderer.Prepare(Lit(larger, palette));
    uploads = r.Gpu->Uploads.size();
    Frame(renderer);
    ASSERT_NE(Built(renderer, {larger, palette, 1}), nullptr);
    // Rebuilt from its own 4 x 4 indices, not the 8 x 8 image that went with the update.
    EXPECT_EQ(Uploaded(r, Built(renderer, {larger, palette, 1}), uploads), Expected(c, 4, 4, 1, next));

    // An index update rebuilds the keys made from it, in place.
    Bytes changed = Indices(16, 40);
    // Nothing else uploads in between, so the slices counted next belong to this index update
    // alone.
    uploads = r.Gpu->Uploads.size();
    // Replacing an index texture's bytes rebuilds every built key made from it, in place, through
    // the palette's current colours.
    renderer.UpdateTexture(lit, 4, 4, changed);
    EXPECT_EQ(Built(renderer, {lit, palette, 1}), litTexture);
    EXPECT_EQ(Uploaded(r, litTexture, uploads), Expected(changed, 4, 4, 1, next));
}

TEST(RendererColours, ReleaseLeavesNoKeyOrHandleAtOrAboveTheMark) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    int oldPalette = renderer.CreatePaletteTexture(PaletteOf(1));
    int oldTexture = renderer.CreateIndexTexture(2, 2, Indices(4, 1));
    renderer.Prepare(Lit(oldTexture, oldPalette));
    Frame(renderer);
    // The mark is taken after the old key is built. TextureCount gives the first handle the later
    // textures receive.
    std::int64_t mark = renderer.Mark();
    const int first = renderer.TextureCount();

    int palette = renderer.CreatePaletteTexture(PaletteOf(2));
    int texture = renderer.CreateIndexTexture(2, 2, Indices(4, 2));
    int pending = renderer.CreateIndexTexture(2, 2, Indices(4, 3));
    // These two keys mix an old handle with a new one. Either new handle alone is enough to put a
    // key above the mark.
    renderer.Prepare(Lit(texture, oldPalette));
    renderer.Prepare(Lit(oldTexture, palette));
    renderer.ReplaceImage(texture, palette, 2, 2, Share(Rgba(4, 1)));
    Frame(renderer);
    SDL_GPUTexture* built = Built(renderer, {texture, oldPalette, 1});
    ASSERT_NE(built, nullptr);
    ASSERT_NE(Built(renderer, {oldTexture, palette, 1}), nullptr);
    // This one stays pending because no Present follows it.
    renderer.Prepare(Lit(pending, oldPalette)); // asked for, never drawn

    renderer.Release(mark);
    const ColourTables& t = renderer.Colours();
    // A key is above the mark if either its texture or its palette handle is at or beyond the
    // first new handle.
    auto above = [&](const ColourKey& k) { return k.Texture >= first || k.Palette >= first; };
    for (const auto& [k, v] : t.ColourTextures) EXPECT_FALSE(above(k)) << k.ToString();
    for (const auto& [k, v] : t.Replacements) EXPECT_FALSE(above(k)) << k.ToString();
    for (const ColourKey& k : t.ImageKeys) EXPECT_FALSE(above(k)) << k.ToString();
    for (const ColourKey& k : t.PendingColours) EXPECT_FALSE(above(k)) << k.ToString();
    for (const auto& [h, v] : t.IndexPixels) EXPECT_LT(h, first);
    for (const auto& [h, v] : t.PaletteBytes) EXPECT_LT(h, first);
    // Only {oldTexture, oldPalette, 1} remains.
    EXPECT_EQ(t.ColourTextures.size(), 1u); // the key below the mark stays
    EXPECT_EQ(t.ColourSizes.size(), 1u);
    EXPECT_TRUE(t.StaleColours.empty());
    // The texture of a key above the mark is released on the device, not just dropped from the
    // table.
    EXPECT_TRUE(r.Gpu->Textures.at(NullGpu::Id(built)).Released);

    // The handles come back for new textures; the request from before names nothing now.
    EXPECT_EQ(renderer.CreatePaletteTexture(PaletteOf(4)), palette);
    // Handles come back in the order they were given out. The pending request named these handles,
    // but it was cleared, so the next Present creates nothing.
    EXPECT_EQ(renderer.CreateIndexTexture(2, 2, Indices(4, 4)), texture);
    EXPECT_EQ(renderer.CreateIndexTexture(2, 2, Indices(4, 5)), pending);
    int made = r.Gpu->CountOf("CreateTexture");
    Frame(renderer);
    EXPECT_EQ(r.Gpu->CountOf("CreateTexture"), made);
    EXPECT_EQ(t.ColourTextures.size(), 1u);
}

TEST(RendererColours, AColourTextureTheDeviceRefusesNamesTheCall) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    int palette = renderer.CreatePaletteTexture(PaletteOf(1));
    int texture = renderer.CreateIndexTexture(2, 2, Indices(4, 1));
    Frame(renderer); // the frame's targets exist
    renderer.Prepare(Lit(texture, palette));
    // The null device now refuses texture creation. The pending colour key is the only texture
    // this Present needs, so the error comes from building it.
    r.Gpu->FailTextures = true;
    try {
        Frame(renderer);
        FAIL() << "no error";
    } catch (const Qel::Engine::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "SDL_CreateGPUTexture: the null device refused");
    }
    // The failure leaves no half-built entry behind: no texture and no upload recorded for the
    // key.
    EXPECT_TRUE(renderer.Colours().ColourTextures.empty());
    EXPECT_TRUE(renderer.Colours().ColourUploads.empty());
}

} // namespace
