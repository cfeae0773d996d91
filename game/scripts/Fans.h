#pragma once
// The level's fans and updrafts: boxes at the fan hotspots of the level descriptor that lift
// the player, script objects and debris inside them.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Math.h"
#include "formats/Dti.h"

namespace Qel::Engine {
class Random;
}

namespace Qel::Game::Scripts {

class Fans {
public:
    // Makes sparks at a point of an arena.
    using SparkFunction = std::function<void(const std::string& arena, Engine::Vector3 point)>;
    // Whether an arena's fans run now.
    using ArenaFilter = std::function<bool(const std::string& arena)>;

    Fans(const std::vector<Formats::Dti::ArenaEntry>& entries, Engine::Random& random, SparkFunction spark,
         ArenaFilter live)
        : entries_(&entries), random_(&random), spark_(std::move(spark)), live_(std::move(live)) {}

    // Enable: Off stops a fan, On runs it.
    enum class Power : std::int32_t { Off = 0, On = 1 };

    // A fan at the arena's fan hotspot of that id; removing and enabling find it by name
    // (until the fan list is built, these do nothing).
    void Create(const std::string& /*arena*/, std::int32_t /*hotspot*/, const std::string& /*name*/,
                std::int32_t /*param*/, std::int32_t /*type*/, float /*strength*/) {}
    void Remove(const std::string& /*arena*/, const std::string& /*name*/) {}
    void Enable(const std::string& /*arena*/, const std::string& /*name*/, Power /*power*/) {}

    // Once a script tick.
    void Update();
    // The new vertical speed of a mover of the mask at the position after a step of dt
    // seconds; NaN when no fan of that arena and mask holds the position.
    float Query(const std::string& arena, Engine::Vector3 position, float verticalSpeed, std::int32_t mask,
                float dt);

    // The fans as the level snapshot's "fans" array, and its restore (the list of fans is not
    // kept yet: the array is empty and a restore keeps nothing).
    nlohmann::ordered_json Snapshot() const;
    void Restore(const nlohmann::ordered_json& fans);

private:
    const std::vector<Formats::Dti::ArenaEntry>* entries_;
    Engine::Random* random_;
    SparkFunction spark_;
    ArenaFilter live_;
};

} // namespace Qel::Game::Scripts
