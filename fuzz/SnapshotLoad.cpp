// Random text as a level snapshot loaded into a freshly built runtime of the play layout's
// level: it is refused with FormatError and the level captures as before, or it loads, and
// what it captures then loads again into a fresh runtime and captures the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/Errors.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/PlayRuntime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Qel::Tests::PlayRuntime play;
    play.Start();
    const std::string before = play.Runtime->Capture();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        play.Runtime->Load(text);
    } catch (const Qel::Engine::FormatError&) {
        if (play.Runtime->Capture() != before) __builtin_trap();
        return 0;
    }
    const std::string loaded = play.Runtime->Capture();
    play.Start();
    play.Runtime->Load(loaded);
    if (play.Runtime->Capture() != loaded) __builtin_trap();
    return 0;
}
