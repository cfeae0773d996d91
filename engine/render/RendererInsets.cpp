// Insets: small views drawn into a rectangle of the canvas after the main scene, under or over
// the canvas, each with a fresh depth buffer; and the canvas pass between them.
#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/render/Renderer.h"

namespace Qel::Engine::Render {

using namespace Sdl;

namespace {

// The view of the canvas pass: overlay matrices do not use it.
View ZeroView() {
    const Matrix4x4 zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    View view;
    view.ViewProjection = zero;
    view.ClipToDirection = zero;
    view.Camera.Projection = zero;
    return view;
}

// The intersection of [start, start + length) with [0, limit), as a start and a length.
std::pair<std::int32_t, std::int32_t> Clamped(std::int32_t start, std::int32_t length, std::int32_t limit) {
    std::int64_t from = std::clamp<std::int64_t>(start, 0, limit);
    std::int64_t to = std::clamp<std::int64_t>(std::int64_t{start} + length, from, limit);
    return {static_cast<std::int32_t>(from), static_cast<std::int32_t>(to - from)};
}

} // namespace

void Renderer::BeginInset(const View& view, const CanvasRect& rect, InsetContent content, InsetLayer layer) {
    Inset* inset = nullptr;
    if (!freeInsets_.empty()) {
        inset = freeInsets_.back();
        freeInsets_.pop_back();
    } else {
        insetStore_.push_back(std::make_unique<Inset>());
        inset = insetStore_.back().get();
    }
    inset->View = view;
    inset->Rect = rect;
    inset->Content = content;
    inset->Layer = layer;
    inset->Commands.clear();
    currentInset_ = inset;
    frameInsets_.push_back(inset);
}

void Renderer::EndInset() {
    currentInset_ = nullptr;
}

void Renderer::ClearInsets() {
    for (Inset* inset : frameInsets_) freeInsets_.push_back(inset);
    frameInsets_.clear();
    currentInset_ = nullptr;
}

void Renderer::RenderInsets(SDL_GPUCommandBuffer*& commands, InsetLayer layer) {
    for (Inset* inset : frameInsets_)
        if (inset->Layer == layer) RenderInset(commands, *inset);
}

void Renderer::RenderInset(SDL_GPUCommandBuffer*& commands, const Inset& inset) {
    // Pixels per canvas unit.
    const float k = static_cast<float>(renderHeight_) / CanvasHeight;
    const CanvasRect& r = inset.Rect;
    const SDL_GPUViewport viewport{r.X * k, r.Y * k, r.Width * k, r.Height * k, 0, 1};
    // The scissor in whole pixels, kept inside the target: Vulkan refuses negative offsets.
    auto [x, width] = Clamped(SaturatingInt(viewport.x), SaturatingInt(std::ceil(viewport.w)), renderWidth_);
    auto [y, height] = Clamped(SaturatingInt(viewport.y), SaturatingInt(std::ceil(viewport.h)), renderHeight_);
    if (width == 0 || height == 0) return; // nothing of it is on the target
    const SDL_Rect scissor{x, y, width, height};

    SDL_GPURenderPass* pass = BeginOver(commands);
    ClipPass(pass, viewport, scissor);
    // In stereo (CurrentEye -1 or +1) the inset is seen from that eye of its view.
    const View view =
        currentEye_ == 0 ? inset.View : inset.View.Eye(currentEye_, StereoSeparation, StereoConvergence);
    const bool scene = inset.Content == InsetContent::Scene;
    lapPrefix_ = "inset ";
    DrawScenePasses(commands, pass, scene ? queue_ : inset.Commands, view, scene, false);
    lapPrefix_.clear();
    device_->EndRenderPass(pass);
}

void Renderer::RenderCanvas(SDL_GPUCommandBuffer*& commands) {
    SDL_GPURenderPass* pass = BeginOver(commands);
    lapPrefix_ = "canvas ";
    DrawPass(commands, pass, queue_, Pass::Overlay, ZeroView());
    lapPrefix_.clear();
    device_->EndRenderPass(pass);
}

} // namespace Qel::Engine::Render
