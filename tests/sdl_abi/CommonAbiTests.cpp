// The core declarations shared by every area: init flags, rectangles, logging and the core calls.
#include "tests/sdl_abi/SdlAbi.h"

#include "engine/platform/Sdl.h"

#include <gtest/gtest.h>

// Applied once with QEL_ABI_OUR_FN and once with QEL_ABI_REAL_FN. The non-function entries take no
// parameter and expand identically both times. This test compares only the names written here, so
// a declaration the engine mirrors from SDL is covered by it only once it is added to this list.
#define QEL_COMMON_FACTS(FN)                                                                                 \
    QEL_ABI_SIZE(SDL_InitFlags)                                                                              \
    QEL_ABI_SIZE(SDL_PropertiesID)                                                                           \
    QEL_ABI_SIZE(SDL_LogPriority)                                                                            \
    QEL_ABI_CONST(SDL_INIT_AUDIO)                                                                            \
    QEL_ABI_CONST(SDL_INIT_VIDEO)                                                                            \
    QEL_ABI_CONST(SDL_INIT_JOYSTICK)                                                                         \
    QEL_ABI_CONST(SDL_INIT_HAPTIC)                                                                           \
    QEL_ABI_CONST(SDL_INIT_GAMEPAD)                                                                          \
    QEL_ABI_CONST(SDL_INIT_EVENTS)                                                                           \
    QEL_ABI_CONST(SDL_INIT_SENSOR)                                                                           \
    QEL_ABI_CONST(SDL_LOG_PRIORITY_TRACE)                                                                    \
    QEL_ABI_CONST(SDL_LOG_PRIORITY_VERBOSE)                                                                  \
    QEL_ABI_CONST(SDL_LOG_PRIORITY_DEBUG)                                                                    \
    QEL_ABI_CONST(SDL_LOG_PRIORITY_INFO)                                                                     \
    QEL_ABI_CONST(SDL_LOG_PRIORITY_WARN)                                                                     \
    QEL_ABI_CONST(SDL_LOG_PRIORITY_ERROR)                                                                    \
    QEL_ABI_CONST(SDL_LOG_PRIORITY_CRITICAL)                                                                 \
    QEL_ABI_SIZE(SDL_Rect)                                                                                   \
    QEL_ABI_FIELD(SDL_Rect, x)                                                                               \
    QEL_ABI_FIELD(SDL_Rect, y)                                                                               \
    QEL_ABI_FIELD(SDL_Rect, w)                                                                               \
    QEL_ABI_FIELD(SDL_Rect, h)                                                                               \
    QEL_ABI_SIZE(SDL_FRect)                                                                                  \
    QEL_ABI_FIELD(SDL_FRect, x)                                                                              \
    QEL_ABI_FIELD(SDL_FRect, y)                                                                              \
    QEL_ABI_FIELD(SDL_FRect, w)                                                                              \
    QEL_ABI_FIELD(SDL_FRect, h)                                                                              \
    QEL_ABI_SIZE(SDL_Point)                                                                                  \
    QEL_ABI_FIELD(SDL_Point, x)                                                                              \
    QEL_ABI_FIELD(SDL_Point, y)                                                                              \
    FN(SDL_Init)                                                                                             \
    FN(SDL_InitSubSystem)                                                                                    \
    FN(SDL_QuitSubSystem)                                                                                    \
    FN(SDL_Quit)                                                                                             \
    FN(SDL_GetError)                                                                                         \
    FN(SDL_ClearError)                                                                                       \
    FN(SDL_SetHint)                                                                                          \
    FN(SDL_GetHint)                                                                                          \
    FN(SDL_free)                                                                                             \
    FN(SDL_GetTicksNS)                                                                                       \
    FN(SDL_GetPerformanceCounter)                                                                            \
    FN(SDL_GetPerformanceFrequency)                                                                          \
    FN(SDL_DelayNS)                                                                                          \
    FN(SDL_DelayPrecise)                                                                                     \
    FN(SDL_GetVersion)                                                                                       \
    FN(SDL_GetPlatform)                                                                                      \
    FN(SDL_CreateProperties)                                                                                 \
    FN(SDL_DestroyProperties)                                                                                \
    FN(SDL_SetStringProperty)                                                                                \
    FN(SDL_SetNumberProperty)                                                                                \
    FN(SDL_SetBooleanProperty)                                                                               \
    FN(SDL_SetPointerProperty)                                                                               \
    FN(SDL_GetNumberProperty)                                                                                \
    FN(SDL_GetPointerProperty)                                                                               \
    FN(SDL_SetLogOutputFunction)

namespace {
namespace ours {
using namespace Qel::Engine::Sdl;
// As in the other area files, this is built before this file includes <SDL3/SDL.h>, with
// Qel::Engine::Sdl in scope, so the listed names find the engine's declarations. The enclosing
// anonymous namespace gives it internal linkage. That is what lets several test files each define
// ours::Facts and real::Facts without a clash at link time.
Qel::Tests::SdlAbi::AbiFacts Facts() {
    return {QEL_COMMON_FACTS(QEL_ABI_OUR_FN)};
}
} // namespace ours
} // namespace

#include <SDL3/SDL.h>

namespace {
namespace real {
// The same list read after the SDL3 header and outside the engine namespace, so each name now
// denotes SDL's own declaration. Unlike the audio file, nothing is appended after the list.
Qel::Tests::SdlAbi::AbiFacts Facts() {
    return {QEL_COMMON_FACTS(QEL_ABI_REAL_FN)};
}
} // namespace real
} // namespace

// ExpectSameFacts receives two lists made from one macro text, so the entry at each position names
// the same declaration on both sides. The suite SdlAbi does not end in "Sdl", so TestMain's rule
// on partly skipped real-device suites does not apply to it.
TEST(SdlAbi, Common) {
    Qel::Tests::SdlAbi::ExpectSameFacts(ours::Facts(), real::Facts());
}

// Every function of every area's list resolves in the real library.
TEST(SdlAbi, EveryDeclaredFunctionLoads) {
    // Filled by TryLoad through the pointer. It is read only if the assertion below fails, because
    // GoogleTest builds a streamed message only on failure.
    std::string error;
    // This test uses none of the fact lists. Whether every listed function is loaded depends
    // entirely on which functions TryLoad looks up.
    const Qel::Engine::Sdl::Api* api = Qel::Engine::Sdl::TryLoad(&error);
    // A null result ends the test and reports the text TryLoad left in error. A non-null result is
    // the whole of the check.
    ASSERT_NE(api, nullptr) << error;
}
