#include "game/menu/ScreenView.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"

namespace Qel::Game::Menu {

void ScreenView::Layout(Fit fit, std::optional<Engine::Vector2> content) {
    Engine::Render::CanvasRect safe = renderer_->CanvasSafeArea();
    Engine::Vector2 canvas{renderer_->AspectRatio() * 360.0f, 360.0f};
    // The larger of two opposite margins on both sides, so the area is centred.
    float left = std::max(safe.X, canvas.X - (safe.X + safe.Width));
    float top = std::max(safe.Y, canvas.Y - (safe.Y + safe.Height));
    Engine::Vector2 area{canvas.X - 2 * left, canvas.Y - 2 * top};
    Engine::Vector2 size = content.value_or(DefaultSize);
    float scale = area.Y / size.Y;
    if (!(fit == Fit::Height && std::fabs(area.X / area.Y - 1.3333334f) < 0.01f))
        scale = std::min(area.X / size.X, scale);
    Scale = scale;
    Offset = Engine::Vector2{(area.X - size.X * scale) / 2 + left, (area.Y - size.Y * scale) / 2 + top};
}

} // namespace Qel::Game::Menu
