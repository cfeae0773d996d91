/*
 * Tests the sound mixer by launching named sounds into a muted audio device and reading back the
 * mixed samples. Each test builds a fresh Rig, whose lookup table supplies the mixer's sounds.
 * Launch starts a voice on the device. Update re-places positional voices and collects the voices
 * that have ended. MixCapture pulls stereo frames out of the device so the tests can measure
 * level, pan and playback rate. Most expected levels are the constant tone's level times
 * SoundMixer::Gain, and several tests rely on the mixer learning that a voice has ended only at
 * the next Update.
 */
#include "game/world/audio/SoundMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Format.h"
#include "tests/game/world/audio/MixCapture.h"

namespace Qel::Game::Audio {
namespace {

using Engine::AudioDevice;
using Engine::Cat;
using Engine::Vector3;
using Tests::ConstantSound;
using Tests::MixCapture;
using Tests::RampSound;
using Start = SoundMixer::Start;
using Place = SoundMixer::Place;
using Repeat = SoundMixer::Repeat;

constexpr float SoundMixerLevel = 0.5f;  // the constant test tone
constexpr float Slope = 1e-4f; // the ramp's rise per frame
// The gain at volume 0, 25 dB below full. It is the floor of the gain law, so the distance, scope
// and SetVolume checks expect this value rather than silence.
const float Quiet = static_cast<float>(std::pow(10.0, -1.25));

// A movable source for attached voices. The mixer reads its position and heading, so a test can
// change At and Heading between updates to move the voice. A heading of 90 turns an offset (0, 5)
// into (-5, 0).
class SoundMixerSource final : public ISoundSource {
public:
    Vector3 At;
    float Heading = 0;
    Vector3 SoundPosition() const override { return At; }
    float SoundHeading() const override { return Heading; }
};

// A muted device, a mixer over a table of sounds, and the capture of what it mixes.
struct Rig {
    AudioDevice device{true};
    // Each entry pairs a sound with the full volume 32767. TONE and RAMP last 4000 frames, far
    // longer than any mix here, while BLIP and HUM last only 10. Only HUM's sound is made looping.
    std::unordered_map<std::string, SoundMixer::Entry> sounds{
        {"TONE", {ConstantSound(SoundMixerLevel, 4000), 32767}},
        {"RAMP", {RampSound(Slope, 4000), 32767}},
        {"BLIP", {ConstantSound(SoundMixerLevel, 10), 32767}},
        {"HUM", {ConstantSound(SoundMixerLevel, 10, true), 32767}},
    };
    // The lookup copies the entry out of sounds by exact name, so a test may edit sounds before
    // launching. A missing name gives nullopt, which Launch answers with id 0. The lambda holds
    // this, so a Rig must stay where it was built.
    SoundMixer mixer{device, [this](const std::string& name) -> std::optional<SoundMixer::Entry> {
                         auto it = sounds.find(name);
                         if (it == sounds.end()) return std::nullopt;
                         return it->second;
                     }};
    MixCapture capture;

