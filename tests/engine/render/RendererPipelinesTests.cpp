// Pipelines: the fixed-function state each key implies (a pure function of the key), and the
// cache that makes one pipeline per key.
#include <gtest/gtest.h>

#include "engine/core/Errors.h"
#include "tests/fixtures/NullRenderer.h"

namespace {

using namespace Qel::Engine;
using namespace Qel::Engine::Render;
using namespace Qel::Engine::Sdl;
using Qel::Tests::NullRenderer;
using Key = Renderer::PipelineKey;
using G = Renderer::Geometry;
using O = Renderer::Output;

// Every field of a recorded pipeline, as text (shaders left out).
std::string Describe(const NullGpu::Pipeline& p, const SDL_GPUGraphicsPipelineCreateInfo& i) {
    // Every numeric field goes into one string in a fixed order, so two pipelines can be compared
    // as a whole.
    std::string s;
    // Enums, flags and numbers all pass through a cast to long long before being printed.
    auto add = [&](auto v) { s += std::to_string(static_cast<long long>(v)) + " "; };
    for (const SDL_GPUVertexBufferDescription& b : p.VertexBuffers) {
        add(b.slot), add(b.pitch), add(b.input_rate), add(b.instance_step_rate);
    }
    for (const SDL_GPUVertexAttribute& a : p.Attributes) {
        add(a.location), add(a.buffer_slot), add(a.format), add(a.offset);
    }
    for (const SDL_GPUColorTargetDescription& c : p.ColourTargets) {
        const SDL_GPUColorTargetBlendState& b = c.blend_state;
        add(c.format), add(b.src_color_blendfactor), add(b.dst_color_blendfactor), add(b.color_blend_op);
        add(b.src_alpha_blendfactor), add(b.dst_alpha_blendfactor), add(b.alpha_blend_op), add(b.color_write_mask);
        add(b.enable_blend), add(b.enable_color_write_mask);
    }
    const SDL_GPURasterizerState& r = i.rasterizer_state;
    add(i.primitive_type), add(r.fill_mode), add(r.cull_mode), add(r.front_face), add(r.depth_bias_constant_factor);
    add(r.depth_bias_clamp), add(r.depth_bias_slope_factor), add(r.enable_depth_bias), add(r.enable_depth_clip);
    add(i.multisample_state.sample_count), add(i.multisample_state.sample_mask), add(i.multisample_state.enable_mask);
    const SDL_GPUDepthStencilState& d = i.depth_stencil_state;
    add(d.compare_op), add(d.enable_depth_test), add(d.enable_depth_write), add(d.enable_stencil_test);
    add(i.target_info.num_color_targets), add(i.target_info.depth_stencil_format);
    add(i.target_info.has_depth_stencil_target);
    return s;
}

// The first format is the scene's depth and the second the one for depth-only outputs. The tests
// tell them apart: D32 for colour keys, D16 for Shadow and Depth.
Renderer::PipelineState StateOf(const Key& key) {
    return Renderer::StateOf(key, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, SDL_GPU_TEXTUREFORMAT_D16_UNORM);
}

TEST(Renderer, QueuedDrawStateFollowsThePass) {
    struct Row {
        Pass P;
        bool Cull, Test, Write, Blending;
    };
    const Row rows[] = {
        {Pass::Solid, true, true, true, false},     {Pass::DoubleSided, false, true, true, false},
        {Pass::Mirror, false, true, true, false},   {Pass::Blended, false, true, false, true},
        {Pass::OnTop, false, false, false, false},  {Pass::Overlay, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToString(row.P));
        // The key leaves primitive, geometry, samples, output and blend at their defaults.
        Renderer::PipelineState s = StateOf({"palette", row.P});
        EXPECT_EQ(s.Rasterizer.cull_mode, row.Cull ? SDL_GPU_CULLMODE_BACK : SDL_GPU_CULLMODE_NONE);
        EXPECT_EQ(s.DepthStencil.enable_depth_test, row.Test);
        EXPECT_EQ(s.DepthStencil.enable_depth_write, row.Write);
        EXPECT_EQ(s.ColourTarget.blend_state.enable_blend, row.Blending);
        // Common to every queued draw.
        EXPECT_EQ(s.PrimitiveType, SDL_GPU_PRIMITIVETYPE_TRIANGLELIST);
        EXPECT_EQ(s.Rasterizer.fill_mode, SDL_GPU_FILLMODE_FILL);
        EXPECT_EQ(s.Rasterizer.front_face, SDL_GPU_FRONTFACE_CLOCKWISE);
        EXPECT_FALSE(s.Rasterizer.enable_depth_bias);
        EXPECT_TRUE(s.Rasterizer.enable_depth_clip);
        EXPECT_EQ(s.DepthStencil.compare_op, SDL_GPU_COMPAREOP_LESS_OR_EQUAL);
        EXPECT_FALSE(s.DepthStencil.enable_stencil_test);
        EXPECT_EQ(s.ColourTargetCount, 1u);
        EXPECT_EQ(s.ColourTarget.format, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM);
        EXPECT_TRUE(s.HasDepthStencilTarget);
        EXPECT_EQ(s.DepthStencilFormat, SDL_GPU_TEXTUREFORMAT_D32_FLOAT);
        EXPECT_EQ(s.Multisample.sample_count, SDL_GPU_SAMPLECOUNT_1);
        EXPECT_FALSE(s.Multisample.enable_mask);
    }
}

TEST(Renderer, MeshPipelinesReadTheVertexLayout) {
    Renderer::PipelineState s = StateOf({"palette"});
    ASSERT_EQ(s.VertexBufferCount, 1u);
    EXPECT_EQ(s.VertexBuffers[0].slot, 0u);
    // The stride of 24 is a float3 position (12), a float2 (8) and four normalised bytes (4),
    // matching the attribute offsets 0, 12 and 20.
    EXPECT_EQ(s.VertexBuffers[0].pitch, 24u);
    EXPECT_EQ(s.VertexBuffers[0].input_rate, SDL_GPU_VERTEXINPUTRATE_VERTEX);
    EXPECT_EQ(s.VertexBuffers[0].instance_step_rate, 0u);
    ASSERT_EQ(s.AttributeCount, 3u);
    const SDL_GPUVertexAttribute want[] = {{0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 0},
                                           {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 12},
                                           {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 20}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.Attributes[i].location, want[i].location);
        EXPECT_EQ(s.Attributes[i].buffer_slot, want[i].buffer_slot);
        EXPECT_EQ(s.Attributes[i].format, want[i].format);
        EXPECT_EQ(s.Attributes[i].offset, want[i].offset);
    }
    // The create info points into s's own arrays, so s must outlive any use of info.
    SDL_GPUGraphicsPipelineCreateInfo info = s.Info(nullptr, nullptr);
    EXPECT_EQ(info.vertex_input_state.vertex_attributes, s.Attributes.data());
    EXPECT_EQ(info.vertex_input_state.num_vertex_attributes, 3u);
    EXPECT_EQ(info.target_info.color_target_descriptions, &s.ColourTarget);

