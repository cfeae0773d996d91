// Triangle groups and their hit scripts, the chain gun with its aim, part damage and boss bar,
// the sparks and ricochets of hits, the camera kept out of door parts, and the flattening of
// the town when its timer runs out.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "formats/Arena.h"
#include "game/play/hud/Messages.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/TriangleGroups.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Box;

namespace {

// Objects with this flag keep the follow camera out of their parts.
constexpr std::int32_t KeepsCameraOut = 0x1000000;
// Bosses (objects and parts) of at most this much health show the boss bar.
constexpr std::int32_t BossHealth = 900;
// The chain gun's muzzle above the player's feet, the reach of a round that hits no target,
// and the rounds counted each firing tick.
constexpr float MuzzleHeight = 5;
// How far a round that hits no target travels before it is dropped.
constexpr float WallReach = 150;
// The count added to Stats.Shots on each firing tick.
constexpr std::int32_t RoundsPerTick = 6;
// Weapon mask bit of the chain gun on triangle groups.
constexpr std::int32_t ChainGunMask = 2;

// Group flag bits of GroupHitFlags.
constexpr std::int32_t GroupShows = 0x80;
// A group hit by a weapon in its flags runs its script even when the script's mask does not match,
// and with damage of at least 1.
constexpr std::int32_t GroupForced = 0x40;
// A group hit by a weapon in its flags adds 2 to the result of HitGroup.
constexpr std::int32_t GroupAnswers2 = 0x20;

void AddSaturating(std::int32_t& value, std::int64_t amount) {
    // The sum is taken in 64 bits and clamped to the int range, so a counter never wraps.
    value = Engine::ClampToInt(std::int64_t{value} + amount);
}

Vector3 Centre(const Box& box) {
    return (box.Min + box.Max) * 0.5f;
}

bool PartHidden(const QelObject& obj, std::size_t part) {
    // Only HiddenParts is read here; locked parts still count.
    return (obj.HiddenParts & (1 << (part % 32))) != 0;
}

// The group of the arena and the arena's world; none for an arena or group the level lacks,
// or group 0.
std::pair<const Level::TriangleGroups::Group*, const Formats::Arena*> FindGroup(Level::TriangleGroups& groups,
                                                                                 const std::string& arena,
                                                                                 std::int32_t group) {
    // Each lookup gives a null pointer for a missing key, and any miss gives no group.
    if (group == 0) return {nullptr, nullptr};
    const auto* inArena = groups.Groups.find(arena);
    Formats::Arena* const* world = groups.Arenas.find(arena);
    if (inArena == nullptr || world == nullptr || *world == nullptr) return {nullptr, nullptr};
    const Level::TriangleGroups::Group* g = inArena->find(group);
    if (g == nullptr) return {nullptr, nullptr};
    return {g, *world};
}

// The triangle's three corners; false for a triangle or a corner outside the world.
bool Corners(const Formats::Arena& a, std::int32_t t, Vector3 (&corners)[3]) {
    // Triangle t uses indices 3t to 3t + 2: t = 2 reads 6, 7 and 8, which needs at least 9
    // indices.
    const auto first = static_cast<std::size_t>(t) * 3;
    if (t < 0 || first + 2 >= a.Indices.size()) return false;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int32_t v = a.Indices[first + k];
        if (v < 0 || static_cast<std::size_t>(v) >= a.Vertices.size()) return false;
        corners[k] = a.Vertices[static_cast<std::size_t>(v)];
    }
    return true;
}

} // namespace

// Triangle groups

