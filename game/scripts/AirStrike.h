#pragma once
// The air strike: a plane called in through the sniper scope, flying a smooth path over a
// target under open sky. In the first four levels of the campaign it drops nine bombs along its
// path and flies off, and may be called again once it has gone; from the fifth level on it
// dives into the target and explodes, and the strike is used up.
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/core/Math.h"
#include "game/scripts/BezierPath.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

class ScriptRuntime;

class AirStrike {
public:
    // The shape of a strike: pass over the target dropping bombs, or dive into it.
    enum class Flight : std::int32_t { Bombing = 0, Diving = 1 };

    // How far a ray looks for the point aimed at, and how high above it for cover.
    static constexpr float TargetRange = 5000;
    static constexpr float CoverHeight = 1000;
    // The plane's cruising height above the arena's highest vertex, and how far behind the
    // player character (seen from the target) it comes in.
    static constexpr float CruiseHeight = 30;
    static constexpr float EntryDistance = 50;
    // The point the path passes over the target, this high above it.
    static constexpr float OverTarget = 32;
    // Path units flown per tick (150 a second).
    static constexpr float Speed = 5;
    // Bombs of a pass, and the path units between two of them.
    static constexpr std::int32_t Teeth = 9;
    static constexpr float ToothSpacing = 15;
    // The plane's and the bombs' spawned state.
    static constexpr std::int32_t PlaneHealth = 65000;
    static constexpr std::int32_t PlaneFlags = 0x85E20;
    static constexpr std::int32_t ToothFlags = 0x818A6;
    static constexpr std::int32_t ToothKind = 5;
    static constexpr std::int32_t ToothTicks = 900;

    explicit AirStrike(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // A plane exists and is not dead: the strike is under way.
    bool IsActive() const { return Plane != nullptr && !Plane->Dead; }
    // The point under open sky that a strike called along the view would hit, or none.
    std::optional<Engine::Vector3> FindTarget(Engine::Vector3 eye, Engine::Vector3 direction) const;
    // Calls the strike along the view; true when one started. Nothing while a plane is up;
    // without a target, or with the strike used up, "RASPBER" answers.
    bool Call(Engine::Vector3 eye, Engine::Vector3 direction);
    // Builds the path over the target and spawns the plane at its start.
    void Start(Engine::Vector3 target, Flight flight);
    // The first of ten points from `from` toward `toward` that the target sees; else the point
    // nine tenths of the way.
    Engine::Vector3 ClearPoint(Engine::Vector3 from, Engine::Vector3 toward, Engine::Vector3 target) const;
    // Moves the strike on by the given number of ticks.
    void Update(float ticks);
    // A falling plane explodes on its first contact.
    void Crash(Objects::QelObject& plane);
    // A bomb falls from the plane.
    void DropTooth(Objects::QelObject& plane);

    // The plane of the strike under way, or none.
    Objects::QelObject* Plane = nullptr;
    // The plane's path, or none.
    std::optional<BezierPath> Path;
    // The distance flown along the path.
    float Travelled = 0;
    // The path offset nearest the point over the target.
    float TargetOffset = 0;
    // Where a diving plane leaves its path; infinite for a bombing pass.
    float ReleaseOffset = std::numeric_limits<float>::infinity();
    // Bombs dropped so far.
    std::int32_t TeethDropped = 0;
    // The strike is used up for this level (and, through the campaign, after a death).
    bool Used = false;
    // The diving plane has left its path and falls.
    bool Crashing = false;

private:
    ScriptRuntime* runtime_;
};

} // namespace Qel::Game::Scripts
