/*
 * Exercises SaveGames, which keeps each save as a .sav file in a saves folder under the root
 * passed to In and checks every name with IsValidName. Write refuses bad names and unacceptable
 * saves, Read gives none for anything that does not parse, List gives the valid save names, and
 * QuickSlot picks a readable save. Tree lists the whole temporary directory, so a test can prove
 * that refused calls left the disk unchanged.
 */
#include "game/flow/SaveGames.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/TempDir.h"

namespace Qel::Game::Flow {
namespace {

namespace fs = std::filesystem;

// Designated initializers leave deaths at zero, strike unused and no snapshot, so these saves
// compare equal after a write and a read.
SaveGame LevelSave(int level) {
    return SaveGame{.Kind = SaveKind::LevelStart, .Level = level, .Health = 100, .Time = "2024-05-01T13:45:00"};
}

// Every path below the folder, the folder's own files included.
std::vector<fs::path> Tree(const fs::path& root) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(fs::relative(entry.path(), root));
    return paths;
}

TEST(SaveGames, RefusedNamesWriteNothingAnywhereAndReadNone) {
    // Refused names are empty, dot-only or dot-led names, names with either slash, and any name
    // holding two dots in a row, even one without a separator.
    const std::vector<std::string> refused = {
        "", ".", "..", ".hidden", "a/b", "/abs", "a\\b", "..\\up", "up..", "a..b", "../settings",
    };
    Tests::TempDir dir;
    // Seeds the tree with a save outside the store's root, so the before and after listings have
    // content to compare.
    dir.Write("saves/x/keep.sav", "{\"level\":3}");
    auto saves = SaveGames::In(dir.Path() / "user");
    const auto before = Tree(dir.Path());
    for (const auto& name : refused) {
        EXPECT_FALSE(SaveGames::IsValidName(name)) << name;
        EXPECT_FALSE(saves.Write(name, LevelSave(3))) << name;
        EXPECT_FALSE(saves.Read(name)) << name;
    }
    EXPECT_EQ(Tree(dir.Path()), before);
    // Accepted names use letters, digits, single interior dots, symbols and spaces.
    for (const std::string name : {"LASTGAME", "1", "A.B", "MY_SAVE$", "x y"})
        EXPECT_TRUE(SaveGames::IsValidName(name)) << name;
}

TEST(SaveGames, WriteReadAndReplaceLeaveNoTemporaryFile) {
    Tests::TempDir dir;
    auto saves = SaveGames::In(dir.Path());
    EXPECT_EQ(saves.Folder(), dir.Path() / "saves");
    EXPECT_EQ(saves.PathOf("A"), dir.Path() / "saves" / "A.sav");
    // A saves folder that does not exist yet lists as empty and yields no quick slot.
    EXPECT_TRUE(saves.List().empty()) << "no folder yet";
    EXPECT_FALSE(saves.QuickSlot(std::nullopt));
    ASSERT_TRUE(saves.Write("OLD", LevelSave(3)));
    ASSERT_TRUE(saves.Write("OLD", LevelSave(5)));
    EXPECT_EQ(saves.Read("OLD"), LevelSave(5));
    EXPECT_FALSE(saves.Read("NONE"));
    // Replacing OLD left only its final file, with no temporary file beside it.
    EXPECT_EQ(Tree(saves.Folder()), std::vector<fs::path>{"OLD.sav"});
    // A snapshot that is not a JSON object is never written.
    SaveGame broken = LevelSave(4);
    broken.Kind = SaveKind::Snapshot;
    broken.State = "[1, 2]";
    EXPECT_FALSE(saves.Write("BROKEN", broken));
    broken.State = "{\"cut";
    EXPECT_FALSE(saves.Write("BROKEN", broken));
    // Nor is a save of a level that no save may hold (a demo level).
    for (int level : {961, 2, 9}) EXPECT_FALSE(saves.Write("BROKEN", LevelSave(level))) << level;
    EXPECT_FALSE(fs::exists(saves.PathOf("BROKEN")));
}

TEST(SaveGames, ListGivesSaveFilesInOrdinalOrder) {
    Tests::TempDir dir;
    auto saves = SaveGames::In(dir.Path());
    for (const char* name : {"b", "A", "a"})
        ASSERT_TRUE(saves.Write(name, LevelSave(3)));
    dir.Write("saves/notes.txt", "x");
    dir.Write("saves/c.sav.bak", "x");
    dir.Write("saves/d.SAV", "x");
    dir.MakeDir("saves/folder.sav");
    // Only regular files ending in exactly .sav count, and the suffix is cut off. Names sort by
    // byte value, so A comes before a.
    EXPECT_EQ(saves.List(), (std::vector<std::string>{"A", "a", "b"}));
}

TEST(SaveGames, QuickSlotPrefersTheGivenNameElseTheNewestFile) {
    Tests::TempDir dir;
    auto saves = SaveGames::In(dir.Path());
    ASSERT_TRUE(saves.Write("B", LevelSave(3)));
    ASSERT_TRUE(saves.Write("C", LevelSave(4)));
    ASSERT_TRUE(saves.Write("A", LevelSave(5)));
    // The ages are set so that B is newest, then A, then C.
    const auto base = fs::last_write_time(saves.PathOf("A"));
    fs::last_write_time(saves.PathOf("A"), base - std::chrono::hours(2));
    fs::last_write_time(saves.PathOf("B"), base - std::chrono::hours(1));
    fs::last_write_time(saves.PathOf("C"), base - std::chrono::hours(3));
    // A given name that exists and reads wins. A missing name, no name, or a name IsValidName
    // refuses all fall back to the newest readable file.
    EXPECT_EQ(saves.QuickSlot(std::string("C")), std::optional<std::string>("C"));
    EXPECT_EQ(saves.QuickSlot(std::string("MISSING")), std::optional<std::string>("B"));
    EXPECT_EQ(saves.QuickSlot(std::nullopt), std::optional<std::string>("B"));
    EXPECT_EQ(saves.QuickSlot(std::string("../B")), std::optional<std::string>("B"));

    // Files that do not read are passed over, the given one and the newest alike.
    dir.Write("saves/BAD.sav", "{\"level\":961}");
    dir.Write("saves/CUT.sav", "{\"lev");
    fs::last_write_time(saves.PathOf("CUT"), base);
    fs::last_write_time(saves.PathOf("BAD"), base - std::chrono::minutes(1));
    // CUT is now the newest file and BAD is the given name, but neither parses, so B still wins.
    EXPECT_EQ(saves.QuickSlot(std::string("BAD")), std::optional<std::string>("B"));
    EXPECT_EQ(saves.QuickSlot(std::nullopt), std::optional<std::string>("B"));
    for (const char* name : {"A", "B", "C"}) fs::remove(saves.PathOf(name));
    EXPECT_FALSE(saves.QuickSlot(std::nullopt)) << "no save that reads";
}

TEST(SaveGames, AFileWhereTheFolderShouldBeFailsTheWrite) {
    Tests::TempDir dir;
    dir.Write("saves", "plain file");
    auto saves = SaveGames::In(dir.Path());
    // The saves path is a plain file, so every call fails or comes back empty instead of throwing.
    EXPECT_FALSE(saves.Write("A", LevelSave(3)));
    EXPECT_FALSE(saves.Read("A"));
    EXPECT_TRUE(saves.List().empty());
    EXPECT_FALSE(saves.QuickSlot(std::nullopt));
}

TEST(SaveGames, UnreadableOrUnacceptableFilesReadAsNone) {
    Tests::TempDir dir;
    auto saves = SaveGames::In(dir.Path());
    dir.Write("saves/text.sav", "not json");
    dir.Write("saves/beta.sav", "{\"level\":961}");
    dir.MakeDir("saves/dir.sav");
    EXPECT_FALSE(saves.Read("text"));
    EXPECT_FALSE(saves.Read("beta"));
    // A folder named like a save reads as none, just like text that is not JSON and a save with a
    // refused level.
    EXPECT_FALSE(saves.Read("dir"));
}

} // namespace
} // namespace Qel::Game::Flow
