// The player character's other movement modes through the play layout's ROOM1 (its floor and
// the slope along the north wall) and the ledge hall beside it: slides with their speeds, ends
// and looping sounds, ledge grabs and the climb, the demo levels' rolls and helmet, free
// flight, and his side of the walker, snowboard and bomber rides.
#include "game/play/player/Vuzo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Input.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/fixtures/PlayFixture.h"
#include "tests/game/world/audio/MixCapture.h"

namespace {

using Qel::Engine::Key;
using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Game::Audio::SoundMixer;
using Qel::Game::Player::Vuzo;
using Qel::Tests::LedgeHall;
using Qel::Tests::MixCapture;
using Qel::Tests::PlayFixture;
using Qel::Tests::RampSound;
using Qel::Tests::SyntheticGame;
using Qel::Tests::SyntheticGameSize;
using State = Vuzo::State;

// Each update advances the clock by a sixtieth of a second, so a per-second rate r shows up below
// as r * SlidesDt; a slide speed gain of 35 a second is about 0.583 per update.
constexpr float SlidesDt = 1.0f / 60;
// At playback rate 1 the ramp rises this much per sample, which is what Rate divides by.
constexpr float RampSlope = 1e-4f; // the test sound's rise per frame

// This frame counter is handed to Vuzo: Slip has two frames and every other state has twenty. The
// climb ending at tick 39 (2 x 20 - 1), the roll's 19 frames and Slip giving way after four
// updates all follow from these counts.
std::int32_t SlidesFrames(State s) { return s == State::Slip ? 2 : 20; }

// Vuzo standing on ROOM1's floor, with the ledge hall added to the level's arenas, a mixer whose
// every sound is a ramp (so that a voice's playback rate can be read back), and every launch
// recorded.
struct Moves {
    // The frame counter is the only thing a test varies here. A counter returning 0 lets a test
    // see how Vuzo handles an animation without frames.
    explicit Moves(Vuzo::FrameCounter frames = SlidesFrames)
        : play(game),
          mixer(play.Device,
                [](const std::string&) {
                    // Every name resolves to the same 4000-sample ramp at full volume. A voice's
                    // level then says nothing, but its slope gives its playback rate.
                    return SoundMixer::Entry{RampSound(RampSlope, 4000), 32767};
                }),
          vuzo(play.Space, mixer, std::move(frames)) {
        // The hall is added to the collision space before he is placed, so the ledge tests and the
        // first update see its blocks.
        play.Space.Add(hall);
        vuzo.Position = {25, 15, 0};
        vuzo.OnGround = true;
        // Each launch is appended by name, so Count tells how often a sound was started, not
        // whether it is still playing.
        mixer.Launched.Connect(
            [this](const std::string& name, auto, auto, int, std::int32_t) { sounds.push_back(name); });
    }
    void Steps(int n) {
        // Fixed steps keep the results exact; the tests count two updates as one 30-per-second
        // tick.
        for (int i = 0; i < n; ++i) vuzo.Update(play.Input, SlidesDt);
    }
    int Count(const std::string& name) const {
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), name));
    }
    // The playback rate of the one voice playing, from the rise of its left channel.
    float Rate() {
        // The capture is interleaved stereo, so eleven frames give 22 samples, and indices 0 and
        // 20 are left-channel samples ten frames apart.
        const auto mixed = capture.Mix(play.Device, 11);
        // At rate r the ramp climbs 10 * r * RampSlope over ten frames; dividing by 10 * RampSlope
        // leaves r, so a rise of 1e-3 reads as rate 1.
        return (mixed.at(20) - mixed.at(0)) / (10 * RampSlope);
    }
    // A slide as a wind zone starts it: on the ground, turned and pushed.
    void Slide(Vector3 at, float yaw, Vector2 velocity) {
        vuzo.Position = at;
        vuzo.OnGround = true;
        // StartSlide zeroes SlideVelocity, so the push has to be added after it or it would be
        // lost.
        vuzo.StartSlide();
        vuzo.Yaw = yaw;
        vuzo.SlideVelocity = vuzo.SlideVelocity + velocity;
    }

    // Members are initialised in declaration order: play is built from game and mixer from
    // play.Device, so these must stay above mixer and vuzo in this order.
    SyntheticGame game{SyntheticGameSize::Play()};
    Qel::Formats::Arena hall = LedgeHall::World();
    PlayFixture play;
    SoundMixer mixer;
    Vuzo vuzo;
    MixCapture capture;
    std::vector<std::string> sounds;
};

// --- Slides ---

