/*
 * Computes, once per frame, the scale and offset that put the fixed-size picture on the 2-D
 * canvas. Layout takes the renderer's safe area, makes it symmetric with Centred, fits the content
 * with Place and stores the result in Scale and Offset. ToCanvas and Pointer read those two
 * fields, so they match the drawn picture only after Layout has run in the same frame.
 */
#include "game/menu/ScreenView.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/Input.h"
#include "engine/render/Renderer.h"

namespace Qel::Game::Menu {

void ScreenView::Layout(Fit fit, std::optional<Engine::Vector2> content) {
    Engine::Render::CanvasRect safe = renderer_->CanvasSafeArea();
    // The canvas has a fixed height, and its width follows the window's aspect ratio.
    Engine::Vector2 canvas{renderer_->AspectRatio() * Engine::Render::Renderer::CanvasHeight,
                           Engine::Render::Renderer::CanvasHeight};
    Engine::Render::CanvasRect area = Centred(safe, canvas);
    auto [scale, offset] = Place(fit, content.value_or(DefaultSize), {area.Width, area.Height});
    Scale = scale;
    Offset = offset + Engine::Vector2{area.X, area.Y};
}

Engine::Render::CanvasRect ScreenView::Centred(const Engine::Render::CanvasRect& safe, Engine::Vector2 canvas) {
    // Example: with safe X 10 and width 300 on a canvas 340 wide, the right margin is 30, so left
    // becomes 30 and the width becomes 280.
    float left = std::max(safe.X, canvas.X - (safe.X + safe.Width));
    float top = std::max(safe.Y, canvas.Y - (safe.Y + safe.Height));
    return {left, top, canvas.X - 2 * left, canvas.Y - 2 * top};
}

std::pair<float, Engine::Vector2> ScreenView::Place(Fit fit, Engine::Vector2 content, Engine::Vector2 area) {
    // Example for Whole: content 600 x 360 in an area 720 x 360 gives scale min(1.2, 1) = 1 and
    // offset (60, 0).
    float scale = area.Y / content.Y;
    // Only a 4:3 area lets the height decide alone.
    if (!(fit == Fit::Height && std::fabs(area.X / area.Y - 1.3333334f) < 0.01f))
        scale = std::min(area.X / content.X, scale);
    return {scale, (area - content * scale) / 2};
}

Engine::Vector2 ScreenView::Pointer(const Engine::Input& input) const {
    const int h = renderer_->Target().Size().Height;
    // Window pixels are scaled to canvas units by the ratio of the canvas height to the window
    // height, and then ToCanvas is undone.
    Engine::Vector2 p = h > 0 ? input.PointerPosition * (Engine::Render::Renderer::CanvasHeight / static_cast<float>(h))
                              : Engine::Vector2{};
    return (p - Offset) / Scale;
}

} // namespace Qel::Game::Menu