    // The first mixed frame (left, right).
    std::pair<float, float> Frame() {
        // Mix returns interleaved stereo samples, left then right, so one frame gives two values.
        const auto mixed = capture.Mix(device, 1);
        return {mixed.at(0), mixed.at(1)};
    }
    // The playback rate of a ramp voice, from the rise of its left channel over 10 frames.
    float Rate(float gain = 1) {
        // Frame 10's left sample sits at index 20. A ramp rising Slope per source frame, played at
        // rate r and gain g, rises 10 * Slope * g * r over 10 output frames, so dividing by 10 *
        // Slope * g leaves r. For example, a rise of 0.002 at gain 1 gives rate 2.
        const auto mixed = capture.Mix(device, 11);
        return (mixed.at(20) - mixed.at(0)) / (10 * Slope * gain);
    }
    std::int32_t At(const std::string& name, Vector3 point, Start start = Start::New) {
        // Place::Fixed puts the voice at point, with no source or follow function, played once on
        // bus 0.
        return mixer.Launch(name, start, Place::Fixed, point, nullptr, nullptr, Repeat::Once, 0);
    }
    std::int32_t Plain(const std::string& name, Start start = Start::New, Repeat repeat = Repeat::Once,
                       int bus = 0) {
        // Place::None ignores position, so the voice gets neither distance attenuation nor pan.
        return mixer.Launch(name, start, Place::None, {}, nullptr, nullptr, repeat, bus);
    }
};

void ExpectRelative(float actual, float expected, const std::string& what) {
    // The tolerance is one part in 10^4 of the expected value plus 1e-7, so an expected 0 still
    // has a small absolute margin.
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-4f + 1e-7f) << what;
}

// Volume maps linearly onto decibels. Volume 0 is -25 dB (10^-1.25), 32767 is 0 dB, and the
// midpoint 16383.5 is -12.5 dB (10^-0.625). Volumes below 0 or above 32767 clamp to the ends.
TEST(SoundMixer, GainIsLinearInDecibelsFromMinus25ToFull) {
    struct Case {
        float volume;
        double gain;
    };
    const Case cases[] = {
        {32767, 1.0}, {0, std::pow(10.0, -1.25)},         {-5, std::pow(10.0, -1.25)},
        {40000, 1.0}, {16383.5f, std::pow(10.0, -0.625)},
    };
    for (const Case& c : cases)
        ExpectRelative(SoundMixer::Gain(c.volume), static_cast<float>(c.gain),
                       "volume " + std::to_string(c.volume));
    // Full volume must give exactly 1, not merely a value within tolerance.
    EXPECT_EQ(SoundMixer::Gain(32767), 1.0f);
}

TEST(SoundMixer, LaunchPlaysAtTheGainOfTheEntryVolumeOnItsBus) {
    for (std::int32_t volume : {32767, 16384, 0}) {
        Rig rig;
        rig.sounds["TONE"].Volume = volume;
        ASSERT_NE(rig.Plain("TONE"), 0);
        const auto [left, right] = rig.Frame();
        // A plain voice is unpanned, so both channels carry the tone times the gain of the entry's
        // volume. Volume 16384 gives about 10^-0.625.
        const float expected = SoundMixerLevel * SoundMixer::Gain(static_cast<float>(volume));
        ExpectRelative(left, expected, "volume " + std::to_string(volume));
        ExpectRelative(right, expected, "volume " + std::to_string(volume));
    }
    // Bus 1 is the device's music bus: silenced by the music level, not by the effects level.
    for (int bus : {0, 1}) {
        Rig rig;
        // Levels holds the effects level, then the music level. The bus whose level is 0 must come
        // out silent, while the other bus plays the tone at full.
        rig.device.Levels = {bus == 0 ? 1.0f : 0.0f, bus == 1 ? 1.0f : 0.0f};
        rig.device.MusicFilter = false;
        // The silent bus is launched first and measured alone. The heard bus is then added, and
        // its frame still equals the tone alone because the silent voice adds 0.
        rig.Plain("TONE", Start::New, Repeat::Once, 1 - bus);
        EXPECT_EQ(rig.Frame().first, 0.0f) << "bus " << 1 - bus;
        rig.Plain("TONE", Start::New, Repeat::Once, bus);
        ExpectRelative(rig.Frame().first, SoundMixerLevel, "bus " + std::to_string(bus));
    }
}

TEST(SoundMixer, DistanceAttenuatesFromFullAt20UnitsToGainZeroAt250) {
    struct Case {
        float distance;
        float factor;
    };
    // The factor is 1 up to 20 units and falls linearly to 0 at 250, so 135, the midpoint, gives
    // 0.5. The factor scales volume 32767 before Gain, so 0.5 becomes -12.5 dB.
    const Case cases[] = {{0.5f, 1}, {10, 1}, {20, 1}, {135, 0.5f}, {250, 0}, {400, 0}};
    for (const Case& c : cases) {
        Rig rig;
        rig.mixer.ListenerPosition = {100, 50, 7};
        ASSERT_NE(rig.At("TONE", Vector3{100, 50 + c.distance, 7}), 0);
        const auto [left, right] = rig.Frame(); // placed at launch
        const float expected = SoundMixerLevel * SoundMixer::Gain(c.factor * 32767);
        const std::string what = "at " + std::to_string(c.distance) + " units";
        ExpectRelative(left, expected, what);
        ExpectRelative(right, expected, what);
    }
    Rig rig;
    rig.At("TONE", {0, 250, 0});
    // Factor 0 means volume 0, which Gain maps to Quiet rather than to silence.
    ExpectRelative(rig.Frame().first, SoundMixerLevel * Quiet, "25 dB below full at 250 units");
}

TEST(SoundMixer, PanFollowsTheListenerRightAndAnAttachedSourceTurnsItsOffset) {
    // A fully panned voice keeps 10^-5 of its level on the far channel.
    const float far = 1e-5f;
    {
        Rig rig;
        rig.At("TONE", {10, 0, 0});
        const auto [left, right] = rig.Frame();
        ExpectRelative(left, SoundMixerLevel * far, "left of a source on the right");
        ExpectRelative(right, SoundMixerLevel, "right of a source on the right");
    }
    {
        Rig rig;
        // Turning the listener's right vector round mirrors the pan.
        rig.mixer.ListenerRight = {-1, 0, 0};
        rig.At("TONE", {10, 0, 0});
        const auto [left, right] = rig.Frame();
        ExpectRelative(left, SoundMixerLevel, "left with the listener turned round");
        ExpectRelative(right, SoundMixerLevel * far, "right with the listener turned round");
    }
    Rig rig;
    SoundMixerSource source;
    source.At = {0, 10, 0};
    source.Heading = 90; // the offset (0, 5) turns to (-5, 0)
    ASSERT_NE(
        rig.mixer.Launch("TONE", Start::New, Place::Attached, {0, 5, 0}, &source, nullptr, Repeat::Once, 0),
        0);
    // The voice sits at (-5, 10, 0), about 11.18 units away and so unattenuated. Its pan is the x
    // offset over the distance, about -0.447, and the far side keeps 10^(-5 * 0.447), about
    // 0.0058.
    const float pan = -5 / std::sqrt(125.0f);
    const float side = static_cast<float>(std::pow(10.0, -5 * std::fabs(pan)));
    auto [left, right] = rig.Frame();
    ExpectRelative(left, SoundMixerLevel, "left of an attached voice");
    ExpectRelative(right, SoundMixerLevel * side, "right of an attached voice");

    source.Heading = 270; // now (5, 0): the voice moves to the right at the next update
    // Attached voices are re-placed only in Update, so the turned heading is heard only after this
    // call.
    rig.mixer.Update(1.0f / 60);
    std::tie(left, right) = rig.Frame();
    ExpectRelative(left, SoundMixerLevel * side, "left after the source turned");
    ExpectRelative(right, SoundMixerLevel, "right after the source turned");
}

TEST(SoundMixer, DopplerFollowsTheChangeOfDistanceWithinItsClamp) {
    struct Case {
        const char* what;
        float from, to, seconds, pitch;
    };
    // Pitch shifts by 0.1 for 110 units/s of approach or recession. A jump of 17 units in 1/600 s
    // is far faster and clamps at 3 when approaching and 0.25 when receding.
    const Case cases[] = {
        {"approaching at 110 units/s", 18, 18 - 110.0f / 60, 1.0f / 60, 1.1f},
        {"receding at 110 units/s", 16, 16 + 110.0f / 60, 1.0f / 60, 0.9f},
        {"standing", 12, 12, 1.0f / 60, 1},
        {"a jump towards the listener", 19, 2, 1.0f / 600, 3},
        {"a jump away", 2, 19, 1.0f / 600, 0.25f},
    };
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_NE(rig.At("RAMP", {0, c.from, 0}), 0);
        // The first placement has no earlier distance, so the rate starts at 1.
        ExpectRelative(rig.Rate(), 1, Cat("first placement, ", c.what));
        // The listener moves along y so that the distance becomes c.to.
        rig.mixer.ListenerPosition = {0, c.from - c.to, 0};
        // The change of distance over c.seconds sets the speed that the pitch follows.
        rig.mixer.Update(c.seconds);
        ExpectRelative(rig.Rate(), c.pitch, c.what);
    }
}

