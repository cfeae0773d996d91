// The beta demo's folder search, its text files and its conversion into the game's types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "formats/BetaDemo.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/LocalPaths.h"
#include "formats/scripts/ScriptDecoder.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/BetaFiles.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/MessageOf.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel::Formats;
using Qel::Engine::Vector3;
using Qel::Tests::TempDir;
namespace T = Qel::Tests;
namespace fs = std::filesystem;

namespace {

std::string S(const fs::path& p) {
    return p.string();
}

// Names the sibling of root. For example, root /t/games/data and name BETA96 give /t/games/BETA96.
std::string Beside(const fs::path& root, std::string_view name) {
    return S(fs::absolute(root / ".." / name).lexically_normal());
}

// Builds an expected record so that whole records can be compared at once.
Dti::Record Rec(std::uint32_t type, std::int32_t id, Vector3 position, Vector3 boxEnd, std::string name) {
    Dti::Record r;
    r.Type = type;
    r.Id = id;
    r.Position = position;
    r.BoxEnd = boxEnd;
    r.Name = std::move(name);
    return r;
}

std::vector<std::uint8_t> TextBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace

TEST(BetaDemo, CandidatesComeInTheirOrder) {
    TempDir dir;
    const fs::path program = dir.MakeDir("prog");
    const fs::path data = dir.MakeDir("games/data");
    dir.Write("prog/" + std::string(LocalPaths::FileName), "[paths]\nbeta = /from/file\n");
    const QelData qel{S(data)};
    const std::string b = "BETA96", q = "QEL (1996-08-06) (beta demo)";

    // The order is: the environment value, then the paths file's beta entry, then both folder
    // names below the data root and beside it, and finally the same four around the program
    // folder.
    EXPECT_EQ(BetaDemo::Candidates(&qel, {"/from/env", S(program)}),
              (std::vector<std::string>{"/from/env", "/from/file", S(data / b), Beside(data, b), S(data / q),
                                        Beside(data, q), S(program / b), Beside(program, b), S(program / q),
                                        Beside(program, q)}));
    // An empty or unset variable, an empty data root and a missing paths file add nothing.
    fs::remove(program / LocalPaths::FileName);
    const QelData noRoot{""};
    const std::vector<std::string> programOnly = {S(program / b), Beside(program, b), S(program / q),
                                                  Beside(program, q)};
    EXPECT_EQ(BetaDemo::Candidates(&noRoot, {"", S(program)}), programOnly);
    EXPECT_EQ(BetaDemo::Candidates(nullptr, {std::nullopt, S(program)}), programOnly);
    // With no data, no paths file and an empty program folder, there are no candidates at all.
    EXPECT_TRUE(BetaDemo::Candidates(nullptr, {std::nullopt, ""}).empty());
}

TEST(BetaDemo, FindTakesTheFirstFolderWithTheMarker) {
    struct Setup {
        const char* What;
        std::vector<std::string> Demos; // folders below the temp folder that hold a demo
        bool Variable;                   // QEL_BETA_DIR names "empty", which holds none
        bool PathsFile;                  // the paths file names "listed"
        std::optional<std::string> Winner;
    };
    // Each setup lists the demo folders to create and the folder that Find must return, or none.
    const std::vector<Setup> setups = {
        {"variable without a demo goes on to the paths file", {"listed", "games/data/BETA96"}, true, true, "listed"},
        {"the data folder before the program's", {"games/data/BETA96", "prog/BETA96"}, true, false,
         "games/data/BETA96"},
        {"the second name below the data folder", {"games/data/QEL (1996-08-06) (beta demo)", "prog/BETA96"}, false,
         false, "games/data/QEL (1996-08-06) (beta demo)"},
        {"beside the data folder", {"games/BETA96", "prog/BETA96"}, false, false, "games/BETA96"},
        {"beside the program's folder", {"BETA96"}, false, false, "BETA96"},
        {"nothing found", {}, true, true, std::nullopt},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.What);
        // A fresh temporary folder for each setup keeps demos from earlier setups out of the
        // search.
        TempDir dir;
        const fs::path program = dir.MakeDir("prog");
        const fs::path data = dir.MakeDir("games/data");
        dir.MakeDir("empty");
        for (const std::string& folder : s.Demos) T::WriteBetaDemo(dir, {}, folder);
        if (s.PathsFile) {
            dir.Write("prog/" + std::string(LocalPaths::FileName), "[paths]\nbeta=" + S(dir.Path() / "listed") + "\n");
        }
        const QelData qel{S(data)};
        // The variable points at a folder without the marker, so the search must pass over it.
        BetaDemo::Surroundings around{s.Variable ? std::optional<std::string>(S(dir.Path() / "empty")) : std::nullopt,
                                      S(program)};
        const std::optional<BetaDemo> found = BetaDemo::Find(&qel, around);
        ASSERT_EQ(found.has_value(), s.Winner.has_value());
        if (found) {
            EXPECT_EQ(fs::path(found->Root).lexically_normal(), (dir.Path() / *s.Winner).lexically_normal());
            // Root may be built from a relative or non-normal path, so both sides are normalised
            // before comparing.
            EXPECT_TRUE(BetaDemo::IsBetaFolder(found->Root));
        }
    }
}

