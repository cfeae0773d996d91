// The scene passes of the original look on NullGpu: pass order with and without insets, the
// program, pipeline, bindings and uniforms of each draw, depth bands, the depth pull, inset
// rectangles, the sky and mirror panorama, and the Direct3D 12 split of long frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/DepthBands.h"
#include "engine/render/DepthPull.h"
#include "engine/render/ShaderUniforms.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
using Qel::Tests::NullRenderer;
using InsetContent = Renderer::InsetContent;
using InsetLayer = Renderer::InsetLayer;

// A renderer drawing offscreen frames of 1280 x 720, with one mesh of 600 vertices (handle 2),
// a 2 x 2 index texture and a palette.
struct PassScene {
    // R owns the renderer and the null device, and the two references below are bound to what it
    // holds. R must stay declared first because members are initialised in declaration order.
    NullRenderer R;
    Render::Renderer& Renderer;
    NullGpu& Gpu;
    // Each handle stays -1 until the constructor creates its resource.
    int Mesh = -1, Index = -1, Palette = -1, Sky = -1, Mirror = -1;

    // The setup callback reaches the NullGpu before the renderer is built; the Direct3D 12 test
    // uses it to pick the driver. The 1280 x 720 size is what the viewport and scissor
    // expectations further down are measured against.
    explicit PassScene(const std::function<void(NullGpu&)>& setup = {}) : R(setup), Renderer(*R.Renderer), Gpu(*R.Gpu) {
        Renderer.HiddenSize = {1280, 720};
        std::vector<Vertex> vertices(600);
        Mesh = Renderer.CreateMesh(vertices);
        const std::uint8_t indices[4] = {0, 1, 2, 3};
        Index = Renderer.CreateIndexTexture(2, 2, indices);
        // The palette is 1024 bytes, all 255.
        std::vector<std::uint8_t> palette(1024, 255);
        Palette = Renderer.CreatePaletteTexture(palette);
        // Sky and Mirror get the same 64 x 16 bytes but are separate textures. Tests can therefore
        // tell which one a draw bound by its handle.
        std::vector<std::uint8_t> panorama(64 * 16, 5);
        Sky = Renderer.CreateIndexTexture(64, 16, panorama);
        Mirror = Renderer.CreateIndexTexture(64, 16, panorama);
    }

    // A command of the mesh told apart by its first vertex.
    DrawCommand Command(int first, Pass pass, int count = 3) const {
        DrawCommand c;
        c.Mesh = Mesh;
        c.First = first;
        // The default count of 3 vertices is one triangle, so a frame of default commands reports
        // as many triangles as draws.
        c.Count = count;
        c.Material.Pass = pass;
        return c;
    }
    // These values come back unchanged in the mirror test's uniforms. For example,
    // Sampling::Linear arrives as sampling 1.
    Render::Panorama MakePanorama() const {
        Render::Panorama p;
        p.Sky = Sky;
        p.MirrorSky = Mirror;
        p.Palette = Palette;
        p.WrapWidth = 64;
        p.HorizonRow = 8;
        p.Offset = 3;
        p.Height = 16;
        p.TopColour = 7;
        p.BottomColour = 9;
        p.Sampling = Sampling::Linear;
        return p;
    }
    // Only the records that assertions read per frame are cleared, so each check sees just this
    // frame. VertexBufferBindings and Submitted keep growing across frames.
    void Present(const View& view = {}) {
        Gpu.DrawRecords.clear();
        Gpu.RenderPasses.clear();
        Gpu.UniformPushes.clear();
        Gpu.SamplerBindings.clear();
        Gpu.Viewports.clear();
        Gpu.Scissors.clear();
        Renderer.Present(view, {0, 0, 0, 1});
    }
    // The first vertex of every mesh draw and, for the sky, -1; with the pass index of each.
    std::vector<std::pair<int, std::size_t>> Draws() const {
        std::vector<std::pair<int, std::size_t>> out;
        // The sky also starts at vertex 0, so it is told apart from a mesh draw at vertex 0 by its
        // pipeline. A sky drawn with more than one sample would show as 0 here.
        for (const NullGpu::Draw& d : Gpu.DrawRecords)
            out.emplace_back(d.Vertices == 3 && d.Pipeline == NullGpu::Id(SkyPipeline()) ? -1 : int(d.FirstVertex),
                             d.Pass);
        return out;
    }
    SDL_GPUGraphicsPipeline* SkyPipeline(int samples = 1) const {
        // This asks the renderer's pipeline cache for the key the sky is drawn with: DoubleSided,
        // Screen geometry and the given sample count.
        return Renderer.Pipeline({"sky", Pass::DoubleSided, Primitive::Triangles, Render::Renderer::Geometry::Screen, samples});
    }
    // The uniform struct is recognised only by its byte size on the chosen stage. memcpy reads the
    // recorded bytes without relying on their alignment.
    template <class T> std::vector<T> Pushed(bool fragment) const {
        std::vector<T> out;
        for (const NullGpu::UniformPush& p : Gpu.UniformPushes)
            if (p.Fragment == fragment && p.Bytes.size() == sizeof(T)) {
                T v;
                std::memcpy(&v, p.Bytes.data(), sizeof v);
                out.push_back(v);
            }
        return out;
    }
};

