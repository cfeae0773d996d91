/*
 * Draws the console panel at its slide position and tells which part of it a touch point falls on.
 * Draw puts the panel's lower edge at Slide × PanelHeight, draws the panel and its edge line, then
 * the prompt, the close button and the right-aligned banner, then the newest log lines upward from
 * the edge. The prompt string is rebuilt only when the typed line changes. CloseArea and Spot take
 * the same lower edge, so the drawn button and its touch test stay in the same place.
 */
#include "game/tools/ConsoleView.h"

#include <algorithm>

#include "engine/diagnostics/LogRing.h"
#include "engine/render/Renderer.h"
#include "game/tools/BuildInfo.h"
#include "game/tools/DevConsole.h"

namespace Qel::Game::Tools {

using Engine::Render::CanvasRect;

ConsoleView::ConsoleView(DevTextView text) : Text(std::move(text)), Banner("QEL SDL " + BuildInfo::Current().Version) {}

void ConsoleView::Fill(const CanvasRect& rect, Engine::Vector4 colour) {
    Engine::Render::Material flat;
    flat.Colour = colour;
    flat.Pass = Engine::Render::Pass::Overlay;
    Text.Renderer->AddQuad(rect, {0, 0}, {1, 1}, flat);
}

void ConsoleView::Draw(const DevConsole& console, const Engine::Diagnostics::LogRing& ring) {
    // A Slide of 0 means the panel is fully away, so nothing is drawn.
    if (console.Slide <= 0) return;
    // The panel's lower edge: Slide 0.5 gives b = 90, so the panel spans -90 to 90 and its top
    // half is off the canvas.
    const float b = console.Slide * PanelHeight;
    // The canvas width follows from its fixed height and the window's aspect ratio, so the panel
    // spans the whole width.
    const float width = Text.Renderer->AspectRatio() * Engine::Render::Renderer::CanvasHeight;
    Fill({0, b - PanelHeight, width, PanelHeight}, PanelColour);
    Fill({0, b, width, 1}, LineColour);

    // Building the prompt only on a change avoids making a new string every frame while the line
    // stays the same.
    if (console.Line != ShownLine) {
        Prompt.assign("] ");
        Prompt += console.Line;
        Prompt += '_';
        ShownLine = console.Line;
    }
    Text.Draw(Prompt, Margin, b - Margin);
    DrawClose(b);
    Text.Draw(Banner, width - Margin - Text.Width(Banner), b - Margin);

    // Copies Scroll + ShownLines lines and leaves out the last Scroll of them. With 23 copied and
    // Scroll 5, n = 18 and indices 17 down to 0 are drawn. With 10 copied and Scroll 5, n = 5 and
    // only indices 4 to 0 are drawn.
    ring.CopyLast(console.Scroll + ShownLines, LogLines);
    const int n = std::max(static_cast<int>(LogLines.size()) - console.Scroll, 0);
    // The first log line goes 13 units above the edge, clear of the prompt drawn at b - Margin,
    // and each further line goes LineStep higher.
    float y = b - 13;
    for (int i = n - 1; i >= std::max(n - ShownLines, 0); --i, y -= LineStep)
        Text.Draw(LogLines[static_cast<std::size_t>(i)], Margin, y);
}

CanvasRect ConsoleView::CloseArea(float bottom, const CanvasRect& safe) const {
    // While the panel is partly off the canvas, bottom - PanelHeight is above the safe area, so
    // the button keeps to the safe area's top. With bottom 180 and a safe area at y 0, its top is
    // at 4.
    return {safe.X + safe.Width - CloseSide - Margin, std::max(safe.Y, bottom - PanelHeight) + Margin, CloseSide,
            CloseSide};
}

ConsoleSpot ConsoleView::Spot(Engine::Vector2 point, float bottom, const CanvasRect& close) const {
    // Y grows downward, so this is under the panel's edge. This test comes first, so a touch down
    // there never counts as the button.
    if (point.Y > bottom) return ConsoleSpot::Below;
    if (point.X >= close.X && point.X < close.X + close.Width && point.Y >= close.Y && point.Y < close.Y + close.Height)
        return ConsoleSpot::Close;
    // The close test comes before the prompt band, so where the two overlap the button wins.
    if (point.Y >= bottom - PromptHeight) return ConsoleSpot::Prompt;
    return ConsoleSpot::Panel;
}

void ConsoleView::DrawClose(float bottom) {
    if (!TouchControls) return;
    const CanvasRect area = CloseArea(bottom, Text.Renderer->CanvasSafeArea());
    Fill(area, CloseColour);
    // The cross is two diagonals of 9 squares, each 16/9 units wide, spanning 16 units inset 8
    // from the 32-unit button's sides. The second diagonal runs from area.Y + 24 - side up to
    // area.Y + 8.
    constexpr float side = 16.0f / 9;
    for (int i = 0; i < 9; ++i) {
        const float x = area.X + 8 + static_cast<float>(i) * side;
        Fill({x, area.Y + 8 + static_cast<float>(i) * side, side, side}, LineColour);
        Fill({x, area.Y + 24 - static_cast<float>(i + 1) * side, side, side}, LineColour);
    }
}

} // namespace Qel::Game::Tools