TEST(BetaDemo, NumbersReadAsTheTextFilesWantThem) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* Token;
        float Number;
        std::int32_t Integer;
        std::uint32_t Unsigned;
    };
    // Number reads the whole token as a float, and text it cannot read completely ("abc", "1,5",
    // "5x") gives 0. Integer truncates toward zero, saturates at the int32 limits and maps NaN to
    // 0. Unsigned sends negatives and NaN to 0 and caps at 4294967295.
    const std::vector<Case> cases = {
        {"1e3", 1000, 1000, 1000},
        {"abc", 0, 0, 0},
        {"3e9", 3e9f, 2147483647, 3000000000u},
        {"-5", -5, -5, 0},
        {"NaN", NaN, 0, 0},
        {"2.9", 2.9f, 2, 2},
        {"-2.9", -2.9f, -2, 0},
        {"+7", 7, 7, 7},
        {".5", 0.5f, 0, 0},
        {"1,5", 0, 0, 0},
        {"5x", 0, 0, 0},
        {"4294967296", 4294967296.0f, 2147483647, 4294967295u},
        {"-3e9", -3e9f, std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Token);
        const float n = BetaDemo::Number(c.Token);
        if (std::isnan(c.Number)) EXPECT_TRUE(std::isnan(n));
        else EXPECT_EQ(n, c.Number);
        EXPECT_EQ(BetaDemo::Integer(n), c.Integer);
        EXPECT_EQ(BetaDemo::Unsigned(n), c.Unsigned);
    }
}

TEST(BetaDemo, LinesDropCommentsBlanksAndEmptyLines) {
    // Spaces, tabs and carriage returns separate tokens, and text from ';' onward is dropped.
    // Lines left empty are skipped, and a last line without a newline is still kept.
    const auto lines = BetaDemo::Lines("  a\tb ;comment c\r\n\n;only a comment\r\n \t\r\nx;y\nlast token");
    EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{{"a", "b"}, {"x"}, {"last", "token"}}));
    EXPECT_TRUE(BetaDemo::Lines("").empty());
}

TEST(BetaDemo, SettingsFillANewDescriptor) {
    const Dti dti = BetaDemo::ParseSettings("2 1.5 -2 3e1\n4 5 6\n1 2 3 4 5\n300\n\n7 8 -1 4294967296\n9 10 11 12\n");
    EXPECT_EQ(dti.StartArena, 2u);
    EXPECT_EQ(dti.StartPosition, Vector3(1.5f, -2, 30));
    EXPECT_EQ(dti.StartAngle, 90.0f);
    EXPECT_EQ(dti.TopColour, 4u);
    EXPECT_EQ(dti.BottomColour, 5u);
    EXPECT_EQ(dti.HorizonRow, 6u);
    EXPECT_EQ(dti.SkyOffset, 0u);
    using G = std::array<std::uint32_t, 4>;
    EXPECT_EQ(dti.Groups, (std::vector<G>{{1, 2, 3, 4}, {300, 0, 0, 0}, {7, 8, 0, 4294967295u}, {9, 10, 11, 12}}));
    EXPECT_TRUE(dti.Arenas.empty());

    EXPECT_EQ(BetaDemo::ParseSettings("0 0 0 0 45 extra\n0 0 0\na\nb\nc\nd\n").StartAngle, 45.0f);
    for (const char* bad : {"0 0 0 0\n0 0 0\na\nb\nc\n", "0 0 0\n0 0 0\na\nb\nc\nd\n", "0 0 0 0\n0 0\na\nb\nc\nd\n", ""}) {
        EXPECT_THROW(BetaDemo::ParseSettings(bad), std::out_of_range) << bad;
    }
}