TEST(RendererPasses, WithoutInsetsEveryPassIsDrawnInOrderInsideTheScenePass) {
    PassScene s;
    // With a panorama and the default backdrop, the scene also draws the sky.
    s.Renderer.Panorama = s.MakePanorama();
    // Queued out of order; within a pass the queue's order holds.
    const Pass passes[] = {Pass::Overlay, Pass::OnTop, Pass::Blended, Pass::Solid,      Pass::Mirror,
                           Pass::Solid,   Pass::DoubleSided, Pass::Blended, Pass::Overlay};
    // The commands start at vertices 0, 3, …, 24. The expected order therefore reads: Solid 9 and
    // 15, DoubleSided 18, Mirror 12, sky, Blended 6 and 21, OnTop 3, Overlay 0 and 24.
    for (int i = 0; i < 9; ++i) s.Renderer.Queue().push_back(s.Command(i * 3, passes[i]));
    s.Present();
    using D = std::pair<int, std::size_t>;
    // The sky comes after the opaque passes, into what they left of the background.
    EXPECT_EQ(s.Draws(), (std::vector<D>{{9, 0}, {15, 0}, {18, 0}, {12, 0}, {-1, 0}, {6, 0}, {21, 0}, {3, 0},
                                         {0, 0}, {24, 0}}));
    // Without insets, the overlays share the scene pass, so no separate canvas pass opens.
    ASSERT_EQ(s.Gpu.RenderPasses.size(), 1u);
    // The count is nine commands plus the sky.
    EXPECT_EQ(s.Renderer.DrawCalls(), 10);
    EXPECT_EQ(s.Renderer.Triangles(), 10); // the sky counts one
    // Stats bundles draw calls, triangles and the current GPU wait into one record.
    EXPECT_EQ(s.Renderer.Stats(), (RenderStats{10, 10, s.Renderer.GpuWait()}));

    // Keep loads the previous frame; the depth is cleared and not kept (no split on Vulkan).
    const NullGpu::RenderPass& pass = s.Gpu.RenderPasses[0];
    EXPECT_EQ(pass.ColourTargets[0].load_op, SDL_GPU_LOADOP_CLEAR);
    EXPECT_EQ(pass.ColourTargets[0].store_op, SDL_GPU_STOREOP_STORE);
    EXPECT_EQ(pass.Depth.load_op, SDL_GPU_LOADOP_CLEAR);
    EXPECT_EQ(pass.Depth.clear_depth, 1.0f);
    // Nothing later in a Vulkan frame reads the depth, so it is not stored. The Direct3D 12 test
    // shows it stored when a frame may be split.
    EXPECT_EQ(pass.Depth.store_op, SDL_GPU_STOREOP_DONT_CARE);
    s.Renderer.Backdrop = Backdrop::Keep;
    s.Present();
    EXPECT_EQ(s.Gpu.RenderPasses[0].ColourTargets[0].load_op, SDL_GPU_LOADOP_LOAD);
    EXPECT_TRUE(s.Draws().empty()); // the queue was emptied by the last frame, and no sky with Keep
}

TEST(RendererPasses, InsetsAreDrawnAfterTheSceneWithTheCanvasBetweenUnderAndOver) {
    PassScene s;
    s.Renderer.Panorama = s.MakePanorama();
    // Clear suppresses the scene's sky, but not the one of an inset showing the scene.
    s.Renderer.Backdrop = Backdrop::Clear;
    s.Renderer.Queue().push_back(s.Command(0, Pass::Solid));
    s.Renderer.Queue().push_back(s.Command(3, Pass::Overlay));
    s.Renderer.Queue().push_back(s.Command(6, Pass::OnTop));

    View over;
    over.Position = {1, 2, 3};
    // A Scene inset queues nothing of its own: it redraws the main queue's non-overlay draws from
    // its own view, which is why pass 3 repeats 0, 9 and 6 around a sky.
    s.Renderer.BeginInset(over, {0, 0, 90, 90}, InsetContent::Scene, InsetLayer::Over);
    s.Renderer.EndInset();
    // An Own inset collects the commands queued between BeginInset and EndInset in a queue of its
    // own.
    s.Renderer.BeginInset(View{}, {100, 0, 90, 90}, InsetContent::Own, InsetLayer::Under);
    s.Renderer.Queue().push_back(s.Command(30, Pass::Solid));
    s.Renderer.Queue().push_back(s.Command(33, Pass::Overlay)); // an inset draws no overlays
    s.Renderer.EndInset();
    s.Renderer.Queue().push_back(s.Command(9, Pass::Solid)); // the main queue again
    // The image goes to the canvas pass after the scene's overlays; it is the canvas draw that
    // starts at vertex 0.
    s.Renderer.DrawImage(s.Index, s.Palette, {2, 2}, {0, 0, 2, 2}, {0, 0, 10, 10}, {1, 1, 1, 1});
    s.Present();

    // 0 scene (Clear: no sky), 1 the Under inset, 2 the canvas, 3 the Over inset, which shows
    // the sky from its own camera whatever the backdrop.
    using D = std::pair<int, std::size_t>;
    // Pass 0 holds Solid 0 and 9 and OnTop 6. The overlay 3 waits for the canvas, and the Under
    // inset's overlay 33 appears nowhere.
    EXPECT_EQ(s.Draws(), (std::vector<D>{{0, 0}, {9, 0}, {6, 0}, {30, 1}, {3, 2}, {0, 2}, {0, 3}, {9, 3}, {-1, 3},
                                         {6, 3}}));
    ASSERT_EQ(s.Gpu.RenderPasses.size(), 4u);
    // Every later pass draws into the scene's colour texture and reuses its depth texture.
    SDL_GPUTexture* frame = s.Gpu.RenderPasses[0].ColourTargets[0].texture;
    for (std::size_t i = 1; i < 4; ++i) {
        const NullGpu::RenderPass& p = s.Gpu.RenderPasses[i];
        EXPECT_EQ(p.ColourTargets[0].texture, frame);
        EXPECT_EQ(p.ColourTargets[0].load_op, SDL_GPU_LOADOP_LOAD); // over the finished scene
        EXPECT_EQ(p.Depth.texture, s.Gpu.RenderPasses[0].Depth.texture);
        EXPECT_EQ(p.Depth.load_op, SDL_GPU_LOADOP_CLEAR); // a fresh depth buffer
    }
    // The sky of the Over inset is seen from its camera.
    std::vector<PanoramaUniforms> panoramas = s.Pushed<PanoramaUniforms>(true);
    ASSERT_EQ(panoramas.size(), 1u);
    EXPECT_EQ(panoramas[0].camera_position, (Vector4{1, 2, 3, 1}));

    // Present gave the insets back: the next frame has none, and draws overlays in the scene.
    EXPECT_TRUE(s.Renderer.Queue().empty());
    s.Renderer.Queue().push_back(s.Command(3, Pass::Overlay));
    s.Present();
    EXPECT_EQ(s.Draws(), (std::vector<D>{{3, 0}}));
    EXPECT_EQ(s.Gpu.RenderPasses.size(), 1u);

    // An inset left open at Present is closed with the frame.
    s.Renderer.BeginInset(View{}, {0, 0, 10, 10}, InsetContent::Own, InsetLayer::Under);
    s.Renderer.Queue().push_back(s.Command(12, Pass::Solid));
    s.Present();
    EXPECT_EQ(s.Draws(), (std::vector<D>{{12, 1}}));
    // After that frame, queued commands go to the main queue again and draw in pass 0.
    s.Renderer.Queue().push_back(s.Command(15, Pass::Solid));
    s.Present();
    EXPECT_EQ(s.Draws(), (std::vector<D>{{15, 0}}));
}

