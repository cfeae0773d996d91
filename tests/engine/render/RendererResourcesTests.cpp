// Textures, meshes and uploads on NullGpu: handle numbering, the upload ring's alignment, wrap
// and flush, uploads too big for the ring, the stream, dynamic meshes, Mark and Release, and the
// size checks of the create and update calls.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/Errors.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
using Qel::Tests::NullRenderer;

// Fills n bytes with seed + 7 * i, cut to 8 bits. Because 7 and 256 share no factor, the pattern
// repeats only every 256 bytes, so a misplaced or shifted copy shows up in the comparisons. For
// example, seed 1 gives 1, 8, 15, … and at i = 37 gives 260, which wraps to 4.
std::vector<std::uint8_t> FilledBytes(std::size_t n, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

// Each vertex differs from the others: x is base + i and the colour is 0xFF00FF00 + i, while y, z
// and the texture coordinates are fixed. Byte comparisons therefore catch reordered or dropped
// vertices.
std::vector<Vertex> Vertices(int n, float base) {
    std::vector<Vertex> v;
    for (int i = 0; i < n; ++i) v.push_back({{base + i, 2, 3}, {0.5f, 0.25f}, 0xFF00FF00u + static_cast<std::uint32_t>(i)});
    return v;
}

// Gives the raw bytes of the vertices, so the test can compare them with NullGpu's buffer contents
// byte for byte.
std::vector<std::uint8_t> AsBytes(const std::vector<Vertex>& v) {
    std::vector<std::uint8_t> b(v.size() * sizeof(Vertex));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// The upload that filled a texture handle (the last one).
const NullGpu::Upload& UploadOf(const NullRenderer& r, SDL_GPUTexture* texture) {
    // Searches from the newest upload back, so a texture written more than once yields its latest
    // upload.
    for (auto it = r.Gpu->Uploads.rbegin(); it != r.Gpu->Uploads.rend(); ++it)
        if (it->Destination == NullGpu::Id(texture)) return *it;
    // Throws instead of returning, so a missing upload fails the test rather than handing back a
    // bad reference.
    throw std::logic_error("no upload");
}

TEST(Renderer, HandlesStartAboveTheBuiltInResources) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    const std::uint8_t pixel[4] = {9, 8, 7, 6};
    // The first texture gets handle 1 and the first mesh handle 2, because one texture and two
    // meshes exist before any call (Release to the start mark brings the counts back to 1 and 2).
    EXPECT_EQ(renderer.CreateRgbaTexture(1, 1, pixel), 1);
    std::vector<std::uint8_t> indices = FilledBytes(6);
    EXPECT_EQ(renderer.CreateIndexTexture(3, 2, indices), 2);
    std::vector<Vertex> triangle = Vertices(3, 10);
    EXPECT_EQ(renderer.CreateMesh(triangle), 2);
    EXPECT_EQ(renderer.CreateDynamicMesh(12), 3);

    const NullGpu::Texture& rgba = r.Gpu->Textures.at(NullGpu::Id(renderer.TextureOf(1)));
    EXPECT_EQ(rgba.Info.format, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(rgba.Pixels, std::vector<std::uint8_t>(pixel, pixel + 4));
    const NullGpu::Texture& index = r.Gpu->Textures.at(NullGpu::Id(renderer.TextureOf(2)));
    EXPECT_EQ(index.Info.format, SDL_GPU_TEXTUREFORMAT_R8_UNORM);
    EXPECT_EQ(index.Info.usage, SDL_GPU_TEXTUREUSAGE_SAMPLER);
    EXPECT_EQ(index.Info.num_levels, 1u);
    EXPECT_EQ(index.Pixels, indices);
    const NullGpu::Buffer& mesh = r.Gpu->Buffers.at(NullGpu::Id(renderer.MeshBuffer(2)));
    EXPECT_EQ(mesh.Info.usage, SDL_GPU_BUFFERUSAGE_VERTEX);
    EXPECT_EQ(mesh.Bytes, AsBytes(triangle));
    // Only a mesh made with CreateDynamicMesh has a Dynamic record.
    EXPECT_EQ(renderer.Dynamic(2), nullptr);
    // 12 vertices of 24 bytes each; both the GPU buffer and its staging buffer get exactly that
    // size.
    EXPECT_EQ(r.Gpu->Buffers.at(NullGpu::Id(renderer.MeshBuffer(3))).Info.size, 12u * 24);
    EXPECT_EQ(r.Gpu->TransferBuffers.at(NullGpu::Id(renderer.Dynamic(3)->Staging)).Info.size, 12u * 24);
}

TEST(Renderer, RingUploadsAre512ByteAlignedAndCycleOnlyAtOffsetZero) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // Flushing first puts the ring cursor at zero and gives a fixed starting point for counting
    // Maps.
    renderer.FlushUploads();
    std::size_t maps = r.Gpu->Maps.size();
    // Sizes 100, 3 and 512 each take one 512-byte slot: 100 rounds up to 512 and 3 rounds up to
    // 1024. The 512-byte upload ends exactly on 1536, so the next upload starts there.
    std::vector<std::uint8_t> a = FilledBytes(100), b = FilledBytes(3), c = FilledBytes(512);
    SDL_GPUTexture* ta = renderer.TextureOf(renderer.CreateIndexTexture(10, 10, a));
    SDL_GPUTexture* tb = renderer.TextureOf(renderer.CreateIndexTexture(3, 1, b));
    SDL_GPUTexture* tc = renderer.TextureOf(renderer.CreateIndexTexture(16, 32, c));
    std::vector<std::uint8_t> d{5};
    SDL_GPUTexture* td = renderer.TextureOf(renderer.CreateIndexTexture(1, 1, d));
    EXPECT_EQ(UploadOf(r, ta).Offset, 0u);
    EXPECT_EQ(UploadOf(r, tb).Offset, 512u);
    EXPECT_EQ(UploadOf(r, tc).Offset, 1024u);
    EXPECT_EQ(UploadOf(r, td).Offset, 1536u);
    std::uint64_t ring = UploadOf(r, ta).Source;
    for (SDL_GPUTexture* t : {tb, tc, td}) EXPECT_EQ(UploadOf(r, t).Source, ring);
    // The shared ring is 4194304 bytes (4 MiB).
    EXPECT_EQ(r.Gpu->TransferBuffers.at(ring).Info.size, 4194304u);
    // Each upload maps the ring once. Only the map at offset zero cycles, so later uploads in the
    // same batch keep the bytes already written.
    ASSERT_EQ(r.Gpu->Maps.size(), maps + 4);
    EXPECT_TRUE(r.Gpu->Maps[maps].Cycle);
    EXPECT_FALSE(r.Gpu->Maps[maps + 1].Cycle);
    EXPECT_FALSE(r.Gpu->Maps[maps + 3].Cycle);
    // One batch, on one command buffer, not yet submitted.
    for (SDL_GPUTexture* t : {tb, tc, td}) EXPECT_EQ(UploadOf(r, t).CommandBuffer, UploadOf(r, ta).CommandBuffer);
    // NullGpu carries out the recorded copy, so the texture holds the bytes that were passed in.
    EXPECT_EQ(r.Gpu->Textures.at(NullGpu::Id(tc)).Pixels, c);
}

TEST(Renderer, AnUploadThatDoesNotFitBehindTheCursorFlushesAndStartsAtZero) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // Two of these need 6 MiB, more than the 4 MiB ring, so the second cannot fit behind the
    // first.
    std::vector<std::uint8_t> three = FilledBytes(3u << 20); // 3 MiB, 1024 x 768 RGBA
    int fences = r.Gpu->CountOf("SubmitAndAcquireFence");
    SDL_GPUTexture* first = renderer.TextureOf(renderer.CreateRgbaTexture(1024, 768, three));
    // The first upload fits in the ring, so nothing is submitted yet.
    EXPECT_EQ(r.Gpu->CountOf("SubmitAndAcquireFence"), fences);
    SDL_GPUTexture* second = renderer.TextureOf(renderer.CreateRgbaTexture(1024, 768, three));
    // The second upload submits the pending batch with exactly one fence before it writes.
    EXPECT_EQ(r.Gpu->CountOf("SubmitAndAcquireFence"), fences + 1);
    EXPECT_EQ(UploadOf(r, second).Offset, 0u);
    EXPECT_EQ(UploadOf(r, second).Source, UploadOf(r, first).Source);
    EXPECT_NE(UploadOf(r, second).CommandBuffer, UploadOf(r, first).CommandBuffer);
    EXPECT_TRUE(r.Gpu->Maps.back().Cycle); // the batch in flight keeps its bytes
    // The batch that was submitted is the one holding the first upload.
    EXPECT_EQ(r.Gpu->Submitted.back(), UploadOf(r, first).CommandBuffer);
    EXPECT_EQ(r.Gpu->Textures.at(NullGpu::Id(second)).Pixels, three);

    // The next flush waits for the batch before it and keeps one in flight.
    int waits = r.Gpu->CountOf("WaitForFence");
    renderer.FlushUploads();
    EXPECT_EQ(r.Gpu->CountOf("WaitForFence"), waits + 1);
    // Every fence that was waited on is also released.
    EXPECT_EQ(r.Gpu->CountOf("ReleaseFence"), waits + 1);
    renderer.FlushUploads(); // nothing pending
    // The empty flush submits nothing. The two submissions are the one forced by the second
    // texture and the one from the first FlushUploads.
    EXPECT_EQ(r.Gpu->CountOf("SubmitAndAcquireFence"), fences + 2);
}