TEST(SoundMixer, ScopeGainHearsWhatLiesNearTheLineOfSight) {
    struct Case {
        Vector3 source;
        float zoom;
        float gain;
    };
    const Case cases[] = {
        {{0, 0, 10}, 2, 1},           // on the line of sight, 300 / 20 >= 1
        {{0, 0, -10}, 2, 0},          // behind the scope
        {{5, 0, 0}, 2, 0},            // beside it
        {{1.5f, -1, 10}, 2, 1},       // within 2 units of the line of sight
        {{12, 0, 10}, 2, 0.3f},       // (10, 0) after the 2 units: 1.3 - 10 / 10
        {{0, 7, 10}, 2, 0.61428571f}, // the vertical offset weighs 1.3714286 times more
        {{0, 0, 1000}, 2, 0.195f},    // far along the line of sight: 300 / 2000 of 1.3
        {{100, 0, 10}, 2, 0},         // far off to the side
    };
    // x is sideways, y is vertical and z runs along the line of sight, as the behind and beside
    // cases show.
    for (const Case& c : cases)
        ExpectRelative(SoundMixer::ScopeGain(c.source, c.zoom), c.gain,
                       Cat("(", c.source.X, ", ", c.source.Y, ", ", c.source.Z, ") zoom ", c.zoom));
}

