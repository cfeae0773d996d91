/*
 * Checks GameOptions' value semantics and its text form. Equality compares every field but the
 * Import callback, tells an empty Mods list apart from none, and treats a Gamma of 0.0 and -0.0 as
 * equal, as float comparison does. ToString lists the fields in declared order and prints an unset
 * optional as nothing after "= ".
 */
#include "game/flow/GameOptions.h"

#include <string>

#include <gtest/gtest.h>

namespace Qel::Game::Flow {
namespace {

TEST(GameOptions, EqualityWalksEveryFieldButTheImportCallback) {
    GameOptions a;
    GameOptions b;
    b.Import = [] {};
    EXPECT_EQ(a, b);

    GameOptions c;
    c.Level.Level = 3;
    EXPECT_NE(a, c);
    GameOptions d;
    d.Mods = std::vector<std::string>{};
    EXPECT_NE(a, d); // an empty list is not none
    GameOptions e;
    e.HiddenFrames = Engine::Render::HiddenFrames::Swapchain;
    EXPECT_NE(a, e);
    GameOptions f, g;
    f.Gamma = 0.0f;
    g.Gamma = -0.0f;
    EXPECT_EQ(f, g);
}

TEST(GameOptions, TextNamesTheFieldsInOrder) {
    GameOptions o;
    o.Start = Start::Statistics;
    o.Stereo = Engine::Render::Stereo::TabReversed;
    o.Quality = Engine::Render::EffectQuality::Mobile;
    o.Counts = {1, 2};
    o.HiddenSize = Engine::Resolution{640, 480};
    const std::string text = o.ToString();
    // An rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("GameOptions { Start = Statistics, Level = ViewerOptions { Level = 0, ", 0), 0u) << text;
    EXPECT_NE(text.find("}, Display = Window, Page = Main, Splash = True, Phase = , Counts = [1, 2], Towns = , "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Stereo = TabReversed, StereoSeparation = , "), std::string::npos) << text;
    EXPECT_NE(text.find("Quality = Mobile, Presses = , Mods = , "), std::string::npos) << text;
    EXPECT_NE(text.find("HiddenSize = 640x480, HiddenFrames = Offscreen, RecordAudio = , Import =  }"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace Qel::Game::Flow
