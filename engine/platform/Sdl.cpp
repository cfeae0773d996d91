/*
 * Opens the SDL3 shared library at run time and fills one Api table by looking up every name that
 * the X-macro lists declare. TryLoad runs LoadFrom once per process and keeps the table, the
 * success flag and the error text in file-scope state. Load turns a failed load into a
 * MissingRequirement. ErrorText puts the call's name in front of SDL's last error, or in front of
 * the stored load error when the library never loaded.
 */
#include "engine/platform/Sdl.h"

#include <dlfcn.h>
#include <mutex>

#include "engine/core/MissingRequirement.h"

namespace Qel::Engine::Sdl {
namespace {
constexpr const char* LibraryName = "libSDL3.so.0";

// These are set only inside the single call_once run and only read after it, so every caller sees
// one settled result and a failed load is never retried.
std::once_flag loadOnce;
Api loaded;
std::string loadError;
bool loadOk = false;

MissingRequirement Missing(const std::string& reason) {
    return MissingRequirement("SDL 3.2 or later not found (" + reason +
                              "): install libsdl3-0 (Debian 13 and later), or build SDL 3.2 or later from its source "
                              "release and put the folder of its library on LD_LIBRARY_PATH");
}
} // namespace

// Resolves the symbols into a local table and copies it into api only when every required symbol
// is found, so api stays untouched on failure; optional entries may stay null.
bool LoadFrom(const char* library, Api& api, std::string& error) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader's text names the file itself as a rule; it is not named twice.
        const char* why = ::dlerror();
        std::string reason = why ? why : "could not be loaded";
        // A reason that already contains the file name is kept as it is; otherwise the name and ":
        // " are put in front of it.
        error = reason.find(library) == std::string::npos ? std::string(library) + ": " + reason : reason;
        return false;
    }
    Api table;
#define QEL_SDL_FN(ret, name, params)                                                                          \
    table.name = reinterpret_cast<ret(*) params>(::dlsym(handle, #name));                                     \
    if (!table.name) {                                                                                         \
        error = std::string(#name) + ": symbol not found in " + library;                                       \
        ::dlclose(handle);                                                                                     \
        return false;                                                                                          \
    }
#define QEL_SDL_OPTIONAL_FN(ret, name, params) table.name = reinterpret_cast<ret(*) params>(::dlsym(handle, #name));
#include "engine/platform/SdlCommonApi.inc"
#include "engine/platform/SdlVideoApi.inc"
#include "engine/platform/SdlGpuApi.inc"
#include "engine/platform/SdlAudioApi.inc"
#undef QEL_SDL_OPTIONAL_FN
#undef QEL_SDL_FN
    api = table; // the library stays open for the rest of the run
    return true;
}

const Api* TryLoad(std::string* error) {
    std::call_once(loadOnce, [] { loadOk = LoadFrom(LibraryName, loaded, loadError); });
    if (!loadOk) {
        if (error) *error = loadError;
        return nullptr;
    }
    return &loaded;
}

const Api& Load() {
    std::string error;
    const Api* api = TryLoad(&error);
    if (!api) throw Missing(error);
    return *api;
}


std::string ErrorText(const char* call) {
    std::string text = std::string(call) + ": ";
    if (const Api* api = TryLoad()) {
        const char* e = api->SDL_GetError();
        text += e ? e : "";
    } else {
        text += loadError;
    }
    return text;
}

} // namespace Qel::Engine::Sdl
