// The enhanced program's draws. Until the enhanced look is built, its draws show nothing and
// are not counted.
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

using namespace Sdl;

void Renderer::DrawEnhanced(SDL_GPUCommandBuffer*, SDL_GPURenderPass*, const DrawCommand&, const Matrix4x4&, int,
                            const View&) {}

} // namespace Qel::Engine::Render
