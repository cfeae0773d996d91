// Render passes and their record, the depth bands, the Direct3D 12 descriptor budget that may
// split a frame over several command buffers, and one draw of the queue.
#include <chrono>

#include "engine/core/Errors.h"
#include "engine/render/DepthBands.h"
#include "engine/render/DepthPull.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderUniforms.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

// Descriptor slots of the backend's per-command-buffer heap, those kept free, and one draw's.
constexpr int HeapSlots = 2048;
// With 4 slots per draw and 64 kept free, Reserve lets the count climb to 1984 before it splits:
// 496 draws per command buffer, and the 497th (1988 + 64 = 2052 > 2048) starts a new one.
constexpr int HeapReserve = 64;
constexpr int DrawSlots = 4;

} // namespace

// Only triangle lists count: a line draw is never opaque, even in the Solid pass, and mirrors
// count alongside Solid and DoubleSided.
bool Renderer::Opaque(const DrawCommand& command) {
    const Pass p = command.Material.Pass;
    return command.Primitive == Primitive::Triangles && (p == Pass::Solid || p == Pass::DoubleSided || p == Pass::Mirror);
}

// Lit opaque triangles cast shadows, except mirrors, which Opaque admits but this excludes.
bool Renderer::CastsShadow(const DrawCommand& command) {
    return Opaque(command) && command.Material.Shading == Shading::Lit && command.Material.Pass != Pass::Mirror;
}

// Records the targets with both load ops forced to LOAD, so that Resubmit can reopen the same pass
// in a new command buffer and keep what was drawn instead of clearing it again.
SDL_GPURenderPass* Renderer::BeginPass(SDL_GPUCommandBuffer* commands, const SDL_GPUColorTargetInfo* colour,
                                       const SDL_GPUDepthStencilTargetInfo& depth) {
    passRecord_ = PassRecord{};
    if (colour) passRecord_.Colour = *colour;
    passRecord_.Colour.load_op = SDL_GPU_LOADOP_LOAD;
    passRecord_.HasColour = colour != nullptr;
    passRecord_.Depth = depth;
    passRecord_.Depth.load_op = SDL_GPU_LOADOP_LOAD;
    // A new pass starts from the full-target viewport, so the band cached in bandSet_ no longer
    // holds and the next UseBand must set it.
    hasBand_ = false;
    SDL_GPURenderPass* pass = device_->BeginRenderPass(commands, colour, colour ? 1 : 0, &depth);
    Check(pass != nullptr, "SDL_BeginGPURenderPass");
    return pass;
}

// Draws over the output target, keeping its colour but clearing depth to 1, which gives each inset
// and the canvas pass a fresh depth buffer.
SDL_GPURenderPass* Renderer::BeginOver(SDL_GPUCommandBuffer* commands) {
    SDL_GPUColorTargetInfo colour{};
    colour.texture = outputTarget_;
    colour.load_op = SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPUDepthStencilTargetInfo depth{};
    depth.texture = sceneDepth_;
    depth.clear_depth = 1;
    depth.load_op = SDL_GPU_LOADOP_CLEAR;
    // Depth is stored only when Splits() holds, because a split reopens this pass with a depth
    // load op of LOAD and needs the depth drawn so far.
    depth.store_op = Splits() ? SDL_GPU_STOREOP_STORE : SDL_GPU_STOREOP_DONT_CARE;
    depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    return BeginPass(commands, &colour, depth);
}

// The viewport and scissor go into passRecord_ so that DepthRange keeps the rectangle and Resubmit
// can set both again on a reopened pass.
void Renderer::ClipPass(SDL_GPURenderPass* pass, const SDL_GPUViewport& viewport, const SDL_Rect& scissor) {
    device_->SetViewport(pass, viewport);
    device_->SetScissor(pass, scissor);
    passRecord_.Viewport = viewport;
    passRecord_.Scissor = scissor;
    passRecord_.Clipped = true;
}

