/*
 * Tests the mod asset export from three sides: writing one texture as PNG files, writing a level's
 * models as GLB files, and the whole `--export-assets=` command-line run over a synthetic
 * six-level campaign. The helpers build indexed textures, a grey palette, sorted recursive file
 * listings and decoded PNG bytes, which the tests compare against TextureExport::Frame. Campaign
 * holds the synthetic game, its data and a temporary target. It runs Program::Main with
 * surroundings that find only that data, so every run depends only on the fixture. The
 * command-line tests check the written tree, the running-total lines on standard output, and the
 * single stderr line with exit code 1 on errors.
 */
#include "game/tools/mods/AssetExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Format.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Glb.h"
#include "formats/Png.h"
#include "game/flow/Program.h"
#include "game/play/hud/BomberOverlay.h"
#include "game/play/hud/HudView.h"
#include "game/play/hud/SniperOverlay.h"
#include "game/tools/hd/TextureExport.h"
#include "game/tools/mods/CanvasExport.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/game/flow/GameRun.h"

using namespace Qel;
using Game::HdTextures::TextureExport;
using Game::Mods::AssetExport;
namespace fs = std::filesystem;

namespace {

using Named = std::vector<std::pair<std::string, std::shared_ptr<const Formats::Texture>>>;

// Splits captured output into lines. getline drops each newline, so "a\nb\n" gives {"a", "b"} with
// no empty last entry.
std::vector<std::string> AssetExportLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A texture of w x h with `frames` frames; frame f holds index 10 + f and, in its first pixel, 0.
Formats::Texture AssetExportFrames(int w, int h, int frames) {
    Formats::Texture t;
    t.Width = w, t.Height = h, t.Frames = frames;
    // Frames sit one after another in Pixels. For example, 4x2 with 4 frames gives 32 bytes, and
    // frame 2 spans bytes 16..23: byte 16 stays 0 and bytes 17..23 hold 12.
    const auto frameSize = static_cast<std::size_t>(w * h);
    t.Pixels.assign(frameSize * static_cast<std::size_t>(frames), 0);
    for (int f = 0; f < frames; ++f) {
        const auto frame = t.Pixels.begin() + static_cast<std::ptrdiff_t>(frameSize * static_cast<std::size_t>(f));
        // Starting at frame + 1 keeps each frame's first pixel at index 0, which the WALL test
        // reads back as the transparent pixel.
        std::fill(frame + 1, frame + static_cast<std::ptrdiff_t>(frameSize), static_cast<std::uint8_t>(10 + f));
    }
    return t;
}

// Entry i is (i, i, i), so each index maps to its own grey level. That makes decoded colours easy
// to tell apart.
Formats::Palette Grey() {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), 3, static_cast<std::uint8_t>(i));
    return Formats::Palette::FromRgb(rgb);
}

// Only the RGBA bytes are kept, so the result compares directly with TextureExport::Frame.
std::vector<std::uint8_t> AssetExportDecoded(const fs::path& png) {
    return Formats::Png::Decode(Engine::ReadAllBytes(png)).Rgba;
}

// Lists files and folders alike, relative to the folder with forward slashes. Sorting removes any
// dependence on directory order. recursive_directory_iterator throws if the folder does not exist.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// The synthetic game with all six campaign levels, and the command line run on it.
struct Campaign {
    // Data is built from Game's root, so Game must stay declared before Data: members initialise
    // in declaration order.
    Tests::SyntheticGame Game{Tests::SyntheticGameSize::Campaign()};
    Formats::QelData Data{Game.Root().string()};
    Tests::TempDir Target;

    fs::path Out() const { return Target.Path() / "out"; }
    fs::path Path(const std::string& relative) const { return Game.Root() / relative; }

    Game::Flow::Program::Surroundings Surroundings() const {
        Game::Flow::Program::Surroundings s;
        // No environment variables and no beta data are seen, and the data is always this
        // campaign's. The FindData lambda captures this, so the Surroundings must not outlive the
        // Campaign.
        s.Environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
        s.FindData = [this]() -> std::optional<Formats::QelData> { return Data; };
        s.FindBeta = [](const Formats::QelData&) { return false; };
        return s;
    }
    // The exit code of "--export-assets=" + folder.
    int Export(const fs::path& folder) const {
        // The tests expect 0 from a finished export and 1 when an exception ends it.
        return Game::Flow::Program::Main<Game::Flow::Game>({"--export-assets=" + folder.string()},
                                                           Surroundings());
    }

