// One view's scene in the look the frame's lighting selects, and the scene pass of the
// original look: the backdrop, the sky, the six passes over the main queue, and the insets with
// the canvas between them when the frame has insets.
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

using namespace Sdl;

void Renderer::RenderView(SDL_GPUCommandBuffer*& commands, const View& view, Vector4 clear) {
    // A lighting selects the enhanced look.
    if (Lighting) {
        RenderEnhanced(commands, view, clear, *Lighting);
    } else {
        RenderScene(commands, view, clear);
    }
}

SDL_GPURenderPass* Renderer::BeginScene(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* target, Vector4 clear) {
    const bool multi = sceneSamples_ > 1;
    SDL_GPUColorTargetInfo colour{};
    colour.texture = multi ? multiColour_ : target;
    colour.clear_color = {clear.X, clear.Y, clear.Z, clear.W};
    colour.load_op = Backdrop == Render::Backdrop::Keep ? SDL_GPU_LOADOP_LOAD : SDL_GPU_LOADOP_CLEAR;
    colour.store_op = multi ? SDL_GPU_STOREOP_RESOLVE_AND_STORE : SDL_GPU_STOREOP_STORE;
    if (multi) colour.resolve_texture = target;
    SDL_GPUDepthStencilTargetInfo depth{};
    depth.texture = multi ? multiDepth_ : sceneDepth_;
    depth.clear_depth = 1;
    // The enhanced look's prepass may have filled the depth already, for this pass only.
    depth.load_op = sceneDepthLoaded_ && !multi ? SDL_GPU_LOADOP_LOAD : SDL_GPU_LOADOP_CLEAR;
    sceneDepthLoaded_ = false;
    // A split pass (Reserve, Lap) reloads the depth drawn so far.
    depth.store_op = Splits() ? SDL_GPU_STOREOP_STORE : SDL_GPU_STOREOP_DONT_CARE;
    depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    SDL_GPURenderPass* pass = BeginPass(commands, &colour, depth);
    currentSamples_ = sceneSamples_;
    return pass;
}

void Renderer::DrawScenePasses(SDL_GPUCommandBuffer*& commands, SDL_GPURenderPass*& pass,
                               const std::vector<DrawCommand>& list, const View& view, bool sky, bool overlay) {
    for (Render::Pass p : {Pass::Solid, Pass::DoubleSided, Pass::Mirror, Pass::Blended, Pass::OnTop, Pass::Overlay}) {
        if (p == Pass::Overlay && !overlay) continue;
        if (p == Pass::Blended && sky && Panorama) {
            DrawSky(commands, pass, view, *Panorama);
            Lap(commands, &pass, "sky");
        }
        DrawPass(commands, pass, list, p, view);
    }
}

void Renderer::RenderScene(SDL_GPUCommandBuffer*& commands, const View& view, Vector4 clear) {
    SDL_GPURenderPass* pass = BeginScene(commands, outputTarget_, clear);
    const bool insets = !frameInsets_.empty();
    // The Overlay pass is drawn over the insets when there are some.
    DrawScenePasses(commands, pass, queue_, view, Backdrop == Render::Backdrop::Sky, !insets);
    device_->EndRenderPass(pass);
    currentSamples_ = 1;

    if (insets) {
        RenderInsets(commands, InsetLayer::Under);
        RenderCanvas(commands);
        RenderInsets(commands, InsetLayer::Over);
    }
}

} // namespace Qel::Engine::Render
