/*
 * Builds mod catalogs from temporary mod folders and zip archives and checks how ModCatalog::Scan
 * picks, names and orders mods and reports refused entries on the captured error stream. Enabled
 * and Files read the per-mod ModState entries in Settings, Only rewrites them, and Close releases
 * the archives held by shared zip sources. The last two tests cover ModFile identity and hashing
 * and the ModReport summary text.
 */
#include "game/tools/mods/ModCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/flow/Settings.h"
#include "game/tools/mods/FolderFiles.h"
#include "game/tools/mods/ModReport.h"
#include "game/tools/mods/ZipFiles.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/ZipFiles.h"

using namespace Qel;
using Game::Flow::Settings;
using Game::Mods::FolderFiles;
using Game::Mods::ModCatalog;
using Game::Mods::ModFile;
using Game::Mods::ModInfo;
using Game::Mods::ModReport;
using Game::Mods::ModState;
using Game::Mods::ZipFiles;
using Tests::CaptureErrors;
using Tests::TempDir;
using Tests::TextBytes;

namespace {

// Each test zip holds a mod.txt with the given text and one image, textures/A.png, whose bytes
// spell png.
void ModCatalogWriteZip(const TempDir& dir, const std::string& relative, const std::string& modTxt) {
    const auto bytes = Tests::ZipBytes({{"mod.txt", TextBytes(modTxt)}, {"textures/A.png", TextBytes("png")}});
    dir.Write(relative, bytes.data(), bytes.size());
}

std::vector<std::string> Folders(const std::vector<ModInfo>& mods) {
    std::vector<std::string> out;
    for (const ModInfo& m : mods) out.push_back(m.Folder);
    return out;
}

// Error lines come out in directory scan order, which is not fixed, so they are compared sorted.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

TEST(ModCatalog, ScanFindsFolderAndZipModsInPriorityOrder) {
    TempDir dir;
    const auto mods = dir.Path() / "mods";
    dir.Write("mods/b/mod.txt", "priority=5\n");
    dir.Write("mods/a/mod.txt", "name=Alpha\npriority=5\n");
    dir.Write("mods/c/mod.txt", "priority=10\n");
    // Names starting with a dot, folder or zip alike, are skipped without any error line.
    dir.Write("mods/.git/mod.txt", "priority=99\n");
    ModCatalogWriteZip(dir, "mods/.hidden.zip", "priority=99\n");
    dir.Write("mods/hd/mod.txt", "name=Folder HD\n");
    // The folder hd and HD.zip clash because mod names compare ignoring case; the folder is kept
    // and one error line says so.
    ModCatalogWriteZip(dir, "mods/HD.zip", "name=Zip HD\n");
    ModCatalogWriteZip(dir, "mods/pack.ZIP", "name=Pack\npriority=-1\n");
    // Only a final .zip extension, in any case, makes an archive a mod. pack.zip.bak and loose.txt
    // are passed over silently, while broken.zip is reported.
    ModCatalogWriteZip(dir, "mods/pack.zip.bak", "priority=99\n");
    dir.Write("mods/broken.zip", "not a zip");
    dir.Write("mods/loose.txt", "a file, not a mod");
    // A folder name holding a newline and = is refused; control characters show up escaped in the
    // error line, as \x0A here.
    dir.Write("mods/line\nupscaler_url=http:/x/mod.txt", "priority=99\n");
    dir.Write("mods/key=value/mod.txt", "priority=99\n");
    ModCatalogWriteZip(dir, "mods/tab\t.zip", "priority=99\n");

    CaptureErrors errors;
    const ModCatalog catalog = ModCatalog::Scan(mods);
    // Mods sort by priority, highest first: c at 10, then a and b at 5 in folder order, hd at the
    // default 0 and pack at -1.
    EXPECT_EQ(Folders(catalog.Mods), (std::vector<std::string>{"c", "a", "b", "hd", "pack"}));
    // Fields in order are folder, name, author, version, description and priority.
    EXPECT_EQ(catalog.Mods[1], (ModInfo{"a", "Alpha", "", "", "", 5}));
    EXPECT_EQ(catalog.Mods[3].Name, "Folder HD");
    // The zip mod's folder is the file name without its .ZIP extension, and its name comes from
    // its mod.txt.
    EXPECT_EQ(catalog.Mods[4].Name, "Pack");
    EXPECT_EQ(catalog.Sources.size(), 5u);
    // Sources is keyed ignoring case, so HD finds the hd folder source and PACK finds the zip.
    EXPECT_NE(dynamic_cast<const FolderFiles*>(catalog.Sources.find("HD")->get()), nullptr);
    const auto* pack = dynamic_cast<const ZipFiles*>(catalog.Sources.find("PACK")->get());
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->Name(), "pack");
    EXPECT_EQ(SortedLines(errors.Text()),
              (std::vector<std::string>{"Mod HD: the folder wins over HD.zip",
                                        "Mod broken.zip: Not a zip archive",
                                        "Mod key=value: a mod name cannot hold a control character or \"=\", ignored",
                                        "Mod line\\x0Aupscaler_url=http:: a mod name cannot hold a control character or \"=\", ignored",
                                        "Mod tab\\x09: a mod name cannot hold a control character or \"=\", ignored"}));
}