    // Resolves the path case-insensitively under the data root and parses the archive afresh on
    // each call.
    Formats::Bni Sprites() const {
        return Formats::Bni(
            Engine::ReadAllBytes(Formats::CaseInsensitivePath::Resolve(Data.Root, "TRAVERSE/TRAVSPRT.BNI")));
    }
};

// The files a texture of that name is written as.
std::vector<std::string> FilesOf(const std::string& name, const Formats::Texture& texture) {
    // Follows the naming rule the first test checks: a single frame becomes NAME.png, and n frames
    // become NAME_0.png .. NAME_{n-1}.png. For example, WATER with 4 frames gives WATER_0 to
    // WATER_3.
    if (texture.Frames == 1) return {name + ".png"};
    std::vector<std::string> files;
    for (int i = 0; i < texture.Frames; ++i)
        files.push_back(name + "_" + std::to_string(i) + ".png");
    return files;
}

// The level's canvas images by name, the first of each name, as the export finds them.
Named LevelImages(Formats::Bni& sprites) {
    // Concatenates the HUD, sniper and bomber lists in that order, then keeps the first entry of
    // each name and drops entries with no texture. The result is the list of distinct images that
    // every level folder should hold.
    Named all = Game::Hud::HudView::Images(sprites);
    for (const Named& more :
         {Game::Hud::SniperOverlay::Images(sprites), Game::Hud::BomberOverlay::Images(sprites)})
        all.insert(all.end(), more.begin(), more.end());
    Named first;
    for (const auto& image : all)
        if (image.second &&
            std::none_of(first.begin(), first.end(), [&](const auto& f) { return f.first == image.first; }))
            first.push_back(image);
    return first;
}

} // namespace

// ---- Textures -------------------------------------------------------------------------------

TEST(AssetExport, WriteTextureWritesOnePngPerFrame) {
    const Tests::TempDir dir;
    const Formats::Palette palette = Grey();
    // The folder does not exist yet, so WriteTexture has to create both nested levels.
    const fs::path folder = dir.Path() / "textures" / "LEVEL3";
    const Formats::Texture water = AssetExportFrames(4, 2, 4), wall = AssetExportFrames(3, 5, 1);
    EXPECT_TRUE(AssetExport::WriteTexture(folder, "WATER", water, palette));
    EXPECT_TRUE(AssetExport::WriteTexture(folder, "WALL", wall, palette));
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"WALL.png", "WATER_0.png", "WATER_1.png",
                                                         "WATER_2.png", "WATER_3.png"}));
    // Each frame file holds exactly that frame's pixels under the palette.
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(AssetExportDecoded(folder / ("WATER_" + std::to_string(f) + ".png")),
                  TextureExport::Frame(water, palette, f));
    const Formats::Png::Image image = Formats::Png::Decode(Engine::ReadAllBytes(folder / "WALL.png"));
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.Height, 5);
    // Pixel 0 has index 0, and its alpha byte (offset 3) is 0. Pixel 1 has index 10, and its alpha
    // byte (offset 7) is opaque.
    EXPECT_EQ(image.Rgba[3], 0) << "index 0 is transparent";
    EXPECT_EQ(image.Rgba[7], 255);

    // An existing file of the same name is overwritten; others stay.
    dir.Write("textures/LEVEL3/OTHER.png", "x");
    // Rewriting WALL under an empty palette must give that palette's colours. This proves the old
    // file was replaced, not kept.
    EXPECT_TRUE(AssetExport::WriteTexture(folder, "WALL", AssetExportFrames(3, 5, 1), Formats::Palette{}));
    EXPECT_EQ(AssetExportDecoded(folder / "WALL.png"), TextureExport::Frame(wall, Formats::Palette{}, 0));
    EXPECT_TRUE(fs::exists(folder / "OTHER.png"));
}