    // Screen and Post draw without a mesh, so they read no vertex input.
    for (G g : {G::Screen, G::Post}) {
        Renderer::PipelineState full = StateOf({"sky", Pass::DoubleSided, Primitive::Triangles, g});
        EXPECT_EQ(full.VertexBufferCount, 0u);
        EXPECT_EQ(full.AttributeCount, 0u);
        // The sky is tested against the scene's depth; post passes have none.
        EXPECT_EQ(full.DepthStencil.enable_depth_test, g == G::Screen);
        EXPECT_FALSE(full.DepthStencil.enable_depth_write);
        EXPECT_EQ(full.HasDepthStencilTarget, g == G::Screen); // Post draws into targets without depth
        EXPECT_EQ(full.Info(nullptr, nullptr).vertex_input_state.num_vertex_buffers, 0u);
    }
}

TEST(Renderer, LinesShadowAndDepthKeys) {
    Renderer::PipelineState lines = StateOf({"palette", Pass::Blended, Primitive::Lines});
    EXPECT_EQ(lines.PrimitiveType, SDL_GPU_PRIMITIVETYPE_LINELIST);
    EXPECT_TRUE(lines.DepthStencil.enable_depth_test);
    EXPECT_FALSE(lines.DepthStencil.enable_depth_write);
    EXPECT_TRUE(lines.ColourTarget.blend_state.enable_blend);

    // The Shadow output turns off culling and adds a slope bias of 2 with no constant or clamp.
    Renderer::PipelineState shadow = StateOf({"depth", Pass::Solid, Primitive::Triangles, G::Mesh, 1, O::Shadow});
    EXPECT_EQ(shadow.Rasterizer.cull_mode, SDL_GPU_CULLMODE_NONE);
    EXPECT_TRUE(shadow.Rasterizer.enable_depth_bias);
    EXPECT_EQ(shadow.Rasterizer.depth_bias_slope_factor, 2.0f);
    EXPECT_EQ(shadow.Rasterizer.depth_bias_constant_factor, 0.0f);
    EXPECT_EQ(shadow.Rasterizer.depth_bias_clamp, 0.0f);

    Renderer::PipelineState depth = StateOf({"depth", Pass::Solid, Primitive::Triangles, G::Mesh, 1, O::Depth});
    // The Depth output keeps back-face culling and has no bias.
    EXPECT_EQ(depth.Rasterizer.cull_mode, SDL_GPU_CULLMODE_BACK);
    EXPECT_FALSE(depth.Rasterizer.enable_depth_bias);
    for (const Renderer::PipelineState* s : {&shadow, &depth}) {
        EXPECT_EQ(s->ColourTargetCount, 0u);
        EXPECT_EQ(s->DepthStencilFormat, SDL_GPU_TEXTUREFORMAT_D16_UNORM);
        EXPECT_TRUE(s->HasDepthStencilTarget);
        EXPECT_TRUE(s->DepthStencil.enable_depth_write);
    }
}

