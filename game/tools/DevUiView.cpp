/*
 * Builds the overlay's sample from the profiler, the status callback, the renderer's counters and
 * memory, but only at the period's pace. It draws the overlay under the sliding console panel,
 * then the console.
 */
#include "game/tools/DevUiView.h"

#include "engine/render/Renderer.h"
#include "game/tools/DevSession.h"
#include "game/tools/DevUi.h"
#include "game/tools/OverlayText.h"

namespace Qel::Game::Tools {

DevUiView::DevUiView(Engine::Render::Renderer& renderer, const Hud::FontView& font)
    : Renderer(&renderer), Overlay(DevTextView(renderer, font)), Console(DevTextView(renderer, font)) {}

void DevUiView::Draw(DevUi& ui, DevSession& session, const Status& status) {
    if (session.Overlay == Switch::On) {
        const double now = Clock->Seconds();
        // Lines are rebuilt when empty or stale: built at 10.0 s, they are reused at 10.2 s and
        // rebuilt at 10.25 s.
        if (Lines.empty() || now - LinesTime >= LinesPeriod) {
            OverlaySample sample;
            sample.Profiler = &session.Profiler;
            if (status) sample.Status = status();
            sample.Display = TechLines;
            sample.DrawCalls = Renderer->DrawCalls();
            sample.Triangles = Renderer->Triangles();
            sample.GpuWait = Renderer->GpuWait();
            sample.Memory = MemorySample::Now();
            Lines = OverlayText::Lines(sample);
            LinesTime = now;
        }
        // The offset is the console's current lower edge, so the overlay slides down with the
        // panel.
        Overlay.Draw(Lines, ui.Console.Slide * ConsoleView::PanelHeight);
    }
    Console.Draw(ui.Console, session.Log);
}

} // namespace Qel::Game::Tools