TEST(Renderer, UploadsLargerThanTheRingUseTheirOwnBufferAndLeaveTheCursor) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    renderer.FlushUploads();
    // 5000000 bytes is more than the 4194304-byte ring.
    std::vector<std::uint8_t> small = FilledBytes(100), big = FilledBytes(5000000);
    SDL_GPUTexture* before = renderer.TextureOf(renderer.CreateIndexTexture(10, 10, small));
    SDL_GPUTexture* large = renderer.TextureOf(renderer.CreateRgbaTexture(1250, 1000, big));
    SDL_GPUTexture* after = renderer.TextureOf(renderer.CreateIndexTexture(10, 10, small));
    const NullGpu::Upload& u = UploadOf(r, large);
    EXPECT_NE(u.Source, UploadOf(r, before).Source);
    EXPECT_EQ(u.Offset, 0u);
    const NullGpu::TransferBuffer& own = r.Gpu->TransferBuffers.at(u.Source);
    // The private transfer buffer is exactly as big as the data.
    EXPECT_EQ(own.Info.size, 5000000u);
    EXPECT_TRUE(own.Released); // released once its copy was recorded
    // The earlier 100-byte upload took the slot at 0, and the large upload did not move the
    // cursor, so the next small upload lands at 512.
    EXPECT_EQ(UploadOf(r, after).Offset, 512u);
    EXPECT_EQ(UploadOf(r, after).CommandBuffer, UploadOf(r, before).CommandBuffer); // no flush
    EXPECT_EQ(r.Gpu->Textures.at(NullGpu::Id(large)).Pixels, big);
}

