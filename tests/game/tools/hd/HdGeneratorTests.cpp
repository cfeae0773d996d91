/*
 * Tests HdGenerator, which turns game textures into enlarged PNG images in a mod folder. Sources
 * are collected per level and keyed by HdKey. Each frame is exported with a border into a work
 * folder and run through Real-ESRGAN, installed from a zip whose SHA-256 is given. The results are
 * saved under FileOf names and recorded in a manifest. A fake upscaler driven by QEL_FAKE_*
 * environment variables counts its starts, records its arguments, sleeps or scales wrongly. HdRun
 * wires a temporary user folder, a progress object and in-memory sources into RunWith; later tests
 * call Make alone, then Collect and Run over a synthetic game.
 */
#include "game/tools/hd/HdGenerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "engine/platform/Sha256.h"
#include "formats/Png.h"
#include "game/tools/hd/HdKey.h"
#include "game/tools/hd/TextureExport.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/ImageFiles.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/MessageOf.h"
#include "tests/fixtures/ProcessWatch.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/ZipFiles.h"

using namespace Qel::Game::HdTextures;
using Qel::Engine::Upscale::RealEsrgan;
using Qel::Formats::Palette;
using Qel::Formats::Png;
using Qel::Formats::Texture;
using Qel::Game::Mods::ModImages;
using Qel::Tests::MessageOf;
using Qel::Tests::ScopedEnv;
using Qel::Tests::TempDir;
namespace fs = std::filesystem;
using Kind = ModImages::Kind;
using Stage = HdProgress::Stage;

namespace {

// ---- Fixtures -----------------------------------------------------------------------------

// The upscaler's release archive with the fake upscaler as its program, in a file of its own,
// installed from a "file:" URL.
struct ToolArchive {
    TempDir Dir;
    std::vector<std::uint8_t> Zip;
    UpscalerSource Source;
    // The zip holds a single entry: the fake upscaler's bytes under the name Real-ESRGAN's program
    // has.
    ToolArchive() {
        Zip = Qel::Tests::ZipBytes({{"realesrgan-ncnn-vulkan", Qel::Engine::ReadAllBytes(QEL_FAKE_UPSCALER), false}});
        const fs::path file = Dir.Write("tool.zip", Zip.data(), Zip.size());
        // The source pairs a file URL with the hex SHA-256 of these exact zip bytes, so the digest
        // matches what is installed.
        Source = {"file://" + file.string(), Qel::Engine::Sha256::HexOf(Zip)};
    }
};

// The archive is built once and shared through a function-local static, so every run installs from
// the same file and digest; its temporary folder lives until the process ends.
const ToolArchive& HdGeneratorTool() {
    static const ToolArchive tool;
    return tool;
}

// Most runs use the General model at scale 2; every option set points at the shared tool archive.
HdOptions HdGeneratorOptions(std::vector<std::int32_t> levels, HdModel model = HdModel::General, std::int32_t scale = 2) {
    return {std::move(levels), model, scale, HdGeneratorTool().Source};
}

// Colour i is (i, 255 - i, 7i mod 256); colour 0 is black.
std::shared_ptr<const Palette> TestPalette() {
    static const auto palette = [] {
        std::vector<std::uint8_t> rgb;
        for (int i = 0; i < 256; ++i)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(7 * i)});
        // Each call returns the same shared palette, so every source made by Source() carries one
        // palette pointer.
        return std::make_shared<const Palette>(Palette::FromRgb(rgb));
    }();
    return palette;
}

// A texture of indices 1 + (seed + p) mod 200 over all its pixels p; with `hole` its first
// pixel is index 0.
std::shared_ptr<const Texture> MakeTexture(int w, int h, int frames, int seed, bool hole = false) {
    auto t = std::make_shared<Texture>();
    t->Width = w, t->Height = h, t->Frames = frames;
    // The pixel count is computed in std::size_t before multiplying, so large sizes do not
    // overflow int.
    t->Pixels.resize(static_cast<std::size_t>(w) * h * frames);
    // Indices stay in 1..200, so index 0 appears only through `hole`. Different seeds give
    // different pixels and so different keys: for seed 10, pixel 0 is index 11.
    for (std::size_t p = 0; p < t->Pixels.size(); ++p) t->Pixels[p] = static_cast<std::uint8_t>(1 + (seed + p) % 200);
    if (hole) t->Pixels[0] = 0;
    return t;
}

// The key is derived from the pixels and the palette, so two sources with the same texture content
// share a key whatever their names or levels.
HdSource Source(std::int32_t level, std::string name, std::shared_ptr<const Texture> texture,
                HdAlpha alpha = HdAlpha::Hard) {
    const auto palette = TestPalette();
    std::string key = HdKey::Of(*texture, *palette);
    return {level, std::move(name), std::move(key), std::move(texture), palette, alpha, Kind::Textures};
}

// Level 3's sources: a plain texture, a 64 x 32 texture of 3 frames, one with an index-0
// pixel and one whose name has a space.
std::vector<HdSource> Level3() {
    // The textures are static, so every call returns equal sources over the same texture objects;
    // the failure tests rebuild Level3() and compare keys and sources across calls.
    static const auto wall = MakeTexture(16, 8, 1, 10), lava = MakeTexture(64, 32, 3, 40),
                      grate = MakeTexture(8, 8, 1, 70, true), sky = MakeTexture(16, 16, 1, 90);
    return {Source(3, "WALL", wall), Source(3, "LAVA", lava), Source(3, "GRATE", grate), Source(3, "SKY 1", sky)};
}