TEST(AssetExport, ANameThatCannotBeAFileNameIsSkippedWithOneLine) {
    const Tests::TempDir dir;
    const fs::path folder = dir.Path() / "a" / "b";
    const Formats::Texture texture = AssetExportFrames(2, 2, 1);
    // Covers empty and dot names, path separators of both kinds, a drive-style colon, control
    // bytes (including DEL and an embedded NUL built with an explicit length) and a tab.
    const std::vector<std::string> unsafe{"",      ".",
                                          "..",    "../UP",
                                          "A/B",   "A\\B",
                                          "C:X",   std::string("A\x01", 2),
                                          "A\x7F", std::string("\0", 1),
                                          "TAB\t"};
    for (const std::string& name : unsafe) {
        Tests::CaptureStreams streams;
        EXPECT_FALSE(AssetExport::WriteTexture(folder, name, texture, Grey())) << name;
        const std::vector<std::string> lines = AssetExportLines(streams.Out());
        ASSERT_EQ(lines.size(), 1u) << name;
        // rfind at position 0 is a starts-with test.
        EXPECT_EQ(lines[0].rfind("Not exported: \"", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("cannot be a file name"), std::string::npos) << lines[0];
    }
    // Every rejected name is turned away before anything touches the disk, so not even the folder
    // a/b is created.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{}) << "nothing written, no folder made";

    Tests::CaptureStreams streams;
    EXPECT_FALSE(AssetExport::WriteTexture(folder, std::string("A\x01", 2), texture, Grey()));
    // Control bytes are printed escaped in the message, not raw.
    EXPECT_EQ(streams.Out(), "Not exported: \"A\\x01\" cannot be a file name\n");

    // Every other name is written as it stands, as a mod finds its image by it.
    for (const char* name : {"A B", "a.b", "..A", "$~#", "\xC3\x84X", "a.png"})
        EXPECT_TRUE(AssetExport::WriteTexture(folder, name, texture, Grey())) << name;
    // std::string compares bytes as unsigned, so '$' < '.' < 'A' < 'a' and the non-ASCII name
    // sorts last.
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"$~#.png", "..A.png", "A B.png", "a.b.png",
                                                         "a.png.png", "\xC3\x84X.png"}));
}

// ---- Models ---------------------------------------------------------------------------------

TEST(AssetExport, WriteModelsWritesEachNameOnceTheLevelProgramsFirst) {
    const Campaign game;
    const Tests::TempDir out;
    Game::Level::LevelData level(game.Data, 4);
    Formats::Cmi cmi(Engine::ReadAllBytes(game.Path("TRAVERSE/LEVEL4/LEVEL4.CMI")));
    // WriteModels returns how many files it wrote: three distinct names for level 4.
    EXPECT_EQ(AssetExport::WriteModels(out.Path() / "models", level, cmi), 3);
    EXPECT_EQ(FilesIn(out.Path() / "models"), (std::vector<std::string>{"GUN.glb", "LAMP.glb", "RING.glb"}));

    // GUN from the level program, in WALL of the level's table under the level's palette (not
    // the arena's gun in its own texture).
    const Formats::Glb::Scene gun = Formats::Glb::Read(Engine::ReadAllBytes(out.Path() / "models/GUN.glb"));
    ASSERT_EQ(gun.Materials.size(), 1u);
    EXPECT_EQ(gun.Materials[0].Name, "WALL");
    ASSERT_TRUE(gun.Materials[0].Png);
    EXPECT_EQ(Formats::Png::Decode(*gun.Materials[0].Png).Rgba,
              TextureExport::Frame(**level.Textures.Textures.find("WALL"), level.Dti.Palette, 0));
    ASSERT_EQ(gun.Meshes.size(), 1u);
    EXPECT_EQ(gun.Meshes[0].Name, "GUN");
    EXPECT_EQ(gun.Meshes[0].Primitives.at(0).Positions.at(1), Engine::Vector3(2, 0, 0));

    // RING from the arena, in the level's WATER under the arena's palette.
    const Formats::Glb::Scene ring = Formats::Glb::Read(Engine::ReadAllBytes(out.Path() / "models/RING.glb"));
    ASSERT_EQ(ring.Materials.size(), 1u);
    ASSERT_TRUE(ring.Materials[0].Png);
    // The assert makes sure the two palettes differ, so the comparison below really tells them
    // apart.
    const Formats::Palette& arena = level.PaletteOf(*level.Arenas.at(0));
    ASSERT_NE(arena, level.Dti.Palette);
    EXPECT_EQ(Formats::Png::Decode(*ring.Materials[0].Png).Rgba,
              TextureExport::Frame(**level.Textures.Textures.find("WATER"), arena, 0));
}