TEST(Vuzo, StartSlideSetsUpTheSlideUnlessSlidingOrDead) {
    Moves m;
    m.vuzo.ChuteOpen = true;
    m.vuzo.Firing = true;
    m.vuzo.SlideTopSpeed = 70;
    m.vuzo.SlopeNormal = {0.5f, 0, 0.5f};
    m.vuzo.SlopePush = {3, 3};
    m.vuzo.SlideAirTicks = 4;
    m.vuzo.SlideGrace = 2;
    m.vuzo.SlideVelocity = {9, 9};
    // Starting a slide resets every slide field and clears Firing and ChuteOpen. The top speed
    // becomes 50, the slope normal points straight up, and the push, air ticks, grace and velocity
    // become zero; the state begins at Slip.
    m.vuzo.StartSlide();
    EXPECT_TRUE(m.vuzo.Sliding);
    EXPECT_EQ(m.vuzo.CurrentState, State::Slip);
    EXPECT_EQ(m.vuzo.SlideVelocity, Vector2{});
    EXPECT_EQ(m.vuzo.SlideTopSpeed, 50);
    EXPECT_EQ(m.vuzo.SlopeNormal, Vector3::UnitZ());
    EXPECT_EQ(m.vuzo.SlopePush, Vector2{});
    EXPECT_EQ(m.vuzo.SlideAirTicks, 0);
    EXPECT_EQ(m.vuzo.SlideGrace, 0);
    EXPECT_FALSE(m.vuzo.Firing);
    EXPECT_FALSE(m.vuzo.ChuteOpen);

    // A second start while sliding changes nothing.
    m.vuzo.SlideTopSpeed = 70;
    m.vuzo.SlideVelocity = {9, 0};
    // Sliding is already set, so StartSlide leaves the top speed and velocity as they are.
    m.vuzo.StartSlide();
    EXPECT_EQ(m.vuzo.SlideTopSpeed, 70);
    EXPECT_EQ(m.vuzo.SlideVelocity, (Vector2{9, 0}));

    Moves dead;
    dead.vuzo.Health = 0;
    // With no health StartSlide does nothing and the state stays Still.
    dead.vuzo.StartSlide();
    EXPECT_FALSE(dead.vuzo.Sliding);
    EXPECT_EQ(dead.vuzo.CurrentState, State::Still);
}

TEST(Vuzo, ASlideEndsInAFallAfterTwentyTicksInTheAirOrHalfASecondAfterAnArenaChange) {
    {
        // High up in the ledge hall, far from its floor.
        Moves m;
        // Ninety units up, he stays in the air for the whole test, so only the count of air ticks
        // can end the slide.
        m.vuzo.Position = {LedgeHall::X + 10, 30, 90};
        m.vuzo.OnGround = false;
        m.vuzo.StartSlide();
        // Forty updates are twenty ticks in the air. The slide survives exactly that many, and the
        // next update turns it into a fall.
        m.Steps(40); // 20 ticks
        EXPECT_TRUE(m.vuzo.Sliding);
        EXPECT_FALSE(m.vuzo.OnGround);
        m.Steps(1);
        EXPECT_FALSE(m.vuzo.Sliding);
        EXPECT_EQ(m.vuzo.CurrentState, State::Fall);
    }
    {
        // The grace ends first, well within the twenty ticks in the air.
        Moves m;
        m.vuzo.Position = {LedgeHall::X + 10, 30, 90};
        m.vuzo.OnGround = false;
        m.vuzo.StartSlide();
        // EnterArena during a slide sets a grace of 15 that runs down 0.5 per update, or 30 a
        // second, so it lasts 30 updates, half a second.
        m.vuzo.EnterArena();
        EXPECT_EQ(m.vuzo.SlideGrace, 15);
        m.Steps(1);
        m.vuzo.EnterArena(); // a running grace is not renewed
        EXPECT_FLOAT_EQ(m.vuzo.SlideGrace, 14.5f);
        // After these steps 14.5 - 28 * 0.5 leaves 0.5 and he is still sliding. The next update
        // brings the grace to zero and ends the slide, well before the forty updates the air count
        // would need.
        m.Steps(28);
        EXPECT_TRUE(m.vuzo.Sliding);
        m.Steps(1);
        EXPECT_FALSE(m.vuzo.Sliding);
        EXPECT_EQ(m.vuzo.CurrentState, State::Fall);
        // Ending in a fall also drops the loop's sound name.
        EXPECT_TRUE(m.vuzo.SlideSound.empty());
    }
    {
        Moves m;
        m.vuzo.EnterArena(); // not sliding: no grace
        EXPECT_EQ(m.vuzo.SlideGrace, 0);
    }
}