TEST(Renderer, BlendFactorsAndSampleCounts) {
    const SDL_GPUColorTargetBlendState alpha = StateOf({"palette", Pass::Overlay}).ColourTarget.blend_state;
    const SDL_GPUColorTargetBlendState add =
        StateOf({"enhanced", Pass::Blended, Primitive::Triangles, G::Mesh, 1, O::Colour, Blend::Add})
            .ColourTarget.blend_state;
    const SDL_GPUColorTargetBlendState solid = StateOf({"palette", Pass::Solid}).ColourTarget.blend_state;
    // All three share these factors; only the destination colour factor and the enable flag
    // differ.
    for (const SDL_GPUColorTargetBlendState* b : {&alpha, &add, &solid}) {
        EXPECT_EQ(b->src_color_blendfactor, SDL_GPU_BLENDFACTOR_SRC_ALPHA);
        EXPECT_EQ(b->color_blend_op, SDL_GPU_BLENDOP_ADD);
        EXPECT_EQ(b->src_alpha_blendfactor, SDL_GPU_BLENDFACTOR_ONE);
        EXPECT_EQ(b->dst_alpha_blendfactor, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(b->alpha_blend_op, SDL_GPU_BLENDOP_ADD);
        EXPECT_EQ(b->color_write_mask, 0xF);
    }
    EXPECT_EQ(alpha.dst_color_blendfactor, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(add.dst_color_blendfactor, SDL_GPU_BLENDFACTOR_ONE);
    EXPECT_FALSE(solid.enable_blend); // filled in, not enabled

    EXPECT_EQ(Renderer::SampleCount(1), SDL_GPU_SAMPLECOUNT_1);
    EXPECT_EQ(Renderer::SampleCount(2), SDL_GPU_SAMPLECOUNT_2);
    EXPECT_EQ(Renderer::SampleCount(4), SDL_GPU_SAMPLECOUNT_4);
    // Counts other than 1, 2 and 4 fall back to one sample.
    EXPECT_EQ(Renderer::SampleCount(3), SDL_GPU_SAMPLECOUNT_1);
    EXPECT_EQ(Renderer::SampleCount(8), SDL_GPU_SAMPLECOUNT_1);
    EXPECT_EQ(StateOf({"palette", Pass::Solid, Primitive::Triangles, G::Mesh, 4}).Multisample.sample_count,
              SDL_GPU_SAMPLECOUNT_4);
}

TEST(Renderer, PipelineKeyIsAValueRecord) {
    Key a{"palette"}, b{"palette"};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    b.Samples = 2;
    EXPECT_NE(a, b);
    // The defaults read off this text: Solid, Triangles, Mesh, 1 sample, Colour output, Alpha
    // blend.
    EXPECT_EQ(a.ToString(), "PipelineKey { Program = palette, Pass = Solid, Primitive = Triangles, Geometry = Mesh, "
                            "Samples = 1, Output = Colour, Blend = Alpha }");
    EXPECT_EQ((Key{"depth", Pass::DoubleSided, Primitive::Lines, G::Post, 4, O::Shadow, Blend::Add}).ToString(),
              "PipelineKey { Program = depth, Pass = DoubleSided, Primitive = Lines, Geometry = Post, Samples = 4, "
              "Output = Shadow, Blend = Add }");
}

TEST(Renderer, TheCacheMakesOnePipelinePerKey) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    SDL_GPUGraphicsPipeline* solid = renderer.Pipeline({"palette", Pass::Solid});
    EXPECT_EQ(renderer.Pipeline({"palette", Pass::Solid}), solid);
    EXPECT_EQ(r.Gpu->Pipelines.size(), 1u);
    // The first pipeline loads two shaders, a vertex and a fragment one. The repeated key creates
    // nothing more.
    EXPECT_EQ(r.Gpu->CountOf("CreateShader"), 2);
    SDL_GPUGraphicsPipeline* twoSided = renderer.Pipeline({"palette", Pass::DoubleSided});
    EXPECT_NE(twoSided, solid);
    EXPECT_EQ(renderer.PipelineCount(), 2u);

    // The two differ only in culling.
    SDL_GPUGraphicsPipelineCreateInfo a = r.Gpu->Pipelines.at(NullGpu::Id(solid)).Info;
    SDL_GPUGraphicsPipelineCreateInfo b = r.Gpu->Pipelines.at(NullGpu::Id(twoSided)).Info;
    EXPECT_EQ(a.rasterizer_state.cull_mode, SDL_GPU_CULLMODE_BACK);
    EXPECT_EQ(b.rasterizer_state.cull_mode, SDL_GPU_CULLMODE_NONE);
    // Making the cull modes equal before describing both pipelines shows that culling is their
    // only difference.
    a.rasterizer_state.cull_mode = b.rasterizer_state.cull_mode;
    EXPECT_EQ(Describe(r.Gpu->Pipelines.at(NullGpu::Id(solid)), a), Describe(r.Gpu->Pipelines.at(NullGpu::Id(twoSided)), b));

    // Shaders are loaded with the program's sampler count and released once the pipeline exists.
    SDL_GPUGraphicsPipeline* enhanced = renderer.Pipeline({"enhanced", Pass::Solid});
    const NullGpu::Pipeline& p = r.Gpu->Pipelines.at(NullGpu::Id(enhanced));
    const NullGpu::Shader& vs = r.Gpu->Shaders.at(NullGpu::Id(p.Info.vertex_shader));
    const NullGpu::Shader& ps = r.Gpu->Shaders.at(NullGpu::Id(p.Info.fragment_shader));
    EXPECT_EQ(vs.Info.num_samplers, 0u);
    // For the enhanced program, the fragment stage takes four samplers and two uniform buffers,
    // while the vertex stage takes no samplers.
    EXPECT_EQ(ps.Info.num_samplers, 4u);
    EXPECT_EQ(ps.Info.num_uniform_buffers, 2u);
    // The cache keeps only pipelines; every shader is released once the pipeline exists.
    for (const auto& [id, shader] : r.Gpu->Shaders) EXPECT_TRUE(shader.Released);
}

TEST(Renderer, ARefusedPipelineIsNotCached) {
    NullRenderer r;
    Renderer& renderer = *r.Renderer;
    r.Gpu->FailPipelines = true;
    try {
        renderer.Pipeline({"palette", Pass::Solid});
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationError& e) {
        // The error names the program and the pass of the refused key.
        EXPECT_STREQ(e.what(), "SDL_CreateGPUGraphicsPipeline palette Solid: the null device refused");
    }
    EXPECT_EQ(renderer.PipelineCount(), 0u);
    // The shaders are released even when pipeline creation fails.
    for (const auto& [id, shader] : r.Gpu->Shaders) EXPECT_TRUE(shader.Released);
    r.Gpu->FailPipelines = false;
    EXPECT_NE(renderer.Pipeline({"palette", Pass::Solid}), nullptr);
    // The key with the program lens throws IoError and leaves the cache at one pipeline.
    EXPECT_THROW(renderer.Pipeline({"lens"}), IoError);
    EXPECT_EQ(renderer.PipelineCount(), 1u);
}

} // namespace
