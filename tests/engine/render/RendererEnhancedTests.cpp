// The enhanced look on NullGpu: the order of its passes with and without shadows, the lit pass
// with anti-aliasing, its targets through quality and size changes, the lit draw's uniforms and
// samplers with and without a lighting, and the frame's point-light block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/render/DepthPull.h"
#include "engine/render/ShaderUniforms.h"
#include "engine/render/SunShadow.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
using Qel::Tests::NullRenderer;

Render::Lighting SomeLighting(Shadows shadows) {
    Render::Lighting l;
    l.SunDirection = {0, 3, -4};
    l.Sun = {1.5f, 1.25f, 1};
    l.Sky = {0.25f, 0.5f, 0.75f};
    l.Ground = {0.125f, 0.0625f, 0.5f};
    l.Exposure = 1.75f;
    l.Shadows = shadows;
    l.ShadowDistance = 300;
    l.Glow = 0.375f;
    l.HazeColour = {0.5f, 0.25f, 0.125f, 0.9f};
    l.HazeDensity = 0.002f;
    return l;
}

// A renderer drawing offscreen frames, with one mesh of 3,000 vertices (handle 2), a 2 x 2
// index texture and a palette.
struct Scene {
    NullRenderer R;
    Render::Renderer& Renderer;
    NullGpu& Gpu;
    int Mesh = -1, Index = -1, Palette = -1;

    explicit Scene(const std::function<void(NullGpu&)>& setup = {}, Resolution size = {320, 200})
        : R(setup), Renderer(*R.Renderer), Gpu(*R.Gpu) {
        Renderer.HiddenSize = size;
        std::vector<Vertex> vertices(3000);
        Mesh = Renderer.CreateMesh(vertices);
        const std::uint8_t indices[4] = {0, 1, 2, 3};
        Index = Renderer.CreateIndexTexture(2, 2, indices);
        std::vector<std::uint8_t> palette(1024, 255);
        Palette = Renderer.CreatePaletteTexture(palette);
    }

    // A draw of the mesh told apart by its first vertex.
    DrawCommand Command(int first, Pass pass, Shading shading = Shading::Lit,
                        Primitive primitive = Primitive::Triangles) const {
        DrawCommand c;
        c.Mesh = Mesh;
        c.First = first;
        c.Count = primitive == Primitive::Lines ? 2 : 3;
        c.Material.Pass = pass;
        c.Material.Shading = shading;
        c.Primitive = primitive;
        return c;
    }
    void Present(const View& view = {}) {
        Gpu.Calls.clear();
        Gpu.DrawRecords.clear();
        Gpu.RenderPasses.clear();
        Gpu.UniformPushes.clear();
        Gpu.SamplerBindings.clear();
        Renderer.Present(view, {0.25f, 0.5f, 0.75f, 1});
    }
    const SDL_GPUTextureCreateInfo& Info(const SDL_GPUTexture* texture) const {
        return Gpu.Textures.at(NullGpu::Id(texture)).Info;
    }
    bool Released(const SDL_GPUTexture* texture) const { return Gpu.Textures.at(NullGpu::Id(texture)).Released; }
    // The first vertex of each mesh draw of one render pass.
    std::vector<int> DrawsOf(std::size_t pass) const {
        std::vector<int> out;
        for (const NullGpu::Draw& d : Gpu.DrawRecords)
            if (d.Pass == pass) out.push_back(int(d.FirstVertex));
        return out;
    }
    template <class T> std::vector<T> Pushed(bool fragment, std::uint32_t slot) const {
        std::vector<T> out;
        for (const NullGpu::UniformPush& p : Gpu.UniformPushes)
            if (p.Fragment == fragment && p.Slot == slot && p.Bytes.size() == sizeof(T)) {
                T v;
                std::memcpy(&v, p.Bytes.data(), sizeof v);
                out.push_back(v);
            }
        return out;
    }
    std::vector<NullGpu::UniformPush> LightPushes() const {
        std::vector<NullGpu::UniformPush> out;
        for (const NullGpu::UniformPush& p : Gpu.UniformPushes)
            if (p.Fragment && p.Slot == 1) out.push_back(p);
        return out;
    }
    // The sampler bindings of the lit program's draws (four at once).
    std::vector<NullGpu::SamplerBinding> LitSamplers() const {
        std::vector<NullGpu::SamplerBinding> out;
        for (const NullGpu::SamplerBinding& b : Gpu.SamplerBindings)
            if (b.Bindings.size() == 4) out.push_back(b);
        return out;
    }
    SDL_GPUGraphicsPipeline* PipelineOf(const char* program, Pass pass, int samples, Render::Renderer::Output output,
                                        Render::Renderer::Geometry geometry = Render::Renderer::Geometry::Mesh) const {
        return Renderer.Pipeline({program, pass, Primitive::Triangles, geometry, samples, output, Blend::Alpha});
    }
};

View SomeView() {
    View v;
    v.Position = {100, -50, 20};
    v.ViewProjection = Matrix4x4::CreateScale(0.5f, 0.25f, 0.125f) * Matrix4x4::CreateTranslation(0.1f, 0.2f, 0.3f);
    v.ClipToDirection = Matrix4x4::CreateScale(2, 4, 1) * Matrix4x4::CreateTranslation(1, 0, 0);
    return v;
}

// Queues a draw of every kind the depth passes tell apart.
void QueueMixed(Scene& s) {
    auto& q = s.Renderer.Queue();
    q.push_back(s.Command(0, Pass::Solid));                                          // casts, opaque
    q.push_back(s.Command(3, Pass::DoubleSided));                                    // casts, opaque
    q.push_back(s.Command(6, Pass::Mirror));                                         // opaque
    q.push_back(s.Command(9, Pass::Solid, Shading::Original));                       // opaque
    q.push_back(s.Command(12, Pass::Solid, Shading::Sprite));                        // opaque
    q.push_back(s.Command(15, Pass::Blended));                                       // neither
    q.push_back(s.Command(18, Pass::Solid, Shading::Lit, Primitive::Lines));         // neither
    q.push_back(s.Command(21, Pass::OnTop));                                         // neither
    q.push_back(s.Command(24, Pass::Overlay, Shading::Original));                    // the canvas
}