TEST(Renderer, StreamRefusesWhatWouldPassItsCapacity) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // Leaves exactly 4 vertices free: slot 262143 is the last one written below, so the stream
    // holds 262144 vertices.
    Renderer::StreamSpan a = renderer.Stream(262140);
    EXPECT_EQ(a.Vertices.size(), 262140u);
    EXPECT_EQ(a.First, 0);
    EXPECT_EQ(a.Mesh, Renderer::StreamMesh);
    // A request larger than the space left gets an empty span. First still reports the cursor, and
    // the cursor does not move.
    Renderer::StreamSpan full = renderer.Stream(10);
    EXPECT_TRUE(full.Vertices.empty());
    EXPECT_EQ(full.First, 262140);
    EXPECT_EQ(full.Mesh, Renderer::StreamMesh);
    // Exactly the 4 remaining vertices can still be taken.
    Renderer::StreamSpan b = renderer.Stream(4);
    EXPECT_EQ(b.Vertices.size(), 4u);
    EXPECT_EQ(b.First, 262140);
    EXPECT_TRUE(renderer.Stream(1).Vertices.empty());
    // A negative count throws; it does not return an empty span.
    EXPECT_THROW(renderer.Stream(-1), std::invalid_argument);

    b.Vertices[3] = {{1, 2, 3}, {4, 5}, 6};
    // Present copies the written stream vertices into the stream mesh's buffer and resets the
    // cursor.
    renderer.Present(View{}, {0, 0, 0, 1});
    const NullGpu::Buffer& stream = r.Gpu->Buffers.at(NullGpu::Id(renderer.MeshBuffer(Renderer::StreamMesh)));
    Vertex last;
    // Slot 262143 is First (262140) plus index 3, the vertex written above.
    std::memcpy(&last, stream.Bytes.data() + 262143 * sizeof(Vertex), sizeof(Vertex));
    EXPECT_EQ(last, (Vertex{{1, 2, 3}, {4, 5}, 6}));
    EXPECT_EQ(renderer.Stream(2).First, 0); // emptied by Present
}

