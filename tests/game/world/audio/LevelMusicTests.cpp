/*
 * Drives LevelMusic over a real SoundMixer on a muted device and checks how arenas map to tracks,
 * how Enter starts a track and moves the previous one to the outgoing slot, how Update fades both,
 * and how the ambience loop follows the arena. Each test builds a fresh LevelMusicStage, calls
 * Enter in some order, advances time with Steps, then reads the incoming and outgoing Track, the
 * mixer's voices and the lines printed to std::cout. The worked volumes follow one rate: about
 * 62.75 a step in and twice that out, so 60 steps bring a track to about 3764.7.
 */
#include "game/world/audio/LevelMusic.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Numbers.h"
#include "game/world/audio/SoundMixer.h"
#include "tests/game/world/audio/MixCapture.h"

namespace Qel::Game::Audio {
namespace {

using Tests::ConstantSound;

// Builds a NameTable by calling set once for each pair, in the order given.
LevelMusic::NameTable Table(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    LevelMusic::NameTable table;
    for (const auto& [key, value] : pairs)
        table.set(key, value);
    return table;
}

// A muted device, a mixer over a few tracks, the music of four arenas, and what it prints.
struct LevelMusicStage {
    Engine::AudioDevice device{true};
    std::unordered_map<std::string, SoundMixer::Entry> sounds{
        {"ALPHA", {ConstantSound(0.5f, 4000), 32767}}, {"BETA", {ConstantSound(0.5f, 4000), 32767}},
        {"GAMMA", {ConstantSound(0.5f, 4000), 32767}}, {"CORRIDOR", {ConstantSound(0.5f, 4000), 32767}},
        {"WIND", {ConstantSound(0.25f, 10), 32767}},
    };
    // The mixer resolves a track name through this lambda, which captures this, so a copy of the
    // stage would still read the original's sounds map; copying is deleted below for that reason.
    // Names absent from sounds, such as SILENCE, come back empty.
    SoundMixer mixer{device, [this](const std::string& name) -> std::optional<SoundMixer::Entry> {
                         auto it = sounds.find(name);
                         if (it == sounds.end()) return std::nullopt;
                         return it->second;
                     }};
    // CELLAR maps to an empty name and VAULT to a name that sounds does not hold; the tests use
    // them for the corridor fallback and for a track that cannot start.
    LevelMusic music{
        mixer,
        Table(
            {{"HALL", "ALPHA"}, {"YARD", "BETA"}, {"ROOF", "GAMMA"}, {"CELLAR", ""}, {"VAULT", "SILENCE"}})};
    Tests::MixCapture capture;
    std::ostringstream printed;
    // The std::cout buffer in place before construction. The constructor swaps printed's buffer in
    // and the destructor puts this one back, so each test reads only its own output.
    std::streambuf* console;

    LevelMusicStage() : console(std::cout.rdbuf(printed.rdbuf())) {}
    ~LevelMusicStage() { std::cout.rdbuf(console); }
    LevelMusicStage(const LevelMusicStage&) = delete;
    LevelMusicStage& operator=(const LevelMusicStage&) = delete;

