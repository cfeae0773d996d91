// The audio side: the playback stream, its spec and format, and the calls that feed it.
#include "tests/sdl_abi/SdlAbi.h"

#include "engine/platform/Sdl.h"

#include <gtest/gtest.h>

// The audio area's entries, expanded twice from this one text, once for ours and once for real.
// Only function entries go through FN. Size, field and constant entries expand to the same text
// both times, and differ only in which declarations their names find. Nothing separates the
// entries, so each macro must supply its own separator.
#define QEL_AUDIO_FACTS(FN)                                                                                    \
    QEL_ABI_SIZE(SDL_AudioDeviceID)                                                                            \
    QEL_ABI_SIZE(SDL_AudioFormat)                                                                              \
    QEL_ABI_SIZE(SDL_AudioStreamCallback)                                                                      \
    QEL_ABI_CONST(SDL_AUDIO_F32LE)                                                                             \
    QEL_ABI_CONST(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK)                                                           \
    QEL_ABI_SIZE(SDL_AudioSpec)                                                                                \
    QEL_ABI_FIELD(SDL_AudioSpec, format)                                                                       \
    QEL_ABI_FIELD(SDL_AudioSpec, channels)                                                                     \
    QEL_ABI_FIELD(SDL_AudioSpec, freq)                                                                         \
    FN(SDL_OpenAudioDeviceStream)                                                                              \
    FN(SDL_ResumeAudioStreamDevice)                                                                            \
    FN(SDL_PauseAudioStreamDevice)                                                                             \
    FN(SDL_PutAudioStreamData)                                                                                 \
    FN(SDL_GetAudioStreamQueued)                                                                               \
    FN(SDL_DestroyAudioStream)

// The callback a stream could be opened with: its calling shape, like a function's.
#define QEL_AUDIO_CALLBACK_FACT                                                                                \
    ::Qel::Tests::SdlAbi::AbiFact{"SDL_AudioStreamCallback", 0,                                                \
                                  ::Qel::Tests::SdlAbi::ShapeOf(static_cast<SDL_AudioStreamCallback>(nullptr))},

namespace {
namespace ours {
using namespace Qel::Engine::Sdl;
// Built before this file includes <SDL3/SDL.h>, with Qel::Engine::Sdl in scope, so the listed
// names and the callback type come from the engine's declarations. The anonymous namespace keeps
// this Facts apart from the other area files' ours::Facts.
Qel::Tests::SdlAbi::AbiFacts Facts() {
    return {QEL_AUDIO_FACTS(QEL_ABI_OUR_FN) QEL_AUDIO_CALLBACK_FACT};
}
} // namespace ours
} // namespace

#include <SDL3/SDL.h>

namespace {
namespace real {
// The same list and callback entry, read after the SDL3 header and outside the engine namespace,
// so the names now find SDL's declarations. The callback's static_cast compiles only where
// SDL_AudioStreamCallback is declared.
Qel::Tests::SdlAbi::AbiFacts Facts() {
    return {QEL_AUDIO_FACTS(QEL_ABI_REAL_FN) QEL_AUDIO_CALLBACK_FACT};
}
} // namespace real
} // namespace

// Both lists come from one macro text, so they hold the same entries in the same order. The suite
// name ends in "Abi", not "Sdl", so TestMain's check on partly skipped real-device suites does not
// cover this test.
TEST(SdlAbi, Audio) {
    Qel::Tests::SdlAbi::ExpectSameFacts(ours::Facts(), real::Facts());
}
