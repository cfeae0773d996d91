// Blasts: the damage of an explosion on the objects of the current arena (whole and by their
// weak parts), on the player character and on the arena's hittable triangle groups, falling
// off linearly with the distance and shielded by the level's walls.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/ListCopy.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "game/scripts/Items.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Box;
using Objects::QelObject;

namespace {

// Group-hit weapon masks of the player's blasts and of the others.
constexpr std::int32_t PlayerMask = 3;
constexpr std::int32_t OtherMask = 4;
// HitEvent of an object hit as a whole.
constexpr std::int32_t WholeObject = -2;

// Halves away from zero, saturating at the ends of the 32-bit range (NaN gives 0).
std::int32_t RoundAway(float x) {
    return Engine::SaturatingInt(Engine::RoundHalfAway(x));
}

Vector3 BlastCentre(const Box& box) {
    return (box.Min + box.Max) * 0.5f;
}

const Vector3 Up{0, 0, 1};

} // namespace

std::int32_t Items::Reduced(std::int32_t health, std::int32_t damage, bool oneHit) {
    const std::int64_t loss = oneHit ? std::max<std::int64_t>(damage, health) : damage;
    return Engine::ClampToInt(std::int64_t{health} - loss);
}

void Items::Blast(Vector3 point, std::int32_t damage, float radius, std::int32_t targets, std::int32_t hitType,
                  QelObject* source, Kills kills) {
    if (runtime_ == nullptr) return;
    if ((targets & BlastsObjects) != 0) BlastObjects(point, damage, radius, hitType, source, kills);
    if ((targets & BlastsVuzo) != 0) BlastVuzo(point, damage, radius);
    if ((targets & BlastsGroups) != 0) BlastGroups(point, damage, radius, hitType, kills);
}

std::pair<std::int32_t, float> Items::BlastDamage(const Box& box, Vector3 point, std::int32_t damage, float radius) {
    const Vector3 p = point + Up;
    const Vector3 c = BlastCentre(box);
    const float h2 = (box.Max - box.Min).LengthSquared() * 0.25f;
    const float q = Vector3::DistanceSquared(p, c) - h2;
    // Also refuses a point or a box that is not finite.
    if (!(q <= radius * radius)) return {0, 0.0f};
    if (runtime_->Raycast(p, c)) return {0, 0.0f};
    const float d = std::sqrt(std::max(0.0f, q));
    return {RoundAway((1 - d / radius) * static_cast<float>(damage)), d};
}

Items::WeakPartsHit Items::BlastWeakParts(QelObject& obj, Vector3 point, std::int32_t damage, float radius,
                                          Kills kills) {
    WeakPartsHit result;
    result.Point = obj.Position;
    if ((obj.Flags & QelObject::FlagWeakParts) == 0 || !obj.Model) return result;
    const std::shared_ptr<const Objects::PartBoxes> parts = obj.PartBounds();
    if (!parts) return result;
    const bool oneHit = kills == Kills::Player && runtime_->OneHitKills != 0 && ScriptRuntime::IsOneHitTarget(obj);
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const std::optional<Box>& local = (*parts)[i];
        if (!local || (obj.HiddenParts & (1 << (i % 32))) != 0 || i >= obj.PartHealth.size()) continue;
        if (!ScriptRuntime::IsWeakPart(obj, static_cast<std::int32_t>(i))) continue;
        const Box world = runtime_->GetWorldBounds(obj, *local);
        const auto [f, d] = BlastDamage(world, point, damage, radius);
        if (f <= 0) continue;
        if (f > result.Damage) {
            result.Damage = f;
            result.Distance = d;
            result.Point = BlastCentre(world);
        }
        std::int32_t& health = obj.PartHealth[i];
        health = Reduced(health, f, oneHit);
        if (health < 1) {
            health = 0;
            result.Part = static_cast<std::int32_t>(i) + 1;
        }
    }
    return result;
}