// Changes only the depth range of the current rectangle: the clipped viewport if ClipPass ran,
// else the whole render target. DrawSky's DepthRange(pass, 1, 1) squeezes every depth to 1.
void Renderer::DepthRange(SDL_GPURenderPass* pass, float low, float high) {
    SDL_GPUViewport viewport = passRecord_.Clipped ? passRecord_.Viewport
                                                   : SDL_GPUViewport{0, 0, static_cast<float>(renderWidth_),
                                                                     static_cast<float>(renderHeight_), 0, 1};
    viewport.min_depth = low;
    viewport.max_depth = high;
    device_->SetViewport(pass, viewport);
}

void Renderer::UseBand(SDL_GPURenderPass* pass, int band) {
    // Skips SetViewport when the band is already set; BeginPass, Resubmit and DrawSky clear
    // hasBand_ so the next band is always applied.
    if (hasBand_ && bandSet_ == band) return;
    auto [low, high] = DepthBands::Of(static_cast<DepthBand>(band));
    DepthRange(pass, low, high);
    bandSet_ = band;
    hasBand_ = true;
}

void Renderer::DrawPass(SDL_GPUCommandBuffer*& commands, SDL_GPURenderPass*& pass, const std::vector<DrawCommand>& list,
                        Render::Pass which, const View& view) {
    int lapBand = -1; // the band of the draws since the last lap (pass timing)
    for (const DrawCommand& command : list) {
        if (command.Material.Pass != which) continue;
        // Each change of band between consecutive matching draws closes a lap named after the
        // previous band, so bands 0, 0, 1, 0 give three laps, and repeated names add up in
        // PassTimes.
        if (PassTimes && lapBand != command.Band) {
            if (lapBand != -1) Lap(commands, &pass, ToString(which) + " " + ToString(static_cast<DepthBand>(lapBand)));
            lapBand = command.Band;
        }
        // Reserve may end the pass and continue in a new command buffer, which is why commands and
        // pass are references; UseBand comes after it because a reopened pass has lost its band.
        Reserve(commands, pass);
        UseBand(pass, command.Band);
        DrawOne(commands, pass, command, view);
    }
    // Closes the last band's lap; a list with no draw for this pass records none.
    if (lapBand != -1) Lap(commands, &pass, ToString(which) + " " + ToString(static_cast<DepthBand>(lapBand)));
}

void Renderer::Reserve(SDL_GPUCommandBuffer*& commands, SDL_GPURenderPass*& pass) {
    if (!HeapBound()) return;
    descriptors_ += DrawSlots;
    // The check runs after counting this draw, so the split happens before the draw that would eat
    // into the reserve.
    if (descriptors_ + HeapReserve <= HeapSlots) return;
    // On Direct3D 12 the scene always has a command buffer of its own (Present).
    if (commands == swapchainCommands_)
        throw InvalidOperationError("The swapchain's command buffer submitted before the frame's end");
    Resubmit(commands, &pass, false);
    // The new buffer's count starts at this draw's own slots, not at zero.
    descriptors_ = DrawSlots;
}

// Ends the pass and submits the buffer (with wait, through a fence given to ReleaseFence), then
// acquires a new buffer and reopens the pass from passRecord_ with the same targets, viewport and
// scissor.
void Renderer::Resubmit(SDL_GPUCommandBuffer*& commands, SDL_GPURenderPass** pass, bool wait) {
    if (pass) device_->EndRenderPass(*pass);
    if (wait) {
        SDL_GPUFence* fence = device_->SubmitAndAcquireFence(commands);
        ReleaseFence(fence);
    } else {
        device_->Submit(commands);
    }
    commands = device_->AcquireCommandBuffer();
    Check(commands != nullptr, "SDL_AcquireGPUCommandBuffer");
    // Uniform data belongs to a command buffer: the frame's point-light block goes again.
    device_->PushFragmentUniformData(commands, 1, &lightBlock_, sizeof lightBlock_);
    // Without a pass only the command buffer is replaced.
    if (!pass) return;
    *pass = device_->BeginRenderPass(commands, passRecord_.HasColour ? &passRecord_.Colour : nullptr,
                                     passRecord_.HasColour ? 1 : 0, &passRecord_.Depth);
    Check(*pass != nullptr, "SDL_BeginGPURenderPass");
    hasBand_ = false;
    if (passRecord_.Clipped) {
        device_->SetViewport(*pass, passRecord_.Viewport);
        device_->SetScissor(*pass, passRecord_.Scissor);
    }
}

