#pragma once
// The frame's point lights of the enhanced look: the player's muzzle flash, the sniper rounds
// in flight, the countdown objects and the fires, in that order (the order decides which
// survive when there are more than the renderer holds).
#include <cstdint>
#include <span>

#include "engine/core/Math.h"
#include "engine/render/PointLights.h"

namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Level {

namespace LightSources {

// A list of the script runtime's objects.
using ObjectList = std::span<Objects::QelObject* const>;

// What the gatherer reads of one frame: the player's position and muzzle flash, and of the
// script runtime its sniper rounds' visual objects, its level objects, its spawned box objects
// and its tick counter.
struct Scene {
    Engine::Vector3 PlayerPosition;
    bool MuzzleFlash = false;
    ObjectList SniperVisuals;
    ObjectList Objects;
    ObjectList BoxObjects;
    std::int32_t Tick = 0;
};

inline constexpr Engine::Vector3 MuzzleFlashColour{6.0f, 4.5f, 2.4f};
inline constexpr float MuzzleFlashRadius = 30;
inline constexpr Engine::Vector3 SniperRoundColour{3.0f, 2.7f, 1.8f};
inline constexpr float SniperRoundRadius = 15;
inline constexpr Engine::Vector3 CountdownColour{20.0f, 11.0f, 4.0f};
inline constexpr Engine::Vector3 FireColour{3.0f, 1.5f, 0.45f};

// Empties the lights and adds this frame's.
void Gather(Engine::Render::PointLights& lights, const Scene& scene);
// A fire's brightness between 0.7 and 1, changing with the tick, each index with its own phase.
float Flicker(std::int32_t tick, std::int32_t index);

} // namespace LightSources

} // namespace Qel::Game::Level