TEST(RendererPasses, ADrawBindsItsProgramMeshTexturesAndUniforms) {
    PassScene s;
    // X4 puts a sample count of 4 into the key of every scene draw.
    s.Renderer.AntiAliasing = AntiAliasing::X4;
    // Nine line vertices add no triangles, while the flat command's 12 vertices add four.
    DrawCommand textured = s.Command(6, Pass::Blended, 9);
    textured.Material.Texture = s.Index;
    textured.Material.Palette = s.Palette;
    textured.Material.Colour = {0.5f, 0.25f, 1, 0.75f};
    textured.Material.FrameCount = 4;
    textured.Material.Blend = Blend::Add;
    textured.Frame = 2;
    textured.Primitive = Primitive::Lines;
    DrawCommand flat = s.Command(0, Pass::Solid, 12);
    flat.Material.Palette = s.Palette; // a palette, but no texture
    // The textured command is queued first but drawn second, because Solid precedes Blended.
    s.Renderer.Queue().push_back(textured);
    s.Renderer.Queue().push_back(flat);
    s.Present();

    ASSERT_EQ(s.Gpu.DrawRecords.size(), 2u);
    // Solid first: 12 vertices from 0, then the lines.
    const NullGpu::Draw& a = s.Gpu.DrawRecords[0];
    const NullGpu::Draw& b = s.Gpu.DrawRecords[1];
    EXPECT_EQ((std::array<std::uint32_t, 4>{a.Vertices, a.Instances, a.FirstVertex, a.FirstInstance}),
              (std::array<std::uint32_t, 4>{12, 1, 0, 0}));
    EXPECT_EQ((std::array<std::uint32_t, 4>{b.Vertices, b.Instances, b.FirstVertex, b.FirstInstance}),
              (std::array<std::uint32_t, 4>{9, 1, 6, 0}));
    using G = Renderer::Geometry;
    using O = Renderer::Output;
    // Only the blended draw carries Blend::Add in its key; the flat one keeps the key's default
    // blend.
    EXPECT_EQ(a.Pipeline, NullGpu::Id(s.Renderer.Pipeline({"palette", Pass::Solid, Primitive::Triangles, G::Mesh, 4})));
    EXPECT_EQ(b.Pipeline, NullGpu::Id(s.Renderer.Pipeline(
                              {"palette", Pass::Blended, Primitive::Lines, G::Mesh, 4, O::Colour, Blend::Add})));
    EXPECT_EQ(s.Renderer.DrawCalls(), 2);
    EXPECT_EQ(s.Renderer.Triangles(), 4); // lines count none

    // Each draw binds the mesh's buffer at slot 0 and offset 0; the vertex range is given by the
    // draw itself.
    ASSERT_EQ(s.Gpu.VertexBufferBindings.size(), 2u);
    EXPECT_EQ(s.Gpu.VertexBufferBindings[1].FirstSlot, 0u);
    EXPECT_EQ(s.Gpu.VertexBufferBindings[1].Bindings[0].buffer, s.Renderer.MeshBuffer(s.Mesh));
    EXPECT_EQ(s.Gpu.VertexBufferBindings[1].Bindings[0].offset, 0u);

    // Texture -1: texture 0 in both places, textured 0; else the texture with the repeating
    // index sampler and the palette with the clamped one.
    ASSERT_EQ(s.Gpu.SamplerBindings.size(), 2u);
    const auto& flatSamplers = s.Gpu.SamplerBindings[0].Bindings;
    ASSERT_EQ(flatSamplers.size(), 2u);
    EXPECT_EQ(flatSamplers[0].texture, s.Renderer.TextureOf(0));
    EXPECT_EQ(flatSamplers[1].texture, s.Renderer.TextureOf(0));
    const auto& texturedSamplers = s.Gpu.SamplerBindings[1].Bindings;
    EXPECT_EQ(texturedSamplers[0].texture, s.Renderer.TextureOf(s.Index));
    EXPECT_EQ(texturedSamplers[0].sampler, s.Renderer.IndexSampler());
    EXPECT_EQ(texturedSamplers[1].texture, s.Renderer.TextureOf(s.Palette));
    EXPECT_EQ(texturedSamplers[1].sampler, s.Renderer.PaletteSampler());
    // The pushes follow draw order, so the flat draw's uniforms come first, with the default white
    // colour.
    std::vector<PaletteUniforms> uniforms = s.Pushed<PaletteUniforms>(true);
    ASSERT_EQ(uniforms.size(), 2u);
    EXPECT_EQ(uniforms[0].textured, 0);
    EXPECT_EQ(uniforms[0].colour, (Vector4{1, 1, 1, 1}));
    EXPECT_EQ(uniforms[1].colour, (Vector4{0.5f, 0.25f, 1, 0.75f}));
    EXPECT_EQ(uniforms[1].textured, 1);
    EXPECT_EQ(uniforms[1].frame_count, 4);
    EXPECT_EQ(uniforms[1].frame, 2);
    // The padding field is sent as zero.
    EXPECT_EQ(uniforms[1].unused, 0);

    // The canvas pass of a frame with an inset draws with one sample.
    s.Renderer.BeginInset(View{}, {0, 0, 10, 10}, InsetContent::Own, InsetLayer::Over);
    s.Renderer.EndInset();
    s.Renderer.Queue().push_back(s.Command(0, Pass::Overlay));
    s.Present();
    ASSERT_EQ(s.Gpu.DrawRecords.size(), 1u);
    EXPECT_EQ(s.Gpu.DrawRecords[0].Pipeline,
              NullGpu::Id(s.Renderer.Pipeline({"palette", Pass::Overlay, Primitive::Triangles, G::Mesh, 1})));
}

