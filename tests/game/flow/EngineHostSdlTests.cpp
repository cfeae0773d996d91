// The program's host on a real SDL3 with a display and a GPU device (a local SDL3 and Vulkan,
// for example lavapipe under xvfb-run): it opens a hidden window, a renderer and the audio
// device, presents a frame and mixes. Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Errors.h"
#include "engine/core/MissingRequirement.h"
#include "engine/platform/Sdl.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/flow/EngineHost.h"
#include "tests/fixtures/SystemLeaks.h"

namespace {

using namespace Qel;

TEST(EngineHostSdl, OpensAHiddenWindowRendererAndAudio) {
    Tests::IgnoreSystemLeaks ignore;
    std::string error;
    if (!Engine::Sdl::TryLoad(&error)) GTEST_SKIP() << "SDL3 is not available: " << error;
    Game::Flow::SdlHost host;
    std::unique_ptr<Engine::Window> window;
    try {
        window = host.MakeWindow("QEL test", 320, 240, Engine::Visibility::Hidden);
    } catch (const std::runtime_error& e) { // no display, or a window refused
        GTEST_SKIP() << "no video device: " << e.what();
    }
    std::unique_ptr<Engine::Render::Renderer> renderer;
    try {
        renderer = host.MakeRenderer(*window, Engine::Render::GpuBackend::Vulkan);
    } catch (const Engine::MissingRequirement& e) {
        GTEST_SKIP() << "no GPU device: " << e.what();
    } catch (const Engine::InvalidOperationError& e) {
        GTEST_SKIP() << "no GPU device: " << e.what();
    }
    std::unique_ptr<Engine::AudioDevice> audio = host.MakeAudio(false);

    EXPECT_EQ(window->Visibility(), Engine::Visibility::Hidden);
    EXPECT_EQ(renderer->RequestedBackend(), Engine::Render::GpuBackend::Vulkan);
    EXPECT_EQ(renderer->Gpu().Backend, Engine::Render::GpuBackend::Vulkan);
    renderer->HiddenSize = Engine::Resolution{320, 240};
    renderer->Present(Engine::Render::View{}, {0, 0, 0, 1});
    EXPECT_EQ(renderer->Stats().DrawCalls, renderer->DrawCalls());
    audio->Update(1.0f / 60);

    audio->Dispose();
    renderer->Dispose();
}

} // namespace
