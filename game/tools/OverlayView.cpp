/*
 * Draws the overlay lines over a backdrop quad in the overlay pass, measuring every line first so
 * the backdrop fits the widest.
 */
#include "game/tools/OverlayView.h"

#include <algorithm>

#include "engine/render/Renderer.h"

namespace Qel::Game::Tools {

void OverlayView::Draw(const std::vector<std::string>& lines, float top) {
    float width = 0;
    for (const std::string& line : lines) width = std::max(width, Text.Width(line));
    Engine::Render::Material flat;
    flat.Colour = Backdrop;
    flat.Pass = Engine::Render::Pass::Overlay;
    // With no lines the backdrop is still added, 6 by 6.
    Text.Renderer->AddQuad({0, top, width + 6, LineStep * static_cast<float>(lines.size()) + 6}, {0, 0}, {1, 1}, flat);
    for (std::size_t i = 0; i < lines.size(); ++i) Text.Draw(lines[i], 3, top + 10 + LineStep * static_cast<float>(i));
}

} // namespace Qel::Game::Tools