// The name must be present, because the found iterator is dereferenced without a check.
const HdSource& HdGeneratorNamed(const std::vector<HdSource>& sources, const std::string& name) {
    return *std::find_if(sources.begin(), sources.end(), [&](const HdSource& s) { return s.Name == name; });
}

// Reads in binary mode so file contents compare byte for byte.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// StartCount counts these lines, one per upscaler start, so a missing starts file counts as 0
// starts.
std::vector<std::string> HdGeneratorLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Png::Image Decoded(const fs::path& path) {
    return Png::Decode(Qel::Engine::ReadAllBytes(path));
}

// The PNG colour type in the header: 2 for RGB, 6 for RGBA.
int ColourType(const fs::path& path) {
    // A PNG has an 8-byte signature, then IHDR's 4-byte length, 4-byte type, 4-byte width, 4-byte
    // height and 1-byte bit depth, so the colour type is at offset 25.
    return Qel::Engine::ReadAllBytes(path).at(25);
}

// The old folder of HD textures with a manifest: two images present, one missing, and one
// entry that points outside the folder at a file that exists.
void WriteOldFolder(const TempDir& user) {
    // Each entry line reads key, level, name, width, height, frames and file, matching
    // HdManifest::Entry. Only a.png and sub/b.png can be moved: gone.png does not exist, and the
    // ../ entry leads outside the folder.
    user.Write("textures-hd/manifest.txt", "format=1\nmodel=realesrgan-x4plus\nscale=2\n"
                                           "00000000000000a1 3 OLD_A 8 8 1 a.png\n"
                                           "00000000000000b2 0 MENU 4 4 1 sub/b.png\n"
                                           "00000000000000c3 3 GONE 8 8 1 gone.png\n"
                                           "00000000000000d4 3 EVIL 8 8 1 ../outside.png\n");
    user.Write("textures-hd/a.png", "image a");
    user.Write("textures-hd/sub/b.png", "image b");
    user.Write("outside.png", "not the mod's");
}

// Sends the standard output into the stream while it lives.
class Printing {
public:
    // Swaps std::cout's buffer for the stream's and keeps the old one for the destructor. Copying
    // is deleted so the old buffer is restored exactly once.
    explicit Printing(std::ostream& into) : old_(std::cout.rdbuf(into.rdbuf())) {}
    ~Printing() { std::cout.rdbuf(old_); }
    Printing(const Printing&) = delete;
    Printing& operator=(const Printing&) = delete;

private:
    std::streambuf* old_;
};

// A user folder, the sources each level gives, and the fake upscaler counting its starts.
struct HdRun {
    TempDir User;
    // Members initialise in declaration order, so User exists before Starts is built from its
    // path. The ScopedEnv then points the fake's start counter at that file for the run's
    // lifetime.
    fs::path Starts = User.Path() / "starts.txt";
    ScopedEnv CountStarts{"QEL_FAKE_STARTS", Starts.string()};
    HdProgress Progress;
    // Level 3 is preloaded. Tests add or replace other levels before calling Run.
    std::map<std::int32_t, std::vector<HdSource>> Levels{{3, Level3()}};
    std::function<void()> OnCollect; // runs when the run collects its sources
    std::stringstream Printed;       // what the runs printed

    // The collect callback is what RunWith calls to get sources. It runs OnCollect first, so a
    // test can act at that moment: advance the clock, request a stop or read the progress.
    std::string Run(const HdOptions& options, std::stop_token cancel = {},
                    const Qel::Engine::Clock& clock = Qel::Engine::Clock::System()) {
        const auto collect = [&] {
            if (OnCollect) OnCollect();
            std::vector<HdGenerator::LevelSources> levels;
            // operator[] yields an empty source list for a level that was never set.
            for (std::int32_t n : options.Levels) levels.push_back({n, Levels[n]});
            return levels;
        };
        // Standard output is captured only while RunWith runs, so the per-level size lines end up
        // in Printed.
        Printing printing(Printed);
        return HdGenerator::RunWith(User.Path(), options, collect, Progress, cancel, clock);
    }
    int StartCount() const { return static_cast<int>(HdGeneratorLines(Starts).size()); }
    fs::path Mod() const { return HdGenerator::FolderIn(User.Path()); }
    HdManifest Manifest() const { return HdManifest::Load(Mod()).value(); }
    // The saved file of the source, by the manifest.
    fs::path FileOf(const HdSource& s) const { return Mod() / Manifest().Entries.at(s.Key).File; }
    // The keys are sorted so a whole manifest can be compared with one expected vector.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& [key, entry] : Manifest().Entries) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

} // namespace

// ---- Names, paths and the mod's record ----------------------------------------------------

