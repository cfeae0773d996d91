// What the sniper rounds hit: the objects of the current arena on their model triangles, the
// damage and kills of a hit, and the explosions of the grenades and the mortar.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "game/scripts/GameStats.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/SniperRounds.h"

namespace Qel::Game::Scripts {

using Engine::Matrix4x4;
using Engine::Vector3;
using Objects::QelObject;

namespace {

// Health taken by a hit of any round but the two grenade types, which explode in HitObject
// instead.
constexpr std::int32_t RoundDamage = 8;
// An explosion's damage to the objects and triangle groups, then to the player character,
// and the hit type it gives them.
constexpr std::int32_t BlastDamage = 150;
constexpr std::int32_t PlayerBlastDamage = 75;
constexpr std::int32_t BlastHitType = -7;

} // namespace

// A set bit (part mod 32) of HiddenParts means hidden, so parts 32 apart share a bit: part 33 is
// read from bit 1, like part 1.
bool SniperRounds::IsShown(const QelObject& obj, std::size_t part) {
    return ((static_cast<std::uint32_t>(obj.HiddenParts) >> (part % 32)) & 1u) == 0;
}

// Keeps the nearest hit on live, solid, targetable objects of the current arena with nonzero
// health. Crossing the world box is checked first. An object with a model then also needs a
// triangle crossing, and is passed over without one. An object without a model is hit at the box
// entry with part -1. On equal squared distances the earlier object in the list stays.
std::optional<SniperRounds::ObjectHit> SniperRounds::TestObjects(Vector3 from, Vector3 to) {
    ScriptRuntime& runtime = *runtime_;
    std::optional<ObjectHit> best;
    float bestDistance = 0;
    for (QelObject* obj : runtime.Objects) {
        if (obj == nullptr || obj->Dead || obj->Arena != runtime.CurrentArena || obj->Health == 0) continue;
        if ((obj->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotTarget)) != 0) continue;
        const std::optional<Vector3> entry = ScriptMath::SegmentEntry(runtime.GetWorldBounds(*obj), from, to);
        if (!entry) continue;
        ObjectHit hit{obj, -1, *entry};
        if (obj->Model) {
            const auto [point, part] = HitPart(*obj, from, to);
            if (!point) continue;
            hit.Point = *point;
            hit.Part = part;
        }
        const float distance = Vector3::DistanceSquared(from, hit.Point);
        if (!best || distance < bestDistance) {
            best = hit;
            bestDistance = distance;
        }
    }
    return best;
}

// Works in model space: both ends go through the inverse transform, and the smallest crossing
// fraction is carried back onto the world ends, e.g. from (0,0,0) to (10,0,0) at 0.3 gives
// (3,0,0). A transform with no inverse, or no crossing on a shown, posed part, gives part -1.
std::pair<std::optional<Vector3>, std::int32_t> SniperRounds::HitPart(const QelObject& obj, Vector3 from,
                                                                      Vector3 to) {
    if (!obj.Model) return {std::nullopt, -1};
    const Matrix4x4 transform = obj.Transform();
    Matrix4x4 inverse;
    if (!Matrix4x4::Invert(transform, inverse)) return {std::nullopt, -1};
    const Vector3 p0 = Engine::Transform(from, inverse);
    const Vector3 p1 = Engine::Transform(to, inverse);

    const Objects::PoseRef pose = obj.PoseParts();
    const auto& parts = obj.Model->Parts;
    // Starting at 1 admits only fractions strictly below 1; the earlier triangle wins a tie.
    float best = 1;
    std::int32_t bestPart = -1;
    for (std::size_t i = 0; i < pose->size() && i < parts.size(); ++i) {
        if (!IsShown(obj, i) || !(*pose)[i]) continue;
        const Formats::VertexArray& vertices = *(*pose)[i];
        const std::vector<std::int32_t>& indices = parts[i].Indices;
        const auto count = static_cast<std::int64_t>(vertices.size());
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const std::int32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
            // The model reader leaves the indices unchecked: a triangle past the part's
            // vertices is passed over.
            if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
            const float f =
                SegmentFace(p0, p1, vertices[static_cast<std::size_t>(a)],
                            vertices[static_cast<std::size_t>(b)], vertices[static_cast<std::size_t>(c)]);
            if (f < best) {
                best = f;
                bestPart = static_cast<std::int32_t>(i);
            }
        }
    }
    if (bestPart < 0) return {std::nullopt, -1};
    return {from + (to - from) * best, bestPart};
}

