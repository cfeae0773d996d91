#pragma once
// SDL3 types of this area (see Sdl.h): audio devices, formats, specs and streams.
#include <cstdint>

#include "engine/platform/SdlCommonTypes.h"

namespace Qel::Engine::Sdl {

using SDL_AudioDeviceID = std::uint32_t;
// The sample format: bit width in the low byte, then flags (0x100 float, 0x1000 big-endian,
// 0x8000 signed). A C enum, so 32 bits wide.
using SDL_AudioFormat = std::uint32_t;

inline constexpr SDL_AudioFormat SDL_AUDIO_F32LE = 0x8120u;

inline constexpr SDL_AudioDeviceID SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK = 0xFFFFFFFFu;

struct SDL_AudioSpec {
    SDL_AudioFormat format;
    int channels;
    int freq;
};

// Opaque: only ever handled by pointer.
struct SDL_AudioStream;

using SDL_AudioStreamCallback = void (*)(void* userdata, SDL_AudioStream* stream, int additionalAmount,
                                         int totalAmount);

} // namespace Qel::Engine::Sdl
