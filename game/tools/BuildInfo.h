#pragma once
// The build's facts: the program's version, the version of the language runtime it was built
// for, how it was compiled and the SDL version loaded.
#include <string>
#include <string_view>

#include "engine/core/Format.h"

namespace Qel::Game::Tools {

enum class Compilation { AheadOfTime = 0, JustInTime = 1 };

std::string_view ToString(Compilation c);

struct BuildInfo {
    // The runtime the build line names before its version.
    static constexpr std::string_view RuntimeName = "g++";

    std::string Version;
    std::string Runtime;
    Tools::Compilation Compilation = Tools::Compilation::AheadOfTime;
    std::string Sdl;

    bool operator==(const BuildInfo&) const = default;
    std::string ToString() const {
        return Engine::Cat("BuildInfo { Version = ", Version, ", Runtime = ", Runtime,
                           ", Compilation = ", Tools::ToString(Compilation), ", Sdl = ", Sdl, " }");
    }

    // The project's version cut before its first '+', the compiler's version, compiled ahead
    // of time; Sdl is left for the caller (the window knows it).
    static BuildInfo Current();
    // The version text cut before its first '+'.
    static std::string VersionOf(std::string_view informational);
};

} // namespace Qel::Game::Tools
