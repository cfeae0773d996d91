// The small records and texts of the tools that the level play screen uses.
#include <gtest/gtest.h>

#include "game/tools/DevSession.h"
#include "game/tools/OverlayText.h"
#include "game/tools/Placement.h"
#include "game/tools/mods/CanvasImages.h"
#include "game/tools/mods/ModReport.h"

namespace Qel::Game::Tools {
namespace {

// The position is printed with two decimals (1.005f as "1.00", -2.5 as "-2.50") and the yaw as a
// whole number (89.6 becomes 90), followed by the state text. The second line gives the level, the
// arena and the object count.
TEST(OverlayText, LevelLinesFromThePlacement) {
    Placement where{7, "ROOM1", {1.005f, -2.5f, 300}, 89.6f};
    auto lines = OverlayText::Level(where, 12, "Standing");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Vuzo 1.00 -2.50 300.00 yaw 90 Standing");
    EXPECT_EQ(lines[1], "level 7 arena ROOM1, objects 12");
}

// Summary counts the mods and the replaced images and models. None() is zero of each and compares
// unequal to a report with content.
TEST(ModReport, SummaryCountsTheReplacements) {
    EXPECT_EQ(Mods::ModReport::None().Summary(), "mods 0: 0 images, 0 models");
    Mods::ModReport report{1, {"SKY", "WALL"}, {}};
    EXPECT_EQ(report.Summary(), "mods 1: 2 images, 0 models");
    EXPECT_EQ(report.ToString(),
              "ModReport { Mods = 1, Images = [SKY, WALL], Models = [], Summary = mods 1: 2 images, 0 models }");
    EXPECT_NE(report, Mods::ModReport::None());
}

// FrameName joins name and frame number with an underscore and adds no zero padding.
TEST(CanvasImages, FrameNamesJoinNameAndNumber) {
    EXPECT_EQ(Mods::CanvasImages::FrameName("HEAD", 0), "HEAD_0");
    EXPECT_EQ(Mods::CanvasImages::FrameName("PICKUPS", 12), "PICKUPS_12");
}

// God, Noclip and OneHit start off. ToggleOverlay flips the overlay from its starting off state
// and returns the new state.
TEST(DevSession, SwitchesStartOffAndTheOverlayToggles) {
    DevSession dev;
    EXPECT_EQ(dev.God, Switch::Off);
    EXPECT_EQ(dev.Noclip, Switch::Off);
    EXPECT_EQ(dev.OneHit, Switch::Off);
    EXPECT_EQ(dev.ToggleOverlay(), Switch::On);
    EXPECT_EQ(dev.ToggleOverlay(), Switch::Off);
    EXPECT_EQ(ToString(Switch::On), "on");
}

} // namespace
} // namespace Qel::Game::Tools
