#pragma once
// The values of the enhanced look: how one frame is lit (sun, sky and ground colours,
// exposure, shadows, glow, haze) and the quality of its effects.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Records.h"

namespace Qel::Engine::Render {

enum class Shadows : int { Off = 0, On = 1 };

// Mobile halves the shadow map side and the occlusion target.
enum class EffectQuality : int { Full = 0, Mobile = 1 };

std::string ToString(Shadows v);
std::string ToString(EffectQuality v);

struct Lighting {
    Vector3 SunDirection;      // the direction the sunlight travels; normalised before use
    Vector3 Sun;               // the sun's linear colour
    Vector3 Sky;               // hemisphere colour of surfaces facing up
    Vector3 Ground;            // hemisphere colour of surfaces facing down
    float Exposure = 0;        // factor on the lit colour before the tone curve
    Render::Shadows Shadows = Render::Shadows::Off;
    float ShadowDistance = 0;  // half the side of the square the shadow map covers around the camera
    float Glow = 0;            // strength of the bloom of bright areas
    Vector4 HazeColour;        // display-referred; the first three components count
    float HazeDensity = 0;     // haze per world unit: 1 - e^(-density x distance)

    bool operator==(const Lighting& o) const {
        return SunDirection == o.SunDirection && Sun == o.Sun && Sky == o.Sky && Ground == o.Ground &&
               FloatEq(Exposure, o.Exposure) && Shadows == o.Shadows && FloatEq(ShadowDistance, o.ShadowDistance) &&
               FloatEq(Glow, o.Glow) && HazeColour == o.HazeColour && FloatEq(HazeDensity, o.HazeDensity);
    }
    std::string ToString() const;
};

} // namespace Qel::Engine::Render
