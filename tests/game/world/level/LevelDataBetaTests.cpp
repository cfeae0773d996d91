// A level of the beta demo built through the converter.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "formats/BetaDemo.h"
#include "game/world/collision/Bsp.h"
#include "game/world/level/LevelData.h"
#include "tests/fixtures/BetaFiles.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Game::Level::LevelData;
namespace T = Qel::Tests;

namespace {

// Beta level 3: arena A1 with colours, corridor C1, a second arena B2 whose wall node leans off
// its triangles, and A9 without a world.
T::BetaDemoFiles Demo() {
    // The level number inside the demo's files is 3. The tests load it as 963, and level 1 as 961.
    T::BetaLevelFiles level;
    level.Level = 3;
    level.Settings = "0 1 2 3\n0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    std::vector<std::array<std::uint8_t, 3>> colours(256, {10, 20, 30});
    level.PaletteRgb = T::RgbFile(colours);
    level.Textures = {{"wall", 0, 0, T::PlainImage(1, 1, {0})}};

    // Moving vertex 4 makes one BSP node no longer hold its triangles, and loading warns about it.
    Formats::Arena leaning = T::SmallWorld();
    leaning.Vertices[4].X = 11;
    // A1 has a script line, 768 colour bytes of 77 and its own texture table. C1's last field is
    // 1, which marks it as the corridor that loads after the arenas.
    T::BetaArenaFiles a1{"a1", T::SmallWorld(), "pickup x 1 2 3\n", std::vector<std::uint8_t>(768, 77),
                         std::vector<T::TextureTableEntry>{{"floor", 0, 0, T::PlainImage(1, 1, {0})}}, 0};
    T::BetaArenaFiles c1{"c1", T::SmallWorld(), std::nullopt, std::nullopt, std::nullopt, 1};
    T::BetaArenaFiles b2{"b2", leaning, std::nullopt, std::nullopt, std::nullopt, 0};
    T::BetaArenaFiles a9{"a9", std::nullopt, "hidept 1 0 0 0\n", std::nullopt, std::nullopt, 0};
    // C1 is listed first, yet it loads last.
    level.Arenas = {c1, a1, b2, a9};
    T::BetaDemoFiles demo;
    demo.Levels = {level};
    return demo;
}

std::vector<std::string> LevelDataBetaNamesOf(const LevelData& level) {
    std::vector<std::string> names;
    for (const auto& a : level.Arenas) names.push_back(a->Name);
    return names;
}

} // namespace

TEST(LevelData, BetaLevelLoadsThroughTheConverter) {
    T::TempDir dir;
    T::WriteBetaDemo(dir, Demo());
    const Formats::BetaDemo beta{dir.Path().string()};

    // The load's console output is captured so that the warning text can be compared.
    std::ostringstream printed;
    auto* console = std::cout.rdbuf(printed.rdbuf());
    std::optional<LevelData> loaded;
    try {
        loaded.emplace(beta, 963);
    } catch (...) {
        // The real stream must be restored before rethrowing, otherwise cout would be left
        // pointing into a stream that unwinding destroys.
        std::cout.rdbuf(console);
        throw;
    }
    std::cout.rdbuf(console);
    LevelData& level = *loaded;

    EXPECT_EQ(level.Level, 963);
    // The arena file's arenas in list order, then the corridors.
    EXPECT_EQ(LevelDataBetaNamesOf(level), (std::vector<std::string>{"A1", "B2", "C1"}));
    // The list holds the same object that the arena file returns, not a copy of it.
    EXPECT_EQ(level.Arenas[0], level.Mto.GetArena("A1"));
    EXPECT_EQ(printed.str(), "Warning: B2: 1 BSP nodes don't hold their triangles\n");
    // Every beta arena gets hidden mask 2.
    for (const auto& arena : level.Arenas) EXPECT_EQ(arena->HiddenMask, 2u) << arena->Name;

    // No system colours: the level palette as the demo stores it.
    EXPECT_EQ(level.Dti.Palette, Formats::Palette::FromRgb(T::RgbFile(std::vector<std::array<std::uint8_t, 3>>(
                                     256, {10, 20, 30}))));
    // The descriptor keeps all four entries, including A9, which has no world.
    ASSERT_EQ(level.Dti.Arenas.size(), 4u);
    // A1's single script line becomes one record.
    EXPECT_EQ(level.Dti.Arenas[1].Records.size(), 1u);
    // A9 has a descriptor entry but no arena.
    ASSERT_NE(level.EntryNamed("A9"), nullptr);
    EXPECT_EQ(level.ArenaNamed("A9"), nullptr);
    EXPECT_EQ(level.Textures.Textures.at("WALL")->Pixels, std::vector<std::uint8_t>{16});

    // The corridor borrows the first arena's colours.
    const Formats::Palette& corridor = level.PaletteOf(*level.ArenaNamed("C1"));
    // The corridor has no colours of its own, so entry 64 takes A1's byte 77.
    EXPECT_EQ(corridor.Rgba[4 * 64], 77);
    // The borrowed palette is cached, so the same object comes back.
    EXPECT_EQ(&corridor, &level.PaletteOf(*level.ArenaNamed("C1")));
    // The arena's own table comes first, so A1's FLOOR is found there.
    const auto archives = level.ArchivesOf(*level.ArenaNamed("A1"));
    ASSERT_FALSE(archives.empty());
    EXPECT_TRUE(archives.front()->Textures.contains("FLOOR"));
}