TEST(Vuzo, ASlideComingToRestOnLevelGroundEndsInAKnockDownThatGetsUpAtOnce) {
    Moves m;
    // On the level floor with zero velocity, nothing keeps the slide going.
    m.Slide({25, 15, 0}, 0, {});
    m.Steps(1);
    EXPECT_FALSE(m.vuzo.Sliding);
    EXPECT_EQ(m.vuzo.CurrentState, State::Knocked);
    // Knocked starts on frame 20, the last of SlidesFrames' twenty, so the very next update moves
    // on to GetUp.
    EXPECT_EQ(m.vuzo.Frame, 20);
    m.Steps(1);
    EXPECT_EQ(m.vuzo.CurrentState, State::GetUp);

    // Still moving, or on the slope, it slides on.
    Moves moving;
    moving.Slide({25, 15, 0}, 0, {5, 0});
    moving.Steps(1);
    EXPECT_TRUE(moving.vuzo.Sliding);
}

TEST(Vuzo, ASlideRunsDownTheSlopeAndRollsTheCamera) {
    Moves m;
    const float foot = SyntheticGame::SlopeFoot, rise = SyntheticGame::SlopeRise;
    const float y = 38;
    // The slope climbs from SlopeFoot toward the north wall, so its normal leans toward -Y. Down
    // the slope is therefore -Y, which is yaw -90.
    m.vuzo.GroundNormal = Vector3::Normalize({0, -rise, SyntheticGame::RoomSize - foot});
    // The slope's height at y is (y - foot) * rise / (RoomSize - foot), so he starts exactly on
    // its surface.
    m.Slide({25, y, (y - foot) * rise / (SyntheticGame::RoomSize - foot)}, 0, {});
    m.Steps(20);
    EXPECT_TRUE(m.vuzo.Sliding);
    EXPECT_TRUE(m.vuzo.OnGround);
    EXPECT_LT(m.vuzo.SlideVelocity.Y, -1);
    EXPECT_LT(m.vuzo.Position.Y, y);
    EXPECT_NEAR(m.vuzo.Yaw, -90, 1); // turned down the slope
    // Sliding down builds SlopePush toward -Y; the test only bounds it, between -5.2 and -1, after
    // twenty updates.
    EXPECT_GT(m.vuzo.SlopePush.Y, -5.2f);
    EXPECT_LT(m.vuzo.SlopePush.Y, -1);
    EXPECT_TRUE(m.vuzo.CameraRoll.Held);

    // Across the slope the camera rolls toward its tilt under his heading.
    Moves across;
    across.vuzo.GroundNormal = Vector3::Normalize({0, -rise, SyntheticGame::RoomSize - foot});
    across.Slide({10, y, (y - foot) * rise / (SyntheticGame::RoomSize - foot)}, 0, {20, 0});
    across.Steps(1);
    const Vector3 n = across.vuzo.SlopeNormal;
    // The roll eases toward its target by a factor of 0.9 per tick. An update is half a tick,
    // hence 0.9 to the power 0.5 per update.
    const float k = std::pow(0.9f, 0.5f);
    const float angle = Qel::Engine::Degrees(std::atan2(n.Z, -n.Y));
    EXPECT_GT(angle, 80);
    // Starting from zero roll, one update covers (1 - k) of the way to the target 90 - angle. Here
    // angle is the slope's tilt, read from its normal in the plane across his heading.
    EXPECT_NEAR(across.vuzo.CameraRoll.Angle, (90 - angle) * (1 - k), 1e-3f);
}

