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

    // The move commands (MoveCommand).
    static constexpr std::int32_t FormationMove = 1;
    static constexpr std::int32_t ChaseMove = 6;
    static constexpr std::int32_t AlarmMove = 15;
    static constexpr std::int32_t ChainMove = 30;
    static constexpr std::int32_t NearTargetMove = 43;
    static constexpr std::int32_t ProjectileMove = 61;
    static constexpr std::int32_t AttachMove = 74;
    static constexpr std::int32_t PointMove = 78;
    static constexpr std::int32_t ForwardMove = 88;
    static constexpr std::int32_t AdvanceMove = 197;
    static constexpr std::int32_t WaypointMarker = 221;
    static constexpr std::int32_t JumpMove = 229;
    // The most a mover turns in one tick: 180 degrees a second in single precision.
    static constexpr float MaxTurn = 180.0f * (1.0f / 30.0f);

    // The move command's step: runs the mover of the object's MoveCommand.
    void UpdateCommand(Objects::QelObject& obj);
    // Starts a walk or flight to the object's MoveDestination: straight when the way is
    // clear, else by the first clear detour point beside the middle of the way.
    void PlanMove(Objects::QelObject& obj);
    // Turns the object toward the point by at most MaxTurn; the turn that was wanted.
    static float TurnTowards(Objects::QelObject& obj, Engine::Vector3 point);
    // Steps Speed toward the wanted speed by Acceleration / 30 up or Deceleration / 30 down,
    // without passing it.
    static void Accelerate(Objects::QelObject& obj, float wanted);
    // 0.5 for a turn of more than 80 degrees, else 1.
    static float TurnSpeedFactor(float turn);
    // Walks (with gravity) or flies (without) toward the Waypoint; arriving at the
    // destination ends the command.
    void Walk(Objects::QelObject& obj);
    void Fly(Objects::QelObject& obj);
    // Marks the object stuck when it collides without getting anywhere.
    void DetectStuck(Objects::QelObject& obj, bool flies);
    // Counts a stuck event of a tick that turned less than 3 degrees: searches a detour, then
    // gives up (command 78 is nudged toward its waypoint instead).
    void HandleStuck(Objects::QelObject& obj, float turn);
    // Drops the detour being walked, else searches a new one; nothing changes when none is clear.
    void Replan(Objects::QelObject& obj);
    // Flies straight at the point, turning and changing speed (units per tick) as it goes.
    void Chase(Objects::QelObject& obj, Engine::Vector3 point);
    // The formation slot of the offset, in the frame of the leader's yaw.
    static Engine::Vector3 FormationPosition(const Objects::QelObject& leader, Engine::Vector3 offset);
    // Keeps the object at its formation slot (Waypoint is its offset) behind its Leader.
    void FollowFormation(Objects::QelObject& obj);
    // Drives along the yaw, or coasts to a stop while MoveParameter is 0.
    static void MoveForward(Objects::QelObject& obj);
    // Carries the object with its Leader by their reference points.
    static void FollowAttachment(Objects::QelObject& obj);
    // A straight shot that dies on the level, on the player character or at the end of its life.
    void FlyProjectile(Objects::QelObject& obj);
    // Turns toward MoveDestination at the rate (degrees a second); once facing it, starts a
    // ballistic jump there (command 229). Without a positive Gravity there is no jump.
    static void TurnAndJump(Objects::QelObject& obj, float rate);
    // The live links of the head's chain (Leader the head) by ascending InstanceId, stable;
    // the same list object on every call.
    const std::vector<Objects::QelObject*>& Links(const Objects::QelObject& head);
    // Link 0 hangs the chain from its head; a link whose predecessors are gone leaves it.
    void UpdateChain(Objects::QelObject& obj);

    // Paths.
    // The key count of the path at the address; none for a refused path.
    std::optional<std::int32_t> PathKeys(std::int32_t path) const;
    // The frame number of the path's last key; none for a refused path.
    std::optional<std::int32_t> PathLastFrame(std::int32_t path) const;
    // The cubic Hermite point of the path at the time (in path frames), extrapolated before
    // the first and past the last key; none for a refused path.
    std::optional<Engine::Vector3> PathPosition(std::int32_t path, float time) const;
    // One vector of a key; none for a refused path or a key outside it.
    std::optional<Engine::Vector3> PathVector(std::int32_t path, std::int32_t key, PathSlot slot) const;
    // The frame number of a key; none for a refused path or a key outside it.
    std::optional<std::int32_t> PathFrame(std::int32_t path, std::int32_t key) const;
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

    // The reused list that Links returns.
    std::vector<Objects::QelObject*> ChainLinks;

private:
    // The sweep's contact handler, made once so that no sweep allocates.
    struct ContactSink {
        ObjectMotion* Motion;
        void operator()(const Collision::Contact& contact) const { Motion->FirstContact(contact); }
    };

    // Whether neither the ray from c to p nor the one from p to e hits the level.
    bool ClearWay(Engine::Vector3 c, Engine::Vector3 p, Engine::Vector3 e);

    ScriptRuntime* runtime_;
    ContactSink contactSink_;
    const Collision::Bsp* sweepBsp_ = nullptr;
    std::optional<Engine::Vector3> firstNormal_;
    std::unordered_set<std::int32_t> refusedPaths_;
};

} // namespace Qel::Game::Scripts