TEST(RendererPasses, TheMatrixIsWorldThenDepthPullThenViewProjectionExceptForOverlays) {
    struct Case {
        int Layer;
        Render::Primitive Lines;
        float T;
    };
    // From these cases: layer 0 triangles give no pull; lines give 1/128 (2/256) at layer 0 and
    // 4/256 at layer 2; layer 2 triangles give 2/256.
    for (const Case& c : {Case{0, Primitive::Triangles, 0}, Case{0, Primitive::Lines, 1.0f / 128},
                          Case{2, Primitive::Triangles, 2.0f / 256}, Case{2, Primitive::Lines, 4.0f / 256}}) {
        SCOPED_TRACE(c.Layer);
        const Vector3 camera{10, -20, 30};
        // DepthPull::Of is tested alone first. The frame below then checks that it is multiplied
        // into the pushed matrix.
        Matrix4x4 pull = DepthPull::Of(camera, c.Lines, c.Layer);
        if (c.T == 0) {
            EXPECT_TRUE(pull.IsIdentity());
        }
        // A point moves toward the camera by the fraction t of its distance.
        const Vector3 p{110, 80, -70};
        Vector3 moved = Transform(p, pull);
        Vector3 want = camera + (p - camera) * (1 - c.T);
        EXPECT_NEAR(moved.X, want.X, 1e-3f);
        EXPECT_NEAR(moved.Y, want.Y, 1e-3f);
        EXPECT_NEAR(moved.Z, want.Z, 1e-3f);
        // With 1 - t on the diagonal and camera × t in the translation row, a point becomes p(1 -
        // t) + camera × t. For x = 110 at t = 2/256, that gives 110·254/256 + 10·2/256 =
        // 109.21875.
        EXPECT_FLOAT_EQ(pull.M11, 1 - c.T);
        EXPECT_FLOAT_EQ(pull.M41, camera.X * c.T);
    }

    PassScene s;
    View view;
    view.Position = {4, 5, 6};
    // The extra scale makes the view-projection non-symmetric, so a wrong multiplication order
    // would show.
    view.ViewProjection = Matrix4x4::CreatePerspectiveFieldOfView(1.0f, 16.0f / 9.0f, 1, 1000) *
                          Matrix4x4::CreateScale(1, 2, 3);
    DrawCommand lifted = s.Command(0, Pass::Solid);
    lifted.World = Matrix4x4::CreateTranslation(7, 8, 9);
    lifted.Material.DepthLayer = 2;
    DrawCommand overlay = s.Command(3, Pass::Overlay);
    overlay.World = Matrix4x4::CreateScale(0.5f);
    // The layer of an overlay is ignored: overlays push their World matrix alone.
    overlay.Material.DepthLayer = 5;
    s.Renderer.Queue().push_back(lifted);
    s.Renderer.Queue().push_back(overlay);
    s.Present(view);
    std::vector<Matrix4x4> pushed = s.Pushed<Matrix4x4>(false);
    ASSERT_EQ(pushed.size(), 2u);
    // Row-vector order: the world matrix applies first, then the pull about the view's position,
    // then the view-projection.
    EXPECT_EQ(pushed[0], lifted.World * DepthPull::Of(view.Position, Primitive::Triangles, 2) * view.ViewProjection);
    EXPECT_EQ(pushed[1], overlay.World);
}

