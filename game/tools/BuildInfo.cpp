/*
 * Builds the version facts from the compile-time version macro and the compiler's version macros;
 * Sdl stays empty for the caller to fill.
 */
#include "game/tools/BuildInfo.h"

#include <string>

namespace Qel::Game::Tools {

std::string_view ToString(Compilation c) {
    return c == Compilation::JustInTime ? "JustInTime" : "AheadOfTime";
}

std::string BuildInfo::VersionOf(std::string_view informational) {
    // '1.2.3+abc' gives '1.2.3'; without a '+', find returns npos and the whole text is kept.
    return std::string(informational.substr(0, informational.find('+')));
}

BuildInfo BuildInfo::Current() {
    BuildInfo info;
    info.Version = VersionOf(QEL_VERSION);
#if defined(__GNUC__)
    info.Runtime = Engine::Cat(__GNUC__, ".", __GNUC_MINOR__, ".", __GNUC_PATCHLEVEL__);
#else
    info.Runtime = "0.0.0";
#endif
    info.Compilation = Compilation::AheadOfTime;
    return info;
}

} // namespace Qel::Game::Tools
