/*
 * Checks LevelFlow's campaign order and per-level rules. Next moves along 7, 6, 3, 4, 8, 5, stays
 * on 5 at the end and sends any other level to 7. SaveName gives campaign levels their one-based
 * position and others "0". AfterLevel sends the first four to statistics, 8 to the last-level
 * path, and everything else, or any game over, to the menu.
 */
#include "game/flow/LevelFlow.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace Qel::Game::Flow {
namespace {

TEST(LevelFlow, TheCampaignPlaysSevenSixThreeFourEightFive) {
    EXPECT_EQ(LevelFlow::Order, (std::array<std::int32_t, 6>{7, 6, 3, 4, 8, 5}));
}

TEST(LevelFlow, NextSaveNameAndAfterLevelOfEveryKindOfLevel) {
    using After = LevelFlow::After;
    const struct {
        std::int32_t Level;
        std::int32_t Next;
        const char* SaveName;
        After Normal; // after the level without game over
    } cases[] = {
        {7, 6, "1", After::Statistics}, {6, 3, "2", After::Statistics}, {3, 4, "3", After::Statistics},
        {4, 8, "4", After::Statistics}, {8, 5, "5", After::LastLevel},  {5, 5, "6", After::Menu},
        {961, 7, "0", After::Menu},     {963, 7, "0", After::Menu},     {0, 7, "0", After::Menu},
        {1, 7, "0", After::Menu},       {-7, 7, "0", After::Menu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Level);
        EXPECT_EQ(LevelFlow::Next(c.Level), c.Next);
        EXPECT_EQ(LevelFlow::SaveName(c.Level), c.SaveName);
        EXPECT_EQ(LevelFlow::AfterLevel(c.Level, GameOver::No), c.Normal) << ToString(c.Normal);
        EXPECT_EQ(LevelFlow::AfterLevel(c.Level, GameOver::Yes), After::Menu) << "game over always ends at the menu";
    }
}

} // namespace
} // namespace Qel::Game::Flow