TEST(Vuzo, SlideSpeedFollowsTheForwardAxisWithinItsCap) {
    struct Case {
        const char* name;
        float speed, cap, forward;
        float expectSpeed, expectCap;
    };
    // These are per-second rates: the cap rises 10 while Forward is held, falls 25 while Back is
    // held, and drifts 20 back toward 50 with no input.
    const float up = 10 * SlidesDt, down = 25 * SlidesDt, back = 20 * SlidesDt;
    // In the first case the speed becomes 30 + 35/60, about 30.58, and the cap 50 + 10/60, about
    // 50.17. The braked-cap case first lowers the cap to 30 - 25/60 and then cuts the speed of 40
    // down to it.
    const Case cases[] = {
        {"forward speeds up and raises the cap", 30, 50, 1, 30 + 35 * SlidesDt, 50 + up},
        {"forward below 15 gains nothing", 10, 50, 1, 10, 50 + up},
        {"the cap stops at 80", 78, 79.95f, 1, 78 + 35 * SlidesDt, 80},
        {"and speed at the cap", 80, 80, 1, 80, 80},
        {"back brakes", 30, 50, -1, 30 - 15 * SlidesDt, 50 - down},
        {"but not below 15", 15.1f, 50, -1, 15, 50 - down},
        {"at 15 or less it keeps its speed", 14, 50, -1, 14, 50 - down},
        {"the cap never drops below 15", 15, 15.2f, -1, 15, 15},
        {"a braked cap limits the speed", 40, 30, -1, 30 - down, 30 - down},
        {"no input: the cap returns to 50 from above", 30, 60, 0, 30, 60 - back},
        {"and from below", 20, 49.9f, 0, 20, 50},
        {"a speed above the cap is cut to it", 70, 50, 0, 50, 50},
    };
    for (const Case& c : cases) {
        Moves m;
        m.vuzo.SlideVelocity = {c.speed, 0};
        m.vuzo.SlideTopSpeed = c.cap;
        // SlideSpeed reads the current speed from SlideVelocity and updates SlideTopSpeed in
        // place, so both are checked after one call.
        EXPECT_NEAR(m.vuzo.SlideSpeed(c.forward, SlidesDt), c.expectSpeed, 1e-4f) << c.name;
        EXPECT_NEAR(m.vuzo.SlideTopSpeed, c.expectCap, 1e-4f) << c.name;
    }
}

TEST(Vuzo, ABlockedSlideHalvesItsVelocity) {
    // Against the south wall, heading into it at 40.
    Moves m;
    m.Slide({25, 0.65f, 0}, -90, {0, -40});
    m.vuzo.SlideVelocity = {0, -40};
    const Vector3 before = m.vuzo.Position;
    m.Steps(1);
    const Vector3 made = m.vuzo.Position - before;
    // Level ground takes 2 a second off the speed before the move is tried.
    const float speed = 40 - 2 * SlidesDt; // after the drift of level ground
    // A blocked slide keeps half its intended speed plus half the speed it really made. Pressed
    // into the wall it makes almost no headway, so about 20 remains, under the 25 checked next.
    EXPECT_NEAR(m.vuzo.SlideVelocity.Length(), std::hypot(made.X, made.Y) / SlidesDt * 0.5f + speed * 0.5f, 1e-3f);
    EXPECT_LT(m.vuzo.SlideVelocity.Length(), 25);
    EXPECT_LT(m.vuzo.SlideVelocity.Y, 0);

    // Free, it keeps its speed.
    Moves free;
    free.Slide({5, 15, 0}, 0, {40, 0});
    free.Steps(1);
    EXPECT_NEAR(free.vuzo.SlideVelocity.Length(), speed, 1e-3f);
    // Unblocked, the whole speed of 40 - 2/60 per second turns into travel for one sixtieth of a
    // second.
    EXPECT_NEAR(free.vuzo.Position.X, 5 + speed * SlidesDt, 1e-3f);
}

TEST(Vuzo, TheSlideLoopsItsSoundByState) {
    Moves m;
    m.Slide({5, 15, 0}, 0, {20, 0});
    m.play.Keys.Hold(Key::Forward);
    m.Steps(1);
    EXPECT_EQ(m.vuzo.CurrentState, State::Slip);
    EXPECT_EQ(m.vuzo.SlideSound, "BUTSLIDE");
    const std::int32_t slide = m.vuzo.SlideVoice;
    EXPECT_TRUE(m.mixer.IsVoicePlaying(slide));
    EXPECT_NEAR(m.Rate(), 1, 1e-3f);

    // Slip's two frames take four updates at half a frame each. Then holding Forward gives
    // SlideFast, and the same voice is sped up rather than replaced.
    m.Steps(4); // Slip has played its two frames
    EXPECT_EQ(m.vuzo.CurrentState, State::SlideFast);
    EXPECT_NEAR(m.Rate(), 1.3605442f, 1e-3f);
    EXPECT_EQ(m.vuzo.SlideVoice, slide);

    m.play.Keys.Release(Key::Forward);
    m.Steps(1);
    EXPECT_EQ(m.vuzo.CurrentState, State::Slide);
    EXPECT_NEAR(m.Rate(), 1, 1e-3f);
    // Changes among Slip, SlideFast and Slide only retune the rate, so BUTSLIDE has been launched
    // just once.
    EXPECT_EQ(m.Count("BUTSLIDE"), 1);

    m.play.Keys.Hold(Key::Back);
    m.Steps(1);
    // Braking changes the sound itself: the slide voice stops and BUTBRAKE starts on a new voice.
    EXPECT_EQ(m.vuzo.CurrentState, State::SlideBrake);
    EXPECT_EQ(m.vuzo.SlideSound, "BUTBRAKE");
    EXPECT_FALSE(m.mixer.IsVoicePlaying(slide));
    const std::int32_t brake = m.vuzo.SlideVoice;
    EXPECT_TRUE(m.mixer.IsVoicePlaying(brake));
    m.Steps(2);
    // Further braking updates do not launch the brake sound again.
    EXPECT_EQ(m.Count("BUTBRAKE"), 1);

    // StopSlide clears the velocity, stops the looping voice and empties SlideSound.
    m.vuzo.StopSlide();
    EXPECT_FALSE(m.vuzo.Sliding);
    EXPECT_EQ(m.vuzo.SlideVelocity, Vector2{});
    EXPECT_FALSE(m.mixer.IsVoicePlaying(brake));
    EXPECT_TRUE(m.vuzo.SlideSound.empty());
}

