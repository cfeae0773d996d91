// A level of the beta demo built through the converter.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/BetaDemo.h"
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
    T::BetaLevelFiles level;
    level.Level = 3;
    level.Settings = "0 1 2 3\n0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n";
    std::vector<std::array<std::uint8_t, 3>> colours(256, {10, 20, 30});
    level.PaletteRgb = T::RgbFile(colours);
    level.Textures = {{"wall", 0, 0, T::PlainImage(1, 1, {0})}};

    Formats::Arena leaning = T::SmallWorld();
    leaning.Vertices[4].X = 11;
    T::BetaArenaFiles a1{"a1", T::SmallWorld(), "pickup x 1 2 3\n", std::vector<std::uint8_t>(768, 77),
                         std::vector<T::TextureTableEntry>{{"floor", 0, 0, T::PlainImage(1, 1, {0})}}, 0};
    T::BetaArenaFiles c1{"c1", T::SmallWorld(), std::nullopt, std::nullopt, std::nullopt, 1};
    T::BetaArenaFiles b2{"b2", leaning, std::nullopt, std::nullopt, std::nullopt, 0};
    T::BetaArenaFiles a9{"a9", std::nullopt, "hidept 1 0 0 0\n", std::nullopt, std::nullopt, 0};
    level.Arenas = {c1, a1, b2, a9};
    T::BetaDemoFiles demo;
    demo.Levels = {level};
    return demo;
}

std::vector<std::string> NamesOf(const LevelData& level) {
    std::vector<std::string> names;
    for (const auto& a : level.Arenas) names.push_back(a->Name);
    return names;
}

} // namespace

TEST(LevelData, BetaLevelLoadsThroughTheConverter) {
    T::TempDir dir;
    T::WriteBetaDemo(dir, Demo());
    const Formats::BetaDemo beta{dir.Path().string()};

    std::ostringstream printed;
    auto* console = std::cout.rdbuf(printed.rdbuf());
    std::optional<LevelData> loaded;
    try {
        loaded.emplace(beta, 963);
    } catch (...) {
        std::cout.rdbuf(console);
        throw;
    }
    std::cout.rdbuf(console);
    LevelData& level = *loaded;

    EXPECT_EQ(level.Level, 963);
    // The arena file's arenas in list order, then the corridors.
    EXPECT_EQ(NamesOf(level), (std::vector<std::string>{"A1", "B2", "C1"}));
    EXPECT_EQ(level.Arenas[0], level.Mto.GetArena("A1"));
    EXPECT_EQ(printed.str(), "Warning: B2: 1 BSP nodes don't hold their triangles\n");
    for (const auto& arena : level.Arenas) EXPECT_EQ(arena->HiddenMask, 2u) << arena->Name;

    // No system colours: the level palette as the demo stores it.
    EXPECT_EQ(level.Dti.Palette, Formats::Palette::FromRgb(T::RgbFile(std::vector<std::array<std::uint8_t, 3>>(
                                     256, {10, 20, 30}))));
    ASSERT_EQ(level.Dti.Arenas.size(), 4u);
    EXPECT_EQ(level.Dti.Arenas[1].Records.size(), 1u);
    ASSERT_NE(level.EntryNamed("A9"), nullptr);
    EXPECT_EQ(level.ArenaNamed("A9"), nullptr);
    EXPECT_EQ(level.Textures.Textures.at("WALL")->Pixels, std::vector<std::uint8_t>{16});

    // The corridor borrows the first arena's colours.
    const Formats::Palette& corridor = level.PaletteOf(*level.ArenaNamed("C1"));
    EXPECT_EQ(corridor.Rgba[4 * 64], 77);
    EXPECT_EQ(&corridor, &level.PaletteOf(*level.ArenaNamed("C1")));
    const auto archives = level.ArchivesOf(*level.ArenaNamed("A1"));
    ASSERT_FALSE(archives.empty());
    EXPECT_TRUE(archives.front()->Textures.contains("FLOOR"));
}

TEST(LevelData, BetaLevelWithoutItsFilesFails) {
    T::TempDir dir;
    T::WriteBetaDemo(dir, Demo());
    const Formats::BetaDemo beta{dir.Path().string()};
    EXPECT_THROW(LevelData(beta, 961), std::out_of_range);
}
