#pragma once
// A homing missile of the fall: fired straight up from the crawler with a random heading, it
// climbs (four times as fast in the lower three quarters of the height it aims at), turns after
// two seconds towards where Vuzo will be, misses him by a fixed aiming error, and once it has
// climbed past him lives two seconds more. It keeps a trail of its last 32 positions.
#include "engine/core/Math.h"
#include "engine/core/RandomSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qel::Game::Flow {

class FallMissile {
public:
    // The result of a step: Passed when the missile has just climbed 5 units above its target,
    // Gone when it is to be removed.
    enum class Event { None = 0, Passed = 1, Gone = 2 };

    static constexpr std::size_t TrailLength = 32;
    static constexpr float Speed = 250;

    // Recent positions, oldest first, and the velocity at each of them.
    std::vector<Engine::Vector3> Trail;
    std::vector<Engine::Vector3> TrailVelocity;
    // 0 climbing, 1 homing, 2 passed.
    std::int32_t State = 0;
    // Ticks: counts down from 60 while climbing, up again after passing.
    float Timer = 60;
    Engine::Vector3 Position;
    Engine::Vector3 Velocity;
    // The fixed aiming error in x and y.
    Engine::Vector2 Offset;

    // Draws the heading, then the offset's x and y, each within plus or minus spread.
    FallMissile(float spread, Engine::RandomSource& random);

    // (randf() x 2 - 1) x range: one draw.
    static float Spread(Engine::RandomSource& random, float range);

    // Moves the missile by one frame of the given seconds and whole ticks towards the target.
    Event Update(float seconds, std::int32_t ticks, Engine::Vector3 target);
    // Steers towards the point ahead of the falling target; Passed once it is 5 units above it.
    Event Home(Engine::Vector3 target, float seconds);
};

} // namespace Qel::Game::Flow