TEST(RendererEnhanced, PassesRunInOrderWithAShadowPassOnlyWhenTheSunCastsShadows) {
    for (Shadows shadows : {Shadows::On, Shadows::Off}) {
        SCOPED_TRACE(ToString(shadows));
        Scene s;
        s.Renderer.Lighting = SomeLighting(shadows);
        QueueMixed(s);
        const View view = SomeView();
        s.Present(view);
        Render::Renderer& r = s.Renderer;
        ASSERT_NE(r.ShadowMap(), nullptr); // made on the first enhanced frame either way
        ASSERT_NE(r.LitColour(), nullptr);

        const bool on = shadows == Shadows::On;
        const std::size_t first = on ? 1 : 0; // the depth prepass, in two parts
        ASSERT_EQ(s.Gpu.RenderPasses.size(), first + 6);
        const auto& passes = s.Gpu.RenderPasses;
        if (on) {
            EXPECT_TRUE(passes[0].ColourTargets.empty());
            EXPECT_EQ(passes[0].Depth.texture, r.ShadowMap());
            EXPECT_EQ(passes[0].Depth.load_op, SDL_GPU_LOADOP_CLEAR);
            EXPECT_EQ(passes[0].Depth.store_op, SDL_GPU_STOREOP_STORE);
            EXPECT_EQ(passes[0].Depth.clear_depth, 1.0f);
            EXPECT_EQ(s.DrawsOf(0), (std::vector<int>{0, 3}));
        }
        // Depth prepass: every opaque triangle draw, those the lit pass fills first, each part
        // in queue order.
        for (std::size_t part : {first, first + 1}) {
            EXPECT_TRUE(passes[part].ColourTargets.empty());
            EXPECT_EQ(passes[part].Depth.texture, r.LitDepth());
            EXPECT_EQ(passes[part].Depth.store_op, SDL_GPU_STOREOP_STORE);
        }
        EXPECT_EQ(s.DrawsOf(first), (std::vector<int>{0, 3, 12}));
        EXPECT_EQ(s.DrawsOf(first + 1), (std::vector<int>{6, 9}));
        // Lit pass into the lit colour, cleared to the clear colour, in pass order, no overlay.
        const auto& lit = passes[first + 2];
        ASSERT_EQ(lit.ColourTargets.size(), 1u);
        EXPECT_EQ(lit.ColourTargets[0].texture, r.LitColour());
        EXPECT_EQ(lit.ColourTargets[0].load_op, SDL_GPU_LOADOP_CLEAR);
        EXPECT_EQ(lit.ColourTargets[0].clear_color.g, 0.5f);
        EXPECT_NE(lit.Depth.texture, r.LitDepth());
        EXPECT_EQ(s.Info(lit.Depth.texture).format, r.SceneDepthFormat());
        // A mirror without a panorama draws nothing.
        EXPECT_EQ(s.DrawsOf(first + 2), (std::vector<int>{0, 9, 12, 18, 3, 15, 21}));
        // Occlusion, then post into the frame's output, then the canvas over it.
        const auto& occlusion = passes[first + 3];
        const auto& post = passes[first + 4];
        const auto& canvas = passes[first + 5];
        EXPECT_EQ(occlusion.ColourTargets[0].texture, r.OcclusionTarget());
        EXPECT_FALSE(occlusion.HasDepth);
        EXPECT_EQ(occlusion.ColourTargets[0].load_op, SDL_GPU_LOADOP_DONT_CARE);
        EXPECT_FALSE(post.HasDepth);
        EXPECT_EQ(post.ColourTargets[0].texture, canvas.ColourTargets[0].texture);
        EXPECT_EQ(canvas.ColourTargets[0].load_op, SDL_GPU_LOADOP_LOAD);
        EXPECT_EQ(s.DrawsOf(first + 3), std::vector<int>{0});
        EXPECT_EQ(s.DrawsOf(first + 4), std::vector<int>{0});
        EXPECT_EQ(s.DrawsOf(first + 5), std::vector<int>{24});
        // The mip levels are made between the lit pass and the occlusion pass.
        std::vector<std::string> order;
        for (const std::string& c : s.Gpu.Calls)
            if (c == "BeginRenderPass" || c == "GenerateMipmaps") order.push_back(c);
        EXPECT_EQ(order[first + 3], "GenerateMipmaps");
        EXPECT_EQ(s.Gpu.CountOf("GenerateMipmaps"), 1);

        // The programs of the depth passes, and the two screen passes with their samplers.
        const std::uint64_t shadowSolid = NullGpu::Id(s.PipelineOf("depth", Pass::Solid, 1, Renderer::Output::Shadow));
        const std::uint64_t depthDouble =
            NullGpu::Id(s.PipelineOf("depth", Pass::DoubleSided, 1, Renderer::Output::Depth));
        const std::uint64_t occlusionPipeline = NullGpu::Id(
            s.PipelineOf("occlusion", Pass::DoubleSided, 1, Renderer::Output::Colour, Renderer::Geometry::Post));
        std::size_t i = 0;
        if (on) {
            EXPECT_EQ(s.Gpu.DrawRecords[0].Pipeline, shadowSolid);
            i = 2;
        }
        EXPECT_EQ(s.Gpu.DrawRecords[i + 1].Pipeline, depthDouble); // DoubleSided
        EXPECT_EQ(s.Gpu.DrawRecords[i + 3].Pipeline, depthDouble); // Mirror
        const NullGpu::Draw& occlusionDraw = s.Gpu.DrawRecords[i + 5 + 7];
        EXPECT_EQ(occlusionDraw.Pipeline, occlusionPipeline);
        EXPECT_EQ(occlusionDraw.Vertices, 3u);
        // Draws: shadow casters, the prepass, the lit pass, two screen passes and the canvas.
        EXPECT_EQ(r.DrawCalls(), (on ? 2 : 0) + 5 + 7 + 2 + 1);

        // A lit triangle sees the sun's shadow matrix and the shadow map only with shadows on.
        const auto uniforms = s.Pushed<LitUniforms>(true, 0);
        ASSERT_FALSE(uniforms.empty());
        const LitUniforms& u = uniforms[0]; // the first lit-pass draw: mode 1
        EXPECT_EQ(u.mode, 1);
        const auto samplers = s.LitSamplers();
        ASSERT_FALSE(samplers.empty());
        if (on) {
            EXPECT_EQ(u.shadow.W, 1.0f);
            EXPECT_EQ(u.sun_matrix, SunShadow::Matrix({0, 3, -4}, view.Position, 300, 2048));
            EXPECT_EQ(samplers[0].Bindings[2].texture, r.ShadowMap());
        } else {
            EXPECT_EQ(u.shadow.W, 0.0f);
            EXPECT_TRUE(u.sun_matrix.IsIdentity());
            EXPECT_EQ(samplers[0].Bindings[2].texture, r.TextureOf(0));
        }
        EXPECT_FALSE(r.SunMatrix().has_value()); // cleared at the end of the frame
    }
}

