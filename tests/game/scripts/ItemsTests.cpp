#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ModelAnimation.h"
#include "game/scripts/Items.h"
#include "tests/fixtures/ByteWriter.h"
#include "tests/fixtures/LevelFiles.h"
#include "tests/fixtures/ScriptLevel.h"

using Qel::Game::Scripts::Items;
using namespace Qel::Tests;

namespace {

std::size_t ItemsCount(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The level's sprite archive with two item animations and two damaged ones added: one cut
// short (its frames run past the end of the file) and one whose empty paths cannot fit.
Items& ItemsOf(ScriptLevel& level) {
    AnimationSpec thump;
    thump.Speed = 2;
    thump.FrameCount = 3;
    thump.Motion = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    AnimationSpec nuke;
    nuke.FrameCount = 1;
    nuke.Motion = {{0, 0, 1}};
    ByteWriter paths;
    paths.F32(1).U32(0).U32(0).U32(0x7FFFFFFF);
    ByteWriter cut;
    cut.F32(1).U32(0).U32(1000);
    auto& index = level.Sprites->Index;
    index.Add("SW_THUMP", AnimationBytes(thump));
    index.Add("SW_NUKE", AnimationBytes(nuke));
    index.Add("BADPATHS", paths.Take());
    index.Add("CUTSHORT", cut.Take());
    return level.Start().Items;
}

} // namespace

TEST(Items, GetAnimationReadsModelAnimationsOfTheSpriteArchiveAndKeepsEveryAnswer) {
    ScriptLevel level;
    Items& items = ItemsOf(level);
    auto thump = items.GetAnimation("SW_THUMP");
    ASSERT_NE(thump, nullptr);
    EXPECT_EQ(thump->Name, "SW_THUMP");
    EXPECT_EQ(thump->FrameCount, 3);
    EXPECT_EQ(thump->Speed, 2.0f);
    EXPECT_EQ(thump->Motion[2].X, 2.0f);
    EXPECT_EQ(items.GetAnimation("SW_THUMP"), thump); // the same object again
    ASSERT_NE(items.GetAnimation("SW_NUKE"), nullptr);
    EXPECT_EQ(items.GetAnimation("SW_NUKE")->Motion[0].Z, 1.0f);

    // Names are exact; a missing one is none.
    EXPECT_EQ(items.GetAnimation("sw_thump"), nullptr);
    EXPECT_EQ(items.GetAnimation("SW_DUMMY"), nullptr);

    // Without an archive there are no item animations.
    Items none;
    EXPECT_EQ(none.GetAnimation("SW_THUMP"), nullptr);
}

TEST(Items, DamagedItemAnimationsAreNoneAndReportedOnce) {
    ScriptLevel level;
    Items& items = ItemsOf(level);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items.GetAnimation("BADPATHS"), nullptr);
        EXPECT_EQ(items.GetAnimation("CUTSHORT"), nullptr);
        EXPECT_EQ(items.GetAnimation("SW_DUMMY"), nullptr);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ItemsCount(log, "item animation BADPATHS:"), 1u) << log;
    EXPECT_EQ(ItemsCount(log, "item animation CUTSHORT:"), 1u) << log;
    EXPECT_EQ(ItemsCount(log, "\n"), 2u) << log;
}
