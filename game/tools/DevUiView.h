#pragma once
// Draws the developer overlay and the console over every screen, from the renderer's present
// hook. Until the overlay and console views arrive it draws nothing, but keeps the overlay's
// technical lines the game hands it.
#include <functional>
#include <string>
#include <vector>

#include "game/tools/ConsoleView.h"

namespace Qel::Engine::Render {
class Renderer;
}
namespace Qel::Game::Hud {
class FontView;
}

namespace Qel::Game::Tools {

class DevUi;
class DevSession;

class DevUiView {
public:
    using Status = std::function<std::vector<std::string>()>;

    DevUiView(Engine::Render::Renderer& renderer, Hud::FontView& font) : renderer_(&renderer), font_(&font) {}

    void Draw(DevUi& ui, DevSession& session, const Status& status) {
        (void)ui;
        (void)session;
        (void)status;
    }

    Tools::ConsoleView Console;
    std::vector<std::string> TechLines; // the overlay's technical lines

private:
    Engine::Render::Renderer* renderer_;
    Hud::FontView* font_;
};

} // namespace Qel::Game::Tools
