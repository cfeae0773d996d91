/*
 * Keeps the level's fan boxes and turns them into vertical speed for movers inside them. Create
 * builds a box from an arena's hotspot record. Update throws random sparks at the floors of fans
 * in live arenas. Query runs each fan of the arena whose mask shares a bit and whose box holds the
 * point, feeding each Lift result into the next, so overlapping fans compound in list order.
 * Chimney fans share one wobble phase, which Snapshot and Restore do not save.
 */
#include "game/scripts/Fans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/RandomSource.h"
#include "game/scripts/Snapshot.h"

namespace Qel::Game::Scripts {

namespace {

using Json = nlohmann::ordered_json;

// The type whose strength is the box height over the given value, with its wobble at the top.
constexpr std::int32_t ChimneyType = 6;
// How far below the top the chimney fan starts to weaken, and where its top wobbles.
constexpr float ChimneyFade = 5.0f;
constexpr float WobbleBand = 2.0f;
// How much lower the box floor lies than the hotspot record.
constexpr float FloorDrop = 0.5f;
// One fan-tick in this many throws a spark, this far above the box floor.
constexpr std::int32_t SparkChance = 8;
constexpr float SparkHeight = 0.25f;
// Each Wobble call moves the phase by this step and reverses once it passes plus or minus
// WobbleTurn, so the output runs from about -2.1 to 2.1.
constexpr float WobbleStep = 0.1f;
constexpr float WobbleTurn = 2.0f;

// Throws FormatError naming the key when it is absent, so Restore stops on an incomplete entry.
const Json& Key(const Json& fan, const char* key) {
    const auto it = fan.find(key);
    if (it == fan.end()) throw Engine::FormatError(Engine::Cat("Fan entry lacks \"", key, "\""));
    return *it;
}

} // namespace

void Fans::Create(const std::string& arena, std::int32_t hotspot, const std::string& name, std::int32_t param,
                  std::int32_t type, float strength) {
    const Formats::Dti::Record* record = nullptr;
    // Only the first arena entry of that name is searched, and within it only the first hotspot
    // record with that id.
    const auto entry = std::find_if(entries_->begin(), entries_->end(),
                                    [&](const Formats::Dti::ArenaEntry& e) { return e.Name == arena; });
    if (entry != entries_->end()) {
        const auto found = std::find_if(entry->Records.begin(), entry->Records.end(), [&](const Formats::Dti::Record& r) {
            return r.Type == HotspotRecord && r.Id == hotspot;
        });
        if (found != entry->Records.end()) record = &*found;
    }
    // A missing arena or hotspot is only reported; no fan is added and nothing is thrown.
    if (!record) {
        std::cerr << "Cannot find fan hotspot id " << hotspot << " for " << name << "\n";
        return;
    }
    Fan fan;
    fan.Name = name;
    fan.Arena = arena;
    fan.Param = param;
    fan.Type = type;
    fan.Strength = strength;
    fan.Box.Min = record->Position;
    fan.Box.Min.Z -= FloorDrop;
    fan.Box.Max = record->BoxEnd;
    if (type == ChimneyType) {
        // A given strength of 0.5 would make the lift infinite.
        const float divisor = strength - 0.5f;
        // The box height is divided by (strength - 0.5): a record 10 high with strength 2.5 gives
        // 10 / 2 = 5.
        const float lifted = (record->BoxEnd.Z - record->Position.Z) / divisor;
        if (divisor == 0 || !std::isfinite(lifted)) {
            std::cerr << "Bad fan strength " << Engine::Cat(strength) << " for " << name << "\n";
            return;
        }
        fan.Strength = lifted;
    }
    // Names are not checked, so a repeated Create adds a second fan of that name.
    fans_.push_back(std::move(fan));
}

void Fans::Remove(const std::string& arena, const std::string& name) {
    const auto it =
        std::find_if(fans_.begin(), fans_.end(), [&](const Fan& f) { return f.Arena == arena && f.Name == name; });
    if (it != fans_.end()) fans_.erase(it);
}

void Fans::Enable(const std::string& arena, const std::string& name, Power power) {
    // This switches every fan with that arena and name, while Remove erases only the first match.
    for (Fan& f : fans_) {
        if (f.Arena != arena || f.Name != name) continue;
        if (power == Power::On)
            f.Mask |= LiftsVuzo;
        else
            f.Mask &= ~LiftsVuzo;
    }
}

void Fans::Update() {
    for (const Fan& f : fans_) {
        // When a filter is set, fans of arenas it rejects throw no sparks.
        if (live_ && !live_(f.Arena)) continue;
        if (random_->Next(SparkChance) != 0) continue;
        const Formats::Box& b = f.Box;
        const float r1 = static_cast<float>(random_->NextDouble());
        const float r2 = static_cast<float>(random_->NextDouble());
        const Engine::Vector3 point{b.Min.X + r1 * (b.Max.X - b.Min.X), b.Min.Y + r2 * (b.Max.Y - b.Min.Y),
                                    b.Min.Z + SparkHeight};
        if (spark_) spark_(f.Arena, point);
    }
}

bool Fans::Holds(const Fan& fan, Engine::Vector3 p) {
    const Formats::Box& b = fan.Box;
    // Bounds are inclusive, and the top is raised by Reach, so a mover just above the box still
    // counts.
    return b.Min.X <= p.X && p.X <= b.Max.X && b.Min.Y <= p.Y && p.Y <= b.Max.Y && b.Min.Z <= p.Z &&
           p.Z <= b.Max.Z + Reach;
}

float Fans::Query(const std::string& arena, Engine::Vector3 position, float verticalSpeed, std::int32_t mask,
                  float dt) {
    float v = verticalSpeed;
    bool held = false;
    for (const Fan& f : fans_) {
        if (f.Arena != arena || (f.Mask & mask) == 0 || !Holds(f, position)) continue;
        v = Lift(f, position.Z, v, dt);
        held = true;
    }
    // NaN tells the caller that no fan applied, which differs from a fan that leaves the speed
    // unchanged.
    return held ? v : std::numeric_limits<float>::quiet_NaN();
}

float Fans::Lift(const Fan& fan, float z, float v, float dt) {
    const Formats::Box& b = fan.Box;
    // h runs from 0 at the floor to 1 at the top, and a nonzero Param fixes it at 1, which makes f
    // zero for types 1 to 5. For a box from 0 to 10 with z at 5, type 1 gives h 0.5 and f 0.75.
    const float h = fan.Param == 0 ? (z - b.Min.Z) / (b.Max.Z - b.Min.Z) : 1.0f;
    float f = 1;
    switch (fan.Type) {
    case 1: f = 1 - h * h; break;
    case 2: f = (1 - h) * (1 - h); break;
    case 3: f = 1 - h; break;
    case 4: f = 1 - h * h * h; break;
    case 5: f = (1 - h) * (1 - h) * (1 - h); break;
    // Full force until within ChimneyFade of the top, then it falls by 0.2 per unit to 0 at the
    // top: with the top at 20 and z at 17, f is 1 - 2 * 0.2 = 0.6.
    case ChimneyType: f = b.Max.Z - z < ChimneyFade ? 1 - (z - (b.Max.Z - ChimneyFade)) * 0.2f : 1.0f; break;
    default: break;
    }
    float a = f * fan.Strength;
    // A negative f means the mover is above the box but within Reach; non-chimney fans then aim at
    // AboveTop.
    if (fan.Type != ChimneyType && f < 0) a = AboveTop;
    if (fan.Type == ChimneyType) {
        // The wobble applies only just under the top, and a mover rising faster than the target is
        // pulled halfway toward it instead of being cut to it.
        if (b.Max.Z - z < WobbleBand) a += Wobble();
        if (v > a) v = (v + a) / 2;
    }
    // A speed below the target rises by (a - AboveTop) * dt, capped at a; a speed at or above it
    // is returned unchanged.
    if (a > v) return std::min(v + (a - AboveTop) * dt, a);
    return v;
}

float Fans::Wobble() {
    phase_ += rising_ ? WobbleStep : -WobbleStep;
    if (phase_ > WobbleTurn)
        rising_ = false;
    else if (phase_ < -WobbleTurn)
        rising_ = true;
    return phase_;
}

Json Fans::Snapshot() const {
    Json out = Json::array();
    for (const Fan& f : fans_) {
        Json fan = Json::object();
        fan["name"] = f.Name;
        fan["arena"] = f.Arena;
        fan["param"] = f.Param;
        fan["type"] = f.Type;
        fan["strength"] = Scripts::Snapshot::Number(f.Strength);
        fan["mask"] = f.Mask;
        const Formats::Box& b = f.Box;
        Json box = Json::array();
        // Six numbers: min x, y, z, then max x, y, z, with the floor already dropped.
        for (float n : {b.Min.X, b.Min.Y, b.Min.Z, b.Max.X, b.Max.Y, b.Max.Z}) box.push_back(Scripts::Snapshot::Number(n));
        fan["box"] = std::move(box);
        out.push_back(std::move(fan));
    }
    return out;
}

void Fans::Restore(const Json& fans) {
    // Read everything before the list changes, so that a bad entry leaves it as it was.
    const Scripts::Snapshot codec({}, {}, {});
    std::vector<Fan> restored;
    // Strength and box are read back as saved, without Create's division or floor drop again.
    // Input that is not an array gives an empty list.
    if (fans.is_array()) {
        for (const Json& entry : fans) {
            if (!entry.is_object()) continue;
            Fan f;
            f.Name = codec.Decode<std::string>(Key(entry, "name"), nullptr, "name");
            f.Arena = codec.Decode<std::string>(Key(entry, "arena"), nullptr, "arena");
            f.Param = codec.Decode<std::int32_t>(Key(entry, "param"), nullptr, "param");
            f.Type = codec.Decode<std::int32_t>(Key(entry, "type"), nullptr, "type");
            f.Strength = Scripts::Snapshot::Float(Key(entry, "strength"), "strength");
            f.Mask = codec.Decode<std::int32_t>(Key(entry, "mask"), nullptr, "mask");
            const Json& box = Key(entry, "box");
            if (!box.is_array() || box.size() != 6) throw Engine::FormatError("Fan entry's box is not six numbers");
            float n[6];
            for (std::size_t i = 0; i < 6; ++i) n[i] = Scripts::Snapshot::Float(box[i], "box");
            f.Box.Min = {n[0], n[1], n[2]};
            f.Box.Max = {n[3], n[4], n[5]};
            restored.push_back(std::move(f));
        }
    }
    fans_ = std::move(restored);
}

} // namespace Qel::Game::Scripts
