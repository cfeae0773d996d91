/*
 * Keeps each arena's triangles grouped by the top byte of their flag words, and writes group
 * changes straight into those flag words. Add builds the groups and applies Disable's start state.
 * SetState and SetMaterial find a group through Find, update it, and raise Changed when it has
 * listeners. Snapshot writes only groups with nonzero flags or a material. Restore and Check share
 * Read, which validates each entry the same way but applies it only on a non-const object.
 */
#include "game/world/level/TriangleGroups.h"

#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "engine/core/Format.h"
#include "engine/core/Numbers.h"

namespace Qel::Game::Level {

using Engine::Cat;

void TriangleGroups::Add(Formats::Arena& arena) {
    Engine::OrderedMap<std::int32_t, Group> groups;
    const std::int32_t count = arena.TriangleCount();
    for (std::int32_t t = 0; t < count; ++t) {
        // The top byte gives group ids 0 to 255. Group 0 is stored too, but Find never returns it.
        const auto g = static_cast<std::int32_t>(arena.TriangleFlags.at(static_cast<std::size_t>(t)) >> 24);
        Group* group = groups.find(g);
        if (!group) {
            Group fresh;
            fresh.Id = g;
            groups.try_add(g, std::move(fresh));
            // fresh was moved into the map, so the stored element's address is looked up again.
            group = groups.find(g);
        }
        group->Triangles.push_back(t);
        Disable(arena, t);
    }
    // Setting under the same name replaces both the groups and the arena pointer of an earlier
    // arena.
    Groups.set(arena.Name, std::move(groups));
    Arenas.set(arena.Name, &arena);
}

void TriangleGroups::Disable(Formats::Arena& arena, std::int32_t triangle) {
    std::uint32_t& flags = arena.TriangleFlags.at(static_cast<std::size_t>(triangle));
    // Only game arenas are touched, and the bits are added to the flags already there.
    if (arena.HiddenMask == 0 && (flags & NeverDrawn) != 0) flags |= Hidden | Passable;
}

TriangleGroups::Group* TriangleGroups::Find(const std::string& arena, std::int32_t group) {
    // Shares the const lookup; casting the result back is allowed here because *this is non-const.
    return const_cast<Group*>(std::as_const(*this).Find(arena, group));
}

const TriangleGroups::Group* TriangleGroups::Find(const std::string& arena, std::int32_t group) const {
    // Triangles with top byte 0 are therefore never scriptable.
    if (group == 0) return nullptr;
    const auto* groups = Groups.find(arena);
    return groups ? groups->find(group) : nullptr;
}

void TriangleGroups::SetState(const std::string& arena, std::int32_t group, std::int32_t kind) {
    Group* g = Find(arena, group);
    if (!g) return;
    std::int32_t flags = 0;
    switch (kind) {
    // Each kind builds on the current flags: from 0x10, kind 4 gives 0x30 and kind 3 gives 0. Any
    // other kind resets the flags to 0.
    case 0: flags = g->Flags | 0x30; break;
    case 2: flags = g->Flags | 0x10; break;
    case 3: flags = g->Flags & ~0x10; break;
    case 4: flags = g->Flags | 0x20; break;
    case 5: flags = g->Flags & ~0x20; break;
    default: flags = 0; break;
    }
    SetFlags(arena, *g, flags);
}

void TriangleGroups::SetFlags(const std::string& arena, Group& group, std::int32_t flags) {
    group.Flags = flags;
    Formats::Arena& a = *Arenas.at(arena);
    for (std::int32_t t : group.Triangles) {
        std::uint32_t& w = a.TriangleFlags.at(static_cast<std::size_t>(t));
        // Only the 0x30 bits are cleared, but the whole flags value is ORed in, so any other bits
        // in it reach the triangles too.
        w = (w & ~(Hidden | Passable)) | static_cast<std::uint32_t>(flags);
    }
    if (!Changed.Empty()) Changed(arena, group.Id);
}

void TriangleGroups::SetMaterial(const std::string& arena, std::int32_t group, std::int32_t texture) {
    Group* g = Find(arena, group);
    if (!g) return;
    g->Material = texture;
    if (!Changed.Empty()) Changed(arena, g->Id);
}

nlohmann::ordered_json TriangleGroups::Snapshot() const {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    for (const auto& [name, groups] : Groups) {
        nlohmann::ordered_json arena = nlohmann::ordered_json::object();
        for (const auto& [id, group] : groups) {
            // Untouched groups are left out, and Restore only visits listed groups, so restoring
            // never resets a group missing from the snapshot.
            if (group.Flags == 0 && !group.Material) continue;
            nlohmann::ordered_json material = nullptr;
            if (group.Material) material = *group.Material;
            // Keys are decimal ids, and each value is the pair Read expects at positions 0 and 1.
            arena[std::to_string(id)] = nlohmann::ordered_json::array({group.Flags, material});
        }
        // Arenas without changed groups are omitted entirely.
        if (!arena.empty()) result[name] = std::move(arena);
    }
    return result;
}

namespace {

// Parses into a wide integer first so values past int32 are reported as overflow rather than
// wrapped.
std::int32_t GroupNumber(const std::string& text) {
    const auto wide = Engine::ParseLong(text);
    if (!wide) throw Engine::FormatError(Cat("Group name \"", text, "\" is not a number"));
    if (*wide < std::numeric_limits<std::int32_t>::min() || *wide > std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error(Cat("Group number ", text, " is out of range"));
    return static_cast<std::int32_t>(*wide);
}

std::int32_t Int32Of(const nlohmann::ordered_json& value, const char* what) {
    // Rejects floats, strings and other non-integer JSON before reading as int64.
    if (!value.is_number_integer()) throw Engine::FormatError(Cat("Group ", what, " is not an integer"));
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error(Cat("Group ", what, " ", v, " is out of range"));
    return static_cast<std::int32_t>(v);
}

} // namespace

void TriangleGroups::Restore(const nlohmann::ordered_json& snapshot) {
    Read(*this, snapshot);
}

void TriangleGroups::Check(const nlohmann::ordered_json& snapshot) const {
    Read(*this, snapshot);
}

template <class Self> void TriangleGroups::Read(Self& self, const nlohmann::ordered_json& snapshot) {
    // A const Self means Check: the same parsing and throws, with no writes.
    constexpr bool apply = !std::is_const_v<Self>;
    for (const auto& [name, groups] : snapshot.items()) {
        for (const auto& [key, state] : groups.items()) {
            const std::int32_t number = GroupNumber(key);
            auto* group = self.Find(name, number);
            // Unknown arenas, unknown groups and group 0 are skipped silently in both modes.
            if (!group) continue;
            // at() throws the JSON library's error for a missing element.
            const auto& material = state.at(1);
            std::optional<std::int32_t> texture;
            if (!material.is_null()) {
                // A texture index outside the arena's names would be drawn as nothing at best;
                // from a save it means the file is not ours.
                const std::int32_t index = Int32Of(material, "material");
                const auto names = static_cast<std::int64_t>(self.Arenas.at(name)->MaterialNames.size());
                if (index >= names)
                    throw Engine::FormatError(Cat("Group ", number, " of \"", name, "\" has texture index ", index,
                                          " beyond its ", names, " material names"));
                texture = index;
            }
            // The material is checked before the flags, so of two bad fields the material's error
            // is the one thrown.
            const std::int32_t flags = Int32Of(state.at(0), "flags");
            if constexpr (apply) {
                // Restore applies group by group, so a throw part-way leaves the earlier groups
                // changed; running Check first avoids that. The material is set before SetFlags,
                // so Changed fires with both already updated.
                group->Material = texture;
                self.SetFlags(name, *group, flags);
            }
        }
    }
}

} // namespace Qel::Game::Level