TEST(BetaDemo, ArenaListReadsNameBlocks) {
    struct Case {
        const char* Text;
        std::vector<std::string> Names;
    };
    // The first line is the block count. Each block is a name and a skip count, followed by that
    // many lines that are passed over. Reading stops at the end of the text even when the count
    // asks for more blocks, and a negative skip count acts as 0.
    const std::vector<Case> cases = {
        {"2\na1 0\nc1 0\na3 0\n", {"A1", "C1"}},
        {"3\na1 2\nskip me\nand me\nb2 0 ; comment\n", {"A1", "B2"}},
        {"2\na1 -5\nb2 0\n", {"A1", "B2"}},
        {"-1\na1 0\n", {}},
        {"9\na1 1\n", {"A1"}},
        {"1e9\nArena 3e9\n", {"ARENA"}},
    };
    for (const Case& c : cases) EXPECT_EQ(BetaDemo::ParseArenaNames(c.Text), c.Names) << c.Text;

    // Empty text, or a name without a skip count, throws out_of_range.
    for (const char* bad : {"", "1\na1\n"}) EXPECT_THROW(BetaDemo::ParseArenaNames(bad), std::out_of_range) << bad;
    // A name containing a slash, a backslash or ".." is rejected as a format error.
    for (const char* bad : {"1\n../a1 0\n", "1\nsub/a1 0\n", "1\nsub\\a1 0\n", "1\n.. 0\n"}) {
        EXPECT_THROW(BetaDemo::ParseArenaNames(bad), Qel::Engine::FormatError) << bad;
    }
    EXPECT_EQ(BetaDemo::IsCorridor("C1"), true);
    EXPECT_EQ(BetaDemo::IsCorridor("A1"), false);
    EXPECT_EQ(BetaDemo::IsCorridor(""), false);
}

TEST(BetaDemo, PlacementRecordsByKeyword) {
    const std::vector<std::string> arenas = {"A1", "C1", "B2"};
    struct Case {
        const char* Line;
        std::optional<Dti::Record> Record;
    };
    // Keywords are matched in any case, and names are upper-cased. ASHOW's id is the index of its
    // name in the arena list (B2 is 2), or -1 when it is absent, and its four numbers give x and y
    // of the position and of the box end. ALIEN truncates its first number to the id and skips the
    // second. CONNECT's six numbers alternate between position and box end. MSWAP ignores anything
    // after it.
    const std::vector<Case> cases = {
        {"ashow b2 1 2 3 4", Rec(1, 2, {1, 2, 0}, {3, 4, 0}, "B2")},
        {"ASHOW nowhere 1 2 3 4", Rec(1, -1, {1, 2, 0}, {3, 4, 0}, "NOWHERE")},
        {"alien Guard 7.9 99 1 2 3", Rec(2, 7, {1, 2, 3}, {}, "GUARD")},
        {"PICKUP ammo 1 2 3", Rec(4, -1, {1, 2, 3}, {}, "AMMO")},
        {"HIDEPT 7 1 2 3 ; a hiding place", Rec(5, 7, {1, 2, 3}, {}, "")},
        {"connect 2 1 10 2 20 3 30", Rec(6, 2, {1, 2, 3}, {10, 20, 30}, "")},
        {"MSWAP", Rec(103, -1, {}, {}, "")},
        {"mswap anything 1", Rec(103, -1, {}, {}, "")},
        {"LIGHT a 1 2", std::nullopt},
        {"start", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const auto records = BetaDemo::ParseRecords(c.Line, arenas);
        if (!c.Record) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], *c.Record);
    }
    // Several lines give one record each, and empty lines give none.
    EXPECT_EQ(BetaDemo::ParseRecords("pickup a 1 2 3\n\nhidept 1 0 0 0\n", arenas).size(), 2u);
    // A keyword with too few numbers throws out_of_range.
    for (const char* bad : {"ASHOW a1 1 2 3", "ALIEN x 1 2 3 4", "PICKUP", "HIDEPT 1 2 3", "CONNECT 1 2 3 4 5 6"}) {
        EXPECT_THROW(BetaDemo::ParseRecords(bad, arenas), std::out_of_range) << bad;
    }
}

TEST(BetaDemo, TeleportsKeepLinesWithANameAndAPoint) {
    // Only lines with a name and at least three numbers are kept. Extra tokens are ignored, and
    // repeated names are kept in order.
    const auto places = BetaDemo::ParseTeleports("start 1 2 3\nshort 1 2\nTower -1 0.5 9 extra ; c\nstart 4 5 6\n");
    EXPECT_EQ(places, (std::vector<BetaDemo::Teleport>{
                          {"START", {1, 2, 3}}, {"TOWER", {-1, 0.5f, 9}}, {"START", {4, 5, 6}}}));
}