std::int32_t ScriptRuntime::HitGroup(const std::string& arena, std::int32_t group, std::int32_t damage,
                                     std::int32_t weaponMask, std::int32_t hitType) {
    // Groups 1 to 16 use slot group - 1; any other group answers 0.
    if (group < 1 || group > 16) return 0;
    // An arena without a state has no hittable group: nothing to do, and no state is made.
    std::unique_ptr<ArenaState>* found = ArenaStates.find(arena);
    if (found == nullptr) return 0;
    ArenaState& st = **found;
    const auto i = static_cast<std::size_t>(group - 1);
    const std::int32_t flags = st.GroupHitFlags[i];
    std::int32_t result = 0;
    bool forced = false;
    // Flags that match the weapon act whether or not a script then runs: they show the group,
    // force the hit or add 2 to the result.
    if ((weaponMask & flags) != 0) {
        if ((flags & GroupShows) != 0) SetGroupState(arena, group, 3);
        if ((flags & GroupForced) != 0) {
            forced = true;
            damage = std::max(damage, 1);
        }
        if ((flags & GroupAnswers2) != 0) result = 2;
    }
    const std::int32_t label = st.GroupHitScripts[i];
    // Without a script label, or when the weapon misses the script's mask and the hit is not
    // forced, no damage is counted.
    if (label == 0 || ((weaponMask & st.GroupHitMasks[i]) == 0 && !forced)) return result;

    // Damage is counted before the depth check, so a hit refused for depth still adds to the
    // counter.
    AddSaturating(st.GroupCounters[i], damage);
    // Past GroupHitDepth nested runs the script does not start, and this is reported only once.
    if (groupHitDepth_ >= GroupHitDepth) {
        if (!groupDepthReported_) {
            groupDepthReported_ = true;
            std::cerr << "Group hits nested deeper than " << GroupHitDepth << " (group " << group << " of " << arena
                      << "): the script does not start\n";
        }
        return result;
    }
    // The arena's one HitScripts object restarts at the label with a clear stack, no wait and no
    // hit event; DepthScope counts the nesting only for the length of the run.
    QelObject& hits = st.HitScripts;
    hits.HitType = hitType;
    hits.HitEvent = 0;
    hits.WaitTime = 0;
    ScriptVm::ClearStack(hits);
    hits.Restart = label;
    {
        const DepthScope depth(groupHitDepth_);
        Vm.Run(hits);
    }
    // Bit 1 tells the caller that the hit script ran.
    return result | 1;
}

void ScriptRuntime::SetGroupState(const std::string& arena, std::int32_t group, std::int32_t state) {
    Groups.SetState(arena, group, state);
}

void ScriptRuntime::SetGroupTexture(const std::string& arena, std::int32_t group, std::int32_t texture) {
    Groups.SetMaterial(arena, group, texture);
}

const std::vector<Vector3>& ScriptRuntime::GroupCenters(const std::string& arena, std::int32_t group) {
    // groupCentres_ is reused, so the reference returned holds only until the next call; a missing
    // or passable group gives an empty list.
    groupCentres_.clear();
    const auto [g, world] = FindGroup(Groups, arena, group);
    if (g == nullptr || (g->Flags & Level::TriangleGroups::Passable) != 0) return groupCentres_;
    Vector3 corners[3];
    for (const std::int32_t t : g->Triangles)
        if (Corners(*world, t, corners)) groupCentres_.push_back((corners[0] + corners[1] + corners[2]) / 3.0f);
    return groupCentres_;
}

std::shared_ptr<const Debris::Group> ScriptRuntime::GroupFacets(const std::string& arena, std::int32_t group) {
    const auto [g, world] = FindGroup(Groups, arena, group);
    if (g == nullptr) return nullptr;
    const Formats::Arena& a = *world;
    auto facets = std::make_shared<Debris::Group>();
    // The facets carry their own copy of the arena's material names.
    facets->Names = std::make_shared<const std::vector<std::string>>(a.MaterialNames);
    facets->Facets.reserve(g->Triangles.size());
    Vector3 corners[3];
    for (const std::int32_t t : g->Triangles) {
        // Triangles with bad corners or no material entry are skipped; missing UVs become zero.
        if (!Corners(a, t, corners) || static_cast<std::size_t>(t) >= a.Materials.size()) continue;
        const auto first = static_cast<std::size_t>(t) * 3;
        auto uv = [&](std::size_t k) { return first + k < a.Uvs.size() ? a.Uvs[first + k] : Engine::Vector2{}; };
        Debris::Facet facet;
        facet.A = corners[0];
        facet.B = corners[1];
        facet.C = corners[2];
        facet.UvA = uv(0);
        facet.UvB = uv(1);
        facet.UvC = uv(2);
        // The group's material, when set, replaces each triangle's own.
        facet.Material = g->Material ? *g->Material : a.Materials[static_cast<std::size_t>(t)];
        facets->Facets.push_back(facet);
    }
    return facets;
}

// The chain gun

