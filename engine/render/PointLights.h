#pragma once
// The frame's coloured point lights of the enhanced look: up to 64 gathered by the game, of
// which the 16 whose spheres reach nearest the camera go into the lit program's light block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/core/Math.h"

namespace Qel::Engine::Render {

struct PointLight {
    Vector3 Position; // world position
    Vector3 Colour;   // linear colour and intensity; components may exceed 1
    float Radius = 0; // reach in world units

    bool operator==(const PointLight& o) const {
        return Position == o.Position && Colour == o.Colour && FloatEq(Radius, o.Radius);
    }
    std::string ToString() const;
};

// The light block of the lit program (fragment uniform slot 1): the count, then per light
// (position, radius) and (colour, 0); entries past the count are zero.
struct PointLightsBlock {
    static constexpr int Capacity = 16;

    Vector4 LightCount;                        // (n, 0, 0, 0)
    std::array<Vector4, 2 * Capacity> Lights{}; // lights[2i], lights[2i + 1]

    // The block from the first n lights (at most Capacity).
    static PointLightsBlock From(std::span<const PointLight> lights);
    // The raw 528 bytes as they are pushed.
    std::array<std::uint8_t, 528> Bytes() const;
};
static_assert(sizeof(PointLightsBlock) == 528);

class PointLights {
public:
    static constexpr int MaxLights = 64;

    std::array<PointLight, MaxLights> Items{};
    std::array<bool, MaxLights> Taken{}; // scratch of Pack
    std::int32_t Count = 0;

    // Appends the light unless the list is full, the radius is not above 0, the colour is
    // exactly black or the position is not finite (such a light could never be chosen).
    void Add(const PointLight& light);
    // Copies up to destination.size() lights into the destination, nearest measure first;
    // returns how many were copied.
    int Pack(Vector3 camera, std::span<PointLight> destination);
    // Among the lights not taken, the index of the smallest distance(point, Position) - Radius,
    // the lowest index among equals; -1 when none qualifies.
    int Nearest(Vector3 point) const;
    // The block of one frame: the 16 nearest lights to the camera, or no light at all without
    // a camera (no lighting set).
    PointLightsBlock Block(std::optional<Vector3> camera);
};

} // namespace Qel::Engine::Render
