#pragma once
// Key names without SDL: our own table of SDL's scancode names, so that settings and tests
// can turn names into scancodes and back without a window (checked against SDL's own names
// by the SDL ABI test).
#include <string_view>

namespace Qel::Engine {

// SDL's name of the scancode (as SDL_GetScancodeName); "" when it has none.
std::string_view ScancodeName(int scancode);
// The lowest scancode whose name equals the text ignoring ASCII case (as
// SDL_GetScancodeFromName); 0 (unknown) when none does.
int ScancodeFromName(std::string_view name);

} // namespace Qel::Engine