void ScriptRuntime::FireChainGun() {
    const Vector3 muzzle = VuzoPosition + Vector3{0, 0, MuzzleHeight};
    const bool super = Vuzo.Inventory.SuperChainGun > 0;
    // The super chain gun does 6 per tick and uses up its count; the plain one does 1.
    const std::int32_t damage = super ? 6 : 1;
    if (super) Vuzo.Inventory.TickSuperChainGun(1);
    AddSaturating(Stats.Shots, RoundsPerTick);

    QelObject* best = nullptr;
    // Lower scores win; -1 means nothing has been chosen yet.
    float score = -1;
    std::int32_t part = -1;
    Box bestBox{};
    for (QelObject* obj : Objects) {
        if (obj->Dead || obj->Arena != CurrentArena || obj->Health == 0) continue;
        if ((obj->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotTarget)) != 0) continue;
        bool partWon = false;
        // Each visible weak part of an object with FlagWeakParts competes alone.
        if ((obj->Flags & QelObject::FlagWeakParts) != 0 && obj->Model) {
            const std::shared_ptr<const Objects::PartBoxes> parts = obj->PartBounds();
            const std::size_t count = parts ? parts->size() : 0;
            for (std::size_t i = 0; i < count; ++i) {
                const std::optional<Box>& local = (*parts)[i];
                if (!local || PartHidden(*obj, i) || !IsWeakPart(*obj, static_cast<std::int32_t>(i))) continue;
                const Box world = GetWorldBounds(*obj, *local);
                const float s = AimScore(world, muzzle, score);
                if (s < 0) continue;
                best = obj;
                part = static_cast<std::int32_t>(i);
                bestBox = world;
                score = s;
                partWon = true;
            }
        }
        // When any part won, the object's whole box is not tried.
        if (partWon) continue;
        const Box world = GetWorldBounds(*obj);
        const float s = AimScore(world, muzzle, score);
        if (s < 0) continue;
        best = obj;
        part = -1;
        bestBox = world;
        score = s;
    }

    if (best != nullptr) {
        ChainGunHit(*best, part, bestBox, muzzle, damage, super ? Gun::SuperChainGun : Gun::ChainGun);
        return;
    }
    const Engine::Vector2 ahead = ScriptMath::FromAngle(VuzoYaw);
    // With no target, a horizontal ray of WallReach from the muzzle along the player's yaw looks
    // for a wall.
    const std::optional<RayHit> hit = Raycast(muzzle, muzzle + Vector3{ahead.X, ahead.Y, 0} * WallReach);
    if (!hit) return;
    // The hit may run a script that casts rays of its own: keep what this one hit.
    const RayHit wall = *hit;
    // The wall's triangle group is hit with the chain gun mask and hit type -2 for the super gun,
    // -1 for the plain one.
    const std::int32_t r = HitGroup(wall.Arena, wall.Group, damage, ChainGunMask, super ? -2 : -1);
    Vector3 point = wall.Point;
    const Vector3 back = muzzle - point;
    const float length = back.Length();
    // The spark moves 1 back toward the muzzle, so a point 10 away ends 9 away.
    if (length > 0) point = point + back / length;
    // A reacting spark shows that the group's hit script ran.
    SparkAt(point, 1, {}, (r & 1) != 0 ? Spark::Reacting : Spark::Wall);
}

float ScriptRuntime::AimScore(const Box& box, Vector3 muzzle, float best) {
    // The box's diagonal, but at least 10.
    const float size = std::max(10.0f, (box.Max - box.Min).Length());
    const Vector3 c = Centre(box);
    const float d = Vector3::Distance(c, muzzle);
    // Boxes farther than their size plus 140 are out of reach.
    if (d > size + 140) return -1;
    const float a = ScriptMath::Wrap360(Engine::Degrees(std::atan2(c.Y - muzzle.Y, c.X - muzzle.X)) - VuzoYaw);
    // The cone narrows with distance: size 10 at distance 40 gives 90*8/48 = 15 degrees on each
    // side of the player's yaw.
    const float tolerance = 90 * (size - 2) / (d + size - 2);
    if (a > tolerance && a < 360 - tolerance) return -1;
    const float dx = c.X - muzzle.X, dy = c.Y - muzzle.Y, dz = c.Z - VuzoPosition.Z;
    // Squared distance with the height above the feet counted four times over.
    const float score = dx * dx + dy * dy + 4 * dz * dz;
    if (best >= 0 && score > best) return -1;
    // Line of sight is checked last, after the other checks, including the score, have passed.
    if (Raycast(muzzle, c)) return -1;
    return score;
}

