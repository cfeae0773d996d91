// The audio device on a real SDL3 (SDL's dummy driver is enough): needs libSDL3.so.0.
#include "engine/audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/AtomicFile.h"
#include "engine/platform/Sdl.h"
#include "tests/fixtures/SystemLeaks.h"
#include "tests/fixtures/TempDir.h"

namespace Qel::Engine {
namespace {

TEST(AudioDeviceSdl, OpensTheStreamAndKeeps60MsQueued) {
    std::string why;
    const Sdl::Api* sdl = Sdl::TryLoad(&why);
    if (!sdl) GTEST_SKIP() << "SDL3 is not available: " << why;
    ::setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    // Under a display SDL's audio start also opens D-Bus, which keeps its allocations.
    Tests::IgnoreSystemLeaks ignoreSystemLeaks;

    Tests::TempDir dir;
    const auto path = dir.Path() / "mix.wav";
    int voice = 0;
    {
        AudioDevice device(false);
        ASSERT_NE(device.Stream(), nullptr) << Sdl::ErrorText("SDL_OpenAudioDeviceStream");
        // Hold the device still, so that what is queued is exactly what was put.
        ASSERT_TRUE(sdl->SDL_PauseAudioStreamDevice(device.Stream())) << Sdl::ErrorText("SDL_PauseAudioStreamDevice");
        auto sound = std::make_shared<Sound>();
        sound->Samples.assign(3000, 0.25f);
        voice = device.Play(sound, 1.0f, 1.0f, 0.0f, 0);
        device.Record(path);

        device.Update(10.0f); // with a device the frame time does not matter
        EXPECT_EQ(sdl->SDL_GetAudioStreamQueued(device.Stream()), AudioDevice::QueueTarget * 8);
        device.Update(1.0f / 60); // the device already holds 60 ms: nothing is mixed
        EXPECT_EQ(sdl->SDL_GetAudioStreamQueued(device.Stream()), AudioDevice::QueueTarget * 8);
        EXPECT_TRUE(device.IsActive(voice)) << "a voice does not advance while nothing is mixed";

        ASSERT_TRUE(sdl->SDL_ResumeAudioStreamDevice(device.Stream()));
        device.Dispose();
        EXPECT_EQ(device.Stream(), nullptr);
    }
    const auto bytes = ReadAllBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 8u * AudioDevice::QueueTarget);
    float first = 0;
    std::memcpy(&first, bytes.data() + 44, 4);
    EXPECT_EQ(first, 0.25f);
}

} // namespace
} // namespace Qel::Engine
