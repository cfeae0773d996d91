#pragma once
// SDL's own log lines go to the program's console streams: warnings and worse to std::cerr,
// the rest to std::cout, each as one line "SDL: <message>".
#include "engine/platform/Sdl.h"

namespace Qel::Engine::Sdl {

void RouteLog(const Api& api);

} // namespace Qel::Engine::Sdl
