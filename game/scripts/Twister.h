#pragma once
// A small whirlwind released by the tornado item: it spirals up and out from where the item
// went off, then chases one solid object of its arena, bouncing off walls and grinding down
// what it passes through. It is a plain object kept in the items' list, not a script object,
// and trails a ribbon that the effects view draws.
#include <cstdint>
#include <string>

#include "engine/core/Math.h"
#include "game/scripts/Ribbon.h"

namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class Twister {
public:
    ScriptRuntime* Runtime = nullptr;       // the level
    std::string Arena;                      // the arena it lives in
    Ribbon Trail;                           // the last points it passed
    Objects::QelObject* Target = nullptr;   // the object it chases after splitting; none before
    float Angle = 0;                        // start angle of the spiral, degrees
    float Spin = 0;                         // spiral angle so far, degrees
    std::int32_t Life = 150;                // counts down while moving and per object hurt
    bool Moving = false;                    // false while spiralling, true after the split
    Engine::Vector3 Position;               // where it is
    Engine::Vector3 Centre;                 // the spiral's centre: where it was made
    Engine::Vector3 Velocity;               // units per second while moving
};

} // namespace Qel::Game::Scripts
