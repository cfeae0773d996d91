#pragma once
// Places a fixed-size picture (600 x 360 units unless a screen says otherwise) on the
// renderer's 2-D canvas, centred in the usable area, and maps the mouse back into picture
// units. Every 2-D screen lays out at the start of its frame and draws in picture units.
#include <optional>
#include <utility>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine {
class Input;
namespace Render {
class Renderer;
}
} // namespace Qel::Engine

namespace Qel::Game::Menu {

class ScreenView {
public:
    enum class Fit {
        Whole = 0,  // the picture fits inside the usable area
        Height = 1, // the picture fills the usable height when that area is 4:3
    };
    static constexpr Engine::Vector2 DefaultSize{600, 360};

    explicit ScreenView(Engine::Render::Renderer& renderer) : renderer_(&renderer) {}

    // Recomputes Scale and Offset for this frame from the canvas and its safe area.
    void Layout(Fit fit, std::optional<Engine::Vector2> content = std::nullopt);
    // The usable area: the safe rectangle widened so that it is centred on the canvas (the
    // larger of two opposite margins on both sides).
    static Engine::Render::CanvasRect Centred(const Engine::Render::CanvasRect& safe, Engine::Vector2 canvas);
    // The scale and the offset inside the area that place content of that size.
    static std::pair<float, Engine::Vector2> Place(Fit fit, Engine::Vector2 content, Engine::Vector2 area);
    // The rectangle in picture units as canvas units.
    Engine::Render::CanvasRect ToCanvas(const Engine::Render::CanvasRect& r) const {
        return {Offset.X + r.X * Scale, Offset.Y + r.Y * Scale, r.Width * Scale, r.Height * Scale};
    }
    // The mouse position in picture units; a window of height 0 maps from (0, 0).
    Engine::Vector2 Pointer(const Engine::Input& input) const;

    Engine::Render::Renderer& Renderer() const { return *renderer_; }

    float Scale = 1;        // canvas units per picture unit
    Engine::Vector2 Offset; // canvas position of the picture's top-left corner

private:
    Engine::Render::Renderer* renderer_;
};

} // namespace Qel::Game::Menu
