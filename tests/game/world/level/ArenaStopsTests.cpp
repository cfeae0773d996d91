/*
 * Checks how ArenaStops picks a stop point in a named arena of a loaded level. StopOf turns one
 * descriptor record into a point. Find goes through the arena's records by kind in the order 5, 8,
 * 2, 6, prefers a stop that is not covered, and skips any stop that has no floor below it.
 * FloorBelow and IsCovered are the ArenaSpace queries behind that choice. Each scene writes a
 * small level tree to a temporary folder, loads level 3 from it, and adds every arena to one
 * ArenaSpace so that Find can query the level and the space together.
 */
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "formats/QelData.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/level/ArenaStops.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Engine::Vector3;
using Game::Level::LevelData;
namespace Stops = Game::Level::ArenaStops;
namespace T = Qel::Tests;

namespace {

// The record's Angle is a float, but the direction is a small code, so the code is stored as the
// float's bit pattern rather than converted by value.
float Direction(std::uint32_t word) {
    return std::bit_cast<float>(word);
}

T::DtiRecordSpec Record(std::uint32_t type, Vector3 position) {
    T::DtiRecordSpec r;
    r.Type = type;
    r.Position = position;
    return r;
}

// A kind-6 record: Position and BoxEnd are opposite corners of the box, and Angle carries the
// direction code.
T::DtiRecordSpec StopBox(Vector3 from, Vector3 to, std::uint32_t direction) {
    T::DtiRecordSpec r = Record(6, from);
    r.BoxEnd = to;
    r.Angle = Direction(direction);
    return r;
}

// The small level with a "SHELF" arena whose floor lies 2 above ROOM's over [0, 10]^2, so
// that ROOM's spots there are covered.
struct ArenaStopsScene {
    // Declared first so the written level tree is in place before Level reads it, and is removed
    // last.
    T::TempDir Dir;
    // Optional because the level can only be built in the constructor body, after the files have
    // been written.
    std::optional<LevelData> Level;
    // Declared last, so it is destroyed before the Level whose arenas were added to it.
    Game::Collision::ArenaSpace Space;

    explicit ArenaStopsScene(std::vector<T::DtiRecordSpec> roomRecords) {
        T::LevelTreeSpec spec = T::SmallLevelTree();
        // The test's records replace ROOM's records in the descriptor, so each scene has to be
        // written and loaded anew.
        spec.Dti.Arenas[0].Records = std::move(roomRecords);
        T::ArenaSpec shelf;
        // A one-material floor over x and y from 0 to 10 at height 2: it covers ROOM's floor
        // beneath it, and the stop (5, 5) lies under it.
        shelf.World = T::FloorWorld({"ROCK"}, 0, 0, 10, 10, 2);
        spec.Arenas.emplace_back("SHELF", std::move(shelf));
        T::WriteLevelTree(Dir.Path(), spec);
        Formats::QelData data;
        data.Root = Dir.Path().string();
        Level.emplace(data, 3);
        // Every loaded arena goes into the one space, so queries by arena name can see the other
        // arenas too, such as SHELF covering ROOM.
        for (const auto& arena : Level->Arenas)
            Space.Add(*arena);
    }
};

} // namespace

// Kinds 5, 8 and 2 give the record's position unchanged. For a kind-6 box the point starts at the
// middle of x and y: x (10 + 20) / 2 = 15 and y (20 + 40) / 2 = 30. Directions 0 to 3 move it 4
// toward +x, -x, +y or -y, so direction 0 gives 15 + 4 = 19, which is 1 short of the face at 20.
// The height always stays at Position.Z = 3. Codes 7 and 0x3F800000 are not directions, so they
// leave the middle.
TEST(ArenaStops, StopOfARecordAndOfABoxInEachDirection) {
    struct Case {
        std::uint32_t Type;
        std::uint32_t Direction;
        Vector3 Expected;
    };
    // Position (10, 20, 3), BoxEnd (20, 40, 9): the box's middle is (15, 30) at height 3.
    const Case cases[] = {
        {5, 2, {10, 20, 3}}, {8, 0, {10, 20, 3}}, {2, 0, {10, 20, 3}},
        {6, 0, {19, 30, 3}}, {6, 1, {11, 30, 3}}, {6, 2, {15, 34, 3}},
        {6, 3, {15, 26, 3}}, {6, 7, {15, 30, 3}}, {6, 0x3F800000u, {15, 30, 3}}, // the float 1.0
    };
    for (const Case& c : cases) {
        Formats::Dti::Record r;
        r.Type = c.Type;
        r.Angle = Direction(c.Direction);
        r.Position = {10, 20, 3};
        r.BoxEnd = {20, 40, 9};
        EXPECT_EQ(Stops::StopOf(r), c.Expected) << "type " << c.Type << ", direction " << c.Direction;
    }
}

