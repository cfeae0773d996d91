#pragma once
// The console panel's drawing and its touch areas. Until the console view arrives it knows
// only where a point lies: inside the panel above its prompt line, on the prompt line, on the
// close button or below the panel.
#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Game::Tools {

enum class ConsoleSpot { Panel = 0, Prompt = 1, Close = 2, Below = 3 };

class ConsoleView {
public:
    static constexpr float LineHeight = 10;
    static constexpr float CloseSide = 24;

    // The close button in the top right corner of the panel, inside the safe area.
    Engine::Render::CanvasRect CloseArea(float bottom, const Engine::Render::CanvasRect& safe) const {
        (void)bottom;
        return {safe.X + safe.Width - CloseSide, safe.Y, CloseSide, CloseSide};
    }
    ConsoleSpot Spot(Engine::Vector2 point, float bottom, const Engine::Render::CanvasRect& close) const {
        if (point.X >= close.X && point.X < close.X + close.Width && point.Y >= close.Y && point.Y < close.Y + close.Height)
            return ConsoleSpot::Close;
        if (point.Y >= bottom) return ConsoleSpot::Below;
        if (point.Y >= bottom - LineHeight) return ConsoleSpot::Prompt;
        return ConsoleSpot::Panel;
    }

    bool TouchControls = false; // the window has touch controls
};

} // namespace Qel::Game::Tools
