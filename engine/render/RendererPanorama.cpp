// The sky behind the scene and the panorama that the sky and mirror draws read.
#include "engine/render/Renderer.h"
#include "engine/render/ShaderUniforms.h"

namespace Qel::Engine::Render {

using namespace Sdl;

void Renderer::BindPanorama(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const Render::Panorama& panorama,
                            int image, float rowShift, Vector3 camera) {
    // Nearest and clamped: the programs wrap and filter themselves.
    const SDL_GPUTextureSamplerBinding samplers[2] = {
        {TextureOf(image), paletteSampler_},
        {TextureOf(panorama.Palette), paletteSampler_},
    };
    device_->BindFragmentSamplers(pass, 0, samplers, 2);
    const PanoramaUniforms uniforms{panorama.WrapWidth,
                                    panorama.HorizonRow,
                                    panorama.Offset,
                                    panorama.Height,
                                    panorama.TopColour,
                                    panorama.BottomColour,
                                    rowShift,
                                    static_cast<std::int32_t>(panorama.Sampling),
                                    {camera, 1}};
    device_->PushFragmentUniformData(commands, 0, &uniforms, sizeof uniforms);
}

void Renderer::DrawSky(SDL_GPUCommandBuffer* commands, SDL_GPURenderPass* pass, const View& view,
                       const Render::Panorama& panorama) {
    device_->BindGraphicsPipeline(pass, Pipeline({"sky", Pass::DoubleSided, Primitive::Triangles, Geometry::Screen,
                                                  currentSamples_, Output::Colour, Blend::Alpha}));
    // A stereo eye's view carries its own clip-to-direction matrix.
    const Matrix4x4 directions =
        view.HasCamera && currentEye_ == 0 ? view.Camera.SkyDirections() : view.ClipToDirection;
    device_->PushVertexUniformData(commands, 0, &directions, sizeof directions);
    BindPanorama(commands, pass, panorama, panorama.Sky, 0, view.Position);
    // The far end of the depth range: the depth test keeps the sky to the pixels that nothing
    // opaque covers (still at the cleared depth 1).
    DepthRange(pass, 1, 1);
    hasBand_ = false;
    ++frameDraws_;
    ++frameTriangles_;
    device_->DrawPrimitives(pass, 3, 1, 0, 0); // the full-screen triangle, no vertex buffer
}

} // namespace Qel::Engine::Render
