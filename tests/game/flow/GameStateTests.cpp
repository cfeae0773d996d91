/*
 * Checks GameState, the campaign record: its fresh values, how Save turns it into a SaveGame with
 * the time taken from a clock, and how EnterLastLevel moves on while carrying the health. It also
 * checks how Load takes a SaveGame back, keeping the snapshot text only for snapshot saves and the
 * carried health only for level-start saves. SaveGame's equality, text form and kind numbers are
 * checked as well.
 */
#include "game/flow/GameState.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/ManualClock.h"

namespace Qel::Game::Flow {
namespace {

// A default-built state starts at level 7 with nothing carried or pending and the splash flag set.
TEST(GameState, StartsAtTheFirstLevelOfTheCampaign) {
    GameState state;
    EXPECT_EQ(state.Level, 7);
    EXPECT_EQ(state.Deaths, 0);
    EXPECT_FALSE(state.StrikeUsed || state.DebugKeys);
    EXPECT_FALSE(state.Carry || state.Snapshot || state.QuickSlot || state.Notice || state.StartArena);
    EXPECT_TRUE(state.Splash) << "the first main menu plays its intro picture";
    EXPECT_EQ(state.Stats.Shots + state.Stats.Kills + state.Stats.TownFlags, 0);
}

// The time is the clock's local time as year-month-day, a T, then hour:minute:second, zero-padded,
// so a second of 7 prints as 07.
TEST(GameState, SaveTakesItsTimeFromTheClock) {
    Tests::ManualClock clock;
    clock.Local = {2024, 5, 1, 13, 45, 0};
    GameState state(clock);
    EXPECT_EQ(state.Save(SaveKind::LevelStart).Time, "2024-05-01T13:45:00");
    clock.Local = {1999, 12, 31, 23, 59, 7};
    EXPECT_EQ(state.Save(SaveKind::BeforeLevel).Time, "1999-12-31T23:59:07");
}

// From level 8 the last level is 5; the carry keeps the 37 health and drops its pickup list.
TEST(GameState, EnterLastLevelMovesOnAndCarriesTheHealthWithoutPickups) {
    GameState state;
    state.Level = 8;
    state.Carry = FallCarry{12, {"AMMO"}};
    state.EnterLastLevel(37);
    EXPECT_EQ(state.Level, 5);
    EXPECT_EQ(state.Carry, (FallCarry{37, {}}));
    // The save made next is the start of the last level, with the health carried into it; one
    // of another kind keeps full health.
    const SaveGame save = state.Save(SaveKind::LevelStart);
    EXPECT_EQ(save.Level, 5);
    EXPECT_EQ(save.Health, 37);
    EXPECT_EQ(state.Save(SaveKind::BeforeLevel).Health, 100);
}

// Whatever the state carries, a Snapshot-kind save has health 100 and no State text, even though a
// snapshot is set; the default clock gives a time of the checked pattern.
TEST(GameState, SaveCopiesTheCampaignWithFullHealthTheTimeAndNoSnapshot) {
    GameState state;
    state.Level = 4;
    state.Deaths = 3;
    state.StrikeUsed = true;
    state.Snapshot = "{\"level\":4}";
    state.Carry = FallCarry{40, {"MEDKIT"}};
    SaveGame save = state.Save(SaveKind::Snapshot);
    EXPECT_EQ(save.Kind, SaveKind::Snapshot);
    EXPECT_EQ(save.Level, 4);
    EXPECT_EQ(save.Health, 100);
    EXPECT_EQ(save.Deaths, 3);
    EXPECT_TRUE(save.StrikeUsed);
    EXPECT_FALSE(save.State);
    EXPECT_TRUE(std::regex_match(save.Time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << save.Time;
}

TEST(GameState, LoadKeepsTheSnapshotTextOnlyForSnapshotSavesAndCarriesALevelStartsHealth) {
    struct Case {
        SaveKind Kind;
        bool KeepsSnapshot;
    };
    // Kind 42 is none of the listed kinds and is handled like the non-snapshot kinds.
    const std::vector<Case> cases = {
        {SaveKind::Snapshot, true},
        {SaveKind::BeforeLevel, false},
        {SaveKind::LevelStart, false},
        {static_cast<SaveKind>(42), false},
    };
    for (const auto& c : cases) {
        GameState state;
        state.Snapshot = "old";
        state.Carry = FallCarry{55, {}};
        SaveGame save{.Kind = c.Kind, .Level = 5, .Health = 20, .Deaths = 2, .StrikeUsed = true, .Time = "t",
                      .State = std::string("{\"a\":1}")};
        state.Load(save);
        EXPECT_EQ(state.Level, 5);
        EXPECT_EQ(state.Deaths, 2);
        EXPECT_TRUE(state.StrikeUsed);
        // Only a LevelStart save replaces the carry, using the save's health of 20 and no pickups.
        if (c.Kind == SaveKind::LevelStart) EXPECT_EQ(state.Carry, (FallCarry{20, {}})) << "the level starts with the save's health";
        else EXPECT_EQ(state.Carry, (FallCarry{55, {}})) << "the carry is not the save's";
        // For Snapshot saves the snapshot text comes from the save's State; for all other kinds it
        // is cleared, even though the state held "old".
        if (c.KeepsSnapshot) EXPECT_EQ(state.Snapshot, std::optional<std::string>("{\"a\":1}"));
        else EXPECT_FALSE(state.Snapshot) << ToString(c.Kind);
    }
}

// Copies compare field by field. The text form prints the unset State as nothing, an unlisted kind
// prints as its number, and the last checks fix the numeric values of two kinds.
TEST(GameState, SaveGameIsARecordCopiedWithChanges) {
    SaveGame save{.Kind = SaveKind::BeforeLevel, .Level = 6, .Health = 80, .Time = "2024-05-01T13:45:00"};
    SaveGame copy = save;
    copy.Health = 100;
    EXPECT_NE(copy, save);
    copy.Health = save.Health;
    EXPECT_EQ(copy, save);
    EXPECT_EQ(save.ToString(), "SaveGame { Kind = BeforeLevel, Level = 6, Health = 80, Deaths = 0, StrikeUsed = False, "
                               "Time = 2024-05-01T13:45:00, State =  }");
    EXPECT_EQ(ToString(static_cast<SaveKind>(42)), "42");
    EXPECT_EQ(static_cast<int>(SaveKind::Snapshot), 1003);
    EXPECT_EQ(static_cast<int>(SaveKind::BeforeLevel), 6);
}

} // namespace
} // namespace Qel::Game::Flow
