#include "game/tools/BuildInfo.h"

#include <string>

namespace Qel::Game::Tools {

BuildInfo BuildInfo::Current() {
    BuildInfo info;
    std::string version = QEL_VERSION;
    info.Version = version.substr(0, version.find('+'));
#if defined(__GLIBCXX__)
    info.Runtime = Engine::Cat(__GNUC__, ".", __GNUC_MINOR__, ".", __GNUC_PATCHLEVEL__);
#else
    info.Runtime = "0.0.0";
#endif
    info.Compilation = "AheadOfTime";
    return info;
}

} // namespace Qel::Game::Tools
