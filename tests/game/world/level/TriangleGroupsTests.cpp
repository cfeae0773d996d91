/*
 * Checks TriangleGroups, which sorts an arena's per-triangle flag words into groups keyed by their
 * top byte, keeps each added arena's address and writes state changes back into those words. Every
 * change fires Changed with the arena name and group id, and a recorder attached to that signal
 * counts the events each call produces. Snapshot emits only groups that carry nonzero flags or a
 * material. Restore reads that JSON back into freshly added arenas, skipping unknown names and
 * raising typed exceptions on malformed entries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Errors.h"
#include "formats/Arena.h"
#include "game/world/level/TriangleGroups.h"

using namespace Qel;
using Game::Level::TriangleGroups;
using Json = nlohmann::ordered_json;

namespace {

// An arena of one triangle per flag word, all on the same three vertices.
Formats::Arena GroupArenaOf(std::string name, std::vector<std::uint32_t> flags, std::uint32_t hiddenMask = 0) {
    // Every triangle reuses indices 0, 1, 2 with material 0 and its own three UVs, so the arena
    // has one triangle per flag word; the four names make material indices 0 to 3 valid.
    Formats::Arena a;
    a.Name = std::move(name);
    a.MaterialNames = {"ROCK", "PAINT", "GRASS", "SKY"};
    a.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (std::size_t t = 0; t < flags.size(); ++t) {
        a.Indices.insert(a.Indices.end(), {0, 1, 2});
        a.Materials.push_back(0);
        a.Uvs.insert(a.Uvs.end(), {{0, 0}, {1, 0}, {0, 1}});
    }
    // Moved only after the loop, which still reads flags.size().
    a.TriangleFlags = std::move(flags);
    a.HiddenMask = hiddenMask;
    return a;
}

// Collects every Changed emission in order; the lambda holds this, so the recorder must stay alive
// while the groups it is attached to can still emit.
struct TriangleGroupsRecorder {
    std::vector<std::pair<std::string, std::int32_t>> Events;
    void Attach(TriangleGroups& groups) {
        groups.Changed.Connect([this](const std::string& a, std::int32_t g) { Events.emplace_back(a, g); });
    }
};

} // namespace

TEST(TriangleGroups, AddGroupsByTopByteAndAppliesTheStartState) {
    // Triangles 0 and 2 in group 5 (2 with the never-drawn bit), 1 in group 0, 3 in group 255.
    auto game = GroupArenaOf("A", {0x05000000u | 0x40, 0x00000001u, 0x05000000u | 0x02 | 0x100, 0xFF000000u});
    // Same group 5 and low bit 0x02 as triangle 2 of A, but with hidden mask 2 its word is
    // expected back unchanged below.
    auto beta = GroupArenaOf("B", {0x05000002u}, 2);
    TriangleGroups groups;
    groups.Add(game);
    groups.Add(beta);

    const auto& a = groups.Groups.at("A");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a.at_index(0).first, 5); // order of the first triangle
    EXPECT_EQ(a.at_index(1).first, 0);
    EXPECT_EQ(a.at_index(2).first, 255);
    // Group 5 lists its triangle indices in order, and its Id echoes the key; its Flags and
    // Material stay empty even though Add rewrites one of its words.
    EXPECT_EQ(a.at(5).Triangles, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(a.at(5).Id, 5);
    EXPECT_EQ(a.at(5).Flags, 0);
    EXPECT_FALSE(a.at(5).Material);
    // Add rewrites the arena's words in place: triangle 2 goes from 0x05000102 to 0x05000132,
    // while the other three words of A stay as given.
    EXPECT_EQ(game.TriangleFlags, (std::vector<std::uint32_t>{0x05000040u, 0x00000001u, 0x05000132u, 0xFF000000u}));
    EXPECT_EQ(beta.TriangleFlags[0], 0x05000002u);
    // Arenas stores the arena's address, so every added arena must outlive the TriangleGroups that
    // writes into it.
    EXPECT_EQ(groups.Arenas.at("B"), &beta);
}

TEST(TriangleGroups, SetStateKinds) {
    struct Case {
        std::vector<std::int32_t> Kinds;
        std::int32_t Flags;
    };
    // Each case applies its kinds in order to group 5. Traced: 0 gives 0x30, 2 gives 0x10, 4 gives
    // 0x20; 0 then 3 leaves 0x20, 0 then 5 leaves 0x10; and 1, 9 or -1 after another kind, or 3
    // alone, end at 0.
    const std::vector<Case> cases = {
        {{0}, 0x30},       {{2}, 0x10},    {{2, 4}, 0x30},    {{0, 3}, 0x20}, {{0, 5}, 0x10},
        {{4}, 0x20},       {{0, 1}, 0},    {{0, 9}, 0},       {{2, -1}, 0},   {{3}, 0},
    };
    for (const auto& c : cases) {
        // Group 5 spans triangles 0 and 1, group 7 only triangle 2, whose word must never pick up
        // the state bits.
        auto arena = GroupArenaOf("A", {0x05000000u | 0x401, 0x05000002u, 0x07000000u});
        TriangleGroups groups;
        groups.Add(arena);
        TriangleGroupsRecorder rec;
        rec.Attach(groups);
        for (std::int32_t k : c.Kinds) groups.SetState("A", 5, k);
        SCOPED_TRACE(testing::PrintToString(c.Kinds));
        EXPECT_EQ(groups.Groups.at("A").at(5).Flags, c.Flags);
        // One Changed event per SetState call, even when a later kind undoes an earlier one, and
        // each names arena A and group 5.
        EXPECT_EQ(rec.Events.size(), c.Kinds.size());
        for (const auto& e : rec.Events) EXPECT_EQ(e, (std::pair<std::string, std::int32_t>{"A", 5}));
        const auto f = static_cast<std::uint32_t>(c.Flags);
        // The other bits of the flag words stay, the never-drawn bit too.
        EXPECT_EQ(arena.TriangleFlags[0], 0x05000401u | f);
        EXPECT_EQ(arena.TriangleFlags[1], 0x05000002u | f);
        EXPECT_EQ(arena.TriangleFlags[2], 0x07000000u);
    }
}

TEST(TriangleGroups, UnknownArenaGroupAndGroupZeroAreIgnored) {
    auto arena = GroupArenaOf("A", {0x00000002u, 0x05000000u});
    TriangleGroups groups;
    groups.Add(arena);
    TriangleGroupsRecorder rec;
    rec.Attach(groups);
    const auto before = arena.TriangleFlags;
    // Group 0 exists in the map but cannot be set, group 6 has no triangles and arena Z was never
    // added; both SetState and SetMaterial must do nothing for all three.
    for (auto [name, g] : std::vector<std::pair<std::string, std::int32_t>>{{"A", 0}, {"A", 6}, {"Z", 5}}) {
        groups.SetState(name, g, 0);
        groups.SetMaterial(name, g, 1);
    }
    EXPECT_TRUE(rec.Events.empty());
    EXPECT_EQ(arena.TriangleFlags, before);
    // The group-0 entry keeps no material, so nothing reaches Snapshot either.
    EXPECT_FALSE(groups.Groups.at("A").at(0).Material);
    EXPECT_EQ(groups.Snapshot(), Json::object());
}

TEST(TriangleGroups, SnapshotOfChangedGroupsAndItsRoundTrip) {
    // Triangles 0 and 2 form group 7 and triangle 1 group 3, so group 7 comes first in A; B's
    // group 2 is never touched and stays out of every snapshot.
    auto a = GroupArenaOf("A", {0x07000000u, 0x03000000u, 0x07000000u});
    auto b = GroupArenaOf("B", {0x02000000u});
    auto c = GroupArenaOf("C", {0x04000000u, 0x09000000u});
    TriangleGroups groups;
    for (auto* arena : {&a, &b, &c}) groups.Add(*arena);
    EXPECT_EQ(groups.Snapshot().dump(), "{}");

    groups.SetState("A", 7, 2);
    // Each entry is [Flags, Material], with null for no material; kind 2 gives 16, that is 0x10.
    EXPECT_EQ(groups.Snapshot().dump(), R"({"A":{"7":[16,null]}})");
    groups.SetMaterial("A", 7, 3);
    EXPECT_EQ(groups.Snapshot().dump(), R"({"A":{"7":[16,3]}})");
    groups.SetMaterial("C", 9, 1);
    // Kind 4 gives 32 and kind 0 gives 48, the 0x20 and 0x30 of the state test.
    groups.SetState("C", 4, 4);
    groups.SetState("A", 3, 0);
    const Json snap = groups.Snapshot();
    // Arenas in the order added, groups in the order of their first triangle.
    EXPECT_EQ(snap.dump(), R"({"A":{"7":[16,3],"3":[48,null]},"C":{"4":[32,null],"9":[0,1]}})");

    auto a2 = GroupArenaOf("A", {0x07000000u, 0x03000000u, 0x07000000u});
    auto b2 = GroupArenaOf("B", {0x02000000u});
    auto c2 = GroupArenaOf("C", {0x04000000u, 0x09000000u});
    TriangleGroups restored;
    for (auto* arena : {&a2, &b2, &c2}) restored.Add(*arena);
    TriangleGroupsRecorder rec;
    rec.Attach(restored);
    // Restore replays the four saved groups and fires one Changed per group, even though A's group
    // 7 carries both a state and a material.
    restored.Restore(snap);
    EXPECT_EQ(restored.Snapshot(), snap);
    EXPECT_EQ(a2.TriangleFlags, a.TriangleFlags);
    EXPECT_EQ(c2.TriangleFlags, c.TriangleFlags);
    EXPECT_EQ(rec.Events.size(), 4u);

    // An empty object changes nothing; unknown arenas and groups are skipped.
    rec.Events.clear();
    restored.Restore(Json::object());
    // Q is not an added arena, group 0 is refused, and " 8 " reads as group 8, which A lacks.
    restored.Restore(Json::parse(R"({"Q":{"7":[16,1]},"A":{"0":[16,1]," 8 ":[16,1]}})"));
    EXPECT_TRUE(rec.Events.empty());
    EXPECT_EQ(restored.Snapshot(), snap);
    // A sign and white space around the number are read.
    restored.Restore(Json::parse(R"({"A":{" +7 ":[0,null]}})"));
    // Restoring [0,null] onto group 7 clears both its flags and its material, so it drops out of
    // the snapshot and A keeps only group 3.
    EXPECT_EQ(restored.Snapshot().dump(), R"({"A":{"3":[48,null]},"C":{"4":[32,null],"9":[0,1]}})");
}

TEST(TriangleGroups, MalformedSnapshotsFail) {
    auto arena = GroupArenaOf("A", {0x07000000u});
    TriangleGroups groups;
    groups.Add(arena);
    // A group key that is not a number raises FormatError, and one past the int range raises
    // overflow_error.
    EXPECT_THROW(groups.Restore(Json::parse(R"({"A":{"seven":[16,null]}})")), Engine::FormatError);
    EXPECT_THROW(groups.Restore(Json::parse(R"({"A":{"99999999999":[16,null]}})")), std::overflow_error);
    // A one-element array fails on the missing material slot with the JSON library's out_of_range.
    EXPECT_THROW(groups.Restore(Json::parse(R"({"A":{"7":[16]}})")), nlohmann::ordered_json::out_of_range);
    EXPECT_THROW(groups.Restore(Json::parse(R"({"A":{"7":["x",null]}})")), Engine::FormatError);
    // A texture index past the arena's four names makes the save unreadable.
    EXPECT_THROW(groups.Restore(Json::parse(R"({"A":{"7":[0,4]}})")), Engine::FormatError);
    // 2147483648 is one past the largest int32, so it raises overflow_error rather than
    // FormatError.
    EXPECT_THROW(groups.Restore(Json::parse(R"({"A":{"7":[0,2147483648]}})")), std::overflow_error);
    // None of the failed restores left a material on group 7; index 3, the last of the four names,
    // is accepted.
    EXPECT_FALSE(groups.Groups.at("A").at(7).Material);
    groups.Restore(Json::parse(R"({"A":{"7":[0,3]}})"));
    EXPECT_EQ(groups.Groups.at("A").at(7).Material, 3);
}