TEST(RendererEnhanced, ShadowAndPrepassDrawsUseTheirMatricesAndCutOutTransparentTexels) {
    Scene s;
    s.Renderer.Lighting = SomeLighting(Shadows::On);
    DrawCommand textured = s.Command(0, Pass::Solid);
    textured.Material.Texture = s.Index;
    textured.Material.Palette = s.Palette;
    textured.Material.FrameCount = 2;
    textured.Frame = 1;
    textured.Material.DepthLayer = 40; // the depth passes draw without the pull
    textured.World = Matrix4x4::CreateTranslation(5, 6, 7);
    DrawCommand mirror = s.Command(3, Pass::Mirror, Shading::Original);
    mirror.Material.Texture = s.Index;
    mirror.Material.Palette = s.Palette;
    s.Renderer.Queue() = {textured, mirror};
    const View view = SomeView();
    s.Present(view);

    const Matrix4x4 sun = SunShadow::Matrix({0, 3, -4}, view.Position, 300, 2048);
    const auto transforms = s.Pushed<Matrix4x4>(false, 0);
    ASSERT_GE(transforms.size(), 3u);
    EXPECT_EQ(transforms[0], textured.World * sun);
    EXPECT_EQ(transforms[1], textured.World * view.ViewProjection);
    EXPECT_EQ(transforms[2], mirror.World * view.ViewProjection);
    const auto depthUniforms = s.Pushed<PaletteUniforms>(true, 0);
    ASSERT_GE(depthUniforms.size(), 3u);
    EXPECT_EQ(depthUniforms[1].textured, 1);
    EXPECT_EQ(depthUniforms[1].frame_count, 2);
    EXPECT_EQ(depthUniforms[1].frame, 1);
    EXPECT_EQ(depthUniforms[1].colour, (Vector4{0, 0, 0, 0}));
    EXPECT_EQ(depthUniforms[2].textured, 0); // a mirror writes depth everywhere
    ASSERT_GE(s.Gpu.SamplerBindings.size(), 3u);
    EXPECT_EQ(s.Gpu.SamplerBindings[1].Bindings[0].texture, s.Renderer.TextureOf(s.Index));
    EXPECT_EQ(s.Gpu.SamplerBindings[1].Bindings[0].sampler, s.Renderer.IndexSampler());
    EXPECT_EQ(s.Gpu.SamplerBindings[2].Bindings[0].texture, s.Renderer.TextureOf(0));
}

// The prepass draws first what the lit pass is certain to cover, copies that depth to the
// scene depth target and draws the other opaque draws after; the lit pass then starts from the
// copy instead of clearing. A colour texture with a transparent texel, a depth pull, another
// program, a mirror or a missing colour texture keep a draw out of the first part.
TEST(RendererEnhanced, TheLitPassStartsFromTheDepthOfTheDrawsItIsCertainToCover) {
    Scene s;
    s.Renderer.Lighting = SomeLighting(Shadows::Off);
    const std::uint8_t solid[4] = {1, 2, 3, 4};
    const int opaque = s.Renderer.CreateIndexTexture(2, 2, solid);
    auto textured = [&](int first, int texture) {
        DrawCommand c = s.Command(first, Pass::Solid);
        c.Material.Texture = texture;
        c.Material.Palette = s.Palette;
        return c;
    };
    DrawCommand pulled = s.Command(9, Pass::DoubleSided);
    pulled.Material.DepthLayer = 1;
    DrawCommand unexpanded = textured(21, opaque);
    unexpanded.Material.FrameCount = 3; // two rows do not divide into three frames: no colour texture
    const std::vector<DrawCommand> queue = {s.Command(0, Pass::Solid),
                                            textured(3, opaque),
                                            textured(6, s.Index),
                                            pulled,
                                            s.Command(12, Pass::Solid, Shading::Original),
                                            s.Command(15, Pass::Mirror),
                                            s.Command(18, Pass::DoubleSided, Shading::Sprite),
                                            unexpanded};
    s.Renderer.Queue() = queue;
    s.Present(SomeView());

    const std::vector<bool> fills = {true, true, false, false, false, false, true, false};
    for (std::size_t i = 0; i < queue.size(); ++i) EXPECT_EQ(s.Renderer.FillsDepth(queue[i]), fills[i]) << i;
    const auto& passes = s.Gpu.RenderPasses;
    ASSERT_GE(passes.size(), 3u);
    EXPECT_EQ(passes[0].Depth.texture, s.Renderer.LitDepth());
    EXPECT_EQ(passes[0].Depth.load_op, SDL_GPU_LOADOP_CLEAR);
    EXPECT_EQ(s.DrawsOf(0), (std::vector<int>{0, 3, 18}));
    EXPECT_EQ(passes[1].Depth.texture, s.Renderer.LitDepth());
    EXPECT_EQ(passes[1].Depth.load_op, SDL_GPU_LOADOP_LOAD);
    EXPECT_EQ(s.DrawsOf(1), (std::vector<int>{6, 9, 12, 15, 21}));
    EXPECT_EQ(passes[2].ColourTargets.at(0).texture, s.Renderer.LitColour());
    EXPECT_EQ(passes[2].Depth.load_op, SDL_GPU_LOADOP_LOAD);
    // The copy lies between the two parts of the prepass.
    std::vector<std::string> order;
    for (const std::string& c : s.Gpu.Calls)
        if (c == "BeginRenderPass" || c == "CopyTextureToTexture") order.push_back(c);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[1], "CopyTextureToTexture");
    EXPECT_EQ(s.Gpu.CountOf("CopyTextureToTexture"), 1);

    // A texel made transparent rebuilds the colour texture in place, which no longer fills depth.
    const std::uint8_t holed[4] = {1, 0, 3, 4};
    s.Renderer.UpdateTexture(opaque, 2, 2, holed);
    s.Renderer.Queue() = queue;
    s.Present(SomeView());
    EXPECT_FALSE(s.Renderer.FillsDepth(queue[1]));
    EXPECT_EQ(s.DrawsOf(0), (std::vector<int>{0, 18}));
}

