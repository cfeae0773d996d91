#pragma once
// A stereo peak limiter: threshold -0.5 dB full scale, instant attack, a 100 ms exponential
// release.
#include <span>

namespace Qel::Engine {

class Limiter {
public:
    explicit Limiter(int sampleRate);

    // Limits a buffer of interleaved stereo samples in place (a trailing odd sample is left).
    void Process(std::span<float> interleaved);

    float Gain() const { return gain_; }
    float Threshold() const { return threshold_; }

private:
    float threshold_;
    float release_;
    float gain_ = 1;
};

} // namespace Qel::Engine
