/*
 * Checks how LevelData loads a level from a folder tree that the fixtures write. It covers which
 * arenas are kept and in what order, how the system and arena colours are laid over the level
 * palette and cached per arena object, how arenas without colours borrow them, the order in which
 * texture tables are searched, exact-name lookups, reachability from the start arena, and the
 * error type for each missing or broken piece. The last test checks that SkyModes maps script sky
 * modes to backdrops.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/QelData.h"
#include "game/world/level/LevelData.h"
#include "game/world/level/SkyModes.h"
#include "tests/fixtures/LevelTree.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Game::Level::LevelData;
namespace T = Qel::Tests;

namespace {

// Writes the spec into a fresh temporary folder and points Data.Root at it. Data stays valid only
// while Dir exists.
struct LevelDataTree {
    T::TempDir Dir;
    Formats::QelData Data;

    explicit LevelDataTree(const T::LevelTreeSpec& spec = T::SmallLevelTree()) {
        T::WriteLevelTree(Dir.Path(), spec);
        Data.Root = Dir.Path().string();
    }
};

// Entry i takes four RGBA bytes, starting at 4 * i.
std::array<std::uint8_t, 4> ColourAt(const Formats::Palette& p, int i) {
    const auto at = static_cast<std::size_t>(4 * i);
    return {p.Rgba[at], p.Rgba[at + 1], p.Rgba[at + 2], p.Rgba[at + 3]};
}

std::vector<std::string> LevelNamesOf(const LevelData& level) {
    std::vector<std::string> names;
    for (const auto& a : level.Arenas)
        names.push_back(a->Name);
    return names;
}

} // namespace

// The arena file's three arenas come first, then the extra worlds named by the sound table.
TEST(LevelData, LoadsTheArenaFileThenTheExtraWorldsOfTheSoundTable) {
    LevelDataTree tree;
    LevelData level(tree.Data, 3);

    EXPECT_EQ(level.Level, 3);
    // The sound "HOWL" is never parsed; the world with the single material "NONE" is left out,
    // the one that also has "ROCK" is kept.
    EXPECT_EQ(LevelNamesOf(level),
              (std::vector<std::string>{"ROOM", "HALL", "VAULT", "XHALL", "ZORK", "TWOWORLD"}));
    ASSERT_EQ(level.Mto.ArenaNames(), (std::vector<std::string>{"ROOM", "HALL", "VAULT"}));
    // The first entry is the same object that the arena file holds.
    EXPECT_EQ(level.Arenas[0], level.Mto.GetArena("ROOM")) << "the arena file's own object";

    const Formats::Arena& room = *level.Arenas[0];
    // 336 bytes are 112 RGB colours, which fill palette entries 64 to 175, as the layering test
    // shows.
    EXPECT_EQ(room.Colours.size(), 336u);
    EXPECT_EQ(room.Textures.Textures.size(), 1u);
    EXPECT_EQ(*room.Textures.Colours.find("PAINT"), 77);
    EXPECT_EQ(room.TriangleCount(), 2);

    // XHALL comes only from the sound table, so it carries just its world: no colours, no textures
    // and no models.
    const Formats::Arena& xhall = *level.Arenas[3];
    EXPECT_TRUE(xhall.Colours.empty());
    EXPECT_TRUE(xhall.Textures.Textures.empty());
    EXPECT_TRUE(xhall.Models.empty());
    EXPECT_EQ(xhall.MaterialNames, std::vector<std::string>{"ROCK"});
    EXPECT_EQ(xhall.TriangleCount(), 2);
    EXPECT_EQ(xhall.Vertices.front(), (Engine::Vector3{200, 0, 0}));
    // A world is dropped only when NONE is its sole material.
    EXPECT_EQ(level.Arenas[5]->MaterialNames, (std::vector<std::string>{"NONE", "ROCK"}));

    // The level's own table.
    const auto* grass = level.Textures.Textures.find("GRASS");
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ((*grass)->Frames, 2);
    EXPECT_EQ((*grass)->Pixels, (std::vector<std::uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(*level.Textures.Colours.find("SKYCOL"), 33);

    ASSERT_EQ(level.Dti.Arenas.size(), 3u);
    EXPECT_EQ(level.Dti.Groups[3], (std::array<std::uint32_t, 4>{255, 0, 128, 1}));
}

TEST(LevelData, FindsItsFilesWhateverTheirCase) {
    T::LevelTreeSpec spec = T::SmallLevelTree();
    // The loader must find the files even when every name is written in lower case.
    spec.LowerCase = true;
    LevelDataTree tree(spec);
    LevelData level(tree.Data, 3);
    EXPECT_EQ(level.Arenas.size(), 6u);
}

TEST(LevelData, LayersSystemAndArenaColoursOverTheLevelPalette) {
    LevelDataTree tree;
    LevelData level(tree.Data, 3);
    const Formats::Palette& base = level.Dti.Palette;

    using C = std::array<std::uint8_t, 4>;
    // Entry 0 keeps the level's colour, and entries 1 to 63 come from the system palette.
    EXPECT_EQ(ColourAt(base, 0), (C{0, 0, 0, 255})) << "colour 0 keeps the level's (black)";
    EXPECT_EQ(ColourAt(base, 1), (C{200, 1, 100, 255}));
    EXPECT_EQ(ColourAt(base, 63), (C{200, 63, 100, 255}));
    EXPECT_EQ(ColourAt(base, 64), (C{64, 191, 7, 255})) << "the system colours end at 63";

    // ROOM's colours cover entries 64 to 175. Entry 176 onward falls back to the level palette.
    const Formats::Palette& room = level.PaletteOf(*level.Arenas[0]);
    EXPECT_EQ(ColourAt(room, 63), (C{200, 63, 100, 255}));
    EXPECT_EQ(ColourAt(room, 64), (C{10, 0, 250, 255}));
    EXPECT_EQ(ColourAt(room, 175), (C{10, 111, 250, 255}));
    EXPECT_EQ(ColourAt(room, 176), (C{176, 79, 7, 255}));
    EXPECT_EQ(ColourAt(level.PaletteOf(*level.Arenas[1]), 64), (C{11, 0, 249, 255}));

    // Built once: the same object every time.
    EXPECT_EQ(&level.PaletteOf(*level.Arenas[0]), &room);
    // Only the two palettes asked for so far, ROOM's and HALL's, have been built.
    EXPECT_EQ(level.Palettes.size(), 2u);
}

TEST(LevelData, ArenasWithoutColoursBorrowThem) {
    LevelDataTree tree;
    LevelData level(tree.Data, 3);
    const Formats::Palette& hall = level.PaletteOf(*level.ArenaNamed("HALL"));
    const Formats::Palette& room = level.PaletteOf(*level.ArenaNamed("ROOM"));

    // "XHALL" less its first letter is an arena of the arena file.
    const Formats::Palette& xhall = level.PaletteOf(*level.ArenaNamed("XHALL"));
    EXPECT_EQ(xhall, hall);
    EXPECT_NE(&xhall, &hall) << "cached under its own arena";
    // "ORK" is not: the first arena lends its colours.
    EXPECT_EQ(level.PaletteOf(*level.ArenaNamed("ZORK")), room);

    // Names that leave nothing or nothing known after the first letter, an empty one too. The
    // arenas live side by side: the cache is keyed by the arena object.
    const char* strayNames[] = {"", "X", "HALL"};
    // HALL minus its first letter is ALL, which is unknown. An empty name or X leaves nothing, so
    // all three strays fall back to ROOM.
    std::vector<Formats::Arena> strays(std::size(strayNames));
    for (std::size_t i = 0; i < strays.size(); ++i) {
        strays[i].Name = strayNames[i];
        EXPECT_EQ(level.PaletteOf(strays[i]), room) << '"' << strayNames[i] << '"';
    }
    // 7 cached palettes: HALL, ROOM, XHALL, ZORK and the three strays. They are keyed by object,
    // so the stray named HALL gets its own.
    EXPECT_EQ(level.Palettes.size(), 7u);
}

// The arena's own table comes first, then the level's, then every arena's in list order, so HALL's
// own table appears again in that last run.
TEST(LevelData, ListsTheTablesOfAnArenaInSearchOrder) {
    LevelDataTree tree;
    LevelData level(tree.Data, 3);
    const Formats::Arena& hall = *level.Arenas[1];
    const auto archives = level.ArchivesOf(hall);

    std::vector<const Formats::TextureArchive*> expected{&hall.Textures, &level.Textures};
    for (const auto& a : level.Arenas)
        expected.push_back(&a->Textures);
    EXPECT_EQ(archives, expected);
}

TEST(LevelData, FindsArenasAndEntriesByExactName) {
    LevelDataTree tree;
    LevelData level(tree.Data, 3);
    EXPECT_EQ(level.ArenaNamed("ZORK"), level.Arenas[4].get());
    // Lookup is exact and case-sensitive.
    EXPECT_EQ(level.ArenaNamed("zork"), nullptr);
    EXPECT_EQ(level.ArenaNamed("NOWORLD"), nullptr);
    EXPECT_EQ(level.EntryNamed("HALL"), &level.Dti.Arenas[1]);
    // XHALL is loaded as an arena, but the descriptor has no entry for it.
    EXPECT_EQ(level.EntryNamed("XHALL"), nullptr);
}

// Start is an index into the descriptor's entries: 0 is ROOM and 2 is VAULT. Names without an
// entry, such as XHALL, "" and "room", count as reachable. A start index of 9 is past the three
// entries, so ROOM is not reachable from it.
TEST(LevelData, CountsArenasAsReachable) {
    struct Case {
        std::uint32_t Start;
        const char* Name;
        bool Reachable;
    };
    // ROOM has a kind-5 record, HALL a kind-6 one, VAULT a kind-5 one.
    const Case cases[] = {
        {0, "ROOM", true},  {0, "HALL", true},  {0, "VAULT", false}, {0, "XHALL", true}, {0, "", true},
        {2, "VAULT", true}, {2, "ROOM", false}, {2, "HALL", true},   {9, "ROOM", false}, {0, "room", true},
    };
    T::LevelTreeSpec spec = T::SmallLevelTree();
    for (const Case& c : cases) {
        spec.Dti.StartArena = c.Start;
        // The tree is rewritten for each case because the start arena is part of the descriptor
        // file.
        LevelDataTree tree(spec);
        LevelData level(tree.Data, 3);
        EXPECT_EQ(level.IsReachable(c.Name), c.Reachable) << "start " << c.Start << ", " << c.Name;
    }
}

TEST(LevelData, ReachabilityLooksAtTheFirstEntryOfAName) {
    T::LevelTreeSpec spec = T::SmallLevelTree();
    // A second "VAULT" entry with a kind-6 record does not count: the first one decides.
    T::DtiRecordSpec box;
    box.Type = 6;
    // This duplicate is appended after the original VAULT entry.
    spec.Dti.Arenas.push_back({"VAULT", 0, {box}});
    LevelDataTree tree(spec);
    LevelData level(tree.Data, 3);
    EXPECT_FALSE(level.IsReachable("VAULT"));
}

TEST(LevelData, FailsWithTheErrorOfTheMissingPiece) {
    {
        T::LevelTreeSpec spec = T::SmallLevelTree();
        // Without the system palette the colour layering cannot be done, and the load fails with a
        // key error.
        spec.SystemPalette.reset();
        LevelDataTree tree(spec);
        EXPECT_THROW(LevelData(tree.Data, 3), Engine::KeyNotFoundError);
    }
    {
        LevelDataTree tree;
        // There is no level 4 folder.
        EXPECT_THROW(LevelData(tree.Data, 4), Engine::IoError) << "no such level folder";
        // Removing just this one file is enough to make loading level 3 fail.
        std::filesystem::remove(tree.Dir.Path() / "TRAVERSE/LEVEL3/LEVEL3O.SNI");
        EXPECT_THROW(LevelData(tree.Data, 3), Engine::IoError);
    }
    {
        T::LevelTreeSpec spec = T::SmallLevelTree();
        // A world whose triangle names a vertex it does not have.
        Formats::Arena broken = T::FloorWorld({"ROCK"}, 0, 0, 1, 1, 0);
        // Index 9 is past the world's vertices. Here that is a format error, whereas the beta
        // loader repairs such a triangle.
        broken.Indices[2] = 9;
        spec.Objects.push_back({"BROKEN", 0, 0, T::WorldEntry(broken)});
        LevelDataTree tree(spec);
        EXPECT_THROW(LevelData(tree.Data, 3), Engine::FormatError);
    }
}

// Mode 0 maps to the sky backdrop and 1 to clearing. Both 2 and the unlisted -1 map to Keep.
TEST(SkyModes, MapsTheScriptsSkyModeToABackdrop) {
    using Engine::Render::Backdrop;
    EXPECT_EQ(Game::Level::SkyModes::BackdropOf(0), Backdrop::Sky);
    EXPECT_EQ(Game::Level::SkyModes::BackdropOf(1), Backdrop::Clear);
    EXPECT_EQ(Game::Level::SkyModes::BackdropOf(2), Backdrop::Keep);
    EXPECT_EQ(Game::Level::SkyModes::BackdropOf(-1), Backdrop::Keep);
}
