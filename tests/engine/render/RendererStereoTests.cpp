// Stereo and gamma on NullGpu: the gamma pass only when gamma is not exactly 1, with its target
// made once and shown; the eye targets following the mode; a stereo frame drawing the scene once
// per eye from the eye's view and composing the two with the layout, swap and aspect of the mode;
// insets seen from each eye; the eye aspect the renderer reports.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/AtomicFile.h"
#include "engine/render/Lighting.h"
#include "engine/render/PointLights.h"
#include "engine/render/ShaderUniforms.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
using Qel::Tests::NullRenderer;

// A camera at `position` looking along +x (z up), 60 degrees high.
View CameraView(Vector3 position, float aspect) {
    View v;
    v.HasCamera = true;
    v.Position = position;
    v.Camera.Forward = {1, 0, 0};
    v.Camera.Up = {0, 0, 1};
    v.Camera.Near = 0.5f;
    v.Camera.Projection = Matrix4x4::CreatePerspectiveFieldOfView(60 * Pi / 180, aspect, 0.5f, 1000);
    v.ViewProjection =
        Matrix4x4::CreateLookAt(position, position + v.Camera.Forward, v.Camera.Up) * v.Camera.Projection;
    Matrix4x4::Invert(Matrix4x4::CreateLookAt({}, v.Camera.Forward, v.Camera.Up) * v.Camera.Projection,
                      v.ClipToDirection);
    return v;
}

void ExpectNear(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << "element " << i;
}

// A renderer drawing offscreen frames of 1280 x 720 with one mesh of 9 vertices, whose draws
// use vertices 3 to 8 (two triangles) so that they are told apart from canvas draws.
struct Frame {
    NullRenderer R;
    Render::Renderer& Renderer;
    NullGpu& Gpu;
    int Mesh = -1;

