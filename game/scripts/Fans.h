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
#include "formats/Box.h"
#include "formats/Dti.h"

namespace Qel::Engine {
class RandomSource;
}

namespace Qel::Game::Scripts {

class Fans {
public:
    // Makes sparks at a point of an arena.
    using SparkFunction = std::function<void(const std::string& arena, Engine::Vector3 point)>;
    // Whether an arena's fans run now.
    using ArenaFilter = std::function<bool(const std::string& arena)>;

    // Bits of a fan's Mask: the movers it lifts.
    static constexpr std::int32_t LiftsVuzo = 0x1;
    static constexpr std::int32_t LiftsObjects = 0x2;
    static constexpr std::int32_t LiftsDebris = 0x8;
    // The descriptor's record type of a fan hotspot.
    static constexpr std::uint32_t HotspotRecord = 7;
    // How far above its box a fan still holds a point.
    static constexpr float Reach = 5.0f;
    // The wanted speed above the box top, and the rise toward the wanted speed beyond it.
    static constexpr float AboveTop = -64.0f;

    // Enable's switch for the player's lift: On sets bit 0 of the Mask, Off clears it.
    enum class Power : std::int32_t { Off = 0, On = 1 };

    struct Fan {
        std::string Name;
        std::string Arena;
        // 0: the lift depends on the height in the box; other: the height fraction is 1.
        std::int32_t Param = 0;
        // The lift profile, 1 to 6.
        std::int32_t Type = 0;
        // The wanted upward speed, units per second.
        float Strength = 0;
        std::int32_t Mask = -1;
        Formats::Box Box;
    };

    // No spark function makes no sparks; no filter lets every arena's fans run.
    Fans(const std::vector<Formats::Dti::ArenaEntry>& entries, Engine::RandomSource& random, SparkFunction spark = {},
         ArenaFilter live = {})
        : entries_(&entries), random_(&random), spark_(std::move(spark)), live_(std::move(live)) {}

    // A fan at the arena's hotspot record of that id; a missing hotspot or a type-6 strength
    // of 0.5 is reported on the error stream and makes no fan.
    void Create(const std::string& arena, std::int32_t hotspot, const std::string& name, std::int32_t param,
                std::int32_t type, float strength);
    // Removes the first fan of the arena and name.
    void Remove(const std::string& arena, const std::string& name);
    // Switches the player's lift of every fan of the arena and name.
    void Enable(const std::string& arena, const std::string& name, Power power);

    // Once a script tick: a spark in one fan-tick of eight in the live arenas.
    void Update();
    // The new vertical speed of a mover of the mask at the position after a step of dt
    // seconds; NaN when no fan of that arena and mask holds the position. Overlapping fans
    // apply one after the other.
    float Query(const std::string& arena, Engine::Vector3 position, float verticalSpeed, std::int32_t mask,
                float dt);
    // Whether the point lies in the fan's box or up to Reach above it.
    static bool Holds(const Fan& fan, Engine::Vector3 point);
    // The fan's vertical speed at height z for a mover at speed v after dt seconds.
    float Lift(const Fan& fan, float z, float v, float dt);
    // The shared wobble of type-6 fans: a triangle wave between about -2 and 2 in steps of
    // 0.1 a call.
    float Wobble();

    const std::vector<Fan>& List() const { return fans_; }

    // The fans as the level snapshot's "fans" array, and its restore: entries that are not
    // objects are skipped; an object entry lacking a key or with a box of other than six
    // numbers is a FormatError.
    nlohmann::ordered_json Snapshot() const;
    void Restore(const nlohmann::ordered_json& fans);

private:
    const std::vector<Formats::Dti::ArenaEntry>* entries_;
    Engine::RandomSource* random_;
    SparkFunction spark_;
    ArenaFilter live_;
    std::vector<Fan> fans_;
    float phase_ = 0;
    bool rising_ = false;
};

} // namespace Qel::Game::Scripts