    // Advances music by n frames of 1/60 s each, so 60 steps stand for one second of fading.
    void Steps(int n) {
        for (int i = 0; i < n; ++i)
            music.Update(1.0f / 60);
    }
};

// TrackOf falls back to CORRIDOR for an arena mapped to an empty name, for one missing from the
// table, and for a different letter case, so the lookup is case-sensitive.
TEST(LevelMusic, TrackOfFallsBackToCorridor) {
    LevelMusicStage stage;
    EXPECT_EQ(stage.music.TrackOf("HALL"), "ALPHA");
    EXPECT_EQ(stage.music.TrackOf("CELLAR"), "CORRIDOR"); // named, but empty
    EXPECT_EQ(stage.music.TrackOf("NOWHERE"), "CORRIDOR");
    EXPECT_EQ(stage.music.TrackOf("hall"), "CORRIDOR");
}

TEST(LevelMusic, EnterStartsTheArenaTrackOnTheMusicBusAndFadesItIn) {
    LevelMusicStage stage;
    stage.music.Enter("HALL");
    EXPECT_EQ(stage.printed.str(), "Music: ALPHA\n");
    const LevelMusic::Track incoming = stage.music.Incoming();
    EXPECT_EQ(incoming.Name, "ALPHA");
    ASSERT_NE(incoming.Voice, 0);
    EXPECT_EQ(incoming.Volume, 0.0f);
    EXPECT_EQ(stage.mixer.VoiceOf(incoming.Voice)->Name, "ALPHA");
    EXPECT_EQ(stage.music.CurrentArena(), "HALL");

    // Entering the current arena again, or an empty arena name, is expected to start, print and
    // fade nothing.
    stage.music.Enter("HALL");
    stage.music.Enter("");
    EXPECT_EQ(stage.printed.str(), "Music: ALPHA\n");
    EXPECT_EQ(stage.device.PlayingCount(), 1u);

    stage.Steps(60); // one second: 3764.7 of the 32767
    const float volume = stage.music.Incoming().Volume;
    EXPECT_NEAR(volume, 3764.7058f, 0.01f);
    // The fade keeps a float volume, and the voice gets it as an integer through SaturatingInt, so
    // the check compares against that same call rather than against a literal.
    const std::int32_t truncated = Engine::SaturatingInt(volume);
    EXPECT_EQ(stage.mixer.VoiceOf(incoming.Voice)->Volume, truncated);

    // Heard on the music bus only.
    stage.device.Levels = {0.0f, 1.0f};
    // With the first level at zero, the second at one and the music filter off, a single mixed
    // frame is the sound's 0.5 sample scaled only by the mixer's gain for the truncated volume.
    stage.device.MusicFilter = false;
    const auto mixed = stage.capture.Mix(stage.device, 1);
    EXPECT_NEAR(mixed.at(0), 0.5f * SoundMixer::Gain(static_cast<float>(truncated)), 1e-6f);

    // 660 steps in all would reach about 41412, so the volume is expected to stop at exactly
    // 32767, both in the fade and on the voice.
    stage.Steps(600);
    EXPECT_EQ(stage.music.Incoming().Volume, 32767.0f);
    EXPECT_EQ(stage.mixer.VoiceOf(incoming.Voice)->Volume, 32767);
}

// Re-entering the arena whose track is fading out swaps the two slots. ALPHA comes back as
// incoming with its own voice and current volume, BETA becomes outgoing, and nothing new plays or
// prints.
TEST(LevelMusic, GoingBackFadesTheOutgoingTrackInAgainWithoutANewPlay) {
    LevelMusicStage stage;
    stage.music.Enter("HALL");
    stage.Steps(60);
    const std::int32_t alpha = stage.music.Incoming().Voice;
    stage.music.Enter("YARD");
    EXPECT_EQ(stage.printed.str(), "Music: ALPHA\nMusic: BETA\n");
    EXPECT_EQ(stage.music.Outgoing().Name, "ALPHA");
    EXPECT_EQ(stage.music.Outgoing().Voice, alpha);
    const std::int32_t beta = stage.music.Incoming().Voice;
    ASSERT_NE(beta, 0);

    // After 15 steps the incoming BETA is at 15 × 62.75 ≈ 941.2, a quarter of a second's rise.
    // ALPHA has lost 15 × 125.5 ≈ 1882 and sits near 1882.4.
    stage.Steps(15);
    const float fading = stage.music.Outgoing().Volume;
    const float rising = stage.music.Incoming().Volume;
    EXPECT_LT(fading, 3764.7058f - 1000); // falling twice as fast as the other rises
    EXPECT_NEAR(rising, 3764.7058f / 4, 0.01f);

    stage.music.Enter("HALL");
    EXPECT_EQ(stage.printed.str(), "Music: ALPHA\nMusic: BETA\n");
    EXPECT_EQ(stage.device.PlayingCount(), 2u);
    EXPECT_EQ(stage.music.Incoming().Name, "ALPHA");
    EXPECT_EQ(stage.music.Incoming().Voice, alpha);
    EXPECT_EQ(stage.music.Incoming().Volume, fading);
    EXPECT_EQ(stage.music.Outgoing().Name, "BETA");
    EXPECT_EQ(stage.music.Outgoing().Voice, beta);
    EXPECT_EQ(stage.music.Outgoing().Volume, rising);

    stage.Steps(1);
    EXPECT_GT(stage.music.Incoming().Volume, fading); // from where it was, not from 0
    // BETA falls from about 941.2 at 125.5 a step and passes zero on the eighth step. Within these
    // 11 steps since the swap its voice is stopped and the outgoing slot is cleared to an empty
    // name and voice 0.
    stage.Steps(10);
    EXPECT_EQ(stage.music.Outgoing().Name, "");
    EXPECT_EQ(stage.music.Outgoing().Voice, 0);
    EXPECT_FALSE(stage.device.IsActive(beta));
    EXPECT_FALSE(stage.mixer.IsPlaying("BETA"));
    EXPECT_TRUE(stage.mixer.IsVoicePlaying(alpha));
}

// ALPHA starts the fade-out at about 3764.7 and loses 125.5 a step, so 29 steps leave about 125.5.
// The 30th step brings it to about zero and the 31st surely below zero; Steps(2) covers both, so
// the check does not rest on where float rounding lands the 30th.
TEST(LevelMusic, TheOutgoingTrackStopsOnceItsVolumeFallsBelowZero) {
    LevelMusicStage stage;
    stage.music.Enter("HALL");
    stage.Steps(60);
    const std::int32_t alpha = stage.music.Incoming().Voice;
    stage.music.Enter("YARD");
    stage.Steps(29); // 3764.7 less 29 steps of 125.5
    EXPECT_EQ(stage.music.Outgoing().Voice, alpha);
    EXPECT_TRUE(stage.device.IsActive(alpha));
    EXPECT_EQ(stage.mixer.VoiceOf(alpha)->Volume, Engine::SaturatingInt(stage.music.Outgoing().Volume));
    stage.Steps(2);
    EXPECT_EQ(stage.music.Outgoing().Name, "");
    EXPECT_FALSE(stage.device.IsActive(alpha));
    EXPECT_FALSE(stage.mixer.IsPlaying("ALPHA"));
}

// Entering a third arena while a track still fades out stops that voice at once, moves the current
// incoming track to outgoing and starts the new one, so at most two music voices play.
TEST(LevelMusic, AThirdTrackStopsTheOneStillFadingOut) {
    LevelMusicStage stage;
    stage.music.Enter("HALL");
    stage.Steps(60);
    const std::int32_t alpha = stage.music.Incoming().Voice;
    stage.music.Enter("YARD");
    stage.Steps(5);
    ASSERT_TRUE(stage.device.IsActive(alpha)); // still fading out
    const std::int32_t beta = stage.music.Incoming().Voice;
    stage.music.Enter("ROOF");
    EXPECT_FALSE(stage.device.IsActive(alpha));
    EXPECT_EQ(stage.music.Outgoing().Voice, beta);
    EXPECT_EQ(stage.music.Incoming().Name, "GAMMA");
    EXPECT_EQ(stage.device.PlayingCount(), 2u);
}

TEST(LevelMusic, ArenasWithoutMusicPlayCorridorAndUnknownTracksStayQuiet) {
    LevelMusicStage stage;
    stage.music.Enter("CELLAR");
    stage.music.Enter("NOWHERE"); // the same track: nothing new
    EXPECT_EQ(stage.printed.str(), "Music: CORRIDOR\n");
    EXPECT_EQ(stage.device.PlayingCount(), 1u);

    stage.music.Enter("VAULT"); // a track no sound table holds
    EXPECT_EQ(stage.printed.str(), "Music: CORRIDOR\n");
    // A track the mixer cannot find still becomes the incoming name, with voice 0, but nothing is
    // printed. The Music line is expected only for tracks that actually start.
    EXPECT_EQ(stage.music.Incoming().Name, "SILENCE");
    EXPECT_EQ(stage.music.Incoming().Voice, 0);
    EXPECT_EQ(stage.music.Outgoing().Name, "CORRIDOR");
    // CORRIDOR was never stepped, so it starts fading out from volume 0. It drops below zero
    // within the first step and stops, which leaves no voice playing.
    stage.Steps(60);
    EXPECT_EQ(stage.music.Outgoing().Name, "");
    EXPECT_EQ(stage.device.PlayingCount(), 0u);
}

TEST(LevelMusic, AmbienceLoopsPerArenaAndStopsWhereThereIsNone) {
    LevelMusicStage stage;
    stage.music.Enter("HALL");
    EXPECT_EQ(stage.music.AmbienceVoice(), 0); // no ambience table
    EXPECT_EQ(stage.device.PlayingCount(), 1u);

    // Ambience is a public NameTable set after construction and read on the next Enter. YARD and
    // ROOF share WIND, so the second Enter keeps the same voice instead of restarting it.
    stage.music.Ambience = Table({{"YARD", "WIND"}, {"ROOF", "WIND"}});
    stage.music.Enter("YARD");
    const std::int32_t wind = stage.music.AmbienceVoice();
    ASSERT_NE(wind, 0);
    EXPECT_EQ(stage.music.CurrentAmbience(), "WIND");
    stage.capture.Mix(stage.device, 100); // longer than the 10-frame sound
    // The sound was built without its loop flag, so it is still active after 100 frames only
    // because the ambience voice is expected to loop.
    EXPECT_TRUE(stage.device.IsActive(wind));

    stage.music.Enter("ROOF");
    EXPECT_EQ(stage.music.AmbienceVoice(), wind);

    // HALL has no ambience entry, so entering it stops WIND and clears the current ambience name.
    stage.music.Enter("HALL");
    EXPECT_EQ(stage.music.AmbienceVoice(), 0);
    EXPECT_EQ(stage.music.CurrentAmbience(), "");
    EXPECT_FALSE(stage.device.IsActive(wind));
    EXPECT_FALSE(stage.mixer.IsPlaying("WIND"));
}

} // namespace
} // namespace Qel::Game::Audio
