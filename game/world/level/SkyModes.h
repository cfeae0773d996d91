#pragma once
// The scripts' sky mode as the renderer's backdrop.
#include <cstdint>

#include "engine/render/RenderTypes.h"

namespace Qel::Game::Level::SkyModes {

// 0 the sky, 1 a cleared backdrop, any other value keeps what was drawn before.
constexpr Engine::Render::Backdrop BackdropOf(std::int32_t mode) {
    switch (mode) {
    case 0:
        return Engine::Render::Backdrop::Sky;
    case 1:
        return Engine::Render::Backdrop::Clear;
    default:
        return Engine::Render::Backdrop::Keep;
    }
}

} // namespace Qel::Game::Level::SkyModes