TEST(RendererPasses, BandsSetTheViewportDepthRangeOnlyWhenTheBandChanges) {
    EXPECT_EQ(DepthBands::Of(DepthBand::Front), (std::pair{0.0f, 0.5f}));
    EXPECT_EQ(DepthBands::Of(DepthBand::Back), (std::pair{0.5f, 1.0f}));
    // A band value outside the enum falls back to the back range.
    EXPECT_EQ(DepthBands::Of(static_cast<DepthBand>(7)), (std::pair{0.5f, 1.0f}));

    PassScene s;
    // Band 1 maps to the back range and band 0 to the front one. Five draws give three viewports
    // because repeats of a band set nothing.
    for (int band : {1, 1, 0, 0, 1}) {
        DrawCommand c = s.Command(0, Pass::Solid);
        c.Band = band;
        s.Renderer.Queue().push_back(c);
    }
    s.Present();
    auto range = [](const SDL_GPUViewport& v) { return std::array<float, 6>{v.x, v.y, v.w, v.h, v.min_depth, v.max_depth}; };
    ASSERT_EQ(s.Gpu.Viewports.size(), 3u);
    EXPECT_EQ(range(s.Gpu.Viewports[0]), (std::array<float, 6>{0, 0, 1280, 720, 0.5f, 1}));
    EXPECT_EQ(range(s.Gpu.Viewports[1]), (std::array<float, 6>{0, 0, 1280, 720, 0, 0.5f}));
    EXPECT_EQ(range(s.Gpu.Viewports[2]), (std::array<float, 6>{0, 0, 1280, 720, 0.5f, 1}));

    // A new pass forgets the band; a clipped pass keeps its rectangle.
    s.Renderer.BeginInset(View{}, {10, 20, 100.5f, 50}, InsetContent::Own, InsetLayer::Under);
    DrawCommand back = s.Command(0, Pass::Solid);
    back.Band = 1;
    s.Renderer.Queue().push_back(back);
    s.Renderer.EndInset();
    // A default band is the front range, and it is drawn first in the scene pass.
    DrawCommand front = s.Command(0, Pass::Solid);
    s.Renderer.Queue().push_back(front);
    s.Present();
    ASSERT_EQ(s.Gpu.Viewports.size(), 3u);
    EXPECT_EQ(range(s.Gpu.Viewports[0]), (std::array<float, 6>{0, 0, 1280, 720, 0, 0.5f}));
    // The inset pass starts with the full depth range and its rectangle. Its band-1 draw then sets
    // the back range again, because the band was forgotten at the new pass.
    EXPECT_EQ(range(s.Gpu.Viewports[1]), (std::array<float, 6>{20, 40, 201, 100, 0, 1})); // ClipPass
    EXPECT_EQ(range(s.Gpu.Viewports[2]), (std::array<float, 6>{20, 40, 201, 100, 0.5f, 1}));
}

TEST(RendererPasses, InsetRectanglesAreCanvasUnitsScaledToPixelsWithTheScissorInsideTheTarget) {
    struct Case {
        CanvasRect Rect;
        std::array<float, 4> Viewport;
        std::array<int, 4> Scissor;
    };
    // The scissor cases fit a rule: the origin is taken down and the size up. For example, 200.6 x
    // 100.4 becomes 201 x 101 and 21.4, 40.8 becomes 21, 40. The result is then cut to 1280 x 720,
    // so an origin of 1200 leaves 80.
    const Case cases[] = {
        {{10, 20, 100.5f, 50}, {20, 40, 201, 100}, {20, 40, 201, 100}},
        {{10, 20, 100.3f, 50.2f}, {20, 40, 200.6f, 100.4f}, {20, 40, 201, 101}},
        {{10.7f, 20.4f, 10, 10}, {21.4f, 40.8f, 20, 20}, {21, 40, 20, 20}},
        // Hanging over the edges: the viewport keeps its place, the scissor is cut to the target.
        {{-10, -5, 50, 400}, {-20, -10, 100, 800}, {0, 0, 80, 720}},
        {{600, 300, 100, 100}, {1200, 600, 200, 200}, {1200, 600, 80, 120}},
        {{NAN, 0, 10, 10}, {NAN, 0, 20, 20}, {0, 0, 20, 20}},
        {{0, 0, 1e30f, 10}, {0, 0, 2e30f, 20}, {0, 0, 1280, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rect.X << " " << c.Rect.Y << " " << c.Rect.Width << " " << c.Rect.Height);
        PassScene s;
        s.Renderer.BeginInset(View{}, c.Rect, InsetContent::Own, InsetLayer::Under);
        s.Renderer.EndInset();
        s.Present();
        ASSERT_EQ(s.Gpu.Viewports.size(), 1u);
        ASSERT_EQ(s.Gpu.Scissors.size(), 1u);
        const SDL_GPUViewport& v = s.Gpu.Viewports[0];
        for (int i = 0; i < 4; ++i) {
            // The viewport's x, y, w and h are read as four consecutive floats starting at x.
            float got = (&v.x)[i], want = c.Viewport[i];
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got));
            } else {
                EXPECT_FLOAT_EQ(got, want) << i;
            }
        }
        // An inset's viewport always spans the full depth range here, since no band was set.
        EXPECT_EQ(v.min_depth, 0);
        EXPECT_EQ(v.max_depth, 1);
        const SDL_Rect& r = s.Gpu.Scissors[0];
        EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}), c.Scissor);
    }

    // Nothing of it on the target: no pass at all.
    for (CanvasRect outside : {CanvasRect{700, 0, 10, 10}, CanvasRect{-20, 0, 10, 10}, CanvasRect{0, 0, 0, 10}}) {
        PassScene s;
        s.Renderer.BeginInset(View{}, outside, InsetContent::Own, InsetLayer::Under);
        s.Renderer.Queue().push_back(s.Command(0, Pass::Solid));
        s.Renderer.EndInset();
        s.Present();
        // The inset still separates the canvas from the scene, but its own pass and draw are
        // skipped.
        EXPECT_EQ(s.Gpu.RenderPasses.size(), 2u); // the scene and the canvas
        EXPECT_TRUE(s.Gpu.DrawRecords.empty());
    }
}

