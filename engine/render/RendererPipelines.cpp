// Pipelines: the key, the fixed-function state that follows from it, and the cache.
#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Records.h"
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

std::string GeometryName(Renderer::Geometry g) {
    switch (g) {
    case Renderer::Geometry::Mesh: return "Mesh";
    case Renderer::Geometry::Screen: return "Screen";
    case Renderer::Geometry::Post: return "Post";
    }
    // Any value outside the named cases prints as its number, so ToString never fails.
    return std::to_string(static_cast<int>(g));
}

std::string OutputName(Renderer::Output o) {
    switch (o) {
    case Renderer::Output::Colour: return "Colour";
    case Renderer::Output::Depth: return "Depth";
    case Renderer::Output::Shadow: return "Shadow";
    }
    return std::to_string(static_cast<int>(o));
}

} // namespace

// Combines all seven fields of the key, Program by its string, the enums as ints.
std::size_t Renderer::PipelineKey::Hash() const {
    return HashAll(Program, static_cast<int>(Pass), static_cast<int>(Primitive), static_cast<int>(Geometry), Samples,
                   static_cast<int>(Output), static_cast<int>(Blend));
}

std::string Renderer::PipelineKey::ToString() const {
    return Cat("PipelineKey { Program = ", Program, ", Pass = ", Render::ToString(Pass),
               ", Primitive = ", Render::ToString(Primitive), ", Geometry = ", GeometryName(Geometry),
               ", Samples = ", Samples, ", Output = ", OutputName(Output), ", Blend = ", Render::ToString(Blend), " }");
}

// Any count other than 2 or 4, such as 0 or 8, falls back to single sampling.
SDL_GPUSampleCount Renderer::SampleCount(int samples) {
    if (samples == 2) return SDL_GPU_SAMPLECOUNT_2;
    if (samples == 4) return SDL_GPU_SAMPLECOUNT_4;
    return SDL_GPU_SAMPLECOUNT_1;
}

// The whole fixed-function state follows from the key, with the depth format for colour output and
// the one for depth and shadow output.
Renderer::PipelineState Renderer::StateOf(const PipelineKey& key, SDL_GPUTextureFormat sceneDepth,
                                          SDL_GPUTextureFormat sampledDepth) {
    PipelineState s;
    const bool mesh = key.Geometry == Geometry::Mesh;
    // Blended and Overlay draws blend and never write depth.
    const bool blended = key.Pass == Render::Pass::Blended || key.Pass == Render::Pass::Overlay;

    if (mesh) {
        // One interleaved mesh vertex: position as three floats at 0, texture coordinates as two
        // floats at 12, a normalized four-byte colour at 20; Screen and Post pipelines have no
        // vertex input, as DrawSky's bufferless triangle shows.
        s.VertexBuffers[0] = {0, sizeof(Vertex), SDL_GPU_VERTEXINPUTRATE_VERTEX, 0};
        s.Attributes[0] = {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 0};
        s.Attributes[1] = {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 12};
        s.Attributes[2] = {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 20};
        s.VertexBufferCount = 1;
        s.AttributeCount = 3;
    }

    s.PrimitiveType =
        key.Primitive == Render::Primitive::Lines ? SDL_GPU_PRIMITIVETYPE_LINELIST : SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;

    s.Rasterizer.fill_mode = SDL_GPU_FILLMODE_FILL;
    // Only Solid meshes cull back faces, and not when drawn into a shadow map; DoubleSided, Mirror
    // and the rest show both faces.
    s.Rasterizer.cull_mode = key.Pass == Render::Pass::Solid && mesh && key.Output != Output::Shadow
                                 ? SDL_GPU_CULLMODE_BACK
                                 : SDL_GPU_CULLMODE_NONE;
    s.Rasterizer.front_face = SDL_GPU_FRONTFACE_CLOCKWISE;
    // Shadow output gets a slope-scaled depth bias of 2.
    if (key.Output == Output::Shadow) {
        s.Rasterizer.enable_depth_bias = true;
        s.Rasterizer.depth_bias_slope_factor = 2.0f;
    }
    s.Rasterizer.enable_depth_clip = true;

    s.Multisample.sample_count = SampleCount(key.Samples);

    // Less-or-equal lets the sky, squeezed to depth 1, pass where depth is still the cleared 1 and
    // fail wherever an opaque draw wrote less.
    s.DepthStencil.compare_op = SDL_GPU_COMPAREOP_LESS_OR_EQUAL;
    // The sky (Screen) is tested against the opaque draws before it.
    s.DepthStencil.enable_depth_test = (mesh && key.Pass != Render::Pass::OnTop && key.Pass != Render::Pass::Overlay) ||
                                       key.Geometry == Geometry::Screen;
    s.DepthStencil.enable_depth_write = mesh && !blended && key.Pass != Render::Pass::OnTop;

    SDL_GPUColorTargetBlendState& b = s.ColourTarget.blend_state;
    b.src_color_blendfactor = SDL_GPU_BLENDFACTOR_SRC_ALPHA;
    // Add blends as source times alpha plus destination; every other blend mode is the usual over.
    b.dst_color_blendfactor =
        key.Blend == Render::Blend::Add ? SDL_GPU_BLENDFACTOR_ONE : SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    b.color_blend_op = SDL_GPU_BLENDOP_ADD;
    b.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
    b.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    b.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
    b.color_write_mask =
        SDL_GPU_COLORCOMPONENT_R | SDL_GPU_COLORCOMPONENT_G | SDL_GPU_COLORCOMPONENT_B | SDL_GPU_COLORCOMPONENT_A;
    b.enable_color_write_mask = true;
    // The factors are always filled in but take effect only for blended passes; the sky's key
    // names Blend::Alpha, but its DoubleSided pass leaves blending off.
    b.enable_blend = blended;
    s.ColourTarget.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    // Depth and Shadow outputs have no colour target and render depth only.
    s.ColourTargetCount = key.Output == Output::Colour ? 1 : 0;

    s.DepthStencilFormat = key.Output == Output::Colour ? sceneDepth : sampledDepth;
    // Only Post pipelines have no depth target.
    s.HasDepthStencilTarget = key.Geometry != Geometry::Post;
    return s;
}

