#pragma once
// The sniper rifle's rounds in flight, each followed by its own camera. At most three fly at
// once; a slot is free again once its outcome has been shown.
//
// Every script tick the rounds move: a plain or grenade round straight on, a homing round
// steered at its target, a mortar on a ballistic arc that bounces off the level (or along a
// level path once a script takes it over). They hit the model triangles of the current
// arena's objects and the level's worlds, damage and kill objects, and explode. The rounds own
// the objects drawn for them and hand them out as plain pointers (Visuals); those objects are
// no part of the runtime's object list and are never saved.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

class ScriptRuntime;

class SniperRounds {
public:
    // The ammunition kinds that fly as rounds.
    enum class Type : std::int32_t { Plain = 0, Homing = 1, Grenade = 2, HomingGrenade = 3, Mortar = 4 };
    // What a slot holds.
    enum class State : std::int32_t {
        Free = 0,
        Flying = 1,
        KilledTarget = 2,
        HitTarget = 3,
        Missed = 4,
        Exploded = 5
    };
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

    // The nearest object a segment meets: the part crossed (-1 for an object without a model)
    // and the point, in world space.
    struct ObjectHit {
        Objects::QelObject* Object = nullptr;
        std::int32_t Part = -1;
        Engine::Vector3 Point;
    };

    // A round as it was at the start of the last tick, for drawing between ticks.
    struct Pose {
        bool Set = false;
        float Yaw = 0, Pitch = 0, Spin = 0;
        Engine::Vector3 Position;
        Engine::Vector3 CameraPosition;
    };

    // One slot. Angles are degrees; the flight direction is Scope::Direction(Yaw, Pitch), a
    // positive pitch pointing down; Spin rolls the model about its flight axis.
    class Round {
    public:
        // What a homing kind steers at; dropped when it dies.
        Objects::QelObject* Target = nullptr;
        // Drawn for the round; none when the level has no model of the kind's name.
        std::unique_ptr<Objects::QelObject> Visual;
        SniperRounds::State State = SniperRounds::State::Free;
        SniperRounds::Type Type = SniperRounds::Type::Plain;
        float Yaw = 0, Pitch = 0, Spin = 0;
        // Units a second; for the mortar Speed is the horizontal speed and Climb the vertical
        // one (up positive).
        float Speed = 0, Climb = 0;
        // Ticks of life left, ticks the outcome stays shown, ticks the camera keeps watching
        // after a hit.
        float Life = 0, EndTime = 0, Watch = 0;
        // The target's head part; -1 for none.
        std::int32_t HeadPart = -1;
        // The homing turn speed, degrees a second, signed.
        float TurnRate = 0;
        // The level path a guided mortar follows (0: none) and its time on it, in ticks.
        std::int32_t Path = 0;
        float PathTime = 0;
        // How far the round's camera trails behind it, 0 to 10.
        float CameraDistance = 0;
        Engine::Vector3 Position;
        Engine::Vector3 CameraPosition;
        Pose Previous;
    };

    static constexpr std::size_t SlotCount = 3;
    // By kind: the level model drawn for the round, its life in ticks and its speed in units
    // a second.
    static constexpr std::array<std::string_view, 5> Models{"SW_SHOT", "SW_HOME", "SW_SGREN", "SW_HGREN",
                                                            "SW_LGREN"};
    static constexpr std::array<std::int32_t, 5> Lives{75, 240, 75, 240, 450};
    static constexpr std::array<float, 5> Speeds{1100, 400, 1100, 400, 150};
    // The half-size of the box a mortar sweeps through the level.
    static constexpr Engine::Vector3 MortarHalfSize{0.5f, 0.5f, 0.5f};

    explicit SniperRounds(ScriptRuntime& runtime) : runtime_(&runtime) {}
    SniperRounds(const SniperRounds&) = delete;
    SniperRounds& operator=(const SniperRounds&) = delete;

    // Starts a round of the kind from the eye point in the first free slot, a homing kind
    // steering at the target. False, and nothing changes, when all three slots are busy or
    // the kind is none of 0 to 4.
    bool Fire(std::int32_t kind, Engine::Vector3 eye, float yaw, float pitch, Objects::QelObject* target);
    // Moves the rounds on by the given number of ticks.
    void Update(float ticks);
    // The drawn objects of the rounds in flight; refilled on each call.
    std::span<Objects::QelObject* const> Visuals();
    // What the slot (0 to 2) shows, blended between the last two ticks.
    RoundCamera Camera(std::int32_t slot, float blend) const;
    // The drawn transform of a round's visual, blended between the last two ticks; the
    // object's own Transform for an object no slot holds.
    Engine::Matrix4x4 TransformOf(const Objects::QelObject& visual, float blend) const;
    // Hands the path to the last mortar round that touched the level, while it still flies
    // without one. A path the program cannot hold is refused.
    void GuideLastMortar(std::int32_t path);
    // The nearest object of the current arena that the segment hits, on its model's triangles
    // when it has a model, else on its world box; the earlier object in the list on a tie.
    std::optional<ObjectHit> TestObjects(Engine::Vector3 from, Engine::Vector3 to);

    // The slots, in order.
    const std::array<Round, SlotCount>& Slots() const { return slots_; }

    // The index of the object's first model part whose name holds "HEAD" in any case; -1
    // without a model or such a part.
    static std::int32_t HeadOf(const Objects::QelObject& obj);
    // Where the segment first crosses a shown triangle of the object's posed model (world
    // space) and the part it crossed; (none, -1) when it crosses none or the object's
    // transform has no inverse.
    static std::pair<std::optional<Engine::Vector3>, std::int32_t>
    HitPart(const Objects::QelObject& obj, Engine::Vector3 from, Engine::Vector3 to);
    // The fraction along p0 to p1 where the segment crosses the triangle (a, b, c) from
    // either side; +infinity when it does not.
    static float SegmentFace(Engine::Vector3 p0, Engine::Vector3 p1, Engine::Vector3 a, Engine::Vector3 b,
                             Engine::Vector3 c);
    // The angle in [-180, 180) and in [0, 360).
    static float WrapAngle(float degrees);
    static float Wrap360(float degrees);
    // The rotation of a round's model, whose nose points along its own +z:
    // RotZ(spin) x RotY(pitch + 90) x RotZ(yaw), turning +z onto the flight direction.
    static Engine::Matrix4x4 Orientation(float yaw, float pitch, float spin);

private:
    void Fly(Round& round, float ticks, float seconds);
    void MoveStraight(Round& round, float seconds);
    void Steer(Round& round, float seconds);
    void MoveMortar(Round& round, float seconds);
    // False when the path is refused: the round is left to fly its own arc.
    bool FollowPath(Round& round, float ticks);
    void HitObject(Round& round, Objects::QelObject& obj, std::int32_t part, Engine::Vector3 point);
    void Explode(Round& round, float radius, Objects::QelObject* direct);
    static void End(Round& round, State state, float time);
    // Whether the object's part is not hidden (bit part mod 32 of HiddenParts clear).
    static bool IsShown(const Objects::QelObject& obj, std::size_t part);
    // The slot holding the visual; none for an object no slot holds.
    const Round* SlotOf(const Objects::QelObject& visual) const;

    ScriptRuntime* runtime_;
    std::array<Round, SlotCount> slots_;
    // The last mortar that touched the level: the one GuideLastMortar may take over.
    Round* lastMortar_ = nullptr;
    std::vector<Objects::QelObject*> visuals_;
};

} // namespace Qel::Game::Scripts