// Whether the frame drew the shadow map.
bool DrewShadows(const Scene& s) {
    for (const NullGpu::RenderPass& p : s.Gpu.RenderPasses)
        if (p.Depth.texture == s.Renderer.ShadowMap() && p.ColourTargets.empty()) return true;
    return false;
}

TEST(RendererEnhanced, TheShadowMapIsDrawnAgainOnlyWhenWhatItHoldsCouldHaveChanged) {
    Scene s;
    s.Renderer.Lighting = SomeLighting(Shadows::On);
    const int dynamic = s.Renderer.CreateDynamicMesh(3);
    const std::vector<Vertex> triangle(3);
    s.Renderer.UpdateMesh(dynamic, triangle);
    DrawCommand textured = s.Command(0, Pass::Solid);
    textured.Material.Texture = s.Index;
    textured.Material.Palette = s.Palette;
    Vertex corner;
    // The frame's casters: a textured draw, a draw of the dynamic mesh and three streamed
    // vertices; and what a step between two frames changes.
    struct Step {
        const char* What;
        std::function<void()> Change;
        bool Drawn;
    };
    View view = SomeView();
    Render::Lighting lighting = *s.Renderer.Lighting; // Release forgets the renderer's
    const std::vector<std::uint8_t> indices = {0, 1, 2, 3};
    const Step steps[] = {
        {"the first frame", [] {}, true},
        {"nothing", [] {}, false},
        {"a caster's world matrix", [&] { textured.World = Matrix4x4::CreateTranslation(1, 0, 0); }, true},
        {"the same again", [] {}, false},
        {"a streamed vertex", [&] { corner.Position = {0, 0, 1}; }, true},
        {"a dynamic mesh's vertices", [&] { s.Renderer.UpdateMesh(dynamic, triangle); }, true},
        {"a caster's texture", [&] { s.Renderer.UpdateTexture(s.Index, 2, 2, indices); }, true},
        {"a caster's frame", [&] { textured.Frame = 1; }, true},
        {"the sun", [&] { lighting.SunDirection = {0, 4, -3}; }, true},
        {"the camera by less than a shadow texel", [&] { view.Position.X += 0.01f; }, false},
        {"the camera by many texels", [&] { view.Position.X += 50; }, true},
        {"a caster that is no longer lit", [&] { textured.Material.Shading = Shading::Sprite; }, true},
        {"a release of handles", [&] { s.Renderer.Release(s.Renderer.Mark()); }, true},
        {"nothing at the end", [] {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        step.Change();
        s.Renderer.Lighting = lighting;
        s.Renderer.Queue().push_back(textured);
        DrawCommand moving = s.Command(0, Pass::Solid);
        moving.Mesh = dynamic;
        s.Renderer.Queue().push_back(moving);
        const Renderer::StreamSpan span = s.Renderer.Stream(3);
        for (Vertex& v : span.Vertices) v = corner;
        DrawCommand streamed = s.Command(span.First, Pass::DoubleSided);
        streamed.Mesh = span.Mesh;
        s.Renderer.Queue().push_back(streamed);
        s.Present(view);
        EXPECT_EQ(DrewShadows(s), step.Drawn);
        // The lit triangles read the map either way (the streamed draw is the last of them).
        ASSERT_FALSE(s.LitSamplers().empty());
        EXPECT_EQ(s.LitSamplers().back().Bindings[2].texture, s.Renderer.ShadowMap());
    }
}

TEST(RendererEnhanced, WithAntiAliasingTheLitPassDepthHasTheColourTargetsSampleCount) {
    for (AntiAliasing aa : {AntiAliasing::X2, AntiAliasing::X4}) {
        SCOPED_TRACE(ToString(aa));
        Scene s;
        s.Renderer.AntiAliasing = aa;
        s.Renderer.Lighting = SomeLighting(Shadows::On);
        s.Renderer.Queue().push_back(s.Command(0, Pass::Solid));
        s.Present();
        const int samples = aa == AntiAliasing::X2 ? 2 : 4;
        ASSERT_EQ(s.Renderer.SceneSamples(), samples);
        const NullGpu::RenderPass& lit = s.Gpu.RenderPasses[2];
        ASSERT_EQ(lit.ColourTargets.size(), 1u);
        EXPECT_EQ(lit.ColourTargets[0].resolve_texture, s.Renderer.LitColour());
        EXPECT_EQ(lit.ColourTargets[0].store_op, SDL_GPU_STOREOP_RESOLVE_AND_STORE);
        const SDL_GPUSampleCount colour = s.Info(lit.ColourTargets[0].texture).sample_count;
        EXPECT_EQ(colour, Renderer::SampleCount(samples));
        EXPECT_EQ(s.Info(lit.Depth.texture).sample_count, colour);
        // The multisampled depth starts cleared: the prepass is one pass without a copy.
        EXPECT_EQ(lit.Depth.load_op, SDL_GPU_LOADOP_CLEAR);
        EXPECT_EQ(s.Gpu.CountOf("CopyTextureToTexture"), 0);
        // The lit pass's pipelines have the scene's samples; the depth passes and the canvas one.
        EXPECT_EQ(s.Gpu.DrawRecords[2].Pipeline,
                  NullGpu::Id(s.PipelineOf("enhanced", Pass::Solid, samples, Renderer::Output::Colour)));
        EXPECT_EQ(s.Gpu.DrawRecords[1].Pipeline,
                  NullGpu::Id(s.PipelineOf("depth", Pass::Solid, 1, Renderer::Output::Depth)));
        for (std::size_t p : {0u, 1u, 3u, 4u, 5u})
            for (const SDL_GPUColorTargetInfo& c : s.Gpu.RenderPasses[p].ColourTargets)
                EXPECT_EQ(s.Info(c.texture).sample_count, SDL_GPU_SAMPLECOUNT_1) << p;
    }
}

TEST(RendererEnhanced, QualityAndRenderSizeReleaseTheirTargets) {
    Scene s({}, {1279, 719});
    Render::Renderer& r = s.Renderer;
    r.Lighting = SomeLighting(Shadows::On);
    s.Present();
    SDL_GPUTexture* shadow = r.ShadowMap();
    SDL_GPUTexture* occlusion = r.OcclusionTarget();
    SDL_GPUTexture* colour = r.LitColour();
    SDL_GPUTexture* depth = r.LitDepth();
    EXPECT_EQ(s.Info(shadow).width, 2048u);
    EXPECT_EQ(s.Info(shadow).height, 2048u);
    EXPECT_EQ(s.Info(shadow).format, r.SampledDepthFormat());
    EXPECT_EQ(s.Info(shadow).usage, SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET);
    EXPECT_EQ(s.Info(occlusion).width, 1279u);
    EXPECT_EQ(s.Info(occlusion).height, 719u);
    EXPECT_EQ(s.Info(colour).usage, SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
    EXPECT_EQ(s.Info(depth).format, r.SampledDepthFormat());
    EXPECT_EQ(s.Info(depth).width, 1279u);
    EXPECT_EQ(s.Pushed<PostUniforms>(true, 0).at(0).occlusion, (Vector4{12, 1.5f, 0.002f, 1}));
    EXPECT_EQ(s.Pushed<LitUniforms>(true, 0).size(), 0u); // nothing lit was queued

    // The same quality again changes nothing.
    r.SetQuality(EffectQuality::Full);
    EXPECT_EQ(r.ShadowMap(), shadow);

    r.SetQuality(EffectQuality::Mobile);
    EXPECT_EQ(r.ShadowMap(), nullptr);
    EXPECT_EQ(r.OcclusionTarget(), nullptr);
    EXPECT_TRUE(s.Released(shadow));
    EXPECT_TRUE(s.Released(occlusion));
    EXPECT_EQ(r.LitColour(), colour);
    s.Renderer.Queue().push_back(s.Command(0, Pass::Solid));
    s.Present();
    EXPECT_EQ(s.Info(r.ShadowMap()).width, 1024u);
    EXPECT_EQ(s.Info(r.OcclusionTarget()).width, 640u);
    EXPECT_EQ(s.Info(r.OcclusionTarget()).height, 360u);
    EXPECT_EQ(r.LitColour(), colour);
    EXPECT_EQ(s.Pushed<PostUniforms>(true, 0).at(0).occlusion.W, 2.0f);
    EXPECT_EQ(s.Pushed<LitUniforms>(true, 0).at(0).shadow.X, 1024.0f);

    // A new render size remakes the size-bound targets, not the shadow map.
    shadow = r.ShadowMap();
    occlusion = r.OcclusionTarget();
    r.HiddenSize = {640, 480};
    s.Present();
    EXPECT_TRUE(s.Released(occlusion));
    EXPECT_TRUE(s.Released(colour));
    EXPECT_TRUE(s.Released(depth));
    EXPECT_EQ(r.ShadowMap(), shadow);
    EXPECT_EQ(s.Info(r.LitColour()).width, 640u);
    EXPECT_EQ(s.Info(r.OcclusionTarget()).height, 240u);

    // Disposal releases all four.
    SDL_GPUTexture* all[] = {r.ShadowMap(), r.OcclusionTarget(), r.LitColour(), r.LitDepth()};
    r.Dispose();
    for (SDL_GPUTexture* t : all) EXPECT_TRUE(s.Released(t));
    EXPECT_EQ(s.Gpu.Live(), 0);
}

TEST(RendererEnhanced, LitColourHasAMipChainOfAtMostSixLevels) {
    struct Case {
        int W, H, Levels;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{100, 50, 6}, Case{2, 2, 2}, Case{1, 4096, 1}, Case{7, 9, 3},
                          Case{33, 32, 6}, Case{1920, 1080, 6}, Case{0, 0, 1}})
        EXPECT_EQ(Renderer::LitLevels(c.W, c.H), c.Levels) << c.W << " x " << c.H;

    for (const Case& c : {Case{1, 1, 1}, Case{100, 50, 6}}) {
        Scene s({}, {c.W, c.H});
        s.Renderer.Lighting = SomeLighting(Shadows::Off);
        s.Present();
        EXPECT_EQ(s.Info(s.Renderer.LitColour()).num_levels, std::uint32_t(c.Levels));
        EXPECT_EQ(s.Info(s.Renderer.LitColour()).width, std::uint32_t(c.W));
        // SDL makes mip levels only of a texture that has more than one.
        EXPECT_EQ(s.Gpu.CountOf("GenerateMipmaps"), c.Levels > 1 ? 1 : 0);
        const PostUniforms post = s.Pushed<PostUniforms>(true, 0).at(0);
        EXPECT_EQ(post.screen, (Vector4{float(c.W), float(c.H), 1.0f / c.W, 1.0f / c.H}));
    }
}

TEST(RendererEnhanced, PostPassesShareOneBlockAndReadTheLitTargets) {
    Scene s;
    s.Renderer.Lighting = SomeLighting(Shadows::Off);
    const View view = SomeView();
    s.Present(view);
    const auto blocks = s.Pushed<PostUniforms>(true, 0);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(std::memcmp(&blocks[0], &blocks[1], sizeof(PostUniforms)), 0);
    const PostUniforms& u = blocks[0];
    EXPECT_EQ(u.clip_to_view, view.ClipToDirection);
    Matrix4x4 inverse;
    ASSERT_TRUE(Matrix4x4::Invert(view.ClipToDirection, inverse));
    EXPECT_EQ(u.view_to_clip, inverse);
    EXPECT_EQ(u.screen, (Vector4{320, 200, 1.0f / 320, 1.0f / 200}));
    EXPECT_EQ(u.occlusion, (Vector4{12, 1.5f, 0.002f, 1}));
    EXPECT_EQ(u.glow, (Vector4{0.375f, 0.8f, 0.8f, 3}));

    // Occlusion reads the lit colour and depth; post also the occlusion.
    Render::Renderer& r = s.Renderer;
    std::vector<NullGpu::SamplerBinding> screen;
    for (const NullGpu::SamplerBinding& b : s.Gpu.SamplerBindings)
        if (!b.Bindings.empty() && b.Bindings[0].texture == r.LitColour()) screen.push_back(b);
    ASSERT_EQ(screen.size(), 2u);
    ASSERT_EQ(screen[0].Bindings.size(), 2u);
    ASSERT_EQ(screen[1].Bindings.size(), 3u);
    EXPECT_EQ(screen[1].Bindings[0].sampler, r.LinearSampler());
    EXPECT_EQ(screen[1].Bindings[1].texture, r.LitDepth());
    EXPECT_EQ(screen[1].Bindings[1].sampler, r.PaletteSampler());
    EXPECT_EQ(screen[1].Bindings[2].texture, r.OcclusionTarget());
    EXPECT_EQ(screen[1].Bindings[2].sampler, r.PaletteSampler());
}

TEST(RendererEnhanced, LitDrawUniformsFollowTheLighting) {
    Scene s;
    const Render::Lighting lighting = SomeLighting(Shadows::Off);
    s.Renderer.Lighting = lighting;
    DrawCommand c = s.Command(0, Pass::Solid);
    c.Material.Texture = s.Index;
    c.Material.Palette = s.Palette;
    c.Material.Colour = {0.5f, 0.25f, 1, 0.75f};
    c.Material.FrameCount = 2;
    c.Material.DepthLayer = 2;
    c.Frame = 1;
    c.World = Matrix4x4::CreateTranslation(1, 2, 3);
    s.Renderer.Queue().push_back(c);
    const View view = SomeView();
    s.Present(view);

    const auto vertex = s.Pushed<LitVertexUniforms>(false, 0);
    ASSERT_EQ(vertex.size(), 1u);
    EXPECT_EQ(vertex[0].transform,
              c.World * DepthPull::Of(view.Position, Primitive::Triangles, 2) * view.ViewProjection);
    EXPECT_EQ(vertex[0].world, c.World);
    const auto fragment = s.Pushed<LitUniforms>(true, 0);
    ASSERT_EQ(fragment.size(), 1u);
    const LitUniforms& u = fragment[0];
    EXPECT_EQ(u.colour, c.Material.Colour);
    EXPECT_EQ(u.textured, 1);
    EXPECT_EQ(u.frame_count, 2);
    EXPECT_EQ(u.frame, 1);
    EXPECT_EQ(u.mode, 1);
    EXPECT_TRUE(u.sun_matrix.IsIdentity());
    EXPECT_EQ(u.sun, (Vector4{Vector3::Normalize({0, 3, -4}), 1.75f}));
    EXPECT_EQ(u.sun_colour, (Vector4{1.5f, 1.25f, 1, 0}));
    EXPECT_EQ(u.sky, (Vector4{0.25f, 0.5f, 0.75f, 0.6f}));
    EXPECT_EQ(u.ground, (Vector4{0.125f, 0.0625f, 0.5f, 0}));
    EXPECT_EQ(u.camera, (Vector4{100, -50, 20, 0}));
    EXPECT_EQ(u.haze, (Vector4{0.5f, 0.25f, 0.125f, 0.002f}));
    EXPECT_EQ(u.shadow, (Vector4{2048, 0.0000625f, 0.5f, 0}));

    // Index and palette nearest and clamped, the expanded colour texture through its sampler.
    Render::Renderer& r = s.Renderer;
    const auto samplers = s.LitSamplers();
    ASSERT_EQ(samplers.size(), 1u);
    const auto& b = samplers[0].Bindings;
    EXPECT_EQ(b[0].texture, r.TextureOf(s.Index));
    EXPECT_EQ(b[1].texture, r.TextureOf(s.Palette));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i].sampler, r.PaletteSampler()) << i;
    EXPECT_NE(b[3].texture, r.EmptyColour());
    EXPECT_EQ(b[3].texture, r.ColourTexture(Renderer::KeyOf(c.Material)));
    EXPECT_EQ(b[3].sampler, r.ColourSampler());
    EXPECT_EQ(r.DrawCalls(), 1 + 1 + 2); // no shadows: prepass, lit, two screen passes
}