// ---- The whole export through the command line ---------------------------------------------

TEST(AssetExport, TheCommandLineExportWritesTheTreeWithRunningTotals) {
    const Campaign game;
    Tests::CaptureStreams streams;
    // Streaming Err into the failure message shows the exception line if the run fails.
    ASSERT_EQ(game.Export(game.Out()), 0) << streams.Err();
    EXPECT_EQ(streams.Err(), "");
    const fs::path out = game.Out();

    // Level 3 (the main one): its textures, the player's frames; the small levels' own.
    for (const char* file :
         {"textures/LEVEL3/WALL.png", "textures/LEVEL3/F1_0.png", "textures/LEVEL3/F2_1.png",
          "textures/LEVEL3/LAVA_0.png", "textures/LEVEL3/LAVA_2.png", "textures/LEVEL3/K_STILL_0.png",
          "textures/LEVEL3/K_STILL_1.png", "models/LEVEL3/CRATE.glb", "models/LEVEL3/LAMP.glb"})
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
    // LAVA has several frames, so only numbered files exist for it.
    EXPECT_FALSE(fs::exists(out / "textures/LEVEL3/LAVA.png"));
    // Each small level gets exactly eight texture files: two K_STILL frames, its own texture, WALL
    // and four WATER frames. It also gets three models.
    for (int n = 4; n <= 8; ++n) {
        const std::string textures = "textures/LEVEL" + std::to_string(n) + "/";
        EXPECT_EQ(FilesIn(out / textures),
                  (std::vector<std::string>{"K_STILL_0.png", "K_STILL_1.png",
                                            Tests::SyntheticGame::OwnTexture(n) + ".png", "WALL.png",
                                            "WATER_0.png", "WATER_1.png", "WATER_2.png", "WATER_3.png"}));
        EXPECT_EQ(FilesIn(out / ("models/LEVEL" + std::to_string(n))),
                  (std::vector<std::string>{"GUN.glb", "LAMP.glb", "RING.glb"}));
    }

    // Every level's canvas images in its palette.
    Formats::Bni sprites = game.Sprites();
    const Named images = LevelImages(sprites);
    for (int n = 3; n <= 8; ++n) {
        Game::Level::LevelData level(game.Data, n);
        // Every distinct canvas image is written into every level folder, with numbered files for
        // images that have several frames.
        for (const auto& [name, texture] : images)
            for (const std::string& file : FilesOf(name, *texture))
                EXPECT_TRUE(fs::is_regular_file(out / ("images/LEVEL" + std::to_string(n)) / file))
                    << n << " " << file;
        // The level's copy of SC_STAT is coloured with that level's DTI palette.
        EXPECT_EQ(AssetExportDecoded(out / ("images/LEVEL" + std::to_string(n)) / "SC_STAT.png"),
                  TextureExport::Frame(*sprites.GetImage("SC_STAT"), level.Dti.Palette, 0));
    }

    // The images outside the levels; the fall's once, under FALLP1.
    for (const char* file :
         {"images/QELOPT.png", "images/LOAD_3.png", "images/LOAD_8.png", "images/SKULL.png",
          "images/PICKUPS_1.png", "images/FONTBIG.png", "images/FONTSML.png"})
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
    Formats::Bni fall(Tests::FallFiles::Bni());
    const Formats::Palette fallp1 =
        Game::Mods::CanvasExport::PaletteAt(*fall.Index.Data, fall.Index.Get("FALLP1").Offset);
    EXPECT_EQ(AssetExportDecoded(out / "images/SC_STAT.png"),
              TextureExport::Frame(*fall.GetImage("SC_STAT"), fallp1, 0));

    // A line per level with the running totals, then the summary.
    const auto i = static_cast<std::int64_t>(images.size());
    // One options picture, six loading pictures (LOAD_3..LOAD_8), the fall's HUD images once, and
    // the two fonts.
    const auto menus = static_cast<std::int64_t>(1 + 6 + Game::Hud::HudView::Images(fall).size() + 2);
    std::vector<std::string> expected;
    for (int n = 3; n <= 8; ++n)
        expected.push_back(Engine::Cat("LEVEL", n, ": ", 8 + 5 * (n - 3), " textures, ", i * (n - 2),
                                       " images, ", 2 + 3 * (n - 3), " models so far"));
    expected.push_back(
        Engine::Cat("Exported to ", out.string(), ": 33 textures, ", 6 * i + menus, " images, 17 models"));
    EXPECT_EQ(AssetExportLines(streams.Out()), expected);
}

