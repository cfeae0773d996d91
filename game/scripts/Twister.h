#pragma once
// A small whirlwind released by the tornado item: it spirals up and out from where the item
// went off, then chases one solid object of its arena, bouncing off walls and grinding down
// what it passes through. It is a plain object kept in the items' list, not a script object,
// and trails a ribbon that the effects view draws.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/scripts/Ribbon.h"

namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class Twister {
public:
    // The live twisters of the level, in the order they were made.
    using List = std::vector<std::unique_ptr<Twister>>;

    // Seconds of one tick.
    static constexpr float TickSeconds = 1.0f / 30.0f;
    // Degrees the spiral turns a tick (720 a second), and the spin at which it splits.
    static constexpr float SpinStep = 24.000002f;
    static constexpr float SplitSpin = 1440.0f;
    // Radius and height of the spiral at SplitSpin.
    static constexpr float SpiralReach = 15.0f;
    // Speed while spiralling, in units a second.
    static constexpr float SpiralSpeed = 200.0f;
    // The pull toward the target a tick and what is kept of the velocity: settles at 200.
    static constexpr float Pull = 20.0f;
    static constexpr float Keep = 0.9f;
    // How far off a wall a twister stays.
    static constexpr float WallGap = 0.1f;
    // Health the twister takes a tick from an object it is inside.
    static constexpr std::int32_t Grind = 2;
    static constexpr std::int32_t StartLife = 150;

    // One tick; false when the twister is finished and must leave the list. New twisters of a
    // split are appended to the list.
    bool Tick(List& list);
    // The spiral step before the split.
    void Spiral(List& list);
    // Grinds down every solid object of its arena whose box holds its position.
    void HurtObjects();
    // Chooses a target among the solid objects of its arena and sends a new twister after
    // each further one.
    void Split(List& list);
    // Moves to the point, stopping short of the level's walls.
    void MoveTo(Engine::Vector3 point);

    ScriptRuntime* Runtime = nullptr;       // the level
    std::string Arena;                      // the arena it lives in
    Ribbon Trail;                           // the last points it passed
    Objects::QelObject* Target = nullptr;   // the object it chases after splitting; none before
    float Angle = 0;                        // start angle of the spiral, degrees
    float Spin = 0;                         // spiral angle so far, degrees
    std::int32_t Life = StartLife;               // counts down while moving and per object hurt
    bool Moving = false;                    // false while spiralling, true after the split
    Engine::Vector3 Position;               // where it is
    Engine::Vector3 Centre;                 // the spiral's centre: where it was made
    Engine::Vector3 Velocity;               // units per second while moving
};

} // namespace Qel::Game::Scripts