TEST(RendererPasses, MirrorsShowTheMirrorPanoramaAndNothingWithoutOne) {
    PassScene s;
    DrawCommand mirror = s.Command(0, Pass::Mirror);
    // Material::Mirror's argument reaches the shader as row_shift.
    mirror.Material = Material::Mirror(2.5f);
    mirror.Material.Texture = s.Index; // not read by mirrors
    s.Renderer.Queue().push_back(mirror);
    s.Present();
    // With no panorama set, a mirror draw is dropped and is not counted.
    EXPECT_TRUE(s.Gpu.DrawRecords.empty());
    EXPECT_EQ(s.Renderer.DrawCalls(), 0);
    EXPECT_EQ(s.Renderer.Triangles(), 0);

    // With a panorama but no sky backdrop: the mirror still draws, the sky does not.
    s.Renderer.Panorama = s.MakePanorama();
    s.Renderer.Backdrop = Backdrop::Clear;
    View view;
    view.Position = {1, 2, 3};
    s.Renderer.Queue().push_back(mirror);
    s.Present(view);
    ASSERT_EQ(s.Gpu.DrawRecords.size(), 1u);
    // The mirror uses a key with every field defaulted except the program and the pass.
    EXPECT_EQ(s.Gpu.DrawRecords[0].Pipeline, NullGpu::Id(s.Renderer.Pipeline({"mirror", Pass::Mirror})));
    EXPECT_EQ(s.Renderer.DrawCalls(), 1);
    ASSERT_EQ(s.Gpu.SamplerBindings.size(), 1u);
    const auto& samplers = s.Gpu.SamplerBindings[0].Bindings;
    // The mirror panorama is bound with the palette sampler, not the repeating index sampler.
    EXPECT_EQ(samplers[0].texture, s.Renderer.TextureOf(s.Mirror));
    EXPECT_EQ(samplers[0].sampler, s.Renderer.PaletteSampler());
    EXPECT_EQ(samplers[1].texture, s.Renderer.TextureOf(s.Palette));
    EXPECT_EQ(samplers[1].sampler, s.Renderer.PaletteSampler());
    std::vector<PanoramaUniforms> u = s.Pushed<PanoramaUniforms>(true);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].wrap_width, 64);
    EXPECT_EQ(u[0].horizon_row, 8);
    EXPECT_EQ(u[0].panorama_offset, 3);
    EXPECT_EQ(u[0].panorama_height, 16);
    EXPECT_EQ(u[0].top_colour, 7);
    EXPECT_EQ(u[0].bottom_colour, 9);
    EXPECT_EQ(u[0].row_shift, 2.5f);
    // Sampling::Linear is sent as 1.
    EXPECT_EQ(u[0].sampling, 1);
    EXPECT_EQ(u[0].camera_position, (Vector4{1, 2, 3, 1}));

    // Release forgets the panorama with the scene state.
    s.Renderer.Release(s.Renderer.Mark());
    EXPECT_FALSE(s.Renderer.Panorama.has_value());
}

TEST(RendererPasses, TheSkyIsOneTriangleWithTheCamerasDirectionsOrTheViewsOwn) {
    PassScene s;
    s.Renderer.Panorama = s.MakePanorama();
    // X2 makes the sky pipeline's key carry 2 samples.
    s.Renderer.AntiAliasing = AntiAliasing::X2;
    View view;
    view.Position = {5, 6, 7};
    view.ClipToDirection = Matrix4x4::CreateScale(2);
    s.Present(view);
    ASSERT_EQ(s.Gpu.DrawRecords.size(), 1u);
    const NullGpu::Draw& sky = s.Gpu.DrawRecords[0];
    EXPECT_EQ(sky.Pipeline, NullGpu::Id(s.SkyPipeline(2)));
    EXPECT_EQ((std::array<std::uint32_t, 4>{sky.Vertices, sky.Instances, sky.FirstVertex, sky.FirstInstance}),
              (std::array<std::uint32_t, 4>{3, 1, 0, 0}));
    // Screen geometry needs no vertex buffer: three vertices, no mesh.
    EXPECT_TRUE(s.Gpu.VertexBufferBindings.empty());
    EXPECT_EQ(s.Renderer.DrawCalls(), 1);
    EXPECT_EQ(s.Renderer.Triangles(), 1);
    // Without a camera, the view's own ClipToDirection is pushed unchanged.
    EXPECT_EQ(s.Pushed<Matrix4x4>(false), std::vector<Matrix4x4>{view.ClipToDirection});
    // At the far end of the depth range, over the whole target: the depth test leaves it only
    // where nothing opaque was drawn.
    ASSERT_FALSE(s.Gpu.Viewports.empty());
    const SDL_GPUViewport& far = s.Gpu.Viewports.back();
    EXPECT_EQ((std::array<float, 6>{far.x, far.y, far.w, far.h, far.min_depth, far.max_depth}),
              (std::array<float, 6>{0, 0, static_cast<float>(s.Renderer.RenderWidth()),
                                    static_cast<float>(s.Renderer.RenderHeight()), 1, 1}));
    const auto& samplers = s.Gpu.SamplerBindings[0].Bindings;
    EXPECT_EQ(samplers[0].texture, s.Renderer.TextureOf(s.Sky));
    std::vector<PanoramaUniforms> u = s.Pushed<PanoramaUniforms>(true);
    ASSERT_EQ(u.size(), 1u);
    // A sky has no row shift; only mirrors set one.
    EXPECT_EQ(u[0].row_shift, 0);
    EXPECT_EQ(u[0].camera_position, (Vector4{5, 6, 7, 1}));

    // With a camera, the pushed matrix is built from its forward, up and projection instead.
    view.HasCamera = true;
    view.Camera.Forward = {0, 1, 0};
    view.Camera.Up = {0, 0, 1};
    view.Camera.Projection = Matrix4x4::CreatePerspectiveFieldOfView(1.2f, 1.5f, 0.5f, 100);
    s.Present(view);
    EXPECT_EQ(s.Pushed<Matrix4x4>(false), std::vector<Matrix4x4>{view.Camera.SkyDirections()});
}