TEST(AssetExport, AMissingLoadingPictureIsLeftOutAndTheExportGoesOn) {
    const Campaign game;
    // A missing loading picture only drops its own PNG. The exit code stays 0, and later pictures
    // and fonts are still written.
    fs::remove(game.Path("MISC/LOAD_5.LBB"));
    Tests::CaptureStreams streams;
    ASSERT_EQ(game.Export(game.Out()), 0) << streams.Err();
    EXPECT_FALSE(fs::exists(game.Out() / "images/LOAD_5.png"));
    EXPECT_TRUE(fs::exists(game.Out() / "images/LOAD_6.png"));
    EXPECT_TRUE(fs::exists(game.Out() / "images/FONTSML.png"));
}

TEST(AssetExport, AnUnsafeModelNameIsSkippedWithItsLine) {
    const Campaign game;
    Formats::Model model;
    model.Parts.push_back(Tests::MakePart("", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, -3}}));
    Tests::CmiSpec cmi;
    cmi.Models = {{"../UP", Tests::ModelBytes(model, false)}, {"OK", Tests::ModelBytes(model, false)}};
    // Replaces level 8's model file with two copies of one triangle model, one under a name that
    // would leave the folder.
    Engine::WriteFileAtomic(game.Path("TRAVERSE/LEVEL8/LEVEL8.CMI"), Tests::CmiFile(cmi).Bytes);

    Tests::CaptureStreams streams;
    ASSERT_EQ(game.Export(game.Out()), 0) << streams.Err();
    const std::vector<std::string> lines = AssetExportLines(streams.Out());
    // Exactly one skip line is printed for the bad name, and the export still succeeds.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Not exported: \"../UP\" cannot be a file name"), 1);
    EXPECT_EQ(FilesIn(game.Out() / "models/LEVEL8"),
              (std::vector<std::string>{"OK.glb", "RING.glb", "gun.glb"}));
    // Neither the models folder nor the target folder receives an escaped file.
    EXPECT_FALSE(fs::exists(game.Out() / "models/UP.glb"));
    EXPECT_FALSE(fs::exists(game.Target.Path() / "UP.glb"));
}

TEST(AssetExport, ErrorsEndTheExportWithOneLineAndCodeOne) {
    {
        // The target's path is taken by a regular file.
        const Campaign game;
        // A regular file at the output path makes the export fail before any level is written.
        game.Target.Write("out", "a file");
        Tests::CaptureStreams streams;
        EXPECT_EQ(game.Export(game.Out()), 1);
        const std::vector<std::string> lines = AssetExportLines(streams.Err());
        ASSERT_EQ(lines.size(), 1u) << streams.Err();
        EXPECT_EQ(lines[0].rfind("Unhandled exception: ", 0), 0u) << lines[0];
        // No summary line is printed once an error ends the run.
        EXPECT_EQ(streams.Out().find("Exported to"), std::string::npos);
    }
    {
        // A level that does not load: the levels before it stay written.
        const Campaign game;
        // Without LEVEL6's DTI the level cannot load, so the run stops there.
        fs::remove(game.Path("TRAVERSE/LEVEL6/LEVEL6.DTI"));
        Tests::CaptureStreams streams;
        EXPECT_EQ(game.Export(game.Out()), 1);
        const std::vector<std::string> lines = AssetExportLines(streams.Err());
        ASSERT_EQ(lines.size(), 1u) << streams.Err();
        EXPECT_EQ(lines[0].rfind("Unhandled exception: ", 0), 0u) << lines[0];
        const std::vector<std::string> progress = AssetExportLines(streams.Out());
        // Levels 3, 4 and 5 each printed their progress line before the failure.
        ASSERT_EQ(progress.size(), 3u) << streams.Out();
        EXPECT_EQ(progress[2].rfind("LEVEL5: ", 0), 0u);
        EXPECT_TRUE(fs::exists(game.Out() / "models/LEVEL5/GUN.glb"));
        // Nothing of the failing level is written, not even its folder.
        EXPECT_FALSE(fs::exists(game.Out() / "textures/LEVEL6"));
    }
}
