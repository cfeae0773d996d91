#pragma once
// The bomber ride: the plane the player character flies, seen from its bomb sight.
#include <cstdint>
#include <optional>

#include "game/play/hud/BomberSight.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class Bomber {
public:
    Bomber(ScriptRuntime& runtime, Objects::QelObject& ride) : Runtime(&runtime), Ride(&ride) {}

    ScriptRuntime* Runtime;
    // The bomber object.
    Objects::QelObject* Ride;
    // The height of the view above the plane; the ridden object is hidden once it is 0.
    float ViewHeight = 0;
    // Bombs left, 0 to 10.
    std::int32_t Bombs = 10;

    // One step of the ride, in place of the player character's own (a stand-in that does
    // nothing yet).
    void Update(Engine::Input&, float) {}
    // The bomb sight for the head-up display: none while the ride is locked.
    std::optional<Hud::BomberSight> Shown() const { return std::nullopt; }
};

} // namespace Qel::Game::Scripts