TEST(ModCatalog, AMissingFolderGivesAnEmptyCatalog) {
    TempDir dir;
    CaptureErrors errors;
    const ModCatalog catalog = ModCatalog::Scan(dir.Path() / "mods");
    EXPECT_TRUE(catalog.Mods.empty());
    EXPECT_TRUE(catalog.Sources.empty());
    // Files of an empty catalog is empty whatever the settings hold.
    EXPECT_TRUE(catalog.Files(Settings{}).empty());
    EXPECT_EQ(errors.Text(), "");
}

TEST(ModCatalog, EnabledFollowsTheSwitches) {
    TempDir dir;
    dir.Write("mods/x/mod.txt", "priority=1\n");
    dir.Write("mods/y/mod.txt", "");
    ModCatalogWriteZip(dir, "mods/z.zip", "priority=2\n");
    const ModCatalog catalog = ModCatalog::Scan(dir.Path() / "mods");
    Settings settings;
    // A mod with no ModState entry counts as on, and order follows priority: z 2, x 1, y 0.
    EXPECT_EQ(Folders(catalog.Enabled(settings)), (std::vector<std::string>{"z", "x", "y"})) << "no entry is on";
    // Settings keys match folders ignoring case, so X turns x off.
    settings.mod.set("X", ModState::Off);
    settings.mod.set("y", ModState::On);
    EXPECT_EQ(Folders(catalog.Enabled(settings)), (std::vector<std::string>{"z", "y"}));
    const auto files = catalog.Files(settings);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->Name(), "z");
    EXPECT_EQ(files[1]->Name(), "y");
    // Files hands out the very shared source object held in Sources.
    EXPECT_EQ(files[0], *catalog.Sources.find("z"));
}

TEST(ModCatalog, OnlySwitchesTheNamedModsOnAndTheRestOff) {
    TempDir dir;
    dir.MakeDir("mods/a");
    dir.MakeDir("mods/b");
    const ModCatalog catalog = ModCatalog::Scan(dir.Path() / "mods");
    Settings settings;
    settings.mod.set("a", ModState::Off);
    settings.mod.set("other", ModState::Off);
    // Only turns on A, matching a, and sets every other catalog mod off. It leaves entries that
    // name no mod as they are and adds nothing for zzz, hence three entries: a, b and other.
    catalog.Only(settings, {"A", "zzz"});
    EXPECT_EQ(settings.mod.size(), 3u);
    EXPECT_EQ(*settings.mod.find("a"), ModState::On);
    EXPECT_EQ(*settings.mod.find("b"), ModState::Off);
    EXPECT_EQ(*settings.mod.find("other"), ModState::Off) << "names of no mod are left alone";
    EXPECT_FALSE(settings.mod.contains("zzz"));
}

TEST(ModCatalog, CloseClosesTheOpenZipArchives) {
    TempDir dir;
    ModCatalogWriteZip(dir, "mods/z.zip", "");
    ModCatalog catalog = ModCatalog::Scan(dir.Path() / "mods");
    auto zip = std::dynamic_pointer_cast<ZipFiles>(*catalog.Sources.find("z"));
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->Read("textures/a.png"), TextBytes("png"));
    EXPECT_NE(zip->Archive(), nullptr);
    catalog.Close();
    // Close resets the archive on the same shared ZipFiles object the test still holds.
    EXPECT_EQ(zip->Archive(), nullptr);
}

TEST(ModFile, ComparesItsSourceByIdentityAndItsPathExactly) {
    TempDir dir;
    dir.MakeDir("one");
    const auto one = std::make_shared<FolderFiles>(dir.Path() / "one");
    const auto same = std::make_shared<FolderFiles>(dir.Path() / "one");
    const ModFile file{one, "textures/SKY.png"};
    EXPECT_EQ(file, (ModFile{one, "textures/SKY.png"}));
    // Equality compares the shared source pointer, so two sources over one folder differ, and the
    // path compares with case.
    EXPECT_NE(file, (ModFile{same, "textures/SKY.png"})) << "another source of the same folder";
    EXPECT_NE(file, (ModFile{one, "textures/sky.png"}));
    const std::unordered_set<ModFile> set{file, {one, "textures/SKY.png"}, {same, "textures/SKY.png"}};
    // The hash agrees with equality: the two equal entries collapse and the other source stays,
    // leaving 2.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(file.ToString(), one->Where("textures/SKY.png"));
}

TEST(ModReport, LinesListTheReplacedImagesAndModels) {
    const ModReport report{1, {"SKY", "WALL"}, {}};
    // The summary line counts both lists; an images or models line is added only when that list is
    // non-empty, with names in their given order.
    EXPECT_EQ(report.Lines(), (std::vector<std::string>{"mods 1: 2 images, 0 models", "images: SKY WALL"}));
    const ModReport both{2, {"SKY"}, {"VUZO", "GUARD"}};
    EXPECT_EQ(both.Lines(),
              (std::vector<std::string>{"mods 2: 1 images, 2 models", "images: SKY", "models: VUZO GUARD"}));
    EXPECT_EQ(ModReport::None().Lines(), (std::vector<std::string>{"mods 0: 0 images, 0 models"}));
    EXPECT_EQ(report.ToString(),
              "ModReport { Mods = 1, Images = [SKY, WALL], Models = [], Summary = mods 1: 2 images, 0 models }");
}
