#pragma once
// SDL3 types of this area (see Sdl.h).
#include <cstdint>

#include "engine/platform/SdlCommonTypes.h"

namespace Qel::Engine::Sdl {
} // namespace Qel::Engine::Sdl