// --- Ledges ---

// Vuzo in the air just west of a block's west face at x, his hands 0.1 above its top there,
// falling, with the yaw given.
void BesideLedge(Moves& m, float x, float y, float top, float yaw, float vertical) {
    // Rising, the hands start below the top, so that they cross it all the same.
    m.vuzo.Position = {x - 0.7f, y, top + (vertical > 0 ? -0.1f : 0.1f) - Vuzo::HandHeight};
    m.vuzo.OnGround = false;
    m.vuzo.VerticalSpeed = vertical;
    m.vuzo.Yaw = yaw;
    m.vuzo.CurrentState = State::Fall;
    m.vuzo.StateTime = 0.5f;
}

TEST(Vuzo, ALedgeIsGrabbedOnlyFallingTowardAFlatTopWithRoomAboveIt) {
    // He is placed 0.7 west of the given x and reaches one unit ahead, so his hands land 0.3 east
    // of SteepX0. This is the steep top's linear height there, between TopZ at SteepX0 and SteepZ
    // at SteepX1.
    const float steepTop = LedgeHall::TopZ + 0.3f * (LedgeHall::SteepZ - LedgeHall::TopZ) /
                                                 (LedgeHall::SteepX1 - LedgeHall::SteepX0);
    struct Case {
        const char* name;
        float x, y, top, yaw, vertical;
        bool forward;
        bool grabs;
    };
    const float bx = LedgeHall::BlockX0, top = LedgeHall::TopZ;
    // A grab needs Forward held, a falling speed, a facing within 20 degrees of the face (40 is
    // too far), a flat top and headroom above it. Each case after the first two breaks one of
    // these conditions.
    const Case cases[] = {
        {"facing it", bx, 5, top, 0, -10, true, true},
        {"20 degrees off", bx, 5, top, 20, -10, true, true},
        {"40 degrees off", bx, 5, top, 40, -10, true, false},
        {"without Forward", bx, 5, top, 0, -10, false, false},
        {"rising", bx, 5, top, 0, 10, true, false},
        {"under the low ceiling", bx, 17, top, 0, -10, true, false},
        {"on the steep top", LedgeHall::SteepX0, 5, steepTop, 0, -10, true, false},
    };
    for (const Case& c : cases) {
        Moves m;
        BesideLedge(m, c.x, c.y, c.top, c.yaw, c.vertical);
        if (c.forward) m.play.Keys.Hold(Key::Forward);
        m.Steps(1);
        EXPECT_EQ(m.vuzo.CurrentState == State::Hang, c.grabs) << c.name;
    }
}

