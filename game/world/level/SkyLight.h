#pragma once
// The light of the enhanced look derived from a level's data: the sky panorama's colours above
// and below its horizon, and from them and an arena's shape the arena's Lighting.
#include <cstdint>
#include <utility>

#include "engine/core/Math.h"
#include "engine/render/Lighting.h"
#include "formats/Arena.h"
#include "formats/Dti.h"
#include "formats/Palette.h"

namespace Qel::Game::Level {

namespace SkyLight {

// Colour i of the palette (its low byte) as linear RGB: each byte / 255 raised to 2.2.
Engine::Vector3 Linear(const Formats::Palette& palette, std::uint32_t index);
// The BT.709 luma of a linear colour.
float Luminance(Engine::Vector3 colour);
// The mean linear colour of the panorama's rows first to end - 1, over its first WrapWidth
// columns (the four repeated columns at the right never count).
Engine::Vector3 Mean(const Formats::Dti& dti, std::int32_t first, std::int32_t end);
// (sky, ground): the mean above and below the horizon row, or the palette's top and bottom
// colours where the panorama has no rows on that side.
std::pair<Engine::Vector3, Engine::Vector3> Of(const Formats::Dti& dti);

} // namespace SkyLight

namespace EnhancedLook {

// (-cos a sin b, cos a cos b, sin a), a and b in degrees.
Engine::Vector3 Sun(float a, float b);
// The direction the sunlight travels in every level and arena: Sun(-55, 35).
Engine::Vector3 SunDirection();
// The colour's hue at luminance 1, pulled towards white by 1 - weight; white for a colour
// too dark to have a hue.
Engine::Vector3 Tint(Engine::Vector3 colour, float weight);
// The arena's lighting: a covered arena has no sun and no shadows; an open one a sun tinted
// by the sky. Reads only the descriptor and the arena.
Engine::Render::Lighting Lighting(const Formats::Dti& dti, const Formats::Arena& arena);

} // namespace EnhancedLook

} // namespace Qel::Game::Level
