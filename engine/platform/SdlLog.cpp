/*
 * Gives SDL one log callback that builds each message into a whole line, treating a null message
 * as empty, then writes and flushes it.
 */
#include "engine/platform/SdlLog.h"

#include <iostream>
#include <string>

namespace Qel::Engine::Sdl {
namespace {

void WriteLine(void*, int, SDL_LogPriority priority, const char* message) {
    std::string line = "SDL: ";
    line += message ? message : "";
    line += '\n';
    std::ostream& out = priority >= SDL_LOG_PRIORITY_WARN ? std::cerr : std::cout;
    out << line << std::flush;
}

} // namespace

void RouteLog(const Api& api) {
    api.SDL_SetLogOutputFunction(&WriteLine, nullptr);
}

} // namespace Qel::Engine::Sdl
