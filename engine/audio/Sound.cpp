/*
 * Converts raw PCM bytes into a shared Sound of float samples, passing the channel count, rate and
 * loop flag through as given.
 */
#include "engine/audio/Sound.h"

namespace Qel::Engine {

std::shared_ptr<const Sound> Sound::FromPcm(std::span<const std::uint8_t> pcm, int channels, int rate,
                                            int bitsPerSample, bool loop) {
    auto sound = std::make_shared<Sound>();
    sound->Channels = channels;
    sound->Rate = rate;
    sound->Loop = loop;
    std::vector<float>& out = sound->Samples;
    if (bitsPerSample == 8) {
        out.resize(pcm.size());
        // Unsigned 8-bit: byte 0 gives -1, 128 gives 0 and 255 about 0.992.
        for (std::size_t i = 0; i < pcm.size(); ++i) out[i] = (static_cast<int>(pcm[i]) - 128) / 128.0f;
    } else {
        out.resize(pcm.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The two bytes form a little-endian unsigned value, reinterpreted as signed: 0x00,
            // 0x80 gives -32768, hence -1.
            auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
            out[i] = s / 32768.0f;
        }
    }
    return sound;
}

} // namespace Qel::Engine
