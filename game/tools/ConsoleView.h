#pragma once
// The console panel over the top half of the 2-D canvas: the panel and its edge line, the
// prompt, the banner, the newest log lines and, when the window has touch controls, a close
// button; and where a touch lands: inside the panel above its prompt line, on the prompt line,
// on the close button or below the panel. Canvas units, y downward.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"
#include "game/tools/DevTextView.h"

namespace Qel::Engine::Diagnostics {
class LogRing;
}

namespace Qel::Game::Tools {

class DevConsole;

enum class ConsoleSpot { Panel = 0, Prompt = 1, Close = 2, Below = 3 };

class ConsoleView {
public:
    static constexpr float PanelHeight = 180;
    static constexpr int ShownLines = 18;
    static constexpr float LineStep = 9;
    static constexpr float Margin = 4;
    static constexpr float CloseSide = 32;
    static constexpr float PromptHeight = 22; // the prompt line's touch band above the edge
    static constexpr Engine::Vector4 PanelColour{0.02f, 0.03f, 0.06f, 0.85f};
    static constexpr Engine::Vector4 LineColour{0.5f, 0.6f, 0.8f, 1.0f};
    static constexpr Engine::Vector4 CloseColour{0.15f, 0.18f, 0.25f, 0.9f};

    // The banner is "QEL SDL " and the build's version.
    explicit ConsoleView(DevTextView text);

    // Draws the panel slid in by the console's Slide, with the newest lines of the ring.
    void Draw(const DevConsole& console, const Engine::Diagnostics::LogRing& ring);
    // The close button: a square 4 units inside the safe area's top right corner that follows
    // the panel's lower edge while it slides.
    Engine::Render::CanvasRect CloseArea(float bottom, const Engine::Render::CanvasRect& safe) const;
    ConsoleSpot Spot(Engine::Vector2 point, float bottom, const Engine::Render::CanvasRect& close) const;
    // The close button with its cross, when the window has touch controls.
    void DrawClose(float bottom);

    DevTextView Text;
    std::string Banner;
    std::vector<std::string> LogLines; // reused for every frame's copy of the ring
    std::string ShownLine;             // the typed line the prompt was made from
    std::string Prompt = "] _";
    bool TouchControls = false; // the window has touch controls: the close button shows

private:
    void Fill(const Engine::Render::CanvasRect& rect, Engine::Vector4 colour);
};

} // namespace Qel::Game::Tools