TEST(BetaDemo, RemapTakesTheNearestColourAndTheLowestIndexOnATie) {
    std::vector<std::array<std::uint8_t, 3>> fromColours(256, {200, 200, 200});
    fromColours[1] = {10, 20, 30};
    fromColours[2] = {100, 0, 0};
    fromColours[3] = {0, 0, 0};
    std::vector<std::array<std::uint8_t, 3>> toColours(256, {255, 255, 255});
    toColours[5] = {10, 20, 30}; // exact for 1, also at 9
    toColours[9] = {10, 20, 30};
    toColours[7] = {90, 0, 0};  // nearest to 2
    toColours[8] = {120, 0, 0};
    const Palette from = Palette::FromRgb(T::RgbFile(fromColours));
    const Palette to = Palette::FromRgb(T::RgbFile(toColours));
    // Colour 0 of a palette is black: the black of 3 finds colour 0 of the target first.
    EXPECT_EQ(BetaDemo::Remap({1, 2, 3, 1, 0}, from, to), (std::vector<std::uint8_t>{5, 7, 0, 5, 0}));
    // Remapped onto itself, a palette sends equal colours to the first of them.
    EXPECT_EQ(BetaDemo::Remap({9, 5, 8, 200}, to, to), (std::vector<std::uint8_t>{5, 5, 8, 1}));
}

TEST(BetaDemo, MakeOpaqueFillsIndexZeroOfPlainTexturesOnly) {
    TextureArchive table;
    const auto add = [&](std::string name, int frames) {
        auto t = std::make_shared<Texture>();
        t->Name = name;
        t->Width = 2;
        t->Height = 1;
        t->Frames = frames;
        t->Pixels.assign(static_cast<std::size_t>(2 * frames), 0);
        t->Pixels[1] = 3;
        table.Textures.set(name, t);
    };
    add("BOLT", 1);
    add("BULLET", 1);
    add("WALL", 1);
    add("BOLTS", 1);
    add("ANIM", 2);
    // Single-frame textures have colour index 0 replaced by 16, except those named exactly BOLT or
    // BULLET. BOLTS is still filled, and a two-frame texture is left alone.
    BetaDemo::MakeOpaque(table);
    const auto pixels = [&](const std::string& name) { return table.Textures.at(name)->Pixels; };
    EXPECT_EQ(pixels("BOLT"), (std::vector<std::uint8_t>{0, 3}));
    EXPECT_EQ(pixels("BULLET"), (std::vector<std::uint8_t>{0, 3}));
    EXPECT_EQ(pixels("WALL"), (std::vector<std::uint8_t>{16, 3}));
    EXPECT_EQ(pixels("BOLTS"), (std::vector<std::uint8_t>{16, 3}));
    EXPECT_EQ(pixels("ANIM"), (std::vector<std::uint8_t>{0, 3, 0, 0}));
}

TEST(BetaDemo, CheckNodesCountsNodesThatDoNotHoldTheirTriangles) {
    Arena arena = T::SmallWorld();
    EXPECT_EQ(BetaDemo::CheckNodes(arena), 0);
    // A vertex up to 0.1 off its node's plane is tolerated, while 0.2 makes that node fail.
    arena.Vertices[4].X = 10.05f; // within 0.1 of the wall's plane
    EXPECT_EQ(BetaDemo::CheckNodes(arena), 0);
    arena.Vertices[4].X = 10.2f;
    EXPECT_EQ(BetaDemo::CheckNodes(arena), 1);
    arena.Vertices[0].Z = 1; // the floor's first triangle, and nothing of the wall
    EXPECT_EQ(BetaDemo::CheckNodes(arena), 2);

    Arena links = T::SmallWorld();
    // Each of these pairs of link changes makes both altered nodes fail.
    links.Nodes[0].Positive = 2;
    links.Nodes[1].BackCount = 3;
    EXPECT_EQ(BetaDemo::CheckNodes(links), 2);
    links.Nodes[0].Positive = -2;
    links.Nodes[1].BackCount = 0;
    links.Nodes[1].FrontFirst = -1;
    EXPECT_EQ(BetaDemo::CheckNodes(links), 2);
    // With a front count of zero, a start of 2 is accepted, and Positive 1 is accepted as well.
    links.Nodes[1].FrontFirst = 2;
    links.Nodes[1].FrontCount = 0;
    links.Nodes[0].Positive = 1;
    EXPECT_EQ(BetaDemo::CheckNodes(links), 0);
}