TEST(Vuzo, AGrabHangsHimAtTheEdgeAndTheClimbFollowsTheTables) {
    Moves m;
    BesideLedge(m, LedgeHall::BlockX0, 5, LedgeHall::TopZ, 20, -10);
    // The chute and its sound are set up so the test can see that a grab closes both.
    m.vuzo.ChuteOpen = true; // as though let go of a moment ago
    m.vuzo.ForwardSpeed = 5;
    m.vuzo.StrafeSpeed = 2;
    m.mixer.Launch("CHUTEON", SoundMixer::Start::Once, SoundMixer::Place::None, {}, nullptr, nullptr,
                   SoundMixer::Repeat::Once, 0);
    m.play.Keys.Hold(Key::Forward);
    // Jump is held as well, and it does not stop the grab.
    m.play.Keys.Hold(Key::Jump);
    m.Steps(1);
    ASSERT_EQ(m.vuzo.CurrentState, State::Hang);
    // The grab turns him square to the edge, from yaw 20 to yaw 0.
    EXPECT_NEAR(m.vuzo.Yaw, 0, 1e-3f);
    // The edge point lies on the block's west edge; he hangs a unit back (along his facing
    // before the grab) and a hand's height below it.
    const Vector3 f{std::cos(Qel::Engine::Radians(20)), std::sin(Qel::Engine::Radians(20)), 0};
    const Vector3 edge = m.vuzo.Position + f + Vector3{0, 0, Vuzo::HandHeight};
    EXPECT_NEAR(edge.X, LedgeHall::BlockX0, 1e-3f);
    EXPECT_NEAR(edge.Z, LedgeHall::TopZ, 1e-3f);
    EXPECT_EQ(m.vuzo.ForwardSpeed, 0);
    EXPECT_EQ(m.vuzo.StrafeSpeed, 0);
    EXPECT_EQ(m.vuzo.VerticalSpeed, 0);
    EXPECT_FALSE(m.vuzo.OnGround);
    EXPECT_FALSE(m.vuzo.ChuteOpen);
    EXPECT_FALSE(m.mixer.IsPlaying("CHUTEON"));
    EXPECT_EQ(m.vuzo.ClimbTicks, 0);

    // The climb: tick k applies table step (k + 2) / 2, so each step comes on two ticks.
    const Vector3 hang = m.vuzo.Position;
    // Climb ticks k = 0 and 1 apply step 1, ticks 2 and 3 apply step 2, and so on. From k = 28 the
    // index passes 14, and the remaining ticks add nothing.
    auto expected = [&](int ticks) {
        Vector3 p = hang;
        for (int k = 0; k < ticks; ++k) {
            const auto i = static_cast<std::size_t>((k + 2) / 2);
            if (i > 14) continue;
            p.Z += (Vuzo::ClimbRise[i] - Vuzo::ClimbRise[i - 1]) * Vuzo::ClimbScale;
            p.X -= (Vuzo::ClimbReach[i] - Vuzo::ClimbReach[i - 1]) * Vuzo::ClimbScale;
        }
        return p;
    };
    // Two updates make one climb tick.
    m.Steps(2);
    EXPECT_EQ(m.vuzo.ClimbTicks, 1);
    EXPECT_NEAR(m.vuzo.Position.Z, expected(1).Z, 1e-4f);
    m.Steps(2);
    EXPECT_EQ(m.vuzo.ClimbTicks, 2);
    EXPECT_NEAR(m.vuzo.Position.Z - hang.Z, 2 * (Vuzo::ClimbRise[1] - Vuzo::ClimbRise[0]) * Vuzo::ClimbScale, 1e-4f);
    EXPECT_EQ(m.vuzo.Frame, 1);
    int steps = 0;
    // The bound stops the loop if Hang never ends.
    while (m.vuzo.CurrentState == State::Hang && steps < 200) {
        m.Steps(1);
        ++steps;
    }
    EXPECT_EQ(m.vuzo.CurrentState, State::Still);
    // The climb ends at the last frame of twenty frames played at two ticks each.
    EXPECT_EQ(m.vuzo.ClimbTicks, 39); // 2 x 20 - 1
    const Vector3 end = expected(39);
    EXPECT_NEAR(m.vuzo.Position.X, end.X, 1e-3f);
    EXPECT_NEAR(m.vuzo.Position.Y, end.Y, 1e-3f);
    EXPECT_NEAR(m.vuzo.Position.Z, end.Z, 1e-3f);
    EXPECT_GT(m.vuzo.Position.X, LedgeHall::BlockX0); // over the top
}

TEST(Vuzo, AClimbWithoutFramesEndsAtOnce) {
    // A counter of zero for every state leaves the climb no frames to play, so Hang ends on the
    // first update.
    Moves m([](State) { return 0; });
    m.vuzo.CurrentState = State::Hang;
    m.Steps(1);
    EXPECT_EQ(m.vuzo.CurrentState, State::Still);
}

// --- Demo moves ---