TEST(SoundMixer, ScopeZoomReplacesTheDistanceLaw) {
    struct Case {
        float zoom;
        Vector3 at;
        float gain;
    };
    // With zoom 2, a voice ahead at 50 units is heard at full and one behind at Quiet. Zoom 0
    // falls back to the distance law, (250 - 50) / 230 of full volume.
    const Case cases[] = {
        {2, {0, 50, 0}, 1},                                      // ahead, through the scope
        {2, {0, -50, 0}, Quiet},                                 // behind the scope
        {0, {0, 50, 0}, SoundMixer::Gain(200.0f / 230 * 32767)}, // the distance law
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.mixer.ScopeZoom = c.zoom;
        rig.At("TONE", c.at);
        ExpectRelative(rig.Frame().first, SoundMixerLevel * c.gain, Cat("zoom ", c.zoom, " y ", c.at.Y));
    }
}

TEST(SoundMixer, StartModesNewRestartAndUnknownNames) {
    Rig rig;
    // Start::New adds another voice even when the name is already playing.
    const auto a = rig.Plain("TONE");
    const auto b = rig.Plain("TONE");
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(rig.mixer.Voices().size(), 2u);

    // Restart ends the name's earlier voices on the device before starting its own, leaving only c
    // listed.
    const auto c = rig.Plain("TONE", Start::Restart);
    ASSERT_NE(c, 0);
    ASSERT_EQ(rig.mixer.Voices().size(), 1u);
    EXPECT_EQ(rig.mixer.Voices()[0]->Id, c);
    EXPECT_FALSE(rig.device.IsActive(a));
    EXPECT_FALSE(rig.device.IsActive(b));
    EXPECT_FALSE(rig.mixer.IsVoicePlaying(a));
    EXPECT_TRUE(rig.mixer.IsVoicePlaying(c));

    // Unknown names give 0 and start nothing, so the device still plays only c.
    EXPECT_EQ(rig.Plain("MISSING"), 0);
    EXPECT_EQ(rig.Plain("tone"), 0); // names are exact
    EXPECT_EQ(rig.device.PlayingCount(), 1u);
    // Id 0 stands for no voice and is not reported as playing.
    EXPECT_FALSE(rig.mixer.IsVoicePlaying(0));
}