    Frame() : Renderer(*R.Renderer), Gpu(*R.Gpu) {
        Renderer.HiddenSize = {1280, 720};
        Mesh = Renderer.CreateMesh(std::vector<Vertex>(9));
    }
    DrawCommand Command() const {
        DrawCommand c;
        c.Mesh = Mesh;
        c.First = 3;
        c.Count = 6;
        c.Material.Pass = Pass::DoubleSided;
        return c;
    }
    void Present(const View& view = {}, const std::optional<std::filesystem::path>& screenshot = {}) {
        Gpu.DrawRecords.clear();
        Gpu.RenderPasses.clear();
        Gpu.UniformPushes.clear();
        Gpu.SamplerBindings.clear();
        Gpu.Downloads.clear();
        Renderer.Present(view, {0, 0, 0, 1}, screenshot);
    }
    SDL_GPUGraphicsPipeline* PostPipeline(const char* program) const {
        return Renderer.Pipeline({program, Pass::DoubleSided, Primitive::Triangles, Render::Renderer::Geometry::Post,
                                  1, Render::Renderer::Output::Colour, Blend::Alpha});
    }
    // The draws made with a pipeline.
    std::vector<NullGpu::Draw> DrawsWith(SDL_GPUGraphicsPipeline* pipeline) const {
        std::vector<NullGpu::Draw> out;
        for (const NullGpu::Draw& d : Gpu.DrawRecords)
            if (d.Pipeline == NullGpu::Id(pipeline)) out.push_back(d);
        return out;
    }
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
    const NullGpu::Texture& TextureOf(const SDL_GPUTexture* texture) const {
        return Gpu.Textures.at(NullGpu::Id(texture));
    }
    // A render target of the render size that a later pass samples.
    void ExpectSampledTarget(const SDL_GPUTexture* texture, std::uint32_t width, std::uint32_t height) const {
        ASSERT_NE(texture, nullptr);
        const NullGpu::Texture& t = TextureOf(texture);
        EXPECT_FALSE(t.Released);
        EXPECT_EQ(t.Info.format, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(t.Info.usage, SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
        EXPECT_EQ(t.Info.width, width);
        EXPECT_EQ(t.Info.height, height);
        EXPECT_EQ(t.Info.sample_count, SDL_GPU_SAMPLECOUNT_1);
        EXPECT_EQ(t.Info.num_levels, 1u);
    }
};

// A full-screen pass over a whole target whose old content does not matter.
void ExpectPostPass(const NullGpu::RenderPass& pass, const SDL_GPUTexture* target) {
    ASSERT_EQ(pass.ColourTargets.size(), 1u);
    EXPECT_EQ(pass.ColourTargets[0].texture, target);
    EXPECT_EQ(pass.ColourTargets[0].load_op, SDL_GPU_LOADOP_DONT_CARE);
    EXPECT_EQ(pass.ColourTargets[0].store_op, SDL_GPU_STOREOP_STORE);
    EXPECT_FALSE(pass.HasDepth);
}

TEST(RendererStereo, GammaPassRunsOnlyWhenGammaIsNotExactlyOneAndItsTargetIsShown) {
    NullRenderer r([](NullGpu& g) {
        g.SwapchainWidth = 1280;
        g.SwapchainHeight = 720;
    });
    Renderer& renderer = *r.Renderer;
    NullGpu& gpu = *r.Gpu;
    renderer.HiddenFrames = HiddenFrames::Swapchain;
    Qel::Tests::TempDir dir;
    const std::filesystem::path path = dir.Path() / "shot.bmp";
    auto present = [&](bool shot = false) {
        gpu.DrawRecords.clear();
        gpu.RenderPasses.clear();
        gpu.UniformPushes.clear();
        gpu.SamplerBindings.clear();
        gpu.Downloads.clear();
        renderer.Present(View{}, {0, 0, 0, 1}, shot ? std::optional(path) : std::nullopt);
    };
    SDL_GPUGraphicsPipeline* gammaPipeline = renderer.Pipeline(
        {"gamma", Pass::DoubleSided, Primitive::Triangles, Renderer::Geometry::Post, 1, Renderer::Output::Colour});

    // Gamma 1: the scene pass alone, and the frame texture is what is shown.
    present(true);
    ASSERT_EQ(gpu.RenderPasses.size(), 1u);
    SDL_GPUTexture* frame = gpu.RenderPasses[0].ColourTargets[0].texture;
    EXPECT_EQ(renderer.GradedTarget(), nullptr);
    EXPECT_EQ(renderer.DrawCalls(), 0);
    EXPECT_EQ(gpu.Blits.back().source.texture, frame);
    EXPECT_EQ(gpu.Downloads.back().texture, frame);

    // Gamma 1.2: one more pass from the frame texture into the graded target, which is shown.
    renderer.Gamma = 1.2f;
    const int made = gpu.CountOf("CreateTexture");
    present(true);
    SDL_GPUTexture* graded = renderer.GradedTarget();
    ASSERT_NE(graded, nullptr);
    EXPECT_EQ(gpu.CountOf("CreateTexture"), made + 1);
    const NullGpu::Texture& t = gpu.Textures.at(NullGpu::Id(graded));
    EXPECT_EQ(t.Info.format, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(t.Info.usage, SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
    EXPECT_EQ(t.Info.width, 1280u);
    EXPECT_EQ(t.Info.height, 720u);
    ASSERT_EQ(gpu.RenderPasses.size(), 2u);
    ExpectPostPass(gpu.RenderPasses[1], graded);
    ASSERT_EQ(gpu.DrawRecords.size(), 1u);
    EXPECT_EQ(gpu.DrawRecords[0].Pipeline, NullGpu::Id(gammaPipeline));
    EXPECT_EQ(gpu.DrawRecords[0].Vertices, 3u);
    EXPECT_EQ(gpu.DrawRecords[0].Pass, 1u);
    ASSERT_EQ(gpu.SamplerBindings.size(), 1u);
    ASSERT_EQ(gpu.SamplerBindings[0].Bindings.size(), 1u);
    EXPECT_EQ(gpu.SamplerBindings[0].FirstSlot, 0u);
    EXPECT_EQ(gpu.SamplerBindings[0].Bindings[0].texture, frame);
    EXPECT_EQ(gpu.SamplerBindings[0].Bindings[0].sampler, renderer.LinearSampler());
    // Besides the frame's light block, the one uniform block of the frame.
    std::vector<NullGpu::UniformPush> blocks;
    for (const NullGpu::UniformPush& p : gpu.UniformPushes)
        if (p.Bytes.size() != sizeof(PointLightsBlock)) blocks.push_back(p);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].Fragment);
    EXPECT_EQ(blocks[0].Slot, 0u);
    ASSERT_EQ(blocks[0].Bytes.size(), sizeof(GammaUniforms));
    GammaUniforms pushed;
    std::memcpy(&pushed, blocks[0].Bytes.data(), sizeof pushed);
    const float inverse = 1 / 1.2f;
    EXPECT_EQ(pushed.gamma, (Vector4{inverse, inverse, inverse, inverse}));
    EXPECT_EQ(renderer.DrawCalls(), 1);
    EXPECT_EQ(renderer.Triangles(), 1);
    EXPECT_EQ(gpu.Blits.back().source.texture, graded);
    EXPECT_EQ(gpu.Downloads.back().texture, graded);
    EXPECT_EQ(ReadAllBytes(path).size(), 54u + 1280 * 720 * 4);

    // The target is made once.
    present();
    EXPECT_EQ(renderer.GradedTarget(), graded);
    EXPECT_EQ(gpu.CountOf("CreateTexture"), made + 1);
    EXPECT_EQ(gpu.Blits.back().source.texture, graded);

    // Back at exactly 1: no pass, the frame texture is shown again, the target is kept.
    renderer.Gamma = 1;
    present();
    EXPECT_EQ(gpu.RenderPasses.size(), 1u);
    EXPECT_TRUE(gpu.DrawRecords.empty());
    EXPECT_EQ(gpu.Blits.back().source.texture, frame);
    EXPECT_EQ(renderer.GradedTarget(), graded);

    // A new render size releases it with the other size-bound targets.
    gpu.SwapchainWidth = 640;
    gpu.SwapchainHeight = 480;
    present();
    EXPECT_TRUE(gpu.Textures.at(NullGpu::Id(graded)).Released);
    EXPECT_EQ(renderer.GradedTarget(), nullptr);
    renderer.Gamma = 0.8f;
    present();
    ASSERT_NE(renderer.GradedTarget(), nullptr);
    EXPECT_EQ(gpu.Textures.at(NullGpu::Id(renderer.GradedTarget())).Info.width, 640u);
    renderer.Dispose();
    EXPECT_EQ(gpu.Live(), 0);
}

TEST(RendererStereo, EyeTargetsAreMadeWhenTheModeIsTurnedOnAndReleasedAtTheNextFrameWhenOff) {
    Frame f;
    f.Present();
    EXPECT_EQ(f.Renderer.EyeTargets()[0], nullptr);
    EXPECT_EQ(f.Renderer.EyeTargets()[1], nullptr);

    // Made by the next frame at the render size, then kept from frame to frame and mode to mode.
    f.Renderer.Stereo = Stereo::Sbs;
    EXPECT_EQ(f.Renderer.EyeTargets()[0], nullptr);
    f.Present();
    const std::array<SDL_GPUTexture*, 2> eyes = f.Renderer.EyeTargets();
    f.ExpectSampledTarget(eyes[0], 1280, 720);
    f.ExpectSampledTarget(eyes[1], 1280, 720);
    EXPECT_NE(eyes[0], eyes[1]);
    const int made = f.Gpu.CountOf("CreateTexture");
    f.Present();
    f.Renderer.Stereo = Stereo::Vr;
    f.Present();
    EXPECT_EQ(f.Renderer.EyeTargets(), eyes);
    EXPECT_EQ(f.Gpu.CountOf("CreateTexture"), made);

    // Turned off: still there until the next frame releases them.
    f.Renderer.Stereo = Stereo::Off;
    EXPECT_EQ(f.Renderer.EyeTargets(), eyes);
    f.Present();
    EXPECT_EQ(f.Renderer.EyeTargets()[0], nullptr);
    EXPECT_EQ(f.Renderer.EyeTargets()[1], nullptr);
    EXPECT_TRUE(f.TextureOf(eyes[0]).Released);
    EXPECT_TRUE(f.TextureOf(eyes[1]).Released);
    ASSERT_EQ(f.Gpu.RenderPasses.size(), 1u); // a mono frame

    // On again; with anti-aliasing the eyes stay single-sampled (the scene resolves into them),
    // and a new render size remakes them at that size.
    f.Renderer.Stereo = Stereo::Tab;
    f.Renderer.AntiAliasing = AntiAliasing::X4;
    f.Present();
    const std::array<SDL_GPUTexture*, 2> again = f.Renderer.EyeTargets();
    f.ExpectSampledTarget(again[0], 1280, 720);
    f.ExpectSampledTarget(again[1], 1280, 720);
    EXPECT_EQ(f.Gpu.RenderPasses[0].ColourTargets[0].resolve_texture, again[0]);
    EXPECT_EQ(f.Gpu.RenderPasses[1].ColourTargets[0].resolve_texture, again[1]);
    f.Renderer.HiddenSize = {300, 200};
    f.Present();
    EXPECT_TRUE(f.TextureOf(again[0]).Released);
    EXPECT_TRUE(f.TextureOf(again[1]).Released);
    f.ExpectSampledTarget(f.Renderer.EyeTargets()[0], 300, 200);
    f.ExpectSampledTarget(f.Renderer.EyeTargets()[1], 300, 200);
    f.Renderer.Dispose();
    EXPECT_EQ(f.Gpu.Live(), 0);
}

TEST(RendererStereo, AStereoFrameDrawsTheSceneOncePerEyeAndComposesThemWithTheMode) {
    struct Case {
        Stereo Mode;
        float Layout;
        float Swap;
        bool HalfAspect;
    };
    const Case cases[] = {
        {Stereo::Sbs, 0, 0, false},          {Stereo::SbsFull, 0, 0, true},    {Stereo::CrossView, 0, 1, true},
        {Stereo::Interlaced, 1, 0, false},   {Stereo::InterlacedReversed, 1, 1, false},
        {Stereo::Tab, 2, 0, false},          {Stereo::TabReversed, 2, 1, false}, {Stereo::Vr, 3, 0, true},
    };
    Frame f;
    f.Renderer.StereoSeparation = 0.5f;
    f.Renderer.StereoConvergence = 8;
    const View view = CameraView({1, 2, 3}, 16.0f / 9.0f);
    SDL_GPUGraphicsPipeline* stereoPipeline = f.PostPipeline("stereo");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        f.Renderer.Stereo = c.Mode;
        f.Present(); // makes the eye targets
        f.Renderer.Queue().push_back(f.Command());
        f.Renderer.DrawImage(0, 0, {1, 1}, {0, 0, 1, 1}, {0, 0, 10, 10}, {1, 1, 1, 1});
        f.Present(view);
        const std::array<SDL_GPUTexture*, 2> eyes = f.Renderer.EyeTargets();

        // The left eye's scene, the right eye's, then the composite into the frame texture.
        ASSERT_EQ(f.Gpu.RenderPasses.size(), 3u);
        EXPECT_EQ(f.Gpu.RenderPasses[0].ColourTargets[0].texture, eyes[0]);
        EXPECT_EQ(f.Gpu.RenderPasses[1].ColourTargets[0].texture, eyes[1]);
        for (int eye : {0, 1}) EXPECT_EQ(f.Gpu.RenderPasses[eye].ColourTargets[0].load_op, SDL_GPU_LOADOP_CLEAR);
        const SDL_GPUTexture* frame = f.Gpu.RenderPasses[2].ColourTargets[0].texture;
        EXPECT_NE(frame, eyes[0]);
        EXPECT_NE(frame, eyes[1]);
        ExpectPostPass(f.Gpu.RenderPasses[2], frame);

        // Each eye draws the mesh and the canvas; the composite is one full-screen triangle.
        std::vector<std::pair<std::uint32_t, std::size_t>> draws; // first vertex, pass
        for (const NullGpu::Draw& d : f.Gpu.DrawRecords) draws.emplace_back(d.FirstVertex, d.Pass);
        using D = std::pair<std::uint32_t, std::size_t>;
        EXPECT_EQ(draws, (std::vector<D>{{3, 0}, {0, 0}, {3, 1}, {0, 1}, {0, 2}}));
        ASSERT_EQ(f.DrawsWith(stereoPipeline).size(), 1u);
        EXPECT_EQ(f.DrawsWith(stereoPipeline)[0].Vertices, 3u);
        EXPECT_EQ(f.DrawsWith(stereoPipeline)[0].Pass, 2u);
        EXPECT_EQ(f.Renderer.DrawCalls(), 5);
        EXPECT_EQ(f.Renderer.Triangles(), 2 + 2 + 2 + 2 + 1);

        // The mesh from each eye's view; the canvas with its own matrix in both.
        const std::vector<Matrix4x4> matrices = f.Pushed<Matrix4x4>(false);
        ASSERT_EQ(matrices.size(), 4u);
        ExpectNear(matrices[0], view.Eye(-1, 0.5f, 8).ViewProjection);
        ExpectNear(matrices[2], view.Eye(+1, 0.5f, 8).ViewProjection);
        EXPECT_EQ(matrices[1], matrices[3]);

        // The composite reads the left eye in slot 0 and the right in slot 1, both linear.
        const NullGpu::SamplerBinding& samplers = f.Gpu.SamplerBindings.back();
        ASSERT_EQ(samplers.Bindings.size(), 2u);
        EXPECT_EQ(samplers.FirstSlot, 0u);
        EXPECT_EQ(samplers.Bindings[0].texture, eyes[0]);
        EXPECT_EQ(samplers.Bindings[1].texture, eyes[1]);
        EXPECT_EQ(samplers.Bindings[0].sampler, f.Renderer.LinearSampler());
        EXPECT_EQ(samplers.Bindings[1].sampler, f.Renderer.LinearSampler());
        const std::vector<StereoUniforms> modes = f.Pushed<StereoUniforms>(true);
        ASSERT_EQ(modes.size(), 1u);
        const float aspect = c.HalfAspect ? 1280.0f / 720 / 2 : 1280.0f / 720;
        EXPECT_EQ(modes[0].mode.X, c.Layout);
        EXPECT_EQ(modes[0].mode.Y, c.Swap);
        EXPECT_FLOAT_EQ(modes[0].mode.Z, aspect);
        EXPECT_EQ(modes[0].mode.W, 0);
        EXPECT_EQ(f.Renderer.CurrentEye(), 0);
    }

    // Gamma then grades the composed frame.
    f.Renderer.Gamma = 2;
    f.Present(view);
    ASSERT_EQ(f.Gpu.RenderPasses.size(), 4u);
    ExpectPostPass(f.Gpu.RenderPasses[3], f.Renderer.GradedTarget());
    ASSERT_EQ(f.Gpu.SamplerBindings.back().Bindings.size(), 1u);
    EXPECT_EQ(f.Gpu.SamplerBindings.back().Bindings[0].texture, f.Gpu.RenderPasses[2].ColourTargets[0].texture);
}

TEST(RendererStereo, TheEnhancedLookIsDrawnOncePerEyeToo) {
    Frame f;
    Render::Lighting lighting;
    lighting.SunDirection = {0, 3, -4};
    lighting.Exposure = 1;
    f.Renderer.Lighting = lighting;
    f.Renderer.Stereo = Stereo::Tab;
    const View view = CameraView({1, 2, 3}, 16.0f / 9.0f);
    f.Present(view);
    f.Present(view);
    const std::array<SDL_GPUTexture*, 2> eyes = f.Renderer.EyeTargets();
    SDL_GPUGraphicsPipeline* post = f.PostPipeline("post");
    SDL_GPUGraphicsPipeline* stereo = f.PostPipeline("stereo");
    // The post pass ends each eye's scene in that eye's target; the composite follows both.
    std::vector<const SDL_GPUTexture*> targets;
    for (const NullGpu::Draw& d : f.Gpu.DrawRecords)
        if (d.Pipeline == NullGpu::Id(post) || d.Pipeline == NullGpu::Id(stereo))
            targets.push_back(f.Gpu.RenderPasses[d.Pass].ColourTargets[0].texture);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], eyes[0]);
    EXPECT_EQ(targets[1], eyes[1]);
    EXPECT_NE(targets[2], eyes[0]);
    EXPECT_NE(targets[2], eyes[1]);
    EXPECT_EQ(f.DrawsWith(stereo).size(), 1u);
    // Each eye's post block is built from that eye's directions.
    std::vector<PostUniforms> blocks = f.Pushed<PostUniforms>(true);
    ASSERT_GE(blocks.size(), 2u);
    ExpectNear(blocks.front().clip_to_view, view.Eye(-1, 0.25f, 10).ClipToDirection);
    ExpectNear(blocks.back().clip_to_view, view.Eye(+1, 0.25f, 10).ClipToDirection);
}