TEST(HdGenerator, NamesAndPathsOfTheModAndItsImages) {
    const std::string key = "0123456789abcdef";
    // SafeName keeps letters, digits, '-' and '_' and writes one '_' for each other character.
    // "x/../y=z" gives four underscores for "/../" and one for "=". The UTF-8 "é" counts as one
    // character, and an invalid byte also gives a single '_'.
    EXPECT_EQ(HdGenerator::SafeName("SKY 1"), "SKY_1");
    EXPECT_EQ(HdGenerator::SafeName("a-Z_09"), "a-Z_09");
    EXPECT_EQ(HdGenerator::SafeName("x/../y=z"), "x____y_z");
    EXPECT_EQ(HdGenerator::SafeName("caf\xC3\xA9!"), "caf__"); // one "_" a character
    EXPECT_EQ(HdGenerator::SafeName("\xFF"), "_");
    // Textures go under textures/LEVELn. Images of level 0 sit directly under images/, and images
    // of other levels under images/LEVELn. The name is followed by "@key.png".
    EXPECT_EQ(HdGenerator::FileOf(3, "SKY 1", key, Kind::Textures), "textures/LEVEL3/SKY_1@0123456789abcdef.png");
    EXPECT_EQ(HdGenerator::FileOf(0, "QELOPT", key, Kind::Images), "images/QELOPT@0123456789abcdef.png");
    EXPECT_EQ(HdGenerator::FileOf(7, "SC_STAT", key, Kind::Images), "images/LEVEL7/SC_STAT@0123456789abcdef.png");
    // A frame file is the key, an underscore, the frame number and ".png"; the name is not part of
    // it, so the upscaler's input names depend only on content.
    EXPECT_EQ(HdGenerator::FrameFile(Source(3, "LAVA", MakeTexture(2, 2, 3, 0)), 2),
              HdKey::Of(*MakeTexture(2, 2, 3, 0), *TestPalette()) + "_2.png");
    EXPECT_EQ(HdGenerator::ToolIn("/u"), fs::path("/u/tools/realesrgan"));
    EXPECT_EQ(HdGenerator::FolderIn("/u"), fs::path("/u/mods/hd-textures"));
    // The mod's info names the model and the "2x" scale in its description.
    EXPECT_EQ(HdGenerator::Info("realesrgan-x4plus", 2),
              (Qel::Game::Mods::ModInfo{"hd-textures", "HD textures (Real-ESRGAN)", "made on this computer", "",
                                        "realesrgan-x4plus, 2x", -100}));
}

// Options compare by content, and level order counts, so {7, 3} differs from {3, 7}. Upscaler()
// maps HdModel to the engine's upscale model, and ToString lists it after the stored fields.
TEST(HdGenerator, OptionsCompareByContentAndNameTheirUpscaler) {
    const HdOptions anime{{7, 3}, HdModel::Anime, 4, UpscalerSource{"file:x.zip", "ab"}};
    EXPECT_EQ(anime, (HdOptions{std::vector<std::int32_t>{7, 3}, HdModel::Anime, 4, {"file:x.zip", "ab"}}));
    EXPECT_NE(anime, (HdOptions{{3, 7}, HdModel::Anime, 4, {"file:x.zip", "ab"}}));
    EXPECT_EQ(anime.Upscaler(), Qel::Engine::Upscale::UpscaleModel::Anime);
    EXPECT_EQ(HdOptions::Default().Upscaler(), Qel::Engine::Upscale::UpscaleModel::General);
    EXPECT_EQ(anime.ToString(), "HdOptions { Levels = [7, 3], Model = Anime, Scale = 4, Source = UpscalerSource { "
                                "Url = file:x.zip, Sha256 = ab }, Upscaler = Anime }");
}

TEST(HdGenerator, SizeLinesAndFolderBytes) {
    // 512 x 512: a chain of 1398100 bytes, 5592404 at twice the size; 64 x 32 x 3 frames:
    // 3 x 10924 and 3 x 43692.
    const std::vector<HdSource> sources{Source(3, "BIG", MakeTexture(512, 512, 1, 0)),
                                        Source(3, "LAVA", MakeTexture(64, 32, 3, 1))};
    // These are the chain sizes above: 1398100 + 3 x 10924 bytes is about 1.4 MB and prints 1, and
    // the doubled chains come to about 5.5 MB and print 5. At scale 4 the same chains come to
    // about 21.8 MB and print 21, so whole megabytes are cut down, not rounded.
    EXPECT_EQ(HdGenerator::Sizes(3, sources, 2), "LEVEL3: 2 textures, colour textures 1 MB, HD 5 MB");
    EXPECT_EQ(HdGenerator::Sizes(8, sources, 4), "LEVEL8: 2 textures, colour textures 1 MB, HD 21 MB");
    // An empty list still prints a line, with zero counts.
    EXPECT_EQ(HdGenerator::Sizes(4, {}, 2), "LEVEL4: 0 textures, colour textures 0 MB, HD 0 MB");

    TempDir dir;
    dir.Write("a.bin", std::string(1000, 'a'));
    dir.Write("deep/er/b.bin", std::string(234, 'b'));
    dir.MakeDir("empty");
    // FolderBytes sums every file in the tree, nested ones included (1000 + 234); an empty folder
    // adds nothing.
    EXPECT_EQ(HdGenerator::FolderBytes(dir.Path()), 1234);
    // A missing folder counts as 0 bytes rather than throwing.
    EXPECT_EQ(HdGenerator::FolderBytes(dir.Path() / "none"), 0);
}

// ---- Runs ---------------------------------------------------------------------------------