bool ScriptRuntime::IsWeakPart(const QelObject& obj, std::int32_t part) {
    if (!obj.Model || part < 0 || static_cast<std::size_t>(part) >= obj.Model->Parts.size()) return false;
    if (obj.WeakPrefixLength < 0) return false;
    const auto n = static_cast<std::size_t>(obj.WeakPrefixLength);
    const std::string& name = obj.Model->Parts[static_cast<std::size_t>(part)].Name;
    // The part name must be longer than the prefix and have a digit right after it: with
    // WeakPrefix "ARM" of length 3, "ARM2" is weak while "ARMX" and "ARM" are not.
    if (name.size() <= n || std::isdigit(static_cast<unsigned char>(name[n])) == 0) return false;
    const std::string_view prefix = std::string_view(obj.WeakPrefix).substr(0, n);
    return std::string_view(name).starts_with(prefix);
}

bool ScriptRuntime::IsOneHitTarget(const QelObject& obj) {
    // The upper-cased type must be an enemy type and not one of OneHitExceptions.
    const std::string type = Engine::ToUpperAscii(obj.TypeName);
    if (!GameStats::EnemyTypes.contains(type)) return false;
    return std::find(OneHitExceptions.begin(), OneHitExceptions.end(), type) == OneHitExceptions.end();
}

void ScriptRuntime::ChainGunHit(QelObject& obj, std::int32_t part, const Box& box, Vector3 muzzle,
                                std::int32_t damage, Gun gun) {
    // A part the object keeps no health for is a hit on the whole object.
    if (part < 0 || static_cast<std::size_t>(part) >= obj.PartHealth.size()) part = -1;
    const Vector3 c = Centre(box);
    const float heading = Engine::Degrees(std::atan2(c.Y - muzzle.Y, c.X - muzzle.X));
    AddSaturating(Stats.ShotHits, 1);
    obj.HitEvent = -1;
    if (IsBetaProgram() && part < 0) {
        const std::int32_t p = BetaHitPart(obj, muzzle);
        // On the beta program a whole-object hit can still report a part through HitEvent, as that
        // part + 1.
        if (p >= 0) obj.HitEvent = p + 1;
    }
    // A one-hit kill takes at least the health left: with 40 health and damage 1, 40 is taken.
    const bool oneHit = OneHitKills != 0 && damage > 0 && IsOneHitTarget(obj);

    if (part >= 0) {
        const auto i = static_cast<std::size_t>(part);
        std::int32_t& health = obj.PartHealth[i];
        // A part at zero or below is clamped to 0 and reported as HitEvent part + 1.
        AddSaturating(health, -std::int64_t{oneHit ? std::max(damage, health) : damage});
        if (health <= 0) {
            health = 0;
            obj.HitEvent = part + 1;
        }
        // A part of at most BossHealth shows on the bar through the stored value, as BarObject is
        // cleared; a destroyed part ends the bar at once.
        if (i < obj.PartMaxHealth.size() && obj.PartMaxHealth[i] <= BossHealth) {
            BarObject = nullptr;
            BarValue = health;
            BarMax = obj.PartMaxHealth[i];
            BarTime = health > 0 ? 1.0f : 0.0f;
        }
    }
    // A part hit also takes health from the object itself unless it is indestructible.
    if (obj.Health < Objects::QelObject::IndestructibleHealth)
        AddSaturating(obj.Health, -std::int64_t{oneHit ? std::max(damage, obj.Health) : damage});
    obj.HitType = gun == Gun::SuperChainGun ? -2 : -1;
    obj.HitDirection = heading;

    if (obj.Health <= 0) {
        obj.Health = 0;
        // A super chain gun kill also pushes the object 20 along the heading.
        if (gun == Gun::SuperChainGun) {
            const Engine::Vector2 push = ScriptMath::FromAngle(heading) * 20.0f;
            obj.Velocity.X += push.X;
            obj.Velocity.Y += push.Y;
        }
        if (GameStats::EnemyTypes.contains(Engine::ToUpperAscii(obj.TypeName))) AddSaturating(Stats.Kills, 1);
        Kill(obj, heading + 180);
        return;
    }
    // A whole-object hit on a boss of at most BossHealth shows its live health on the bar.
    if (part < 0 && obj.MaxHealth <= BossHealth) {
        BarObject = &obj;
        BarTime = 1;
    }
    const Vector3 size = box.Max - box.Min;
    const Engine::Vector2 h = ScriptMath::FromAngle(heading);
    // The spark sits back along the heading from the centre by half the box on each axis: heading
    // 0 and a box 4 wide put it 2 before the centre in x.
    const Vector3 at = c - Vector3{h.X * size.X, h.Y * size.Y, 0} * 0.5f;
    // Whole-object hits on indestructible objects spark like walls; other hits spark as blood with
    // the object's sound label 1.
    SparkAt(at, 1, obj.Labels[1], obj.Indestructible && part < 0 ? Spark::Wall : Spark::Blood);
}

