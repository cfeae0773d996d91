#pragma once
// The two depth bands of a scene: what lies in the camera's own arena is drawn into the front
// half of the depth range, everything else into the back half, so it can never cover it.
#include <utility>

#include "engine/render/RenderTypes.h"

namespace Qel::Engine::Render {

struct DepthBands {
    // (minimum depth, maximum depth) of a band's viewport.
    static constexpr std::pair<float, float> Of(DepthBand band) {
        return band == DepthBand::Front ? std::pair{0.0f, 0.5f} : std::pair{0.5f, 1.0f};
    }
};

} // namespace Qel::Engine::Render