TEST(RendererEnhanced, WithoutALightingTheLitProgramStillDrawsUnlitOverlaysAndSprites) {
    Scene s;
    Render::Renderer& r = s.Renderer;
    r.EnhancedOverlays = true;
    // An overlay from indices (mode 3), one from a replaced image (mode 4), a sprite (mode 2).
    DrawCommand fromIndices = s.Command(0, Pass::Overlay);
    fromIndices.Material.Texture = s.Index;
    fromIndices.Material.Palette = s.Palette;
    const std::uint8_t imageIndices[4] = {1, 2, 3, 4};
    const int image = r.CreateIndexTexture(2, 2, imageIndices);
    r.ReplaceImage(image, s.Palette, 1, 1, std::make_shared<const std::vector<std::uint8_t>>(4, std::uint8_t{9}));
    DrawCommand fromImage = s.Command(3, Pass::Overlay);
    fromImage.Material.Texture = image;
    fromImage.Material.Palette = s.Palette;
    DrawCommand sprite = s.Command(6, Pass::Blended, Shading::Sprite);
    r.Queue() = {sprite, fromIndices, fromImage};
    const View view = SomeView();
    s.Present(view);

    ASSERT_EQ(s.Gpu.RenderPasses.size(), 1u); // the original look's one scene pass
    const auto fragment = s.Pushed<LitUniforms>(true, 0);
    ASSERT_EQ(fragment.size(), 3u);
    EXPECT_EQ(fragment[0].mode, 2);
    EXPECT_EQ(fragment[1].mode, 3);
    EXPECT_EQ(fragment[2].mode, 4);
    for (const LitUniforms& u : fragment) {
        EXPECT_EQ(u.sun, (Vector4{0, 0, 0, 1}));
        EXPECT_EQ(u.sun_colour, (Vector4{0, 0, 0, 0}));
        EXPECT_EQ(u.sky, (Vector4{1, 1, 1, 0.6f}));
        EXPECT_EQ(u.ground, (Vector4{1, 1, 1, 0}));
        EXPECT_EQ(u.haze, (Vector4{0, 0, 0, 0}));
        EXPECT_EQ(u.camera, (Vector4{100, -50, 20, 0}));
        EXPECT_EQ(u.shadow, (Vector4{2048, 0.0000625f, 0.5f, 0}));
        EXPECT_TRUE(u.sun_matrix.IsIdentity());
    }
    EXPECT_EQ(fragment[0].textured, 0);
    EXPECT_EQ(fragment[1].textured, 1);
    // Overlays go straight to clip space.
    const auto vertex = s.Pushed<LitVertexUniforms>(false, 0);
    ASSERT_EQ(vertex.size(), 3u);
    EXPECT_EQ(vertex[1].transform, fromIndices.World);

    const auto samplers = s.LitSamplers();
    ASSERT_EQ(samplers.size(), 3u);
    // A flat sprite binds texture 0 for index and palette and the empty colour.
    EXPECT_EQ(samplers[0].Bindings[0].texture, r.TextureOf(0));
    EXPECT_EQ(samplers[0].Bindings[1].texture, r.TextureOf(0));
    EXPECT_EQ(samplers[0].Bindings[3].texture, r.EmptyColour());
    EXPECT_EQ(samplers[0].Bindings[3].sampler, r.ColourSampler());
    // Mode 3 reads indices: no colour texture.
    EXPECT_EQ(samplers[1].Bindings[0].texture, r.TextureOf(s.Index));
    EXPECT_EQ(samplers[1].Bindings[3].texture, r.EmptyColour());
    // Mode 4 reads the replaced image linearly.
    EXPECT_NE(samplers[2].Bindings[3].texture, r.EmptyColour());
    EXPECT_EQ(samplers[2].Bindings[3].texture, r.ColourTexture({image, s.Palette, 1}));
    EXPECT_EQ(samplers[2].Bindings[3].sampler, r.LinearSampler());
    EXPECT_EQ(r.DrawCalls(), 3);
}

