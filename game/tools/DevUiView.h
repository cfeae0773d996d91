#pragma once
// Draws the developer overlay and the console over every screen, from the renderer's present
// hook: the overlay's lines, rebuilt at most every 0.25 s while it is on, below the console's
// panel, then the console.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "game/tools/ConsoleView.h"
#include "game/tools/OverlayView.h"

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
    static constexpr double LinesPeriod = 0.25; // seconds between rebuilds of the overlay's lines

    DevUiView(Engine::Render::Renderer& renderer, const Hud::FontView& font);

    void Draw(DevUi& ui, DevSession& session, const Status& status);

    Engine::Render::Renderer* Renderer;
    OverlayView Overlay;
    ConsoleView Console;
    std::vector<std::string> Lines;     // the overlay lines last built
    std::vector<std::string> TechLines; // the overlay's technical lines, set on every display change
    double LinesTime = 0;               // the clock's seconds when Lines were built
    const Engine::Clock* Clock = &Engine::Clock::System();
};

} // namespace Qel::Game::Tools
