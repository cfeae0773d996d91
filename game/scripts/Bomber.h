#pragma once
// The bomber ride: the plane the player character flies, seen from its bomb sight. The plane
// flies by its own script; he sits in it looking straight down (the view sinks from 50 units
// above into the plane in 2 s), moves the sight over the ground with the movement keys or the
// mouse and drops bombs that fall on the point under the sight. Bombs come back one a second
// up to ten. The plane's Health is a damage buffer: whatever it loses is passed on to him.
//
// The sight lives in the 600 x 360 display space (origin top left); up on the display is the
// plane's forward, right its right. A tick is 1/30 s: each step works with t = dt x 30.
#include <cstdint>
#include <optional>

#include "engine/core/Math.h"
#include "game/play/hud/BomberSight.h"
#include "game/world/objects/QelObject.h"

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
    // The middle of the display space, and the corners of the area the sight stays in.
    static constexpr Engine::Vector2 Centre{300, 180};
    static constexpr Engine::Vector2 CursorMin{128, 64};
    static constexpr Engine::Vector2 CursorMax{472, 296};
    // The plane's flag of a scripted stretch: no sight, no bombs, no refill.
    static constexpr std::int32_t FlagLocked = Objects::QelObject::FlagLocked;
    static constexpr std::int32_t MaxBombs = 10;
    // The plane's Health while it is ridden; what it loses below this reaches the player.
    static constexpr std::int32_t DamageBuffer = 10000;
    // The dropped bomb: gravity, collides, not a target, no banking, not solid to the
    // player, a thrown item, changes arena.
    static constexpr std::int32_t BombFlags = 0x818A6;
    static constexpr std::int32_t BombTicks = 900;
    // The fall time when the aim line meets nothing.
    static constexpr float NoHitFall = 2.5f;

    // Starts the ride on the plane: its Health becomes the full damage buffer, so that only
    // the damage taken during the ride reaches the player.
    Bomber(ScriptRuntime& runtime, Objects::QelObject& ride);

    ScriptRuntime* Runtime;
    // The bomber object.
    Objects::QelObject* Ride;
    // Seconds to the next bomb coming back.
    float RefillTimer = 1;
    // The height of the view above the plane; the ridden object is hidden once it is 0.
    float ViewHeight = 50;
    // Bombs left, 0 to 10.
    std::int32_t Bombs = MaxBombs;
    // Fire was held at the last update.
    bool FireHeld = false;
    // Display units per tick.
    Engine::Vector2 CursorVelocity;
    Engine::Vector2 Cursor = Centre;

    // One step of the ride, in place of the player character's own.
    void Update(Engine::Input& input, float dt);
    // The sight's motion from the keys (the turn axis, else the strafe axis, across; forward
    // and back up and down) or directly from the mouse, kept within CursorMin..CursorMax.
    void MoveCursor(const Engine::Input& input, float dt);
    // One component of the sight's velocity: without input it slows by 2/3 a tick to 0; with
    // input it gains a third of the axis a tick (a reversal starts from there at once), at
    // most 10 units a tick times the axis.
    static float CursorStep(float v, float axis, float t);
    // Below 10 bombs one comes back a full second after the last; with 10 the timer waits at 1.
    void RefillBombs(float dt);
    // Uses up a bomb and drops it from under the plane onto the point under the sight (with
    // no bomb model nothing falls).
    void Drop();
    // The point under the sight: the first object part, else the level surface, on the aim
    // line from the origin; hit tells whether either was met (else the line's far end).
    Engine::Vector3 Aim(Engine::Vector3 origin, Engine::Vector2 cursor, float yaw, bool& hit);
    // The aim line's direction: one display unit is one world unit on a plane 250 below.
    static Engine::Vector3 AimDirection(Engine::Vector2 cursor, float yaw);
    // The time to fall h units under a gravity of 32; 2.5 when that is 0.
    static float FallTime(float h);
    // Where the segment first enters a visible part of a live solid target of the current
    // arena, or none.
    std::optional<Engine::Vector3> FirstObject(Engine::Vector3 from, Engine::Vector3 to);
    // Passes what the plane lost below the buffer on to the player; when that kills him, the
    // plane is killed too.
    void PassDamage();
    // Whether a scripted stretch holds the ride.
    bool Locked() const;
    // The bomb sight for the head-up display: none while the ride is locked.
    std::optional<Hud::BomberSight> Shown() const;
};

} // namespace Qel::Game::Scripts