TEST(BetaDemo, LoadingScreenPicksThePictureByTheLevelsPlace) {
    TempDir dir;
    T::WriteBetaDemo(dir, {});
    for (int k = 0; k < 4; ++k) dir.Write("demo/screen" + std::to_string(k) + ".lbb", std::string(1, char('a' + k)));
    const BetaDemo beta{S(dir.Path())};
    // Level 1 shows screen1, level 3 screen2, level 6 screen3, and level 2 screen0.
    EXPECT_EQ(beta.LoadingScreen(1), TextBytes("b"));
    EXPECT_EQ(beta.LoadingScreen(3), TextBytes("c"));
    EXPECT_EQ(beta.LoadingScreen(6), TextBytes("d"));
    EXPECT_EQ(beta.LoadingScreen(2), TextBytes("a"));
}

namespace {

// Level 1 of a miniature demo: arena A1 with every file, corridor C1, A2 without a world, A3
// with a world only.
T::BetaDemoFiles MiniatureDemo() {
    T::BetaLevelFiles level;
    level.Level = 1;
    // The start is arena 1 at (10,20,30) with angle 180. The four group lines meet the minimum the
    // settings need.
    level.Settings = "1 10 20 30 180 ; start\n2 3 4\n1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n";

    Arena world = T::SmallWorld();
    // Mixed-case material names are upper-cased when the world loads.
    world.MaterialNames = {"floor", "Wall", "SKYFLAT"};
    T::BetaArenaFiles a1;
    a1.Name = "a1";
    a1.World = world;
    a1.Hot = "PICKUP ammo 1 2 3\nashow c1 0 0 5 5\nconnect 4 0 1 0 1 0 1\n";
    std::vector<std::uint8_t> lbp(768);
    // Each byte holds its own index modulo 256, so the bytes kept as the arena's colours can be
    // read off from their values.
    for (std::size_t i = 0; i < lbp.size(); ++i) lbp[i] = static_cast<std::uint8_t>(i);
    a1.Lbp = lbp;
    a1.Table = std::vector<T::TextureTableEntry>{{"floor", 0, 0, T::PlainImage(2, 1, {0, 5})},
                                                 {"bolt", 0, 0, T::PlainImage(2, 1, {0, 6})}};
    // A1's block in the arena list skips two lines after its name.
    a1.SkippedLines = 2;
    T::BetaArenaFiles c1;
    c1.Name = "c1";
    c1.World = T::SmallWorld();
    c1.Table = std::vector<T::TextureTableEntry>{{"x", 0, 0, T::PlainImage(1, 1, {0})}};
    c1.Lbp = std::vector<std::uint8_t>(768, 9);
    T::BetaArenaFiles a2;
    a2.Name = "a2";
    // A2 has placements but no world, so it gets records and no arena.
    a2.Hot = "hidept 3 1 1 1\n";
    T::BetaArenaFiles a3;
    a3.Name = "A3";
    a3.World = T::SmallWorld();
    a3.Lbp = std::vector<std::uint8_t>(767, 1); // too short to be used
    level.Arenas = {a1, c1, a2, a3};

    std::vector<std::array<std::uint8_t, 3>> colours(256, {0, 0, 0});
    colours[1] = {255, 0, 0};
    level.PaletteRgb = T::RgbFile(colours);
    level.Sky = std::vector<std::uint8_t>{1, 2, 3};
    // Sl_Big is a level texture that also has an extra sprite file of the same name.
    level.Textures = {{"wall", 0, 0, T::PlainImage(2, 1, {0, 1})}, {"Sl_Big", 0, 0, T::PlainImage(1, 1, {0})}};
    // The last two numbers of each sound reach the loaded sound, and 300 is read back as Volume
    // below.
    level.SSounds = {{"step", 1, 100, T::TinyWav()}};
    level.OSounds = {{"Door", 0, 200, T::TinyWav()}};

    Qel::Tests::ScriptAssembler code(512);
    auto path = code.NewLabel();
    const int entry = code.Position();
    code.Op(2).Data32(path).Op(9);
    code.Bind(path);
    // The path's two points make the converted copy's point 1 sit at (2,2,2).
    for (std::uint8_t b : T::BetaPathBytes({{1, 1, 1}, {2, 2, 2}})) code.U8(b);
    T::BetaCmiSpec cmi;
    cmi.First = {{"a1$guard_1", entry}};
    cmi.Arenas = {{"a1", std::pair<std::string, std::string>{"tune1", "drip"}}};
    level.Cmi = T::BetaCmiFile(cmi, code.Finish());

    T::BetaDemoFiles demo;
    demo.Levels = {level};
    // "step" also appears in the level's own sounds, and each set stays separate.
    demo.CommonSounds = {{"Shot", 0, 300, T::TinyWav()}, {"step", 0, 1, T::TinyWav()}};
    demo.Teleports = "a1 1 2 3\nc1 4 5 6\n";
    const T::SpriteFrame frame{2, 1, 0, 0, {1, 2}};
    // TRAIL stacks two one-pixel frames, SB_SMA is an empty file, and K_RUN has three sprite
    // frames.
    demo.Extra = {{"TRAVERSE/LEVEL1/TEXTURES/TRAIL.LBA", T::StackedImage(1, 1, {{0}, {4}})},
                  {"TRAVERSE/SPRITES/SLIME/SL_BIG.LBA", T::StackedImage(1, 1, {{7}})},
                  {"TRAVERSE/SPRITES/SLIME/SB_SMA.LBA", {}},
                  {"TRAVERSE/SPRITES/K_RUN.ABB", T::SpriteAnimationEntry({frame, frame, frame})},
                  {"TRAVERSE/SPRITES/HUD/SC_STAT.LBB", T::PlainImage(1, 2, {5, 6})}};
    return demo;
}

} // namespace