TEST(RendererEnhanced, LightsArePushedOncePerFrameForTheViewAndNoneWithoutALighting) {
    Scene s;
    Render::Renderer& r = s.Renderer;
    r.Lights.Add({{0, 0, 0}, {1, 1, 1}, 5});
    r.Lights.Add({{100, -50, 30}, {2, 0, 0}, 1});
    r.Lights.Add({{100, -40, 20}, {0, 3, 0}, 2});
    r.Queue().push_back(s.Command(0, Pass::Solid));

    // Without a lighting the block is pushed all zero, whatever lights were added.
    s.Present(SomeView());
    auto pushes = s.LightPushes();
    ASSERT_EQ(pushes.size(), 1u);
    ASSERT_EQ(pushes[0].Bytes.size(), 528u);
    EXPECT_EQ(pushes[0].Bytes, std::vector<std::uint8_t>(528, 0));

    // With one, the nearest spheres first, once, on the scene's command buffer before any pass.
    r.Lighting = SomeLighting(Shadows::On);
    r.Queue().push_back(s.Command(0, Pass::Solid));
    s.Present(SomeView());
    pushes = s.LightPushes();
    ASSERT_EQ(pushes.size(), 1u);
    PointLightsBlock block;
    std::memcpy(&block, pushes[0].Bytes.data(), sizeof block);
    EXPECT_EQ(block.LightCount, (Vector4{3, 0, 0, 0}));
    EXPECT_EQ(block.Lights[0], (Vector4{100, -40, 20, 2})); // its sphere 8 away
    EXPECT_EQ(block.Lights[1], (Vector4{0, 3, 0, 0}));
    EXPECT_EQ(block.Lights[2], (Vector4{100, -50, 30, 1})); // 9 away
    EXPECT_EQ(block.Lights[3], (Vector4{2, 0, 0, 0}));
    EXPECT_EQ(block.Lights[4], (Vector4{0, 0, 0, 5}));
    EXPECT_EQ(block.Lights[6], (Vector4{0, 0, 0, 0}));
    EXPECT_EQ(pushes[0].CommandBuffer, s.Gpu.RenderPasses.at(0).CommandBuffer);
    const auto begin = std::find(s.Gpu.Calls.begin(), s.Gpu.Calls.end(), "BeginRenderPass");
    const auto push = std::find(s.Gpu.Calls.begin(), s.Gpu.Calls.end(), "PushFragmentUniformData");
    EXPECT_LT(push, begin);
    const auto bytes = block.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), pushes[0].Bytes);

    // Release empties the list and goes back to the original look.
    r.Release(r.Mark());
    EXPECT_EQ(r.Lights.Count, 0);
    EXPECT_FALSE(r.Lighting.has_value());
}

