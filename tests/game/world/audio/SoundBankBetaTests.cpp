// The sound bank of a beta demo level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/BetaDemo.h"
#include "game/world/audio/SoundBank.h"
#include "tests/fixtures/ArchiveFiles.h"
#include "tests/fixtures/BetaFiles.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/WavFiles.h"

namespace Qel::Game::Audio {
namespace {

// An 8-bit mono WAV whose rate tells where it came from.
std::vector<std::uint8_t> Marked(int rate) {
    return Tests::WavBytes(1, rate, 8, {128, 192});
}

} // namespace

TEST(SoundBank, ForBetaSearchesTheDemosTablesNewestFirst) {
    Tests::BetaLevelFiles level;
    level.Level = 6;
    level.SSounds = {{"step", 1, 100, Marked(11025)}, {"Hum", 0, 5, Marked(8000)}};
    level.OSounds = {{"door", 0, 200, Marked(22050)}, {"step", 0, 300, Marked(16000)}};
    Tests::BetaDemoFiles demo;
    demo.Levels = {level};
    demo.CommonSounds = {{"shot", 0, 400, Marked(44100)}, {"door", 1, 1, Marked(8000)}};
    Tests::TempDir dir;
    Tests::WriteBetaDemo(dir, demo);
    const Formats::BetaDemo beta{dir.Path().string()};

    SoundBank bank = SoundBank::ForBeta(beta, 966);
    ASSERT_EQ(bank.Sources().size(), 3u);
    EXPECT_TRUE(bank.ArenaSounds().empty());
    // Names are stored in upper case; the level's O table wins over S and the common table.
    const auto step = bank.Get("STEP");
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->Volume, 300);
    EXPECT_EQ(step->Sound->Rate, 16000);
    EXPECT_FALSE(step->Sound->Loop);
    EXPECT_EQ(bank.Get("DOOR")->Sound->Rate, 22050);
    EXPECT_EQ(bank.Get("HUM")->Volume, 5);
    EXPECT_EQ(bank.Get("SHOT")->Sound->Rate, 44100);
    EXPECT_FALSE(bank.Get("step").has_value());

    // A level without tables of its own has the common one only.
    Tests::BetaDemoFiles bare;
    bare.CommonSounds = demo.CommonSounds;
    Tests::TempDir other;
    Tests::WriteBetaDemo(other, bare);
    EXPECT_EQ(SoundBank::ForBeta(Formats::BetaDemo{other.Path().string()}, 961).Sources().size(), 1u);
}

} // namespace Qel::Game::Audio