void Items::BlastObjects(Vector3 point, std::int32_t damage, float radius, std::int32_t hitType, QelObject* source,
                         Kills kills) {
    ScriptRuntime& r = *runtime_;
    // Kills take objects out of Objects (and explosions add some) while the walk goes on.
    const Engine::ListCopy<QelObject*> copy(r.Objects);
    for (QelObject* obj : copy) {
        if (obj->Dead || obj->Arena != r.CurrentArena || obj->Health == 0) continue;
        if ((obj->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotTarget)) != 0) continue;
        const WeakPartsHit weak = BlastWeakParts(*obj, point, damage, radius, kills);
        std::int32_t taken = 0;
        float distance = 0;
        Vector3 at;
        if (obj == source) {
            taken = damage;
            at = BlastCentre(r.GetWorldBounds(*obj));
        } else {
            const Box box = r.GetWorldBounds(*obj);
            const auto [b, bd] = BlastDamage(box, point, damage, radius);
            if (b > weak.Damage) {
                taken = b;
                distance = bd;
                at = BlastCentre(box);
            } else {
                taken = weak.Damage;
                distance = weak.Distance;
                at = weak.Point;
            }
        }
        if (taken < 1 || distance > obj->BlastRange) continue;

        const float heading = Engine::Degrees(std::atan2(at.Y - point.Y, at.X - point.X));
        const bool player = kills == Kills::Player;
        if (obj->Health < QelObject::IndestructibleHealth)
            obj->Health = Reduced(obj->Health, taken, player && r.OneHitKills != 0 && ScriptRuntime::IsOneHitTarget(*obj));
        obj->HitEvent = weak.Part != 0 ? weak.Part : WholeObject;
        obj->HitType = hitType;
        obj->HitDirection = heading;
        if (obj->Health > 0) continue;
        if (player && GameStats::EnemyTypes.contains(Engine::ToUpperAscii(obj->TypeName)))
            r.Stats.Kills = Engine::ClampToInt(std::int64_t{r.Stats.Kills} + 1);
        r.Kill(*obj, heading + 180);
    }
}

void Items::BlastVuzo(Vector3 point, std::int32_t damage, float radius) {
    ScriptRuntime& r = *runtime_;
    const Vector3 p = point + Up;
    const Vector3 k = r.VuzoPosition + Up;
    const float d = r.Raycast(p, k) ? radius + 1 : Vector3::Distance(p, k);
    if (!(2 * d < radius)) return;
    const std::int32_t hurt = RoundAway((1 - 2 * d / radius) * static_cast<float>(damage));
    r.Vuzo.Hurt(std::min(VuzoBlastLimit, hurt));
    r.Vuzo.KnockDamage *= 2;
}

void Items::BlastGroups(Vector3 point, std::int32_t damage, float radius, std::int32_t hitType, Kills kills) {
    ScriptRuntime& r = *runtime_;
    // A script run by a group hit may move the player character to another arena.
    const std::string arena = r.CurrentArena;
    // An arena without a state has no hittable group.
    std::unique_ptr<ScriptRuntime::ArenaState>* found = r.ArenaStates.find(arena);
    if (found == nullptr) return;
    const ScriptRuntime::ArenaState& st = **found;
    const Vector3 p = point + Up;
    for (std::int32_t g = 1; g <= 16; ++g) {
        const auto i = static_cast<std::size_t>(g - 1);
        if (st.GroupHitFlags[i] == 0 && st.GroupHitScripts[i] == 0) continue;
        // The centres list is reused by the next GroupCenters call, which the hit's script may
        // make: choose the centre first, then hit.
        std::optional<Vector3> chosen;
        for (const Vector3& centre : r.GroupCenters(arena, g)) {
            if (!(Vector3::Distance(p, centre) <= radius)) continue;
            Vector3 c = centre;
            if (const std::optional<ScriptRuntime::RayHit> hit = r.Raycast(p, c)) {
                if (hit->Arena != arena || hit->Group != g) continue;
                c = hit->Point;
            }
            chosen = c;
            break;
        }
        if (!chosen) continue;
        const float d = Vector3::Distance(p, *chosen);
        const std::int32_t hit = RoundAway(static_cast<float>(damage) * (radius - d) / radius);
        r.HitGroup(arena, g, hit, kills == Kills::Player ? PlayerMask : OtherMask, hitType);
    }
}

} // namespace Qel::Game::Scripts