TEST(Vuzo, OnADemoLevelARollTurnsAQuarterAndMovesSideways) {
    Moves m;
    m.vuzo.BetaMoves = true;
    m.vuzo.ForwardSpeed = 10;
    m.play.Keys.Hold(Key::RollLeft);
    m.Steps(1);
    EXPECT_EQ(m.vuzo.CurrentState, State::RollLeft);
    // Starting the roll drops the forward speed to zero and plays ROLL once.
    EXPECT_EQ(m.vuzo.ForwardSpeed, 0);
    EXPECT_EQ(m.Count("ROLL"), 1);
    m.play.Keys.Release(Key::RollLeft);

    const Vector3 before = m.vuzo.Position;
    m.Steps(1);
    // The roll turns 90 degrees over 20 frames at 30 frames a second: -4.5 * 30 / 60 = -2.25
    // degrees in this update.
    EXPECT_NEAR(m.vuzo.Yaw, -90.0f / 20 * 30 * SlidesDt, 1e-4f);
    const Vector3 right = m.vuzo.Right(); // turned first, then moved
    const Vector3 moved = m.vuzo.Position - before;
    // He moves to his left, along minus Right(), at 12 units a second, with Right() taken after
    // this update's turn.
    EXPECT_NEAR(moved.X, -right.X * 12 * SlidesDt, 1e-3f);
    EXPECT_NEAR(moved.Y, -right.Y * 12 * SlidesDt, 1e-3f);
    // It ends once the frame reaches the last one: 19 frames of the 20 at 30 a second.
    m.Steps(36);
    EXPECT_EQ(m.vuzo.CurrentState, State::RollLeft);
    m.Steps(1);
    EXPECT_EQ(m.vuzo.CurrentState, State::Still);
    EXPECT_NEAR(m.vuzo.Yaw, -90.0f * 19 / 20, 1e-2f);

    Moves right2;
    right2.vuzo.BetaMoves = true;
    right2.play.Keys.Hold(Key::RollRight);
    right2.Steps(2);
    EXPECT_EQ(right2.vuzo.CurrentState, State::RollRight);
    EXPECT_GT(right2.vuzo.Yaw, 0);

    struct Case {
        const char* name;
        bool beta;
        Vuzo::FrameCounter frames;
    };
    // Each case removes one requirement, either the demo level or frames in the roll animation. In
    // both, no roll starts and no ROLL sound plays.
    const Case cases[] = {
        {"not on a demo level", false, SlidesFrames},
        {"an animation without frames", true, [](State s) { return s == State::RollLeft ? 0 : 20; }},
    };
    for (const Case& c : cases) {
        Moves none(c.frames);
        none.vuzo.BetaMoves = c.beta;
        none.play.Keys.Hold(Key::RollLeft);
        none.Steps(1);
        EXPECT_NE(none.vuzo.CurrentState, State::RollLeft) << c.name;
        EXPECT_EQ(none.Count("ROLL"), 0) << c.name;
    }
}

TEST(Vuzo, TheHelmetGoesOnBeforeSniperModeOnlyOnADemoLevel) {
    Moves m;
    m.vuzo.BetaMoves = true;
    m.play.Keys.Hold(Key::Sniper);
    // On a demo level Sniper first plays HelmetOn. Sniper mode begins only once that animation has
    // played through, between the 37th and the 39th update.
    m.Steps(1);
    m.play.Keys.Release(Key::Sniper);
    EXPECT_EQ(m.vuzo.CurrentState, State::HelmetOn);
    EXPECT_FALSE(m.vuzo.SniperMode);
    m.Steps(36);
    EXPECT_FALSE(m.vuzo.SniperMode);
    m.Steps(2);
    EXPECT_TRUE(m.vuzo.SniperMode);
    EXPECT_EQ(m.Count("SNIPERON"), 1);

    Moves plain;
    plain.play.Keys.Hold(Key::Sniper);
    plain.Steps(1);
    // On any other level, Sniper turns sniper mode on in the same update.
    EXPECT_TRUE(plain.vuzo.SniperMode);
}

// --- Free flight and rides ---

TEST(Vuzo, NoclipFliesThroughWalls) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        Vector3 perStep;
    };
    const Case cases[] = {
        {"forward", {Key::Forward}, {1, 0, 0}},
        {"forward with Turbo", {Key::Forward, Key::Turbo}, {3, 0, 0}},
        {"strafing right", {Key::StrafeRight}, {0, -1, 0}},
        {"Jump rises", {Key::Jump}, {0, 0, 1}},
        {"Down sinks", {Key::Down}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        Moves m;
        m.vuzo.Noclip = 1;
        m.vuzo.Position = {37, 5, 5};
        // Noclip discards this vertical speed of 9, setting it to zero and keeping him off the
        // ground.
        m.vuzo.VerticalSpeed = 9;
        for (Key k : c.keys) m.play.Keys.Hold(k);
        // Noclip ignores collision, so six forward updates carry him from x 37 through the wall at
        // 40 to 43.
        m.Steps(6); // through the east wall at x 40 when moving forward
        EXPECT_NEAR(m.vuzo.Position.X, 37 + 6 * c.perStep.X, 1e-3f) << c.name;
        EXPECT_NEAR(m.vuzo.Position.Y, 5 + 6 * c.perStep.Y, 1e-3f) << c.name;
        EXPECT_NEAR(m.vuzo.Position.Z, 5 + 6 * c.perStep.Z, 1e-3f) << c.name;
        EXPECT_EQ(m.vuzo.VerticalSpeed, 0) << c.name;
        EXPECT_FALSE(m.vuzo.OnGround) << c.name;
    }
}