TEST(RendererEnhanced, ASplitFrameOnDirect3D12PushesTheSameLightsAgain) {
    Scene s([](NullGpu& g) { g.AutoDriver = "direct3d12"; });
    Render::Renderer& r = s.Renderer;
    ASSERT_TRUE(r.HeapBound());
    r.Lighting = SomeLighting(Shadows::On);
    r.Lights.Add({{1, 2, 3}, {1, 0.5f, 0.25f}, 10});
    // 200 shadow casters: 600 draws of the three mesh passes, so the 497th starts a new buffer.
    for (int i = 0; i < 200; ++i) r.Queue().push_back(s.Command(i * 3, Pass::Solid));
    s.Present(SomeView());

    const auto pushes = s.LightPushes();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].Bytes, pushes[1].Bytes);
    EXPECT_NE(pushes[0].CommandBuffer, pushes[1].CommandBuffer);
    PointLightsBlock block;
    std::memcpy(&block, pushes[1].Bytes.data(), sizeof block);
    EXPECT_EQ(block.LightCount.X, 1.0f);
    // The lit pass (after the shadow pass and the prepass's two parts) went on in the new
    // command buffer: its continued pass loads the lit colour.
    const NullGpu::RenderPass& continued = s.Gpu.RenderPasses.at(4);
    EXPECT_EQ(continued.CommandBuffer, pushes[1].CommandBuffer);
    ASSERT_EQ(continued.ColourTargets.size(), 1u);
    EXPECT_EQ(continued.ColourTargets[0].texture, r.LitColour());
    EXPECT_EQ(continued.ColourTargets[0].load_op, SDL_GPU_LOADOP_LOAD);
    EXPECT_EQ(r.DrawCalls(), 600 + 2); // three mesh passes and two screen passes
}

