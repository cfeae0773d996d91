#include "game/flow/SaveGames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/TempDir.h"

namespace Qel::Game::Flow {
namespace {

SaveGame LevelSave(int level) {
    return SaveGame{.Kind = SaveKind::LevelStart, .Level = level, .Health = 100, .Time = "2024-05-01T13:45:00"};
}

TEST(SaveGames, RefusedNamesWriteNothingAndReadNone) {
    const std::vector<std::string> refused = {
        "", ".", "..", ".hidden", "a/b", "/abs", "a\\b", "..\\up", "up..", "a..b", "../settings",
    };
    Tests::TempDir dir;
    auto saves = SaveGames::In(dir.Path());
    for (const auto& name : refused) {
        EXPECT_FALSE(SaveGames::IsValidName(name)) << name;
        EXPECT_FALSE(saves.Write(name, LevelSave(3))) << name;
        EXPECT_FALSE(saves.Read(name)) << name;
    }
    EXPECT_FALSE(saves.QuickSlot(std::nullopt)) << "nothing was written";
    for (const std::string name : {"LASTGAME", "1", "A.B", "MY_SAVE$", "x y"})
        EXPECT_TRUE(SaveGames::IsValidName(name)) << name;
}

TEST(SaveGames, ReadGivesWhatWasWrittenAndQuickSlotPrefersTheGivenName) {
    Tests::TempDir dir;
    auto saves = SaveGames::In(dir.Path());
    EXPECT_EQ(saves.Folder(), dir.Path() / "saves");
    ASSERT_TRUE(saves.Write("OLD", LevelSave(3)));
    ASSERT_TRUE(saves.Write("NEW", LevelSave(4)));
    EXPECT_EQ(saves.Read("OLD"), LevelSave(3));
    EXPECT_FALSE(saves.Read("NONE"));
    EXPECT_EQ(saves.QuickSlot(std::string("OLD")), std::optional<std::string>("OLD"));
    EXPECT_EQ(saves.QuickSlot(std::string("MISSING")), std::optional<std::string>("NEW"));
    EXPECT_EQ(saves.QuickSlot(std::nullopt), std::optional<std::string>("NEW"));
    // Writing a name again replaces its save.
    ASSERT_TRUE(saves.Write("OLD", LevelSave(5)));
    EXPECT_EQ(saves.Read("OLD"), LevelSave(5));
}

} // namespace
} // namespace Qel::Game::Flow