TEST(Renderer, TwoUpdatesOfADynamicMeshMakeOneUploadOfTheSecond) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    int mesh = renderer.CreateDynamicMesh(8);
    std::vector<Vertex> one = Vertices(6, 1), two = Vertices(3, 50);
    renderer.UpdateMesh(mesh, one);
    renderer.UpdateMesh(mesh, two);
    // Pending counts bytes: the second update replaces the first, leaving 3 × 24 = 72.
    EXPECT_EQ(renderer.Dynamic(mesh)->Pending, 3 * 24);
    std::uint64_t buffer = NullGpu::Id(renderer.MeshBuffer(mesh));
    std::size_t before = r.Gpu->Uploads.size();
    renderer.Present(View{}, {0, 0, 0, 1});
    std::vector<NullGpu::Upload> toMesh;
    for (std::size_t i = before; i < r.Gpu->Uploads.size(); ++i)
        if (r.Gpu->Uploads[i].Destination == buffer) toMesh.push_back(r.Gpu->Uploads[i]);
    ASSERT_EQ(toMesh.size(), 1u);
    EXPECT_EQ(toMesh[0].Size, 3u * 24);
    EXPECT_EQ(toMesh[0].Offset, 0u);
    EXPECT_TRUE(toMesh[0].Cycle);
    EXPECT_EQ(toMesh[0].Source, NullGpu::Id(renderer.Dynamic(mesh)->Staging));
    // Only the first 72 bytes are compared; the rest of the 192-byte buffer was not written by
    // this update.
    std::vector<std::uint8_t> head(r.Gpu->Buffers.at(buffer).Bytes.begin(), r.Gpu->Buffers.at(buffer).Bytes.begin() + 72);
    EXPECT_EQ(head, AsBytes(two));
    // Present clears Pending, so an unchanged mesh is not uploaded again.
    EXPECT_EQ(renderer.Dynamic(mesh)->Pending, 0);
    // Nothing staged: nothing uploaded in the next frame.
    std::size_t next = r.Gpu->Uploads.size();
    renderer.Present(View{}, {0, 0, 0, 1});
    for (std::size_t i = next; i < r.Gpu->Uploads.size(); ++i) EXPECT_NE(r.Gpu->Uploads[i].Destination, buffer);
}