TEST(HdGenerator, IncrementalRunsAndTheirEdgeCases) {
    struct Case {
        const char* Name;
        std::function<void(HdRun&)> Check;
    };
    const std::vector<Case> cases{
        {"a second run starts nothing, still checks the install and rewrites the manifest",
         [](HdRun& run) {
             // The first 32 characters cover the made and total counts. All four textures are
             // upscaled within the single start counted next.
             EXPECT_EQ(run.Run(HdGeneratorOptions({3})).substr(0, 32), "4 textures made, 4 in the mod, 0");
             EXPECT_EQ(run.StartCount(), 1);
             // A stray line is appended so the next check can show that the manifest is written
             // again, not just left as it was.
             std::ofstream(run.Mod() / "manifest.txt", std::ios::app) << "a stray line\n";
             // The tool is removed to show that the install is checked and repeated even when
             // nothing needs to be made.
             fs::remove_all(HdGenerator::ToolIn(run.User.Path()));
             const std::string second = run.Run(HdGeneratorOptions({3}));
             EXPECT_EQ(second.substr(0, 32), "0 textures made, 4 in the mod, 0");
             EXPECT_EQ(run.StartCount(), 1);
             EXPECT_TRUE(fs::exists(RealEsrgan::ExeIn(HdGenerator::ToolIn(run.User.Path()))));
             EXPECT_EQ(ReadText(run.Mod() / "manifest.txt").find("stray"), std::string::npos);
             // A finished run leaves the progress at Done with zero counts and the summary as its
             // text.
             EXPECT_EQ(run.Progress.Read(), (HdProgress::Snapshot{Stage::Done, 0, 0, second}));
         }},
        {"one deleted image is made again",
         [](HdRun& run) {
             run.Run(HdGeneratorOptions({3}));
             const fs::path wall = run.FileOf(HdGeneratorNamed(run.Levels[3], "WALL"));
             fs::remove(wall);
             // Only the deleted WALL image is queued, which costs one more upscaler start and
             // restores the file at the same path.
             EXPECT_EQ(run.Run(HdGeneratorOptions({3})).substr(0, 30), "1 textures made, 4 in the mod,");
             EXPECT_EQ(run.StartCount(), 2);
             EXPECT_TRUE(fs::exists(wall));
         }},
        {"a change of model or scale deletes the old images before anything is made",
         [](HdRun& run) {
             run.Run(HdGeneratorOptions({3}));
             std::vector<fs::path> old;
             for (const HdSource& s : run.Levels[3]) old.push_back(run.FileOf(s));
             {
                 ScopedEnv wrong("QEL_FAKE_SCALE", "3"); // the new images never get made
                 // The wrong scale makes the Anime run fail after it has started. The old images
                 // must already be gone, and the manifest must hold the new model with no entries.
                 EXPECT_THROW(run.Run(HdGeneratorOptions({3}, HdModel::Anime)), Qel::Engine::FormatError);
             }
             for (const fs::path& file : old) EXPECT_FALSE(fs::exists(file)) << file;
             EXPECT_EQ(run.Manifest().Model, "realesr-animevideov3");
             EXPECT_TRUE(run.Manifest().Entries.empty());
             // A General run at scale 4 then remakes all four textures: WALL, 16 x 8, is saved 64
             // wide.
             EXPECT_EQ(run.Run(HdGeneratorOptions({3}, HdModel::General, 4)).substr(0, 30), "4 textures made, 4 in the mod,");
             EXPECT_EQ(run.Manifest().Scale, 4);
             EXPECT_EQ(Decoded(run.FileOf(HdGeneratorNamed(run.Levels[3], "WALL"))).Width, 64);
         }},
        {"a run for levels 3 and 7 leaves level 4 alone; a texture gone from level 3 loses its image",
         [](HdRun& run) {
             run.Levels[4] = {Source(4, "FLOOR4", MakeTexture(8, 8, 1, 120))};
             run.Levels[7] = {Source(7, "FLOOR7", MakeTexture(8, 8, 1, 130))};
             run.Run(HdGeneratorOptions({3, 4, 7}));
             const HdSource grate = HdGeneratorNamed(run.Levels[3], "GRATE");
             const fs::path grateFile = run.FileOf(grate), floor4 = run.FileOf(run.Levels[4][0]);
             std::erase(run.Levels[3], grate);
             // The mod holds 5 images: level 3's four less GRATE, plus FLOOR4 and FLOOR7. Level 4
             // is outside this run, so its image and entry stay; GRATE is gone from level 3, so
             // its file and entry are removed.
             EXPECT_EQ(run.Run(HdGeneratorOptions({3, 7})).substr(0, 30), "0 textures made, 5 in the mod,");
             EXPECT_FALSE(fs::exists(grateFile));
             EXPECT_FALSE(run.Manifest().Entries.contains(grate.Key));
             EXPECT_TRUE(fs::exists(floor4));
             EXPECT_EQ(run.Manifest().Entries.at(run.Levels[4][0].Key).Level, 4);
         }},
        {"a key shared by two levels is made once, under the first",
         [](HdRun& run) {
             HdSource shared = HdGeneratorNamed(run.Levels[3], "WALL");
             shared.Level = 4, shared.Name = "WALL4";
             HdSource twin = HdGeneratorNamed(run.Levels[3], "SKY 1");
             twin.Name = "SKY TWIN"; // the same key twice in one level: the first stays
             run.Levels[4] = {shared};
             run.Levels[3].push_back(twin);
             // There are four distinct keys, so four images are made. The shared key is saved
             // under level 3 because level 3 comes first in the options. The twin in the same
             // level keeps the first name, SKY_1. No LEVEL4 folder is created.
             EXPECT_EQ(run.Run(HdGeneratorOptions({3, 4})).substr(0, 30), "4 textures made, 4 in the mod,");
             const HdManifest::Entry entry = run.Manifest().Entries.at(shared.Key);
             EXPECT_EQ(entry.Level, 3);
             EXPECT_EQ(entry.File, "textures/LEVEL3/WALL@" + shared.Key + ".png");
             EXPECT_EQ(run.Manifest().Entries.at(twin.Key).Name, "SKY_1");
             EXPECT_FALSE(fs::exists(run.Mod() / "textures" / "LEVEL4"));
         }},
        {"General at scale 2 runs the upscaler at 4 and Anime at 2, both saving twice the size",
         [](HdRun& run) {
             const fs::path record = run.User.Path() / "record.txt";
             ScopedEnv recording("QEL_FAKE_RECORD", record.string());
             const HdSource& wall = HdGeneratorNamed(run.Levels[3], "WALL");
             for (const auto& [model, name, scale] :
                  {std::tuple{HdModel::General, "realesrgan-x4plus", "4"}, std::tuple{HdModel::Anime, "realesr-animevideov3", "2"}}) {
                 run.Run(HdGeneratorOptions({3}, model));
                 // The fake writes one argument per line; this test reads the model name at entry
                 // 5 and the upscaler's scale at entry 7.
                 const std::vector<std::string> args = HdGeneratorLines(record);
                 ASSERT_GE(args.size(), 8u);
                 EXPECT_EQ(args[5], name);
                 EXPECT_EQ(args[7], scale);
                 const Png::Image image = Decoded(run.FileOf(wall));
                 // In both cases WALL, 16 x 8, is saved at 32 x 16. General runs at 4x and is
                 // reduced, and Anime runs at 2x directly.
                 EXPECT_EQ(image.Width, 32);
                 EXPECT_EQ(image.Height, 16);
             }
         }},
        {"RGB without index 0 and RGBA with it",
         [](HdRun& run) {
             run.Run(HdGeneratorOptions({3}));
             // WALL has no index-0 pixel, so its image is saved as RGB (colour type 2).
             EXPECT_EQ(ColourType(run.FileOf(HdGeneratorNamed(run.Levels[3], "WALL"))), 2);
             const fs::path grate = run.FileOf(HdGeneratorNamed(run.Levels[3], "GRATE"));
             // GRATE's first pixel is index 0, so its image is RGBA (colour type 6). At 2x that
             // pixel covers the top-left corner, whose alpha is 0, while the last pixel is opaque.
             EXPECT_EQ(ColourType(grate), 6);
             const Png::Image image = Decoded(grate);
             EXPECT_EQ(image.Rgba[3], 0);   // over the index-0 pixel
             EXPECT_EQ(image.Rgba.back(), 255);
         }},
        {"the 3-frame texture is saved as 128 x 192 with frame 0 on top",
         [](HdRun& run) {
             run.Run(HdGeneratorOptions({3}));
             const HdSource& lava = HdGeneratorNamed(run.Levels[3], "LAVA");
             const Png::Image image = Decoded(run.FileOf(lava));
             // Three 64 x 32 frames at 2x are stacked vertically: 128 wide, 3 x 64 = 192 tall.
             ASSERT_EQ(image.Width, 128);
             ASSERT_EQ(image.Height, 192);
             // The fake repeats pixels, so every saved pixel is its game pixel's colour.
             std::vector<std::uint8_t> expected;
             for (int y = 0; y < 192; ++y)
                 for (int x = 0; x < 128; ++x) {
                     // The frames lie one after another in Pixels, so (y / 2) * 64 + x / 2 walks
                     // frame 0, then 1, then 2 down the image; row 64 of the image maps to source
                     // row 32, the first row of frame 1.
                     const int index = lava.Texture->Pixels[static_cast<std::size_t>((y / 2) * 64 + x / 2)];
                     const auto* colour = TestPalette()->Rgba.data() + index * 4;
                     // LAVA's indices are never 0, so every expected pixel is opaque.
                     expected.insert(expected.end(), {colour[0], colour[1], colour[2], 255});
                 }
             EXPECT_TRUE(image.Rgba == expected);
         }},
        {"SKY 1 is saved as SKY_1@key.png and read back from the manifest",
         [](HdRun& run) {
             run.Run(HdGeneratorOptions({3}));
             const HdSource& sky = HdGeneratorNamed(run.Levels[3], "SKY 1");
             const HdManifest::Entry entry = run.Manifest().Entries.at(sky.Key);
             // The entry keeps the source's original 16 x 16 size and frame count, not the
             // enlarged size, along with the safe name and its file path.
             EXPECT_EQ(entry, (HdManifest::Entry{sky.Key, 3, "SKY_1", 16, 16, 1,
                                                 "textures/LEVEL3/SKY_1@" + sky.Key + ".png"}));
             EXPECT_TRUE(fs::exists(run.Mod() / entry.File));
             EXPECT_EQ(run.Manifest().Entries.size(), 4u);
         }},
        {"Migrate moves an old folder once, and not when the mod has a manifest",
         [](HdRun& run) {
             const fs::path user = run.User.Path();
             WriteOldFolder(run.User);
             // Migrate moves only the two images that exist inside the old folder and reports 2.
             // The missing one and the one reached through ../ are not moved.
             EXPECT_EQ(HdGenerator::Migrate(user), 2);
             EXPECT_EQ(ReadText(run.Mod() / "textures/LEVEL3/OLD_A@00000000000000a1.png"), "image a");
             // The level-0 entry lands directly under textures/ with no LEVEL folder, and its sub/
             // path is dropped.
             EXPECT_EQ(ReadText(run.Mod() / "textures/MENU@00000000000000b2.png"), "image b");
             EXPECT_FALSE(fs::exists(user / "textures-hd"));
             EXPECT_EQ(ReadText(user / "outside.png"), "not the mod's");
             EXPECT_EQ(run.Manifest().Entries.at("00000000000000b2").File, "textures/MENU@00000000000000b2.png");
             EXPECT_EQ(run.Manifest().Model, "realesrgan-x4plus");
             // Migration writes mod.txt for the old folder's model and scale.
             EXPECT_EQ(ReadText(run.Mod() / "mod.txt"), HdGenerator::Info("realesrgan-x4plus", 2).Format());
             EXPECT_EQ(HdGenerator::Migrate(user), 0);
             WriteOldFolder(run.User);
             // Once the mod has a manifest, Migrate does nothing: a recreated old folder is left
             // in place and the manifest keeps its two entries.
             EXPECT_EQ(HdGenerator::Migrate(user), 0);
             EXPECT_EQ(ReadText(user / "textures-hd/a.png"), "image a");
             EXPECT_EQ(run.Manifest().Entries.size(), 2u);
         }},
        {"a run at scale 3 touches nothing",
         [](HdRun& run) {
             WriteOldFolder(run.User);
             // Scale 3 is refused before anything else happens: the old folder is not migrated,
             // the mods and tools folders are not created and the upscaler never starts.
             EXPECT_EQ(MessageOf<std::invalid_argument>([&] { run.Run(HdGeneratorOptions({3}, HdModel::General, 3)); }),
                       "HD textures are made 2 or 4 times larger");
             EXPECT_TRUE(fs::exists(run.User.Path() / "textures-hd/a.png"));
             EXPECT_FALSE(fs::exists(run.User.Path() / "mods"));
             EXPECT_FALSE(fs::exists(run.User.Path() / "tools"));
             EXPECT_EQ(run.StartCount(), 0);
         }},
    };
    // Each case gets a fresh HdRun, so no case sees another's folder, manifest or start count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HdRun run;
        c.Check(run);
    }
}