// Sparks

void ScriptRuntime::SparkAt(Vector3 point, std::int32_t count, const std::string& sound, Spark kind) {
    const bool busy = Effects.HasEffects(CurrentArena) || Debris.HasPieces(CurrentArena);
    // The sound plays every fourth tick, whenever more than one spark is asked for, or when no
    // effects or debris are busy; with no sound given one of three ricochets is picked at random.
    if ((TickCount & 3) == 0 || count > 1 || !busy) {
        if (sound.empty())
            PlaySoundAt(std::string(RicochetSounds[static_cast<std::size_t>(Random.Next(3))]), point);
        else
            PlaySoundAt(sound, point);
    }
    const auto [base, range] = SparkColours(kind, GoreOption);
    Debris.Spark(CurrentArena, point, count, 0.5f, base, range, kind == Spark::Wall ? 0.5f : 1.0f,
                 Debris::Launch::Fly);
}

std::pair<std::int32_t, std::int32_t> ScriptRuntime::SparkColours(Spark kind, std::int32_t gore) {
    // Blood with gore off uses the other pair; a kind beyond the table falls back to Wall.
    if (kind == Spark::Blood && gore == 0) return {SparkSoundInts[0], SparkSoundInts[1]};
    const auto i = static_cast<std::size_t>(kind);
    return i < SparkPairs.size() ? SparkPairs[i] : SparkPairs[static_cast<std::size_t>(Spark::Wall)];
}

void ScriptRuntime::FanSpark(const std::string& arena, Vector3 point) {
    const auto [base, range] = SparkPairs[static_cast<std::size_t>(Spark::Metal)];
    // One metal spark that stays where it is made.
    Debris.Spark(arena, point, 1, 0.5f, base, range, 1.0f, Debris::Launch::Stay);
}

// The follow camera

Vector3 ScriptRuntime::ClipView(Vector3 from, Vector3 to) {
    Vector3 r = to;
    // Each part entered shortens the segment, so the result is the nearest entry along it among
    // all parts.
    for (const QelObject* obj : Objects) {
        if (obj->Dead || obj->Health == 0 || obj->Arena != CurrentArena || !obj->Model) continue;
        if ((obj->Flags & KeepsCameraOut) == 0) continue;
        if ((obj->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotSolid2)) != 0) continue;
        const std::shared_ptr<const Objects::PartBoxes> parts = obj->PartBounds();
        if (!parts) continue;
        for (const std::optional<Box>& local : *parts) {
            if (!local) continue;
            const Box world = GetWorldBounds(*obj, *local);
            // A part that already holds the camera's start is ignored, so a camera inside it is
            // not pulled to its wall.
            if (ScriptMath::Contains(world, from)) continue;
            if (const std::optional<Vector3> entry = ScriptMath::SegmentEntry(world, from, r)) r = *entry;
        }
    }
    return r;
}

// The town and the boss bar

void ScriptRuntime::FlattenTown() {
    RaiseShake(5);
    // The key is the level's place in the order plus 1: place 0 gives "OOT_L1", or "OOT_L1A" when
    // bit 31 is set.
    std::string key = "OOT_L" + std::to_string(PlaceInOrder(Level.Level) + 1);
    auto flags = static_cast<std::uint32_t>(GlobalFlags);
    if ((flags & (1u << 31)) == 0) {
        flags |= 1u << 30;
    } else {
        key += "A";
        flags |= 1u << 29;
    }
    GlobalFlags = static_cast<std::int32_t>(flags);
    // The message shows only when a message list is present.
    if (Messages != nullptr) Messages->Push(key, 3, 5.0f);
}

std::pair<std::int32_t, std::int32_t> ScriptRuntime::GetBar() const {
    // An expired bar reads 0 of 0.
    if (BarTime <= 0) return {0, 0};
    if (BarObject != nullptr) return {BarObject->Health, BarObject->MaxHealth};
    return {BarValue, BarMax};
}

void ScriptRuntime::UpdateBar() {
    if (BarTime <= 0) return;
    // The bar counts down by one tick's time.
    BarTime -= TickSeconds;
    if (BarObject != nullptr && BarObject->Dead) {
        BarObject = nullptr;
        BarTime = 0;
        return;
    }
    const auto [value, maximum] = GetBar();
    // The bar ends early when its maximum is out of the boss range or its value reaches zero.
    if (maximum <= 0 || maximum > BossHealth || value <= 0) BarTime = 0;
}

} // namespace Qel::Game::Scripts