// The returned info points into this PipelineState's own arrays, so it is valid only while this
// state lives; CreatePipeline uses it within one statement.
SDL_GPUGraphicsPipelineCreateInfo Renderer::PipelineState::Info(SDL_GPUShader* vertex, SDL_GPUShader* fragment) const {
    SDL_GPUGraphicsPipelineCreateInfo info{};
    info.vertex_shader = vertex;
    info.fragment_shader = fragment;
    info.vertex_input_state.vertex_buffer_descriptions = VertexBufferCount ? VertexBuffers.data() : nullptr;
    info.vertex_input_state.num_vertex_buffers = VertexBufferCount;
    info.vertex_input_state.vertex_attributes = AttributeCount ? Attributes.data() : nullptr;
    info.vertex_input_state.num_vertex_attributes = AttributeCount;
    info.primitive_type = PrimitiveType;
    info.rasterizer_state = Rasterizer;
    info.multisample_state = Multisample;
    info.depth_stencil_state = DepthStencil;
    info.target_info.color_target_descriptions = ColourTargetCount ? &ColourTarget : nullptr;
    info.target_info.num_color_targets = ColourTargetCount;
    info.target_info.depth_stencil_format = DepthStencilFormat;
    info.target_info.has_depth_stencil_target = HasDepthStencilTarget;
    return info;
}

// Each key's pipeline is created once and kept; a failed creation throws, so nothing is cached for
// it.
SDL_GPUGraphicsPipeline* Renderer::Pipeline(const PipelineKey& key) {
    auto it = pipelines_.find(key);
    if (it != pipelines_.end()) return it->second;
    SDL_GPUGraphicsPipeline* pipeline = CreatePipeline(key);
    pipelines_.emplace(key, pipeline);
    return pipeline;
}

SDL_GPUGraphicsPipeline* Renderer::CreatePipeline(const PipelineKey& key) {
    SDL_GPUShader* vertex = LoadShader(key.Program + ".vs", 0, 0);
    SDL_GPUShader* fragment = nullptr;
    try {
        fragment = LoadShader(key.Program + ".ps", 1, SamplerCount(key.Program));
    } catch (...) {
        device_->ReleaseShader(vertex);
        throw;
    }
    PipelineState state = StateOf(key, sceneDepthFormat_, sampledDepthFormat_);
    SDL_GPUGraphicsPipeline* pipeline = device_->CreateGraphicsPipeline(state.Info(vertex, fragment));
    // The device's error text is read right after the failed call, before the shader releases.
    std::string error = pipeline ? std::string() : device_->Error();
    // Both shaders are released whether or not the pipeline was created.
    device_->ReleaseShader(vertex);
    device_->ReleaseShader(fragment);
    if (!pipeline)
        throw InvalidOperationError(
            Cat("SDL_CreateGPUGraphicsPipeline ", key.Program, " ", Render::ToString(key.Pass), ": ", error));
    return pipeline;
}

} // namespace Qel::Engine::Render
