/*
 * Applies one gain to both channels of each interleaved stereo frame: it drops at once to keep the
 * louder channel at the threshold and eases back toward 1.
 */
#include "engine/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace Qel::Engine {

Limiter::Limiter(int sampleRate)
    : threshold_(static_cast<float>(std::pow(10.0, -0.025))),
      release_(static_cast<float>(1.0 - std::exp(-1.0 / (0.1 * sampleRate)))) {}

void Limiter::Process(std::span<float> interleaved) {
    const std::size_t frames = interleaved.size() / 2;
    float* s = interleaved.data();
    for (std::size_t i = 0; i < frames; ++i, s += 2) {
        const float peak = std::max(std::fabs(s[0]), std::fabs(s[1]));
        const float target = peak > threshold_ ? threshold_ / peak : 1.0f;
        // Each frame the gain closes the release fraction of its gap to 1, about 0.000227 at
        // 44,100 Hz, but min lets a lower target take over in that same frame; a peak of 2.0 gives
        // a gain near 0.472.
        gain_ = std::min(gain_ + (1.0f - gain_) * release_, target);
        if (gain_ < 1.0f) {
            s[0] *= gain_;
            s[1] *= gain_;
        }
    }
}

} // namespace Qel::Engine
