// The test host builds the game's engine objects without a display, a GPU or a sound card, and
// on the fake SDL opens a shown window that reports a quit request.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "tests/fixtures/FakeSdl.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHost.h"

namespace {

using namespace Qel;
using Engine::Render::GpuBackend;
using Engine::Render::Material;
using Engine::Render::Pass;

// SetupGpu is set before MakeRenderer, so the NullGpu the host makes carries the test's device
// name.
TEST(TestHost, BuildsTheEngineObjectsPresentsACanvasFrameAndMixes) {
    Tests::TestHost host;
    host.SetupGpu = [](Engine::Render::NullGpu& gpu) { gpu.DeviceName = "null test device"; };
    std::unique_ptr<Engine::Window> window = host.MakeWindow("QEL", 1280, 960, Engine::Visibility::Hidden);
    std::unique_ptr<Engine::Render::Renderer> renderer = host.MakeRenderer(*window, GpuBackend::Auto);
    std::unique_ptr<Engine::AudioDevice> audio = host.MakeAudio(false);
    ASSERT_NE(host.Gpu, nullptr);
    EXPECT_EQ(window->Size(), (Engine::Resolution{1280, 960}));
    EXPECT_EQ(window->Visibility(), Engine::Visibility::Hidden);
    EXPECT_EQ(renderer->Gpu().Name, "null test device");
    // Sound was asked for with MakeAudio(false), and the host records that request, yet the device
    // it returns has no stream.
    EXPECT_EQ(host.AskedMuted, false);
    EXPECT_EQ(audio->Stream(), nullptr) << "the test host's audio is always muted";

    Material flat;
    flat.Colour = {1, 0, 0, 1};
    flat.Pass = Pass::Overlay;
    // One overlay quad must reach the GPU as at least one draw of two triangles, and NullGpu's own
    // draw count must agree with the renderer's stats.
    renderer->AddQuad({10, 10, 100, 50}, {0, 0}, {1, 1}, flat);
    renderer->Present(Engine::Render::View{}, {0, 0, 0, 1});
    EXPECT_GE(renderer->Stats().DrawCalls, 1);
    EXPECT_GE(renderer->Stats().Triangles, 2) << "the quad's two triangles";
    EXPECT_EQ(host.Gpu->Draws, renderer->Stats().DrawCalls);

    Tests::TempDir dir;
    auto sound = std::make_shared<Engine::Sound>();
    // A constant 0.5 mono signal at the output rate, so a mixed sample of it can be checked
    // exactly.
    sound->Samples.assign(2000, 0.5f);
    sound->Channels = 1;
    sound->Rate = Engine::AudioDevice::OutputRate;
    // A zero handle would mean the sound was not started.
    ASSERT_NE(audio->Play(sound, 1, 1, 0, 0), 0);
    audio->Record(dir.Path() / "mix.wav");
    audio->Update(1.0f / 60);
    audio->EndRecording();
    const std::vector<std::uint8_t> wav = Engine::ReadAllBytes(dir.Path() / "mix.wav");
    // The first sample is read as a 4-byte float just after the 44-byte WAV header, so the
    // recording holds float samples.
    ASSERT_GT(wav.size(), 44u + 8u);
    float first = 0;
    std::memcpy(&first, wav.data() + 44, 4);
    EXPECT_EQ(first, 0.5f) << "the buffer holds the playing sound";
}

// On FakeSdl a shown window must not carry the hidden flag, and PumpEvents returns true until the
// fake posts a quit.
TEST(TestHost, AShownWindowOnTheFakeSdlReportsAQuitRequest) {
    Tests::FakeSdl sdl;
    Tests::TestHost host(sdl);
    std::unique_ptr<Engine::Window> window = host.MakeWindow("QEL", 800, 600, Engine::Visibility::Shown);
    std::unique_ptr<Engine::Render::Renderer> renderer = host.MakeRenderer(*window, GpuBackend::Auto);
    EXPECT_EQ(window->Visibility(), Engine::Visibility::Shown);
    EXPECT_EQ(sdl.WindowTitle, "QEL");
    EXPECT_EQ(sdl.WindowFlags & Engine::Sdl::SDL_WINDOW_HIDDEN, 0u);

    Engine::Input input;
    EXPECT_TRUE(window->PumpEvents(input));
    sdl.Key(4, true); // A: a key event passes on to the input
    EXPECT_TRUE(window->PumpEvents(input));
    EXPECT_TRUE(input.AnyPressed);
    sdl.Quit();
    EXPECT_FALSE(window->PumpEvents(input));
    // Released explicitly while the window and the fake are still alive.
    renderer.reset();
}

} // namespace