TEST(RendererEnhanced, InsetsAreDrawnAfterPostAroundTheCanvasAndStillSeeTheSunsShadow) {
    Scene s;
    Render::Renderer& r = s.Renderer;
    r.Lighting = SomeLighting(Shadows::On);
    r.Queue().push_back(s.Command(0, Pass::Solid));
    r.Queue().push_back(s.Command(3, Pass::Overlay, Shading::Original));
    r.BeginInset(SomeView(), {0, 0, 90, 90}, Renderer::InsetContent::Own, Renderer::InsetLayer::Over);
    r.Queue().push_back(s.Command(30, Pass::Solid));
    r.EndInset();
    s.Present(SomeView());

    // Shadow, the prepass's two parts, lit, occlusion, post, then the canvas and the inset over it.
    ASSERT_EQ(s.Gpu.RenderPasses.size(), 8u);
    EXPECT_EQ(s.DrawsOf(3), std::vector<int>{0}); // the lit pass draws the main queue only
    EXPECT_EQ(s.DrawsOf(6), std::vector<int>{3});
    EXPECT_EQ(s.DrawsOf(7), std::vector<int>{30});
    const auto uniforms = s.Pushed<LitUniforms>(true, 0);
    ASSERT_EQ(uniforms.size(), 2u);
    EXPECT_EQ(uniforms[1].shadow.W, 1.0f);
    EXPECT_EQ(uniforms[1].sun_matrix, uniforms[0].sun_matrix);
    EXPECT_EQ(s.LitSamplers().at(1).Bindings[2].texture, r.ShadowMap());
    EXPECT_FALSE(r.SunMatrix().has_value());
}

TEST(RendererEnhanced, BothStereoEyesAreLitWithTheLightsChosenOnceForTheFramesView) {
    Scene s;
    Render::Renderer& r = s.Renderer;
    r.Stereo = Render::Stereo::Sbs;
    r.Lighting = SomeLighting(Shadows::Off);
    r.Lights.Add({{0, 0, 0}, {1, 1, 1}, 5});
    r.Queue().push_back(s.Command(0, Pass::Solid));
    s.Present(SomeView());

    ASSERT_EQ(s.LightPushes().size(), 1u);
    const auto posts = s.Pushed<PostUniforms>(true, 0);
    EXPECT_EQ(posts.size(), 4u); // occlusion and post for each eye
    // Each eye's post pass writes that eye's target.
    std::vector<SDL_GPUTexture*> outputs;
    for (const NullGpu::RenderPass& p : s.Gpu.RenderPasses)
        if (!p.HasDepth && !p.ColourTargets.empty() && p.ColourTargets[0].texture != r.OcclusionTarget())
            outputs.push_back(p.ColourTargets[0].texture);
    ASSERT_GE(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], r.EyeTargets()[0]);
    EXPECT_EQ(outputs[1], r.EyeTargets()[1]);
    EXPECT_EQ(s.Pushed<LitUniforms>(true, 0).size(), 2u); // the lit draw once per eye
}

} // namespace
