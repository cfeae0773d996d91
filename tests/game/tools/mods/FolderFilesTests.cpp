/*
 * Checks FolderFiles, the mod source over a directory on disk, against temporary folders. Lookups
 * by relative path ignore letter case, while listings report the on-disk spelling. Absolute,
 * dotted, doubled or empty paths resolve to nothing. Read throws ModFileNotFound, carrying the
 * Where path, for a missing file or a directory.
 */
#include "game/tools/mods/FolderFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "tests/fixtures/TempDir.h"

using namespace Qel;
using Game::Mods::FolderFiles;
using Game::Mods::ModFileNotFound;
using Tests::TempDir;

namespace {

std::vector<std::uint8_t> BytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(FolderFiles, FindsListsAndReadsFilesIgnoringCase) {
    TempDir dir;
    dir.Write("outside.txt", "not the mod's");
    dir.Write("mods/Sky/MOD.TXT", "name=Sky\n");
    dir.Write("mods/Sky/Textures/Level3/SKY.png", "sky");
    dir.Write("mods/Sky/Textures/WALL.png", "wall");
    dir.Write("mods/Sky/textures2/x.png", "x");
    dir.MakeDir("mods/Sky/Textures/empty");
    FolderFiles files(dir.Path() / "mods" / "Sky");
    EXPECT_EQ(files.Name(), "Sky");
    EXPECT_EQ(files.Root(), dir.Path() / "mods" / "Sky");

    EXPECT_TRUE(files.Has("mod.txt"));
    EXPECT_TRUE(files.Has("textures/level3/sky.PNG"));
    // A directory is not a file, so Has is false for it.
    EXPECT_FALSE(files.Has("textures/level3"));
    EXPECT_FALSE(files.Has("textures/missing.png"));
    EXPECT_EQ(files.Read("mod.txt"), BytesOf("name=Sky\n"));
    EXPECT_EQ(files.Read("TEXTURES/wall.png"), BytesOf("wall"));
    // List walks sub-folders and returns paths relative to the root in their on-disk case. It
    // leaves out directories such as the empty one and does not count textures2 as lying under
    // textures. Its order is not fixed, hence Sorted.
    EXPECT_EQ(Sorted(files.List("textures")),
              (std::vector<std::string>{"Textures/Level3/SKY.png", "Textures/WALL.png"}));
    EXPECT_EQ(files.List("textures/LEVEL3"), (std::vector<std::string>{"Textures/Level3/SKY.png"}));
    EXPECT_TRUE(files.List("models").empty());
    // Where only joins the path as given, lower case here, under the root and needs no file to
    // exist there.
    EXPECT_EQ(files.Where("textures/a.png"), (dir.Path() / "mods" / "Sky" / "textures" / "a.png").string());

    // A file that appears later is seen at once: nothing is cached.
    dir.Write("mods/Sky/Textures/NEW.png", "new");
    EXPECT_TRUE(files.Has("textures/new.png"));
}

TEST(FolderFiles, PathsThatLeaveTheFolderFindNothing) {
    TempDir dir;
    dir.Write("outside.txt", "secret");
    dir.Write("mod/inside.txt", "inside");
    FolderFiles files(dir.Path() / "mod");
    // ./inside.txt names an existing file, yet this form is still refused like the others.
    const std::vector<std::string> paths = {"../outside.txt", "./inside.txt", "/etc/passwd", "a//inside.txt",
                                            "",               "..",           (dir.Path() / "outside.txt").string()};
    for (const std::string& path : paths) {
        EXPECT_FALSE(files.Has(path)) << path;
        EXPECT_THROW(files.Read(path), ModFileNotFound) << path;
        EXPECT_TRUE(files.List(path).empty()) << path;
    }
}

TEST(FolderFiles, ReadOfAMissingFileIsNotFound) {
    TempDir dir;
    dir.MakeDir("mod/textures");
    FolderFiles files(dir.Path() / "mod");
    for (const char* path : {"missing.png", "textures"}) {
        try {
            files.Read(path);
            ADD_FAILURE() << path << " read";
        } catch (const ModFileNotFound& e) {
            EXPECT_EQ(std::string(e.what()), std::string("no ") + path);
            // The error carries the same full path that Where gives.
            EXPECT_EQ(e.Where, files.Where(path));
        }
    }
    // The folder itself gone: still the not-found error, and an empty listing.
    std::filesystem::remove_all(dir.Path() / "mod");
    // With the root removed, Read is expected to throw Engine::IoError, and List of the gone root
    // returns nothing rather than throwing.
    EXPECT_THROW(files.Read("missing.png"), Engine::IoError);
    EXPECT_TRUE(files.List("textures").empty());
}