// The demo has only level 3, so 961 asks for a level it does not have.
TEST(LevelData, BetaLevelWithoutItsFilesFails) {
    T::TempDir dir;
    T::WriteBetaDemo(dir, Demo());
    const Formats::BetaDemo beta{dir.Path().string()};
    EXPECT_THROW(LevelData(beta, 961), std::out_of_range);
}

// Unlike the plain level format, a beta world with broken nodes is repaired rather than rejected.
TEST(LevelData, BetaWorldWithBadNodesWarnsLoadsMendedAndSweepsInsideItsArrays) {
    T::BetaLevelFiles files;
    files.Level = 1;
    files.Arenas = {T::BetaArenaFiles{"a1", T::DamagedWorld(), std::nullopt, std::nullopt, std::nullopt, 0}};
    T::BetaDemoFiles demo;
    demo.Levels = {files};
    T::TempDir dir;
    T::WriteBetaDemo(dir, demo);
    const Formats::BetaDemo beta{dir.Path().string()};

    std::ostringstream printed;
    auto* console = std::cout.rdbuf(printed.rdbuf());
    std::optional<LevelData> loaded;
    try {
        loaded.emplace(beta, 961);
    } catch (...) {
        std::cout.rdbuf(console);
        throw;
    }
    std::cout.rdbuf(console);
    EXPECT_EQ(printed.str(), "Warning: A1: 4 BSP nodes don't hold their triangles\n");
    ASSERT_EQ(loaded->Arenas.size(), 1u);
    const Formats::Arena& arena = *loaded->Arenas[0];
    // The count of bad nodes found at load is kept on the arena.
    EXPECT_EQ(arena.StoredBadNodes, 4);

    // Children outside the nodes and the one closing the cycle are cut; the range ends with
    // the list; the triangle with a corner past the vertices is out of use.
    ASSERT_EQ(arena.Nodes.size(), 4u);
    EXPECT_EQ(arena.Nodes[0].Negative, -1);
    EXPECT_EQ(arena.Nodes[0].Positive, 1);
    EXPECT_EQ(arena.Nodes[1].Positive, 2);
    EXPECT_EQ(arena.Nodes[2].Negative, 3);
    EXPECT_EQ(arena.Nodes[2].Positive, -1);
    EXPECT_EQ(arena.Nodes[3].Positive, -1);
    EXPECT_EQ(arena.Nodes[3].FrontFirst, 2);
    EXPECT_EQ(arena.Nodes[3].FrontCount, 3);
    // Triangle 4's corners, indices 12 to 14, are set to vertex 0 and the triangle is flagged
    // passable, so it takes no part in collision.
    EXPECT_EQ(std::vector<std::int32_t>(arena.Indices.begin() + 12, arena.Indices.end()),
              (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_NE(arena.TriangleFlags[4] & Formats::Arena::PassableFlag, 0u);
    EXPECT_NO_THROW(arena.ValidateWorld());

    // Boxes and segments all over the world stay inside its arrays (the sanitizers watch).
    Game::Collision::Bsp bsp(arena);
    // Fixed seed: the same 200 pairs on every run, spread over x and y from -10 to 20 and z from
    // -5 to 15.
    Engine::Random random(7);
    const auto point = [&random] {
        return Engine::Vector3(random.NextSingle() * 30 - 10, random.NextSingle() * 30 - 10, random.NextSingle() * 20 - 5);
    };
    for (int i = 0; i < 200; ++i) {
        const Engine::Vector3 a = point(), b = point();
        const auto swept = bsp.SweepBox(a, b, {0.6f, 0.6f, 2.5f}, 4, 0.75f);
        EXPECT_LT(swept.Triangle, arena.TriangleCount());
        const auto crossed = bsp.Segment(a, b, i % 2 == 0 ? Game::Collision::SegmentMode::Any
                                                          : Game::Collision::SegmentMode::Floors);
        EXPECT_LT(crossed.Triangle, arena.TriangleCount());
        // Edge is only called with a triangle that the segment actually hit.
        if (crossed.Triangle >= 0) bsp.Edge(crossed.Triangle, a, b);
    }
    // The floor is still found where it is.
    EXPECT_EQ(bsp.Segment({5, 2, 3}, {5, 2, -3}).Triangle / 2, 0);
}
