// One frame of the menu list widget on NullGpu: Update and Draw of a 40-row page that scrolls
// (the headless window reports a touch state), with the selection moving every frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/render/Renderer.h"
#include "game/menu/Fonts.h"
#include "game/menu/MenuItems.h"
#include "tests/fixtures/FakeTouch.h"
#include "tests/game/menu/HeadlessUi.h"

namespace {

using namespace Qel;

void MenuFrame(benchmark::State& state) {
    Tests::HeadlessUi h;
    Tests::FakeTouch touch;
    h.Engine.Window.SetHeadlessTouch(&touch, 10);
    Game::Menu::Fonts fonts(*h.Engine.Renderer, h.Ui.Texts, nullptr, nullptr);
    Game::Menu::MenuItems items(h.Ui, fonts, 1);
    for (int i = 0; i < 40; ++i) {
        Game::Menu::MenuItems::Entry row;
        row.Text = "MENU ROW NUMBER " + std::to_string(i);
        row.Action = [] {};
        items.Add(std::move(row));
    }
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.Ui.Present(); // empties the canvas
        state.ResumeTiming();
        h.Ui.View.Layout(Game::Menu::ScreenView::Fit::Whole);
        items.Select(frame++ % 40);
        items.Update(1.0f / 60);
        items.Draw();
        benchmark::DoNotOptimize(items.Rows.data());
    }
    h.Engine.Window.SetHeadlessTouch(nullptr, 0);
}
BENCHMARK(MenuFrame)->Unit(benchmark::kMicrosecond);

} // namespace