// covered lies under SHELF's floor, open lies on ROOM's floor outside SHELF, and nowhere has no
// floor under it. Every found stop comes back at height 4, whether its record lies at 0 or at 3.
TEST(ArenaStops, FindsTheFirstUncoveredStopInKindOrder) {
    const Vector3 covered{5, 5, 0}, open{20, 20, 0}, nowhere{100, 100, 0};
    struct Case {
        const char* What;
        std::vector<T::DtiRecordSpec> Records;
        std::optional<Vector3> Expected;
    };
    // The "kind" cases list records out of kind order, to show that Find goes by kind and not by
    // list position.
    const Case cases[] = {
        {"an uncovered stop wins over an earlier covered one",
         {Record(5, covered), Record(5, open)},
         Vector3{20, 20, 4}},
        {"only covered stops: the first of them",
         {Record(5, covered), Record(2, covered + Vector3{1, 0, 0})},
         Vector3{5, 5, 4}},
        {"a stop above no floor is passed over",
         {Record(5, nowhere), Record(8, {25, 25, 0})},
         Vector3{25, 25, 4}},
        {"kinds 5, 8, 2, 6 in that order",
         {StopBox({30, 0, 0}, {36, 6, 5}, 0), Record(2, {30, 30, 0}), Record(8, {25, 25, 0})},
         Vector3{25, 25, 4}},
        {"kind 2 before kind 6",
         {StopBox({30, 0, 0}, {36, 6, 5}, 0), Record(2, {30, 30, 0})},
         Vector3{30, 30, 4}},
        {"a box, four out of its middle", {StopBox({10, 10, 0}, {20, 20, 5}, 1)}, Vector3{11, 15, 4}},
        {"a box without a direction: its middle", {StopBox({10, 10, 0}, {20, 30, 5}, 7)}, Vector3{15, 20, 4}},
        {"the floor under a stop above it", {Record(5, {20, 20, 3})}, Vector3{20, 20, 4}},
        {"other kinds never count", {Record(1, open), Record(7, open)}, std::nullopt},
        {"no stop above a floor", {Record(5, nowhere)}, std::nullopt},
        {"no records", {}, std::nullopt},
    };
    // A fresh scene for each case, because the records are baked into the written files.
    for (const Case& c : cases) {
        ArenaStopsScene scene(c.Records);
        EXPECT_EQ(Stops::Find(*scene.Level, scene.Space, "ROOM"), c.Expected) << c.What;
    }
}

// Find only answers for arenas that the descriptor names and counts as reachable.
TEST(ArenaStops, OnlyReachableArenasOfTheDescriptorHaveStops) {
    // HALL's box middle is (65, 15). Facing +y moves the stop 4 along y, to 19.
    ArenaStopsScene scene({Record(5, {5, 5, 0})});
    // HALL's box (60, 10, 0) to (70, 20, 5) faces +y.
    EXPECT_EQ(Stops::Find(*scene.Level, scene.Space, "HALL"), (Vector3{65, 19, 4}));
    // VAULT has an entry in the descriptor, but it cannot be reached from the start arena.
    EXPECT_EQ(Stops::Find(*scene.Level, scene.Space, "VAULT"), std::nullopt) << "not reachable";
    // XHALL is a loaded arena, but it has no descriptor entry.
    EXPECT_EQ(Stops::Find(*scene.Level, scene.Space, "XHALL"), std::nullopt) << "not in the descriptor";
    EXPECT_EQ(Stops::Find(*scene.Level, scene.Space, "NOPE"), std::nullopt);
    // The floor under a stop is looked for in the named arena only.
    EXPECT_EQ(Stops::FloorBelow(scene.Space, "HALL", {5, 5, 0}), std::nullopt);
    // SHELF's floor at height 2 lies under (5, 5), so the point drops onto it.
    EXPECT_EQ(Stops::FloorBelow(scene.Space, "SHELF", {5, 5, 0}), (Vector3{5, 5, 2}));
    // The point at height 0 is covered by SHELF's floor, 2 above it.
    EXPECT_TRUE(Stops::IsCovered(scene.Space, "ROOM", {5, 5, 0}));
    // At height -1 the floor is 3 above, and that still counts as cover.
    EXPECT_TRUE(Stops::IsCovered(scene.Space, "ROOM", {5, 5, -1}));
    EXPECT_FALSE(Stops::IsCovered(scene.Space, "SHELF", {5, 5, -1})) << "its own floor does not cover it";
    EXPECT_FALSE(Stops::IsCovered(scene.Space, "ROOM", {5, 5, -3})) << "a floor 5 above is no cover";
}