TEST(ViewCamera, SkyDirectionsTurnClipPointsBackIntoTheDirectionsProjectedThere) {
    ViewCamera camera;
    camera.Forward = {0, 1, 0};
    camera.Up = {0, 0, 1};
    camera.Projection = Matrix4x4::CreatePerspectiveFieldOfView(1.0f, 4.0f / 3.0f, 1, 100);
    Matrix4x4 m = camera.SkyDirections();
    // For a forward of +Y, the third row is that direction. The fourth row carries no translation,
    // because directions don't depend on the eye.
    EXPECT_EQ((std::array<float, 4>{m.M31, m.M32, m.M33, m.M34}), (std::array<float, 4>{0, 1, 0, 0}));
    EXPECT_EQ((std::array<float, 4>{m.M41, m.M42, m.M43, m.M44}), (std::array<float, 4>{0, 0, 0, 1}));
    // Zero in the last column keeps w at 1 for every clip point, which the loop below checks.
    EXPECT_EQ(m.M14, 0);
    EXPECT_EQ(m.M24, 0);

    // An oblique camera with an off-centre projection: the direction under each clip point,
    // seen through the camera, projects back onto that point.
    camera.Forward = {2, 1, -0.5f};
    camera.Up = {0.1f, 0, 1};
    camera.Projection = Matrix4x4::CreatePerspectiveOffCenter(-0.3f, 0.5f, -0.2f, 0.4f, 0.5f, 100);
    m = camera.SkyDirections();
    const Vector3 eye{3, -4, 5};
    const Vector3 f = Vector3::Normalize(camera.Forward);
    const Vector3 up = Vector3::Cross(Vector3::Cross(f, camera.Up), f);
    const Matrix4x4 viewProjection = Matrix4x4::CreateLookAt(eye, eye + f, up) * camera.Projection;
    // Each clip point goes through the matrix to a direction. A point 10 units from the eye along
    // that direction must project back to the same clip x and y.
    for (Vector2 clip : {Vector2{0, 0}, Vector2{0.5f, -0.25f}, Vector2{-0.9f, 0.8f}, Vector2{1, 1}}) {
        Vector4 d = Transform(Vector4{clip.X, clip.Y, 1, 1}, m);
        EXPECT_EQ(d.W, 1);
        Vector4 p = Transform4(eye + Vector3{d.X, d.Y, d.Z} * 10, viewProjection);
        EXPECT_NEAR(p.X / p.W, clip.X, 1e-4f);
        EXPECT_NEAR(p.Y / p.W, clip.Y, 1e-4f);
        EXPECT_GT(p.W, 0); // in front of the camera
    }
}

TEST(Panorama, IsARecordComparedAndHashedByValue) {
    Render::Panorama a;
    a.Sky = 3;
    a.MirrorSky = 3;
    a.Palette = 4;
    a.WrapWidth = 256;
    // Positive and negative zero, and a NaN in both copies, still compare equal and hash alike.
    a.HorizonRow = 0.0f;
    a.Offset = NAN;
    a.Height = 100;
    a.TopColour = 1;
    a.BottomColour = 2;
    Render::Panorama b = a;
    b.HorizonRow = -0.0f;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    // The sampling field takes part in equality, and the default is not Linear.
    b.Sampling = Sampling::Linear;
    EXPECT_NE(a, b);
    EXPECT_EQ(b.ToString(), "Panorama { Sky = 3, MirrorSky = 3, Palette = 4, WrapWidth = 256, HorizonRow = -0, "
                            "Offset = NaN, Height = 100, TopColour = 1, BottomColour = 2, Sampling = Linear }");
}