TEST(BetaDemo, MiniatureDemoLoadsIntoTheGameForms) {
    TempDir dir;
    T::WriteBetaDemo(dir, MiniatureDemo());
    const BetaDemo beta{S(dir.Path())};
    ASSERT_TRUE(BetaDemo::IsBetaFolder(beta.Root));
    EXPECT_EQ(beta.ArenaNames(1), (std::vector<std::string>{"A1", "C1", "A2", "A3"}));

    const Dti dti = beta.LoadDti(1);
    EXPECT_EQ(dti.StartArena, 1u);
    EXPECT_EQ(dti.StartPosition, Vector3(10, 20, 30));
    EXPECT_EQ(dti.StartAngle, 180.0f);
    // Colour 1's red byte sits at 1 * 4 = 4, and its alpha at 7 is 255.
    EXPECT_EQ(dti.Palette.Rgba[4], 255);
    EXPECT_EQ(dti.Palette.Rgba[7], 255);
    EXPECT_EQ(dti.WrapWidth, 1800u);
    ASSERT_EQ(dti.Sky, dti.MirrorSky);
    EXPECT_EQ(dti.Sky->Name, "SKY");
    // The three sky bytes are copied to the start of a 1804 by 360 image, and every other pixel is
    // 0.
    EXPECT_EQ(dti.Sky->Width, 1804);
    EXPECT_EQ(dti.Sky->Height, 360);
    ASSERT_EQ(dti.Sky->Pixels.size(), 1804u * 360u);
    EXPECT_EQ(dti.Sky->Pixels[2], 3);
    EXPECT_EQ(dti.Sky->Pixels[3], 0);
    ASSERT_EQ(dti.Arenas.size(), 4u);
    EXPECT_EQ(dti.Arenas[0].Name, "A1");
    EXPECT_EQ(dti.Arenas[0].Pitch, 4.0f);
    // ASHOW c1 gets id 1 because C1 is second in the arena list. The CONNECT line interleaves
    // (0,0,0) and (1,1,1).
    EXPECT_EQ(dti.Arenas[0].Records,
              (std::vector<Dti::Record>{Rec(4, -1, {1, 2, 3}, {}, "AMMO"), Rec(1, 1, {0, 0, 0}, {5, 5, 0}, "C1"),
                                        Rec(6, 4, {0, 0, 0}, {1, 1, 1}, "")}));
    EXPECT_TRUE(dti.Arenas[1].Records.empty());
    EXPECT_EQ(dti.Arenas[2].Records, (std::vector<Dti::Record>{Rec(5, 3, {1, 1, 1}, {}, "")}));

    Mto mto = beta.LoadMto(1);
    // Only arenas with a world load here: C1 is a corridor and A2 has none.
    EXPECT_EQ(mto.ArenaNames(), (std::vector<std::string>{"A1", "A3"}));
    const auto a1 = mto.GetArena("A1");
    EXPECT_EQ(a1->HiddenMask, 2u);
    EXPECT_EQ(a1->MaterialNames, (std::vector<std::string>{"FLOOR", "WALL", "SKYFLAT"}));
    EXPECT_EQ(a1->Nodes, T::SmallWorld().Nodes);
    ASSERT_EQ(a1->Colours.size(), 336u);
    // The kept colours are 336 bytes starting at 192, so the last is 527 modulo 256, which is 15.
    EXPECT_EQ(a1->Colours.front(), 192);
    EXPECT_EQ(a1->Colours.back(), static_cast<std::uint8_t>(527));
    // FLOOR's index 0 became 16 while BOLT kept its 0, so MakeOpaque has been applied.
    EXPECT_EQ(a1->Textures.Textures.at("FLOOR")->Pixels, (std::vector<std::uint8_t>{16, 5}));
    EXPECT_EQ(a1->Textures.Textures.at("BOLT")->Pixels, (std::vector<std::uint8_t>{0, 6}));
    const auto a3 = mto.GetArena("A3");
    // A3's 767-byte colour file is one short of 768, so it gives no colours and no textures.
    EXPECT_TRUE(a3->Colours.empty());
    EXPECT_TRUE(a3->Textures.Textures.empty());
    EXPECT_EQ(BetaDemo::CheckNodes(*a1), 0);

    const auto corridors = beta.LoadCorridors(1);
    ASSERT_EQ(corridors.size(), 1u);
    EXPECT_EQ(corridors[0]->Name, "C1");
    EXPECT_EQ(corridors[0]->HiddenMask, 2u);
    // A corridor loads without colours or textures even though C1 has both files.
    EXPECT_TRUE(corridors[0]->Colours.empty());
    EXPECT_TRUE(corridors[0]->Textures.Textures.empty());
    EXPECT_EQ(beta.LoadWorld(1, "A2"), nullptr);
    EXPECT_THROW(beta.LoadWorld(1, "../A1"), Qel::Engine::FormatError);

    const TextureArchive textures = beta.LoadTextures(1);
    EXPECT_EQ(textures.Textures.at("WALL")->Pixels, (std::vector<std::uint8_t>{16, 1}));
    // A later file with the same name does not replace a texture that is already there.
    EXPECT_EQ(textures.Textures.at("SL_BIG")->Frames, 1); // the level's own wins over the extra file
    const auto trail = textures.Textures.at("TRAIL");
    EXPECT_EQ(trail->Frames, 2);
    // Stacked frames are joined into one texture of two frames.
    EXPECT_EQ(trail->Pixels, (std::vector<std::uint8_t>{0, 4}));
    EXPECT_FALSE(textures.Textures.contains("SB_SMA")); // an empty file
    EXPECT_FALSE(textures.Textures.contains("SL_MED")); // no file

    const std::vector<Sni> sounds = beta.LoadSounds(1);
    // Common sounds come first, then the level's two sound files in the order given.
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].Entries.at(0).first, "SHOT");
    EXPECT_EQ(sounds[0].Entries.at(0).second.Volume, 300);
    EXPECT_EQ(sounds[1].Entries.at(0).first, "STEP");
    EXPECT_EQ(sounds[2].Entries.at(0).first, "DOOR");
    EXPECT_TRUE(sounds[2].IsSound(sounds[2].Entries.at(0).second));

    Cmi cmi = beta.LoadCmi(1);
    EXPECT_TRUE(cmi.Beta);
    EXPECT_EQ(cmi.ArenaMusic.at("A1"), "TUNE1");
    EXPECT_EQ(cmi.ArenaAmbience.at("A1"), "DRIP");
    ASSERT_EQ(cmi.EntryPoints.size(), 1u);
    ScriptDecoder decoder = ScriptDecoder::For(cmi);
    const Instruction* follow = decoder.Decode(cmi.EntryPoints[0]);
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->Opcode, 302);
    // The converted copy's offset plus 4 for the count, 40 for point 0 and 4 for point 1's index
    // reaches point 1's x, which is 2.
    EXPECT_EQ(Bin::F32(*cmi.Data, follow->Operands.at(0).As<std::int32_t>() + 8 + 40), 2.0f);

    EXPECT_EQ(beta.LoadTeleports(),
              (std::vector<BetaDemo::Teleport>{{"A1", {1, 2, 3}}, {"C1", {4, 5, 6}}}));
}

