#include "engine/render/Panorama.h"

#include "engine/core/Format.h"

namespace Qel::Engine::Render {

std::string ToString(Sampling v) {
    switch (v) {
    case Sampling::Nearest: return "Nearest";
    case Sampling::Linear: return "Linear";
    }
    return std::to_string(static_cast<int>(v));
}

std::string Panorama::ToString() const {
    return Cat("Panorama { Sky = ", Sky, ", MirrorSky = ", MirrorSky, ", Palette = ", Palette,
               ", WrapWidth = ", WrapWidth, ", HorizonRow = ", HorizonRow, ", Offset = ", Offset,
               ", Height = ", Height, ", TopColour = ", TopColour, ", BottomColour = ", BottomColour,
               ", Sampling = ", Render::ToString(Sampling), " }");
}

} // namespace Qel::Engine::Render
