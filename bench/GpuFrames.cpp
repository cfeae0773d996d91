// Whole frames of level play on a real GPU device (a local SDL3 and Vulkan, for example lavapipe
// under Xvfb): the large scripted synthetic level and the small one, in both looks, from a fixed
// list of camera places, at 640 x 480 and 1280 x 960 and in side-by-side stereo at 1280 x 960.
// Each case reports frames a second from the device's own pace (the offscreen frames keep one
// frame in flight, so a frame ends when its predecessor's fence is signalled; the median frame
// after a warm-up), and then, with the renderer waiting for the device after every pass, the
// share of the frame each pass takes. Skipped with the reason where SDL3, a display or a GPU
// device is missing. QEL_GPU_FRAMES sets the frames measured per case (default 30).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/flow/Settings.h"
#include "game/play/Viewer.h"
#include "game/play/player/Vuzo.h"
#include "tests/fixtures/KeepLibraries.h"
#include "tests/fixtures/LevelRun.h"
#include "tests/fixtures/SdlWindow.h"

using namespace Qel;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Where the free camera stands and looks (degrees: yaw from +x toward +y, pitch up). The player
// stands in ROOM1 near its east doorway, where the level shows ROOM2 too.
struct Place {
    const char* Name;
    Engine::Vector3 Camera;
    float Yaw, Pitch;
};
constexpr Place Places[] = {
    {"busy room", {3, 3, 12}, 45, -25},   // ROOM1's floor, objects and mirror wall
    {"through doors", {2, 20, 5}, 0, 0},  // east along the row of doorways
    {"sky", {20, 20, 40}, 0, 12},         // above the roofs, at the horizon
};
constexpr Engine::Vector3 PlayerAt{35, 20, 0};

struct Case {
    const char* Name;
    int Width, Height;
    Engine::Render::Stereo Stereo;
};
constexpr Case Cases[] = {
    {"640x480", 640, 480, Engine::Render::Stereo::Off},
    {"1280x960", 1280, 960, Engine::Render::Stereo::Off},
    {"1280x960 stereo", 1280, 960, Engine::Render::Stereo::Sbs},
};

int Frames() {
    const char* text = std::getenv("QEL_GPU_FRAMES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 30;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

// The median frame in milliseconds over n frames, after a warm-up.
double FrameMilliseconds(Tests::LevelRun& run, Engine::Render::Renderer& renderer, int n) {
    for (int i = 0; i < 5; ++i) run.Step();
    renderer.Device().WaitForIdle();
    std::vector<double> times;
    SteadyClock::time_point last = SteadyClock::now();
    for (int i = 0; i < n; ++i) {
        run.Step();
        const SteadyClock::time_point now = SteadyClock::now();
        times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    renderer.Device().WaitForIdle();
    return Median(times);
}

// Each pass's share of the frame, in per cent, over a few frames that wait after every pass.
std::map<std::string, double> Shares(Tests::LevelRun& run, Engine::Render::Renderer& renderer) {
    std::map<std::string, double> times;
    renderer.PassTimes = &times;
    for (int i = 0; i < 5; ++i) run.Step();
    renderer.PassTimes = nullptr;
    double all = 0;
    for (const auto& [name, ms] : times) all += ms;
    for (auto& [name, ms] : times) ms = all > 0 ? 100 * ms / all : 0;
    return times;
}

// The hidden window and its Vulkan renderer, made once for every case of the program; the reason
// when they cannot be made.
struct Device {
    std::unique_ptr<Engine::Window> Window;
    std::unique_ptr<Engine::Render::Renderer> Renderer;
    std::string WhyNot;
};

Device& TheDevice() {
    static Device device = [] {
        Device d;
        d.Window = Tests::TryOpenWindow(1280, 960, Engine::Visibility::Hidden, d.WhyNot);
        if (!d.Window) return d;
        try {
            d.Renderer = std::make_unique<Engine::Render::Renderer>(*d.Window, Engine::Render::GpuBackend::Vulkan);
        } catch (const Engine::InvalidOperationError& e) {
            d.WhyNot = std::string("no GPU device: ") + e.what();
        }
        Tests::KeepLibrariesLoaded();
        return d;
    }();
    return device;
}

void Frames(benchmark::State& state, Tests::SyntheticGameSize size, const char* level, Game::Flow::Graphics look) {
    Device& device = TheDevice();
    if (!device.Renderer) {
        state.SkipWithError(device.WhyNot.c_str());
        return;
    }
    Engine::Window* window = device.Window.get();
    Engine::Render::Renderer* renderer = device.Renderer.get();
    const char* lookName = look == Game::Flow::Graphics::Original ? "original" : "enhanced";
    const int n = Frames();
    for (auto _ : state) {
        renderer->HiddenSize = {640, 480};
        Tests::LevelRun run(size, 7, *window, *renderer);
        run.Settings.graphics = look;
        Game::Play::Viewer& screen = run.Start();
        run.Run(10);
        screen.Vuzo->Position = PlayerAt;
        run.Run(10);
        screen.Flying = true;
        double seconds = 0;
        for (const Case& c : Cases) {
            renderer->HiddenSize = {c.Width, c.Height};
            renderer->Stereo = c.Stereo;
            for (const Place& place : Places) {
                screen.FreeCam.Position = place.Camera;
                screen.FreeCam.Yaw = place.Yaw;
                screen.FreeCam.Pitch = place.Pitch;
                const double ms = FrameMilliseconds(run, *renderer, n);
                seconds += ms * n / 1000;
                const double fps = ms > 0 ? 1000 / ms : 0;
                state.counters[std::string(c.Name) + " " + place.Name] = fps;
                std::ostringstream line;
                line << std::fixed << std::setprecision(1) << "GpuFrames " << level << " " << lookName << " "
                     << c.Name << " " << place.Name << ": " << fps << " fps (" << ms << " ms, "
                     << renderer->DrawCalls() << " draws, " << renderer->Triangles() << " triangles); shares:";
                for (const auto& [name, share] : Shares(run, *renderer))
                    if (share >= 0.5) line << " " << name << " " << share << "%";
                std::cerr << line.str() << "\n";
            }
        }
        renderer->Stereo = Engine::Render::Stereo::Off;
        state.SetIterationTime(seconds);
        screen.Dispose();
    }
}

BENCHMARK_CAPTURE(Frames, LargeOriginal, Tests::SyntheticGameSize::Scripted(true), "large",
                  Game::Flow::Graphics::Original)
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(Frames, LargeEnhanced, Tests::SyntheticGameSize::Scripted(true), "large",
                  Game::Flow::Graphics::Enhanced)
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(Frames, SmallOriginal, Tests::SyntheticGameSize::Scripted(), "small",
                  Game::Flow::Graphics::Original)
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(Frames, SmallEnhanced, Tests::SyntheticGameSize::Scripted(), "small",
                  Game::Flow::Graphics::Enhanced)
    ->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