TEST(Renderer, ReleaseReturnsTheHandlesMadeAfterTheMark) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    std::int64_t mark = renderer.Mark();
    // Equals the starting counts: 2 meshes shifted into the upper 32 bits and 1 texture in the
    // lower.
    EXPECT_EQ(mark, (std::int64_t{2} << 32) | 1);
    const std::uint8_t pixel[4] = {};
    SDL_GPUTexture* texture = renderer.TextureOf(renderer.CreateRgbaTexture(1, 1, pixel));
    std::vector<Vertex> triangle = Vertices(3, 0);
    SDL_GPUBuffer* mesh = renderer.MeshBuffer(renderer.CreateMesh(triangle));
    int dynamic = renderer.CreateDynamicMesh(4);
    SDL_GPUBuffer* dynamicBuffer = renderer.MeshBuffer(dynamic);
    SDL_GPUTransferBuffer* staging = renderer.Dynamic(dynamic)->Staging;
    renderer.Backdrop = Backdrop::Keep;
    int idles = r.Gpu->CountOf("WaitForIdle");
    // Release waits for the device to go idle once before it frees anything.
    renderer.Release(mark);
    EXPECT_EQ(r.Gpu->CountOf("WaitForIdle"), idles + 1);
    EXPECT_EQ(renderer.TextureCount(), 1);
    EXPECT_EQ(renderer.MeshCount(), 2);
    EXPECT_EQ(renderer.Dynamic(dynamic), nullptr);
    EXPECT_TRUE(r.Gpu->Textures.at(NullGpu::Id(texture)).Released);
    EXPECT_TRUE(r.Gpu->Buffers.at(NullGpu::Id(mesh)).Released);
    EXPECT_TRUE(r.Gpu->Buffers.at(NullGpu::Id(dynamicBuffer)).Released);
    EXPECT_TRUE(r.Gpu->TransferBuffers.at(NullGpu::Id(staging)).Released);
    EXPECT_FALSE(r.Gpu->Textures.at(NullGpu::Id(renderer.TextureOf(0))).Released);
    // Release also resets Backdrop to Sky.
    EXPECT_EQ(renderer.Backdrop, Backdrop::Sky);
    // Handles freed by Release are given out again from the mark.
    EXPECT_EQ(renderer.CreateRgbaTexture(1, 1, pixel), 1);
    EXPECT_EQ(renderer.CreateDynamicMesh(4), 2);

    // A mark taken just before frees nothing and only clears the scene state.
    std::int64_t now = renderer.Mark();
    renderer.Backdrop = Backdrop::Clear;
    renderer.Release(now);
    EXPECT_EQ(renderer.TextureCount(), 2);
    EXPECT_EQ(renderer.MeshCount(), 3);
    EXPECT_EQ(renderer.Backdrop, Backdrop::Sky);
}

TEST(Renderer, SizesHandedToTheCreateAndUpdateCallsMustMatchTheResource) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    std::vector<std::uint8_t> fifteen = FilledBytes(15), sixteen = FilledBytes(16), five = FilledBytes(5);
    // A 2 × 2 RGBA texture needs 16 bytes and a 2 × 2 index texture needs 4. Negative sizes are
    // refused as well.
    EXPECT_THROW(renderer.CreateRgbaTexture(2, 2, fifteen), std::invalid_argument);
    EXPECT_THROW(renderer.CreateIndexTexture(2, 2, five), std::invalid_argument);
    EXPECT_THROW(renderer.CreateIndexTexture(-2, -2, sixteen), std::invalid_argument);
    // No refused call took a handle.
    EXPECT_EQ(renderer.TextureCount(), 1);

    int texture = renderer.CreateRgbaTexture(2, 2, sixteen);
    std::size_t uploads = r.Gpu->Uploads.size();
    EXPECT_THROW(renderer.UpdateTexture(texture, 2, 2, fifteen), std::invalid_argument);
    // 4 × 1 also comes to 16 bytes, but it still throws because the size differs from the
    // texture's 2 × 2.
    EXPECT_THROW(renderer.UpdateTexture(texture, 4, 1, sixteen), std::invalid_argument);
    EXPECT_THROW(renderer.UpdateTexture(texture + 1, 2, 2, sixteen), std::invalid_argument);
    EXPECT_THROW(renderer.UpdateTexture(-1, 2, 2, sixteen), std::invalid_argument);
    // No refused update recorded an upload.
    EXPECT_EQ(r.Gpu->Uploads.size(), uploads);
    std::vector<std::uint8_t> fresh = FilledBytes(16, 99);
    renderer.UpdateTexture(texture, 2, 2, fresh);
    EXPECT_EQ(r.Gpu->Textures.at(NullGpu::Id(renderer.TextureOf(texture))).Pixels, fresh);

    int dynamic = renderer.CreateDynamicMesh(4);
    std::vector<Vertex> five4 = Vertices(5, 0), four = Vertices(4, 0);
    // Five vertices do not fit a capacity of four. The refusal stages nothing, while four vertices
    // stage 4 × 24 = 96 bytes.
    EXPECT_THROW(renderer.UpdateMesh(dynamic, five4), std::invalid_argument);
    EXPECT_EQ(renderer.Dynamic(dynamic)->Pending, 0);
    renderer.UpdateMesh(dynamic, four);
    EXPECT_EQ(renderer.Dynamic(dynamic)->Pending, 96);
    std::vector<Vertex> triangle = Vertices(3, 0);
    int fixed = renderer.CreateMesh(triangle);
    // A static mesh has no dynamic record and throws KeyNotFoundError; an unknown handle throws
    // invalid_argument.
    EXPECT_THROW(renderer.UpdateMesh(fixed, triangle), KeyNotFoundError);
    EXPECT_THROW(renderer.UpdateMesh(99, triangle), std::invalid_argument);
    EXPECT_THROW(renderer.CreateDynamicMesh(-1), std::invalid_argument);
    // 200000000 vertices of 24 bytes come to 4.8e9 bytes, more than an unsigned 32-bit size holds,
    // and this is refused as an overflow.
    EXPECT_THROW(renderer.CreateDynamicMesh(200000000), std::overflow_error);
}

