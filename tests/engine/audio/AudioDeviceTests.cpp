/*
 * Checks the audio mixer in muted mode, where Update mixes the frames that the elapsed time makes
 * due and Record captures them as a float stereo WAV file. Capture wraps each group of Update
 * calls in Record and EndRecording and reads the samples back. Each test plays sounds or streams,
 * mixes a known number of frames and compares output samples with values traced by hand. The cases
 * cover frame timing, the capture header, resampling, pan, the 64-voice pool and its ids, looping,
 * streams, the limiter, bus levels, the music filter and PCM conversion.
 */
#include "engine/audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/core/Errors.h"
#include "tests/fixtures/TempDir.h"

namespace Qel::Engine {
namespace {

using Tests::TempDir;

// Reads a little-endian 32-bit value. The top byte is widened to unsigned first, because shifting
// a byte of 0x80 or more left by 24 as an int would reach the sign bit.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Little-endian 16-bit read, the byte order of WAV header fields.
std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Runs Update calls under a fresh capture and returns the interleaved stereo samples mixed.
struct Capture {
    TempDir dir;
    // Each call records into the same mix.wav, which Record replaces, so the result holds only
    // this call's frames. The first 44 bytes are the WAV header and the rest is floats, left then
    // right for each frame. The copy is skipped when the file holds only the header.
    std::vector<float> Mix(AudioDevice& device, std::initializer_list<float> frameTimes) {
        const auto path = dir.Path() / "mix.wav";
        device.Record(path);
        for (float seconds : frameTimes) device.Update(seconds);
        device.EndRecording();
        const auto bytes = ReadAllBytes(path);
        std::vector<float> samples((bytes.size() - 44) / 4);
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 4);
        return samples;
    }
    std::vector<float> Mix(AudioDevice& device, float seconds) { return Mix(device, {seconds}); }
};

// The frame time for which the muted device mixes exactly n frames: n / 44100 as a float can
// fall a hair short of n frames, so step up to the next float that does not.
float Frames(int n) {
    // For n = 100, 100 / 44100 is rounded to the nearest float. If that float times 44100,
    // computed in double, falls below 100, the loop steps up one float at a time until it no
    // longer does.
    float seconds = static_cast<float>(n) / 44100;
    while (static_cast<double>(seconds) * 44100 < n) seconds = std::nextafter(seconds, 1.0f);
    return seconds;
}

// Builds a sound from raw interleaved samples; Constant below makes a mono sound whose every frame
// has the same value.
SoundRef MakeSound(std::vector<float> samples, int channels, int rate, bool loop = false) {
    auto s = std::make_shared<Sound>();
    s->Samples = std::move(samples);
    s->Channels = channels;
    s->Rate = rate;
    s->Loop = loop;
    return s;
}
SoundRef Constant(float value, int frames, int rate = 44100, bool loop = false) {
    return MakeSound(std::vector<float>(static_cast<std::size_t>(frames), value), 1, rate, loop);
}

// Due frames add up across calls: 1/60 s at 44100 Hz is 735 frames and 1/7 s is 6300. Three calls
// of a quarter frame add to 0.75 and mix nothing, while three of 0.4 add to 1.2 and mix one frame.
// So the fraction is carried to the next call, not dropped.
TEST(AudioDevice, MutedModeMixesTheFramesDueByElapsedTime) {
    struct Case {
        std::vector<float> times;
        std::size_t frames;
    };
    const Case cases[] = {
        {{1.0f / 60}, 735},
        {{1.0f / 60, 1.0f / 60, 1.0f / 60}, 3 * 735},
        {{1.0f / 7}, 6300},
        {{1.0f}, 44100},
        {{0.25f / 44100, 0.25f / 44100, 0.25f / 44100}, 0}, // fractions stay due
        {{0.4f / 44100, 0.4f / 44100, 0.4f / 44100}, 1},
        {{0.0f}, 0},
    };
    for (const Case& c : cases) {
        AudioDevice device(true);
        Capture capture;
        // A recording with no Update calls holds only the header.
        const auto mixed = capture.Mix(device, {});
        ASSERT_TRUE(mixed.empty());
        std::vector<float> all;
        for (float t : c.times) {
            auto part = capture.Mix(device, t);
            all.insert(all.end(), part.begin(), part.end());
        }
        // Each frame is two interleaved floats, hence twice the frame count.
        EXPECT_EQ(all.size(), 2 * c.frames) << "after " << c.times.size() << " calls of " << c.times[0];
    }
}

TEST(AudioDevice, CaptureWritesAFloatStereoHeaderForItsLength) {
    TempDir dir;
    const auto path = dir.Path() / "capture.wav";
    // The existing file at the target path must be replaced, not appended to.
    dir.Write("capture.wav", "an older file that is replaced");
    {
        AudioDevice device(true);
        device.Record(path);
        device.Update(1.0f);
        device.EndRecording();
        // Frames mixed after EndRecording must not reach the file, and a second EndRecording must
        // leave it alone.
        device.Update(1.0f); // after the capture: not written
        device.EndRecording(); // a second end does nothing
    }
    const auto b = ReadAllBytes(path);
    // One second of float stereo at 44100 Hz is 44100 × 2 × 4 = 352800 data bytes after the
    // 44-byte header, and the RIFF size is that plus 36. In the WAV format, tag 3 is IEEE float;
    // the header also gives 2 channels, byte rate 352800, block align 8 and 32 bits per sample.
    ASSERT_EQ(b.size(), 44u + 352800u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(U32At(b, 4), 352836u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32At(b, 16), 16u);
    EXPECT_EQ(U16At(b, 20), 3);
    EXPECT_EQ(U16At(b, 22), 2);
    EXPECT_EQ(U32At(b, 24), 44100u);
    EXPECT_EQ(U32At(b, 28), 352800u);
    EXPECT_EQ(U16At(b, 32), 8);
    EXPECT_EQ(U16At(b, 34), 32);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(U32At(b, 40), 352800u);
}

// 100 frames at 8 bytes each give 800 data bytes. The header's data size is filled in even though
// EndRecording is never called.
TEST(AudioDevice, DisposeFinishesTheCapture) {
    TempDir dir;
    const auto path = dir.Path() / "capture.wav";
    {
        AudioDevice device(true);
        device.Record(path);
        device.Update(Frames(100));
    } // the destructor disposes
    const auto b = ReadAllBytes(path);
    ASSERT_EQ(b.size(), 44u + 800u);
    EXPECT_EQ(U32At(b, 40), 800u);
}

// The failure shows in Record itself, before any Update runs.
TEST(AudioDevice, RecordIntoAMissingFolderFailsWithIoError) {
    TempDir dir;
    AudioDevice device(true);
    EXPECT_THROW(device.Record(dir.Path() / "no" / "such" / "x.wav"), IoError);
}

TEST(AudioDevice, MonoAt22050HzResamplesByTheRateFactor) {
    // A ramp: sample k = k / 4000, so the output shows where each frame read from.
    std::vector<float> ramp(2000);
    for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<float>(k) / 4000;
    for (float factor : {1.0f, 2.0f}) {
        AudioDevice device(true);
        Capture capture;
        ASSERT_NE(device.Play(MakeSound(ramp, 1, 22050), 1.0f, factor, 0.0f, 0), 0);
        const auto mixed = capture.Mix(device, 1.0f / 60);
        ASSERT_EQ(mixed.size(), 2u * 735);
        for (std::size_t i = 0; i < 735; ++i) {
            const float expected = static_cast<float>(i) * 0.5f * factor / 4000;
            ASSERT_NEAR(mixed[2 * i], expected, 1e-6) << "factor " << factor << " frame " << i;
            ASSERT_EQ(mixed[2 * i], mixed[2 * i + 1]) << "a mono sound is heard equally on both sides";
        }
    }
}

// Pan 0.2 is 20 dB down, a factor of 0.1, so the far side gets 0.5 × 0.1 = 0.05. Pan ±1 is 100 dB
// down, a factor of 1e-5. Samples 20 and 21 are the left and right of frame 10.
TEST(AudioDevice, PanKeepsTheNearSideAndLowersTheFarSide100DbPerUnit) {
    struct Case {
        float pan, left, right;
    };
    const Case cases[] = {
        {1.0f, 0.5e-5f, 0.5f},
        {-1.0f, 0.5f, 0.5e-5f},
        {0.2f, 0.05f, 0.5f}, // 20 dB down
        {0.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        AudioDevice device(true);
        Capture capture;
        device.Play(Constant(1.0f, 1000), 0.5f, 1.0f, c.pan, 0);
        const auto mixed = capture.Mix(device, 1.0f / 60);
        EXPECT_NEAR(mixed[20], c.left, c.left * 1e-4) << "pan " << c.pan;
        EXPECT_NEAR(mixed[21], c.right, c.right * 1e-4) << "pan " << c.pan;
    }
}

TEST(AudioDevice, StereoSoundKeepsItsChannels) {
    AudioDevice device(true);
    Capture capture;
    device.Play(MakeSound({0.25f, -0.5f, 0.25f, -0.5f, 0.25f, -0.5f}, 2, 44100), 1.0f, 1.0f, 0.0f, 0);
    // The three stereo frames pass through unchanged, and the last two of the five mixed frames
    // are silent.
    const auto mixed = capture.Mix(device, Frames(5));
    ASSERT_EQ(mixed.size(), 10u);
    const std::vector<float> expected{0.25f, -0.5f, 0.25f, -0.5f, 0.25f, -0.5f, 0, 0, 0, 0};
    EXPECT_EQ(mixed, expected);
}

TEST(AudioDevice, OneShotSoundEndsAfterExactlyItsFramesAndFreesItsVoice) {
    AudioDevice device(true);
    Capture capture;
    // Fill the other 63 voices with long sounds, so that the 64th is only free again when the
    // short one has really been returned to the pool.
    for (int i = 0; i < 63; ++i) ASSERT_NE(device.Play(Constant(0.0f, 100000), 1, 1, 0, 0), 0);
    const int id = device.Play(Constant(0.5f, 100), 1.0f, 1.0f, 0.0f, 0);
    ASSERT_NE(id, 0);
    EXPECT_EQ(device.Play(Constant(0.5f, 100), 1, 1, 0, 0), 0) << "the 65th voice is refused";
    // The short voice gives 0.5 for frames 0 to 99 and silence after that, while the 63 long
    // voices add only zeros.
    const auto mixed = capture.Mix(device, 1.0f / 60);
    for (std::size_t i = 0; i < 735; ++i) ASSERT_EQ(mixed[2 * i], i < 100 ? 0.5f : 0.0f) << "frame " << i;
    EXPECT_FALSE(device.IsActive(id));
    EXPECT_EQ(device.PlayingCount(), 63u);
    EXPECT_GT(device.Play(Constant(0.5f, 100), 1, 1, 0, 0), id) << "the voice is back in the pool";
}

// Ids are handed out from 1 upward. After id 11 is stopped, its slot gets id 65, and after StopAll
// the next id is 66. A full pool refuses streams as well as sounds, and a null sound is refused
// with 0.
TEST(AudioDevice, VoicesAreRefusedBeyond64AndIdsAreNeverReused) {
    AudioDevice device(true);
    std::vector<int> ids;
    for (int i = 0; i < 64; ++i) ids.push_back(device.Play(Constant(0.0f, 10), 1, 1, 0, 0));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(device.Play(Constant(0.0f, 10), 1, 1, 0, 0), 0);
    EXPECT_EQ(device.PlayStream(22050, 1), 0);
    device.Stop(ids[10]);
    device.Stop(ids[10]); // already stopped: nothing happens
    device.Stop(999);
    EXPECT_FALSE(device.IsActive(ids[10]));
    EXPECT_EQ(device.Play(Constant(0.0f, 10), 1, 1, 0, 0), 65);
    device.StopAll();
    EXPECT_EQ(device.PlayingCount(), 0u);
    for (int id : ids) EXPECT_FALSE(device.IsActive(id));
    EXPECT_EQ(device.Play(Constant(0.0f, 10), 1, 1, 0, 0), 66);
    EXPECT_EQ(device.Play(nullptr, 1, 1, 0, 0), 0);
}

TEST(AudioDevice, SetChangesAPlayingVoiceAndIgnoresUnknownIds) {
    AudioDevice device(true);
    Capture capture;
    const int id = device.Play(Constant(1.0f, 10000, 44100, true), 1.0f, 1.0f, 0.0f, 0);
    // Set lowers a looping constant of 1.0 to 0.25. The calls for id 0 and for an unknown id would
    // pan fully right, so equal left and right samples show that they changed nothing.
    device.Set(id, 0.25f, 1.0f, 0.0f);
    device.Set(0, 1.0f, 1.0f, 1.0f);
    device.Set(id + 1, 1.0f, 1.0f, 1.0f);
    const auto mixed = capture.Mix(device, Frames(10));
    EXPECT_EQ(mixed[0], 0.25f);
    EXPECT_EQ(mixed[1], 0.25f);
}

TEST(AudioDevice, SetAndStopOfVoiceZeroOrOfAFinishedVoiceChangeNothing) {
    struct Case {
        const char* what;
        void (*act)(AudioDevice&, int finished);
    };
    const Case cases[] = {
        {"Set of voice 0", [](AudioDevice& d, int) { d.Set(0, 0.0f, 2.0f, -1.0f); }},
        {"Stop of voice 0", [](AudioDevice& d, int) { d.Stop(0); }},
        {"Set of a finished voice", [](AudioDevice& d, int finished) { d.Set(finished, 0.0f, 2.0f, -1.0f); }},
        {"Stop of a finished voice", [](AudioDevice& d, int finished) { d.Stop(finished); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioDevice device(true);
        Capture capture;
        const int playing = device.Play(Constant(0.5f, 1000, 44100, true), 1.0f, 1.0f, 0.0f, 0);
        const int finished = device.Play(Constant(0.25f, 10), 1.0f, 1.0f, 0.0f, 0);
        // A 10-frame one-shot ends within the 20 mixed frames, so its id now names a finished
        // voice. Each action below must leave the looping voice at 0.5 on both sides and must not
        // use up an id.
        capture.Mix(device, Frames(20));
        ASSERT_FALSE(device.IsActive(finished));

        c.act(device, finished);
        EXPECT_TRUE(device.IsActive(playing));
        EXPECT_EQ(device.PlayingCount(), 1u);
        const auto mixed = capture.Mix(device, Frames(4));
        ASSERT_EQ(mixed.size(), 8u);
        for (float sample : mixed) EXPECT_EQ(sample, 0.5f) << "the playing voice keeps its volume, rate and pan";
        EXPECT_EQ(device.Play(Constant(0.0f, 10), 1, 1, 0, 0), finished + 1) << "no id was handed out";
    }
}

TEST(AudioDevice, LoopingSoundWrapsAndInterpolatesItsLastFrameTowardFrameZero) {
    // 100 frames at half speed: output frame 199 reads position 99.5, between frames 99 and 0.
    std::vector<float> samples(100, 0.0f);
    samples[0] = 0.8f;
    samples[99] = 0.4f;
    AudioDevice device(true);
    Capture capture;
    const int id = device.Play(MakeSound(samples, 1, 22050, true), 1.0f, 1.0f, 0.0f, 0);
    // Frame 198 reads position 99, giving 0.4. Frame 199 reads 99.5 and blends 0.4 with frame 0's
    // 0.8 into 0.6. Frame 200 reads 100, which wraps to 0, and frame 400 reads 200, again frame 0.
    const auto mixed = capture.Mix(device, 1.0f / 60);
    EXPECT_FLOAT_EQ(mixed[2 * 0], 0.8f);
    EXPECT_FLOAT_EQ(mixed[2 * 198], 0.4f);
    EXPECT_FLOAT_EQ(mixed[2 * 199], 0.6f);
    EXPECT_FLOAT_EQ(mixed[2 * 200], 0.8f) << "wrapped to frame 0";
    EXPECT_FLOAT_EQ(mixed[2 * 400], 0.8f) << "and again";
    EXPECT_TRUE(device.IsActive(id));
}

TEST(AudioDevice, LoopingStepLongerThanTheSoundStaysInside) {
    // Three frames, step 10: positions 0, 10 -> 1, 11 -> 2, 12 -> 0, ...
    AudioDevice device(true);
    Capture capture;
    device.Play(MakeSound({0.1f, 0.2f, 0.3f}, 1, 44100, true), 1.0f, 10.0f, 0.0f, 0);
    // Six output frames make two full turns through the three samples.
    const auto mixed = capture.Mix(device, Frames(6));
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(mixed[2 * static_cast<std::size_t>(i)], expected[i]) << i;
}

// Zero frames come from an empty sample list with 1 or 0 channels, or from a single sample with 2
// channels. Play still returns an id, but the voice ends in the first mix, looping or not, and
// adds only silence.
TEST(AudioDevice, SoundWithoutFramesEndsAtOnce) {
    for (bool loop : {false, true}) {
        for (int channels : {1, 2, 0}) {
            AudioDevice device(true);
            Capture capture;
            std::vector<float> samples(channels == 2 ? 1 : 0, 0.5f); // one sample: no stereo frame
            const int id = device.Play(MakeSound(samples, channels, 44100, loop), 1, 1, 0, 0);
            ASSERT_NE(id, 0);
            const auto mixed = capture.Mix(device, 1.0f / 60);
            EXPECT_FALSE(device.IsActive(id)) << "loop " << loop << ", channels " << channels;
            for (float s : mixed) ASSERT_EQ(s, 0.0f);
        }
    }
}

TEST(AudioDevice, BackwardOrNanRateHoldsTheVoiceStill) {
    for (float rate : {-1.0f, std::nanf("")}) {
        AudioDevice device(true);
        Capture capture;
        // A negative or NaN rate does not move the read position, so every mixed frame repeats
        // frame 0's 0.5 and the voice stays active.
        const int id = device.Play(MakeSound({0.5f, 0.25f}, 1, 44100), 1.0f, rate, 0.0f, 0);
        const auto mixed = capture.Mix(device, Frames(4));
        EXPECT_TRUE(device.IsActive(id));
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(mixed[2 * i], 0.5f);
    }
}

TEST(AudioDevice, LimiterHoldsALoudSquareWaveAtTheThresholdFromItsFirstFrame) {
    std::vector<float> square(4410);
    // The wave changes sign every 50 samples. One voice peaks at 1, and two equal voices add up to
    // peaks of 2.
    for (std::size_t k = 0; k < square.size(); ++k) square[k] = (k / 50) % 2 ? -1.0f : 1.0f;
    const float threshold = std::pow(10.0f, -0.025f);
    for (int voices : {1, 2}) { // peaks of 1, and of 2 where two voices add up
        AudioDevice device(true);
        Capture capture;
        for (int v = 0; v < voices; ++v) device.Play(MakeSound(square, 1, 44100), 1.0f, 1.0f, 0.0f, 0);
        const auto mixed = capture.Mix(device, Frames(4410));
        // Every sample from frame 0 on must sit at the threshold within 1e-5, so the gain is
        // already reduced for the very first loud frame.
        for (std::size_t i = 0; i < 4410; ++i) {
            ASSERT_NEAR(std::fabs(mixed[2 * i]), threshold, 1e-5) << voices << " voices, frame " << i;
            ASSERT_NEAR(std::fabs(mixed[2 * i + 1]), threshold, 1e-5) << voices << " voices, frame " << i;
        }
    }
}

TEST(Limiter, ReleasesTowardUnityWithA100MsTimeConstant) {
    Limiter limiter(44100);
    std::vector<float> loud{2.0f, -2.0f};
    limiter.Process(loud);
    const float threshold = std::pow(10.0f, -0.025f);
    // Samples of ±2 set the gain to threshold / 2 at once, so each comes out at ±threshold.
    EXPECT_NEAR(limiter.Gain(), threshold / 2, 1e-6);
    EXPECT_NEAR(loud[0], threshold, 1e-6);
    EXPECT_NEAR(loud[1], -threshold, 1e-6);

    std::vector<float> quiet(2 * 4410, 0.1f); // 100 ms
    limiter.Process(quiet);
    // The quiet level of 0.1 stays under the threshold, so after one time constant of release the
    // gain has covered 1 − e^−1 of the way from threshold / 2 back to 1.
    const float expected = 1.0f - (1.0f - threshold / 2) * std::exp(-1.0f);
    EXPECT_NEAR(limiter.Gain(), expected, 1e-3);
    // The last sample is scaled by the gain reached at the end of the block.
    EXPECT_NEAR(quiet.back(), 0.1f * limiter.Gain(), 1e-6);
    EXPECT_LT(quiet[0], quiet.back()) << "the gain rises while it recovers";

    std::vector<float> underThreshold{0.9f, -0.9f};
    Limiter fresh(44100);
    fresh.Process(underThreshold);
    EXPECT_EQ(underThreshold[0], 0.9f) << "below the threshold nothing changes";
}

TEST(AudioDevice, BusLevelsMasterVolumeAndTheMusicFilter) {
    const float c = std::exp(-0.8548552f);
    {
        AudioDevice device(true);
        Capture capture;
        device.MusicFilter = false;
        device.MasterVolume = 0.5f;
        device.Levels = {0.5f, 0.25f};
        device.Play(Constant(0.4f, 1000), 1, 1, 0, 0);  // effects
        device.Play(Constant(0.8f, 1000), 1, 1, 0, 1);  // music
        device.Play(Constant(0.6f, 1000), 1, 1, 0, 7);  // any other bus mixes as effects
        const auto mixed = capture.Mix(device, Frames(3));
        // Each voice is scaled by its bus level and by MasterVolume. Effects and bus 7 take
        // Levels[0] and music takes Levels[1]: (0.4 + 0.6) × 0.5 × 0.5 + 0.8 × 0.5 × 0.25 = 0.35,
        // with the music filter off.
        EXPECT_FLOAT_EQ(mixed[0], (0.4f + 0.6f) * 0.5f * 0.5f + 0.8f * 0.5f * 0.25f);
    }
    {
        AudioDevice device(true);
        Capture capture;
        device.Play(Constant(0.8f, 1000), 1, 1, 0, 1);
        const auto first = capture.Mix(device, Frames(2));
        // The filter is on by default here. A constant 0.8 on the music bus reads 0.8 × (1 − cⁿ)
        // after n frames, the step response of a one-pole low-pass with coefficient c.
        EXPECT_FLOAT_EQ(first[0], 0.8f * (1 - c));
        EXPECT_FLOAT_EQ(first[2], 0.8f * (1 - c * c));
        const auto next = capture.Mix(device, Frames(1)); // the state carries across calls
        EXPECT_FLOAT_EQ(next[0], 0.8f * (1 - c * c * c));
    }
}

TEST(AudioDevice, StreamVoicePlaysPushedFramesAtItsRateAndWaitsWhenDry) {
    AudioDevice device(true);
    Capture capture;
    // The stream voice plays at 22050 Hz with volume 0.5.
    const int id = device.PlayStream(22050, 0.5f);
    ASSERT_NE(id, 0);
    EXPECT_EQ(device.Queued(id), 0.0f);
    const std::vector<StereoFrame> frames{{0.2f, -0.2f}, {0.4f, -0.4f}, {0.6f, -0.6f}};
    device.Push(id, frames);
    EXPECT_FLOAT_EQ(device.Queued(id), 3.0f / 22050);

    // Volume 0.5 halves each pushed frame, and at 22050 Hz each frame is heard for two output
    // frames, so 0.2 gives 0.1 twice. Once the three frames are used up the output is silent, but
    // the stream stays active.
    const auto mixed = capture.Mix(device, Frames(8));
    const float left[] = {0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(mixed[2 * i], left[i]) << i;
        EXPECT_FLOAT_EQ(mixed[2 * i + 1], -left[i]) << i;
    }
    EXPECT_TRUE(device.IsActive(id)) << "a dry stream waits for more";
    EXPECT_EQ(device.Queued(id), 0.0f);
    device.Push(id, frames);
    EXPECT_FLOAT_EQ(capture.Mix(device, Frames(1))[0], 0.1f);

    const int sound = device.Play(Constant(0.0f, 10), 1, 1, 0, 0);
    // Push to a sound voice or to an unknown id is ignored, and Queued returns 0 for both.
    device.Push(sound, frames); // not a stream: ignored
    device.Push(12345, frames);
    EXPECT_EQ(device.Queued(sound), 0.0f);
    EXPECT_EQ(device.Queued(12345), 0.0f);
    device.StopAll();
    EXPECT_FALSE(device.IsActive(id));
}

TEST(AudioDevice, StreamQueueSurvivesManyPushesAndPlaysInOrder) {
    AudioDevice device(true);
    Capture capture;
    const int id = device.PlayStream(44100, 1.0f);
    std::vector<float> heard;
    float next = 0;
    // Each round pushes 50 frames and mixes 30, so 20 rounds hear 600 frames in push order and
    // leave 1000 − 600 = 400 queued, which is 400 / 44100 s. The values next / 4096 are exact
    // floats, so multiplying back gives each frame's index exactly.
    for (int round = 0; round < 20; ++round) {
        std::vector<StereoFrame> frames;
        for (int k = 0; k < 50; ++k, next += 1) frames.push_back({next / 4096, 0});
        device.Push(id, frames);
        const auto mixed = capture.Mix(device, Frames(30));
        for (std::size_t i = 0; i < mixed.size(); i += 2) heard.push_back(mixed[i] * 4096);
    }
    ASSERT_EQ(heard.size(), 600u);
    for (std::size_t i = 0; i < heard.size(); ++i) ASSERT_FLOAT_EQ(heard[i], static_cast<float>(i));
    EXPECT_FLOAT_EQ(device.Queued(id), 400.0f / 44100);
}

TEST(Sound, FromPcmConvertsEightAndSixteenBitSamples) {
    const std::vector<std::uint8_t> eight{0, 128, 255, 64};
    // 8-bit samples are unsigned, converted as (b − 128) / 128: 0 gives −1, 128 gives 0, 255 gives
    // 127/128 and 64 gives −0.5. Four samples over two channels make two frames.
    const auto a = Sound::FromPcm(eight, 2, 11025, 8, true);
    EXPECT_EQ(a->Samples, (std::vector<float>{-1.0f, 0.0f, 127.0f / 128, -0.5f}));
    EXPECT_EQ(a->Channels, 2);
    EXPECT_EQ(a->Rate, 11025);
    EXPECT_TRUE(a->Loop);
    EXPECT_EQ(a->Frames(), 2);

    // 16-bit samples are signed little-endian, divided by 32768: 0x8000 gives −1, 0x7FFF gives
    // 32767/32768 and 0x4000 gives 0.5. The trailing odd byte is dropped.
    const std::vector<std::uint8_t> sixteen{0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x01};
    for (int bits : {16, 24, 0}) { // any width but 8 reads 16-bit samples
        const auto b = Sound::FromPcm(sixteen, 1, 22050, bits, false);
        EXPECT_EQ(b->Samples, (std::vector<float>{-1.0f, 32767.0f / 32768, 0.5f})) << bits;
        EXPECT_FALSE(b->Loop);
    }
    EXPECT_TRUE(Sound::FromPcm({}, 1, 22050, 16, false)->Samples.empty());
}

} // namespace
} // namespace Qel::Engine
