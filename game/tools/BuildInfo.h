#pragma once
// The build's facts: the program's version, the language runtime it was built for, how it was
// compiled and the SDL version loaded.
#include <string>

#include "engine/core/Format.h"

namespace Qel::Game::Tools {

struct BuildInfo {
    std::string Version;
    std::string Runtime;
    std::string Compilation;
    std::string Sdl;

    bool operator==(const BuildInfo&) const = default;
    std::string ToString() const {
        return Engine::Cat("BuildInfo { Version = ", Version, ", Runtime = ", Runtime, ", Compilation = ", Compilation,
                           ", Sdl = ", Sdl, " }");
    }

    // The project's version; the runtime is the C++ standard library's.
    static BuildInfo Current();
};

} // namespace Qel::Game::Tools
