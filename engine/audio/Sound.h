#pragma once
// A sound held in memory as float samples, shared read-only by every voice that plays it.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Qel::Engine {

struct Sound {
    std::vector<float> Samples; // interleaved when stereo, nominally -1 to 1
    int Channels = 1;           // 1 or 2
    int Rate = 44100;           // frames per second
    bool Loop = false;

    // Samples / Channels (integer division); 0 when the channel count is not positive.
    std::int64_t Frames() const {
        return Channels > 0 ? static_cast<std::int64_t>(Samples.size()) / Channels : 0;
    }

    // 8 bits per sample: every byte b becomes (b - 128) / 128. Any other width: 16-bit signed
    // little-endian samples s become s / 32768, an odd last byte ignored. Channels, rate and
    // loop pass through unchanged.
    static std::shared_ptr<const Sound> FromPcm(std::span<const std::uint8_t> pcm, int channels, int rate,
                                                int bitsPerSample, bool loop);
};

using SoundRef = std::shared_ptr<const Sound>;

} // namespace Qel::Engine
