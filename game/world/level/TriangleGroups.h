#pragma once
// The scripted triangle groups of every arena of a level: the top byte of a triangle's flag
// word names its group. Scripts hide, show, make passable or solid and retexture whole groups;
// the changes go straight into the arenas' triangle flags (which the collision reads) and are
// announced to the level view through Changed. The groups also make the "groups" part of the
// level snapshot.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/OrderedMap.h"
#include "engine/core/Signal.h"
#include "formats/Arena.h"

namespace Qel::Game::Level {

class TriangleGroups {
public:
    static constexpr std::uint32_t NeverDrawn = 0x02;
    static constexpr std::uint32_t Hidden = 0x10;
    static constexpr std::uint32_t Passable = 0x20;

    class Group {
    public:
        std::vector<std::int32_t> Triangles; // ascending
        std::int32_t Id = 0;
        std::int32_t Flags = 0;                // 0x10 hidden, 0x20 passable
        std::optional<std::int32_t> Material;  // drawn instead of the triangles' own textures
    };

    // Arena name to its groups, in the order of their first triangle.
    Engine::OrderedMap<std::string, Engine::OrderedMap<std::int32_t, Group>> Groups;
    Engine::OrderedMap<std::string, Formats::Arena*> Arenas;
    // (arena name, group number) after a group's flags or material changed.
    Engine::Signal<const std::string&, std::int32_t> Changed;

    // Groups the arena's triangles and applies the data's start state; replaces an earlier
    // arena of that name. The arena must outlive this object.
    void Add(Formats::Arena& arena);
    // Kinds: 0 hidden and passable, 2 hidden, 3 shown, 4 passable, 5 solid, anything else
    // shown and solid. Nothing for an unknown arena or group, or group 0.
    void SetState(const std::string& arena, std::int32_t group, std::int32_t kind);
    // Sets the group's flags and its triangles' 0x30 bits, then raises Changed.
    void SetFlags(const std::string& arena, Group& group, std::int32_t flags);
    // Nothing (and no event) for an unknown arena or group, or group 0.
    void SetMaterial(const std::string& arena, std::int32_t group, std::int32_t texture);
    // The start state of one triangle: a game arena's flag-2 triangle becomes hidden and
    // passable; beta arenas (HiddenMask set) are left alone.
    static void Disable(Formats::Arena& arena, std::int32_t triangle);

    // The changed groups: { arena: { "group": [flags, material or null] } }.
    nlohmann::ordered_json Snapshot() const;
    // Applies a snapshot made by Snapshot. A group name that is not a number throws
    // FormatError, one out of range std::overflow_error; a material that is not a texture
    // index of the arena throws FormatError; a malformed array the JSON reader's errors.
    void Restore(const nlohmann::ordered_json& snapshot);
    // Makes every check of Restore, group by group, with the same errors, and changes nothing.
    void Check(const nlohmann::ordered_json& snapshot) const;

private:
    // Restore over a TriangleGroups, or only its checks over a const one.
    template <class Self> static void Read(Self& self, const nlohmann::ordered_json& snapshot);
    Group* Find(const std::string& arena, std::int32_t group);
    const Group* Find(const std::string& arena, std::int32_t group) const;
};

} // namespace Qel::Game::Level
