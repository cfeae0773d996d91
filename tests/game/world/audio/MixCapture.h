#pragma once
// Reads back what the muted audio device mixes: a WAV capture around one Update of exactly n
// frames, returned as interleaved stereo floats.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/Sound.h"
#include "engine/core/AtomicFile.h"
#include "tests/fixtures/TempDir.h"

namespace Qel::Tests {

// The frame time for which the muted device mixes exactly n frames.
inline float FrameTime(int n) {
    float seconds = static_cast<float>(n) / Engine::AudioDevice::OutputRate;
    while (static_cast<double>(seconds) * Engine::AudioDevice::OutputRate < n)
        seconds = std::nextafter(seconds, 1.0f);
    return seconds;
}

class MixCapture {
public:
    std::vector<float> Mix(Engine::AudioDevice& device, int frames) {
        const auto path = dir_.Path() / "mix.wav";
        device.Record(path);
        device.Update(FrameTime(frames));
        device.EndRecording();
        const auto bytes = Engine::ReadAllBytes(path);
        std::vector<float> samples((bytes.size() - 44) / 4);
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 4);
        return samples;
    }

private:
    TempDir dir_;
};

inline Engine::SoundRef MonoSound(std::vector<float> samples, bool loop = false) {
    auto s = std::make_shared<Engine::Sound>();
    s->Samples = std::move(samples);
    s->Channels = 1;
    s->Rate = Engine::AudioDevice::OutputRate;
    s->Loop = loop;
    return s;
}
inline Engine::SoundRef ConstantSound(float value, int frames, bool loop = false) {
    return MonoSound(std::vector<float>(static_cast<std::size_t>(frames), value), loop);
}
// Sample i is i * slope, so that the difference of two mixed frames shows the playback rate.
inline Engine::SoundRef RampSound(float slope, int frames) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(i) * slope;
    return MonoSound(std::move(samples));
}

} // namespace Qel::Tests