TEST(RendererStereo, InsetsAreSeenFromEachEye) {
    Frame f;
    const View main = CameraView({0, 0, 0}, 16.0f / 9.0f);
    const View insetView = CameraView({50, -20, 4}, 1.5f);
    auto queueInset = [&] {
        f.Renderer.BeginInset(insetView, {10, 10, 120, 80}, Renderer::InsetContent::Own, Renderer::InsetLayer::Over);
        f.Renderer.Queue().push_back(f.Command());
        f.Renderer.EndInset();
    };

    // Mono: the inset's own view.
    queueInset();
    f.Present(main);
    std::vector<Matrix4x4> matrices = f.Pushed<Matrix4x4>(false);
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices[0], insetView.ViewProjection);

    // Stereo: once in each eye, from that eye of the inset's view.
    f.Renderer.Stereo = Stereo::InterlacedReversed;
    f.Present(main);
    queueInset();
    f.Present(main);
    matrices = f.Pushed<Matrix4x4>(false);
    ASSERT_EQ(matrices.size(), 2u);
    ExpectNear(matrices[0], insetView.Eye(-1, 0.25f, 10).ViewProjection);
    ExpectNear(matrices[1], insetView.Eye(+1, 0.25f, 10).ViewProjection);
    // Per eye: the scene, the canvas and the inset; then the composite.
    ASSERT_EQ(f.Gpu.RenderPasses.size(), 7u);
    const std::array<SDL_GPUTexture*, 2> eyes = f.Renderer.EyeTargets();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Gpu.RenderPasses[i].ColourTargets[0].texture, eyes[0]) << i;
        EXPECT_EQ(f.Gpu.RenderPasses[3 + i].ColourTargets[0].texture, eyes[1]) << i;
    }
    EXPECT_EQ(f.Gpu.DrawRecords[0].Pass, 2u);
    EXPECT_EQ(f.Gpu.DrawRecords[1].Pass, 5u);
}

