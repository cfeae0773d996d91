#pragma once
// The window icon: a small picture of our own, drawn in code.
#include <cstdint>
#include <vector>

#include "engine/platform/Sdl.h"

namespace Qel::Engine {

class AppIcon {
public:
    static constexpr int Size = 32;
    // Size x Size pixels, 4 bytes each (R, G, B, A), rows top to bottom.
    static std::vector<std::uint8_t> Pixels();
    // A new SDL surface holding the icon (the caller destroys it), or null with SDL's error.
    static Sdl::SDL_Surface* Load(const Sdl::Api& sdl);
};

} // namespace Qel::Engine