TEST(BetaDemo, AddSpritesReplacesEntriesAndTheirCachedDecodes) {
    TempDir dir;
    T::WriteBetaDemo(dir, MiniatureDemo());
    const BetaDemo beta{S(dir.Path())};
    const T::SpriteFrame frame{1, 1, 0, 0, {9}};
    Bni archive(T::WriteArchive({{"K_RUN", T::SpriteAnimationEntry({frame})}, {"K_STILL", T::SpriteAnimationEntry({frame})}}, 12));
    EXPECT_EQ(archive.GetAnimation("K_RUN")->FrameCount, 1);
    const auto still = archive.GetAnimation("K_STILL");

    beta.AddSprites(archive);
    // A loose K_RUN file replaces the archive entry, and the cached decode is dropped with it, so
    // three frames appear.
    EXPECT_EQ(archive.GetAnimation("K_RUN")->FrameCount, 3);
    EXPECT_EQ(archive.GetAnimation("K_STILL"), still); // no loose file: untouched
    // A loose HUD image is added even though the archive had no such entry.
    EXPECT_EQ(archive.GetImage("SC_STAT")->Pixels, (std::vector<std::uint8_t>{5, 6}));
    EXPECT_FALSE(archive.Index.Entries.contains("SC_BSTAT"));
}

