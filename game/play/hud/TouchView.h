#pragma once
// The on-screen touch controls drawn over every screen. The touch view arrives with its own
// work; until then it draws nothing (no window of this build has touch controls).
namespace Qel::Engine {
class Window;
namespace Render {
class Renderer;
}
} // namespace Qel::Engine

namespace Qel::Game::Hud {

class FontView;

class TouchView {
public:
    TouchView(Engine::Render::Renderer& renderer, FontView& font) : renderer_(&renderer), font_(&font) {}

    void Draw(Engine::Window& window) { (void)window; }

private:
    Engine::Render::Renderer* renderer_;
    FontView* font_;
};

} // namespace Qel::Game::Hud
