#pragma once
// The sniper rifle's rounds in flight, each followed by its own camera. At most three fly at
// once; a slot is free again once its outcome has been shown.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"

namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class SniperRounds {
public:
    // The ammunition kinds that fly as rounds.
    enum class Type : std::int32_t { Plain = 0, Homing = 1, Grenade = 2, HomingGrenade = 3, Mortar = 4 };
    // What a slot holds.
    enum class State : std::int32_t { Free = 0, Flying = 1, KilledTarget = 2, HitTarget = 3, Missed = 4, Exploded = 5 };
    // What a slot's camera shows.
    enum class Shot : std::int32_t { Empty = 0, Watching = 1, Hit = 2, Kill = 3, Miss = 4 };

    // What one slot's camera sees.
    struct RoundCamera {
        SniperRounds::Shot Shot = SniperRounds::Shot::Empty;
        Engine::Vector3 Position;
        Engine::Vector3 Forward;
        // Ticks the outcome has been shown.
        float Time = 0;
    };

    explicit SniperRounds(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // Starts a round of the kind in the first free slot; false when all three are busy.
    bool Fire(std::int32_t /*kind*/, Engine::Vector3 /*eye*/, float /*yaw*/, float /*pitch*/,
              Objects::QelObject* /*target*/) {
        return false;
    }
    // Moves the rounds on by the given number of ticks.
    void Update(float ticks);
    // The drawn objects of the rounds in flight; refilled on each call.
    std::span<Objects::QelObject* const> Visuals() { return visuals_; }
    // What the slot (0 to 2) shows, blended between the last two ticks.
    RoundCamera Camera(std::int32_t /*slot*/, float /*blend*/) const { return {}; }
    // The drawn transform of a round's visual, blended between the last two ticks.
    Engine::Matrix4x4 TransformOf(const Objects::QelObject& visual, float blend) const;
    // Hands the path to the last mortar round that touched the level, while it still flies
    // without one.
    void GuideLastMortar(std::int32_t /*path*/) {}

private:
    ScriptRuntime* runtime_;
    std::vector<Objects::QelObject*> visuals_;
};

} // namespace Qel::Game::Scripts
