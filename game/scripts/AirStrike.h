#pragma once
// The air strike: the plane called in once a level, its run and its bombs.
#include <optional>

#include "engine/core/Math.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

class ScriptRuntime;

class AirStrike {
public:
    explicit AirStrike(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // The point under open sky that a strike called along the view would hit, or none.
    std::optional<Engine::Vector3> FindTarget(Engine::Vector3 /*eye*/, Engine::Vector3 /*direction*/) const {
        return std::nullopt;
    }
    // Calls the strike along the view; true when one started.
    bool Call(Engine::Vector3 /*eye*/, Engine::Vector3 /*direction*/) { return false; }
    // Moves the strike on by the given number of ticks.
    void Update(float ticks);
    // A plane exists and is not dead: the strike is under way.
    bool IsActive() const { return Plane != nullptr && !Plane->Dead; }

    // The plane of the strike under way, or none.
    Objects::QelObject* Plane = nullptr;

    // The strike is used up for this level (and, through the campaign, after a death).
    bool Used = false;

private:
    ScriptRuntime* runtime_;
};

} // namespace Qel::Game::Scripts
