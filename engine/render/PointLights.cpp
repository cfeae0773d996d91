/*
 * Filters and keeps up to 64 point lights, picks those whose spheres come nearest the camera, and
 * lays them out as the 528-byte block the lit program reads. Pack asks Nearest again and again for
 * the best light not yet taken, and Block hands the picks to From. Taken is scratch that Pack
 * resets on each call.
 */
#include "engine/render/PointLights.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/Format.h"
#include "engine/render/RenderTypes.h"

namespace Qel::Engine::Render {

namespace {

bool Finite(Vector3 v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

} // namespace

std::string PointLight::ToString() const {
    return Cat("PointLight { Position = ", Render::ToString(Position), ", Colour = ", Render::ToString(Colour),
               ", Radius = ", Radius, " }");
}

PointLightsBlock PointLightsBlock::From(std::span<const PointLight> lights) {
    PointLightsBlock block;
    // Clamp to the 16 slots: 20 lights give n = 16 and the last 4 are dropped, while slots past n
    // stay zero from Lights{}.
    const std::size_t n = lights.size() < static_cast<std::size_t>(Capacity) ? lights.size() : Capacity;
    block.LightCount = {static_cast<float>(n), 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        block.Lights[2 * i] = {lights[i].Position, lights[i].Radius};
        block.Lights[2 * i + 1] = {lights[i].Colour, 0};
    }
    return block;
}

std::array<std::uint8_t, 528> PointLightsBlock::Bytes() const {
    std::array<std::uint8_t, 528> out{};
    // 16 bytes of count, then 32 four-float entries of 16 bytes each (512 bytes), 528 in all,
    // which matches the static_assert.
    std::memcpy(out.data(), &LightCount, sizeof LightCount);
    std::memcpy(out.data() + sizeof LightCount, Lights.data(), sizeof Lights);
    return out;
}

void PointLights::Add(const PointLight& light) {
    if (Count >= MaxLights) return;
    // Written as a negation so that a NaN radius is rejected too.
    if (!(light.Radius > 0)) return;
    if (light.Colour.X == 0 && light.Colour.Y == 0 && light.Colour.Z == 0) return;
    if (!Finite(light.Position)) return;
    Items[static_cast<std::size_t>(Count++)] = light;
}

int PointLights::Nearest(Vector3 point) const {
    float best = std::numeric_limits<float>::max();
    int index = -1;
    for (int i = 0; i < Count; ++i) {
        if (Taken[static_cast<std::size_t>(i)]) continue;
        const PointLight& light = Items[static_cast<std::size_t>(i)];
        // Distance to the sphere's surface, negative inside it: a light 10 away with radius 4
        // measures 6 and beats one 7 away with radius 0. The strict < keeps the lowest index on
        // ties and never picks a NaN measure.
        const float measure = Vector3::Distance(point, light.Position) - light.Radius;
        if (measure < best) {
            best = measure;
            index = i;
        }
    }
    return index;
}

int PointLights::Pack(Vector3 camera, std::span<PointLight> destination) {
    // Only the first Count flags are cleared, because Nearest reads no entry at or past Count.
    for (int i = 0; i < Count; ++i) Taken[static_cast<std::size_t>(i)] = false;
    int copied = 0;
    while (static_cast<std::size_t>(copied) < destination.size() && copied < Count) {
        const int k = Nearest(camera);
        // No measure below the largest float (a camera far out of range): nothing more to pick.
        if (k < 0) break;
        Taken[static_cast<std::size_t>(k)] = true;
        destination[static_cast<std::size_t>(copied++)] = Items[static_cast<std::size_t>(k)];
    }
    return copied;
}

PointLightsBlock PointLights::Block(std::optional<Vector3> camera) {
    std::array<PointLight, PointLightsBlock::Capacity> packed{};
    // Without a camera n is 0, so the block carries a count of 0 and all-zero lights.
    const int n = camera ? Pack(*camera, packed) : 0;
    return PointLightsBlock::From(std::span<const PointLight>(packed.data(), static_cast<std::size_t>(n)));
}

} // namespace Qel::Engine::Render