TEST(HdGenerator, FailuresAndCancellationRemoveTheWorkFolderAndKeepThePrunedManifest) {
    struct Case {
        const char* Name;
        std::function<void(HdRun&)> Fail;
    };
    const std::vector<Case> cases{
        {"an enlarged image of the wrong size",
         [](HdRun& run) {
             ScopedEnv wrong("QEL_FAKE_SCALE", "3");
             // SKY 1 is 16 x 16. With its 8-pixel border on each side it becomes 32 x 32, and the
             // fake triples that to 96 x 96. The message names the texture and that size.
             EXPECT_EQ(MessageOf<Qel::Engine::FormatError>([&] { run.Run(HdGeneratorOptions({3})); }),
                       "SKY 1: the upscaler made 96 x 96");
         }},
        {"cancellation during the export",
         [](HdRun& run) {
             std::stop_source stop;
             // The stop is requested while the sources are collected, so the cancellation is
             // noticed before any upscaling.
             run.OnCollect = [&] { stop.request_stop(); };
             EXPECT_THROW(run.Run(HdGeneratorOptions({3}), stop.get_token()), Qel::Engine::OperationCanceled);
         }},
        {"cancellation while the upscaler runs",
         [](HdRun& run) {
             // The fake opens its record, a pipe, as it starts: the watcher cancels then.
             const fs::path pipe = run.User.Path() / "started";
             // Opening a FIFO for reading blocks until a writer opens it, so the watcher wakes
             // exactly when the fake opens its record.
             ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
             ScopedEnv record("QEL_FAKE_RECORD", pipe.string());
             ScopedEnv sleep("QEL_FAKE_SLEEP", "1");
             std::stop_source stop;
             HdProgress::Snapshot seen;
             std::thread watcher([&] {
                 std::ifstream started(pipe);
                 // Reading the progress while the fake runs shows the Upscale stage.
                 seen = run.Progress.Read();
                 stop.request_stop();
                 // The pipe is read to its end so the fake is never blocked writing its record.
                 std::string rest((std::istreambuf_iterator<char>(started)), std::istreambuf_iterator<char>());
             });
             EXPECT_THROW(run.Run(HdGeneratorOptions({3}), stop.get_token()), Qel::Engine::OperationCanceled);
             // A watcher still waiting (the fake never started) is let go.
             if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
             watcher.join();
             EXPECT_EQ(seen.Phase, Stage::Upscale);
             // Only SKY 1 is new, so exactly one frame is queued.
             EXPECT_EQ(seen.Total, 1); // the one frame of SKY 1
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HdRun run;
        run.Levels[3] = {HdGeneratorNamed(Level3(), "WALL"), HdGeneratorNamed(Level3(), "GRATE")};
        // The baseline run makes images for WALL and GRATE only.
        run.Run(HdGeneratorOptions({3}));
        const fs::path wall = run.FileOf(HdGeneratorNamed(Level3(), "WALL"));
        // WALL is gone from the level and pruned; SKY 1 is new and never made.
        run.Levels[3] = {HdGeneratorNamed(Level3(), "GRATE"), HdGeneratorNamed(Level3(), "SKY 1")};
        c.Fail(run);
        // Every failure must remove the work folder. WALL's image must already be pruned, the
        // manifest must hold only GRATE, and SKY 1 must have no image.
        EXPECT_FALSE(fs::exists(run.Mod() / "work"));
        EXPECT_FALSE(fs::exists(wall));
        EXPECT_EQ(run.Keys(), std::vector<std::string>{HdGeneratorNamed(Level3(), "GRATE").Key});
        EXPECT_FALSE(fs::exists(run.Mod() / HdGenerator::FileOf(3, "SKY 1", HdGeneratorNamed(Level3(), "SKY 1").Key, Kind::Textures)));
    }
}

TEST(HdGenerator, AWorkFolderLeftByAnInterruptedRunIsRemovedEvenWhenNothingIsQueued) {
    HdRun run;
    run.Run(HdGeneratorOptions({3}));
    run.User.Write("mods/hd-textures/work/in/left.png", "left over");
    // Nothing is queued, yet the leftover work folder must still be removed.
    EXPECT_EQ(run.Run(HdGeneratorOptions({3})).substr(0, 16), "0 textures made,");
    EXPECT_FALSE(fs::exists(run.Mod() / "work"));
}

TEST(HdGenerator, TheSummaryAndTheSizeLines) {
    HdRun run;
    Qel::Tests::ManualClock clock;
    double seconds = 2.5;
    // The clock moves while the sources are collected, so each run measures exactly the given
    // seconds.
    run.OnCollect = [&] { clock.Advance(seconds); };
    run.Levels[4] = {Source(4, "FLOOR4", MakeTexture(8, 8, 1, 120))};
    run.User.Write("mods/hd-textures/extra.bin", std::string(1536 * 1024, 'x'));

    // Levels {4, 3} print their size lines in that order. The mod then holds 5 images: level 3's
    // four plus FLOOR4.
    const std::string first = run.Run(HdGeneratorOptions({4, 3}), {}, clock);
    seconds = 3.5;
    const std::string second = run.Run(HdGeneratorOptions({3}), {}, clock);

    // The 1.5 MB extra file plus the images prints as 1 MB, since megabytes are cut down. 2.5 s
    // rounds to 2 and 3.5 s to 4, half to even.
    EXPECT_EQ(first, "5 textures made, 5 in the mod, 1 MB on disk, 2 s"); // seconds rounded half to even
    EXPECT_EQ(second, "0 textures made, 5 in the mod, 1 MB on disk, 4 s");
    // Every run prints a size line for each level, so the second run prints LEVEL3 again even
    // though it makes nothing.
    EXPECT_EQ(run.Printed.str(), "LEVEL4: 1 textures, colour textures 0 MB, HD 0 MB\n"
                         "LEVEL3: 4 textures, colour textures 0 MB, HD 0 MB\n"
                         "LEVEL3: 4 textures, colour textures 0 MB, HD 0 MB\n");
}

TEST(HdGenerator, MakeWritesTheUpscalersInputAndReportsEachStage) {
    TempDir dir;
    const RealEsrgan esrgan = RealEsrgan::Install(dir.Path() / "tool", HdGeneratorTool().Source);
    const std::vector<HdSource> queue{HdGeneratorNamed(Level3(), "LAVA"), HdGeneratorNamed(Level3(), "GRATE")};
    HdManifest manifest;
    manifest.Model = "realesrgan-x4plus", manifest.Scale = 2;
    HdProgress progress;
    const fs::path work = dir.Path() / "work";
    // The stale input must be gone afterwards: Make clears the input folder before exporting.
    dir.Write("work/in/stale.png", "from before");
    HdGenerator::Make(esrgan, queue, work, dir.Path() / "mod", manifest, HdGeneratorOptions({3}), progress, {});

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work / "in")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{HdGenerator::FrameFile(queue[1], 0)};
    for (int f = 0; f < 3; ++f) expected.push_back(HdGenerator::FrameFile(queue[0], f));
    std::sort(expected.begin(), expected.end());
    // There is one input per frame: one for GRATE and three for LAVA.
    EXPECT_EQ(names, expected);
    // Each input is the frame with an 8-pixel border, RGB: the bled hole shows no black.
    const fs::path grate = work / "in" / HdGenerator::FrameFile(queue[1], 0);
    EXPECT_EQ(ColourType(grate), 2);
    const Png::Image input = Decoded(grate);
    // An 8 x 8 frame plus an 8-pixel border on each side is 24 x 24.
    EXPECT_EQ(input.Width, 24);
    EXPECT_EQ(input.Height, 24);
    // Offset (8 * 24 + 8) * 4 is the texture's first pixel, the index-0 hole. It must not be
    // black, so the hole is filled from its neighbours and the input stays RGB.
    EXPECT_NE(std::vector<std::uint8_t>(input.Rgba.begin() + (8 * 24 + 8) * 4, input.Rgba.begin() + (8 * 24 + 8) * 4 + 3),
              (std::vector<std::uint8_t>{0, 0, 0}));

    // Make ends at the Save stage with both images counted.
    EXPECT_EQ(progress.Read(), (HdProgress::Snapshot{Stage::Save, 2, 2, ""}));
    ASSERT_EQ(manifest.Entries.size(), 2u);
    // Make adds entries to the manifest it is passed; the entry keeps LAVA's 64 x 32 size and 3
    // frames.
    EXPECT_EQ(manifest.Entries.at(queue[0].Key),
              (HdManifest::Entry{queue[0].Key, 3, "LAVA", 64, 32, 3, "textures/LEVEL3/LAVA@" + queue[0].Key + ".png"}));
    EXPECT_TRUE(fs::exists(dir.Path() / "mod" / manifest.Entries.at(queue[1].Key).File));
}

// ---- The real collection --------------------------------------------------------------------

namespace {

// The synthetic game with the player character's K_STILL (two frames) and the canvas images in
// its sprite archive.
struct SpriteGame {
    Qel::Tests::SyntheticGame Game;
    Qel::Formats::QelData Data{Game.Root().string()};
    SpriteGame() {
        const Qel::Tests::SpriteFrame a{4, 4, 2, 3, std::vector<std::uint8_t>(16, 20)};
        Qel::Tests::SpriteFrame b = a;
        // The second frame has an index-0 pixel, so the two frames differ and get different keys.
        b.Pixels[5] = 0;
        std::vector<Qel::Tests::ArchiveEntry> entries{{"VUZO", Qel::Tests::SpriteAnimationEntry({a})},
                                                      {"K_STILL", Qel::Tests::SpriteAnimationEntry({a, b})}};
        for (Qel::Tests::ArchiveEntry& e : Qel::Tests::SyntheticGame::CanvasSprites()) entries.push_back(std::move(e));
        const std::vector<std::uint8_t> archive = Qel::Tests::WriteArchive(entries, 12);
        // The archive replaces the game's sprite file, so Collect finds K_STILL and the canvas
        // images there.
        std::ofstream(Game.Root() / "TRAVERSE/TRAVSPRT.BNI", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    }
};

} // namespace

TEST(HdGenerator, ARunThroughTheGamesDataWritesTheMod) {
    SpriteGame game;
    TempDir user;
    HdProgress progress;

    // Collect returns the requested level first, then level 0 for the menus, and leaves the
    // progress at the Read stage.
    const std::vector<HdGenerator::LevelSources> levels = HdGenerator::Collect(game.Data, {3}, progress);
    EXPECT_EQ(progress.Read(), (HdProgress::Snapshot{Stage::Read, 3, 0, ""}));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1].Level, 0); // the menus
    std::vector<std::string> names;
    for (const HdSource& s : levels[0].Sources) names.push_back(s.Name);
    // A multi-frame sprite gives one source per frame, named with FrameName, such as K_STILL_0 and
    // K_STILL_1.
    for (const char* name : {"WALL", "LAVA", "K_STILL_0", "K_STILL_1", "SC_STAT", "PICKUPS_0"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    std::vector<std::string> menus;
    for (const HdSource& s : levels[1].Sources) menus.push_back(s.Name);
    for (const char* name : {"QELOPT", "LOAD_3", "SC_STAT"})
        EXPECT_NE(std::find(menus.begin(), menus.end(), name), menus.end()) << name;
    // SC_STAT appears once in the level and five times in the menus, once per fall palette, while
    // the fonts are not collected at all.
    EXPECT_EQ(std::count(menus.begin(), menus.end(), "SC_STAT"), 5) << "once under each fall palette";
    EXPECT_EQ(std::find(menus.begin(), menus.end(), "FONTBIG"), menus.end()) << "the fonts are left out";

    std::stringstream out;
    std::string summary;
    {
        Printing printing(out);
        summary = HdGenerator::Run(game.Data, user.Path(), HdGeneratorOptions({3}), progress, {});
    }
    const fs::path mod = HdGenerator::FolderIn(user.Path());
    const HdManifest manifest = HdManifest::Load(mod).value();
    // The user folder is fresh, so every manifest entry was made in this run and the made count
    // equals the total.
    EXPECT_EQ(summary.substr(0, summary.find(" in the mod")),
              std::to_string(manifest.Entries.size()) + " textures made, " + std::to_string(manifest.Entries.size()));
    std::unordered_set<std::string> keys;
    for (const HdGenerator::LevelSources& level : levels)
        for (const HdSource& s : level.Sources) keys.insert(s.Key);
    // Sources sharing a key collapse into one entry, so the entry count equals the number of
    // distinct keys over both level lists.
    EXPECT_EQ(manifest.Entries.size(), keys.size()) << "the level's and the menus' images";
    EXPECT_EQ(ReadText(mod / "mod.txt"), HdGenerator::Info("realesrgan-x4plus", 2).Format());
    for (const auto& [key, entry] : manifest.Entries) EXPECT_TRUE(fs::exists(mod / entry.File)) << entry.File;
    // rfind with position 0 only tests whether the printed text starts with the LEVEL3 size line.
    EXPECT_EQ(out.str().rfind("LEVEL3: " + std::to_string(levels[0].Sources.size()) + " textures, ", 0), 0u);
}

TEST(HdGenerator, ALevelThatCannotBeReadFailsAfterModTxtWithTheManifestAsBefore) {
    SpriteGame game;
    TempDir user;
    HdProgress progress;
    user.Write("mods/hd-textures/manifest.txt", "format=1\nmodel=realesrgan-x4plus\nscale=2\n");
    std::stringstream out;
    Printing printing(out);
    // Level 5 cannot be read, so the run throws IoError. mod.txt is already written, the manifest
    // stays byte for byte as it was, and the progress stops at the Read stage on level 5.
    EXPECT_THROW(HdGenerator::Run(game.Data, user.Path(), HdGeneratorOptions({3, 5}), progress, {}), Qel::Engine::IoError);
    const fs::path mod = HdGenerator::FolderIn(user.Path());
    EXPECT_TRUE(fs::exists(mod / "mod.txt"));
    EXPECT_EQ(ReadText(mod / "manifest.txt"), "format=1\nmodel=realesrgan-x4plus\nscale=2\n");
    EXPECT_EQ(progress.Read(), (HdProgress::Snapshot{Stage::Read, 5, 0, ""}));
}

TEST(HdGenerator, TheDownloadIsReportedInBytes) {
    HdRun run;
    HdProgress::Snapshot seen;
    run.OnCollect = [&] { seen = run.Progress.Read(); };
    run.Run(HdGeneratorOptions({3}));
    const auto size = static_cast<std::int64_t>(HdGeneratorTool().Zip.size());
    // When collection starts, the progress still shows the finished download, with both counts
    // equal to the zip's size in bytes.
    EXPECT_EQ(seen, (HdProgress::Snapshot{Stage::Download, size, size, ""}));
}