TEST(Renderer, SdlRefusingAResourceNamesTheCall) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    const std::uint8_t pixel[4] = {};
    std::vector<Vertex> triangle = Vertices(3, 0);
    // Makes NullGpu refuse texture creation. The error message names the SDL call, and the catch
    // rethrows so EXPECT_THROW still sees the type.
    r.Gpu->FailTextures = true;
    EXPECT_THROW(
        {
            try {
                renderer.CreateRgbaTexture(1, 1, pixel);
            } catch (const InvalidOperationError& e) {
                EXPECT_STREQ(e.what(), "SDL_CreateGPUTexture: the null device refused");
                throw;
            }
        },
        InvalidOperationError);
    r.Gpu->FailBuffers = true;
    EXPECT_THROW(
        {
            try {
                renderer.CreateMesh(triangle);
            } catch (const InvalidOperationError& e) {
                EXPECT_STREQ(e.what(), "SDL_CreateGPUBuffer: the null device refused");
                throw;
            }
        },
        InvalidOperationError);
    // The failed creations left the counts at their starting values.
    EXPECT_EQ(renderer.TextureCount(), 1);
    EXPECT_EQ(renderer.MeshCount(), 2);
}

TEST(Renderer, ColourStagingGrowsAndHandsBigBuffersToTheCaller) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    // Unmaps right away, because the test only checks the buffers that MapStaging hands out.
    auto map = [&](std::int64_t size) {
        Renderer::Staging s = renderer.MapStaging(size);
        if (s.Buffer) r.Gpu->UnmapTransferBuffer(s.Buffer);
        return s;
    };
    Renderer::Staging a = map(100);
    // A shared staging buffer stays with the renderer (Owned false), sized exactly to the first
    // request and mapped with cycling.
    EXPECT_FALSE(a.Owned);
    EXPECT_EQ(a.Bytes.size(), 100u);
    EXPECT_EQ(r.Gpu->TransferBuffers.at(NullGpu::Id(a.Buffer)).Info.size, 100u);
    EXPECT_TRUE(r.Gpu->Maps.back().Cycle);
    // A smaller request reuses the same buffer.
    EXPECT_EQ(map(50).Buffer, a.Buffer);
    // The sizes fit the larger of the request and twice the old size: 100 then 300 gives 300, and
    // 300 then 350 gives 600. The old buffer is released each time.
    Renderer::Staging b = map(300);
    EXPECT_TRUE(r.Gpu->TransferBuffers.at(NullGpu::Id(a.Buffer)).Released);
    EXPECT_EQ(r.Gpu->TransferBuffers.at(NullGpu::Id(b.Buffer)).Info.size, 300u);
    Renderer::Staging c = map(350);
    EXPECT_EQ(r.Gpu->TransferBuffers.at(NullGpu::Id(c.Buffer)).Info.size, 600u);
    // One byte past 4194304 gets a buffer of its own, which the caller holds and must release; it
    // is mapped without cycling.
    Renderer::Staging own = map(4194305);
    EXPECT_TRUE(own.Owned);
    EXPECT_FALSE(r.Gpu->Maps.back().Cycle);
    EXPECT_EQ(r.Gpu->TransferBuffers.at(NullGpu::Id(own.Buffer)).Info.size, 4194305u);
    r.Gpu->ReleaseTransferBuffer(own.Buffer);
    // The owned buffer did not replace the shared one, and 600 still fits it.
    EXPECT_EQ(map(600).Buffer, c.Buffer);
    EXPECT_THROW(renderer.MapStaging(-1), std::invalid_argument);
}

} // namespace
