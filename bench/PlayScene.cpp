// The CPU time of one scene drawing of the level play screen (blending, cameras, listener,
// level, objects, ropes, effects and the head-up display queued) on the play layout with a
// hundred script objects moving between their ticks, on the null GPU. Present runs outside the
// measured time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/platform/Input.h"
#include "engine/render/NullGpu.h"
#include "engine/render/Renderer.h"
#include "formats/Cmi.h"
#include "formats/QelData.h"
#include "game/flow/GameState.h"
#include "game/flow/LoadProgress.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "game/play/Viewer.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Engine::Vector3;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Times the CPU work of Viewer::DrawScene alone: it builds a viewer on level 7, swaps in a hundred
// test objects, then times each call by hand, leaving Present and the clearing of the null GPU's
// records outside the measured span.
void DrawScene(benchmark::State& state) {
    Tests::SyntheticGame game(Tests::SyntheticGameSize::Play());
    Tests::NullRenderer engine;
    Engine::Input input;
    Game::Flow::Settings settings;
    Tests::TempDir user;
    Formats::QelData data;
    data.Root = game.Root().string();
    Game::Menu::Ui ui(data, engine.Window, *engine.Renderer, engine.Audio, input, settings, user.Path());
    Game::Flow::GameState campaign;
    Game::Flow::LoadProgress progress;
    Game::Play::ViewerOptions options;
    options.Level = 7;
    std::unique_ptr<Game::Play::Viewer> viewer;
    {
        std::ostringstream quiet;
        std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
        viewer = std::make_unique<Game::Play::Viewer>(ui, options, campaign, progress);
        viewer->Frame(2.0f / 60, std::nullopt);
        std::cout.rdbuf(old);
    }

    // A hundred three-part objects on a grid over the first two rooms, each moved since its
    // last tick, drawn in between.
    std::vector<std::unique_ptr<Game::Objects::QelObject>> owned;
    std::vector<Game::Objects::QelObject*> objects;
    const auto model = viewer->Program->GetModel("TOTEM");
    for (int i = 0; i < 100; ++i) {
        auto o = std::make_unique<Game::Objects::QelObject>();
        // Even i go to room 1 and odd i to room 2, so each room gets fifty objects.
        const int room = 1 + i % 2;
        o->Model = model;
        o->Arena = Tests::SyntheticGame::RoomName(room);
        // Column i / 2 % 10 steps 3 units in x and row i / 20 steps 6 units in y. For example, i =
        // 23 gives room 2, column 1 (x offset -12) and row 1 (y offset -9), so each room holds a
        // 10 x 5 grid.
        o->Position = Tests::SyntheticGame::RoomCentre(room) +
                      Vector3{-15.0f + 3.0f * static_cast<float>(i / 2 % 10), -15.0f + 6.0f * static_cast<float>(i / 20), 0};
        // Remember is called before the 0.5 shift in x, so the remembered and current positions
        // always differ by that step.
        o->Remember();
        o->Position += {0.5f, 0, 0};
        // Yaw steps by 7 degrees and wraps at 360; for example, i = 60 gives 420 % 360 = 60.
        o->Yaw = static_cast<float>(7 * i % 360);
        objects.push_back(o.get());
        owned.push_back(std::move(o));
    }
    // The runtime's own list is copied here and put back after the loop, before `owned` frees the
    // test objects at the end of the function.
    const Engine::FrontList<Game::Objects::QelObject*> saved = viewer->Runtime->Objects;
    viewer->Runtime->Objects = objects;
    viewer->StepRemainder = 1.0f / 120;

    Engine::Render::Renderer& renderer = *engine.Renderer;
    std::size_t draws = 0;
    for (auto _ : state) {
        // Only DrawScene lies between the two clock reads. Because of UseManualTime, the span
        // passed to SetIterationTime is the time reported.
        const auto start = SteadyClock::now();
        const Engine::Render::View view = viewer->DrawScene(1.0f / 60);
        const auto end = SteadyClock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The queue is read before Present, so "draws" reports the last iteration's queued draw
        // count.
        draws = renderer.Queue().size();
        renderer.Present(view, viewer->Background());
        // Every record list of the null GPU is emptied after each Present, so the lists do not
        // keep growing across iterations.
        engine.Gpu->Calls.clear();
        engine.Gpu->Uploads.clear();
        engine.Gpu->RenderPasses.clear();
        engine.Gpu->Submitted.clear();
        engine.Gpu->UniformPushes.clear();
        engine.Gpu->DrawRecords.clear();
        engine.Gpu->Viewports.clear();
        engine.Gpu->Scissors.clear();
        engine.Gpu->SamplerBindings.clear();
        engine.Gpu->VertexBufferBindings.clear();
        engine.Gpu->Maps.clear();
    }
    viewer->Runtime->Objects = saved;
    state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(DrawScene)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