TEST(Vuzo, DrivingAWalkerWritesTheWalkerFlagsAndStaysStill) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool moving, firing;
    };
    const Case cases[] = {
        {"no input", {}, false, false},
        {"forward", {Key::Forward}, true, false},
        {"turning", {Key::TurnLeft}, true, false},
        {"strafing does not count", {Key::StrafeLeft}, false, false},
        {"firing", {Key::Fire}, false, true},
    };
    for (const Case& c : cases) {
        Moves m;
        m.vuzo.RideKind = 1;
        for (Key k : c.keys) m.play.Keys.Hold(k);
        m.Steps(3);
        EXPECT_EQ(m.vuzo.WalkerMoving, c.moving) << c.name;
        EXPECT_EQ(m.vuzo.WalkerFiring, c.firing) << c.name;
        EXPECT_EQ(m.vuzo.CurrentState, State::Still) << c.name;
        EXPECT_EQ(m.vuzo.StrafeSpeed, 0) << c.name;
        EXPECT_TRUE(m.vuzo.OnGround) << c.name;
    }
}

TEST(Vuzo, GlidingKeepsHimOnTheSlopeAndFallsInTheAir) {
    Moves m;
    const float foot = SyntheticGame::SlopeFoot, rise = SyntheticGame::SlopeRise;
    const float run = SyntheticGame::RoomSize - foot;
    m.vuzo.Position = {25, 39, 9 * rise / run};
    m.vuzo.GroundNormal = Vector3::Normalize({0, -rise, run});
    // Fifteen glides at 30 a second down the slope cover 7.5 units of Y, and his height keeps to
    // the slope's surface.
    for (int i = 0; i < 15; ++i) m.vuzo.Glide({0, -30, 0}, SlidesDt);
    EXPECT_NEAR(m.vuzo.Position.Y, 39 - 7.5f, 0.05f);
    EXPECT_NEAR(m.vuzo.Position.Z, (m.vuzo.Position.Y - foot) * rise / run, 0.25f);

    Moves air;
    air.vuzo.Position = {25, 15, 8};
    air.vuzo.OnGround = false;
    air.vuzo.Glide({10, 0, 0}, SlidesDt);
    // In the air one glide applies gravity of 64 per second squared, leaving a vertical speed of
    // -64/60, and moves him the full 10/60 along X.
    EXPECT_NEAR(air.vuzo.VerticalSpeed, -64 * SlidesDt, 1e-4f);
    EXPECT_NEAR(air.vuzo.Position.X, 25 + 10 * SlidesDt, 1e-4f);
    EXPECT_LT(air.vuzo.Position.Z, 8);
}

TEST(Vuzo, GettingOffABoardEndsTheRideEvenFromInsideItsDriver) {
    Moves m;
    m.vuzo.PoseOverride = Vuzo::Pose{"K_SURF", 3};
    m.vuzo.TopView = true;
    m.vuzo.TopViewHeight = 30;
    m.vuzo.CameraPivot = 9;
    m.vuzo.Visible = false;
    m.vuzo.CurrentState = State::Fall;
    // The driver ends its own ride and reads what it holds afterwards.
    auto held = std::make_shared<std::vector<int>>(1000, 7);
    int calls = 0;
    m.vuzo.RideDriver = [&, held](Qel::Engine::Input&, float) {
        m.vuzo.GetOffBoard(12, -3);
        calls += (*held)[999];
    };
    held.reset();
    m.Steps(1);
    EXPECT_EQ(calls, 7);
    EXPECT_FALSE(m.vuzo.RideDriver);
    EXPECT_FALSE(m.vuzo.PoseOverride);
    EXPECT_FALSE(m.vuzo.TopView);
    EXPECT_EQ(m.vuzo.TopViewHeight, 0);
    // Getting off sets the camera pivot to 4.5, shows him again and clears the pose, the top view
    // and the driver.
    EXPECT_EQ(m.vuzo.CameraPivot, 4.5f);
    EXPECT_TRUE(m.vuzo.Visible);
    // The speeds passed to GetOffBoard become his forward and strafe speeds.
    EXPECT_EQ(m.vuzo.ForwardSpeed, 12);
    EXPECT_EQ(m.vuzo.StrafeSpeed, -3);
    EXPECT_EQ(m.vuzo.CurrentState, State::Still);
}

} // namespace