TEST(RendererPasses, OnDirect3D12The497thDrawOfACommandBufferGoesOnInANewOne) {
    for (bool swapchain : {false, true}) {
        SCOPED_TRACE(swapchain);
        PassScene s([](NullGpu& g) { g.AutoDriver = "direct3d12"; });
        // HeapBound is true on this driver; the Vulkan test shows it false there.
        ASSERT_TRUE(s.Renderer.HeapBound());
        if (swapchain) s.Renderer.HiddenFrames = HiddenFrames::Swapchain;
        s.Renderer.BeginInset(View{}, {10, 10, 100, 100}, InsetContent::Own, InsetLayer::Under);
        // The inset gets 500 draws and the scene 20, so the frame crosses the limit inside the
        // inset.
        for (int i = 0; i < 500; ++i) s.Renderer.Queue().push_back(s.Command(i, Pass::Solid));
        s.Renderer.EndInset();
        for (int i = 0; i < 20; ++i) s.Renderer.Queue().push_back(s.Command(i, Pass::Solid));
        s.Present();

        // The scene's 20 draws, then 476 of the inset; the 497th starts a new command buffer and
        // a pass that loads colour and depth and clips to the inset again.
        ASSERT_EQ(s.Gpu.RenderPasses.size(), 4u); // scene, inset, inset continued, canvas
        const NullGpu::RenderPass& inset = s.Gpu.RenderPasses[1];
        const NullGpu::RenderPass& continued = s.Gpu.RenderPasses[2];
        // Depth is stored in both passes so that a continuation can load it.
        EXPECT_EQ(s.Gpu.RenderPasses[0].Depth.store_op, SDL_GPU_STOREOP_STORE);
        EXPECT_EQ(inset.Depth.store_op, SDL_GPU_STOREOP_STORE);
        EXPECT_NE(continued.CommandBuffer, inset.CommandBuffer);
        EXPECT_EQ(continued.ColourTargets[0].texture, inset.ColourTargets[0].texture);
        EXPECT_EQ(continued.ColourTargets[0].load_op, SDL_GPU_LOADOP_LOAD);
        EXPECT_EQ(continued.Depth.texture, inset.Depth.texture);
        EXPECT_EQ(continued.Depth.load_op, SDL_GPU_LOADOP_LOAD);
        int inFirst = 0, inContinued = 0;
        for (const NullGpu::Draw& d : s.Gpu.DrawRecords) {
            inFirst += d.Pass == 1;
            inContinued += d.Pass == 2;
        }
        // The scene's 20 draws plus the inset's 476 make the 496 allowed in one command buffer.
        // The remaining 24 of the 500 go into the continuation.
        EXPECT_EQ(inFirst, 496 - 20);
        EXPECT_EQ(inContinued, 24);
        EXPECT_EQ(s.Renderer.DrawCalls(), 520);
        // The continued pass sets the inset's scissor again, since a new pass starts without it.
        ASSERT_EQ(s.Gpu.Scissors.size(), 2u);
        EXPECT_EQ(s.Gpu.Scissors[1].x, s.Gpu.Scissors[0].x);
        EXPECT_EQ(s.Gpu.Scissors[1].w, s.Gpu.Scissors[0].w);
        EXPECT_EQ(s.Gpu.RenderPasses[3].CommandBuffer, continued.CommandBuffer); // the canvas goes on there

        // Every command buffer of the frame was submitted, the one of the blit last.
        for (const NullGpu::RenderPass& p : s.Gpu.RenderPasses)
            EXPECT_NE(std::find(s.Gpu.Submitted.begin(), s.Gpu.Submitted.end(), p.CommandBuffer), s.Gpu.Submitted.end());
        // With Swapchain frames, a later command buffer holds the blit and is submitted after the
        // continued one.
        if (swapchain) {
            EXPECT_NE(s.Gpu.Submitted.back(), continued.CommandBuffer);
        } else {
            EXPECT_EQ(s.Gpu.Submitted.back(), continued.CommandBuffer);
        }

        // The count starts again with every frame.
        for (int i = 0; i < 496; ++i) s.Renderer.Queue().push_back(s.Command(0, Pass::Solid));
        s.Present();
        EXPECT_EQ(s.Gpu.RenderPasses.size(), 1u);
    }
}

TEST(RendererPasses, OpaqueAndShadowCastingDraws) {
    struct Case {
        Render::Pass In;
        Primitive Lines;
        Render::Shading Shaded;
        bool Opaque, Casts;
    };
    // Opaque means triangles in Solid, DoubleSided or Mirror. Casting a shadow also needs Lit
    // shading and a pass other than Mirror.
    const Case cases[] = {
        {Pass::Solid, Primitive::Triangles, Shading::Lit, true, true},
        {Pass::DoubleSided, Primitive::Triangles, Shading::Lit, true, true},
        {Pass::Mirror, Primitive::Triangles, Shading::Lit, true, false},
        {Pass::Solid, Primitive::Triangles, Shading::Original, true, false},
        {Pass::Solid, Primitive::Triangles, Shading::Sprite, true, false},
        {Pass::Solid, Primitive::Lines, Shading::Lit, false, false},
        {Pass::Blended, Primitive::Triangles, Shading::Lit, false, false},
        {Pass::OnTop, Primitive::Triangles, Shading::Lit, false, false},
        {Pass::Overlay, Primitive::Triangles, Shading::Lit, false, false},
    };
    for (const Case& c : cases) {
        DrawCommand command;
        command.Material.Pass = c.In;
        command.Material.Shading = c.Shaded;
        command.Primitive = c.Lines;
        EXPECT_EQ(Renderer::Opaque(command), c.Opaque) << command.ToString();
        EXPECT_EQ(Renderer::CastsShadow(command), c.Casts) << command.ToString();
    }
}

TEST(RendererPasses, OnVulkanAFrameIsNeverSplit) {
    PassScene s;
    ASSERT_FALSE(s.Renderer.HeapBound());
    // 1200 draws, well past the Direct3D 12 count, stay in a single pass here.
    for (int i = 0; i < 1200; ++i) s.Renderer.Queue().push_back(s.Command(0, Pass::Solid));
    s.Present();
    EXPECT_EQ(s.Gpu.RenderPasses.size(), 1u);
    EXPECT_EQ(s.Gpu.DrawRecords.size(), 1200u);
}

} // namespace