// Infinity for no crossing, so the less-than test in HitPart never takes it.
float SniperRounds::SegmentFace(Vector3 p0, Vector3 p1, Vector3 a, Vector3 b, Vector3 c) {
    const std::optional<float> t = QelObject::Crossing(p0, p1 - p0, a, b, c);
    return t ? *t : std::numeric_limits<float>::infinity();
}

void SniperRounds::HitObject(Round& r, QelObject& obj, std::int32_t part, Vector3 point) {
    ScriptRuntime& runtime = *runtime_;
    // HitEvent is -2 for a hit with no part and part plus one otherwise; ShotPart holds 0 for no
    // part.
    obj.HitEvent = part == -1 ? -2 : part + 1;
    obj.HitType = static_cast<std::int32_t>(r.Type);
    obj.HitDirection = r.Yaw;
    obj.ShotPart = part + 1;
    obj.ShotPoint = point;
    runtime.Stats.SniperHits = Engine::ClampToInt(std::int64_t{runtime.Stats.SniperHits} + 1);

    // Grenades do no round damage; the radius-25 blast names the struck object as its direct
    // target.
    if (r.Type == Type::Grenade || r.Type == Type::HomingGrenade) {
        Explode(r, 25, &obj);
        return;
    }
    // Objects at or above IndestructibleHealth keep their health; the last argument is true only
    // with one-hit kills on and a target IsOneHitTarget accepts.
    if (obj.Health < QelObject::IndestructibleHealth)
        obj.Health = Items::Reduced(obj.Health, RoundDamage,
                                    runtime.OneHitKills != 0 && ScriptRuntime::IsOneHitTarget(obj));
    if (obj.Health > 0) {
        runtime.SparkAt(point, 3, obj.Labels[1],
                        obj.Indestructible ? ScriptRuntime::Spark::Wall : ScriptRuntime::Spark::Blood);
        End(r, State::HitTarget, 45);
        return;
    }
    // A health reduced below zero is set back to 0 before the kill.
    obj.Health = 0;
    // Only type names found, upper-cased, in EnemyTypes count as kills.
    if (GameStats::EnemyTypes.contains(Engine::ToUpperAscii(obj.TypeName)))
        runtime.Stats.Kills = Engine::ClampToInt(std::int64_t{runtime.Stats.Kills} + 1);
    runtime.Kill(obj, r.Yaw + 180);
    End(r, State::KilledTarget, 45);
}

// Two blasts share centre, radius and direct object: 150 to objects and triangle groups, then 75
// to the player character.
void SniperRounds::Explode(Round& r, float radius, QelObject* direct) {
    ScriptRuntime& runtime = *runtime_;
    const Vector3 at = r.Position;
    runtime.Items.Blast(at, BlastDamage, radius, Items::BlastsObjects | Items::BlastsGroups, BlastHitType,
                        direct, Items::Kills::Player);
    runtime.Items.Blast(at, PlayerBlastDamage, radius, Items::BlastsVuzo, BlastHitType, direct,
                        Items::Kills::Player);
    runtime.SpawnExplosion(runtime.CurrentArena, at, 2, 0, 3);
    runtime.PlaySoundAt("EXPLODE", at);
    End(r, State::Exploded, 30);
}

} // namespace Qel::Game::Scripts