TEST(SoundMixer, OnceRefusesASoundThatEndedUntilUpdateHasSeenIt) {
    Rig rig;
    const auto first = rig.Plain("BLIP", Start::Once);
    ASSERT_NE(first, 0);
    // Once refuses while a voice of the name is listed.
    EXPECT_EQ(rig.Plain("BLIP", Start::Once), 0);

    rig.capture.Mix(rig.device, 100); // the 10-frame sound ends in the device
    EXPECT_FALSE(rig.device.IsActive(first));
    // The device has finished the voice, but the mixer still lists it until Update, so Once still
    // refuses.
    EXPECT_TRUE(rig.mixer.IsPlaying("BLIP"));
    EXPECT_EQ(rig.Plain("BLIP", Start::Once), 0);

    // Update moves the ended voice from the list into the pool, after which Once may start the
    // name again.
    rig.mixer.Update(1.0f / 60);
    EXPECT_FALSE(rig.mixer.IsPlaying("BLIP"));
    EXPECT_EQ(rig.mixer.VoiceOf(first), nullptr);
    ASSERT_EQ(rig.mixer.VoicePool().size(), 1u);
    const auto second = rig.Plain("BLIP", Start::Once);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(rig.mixer.VoicePool().empty()); // the finished voice was taken again
}

TEST(SoundMixer, UpdateForgetsEndedVoicesAndWhatTheyFollowed) {
    Rig rig;
    SoundMixerSource source;
    // Two BLIP voices, one attached to source and one following a function, end within the 100
    // mixed frames. TONE lasts 4000 frames and survives.
    rig.mixer.Launch("BLIP", Start::New, Place::Attached, {}, &source, nullptr, Repeat::Once, 0);
    rig.mixer.Launch(
        "BLIP", Start::New, Place::Follow, {}, nullptr,
        [] {
            return Vector3{1, 2, 3};
        },
        Repeat::Once, 0);
    const auto tone = rig.Plain("TONE");
    rig.capture.Mix(rig.device, 100);
    rig.mixer.Update(1.0f / 60);
    ASSERT_EQ(rig.mixer.Voices().size(), 1u);
    EXPECT_EQ(rig.mixer.Voices()[0]->Id, tone);
    ASSERT_EQ(rig.mixer.VoicePool().size(), 2u);
    // Once collected, pooled voices keep no pointer to the source or the follow function.
    for (const auto& voice : rig.mixer.VoicePool()) {
        EXPECT_EQ(voice->Source, nullptr);
        EXPECT_FALSE(voice->Follow);
    }
}

TEST(SoundMixer, LaunchRefusesAPlaceWithNothingToFollow) {
    Rig rig;
    // Attached needs a source and Follow needs a function. Without them Launch returns 0 and the
    // device plays nothing.
    EXPECT_EQ(rig.mixer.Launch("TONE", Start::New, Place::Attached, {}, nullptr, nullptr, Repeat::Once, 0),
              0);
    EXPECT_EQ(rig.mixer.Launch("TONE", Start::New, Place::Follow, {}, nullptr, nullptr, Repeat::Once, 0), 0);
    // A Place value past Attached is handled like Follow, so it too needs a function.
    EXPECT_EQ(
        rig.mixer.Launch("TONE", Start::New, static_cast<Place>(7), {}, nullptr, nullptr, Repeat::Once, 0),
        0);
    EXPECT_TRUE(rig.mixer.Voices().empty());
    EXPECT_EQ(rig.device.PlayingCount(), 0u);

    // Any place beyond Attached follows its function.
    Vector3 where{10, 0, 0};
    ASSERT_NE(
        rig.mixer.Launch(
            "TONE", Start::New, static_cast<Place>(7), {}, nullptr, [&] { return where; }, Repeat::Once, 0),
        0);
    // Ten units along +x lie on the listener's right, so the left channel nearly vanishes.
    EXPECT_LT(rig.Frame().first, SoundMixerLevel * 1e-4f); // on the right
    where = {-10, 0, 0};
    // Update calls the function again and re-pans the voice from the new point.
    rig.mixer.Update(1.0f / 60);
    EXPECT_LT(rig.Frame().second, SoundMixerLevel * 1e-4f); // now on the left
}

