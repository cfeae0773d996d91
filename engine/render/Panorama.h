#pragma once
// The sky and mirror backdrop of a level: two palette-indexed panorama images that wrap around
// the horizon, and how the "sky" and "mirror" programs map a direction onto them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Records.h"

namespace Qel::Engine::Render {

// How the sky filters its panorama.
enum class Sampling : int { Nearest = 0, Linear = 1 };

std::string ToString(Sampling v);

struct Panorama {
    std::int32_t Sky = -1;       // index texture handle of the sky image
    std::int32_t MirrorSky = -1; // index texture handle of the image mirror surfaces show
    std::int32_t Palette = -1;   // palette texture handle for both images
    float WrapWidth = 0;         // panorama columns per full turn
    float HorizonRow = 0;        // image row of the horizon
    float Offset = 0;            // column added to the heading
    float Height = 0;            // rows of the image
    std::int32_t TopColour = 0;    // palette index shown above the image
    std::int32_t BottomColour = 0; // palette index shown below the image
    Render::Sampling Sampling = Render::Sampling::Nearest;

    bool operator==(const Panorama& o) const {
        return Sky == o.Sky && MirrorSky == o.MirrorSky && Palette == o.Palette && FloatEq(WrapWidth, o.WrapWidth) &&
               FloatEq(HorizonRow, o.HorizonRow) && FloatEq(Offset, o.Offset) && FloatEq(Height, o.Height) &&
               TopColour == o.TopColour && BottomColour == o.BottomColour && Sampling == o.Sampling;
    }
    std::size_t Hash() const {
        return HashAll(Sky, MirrorSky, Palette, WrapWidth, HorizonRow, Offset, Height, TopColour, BottomColour,
                       static_cast<int>(Sampling));
    }
    std::string ToString() const;
};

} // namespace Qel::Engine::Render

template <> struct std::hash<Qel::Engine::Render::Panorama> {
    std::size_t operator()(const Qel::Engine::Render::Panorama& p) const noexcept { return p.Hash(); }
};