void Renderer::Lap(SDL_GPUCommandBuffer*& commands, SDL_GPURenderPass** pass, std::string_view name) {
    // The swapchain's command buffer cannot be submitted before its blit.
    if (!PassTimes || commands == swapchainCommands_) return;
    Resubmit(commands, pass, true);
    // Resubmit has just started a fresh command buffer, so its descriptor count restarts; the next
    // Reserve adds the draw's slots.
    descriptors_ = 0;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    std::string key = lapPrefix_;
    key += name;
    (*PassTimes)[key] += static_cast<double>(now - lapStart_) / 1e6;
    lapStart_ = now;
}

void Renderer::DrawOne(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const DrawCommand& command,
                       const View& view) {
    const Material& m = command.Material;
    const bool mirror = m.Pass == Pass::Mirror;
    const DrawMode mode = mirror ? DrawMode{} : ModeOf(command);
    // Mirrors always use the mirror program with a default DrawMode; other draws take enhanced or
    // palette from ModeOf.
    const char* program = mirror ? "mirror" : mode.Enhanced ? "enhanced" : "palette";
    device_->BindGraphicsPipeline(pass, Pipeline({program, m.Pass, command.Primitive, Geometry::Mesh, currentSamples_,
                                                  Output::Colour, m.Blend}));
    const SDL_GPUBufferBinding vertices{MeshBuffer(command.Mesh), 0};
    device_->BindVertexBuffers(pass, 0, &vertices, 1);

    // Row vectors: the object's own matrix applies first.
    const Matrix4x4 matrix = m.Pass == Pass::Overlay ? command.World
                                                     : command.World *
                                                           DepthPull::Of(view.Position, command.Primitive, m.DepthLayer) *
                                                           view.ViewProjection;
    if (mode.Enhanced) {
        // DrawEnhanced takes over from here, before this path's matrix push, bindings and
        // counters.
        DrawEnhanced(commands, pass, command, matrix, mode.Mode, view);
        return;
    }
    device_->PushVertexUniformData(commands, 0, &matrix, sizeof matrix);

    if (mirror) {
        if (!Panorama) return; // a mirror shows nothing without a panorama, and counts nothing
        BindPanorama(commands, pass, *Panorama, Panorama->MirrorSky, m.RowShift, view.Position);
    } else {
        // A flat draw binds texture 0 in both places.
        const bool textured = m.Texture != -1;
        const SDL_GPUTextureSamplerBinding samplers[2] = {
            {TextureOf(textured ? m.Texture : 0), indexSampler_},
            {TextureOf(textured ? m.Palette : 0), paletteSampler_},
        };
        device_->BindFragmentSamplers(pass, 0, samplers, 2);
        const PaletteUniforms uniforms{m.Colour, textured ? 1 : 0, m.FrameCount, command.Frame, 0};
        device_->PushFragmentUniformData(commands, 0, &uniforms, sizeof uniforms);
    }
    ++frameDraws_;
    // Only triangle lists add triangles: a Count of 36 adds 12, and line draws add only to
    // frameDraws_.
    if (command.Primitive == Primitive::Triangles) frameTriangles_ += command.Count / 3;
    device_->DrawPrimitives(pass, static_cast<std::uint32_t>(command.Count), 1,
                            static_cast<std::uint32_t>(command.First), 0);
}

} // namespace Qel::Engine::Render
