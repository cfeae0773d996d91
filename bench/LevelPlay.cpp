// The level play screen on the large scripted synthetic level, on the null GPU: building it
// through its constructor (with the share of each construction step between two progress
// reports), one fixed game step with its script tick share, and one frame's CPU work of the
// scene, the head-up display and Present.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/diagnostics/Profiler.h"
#include "engine/render/Renderer.h"
#include "game/flow/LoadProgress.h"
#include "game/menu/Ui.h"
#include "game/play/Viewer.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/LevelRun.h"

using namespace Qel;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Each run drops the previous screen and frees the renderer back to the mark taken before the
// first build, so every run builds from the same starting state; only the last run's split is
// printed.
void BuildLargeLevel(benchmark::State& state) {
    Tests::LevelRun run(Tests::SyntheticGameSize::Scripted(true));
    std::vector<double> shares;
    std::vector<float> marks;
    double total = 0;
    const std::int64_t mark = run.Engine.Renderer->Mark();
    for (auto _ : state) {
        // The screen is reset before Release so that its renderer resources are gone when the
        // renderer rolls back to the mark.
        run.Screen.reset();
        run.Engine.Renderer->Release(mark);
        run.DropRecords();
        std::vector<double> times;
        marks.clear();
        const auto start = SteadyClock::now();
        // Each progress report records its fraction and the milliseconds since the start, which
        // are later turned into shares.
        Game::Flow::LoadProgress progress([&](float f) {
            marks.push_back(f);
            times.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        });
        std::ostringstream quiet;
        // Standard output is captured only during construction and restored at once, so the
        // benchmark's own output is not affected.
        std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
        auto screen = std::make_unique<Game::Play::Viewer>(*run.Ui, run.Options(), run.State, progress);
        std::cout.rdbuf(old);
        const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        total = ms;
        // n reports give n + 1 shares, the last one running from the final report to the end; with
        // 400 ms in all and reports at 100 and 300 ms, the shares are 0.25, 0.5 and 0.25.
        shares.assign(times.size() + 1, 0);
        double previous = 0;
        for (std::size_t i = 0; i < times.size(); ++i) {
            shares[i] = (times[i] - previous) / ms;
            previous = times[i];
        }
        shares.back() = (ms - previous) / ms;
        benchmark::DoNotOptimize(screen.get());
    }
    state.counters["ms"] = total;
    std::ostringstream line;
    line << "Construction " << total << " ms; share up to each progress report:";
    for (std::size_t i = 0; i < shares.size(); ++i)
        line << " " << (i < marks.size() ? marks[i] : 1.0f) << ":" << static_cast<int>(shares[i] * 1000) / 10.0 << "%";
    std::cerr << line.str() << " (target under 400 ms)\n";
}
BENCHMARK(BuildLargeLevel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void FixedStep(benchmark::State& state) {
    Tests::LevelRun run(Tests::SyntheticGameSize::Scripted(true));
    run.Start();
    // With manual time, only the span handed to SetIterationTime counts, so the warm-up here and
    // the position reset in the loop stay out of the result.
    run.Run(120);
    auto& screen = *run.Screen;
    auto& profiler = run.Ui->Dev.Profiler;
    double scripts = 0, all = 0;
    // Ending the profiler frame here means the later readings of the Scripts section cover only
    // the measured steps.
    profiler.EndFrame(); // the load's frames are not counted
    // Walks in a circle in ROOM1 while the scripts of its objects run.
    run.Keys.Hold(Engine::Key::Forward);
    run.Keys.Hold(Engine::Key::TurnLeft);
    std::int64_t i = 0;
    for (auto _ : state) {
        // Back to the room's middle every two seconds, outside the measured time.
        if (i++ % 120 == 0) screen.Vuzo->Position = Tests::SyntheticGame::RoomCentre(1);
        // Any run after the level ends or the player leaves ROOM1 would measure a different scene,
        // so the benchmark stops with an error.
        if (screen.Runtime->Ending || screen.Runtime->CurrentArena != "ROOM1") {
            state.SkipWithError("the player left ROOM1");
            break;
        }
        run.Keys.BeginFrame();
        const auto start = SteadyClock::now();
        screen.RunSteps(run.Input, Game::Play::Viewer::Step);
        const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        profiler.EndFrame();
        // The script share is the profiler's Scripts milliseconds summed over all runs and divided
        // by the summed timed milliseconds.
        scripts += profiler.LastSectionMilliseconds(Engine::Diagnostics::Section::Scripts);
        all += ms;
    }
    state.counters["script_share"] = all > 0 ? scripts / all : 0;
    std::cerr << "Fixed step " << all / static_cast<double>(state.iterations()) << " ms, script tick share "
              << (all > 0 ? scripts / all : 0) << " (target under 1 ms)\n";
}
BENCHMARK(FixedStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

void FrameWork(benchmark::State& state) {
    Tests::LevelRun run(Tests::SyntheticGameSize::Scripted(true));
    run.Start();
    run.Run(120);
    auto& screen = *run.Screen;
    auto& renderer = *run.Engine.Renderer;
    // The step remainder is set once to half a step before the loop and is not changed by the loop
    // itself.
    screen.StepRemainder = Game::Play::Viewer::Step / 2;
    double all = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const Engine::Render::View view = screen.DrawScene(Game::Play::Viewer::Step);
        renderer.Present(view, screen.Background());
        const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        all += ms;
        // DropRecords runs after the timed span, so clearing what the frame left behind is not
        // counted.
        run.DropRecords();
    }
    std::cerr << "Frame (scene, HUD and Present) " << all / static_cast<double>(state.iterations())
              << " ms (target under 3 ms)\n";
}
BENCHMARK(FrameWork)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
