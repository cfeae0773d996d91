#pragma once
// The SDL3 binding: the project's own declarations of the SDL3 C ABI (3.2 and later) that the
// engine uses, and the loader that opens "libSDL3.so.0" at run time and resolves every
// function by name into one table. Nothing outside engine/ touches SDL.
//
// Each area declares its types in its own header and its functions in its own X-macro list:
//   SdlVideoTypes.h / SdlVideoApi.inc  window, events, keyboard, mouse, gamepads, sensors, hints
//   SdlGpuTypes.h   / SdlGpuApi.inc    the GPU interface
//   SdlAudioTypes.h / SdlAudioApi.inc  audio streams
// A list entry is QEL_SDL_FN(return type, SDL_Name, (parameter list)); QEL_SDL_OPTIONAL_FN marks a
// function that newer SDL versions add: it stays null where the library lacks it, and callers
// check it first.
#include <cstdint>
#include <string>

#include "engine/platform/SdlAudioTypes.h"
#include "engine/platform/SdlCommonTypes.h"
#include "engine/platform/SdlGpuTypes.h"
#include "engine/platform/SdlVideoTypes.h"

namespace Qel::Engine::Sdl {

struct Api {
#define QEL_SDL_FN(ret, name, params) ret(*name) params = nullptr;
#define QEL_SDL_OPTIONAL_FN QEL_SDL_FN
#include "engine/platform/SdlCommonApi.inc"
#include "engine/platform/SdlVideoApi.inc"
#include "engine/platform/SdlGpuApi.inc"
#include "engine/platform/SdlAudioApi.inc"
#undef QEL_SDL_OPTIONAL_FN
#undef QEL_SDL_FN
};

// Loads the library once and returns the table; throws MissingRequirement, one line with the
// loader's reason ("libSDL3.so.0: <reason>", "SDL_Init: symbol not found in libSDL3.so.0") and
// what to install.
const Api& Load();
// The table when Load has succeeded (or succeeds now); null with the reason otherwise.
const Api* TryLoad(std::string* error = nullptr);
// Loads from another file name (tests of the loader's errors); not cached.
bool LoadFrom(const char* library, Api& api, std::string& error);

// "NAME: " followed by SDL_GetError(), the text of every failed SDL call.
std::string ErrorText(const char* call);

} // namespace Qel::Engine::Sdl