TEST(BetaDemo, Level3SkyIsStoredInLevel1Colours) {
    // Level 1's colour 1 is red, level 3's red sits at 7; the sky pixel 1 of level 3 means red.
    std::vector<std::array<std::uint8_t, 3>> one(256, {50, 50, 50}), three(256, {50, 50, 50});
    one[1] = {255, 0, 0};
    three[7] = {250, 0, 0};
    T::BetaDemoFiles demo;
    for (int n : {1, 3, 6}) {
        T::BetaLevelFiles level;
        level.Level = n;
        level.PaletteRgb = T::RgbFile(n == 1 ? one : three);
        level.Sky = std::vector<std::uint8_t>{1, 1, 7};
        demo.Levels.push_back(level);
    }
    TempDir dir;
    T::WriteBetaDemo(dir, demo);
    const BetaDemo beta{S(dir.Path())};
    const auto start = [&](int n) {
        const Dti dti = beta.LoadDti(n);
        return std::vector<std::uint8_t>(dti.Sky->Pixels.begin(), dti.Sky->Pixels.begin() + 4);
    };
    // Level 1 keeps its own sky bytes.
    EXPECT_EQ(start(1), (std::vector<std::uint8_t>{1, 1, 7, 0}));
    // 7 of level 1's colours is grey, whose first match in level 3 is 1; index 0 stays 0.
    EXPECT_EQ(start(3), (std::vector<std::uint8_t>{7, 7, 1, 0}));
    // Level 6 has the same palette as level 3 but keeps its pixels, so only level 3's sky is
    // remapped.
    EXPECT_EQ(start(6), (std::vector<std::uint8_t>{1, 1, 7, 0}));
}

TEST(BetaDemo, MissingFilesReadAsEmpty) {
    T::BetaLevelFiles level;
    level.Level = 6;
    T::BetaArenaFiles bare;
    bare.Name = "b1";
    level.Arenas = {bare};
    T::BetaDemoFiles demo;
    demo.Levels = {level};
    TempDir dir;
    T::WriteBetaDemo(dir, demo);
    const BetaDemo beta{S(dir.Path())};

    EXPECT_TRUE(beta.Read("TRAVERSE/NOTHING.TXT").empty());
    // A folder with the path's name also reads as empty.
    EXPECT_TRUE(beta.Read("TRAVERSE").empty()); // a folder
    const Dti dti = beta.LoadDti(6);
    ASSERT_EQ(dti.Arenas.size(), 1u);
    EXPECT_TRUE(dti.Arenas[0].Records.empty());
    // With no sky file, the sky still has its full size, and every pixel is 0.
    EXPECT_TRUE(std::all_of(dti.Sky->Pixels.begin(), dti.Sky->Pixels.end(), [](std::uint8_t p) { return p == 0; }));
    EXPECT_TRUE(beta.LoadMto(6).ArenaNames().empty());
    EXPECT_TRUE(beta.LoadCorridors(6).empty());
    EXPECT_TRUE(beta.LoadSounds(6).empty());
    EXPECT_TRUE(beta.LoadTeleports().empty());
    EXPECT_TRUE(beta.LoadingScreen(6).empty());
    Bni archive(T::WriteArchive({}, 12));
    beta.AddSprites(archive);
    // With no loose sprite files, nothing is added to an empty archive.
    EXPECT_TRUE(archive.Index.Entries.empty());

    // What a level cannot do without fails its load; the level program names its file, as
    // missing or with the reader's error behind its path.
    const std::string program = CaseInsensitivePath::Resolve(beta.Root, "TRAVERSE/LEVEL6/LEVEL6.CMI");
    EXPECT_EQ(T::MessageOf<Qel::Engine::IoError>([&] { beta.LoadCmi(6); }), program + ": no such file");
    std::ofstream(program, std::ios::binary) << "cut";
    // A three-byte file reaches the reader, and its out_of_range message is prefixed with the
    // program's path.
    EXPECT_EQ(T::MessageOf<std::out_of_range>([&] { beta.LoadCmi(6); }).rfind(program + ": Read of ", 0), 0u);
    // Level 3 was never written, so its settings and textures cannot be built.
    EXPECT_THROW(beta.LoadDti(3), std::out_of_range);
    EXPECT_THROW(beta.LoadTextures(3), std::out_of_range);
}
