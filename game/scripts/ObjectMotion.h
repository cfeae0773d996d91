#pragma once
// Moves a script object once a tick by what its script set: its lifetime as a short-lived
// sprite, its path, its move command, swinging, gravity with the fans' updraft, the sweep of
// its velocity through its arena's BSP world, arena changes, the built-in behaviours of thrown
// items, pickups and cows, its animation with one frame sound, rolling and banking.
//
// Paths live in the level program's bytes: at a path's address a 32-bit count of keys, then
// that many keys of 40 bytes (a 32-bit frame number, the position, the incoming and the
// outgoing tangent, three floats each). Path addresses come from bytecode and saves, so every
// path read here is checked: a path of fewer than two keys, or whose keys run past the
// program's bytes, is refused.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Box.h"

namespace Qel::Game::Objects {
class QelObject;
}
namespace Qel::Game::Collision {
class Bsp;
struct Contact;
} // namespace Qel::Game::Collision

namespace Qel::Game::Scripts {

class ScriptRuntime;

class ObjectMotion {
public:
    // The two sides that the movers' detour search tries, in order.
    static constexpr std::array<float, 2> DetourSides{-1, 1};
    // The local box of an object without a model.
    static constexpr Formats::Box DefaultBounds{{-1, -1, 0}, {1, 1, 4}};
    // Bytes of one path key, and the offsets of its slots after the frame number.
    static constexpr std::int32_t PathKeySize = 40;
    // PathVector's slots.
    enum class PathSlot : std::int32_t { Position = 0, In = 1, Out = 2 };

    explicit ObjectMotion(ScriptRuntime& runtime);
    ObjectMotion(const ObjectMotion&) = delete;
    ObjectMotion& operator=(const ObjectMotion&) = delete;

    // One tick of the object's motion; called after its script ran.
    void Update(Objects::QelObject& obj);

    // The move command's step (the movers; it does nothing yet).
    void UpdateCommand(Objects::QelObject& obj);
    // Starts a walk or flight to the object's MoveDestination (the movers' planning; it does
    // nothing yet).
    void PlanMove(Objects::QelObject& obj);
    // The formation slot of the offset, in the frame of the leader's yaw.
    static Engine::Vector3 FormationPosition(const Objects::QelObject& leader, Engine::Vector3 offset);

    // Paths.
    // The key count of the path at the address; none for a refused path.
    std::optional<std::int32_t> PathKeys(std::int32_t path) const;
    // The cubic Hermite point of the path at the time (in path frames), extrapolated before
    // the first and past the last key; none for a refused path.
    std::optional<Engine::Vector3> PathPosition(std::int32_t path, float time) const;
    // One vector of a key; none for a refused path or a key outside it.
    std::optional<Engine::Vector3> PathVector(std::int32_t path, std::int32_t key, PathSlot slot) const;
    // Moves the object along its path by its path speed, wrapping or finishing at the end,
    // holding at PathStop, and turns it along the path. A refused path ends (Path 0) and is
    // reported once; the object stays where it is.
    void UpdatePath(Objects::QelObject& obj);
    // The path speed of FlagPathSpeedByVuzo: one of three by how far ahead of the player
    // character the object is, reached in steps.
    void UpdatePathSpeed(Objects::QelObject& obj);

    // Motion.
    // The fans' lift on the vertical speed.
    void Updraft(Objects::QelObject& obj);
    // Friction, then the tick's move (velocity and push) with collision or free, then the
    // fall out of the arena.
    void ApplyVelocity(Objects::QelObject& obj);
    // Moves the object by the move through its arena's world; the normal of the first
    // contact, none without one. An arena without a world is a free move.
    std::optional<Engine::Vector3> Sweep(Objects::QelObject& obj, Engine::Vector3 move);
    // Keeps the normal of a sweep's first contact.
    void FirstContact(const Collision::Contact& contact);
    // The pendulum of FlagSwinging, turning its plane toward the target at each end.
    void Swing(Objects::QelObject& obj);
    // Turns a rolling object's basis by the distance it rolled over its radius.
    static void Roll(Objects::QelObject& obj);
    // The rotation rows of the matrix made orthonormal; no translation.
    static Engine::Matrix4x4 Orthonormal(const Engine::Matrix4x4& m);
    // Leans the object into its turn.
    static void Bank(Objects::QelObject& obj);

    // A reused list for the movers' chain links.
    std::vector<Objects::QelObject*> ChainLinks;

private:
    // The sweep's contact handler, made once so that no sweep allocates.
    struct ContactSink {
        ObjectMotion* Motion;
        void operator()(const Collision::Contact& contact) const { Motion->FirstContact(contact); }
    };

    ScriptRuntime* runtime_;
    ContactSink contactSink_;
    const Collision::Bsp* sweepBsp_ = nullptr;
    std::optional<Engine::Vector3> firstNormal_;
    std::unordered_set<std::int32_t> refusedPaths_;
};

} // namespace Qel::Game::Scripts
