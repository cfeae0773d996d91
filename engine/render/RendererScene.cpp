// The scene pass. This one clears the output target (and its depth) as the backdrop asks and
// draws nothing; the scene's draws are recorded inside this pass.
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

using namespace Sdl;

void Renderer::RenderScene(SDL_GPUCommandBuffer* commands, const View&, Vector4 clear) {
    const bool multi = sceneSamples_ > 1;
    currentSamples_ = sceneSamples_;
    SDL_GPUColorTargetInfo colour{};
    colour.texture = multi ? multiColour_ : outputTarget_;
    colour.clear_color = {clear.X, clear.Y, clear.Z, clear.W};
    colour.load_op = Backdrop == Render::Backdrop::Keep ? SDL_GPU_LOADOP_LOAD : SDL_GPU_LOADOP_CLEAR;
    colour.store_op = multi ? SDL_GPU_STOREOP_RESOLVE : SDL_GPU_STOREOP_STORE;
    if (multi) colour.resolve_texture = outputTarget_;
    SDL_GPUDepthStencilTargetInfo depth{};
    depth.texture = multi ? multiDepth_ : sceneDepth_;
    depth.clear_depth = 1;
    depth.load_op = SDL_GPU_LOADOP_CLEAR;
    depth.store_op = SDL_GPU_STOREOP_DONT_CARE;
    depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    SDL_GPURenderPass* pass = device_->BeginRenderPass(commands, &colour, 1, &depth);
    Check(pass != nullptr, "SDL_BeginGPURenderPass");
    device_->EndRenderPass(pass);
}

} // namespace Qel::Engine::Render