TEST(SoundMixer, LaunchGivesZeroWhenTheDeviceIsFull) {
    Rig rig;
    // Fill every device voice slot with plain voices.
    for (int i = 0; i < AudioDevice::MaxVoices; ++i)
        ASSERT_NE(rig.Plain("TONE"), 0);
    EXPECT_EQ(rig.Plain("TONE"), 0);
    // A positional launch is refused the same way, and the list holds no extra voice.
    EXPECT_EQ(rig.At("TONE", {0, 5, 0}), 0);
    EXPECT_EQ(rig.mixer.Voices().size(), static_cast<std::size_t>(AudioDevice::MaxVoices));
}

TEST(SoundMixer, EveryLaunchRaisesLaunchedWithTheIdItReturns) {
    Rig rig;
    using Record = std::tuple<std::string, Start, Place, int, std::int32_t>;
    std::vector<Record> seen;
    // The handler records each launch's arguments and id. It runs for failed launches too, with id
    // 0.
    rig.mixer.Launched.Connect(
        [&](const std::string& name, Start start, Place place, int bus, std::int32_t id) {
            seen.emplace_back(name, start, place, bus, id);
            // Raised after the launch: a started voice is already listed.
            EXPECT_EQ(rig.mixer.VoiceOf(id) != nullptr, id != 0) << name;
        });
    SoundMixerSource source;
    struct Case {
        std::string name;
        Start start;
        Place place;
        const ISoundSource* source;
        int bus;
        bool starts;
    };
    // The Once case fails because TONE from the first case is still listed. Two cases start, so
    // two voices remain listed afterwards.
    const Case cases[] = {
        {"TONE", Start::New, Place::None, nullptr, 0, true},
        {"TONE", Start::Once, Place::None, nullptr, 1, false},       // already playing
        {"MISSING", Start::New, Place::None, nullptr, 0, false},     // unknown name
        {"HUM", Start::Restart, Place::Attached, nullptr, 0, false}, // nothing to follow
        {"HUM", Start::Restart, Place::Attached, &source, 1, true},
        {"BLIP", Start::New, static_cast<Place>(7), nullptr, 0, false}, // no function
    };
    for (const Case& c : cases) {
        const std::int32_t id =
            rig.mixer.Launch(c.name, c.start, c.place, {}, c.source, nullptr, Repeat::Once, c.bus);
        EXPECT_EQ(id != 0, c.starts) << c.name;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), (Record{c.name, c.start, c.place, c.bus, id})) << c.name;
    }
    EXPECT_EQ(seen.size(), std::size(cases));
    EXPECT_EQ(rig.mixer.Voices().size(), 2u);

    // A full device: the launch is still reported, with id 0.
    while (rig.device.PlayingCount() < static_cast<std::size_t>(AudioDevice::MaxVoices))
        ASSERT_NE(rig.Plain("TONE"), 0);
    const std::size_t before = seen.size();
    EXPECT_EQ(rig.At("TONE", {0, 5, 0}), 0);
    ASSERT_EQ(seen.size(), before + 1);
    // Bus 0 and Place::Fixed come from the At helper.
    EXPECT_EQ(seen.back(), (Record{"TONE", Start::New, Place::Fixed, 0, 0}));
}

