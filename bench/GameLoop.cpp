// The game loop's own cost per frame around a screen that does nothing: the event pump, the
// developer UI, typing, the audio update, the profiler, the display watch and the limiter's
// check, on the test host (headless window, NullGpu renderer, muted audio).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "engine/diagnostics/Log.h"
#include "game/flow/Game.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHost.h"

namespace {

using namespace Qel;
using Game::Flow::Event;

constexpr int FramesPerRun = 1000;

class IdleScreen final : public Game::Flow::IScreen {
public:
    Event Frame(float, const std::optional<std::filesystem::path>&) override {
        return ++frames_ < FramesPerRun ? Event::None : Event::Quit;
    }
    std::vector<std::string> Status() const override { return {"idle"}; }
    void Dispose() override {}

private:
    int frames_ = 0;
};

void GameLoopFrame(benchmark::State& state) {
    Engine::Diagnostics::Log::Capture(Engine::Diagnostics::Log::Capacity);
    Tests::SyntheticGame data;
    Tests::TempDir user;
    Tests::TestHost host;
    Game::Flow::Game::Services services;
    services.Host = &host;
    services.Factories = {};
    services.Factories.MainMenu = [](auto&&...) -> std::unique_ptr<Game::Flow::IScreen> {
        return std::make_unique<IdleScreen>();
    };
    services.Environment = [&](std::string_view) -> std::optional<std::string> { return user.Path().string(); };
    services.Limiter = [](std::int64_t, int) {};
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    {
        Game::Flow::Game game(Formats::QelData{data.Root().string()}, Game::Flow::GameOptions{}, std::move(services));
        for (auto _ : state) {
            game.Run();
            quiet.str({});
        }
        state.SetItemsProcessed(state.iterations() * FramesPerRun);
        state.counters["us_per_frame"] = benchmark::Counter(
            static_cast<double>(state.iterations() * FramesPerRun) / 1e6,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    std::cout.rdbuf(out);
}
BENCHMARK(GameLoopFrame)->Unit(benchmark::kMillisecond);

} // namespace