TEST(RendererStereo, AspectRatioIsTheAspectOfOneEye) {
    Frame f;
    // Before the first frame: the aspect of the offscreen frame to come (16:9 here).
    EXPECT_FLOAT_EQ(f.Renderer.AspectRatio(), 16.0f / 9.0f);
    f.Renderer.Stereo = Stereo::SbsFull;
    EXPECT_FLOAT_EQ(f.Renderer.AspectRatio(), 8.0f / 9.0f);
    f.Renderer.HiddenSize = {1920, 1080};
    f.Present();
    const std::pair<Stereo, float> cases[] = {
        {Stereo::Off, 16.0f / 9},        {Stereo::Sbs, 16.0f / 9},         {Stereo::SbsFull, 8.0f / 9},
        {Stereo::CrossView, 8.0f / 9},   {Stereo::Interlaced, 16.0f / 9},  {Stereo::InterlacedReversed, 16.0f / 9},
        {Stereo::Tab, 16.0f / 9},        {Stereo::TabReversed, 16.0f / 9}, {Stereo::Vr, 8.0f / 9},
    };
    for (const auto& [mode, aspect] : cases) {
        f.Renderer.Stereo = mode;
        EXPECT_FLOAT_EQ(f.Renderer.AspectRatio(), aspect) << static_cast<int>(mode);
    }
    // The canvas is as wide as one eye's share: 360 x 8/9 units for the full side by side.
    f.Renderer.Stereo = Stereo::SbsFull;
    EXPECT_FLOAT_EQ(f.Renderer.CanvasSafeArea().Width, 320);
}

} // namespace