TEST(SoundMixer, LoopedLaunchPlaysALoopingCopyMadeOncePerName) {
    Rig rig;
    // BLIP's sound does not loop, so Repeat::Loop plays a looping copy, and the voice outlives its
    // 10 frames.
    const auto looped = rig.Plain("BLIP", Start::New, Repeat::Loop);
    const auto once = rig.Plain("BLIP", Start::New, static_cast<Repeat>(5)); // acts as Once
    // HUM's sound already loops, so it needs no copy.
    const auto hum = rig.Plain("HUM", Start::New, Repeat::Loop);
    rig.capture.Mix(rig.device, 100);
    EXPECT_TRUE(rig.device.IsActive(looped));
    EXPECT_FALSE(rig.device.IsActive(once));
    EXPECT_TRUE(rig.device.IsActive(hum));

    ASSERT_EQ(rig.mixer.LoopCopies().size(), 1u); // the looping HUM plays itself
    // The copy shares samples, channels and rate with the entry's sound and differs only in Loop,
    // leaving the original unchanged.
    const Engine::SoundRef copy = rig.mixer.LoopCopies().at("BLIP");
    const Engine::SoundRef& original = rig.sounds.at("BLIP").Sound;
    EXPECT_TRUE(copy->Loop);
    EXPECT_FALSE(original->Loop);
    EXPECT_EQ(copy->Samples, original->Samples);
    EXPECT_EQ(copy->Channels, original->Channels);
    EXPECT_EQ(copy->Rate, original->Rate);

    // A second looped launch of BLIP reuses the cached copy instead of making another.
    rig.Plain("BLIP", Start::New, Repeat::Loop);
    EXPECT_EQ(rig.mixer.LoopCopies().at("BLIP"), copy);
}

TEST(SoundMixer, StopEndsVoicesByNameOrById) {
    Rig rig;
    const auto a1 = rig.Plain("TONE");
    const auto b = rig.Plain("RAMP");
    const auto a2 = rig.Plain("TONE");
    // Stop by name ends every voice of that name and moves them to the pool, leaving other names
    // playing.
    rig.mixer.Stop("TONE");
    EXPECT_FALSE(rig.device.IsActive(a1));
    EXPECT_FALSE(rig.device.IsActive(a2));
    EXPECT_FALSE(rig.mixer.IsPlaying("TONE"));
    ASSERT_TRUE(rig.mixer.IsVoicePlaying(b));
    EXPECT_EQ(rig.mixer.VoicePool().size(), 2u);

    // An unknown id or name is ignored.
    rig.mixer.StopVoice(12345);
    rig.mixer.Stop("NONE");
    EXPECT_TRUE(rig.mixer.IsVoicePlaying(b));
    // StopVoice removes the voice from the list as well as from the device.
    rig.mixer.StopVoice(b);
    EXPECT_FALSE(rig.device.IsActive(b));
    EXPECT_TRUE(rig.mixer.Voices().empty());
}

TEST(SoundMixer, VolumeAndPitchChangesReachOnlyTheVoicesTheyMayChange) {
    {
        Rig rig;
        const auto id = rig.Plain("TONE");
        // A plain voice's new volume reaches the device at once and is kept on the voice.
        rig.mixer.SetVolume(id, 0);
        ExpectRelative(rig.Frame().first, SoundMixerLevel * Quiet, "plain voice, new volume at once");
        EXPECT_EQ(rig.mixer.VoiceOf(id)->Volume, 0);
    }
    {
        Rig rig;
        const auto id = rig.Plain("RAMP");
        rig.mixer.SetPitch(id, 2);
        ExpectRelative(rig.Rate(), 2, "plain voice, new pitch");
        // Both setters ignore unknown ids.
        rig.mixer.SetPitch(999, 2); // no such voice
        rig.mixer.SetVolume(999, 0);
    }
    {
        Rig rig;
        const auto id = rig.At("TONE", {0, 10, 0});
        // A positional voice's volume is applied only at its next Update, through its distance
        // gain. At 10 units the factor is 1, so volume 0 gives Quiet.
        rig.mixer.SetVolume(id, 0);
        ExpectRelative(rig.Frame().first, SoundMixerLevel, "positional voice before its update");
        rig.mixer.Update(1.0f / 60);
        ExpectRelative(rig.Frame().first, SoundMixerLevel * Quiet, "positional voice after its update");
    }
    {
        Rig rig;
        const auto id = rig.At("RAMP", {0, 10, 0});
        // SetPitch does not change a positional voice, whose rate stays 1.
        rig.mixer.SetPitch(id, 2);
        ExpectRelative(rig.Rate(), 1, "positional voice keeps its pitch");
    }
}

} // namespace
} // namespace Qel::Game::Audio
