// Mixing cost of the audio device: Update on the muted device with N looping voices (mono
// 22,050 Hz, resampled and panned; half on the music bus through the low-pass), one frame of
// 1/60 s per iteration. "per_voice_second" is the time it takes to mix one second of one voice.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/audio/AudioDevice.h"

namespace {

using Qel::Engine::AudioDevice;
using Qel::Engine::Sound;

void MixVoices(benchmark::State& state) {
    const auto voices = static_cast<int>(state.range(0));
    auto sound = std::make_shared<Sound>();
    sound->Samples.resize(22050);
    for (std::size_t k = 0; k < sound->Samples.size(); ++k)
        sound->Samples[k] = 0.3f * std::sin(static_cast<float>(k) * 0.05f);
    sound->Rate = 22050;
    sound->Loop = true;

    AudioDevice device(true);
    for (int i = 0; i < voices; ++i)
        device.Play(sound, 0.5f, 0.9f + 0.003f * static_cast<float>(i), -1.0f + 2.0f * static_cast<float>(i) / 64,
                    i % 2);
    device.Update(1.0f / 60); // grow the buffers once
    for (auto _ : state) device.Update(1.0f / 60);
    const double voiceSeconds = static_cast<double>(voices) / 60.0 * static_cast<double>(state.iterations());
    state.counters["per_voice_second"] =
        benchmark::Counter(voiceSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MixVoices)->Arg(1)->Arg(8)->Arg(64);

void MixStream(benchmark::State& state) {
    AudioDevice device(true);
    const int id = device.PlayStream(22050, 1.0f);
    std::vector<Qel::Engine::StereoFrame> frames(368, {0.1f, -0.1f});
    for (auto _ : state) {
        device.Push(id, frames);
        device.Update(1.0f / 60);
    }
    state.counters["per_voice_second"] = benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MixStream);

} // namespace
