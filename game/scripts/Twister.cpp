/*
 * Moves one whirlwind per Tick, at 30 ticks a second. While Moving is false it climbs a widening
 * spiral around Centre. Once Spin passes SplitSpin, it takes the first solid object of its arena
 * as Target and appends one copy to the list for each further solid object. Moving twisters bounce
 * off what Raycast hits, grind down objects whose box holds them and steer toward Target. Life
 * falls once per moving tick and once per object hurt, and a false return tells the owner to drop
 * the twister.
 */
#include "game/scripts/Twister.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ListCopy.h"
#include "game/scripts/Items.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Objects::QelObject;

namespace {


Vector3 BoxCentre(const Formats::Box& box) {
    return (box.Min + box.Max) * 0.5f;
}

// The hit normal facing back against the move.
Vector3 Facing(Vector3 normal, Vector3 move) {
    // Example: a move along +X meeting the normal (1,0,0) gets (-1,0,0), so the result never
    // points along the move.
    return Vector3::Dot(normal, move) > 0 ? -normal : normal;
}

// Whether the object can be chased and ground down by a twister of the arena.
bool Solid(const QelObject& obj, const std::string& arena) {
    return !obj.Dead && obj.Arena == arena && (obj.Flags & (QelObject::FlagNotSolid | QelObject::FlagNotTarget)) == 0;
}

} // namespace

bool Twister::Tick(List& list) {
    if (!Moving) {
        Spiral(list);
        return true;
    }
    const Vector3 a = Position;
    const Vector3 b = a + Velocity * TickSeconds;
    if (const std::optional<RayHit> hit = Runtime->Raycast(a, b)) {
        const Vector3 n = Facing(hit->Normal, b - a);
        // Mirror reflection about the wall: v=(10,0,0) with n=(-1,0,0) gives a dot of -10 and the
        // new velocity (-10,0,0).
        Velocity = Velocity - n * (2 * Vector3::Dot(Velocity, n));
        // Placed WallGap back from the hit point along the facing normal, on the side the twister
        // came from.
        Position = hit->Point + n * WallGap;
    } else {
        Position = b;
    }
    Trail.Add(Position);
    HurtObjects();
    // Example: Life 3 with two objects hurt this tick is 1 here and 0 after this line, which ends
    // the twister.
    Life -= 1;
    if (Life <= 0) return false;
    // A target that dies or drops below 1 health is cleared for good, and the twister keeps its
    // last velocity, still bouncing.
    if (Target == nullptr || Target->Dead || Target->Health < 1) {
        Target = nullptr;
    } else {
        const Vector3 to = BoxCentre(Runtime->GetWorldBounds(*Target)) - Position;
        const float length = to.Length();
        // At the target's centre the pull has no direction.
        const Vector3 pull = length > 0 ? to * (Pull / length) : Vector3{};
        Velocity = pull + Velocity * Keep;
    }
    return true;
}

void Twister::Spiral(List& list) {
    Spin += SpinStep;
    const float theta = Engine::Radians(Spin + Angle);
    const float s = Spin / SplitSpin;
    // Reach grows with the spin: at Spin 720 the twister is 7.5 units out from Centre and 7.5
    // units up.
    const float reach = SpiralReach * s;
    MoveTo(Centre + Vector3{std::cos(theta) * reach, std::sin(theta) * reach, reach});
    Trail.Add(Position);
    // This is the tangent of the circle at speed 200, and it becomes the starting velocity of this
    // twister and its copies at the split.
    Velocity = Vector3{std::sin(theta), -std::cos(theta), 0} * SpiralSpeed;
    // At about 24 degrees a tick this comes after about 60 ticks; the spiral phase never lowers
    // Life.
    if (Spin > SplitSpin) {
        Moving = true;
        Split(list);
    }
}

void Twister::MoveTo(Vector3 point) {
    if (const std::optional<RayHit> hit = Runtime->Raycast(Position, point))
        point = hit->Point + Facing(hit->Normal, point - Position) * WallGap;
    Position = point;
}

void Twister::Split(List& list) {
    // The first solid object goes to this twister. With none, Target stays null and the twister
    // flies on with its spiral velocity.
    bool first = true;
    for (QelObject* obj : Runtime->Objects) {
        if (!Solid(*obj, Arena)) continue;
        if (first) {
            Target = obj;
            first = false;
            continue;
        }
        // Each copy starts moving at once, with the full StartLife, Spin 0 and an empty Trail.
        auto twister = std::make_unique<Twister>();
        twister->Runtime = Runtime;
        twister->Arena = Arena;
        twister->Angle = Angle;
        twister->Centre = Centre;
        twister->Position = Position;
        twister->Velocity = Velocity;
        twister->Moving = true;
        twister->Target = obj;
        list.push_back(std::move(twister));
    }
}

void Twister::HurtObjects() {
    ScriptRuntime& r = *Runtime;
    // Walks a copy of the object list, because Kill is called inside the loop.
    const Engine::ListCopy<QelObject*> copy(r.Objects);
    for (QelObject* obj : copy) {
        if (!Solid(*obj, Arena) || obj->Health == 0) continue;
        const Formats::Box box = r.GetWorldBounds(*obj);
        if (!ScriptMath::Contains(box, Position)) continue;
        // Gives the direction in degrees from VuzoPosition to the box centre in the X-Y plane; the
        // kill uses the opposite direction.
        const float a = Engine::Degrees(std::atan2(BoxCentre(box).Y - r.VuzoPosition.Y, BoxCentre(box).X - r.VuzoPosition.X));
        // Objects at or above IndestructibleHealth keep their health but still get the hit and
        // still cost Life.
        if (obj->Health < QelObject::IndestructibleHealth)
            obj->Health = Items::Reduced(obj->Health, Grind, r.OneHitKills != 0 && ScriptRuntime::IsOneHitTarget(*obj));
        obj->HitEvent = -1;
        obj->HitDirection = a;
        Life -= 1;
        if (obj->Health <= 0) r.Kill(*obj, a + 180);
    }
}

} // namespace Qel::Game::Scripts
