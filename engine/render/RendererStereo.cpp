// Stereo display and display gamma: the two eye targets, the scene drawn once per eye and
// composed into the frame texture by the "stereo" program, and the gamma pass that grades the
// frame into a target of its own before it is shown.
#include "engine/render/Renderer.h"
#include "engine/render/ShaderUniforms.h"
#include "engine/render/Stereo.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

constexpr SDL_GPUTextureUsageFlags SampledTarget = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;

// A full-screen pass of a post program over the whole of a target whose old content does not
// matter: the samplers and the uniform block in fragment slot 0, then the full-screen triangle.
// The caller counts the draw.
void PostPass(Renderer& renderer, SDL_GPUCommandBuffer* commands, SDL_GPUTexture* target, const char* program,
              const SDL_GPUTextureSamplerBinding* samplers, std::uint32_t samplerCount, const void* uniforms,
              std::uint32_t uniformBytes) {
    GpuDevice& device = renderer.Device();
    SDL_GPUColorTargetInfo colour{};
    colour.texture = target;
    colour.load_op = SDL_GPU_LOADOP_DONT_CARE;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = device.BeginRenderPass(commands, &colour, 1, nullptr);
    renderer.Check(pass != nullptr, "SDL_BeginGPURenderPass");
    device.BindGraphicsPipeline(pass, renderer.Pipeline({program, Pass::DoubleSided, Primitive::Triangles,
                                                         Renderer::Geometry::Post, 1, Renderer::Output::Colour,
                                                         Blend::Alpha}));
    device.BindFragmentSamplers(pass, 0, samplers, samplerCount);
    device.PushFragmentUniformData(commands, 0, uniforms, uniformBytes);
    device.DrawPrimitives(pass, 3, 1, 0, 0);
    device.EndRenderPass(pass);
}

} // namespace

void Renderer::EnsureEyes() {
    const bool wanted = Stereo != Render::Stereo::Off;
    // A pair left half made (the second creation refused) counts as missing.
    if (wanted ? eyeTargets_[0] && eyeTargets_[1] : !eyeTargets_[0] && !eyeTargets_[1]) return;
    ReleaseEyes();
    if (!wanted) return;
    for (SDL_GPUTexture*& eye : eyeTargets_)
        eye = MakeTarget(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, SampledTarget, renderWidth_, renderHeight_, 1);
}

void Renderer::ReleaseEyes() {
    for (SDL_GPUTexture*& eye : eyeTargets_) {
        if (eye) device_->ReleaseTexture(eye);
        eye = nullptr;
    }
}

void Renderer::RenderEyes(SDL_GPUCommandBuffer*& commands, const View& view, Vector4 clear) {
    for (int eye : {-1, +1}) {
        outputTarget_ = eyeTargets_[eye < 0 ? 0 : 1];
        currentEye_ = eye;
        RenderView(commands, view.Eye(eye, StereoSeparation, StereoConvergence), clear);
    }
    currentEye_ = 0;
    CompositeStereo(commands);
    outputTarget_ = frameTexture_;
}

void Renderer::CompositeStereo(SDL_GPUCommandBuffer* commands) {
    const SDL_GPUTextureSamplerBinding samplers[2] = {{eyeTargets_[0], linearSampler_},
                                                      {eyeTargets_[1], linearSampler_}};
    const StereoUniforms uniforms{{static_cast<float>(StereoModes::Layout(Stereo).value_or(StereoModes::SideBySide)),
                                   StereoModes::Swapped(Stereo) ? 1.0f : 0.0f, AspectRatio(), 0}};
    PostPass(*this, commands, frameTexture_, "stereo", samplers, 2, &uniforms, sizeof uniforms);
    ++frameDraws_;
    ++frameTriangles_;
}

void Renderer::ApplyGamma(SDL_GPUCommandBuffer* commands) {
    shown_ = frameTexture_;
    if (Gamma == 1.0f) return;
    if (!gradedTarget_)
        gradedTarget_ =
            MakeTarget(SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, SampledTarget, renderWidth_, renderHeight_, 1);
    const SDL_GPUTextureSamplerBinding sampler{frameTexture_, linearSampler_};
    const float inverse = 1.0f / Gamma;
    const GammaUniforms uniforms{{inverse, inverse, inverse, inverse}};
    PostPass(*this, commands, gradedTarget_, "gamma", &sampler, 1, &uniforms, sizeof uniforms);
    ++frameDraws_;
    ++frameTriangles_;
    shown_ = gradedTarget_;
}

void Renderer::ReleaseGraded() {
    if (gradedTarget_) device_->ReleaseTexture(gradedTarget_);
    gradedTarget_ = nullptr;
}

} // namespace Qel::Engine::Render
