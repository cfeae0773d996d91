#pragma once
// Area-weighted measures of an arena's triangles: how covered it is, how much it faces up and
// how much it faces a direction. The enhanced look's lighting reads them.
#include <cstdint>
#include <optional>

#include "engine/core/Math.h"
#include "formats/Arena.h"

namespace Qel::Game::Level::ArenaShape {

// A triangle that counts: its area and its unit normal (the game winds its faces clockwise,
// so the normal is the negated cross product of the edges).
struct Facet {
    float Area = 0;
    Engine::Vector3 Normal;
    bool operator==(const Facet&) const = default;
};

// Nothing when the triangle carries a bit of a non-zero hidden mask or has no area.
std::optional<Facet> Face(const Formats::Arena& arena, std::int32_t triangle);
// Whether the downward-facing area is positive and at least half the upward-facing area.
bool CoverOf(const Formats::Arena& arena);
// The area-weighted mean of the normals' z; 0 without area.
float MeanUp(const Formats::Arena& arena);
// The area-weighted mean of max(0, normal . -d / |d|): how much the arena faces light that
// travels along d; 0 without area.
float MeanFacing(const Formats::Arena& arena, Engine::Vector3 direction);

} // namespace Qel::Game::Level::ArenaShape
