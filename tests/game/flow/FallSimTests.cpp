/*
 * Tests the fall simulation: a 30 Hz tick clock driven by Update, an intro that fades in and
 * glides Vuzo into place, then a fall of about 33 s. During the fall Vuzo steers inside bounds, a
 * radar beam sweeps and sights him and orders missiles, pickups drop on chutes, and the light
 * flickers. Every random choice goes through a ScriptedRandom, so tests queue exact draws and
 * check how many were taken. The Fall helper records the Sound and Message signals. Some tests run
 * whole frames through Update; others call a single stage, such as UpdateRadar, Track,
 * ChooseTarget, UpdateMissiles or Flash, with a frame time and a tick count.
 */
#include "game/flow/FallSim.h"

#include "tests/fixtures/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Qel::Engine::Vector2;
using Qel::Engine::Vector3;
using Qel::Game::Flow::Difficulty;
using Qel::Game::Flow::FallMissile;
using Qel::Game::Flow::FallSim;
using Qel::Game::Player::Inventory;
using Qel::Tests::ScriptedRandom;
using Animation = FallSim::Animation;

// One simulation tick; a 0.1 s frame counts three of them.
constexpr float Tick = 1.0f / 30;
constexpr Vector2 FallSimRight{1, 0};
constexpr Vector2 FallSimLeft{-1, 0};
// No steering input.
constexpr Vector2 Hands{0, 0};

// A fall with its generator and what it raised. Once the values a test writes down have run
// out the generator is quiet: rand(n) gives n - 1 (never the 0 of a flicker) and randf() 0.99,
// so the radar parks its beam in a far corner and never sees a Vuzo who keeps off it.
struct Fall {
    // Declared before Sim, which takes it by reference, so it exists when Sim is built.
    ScriptedRandom Random;
    FallSim Sim;
    std::vector<std::string> Sounds;
    std::vector<std::string> Messages;

    explicit Fall(std::int32_t index = 1, Difficulty difficulty = Difficulty::Normal,
                  std::vector<std::string> pickups = {}, Animation vuzo = {0.5f, 10}, Animation hit = {1, 6},
                  Animation bones = {0.5f, 20})
        : Sim({index, difficulty, std::move(pickups), vuzo, hit, bones}, Random) {
        Random.Otherwise(1 << 30, 0.99);
        // The connections capture this, which is why copying a Fall is deleted: a copy would keep
        // recording into the original.
        Sim.Sound.Connect([this](const std::string& s) { Sounds.push_back(s); });
        Sim.Message.Connect([this](const std::string& s) { Messages.push_back(s); });
    }
    Fall(const Fall&) = delete;

    int Count(const std::string& name, const std::vector<std::string>& list) const {
        return static_cast<int>(std::count(list.begin(), list.end(), name));
    }
    int Sounded(const std::string& name) const { return Count(name, Sounds); }
    // Runs the intro out in frames of 0.1 s; the fall proper begins in the last of them.
    void SkipIntro() {
        // Fifty frames of three ticks use up the 150 intro ticks exactly.
        for (int i = 0; i < 50; ++i) Sim.Update(0.1f, Hands);
        ASSERT_EQ(Sim.IntroTicks, 0);
    }
    // Frames of 0.1 s until the fall's clock passes the time (or it ends).
    void RunTo(float time, Vector2 steering = Hands) {
        while (Sim.Time < time && Sim.Ended == 0) Sim.Update(0.1f, steering);
    }
    // A missile that climbs through Vuzo's box in the next frame of 0.1 s.
    FallMissile MissileBelow(float dx) {
        // Starts 20 below Vuzo, climbing at 250 a second. In 0.1 s it rises 25 while Vuzo drops
        // about 6.7, so relative to him it goes from −20 to about +11.7 and passes through his
        // box, which reaches 5 each way in z.
        FallMissile m(0, Random);
        m.Position = Sim.VuzoPosition + Vector3(dx, 0, -20);
        m.Velocity = {0, 0, 250};
        return m;
    }
};

// Per-fall figures, compared against the fields the simulation derives from its index and
// difficulty.
struct Figures {
    float Beam;
    std::int32_t Missiles;
    float Spread;
    std::int32_t LaunchGap;
    std::int32_t RadarGap;
};

void ExpectFigures(const FallSim& sim, const Figures& f) {
    // Beam speeds are written to two decimals, hence the 0.005 tolerance.
    EXPECT_NEAR(sim.BeamSpeed, f.Beam, 0.005f);
    EXPECT_EQ(sim.MissilesPerSighting, f.Missiles);
    EXPECT_FLOAT_EQ(sim.MissileSpread, f.Spread);
    EXPECT_EQ(sim.LaunchGap, f.LaunchGap);
    EXPECT_EQ(sim.RadarGap, f.RadarGap);
}

// The five falls of each difficulty.
const Figures TableOf[3][5] = {
    {{117.65f, 2, 7.5f, 32, 63},
     {129.41f, 2, 6.5f, 31, 60},
     {141.18f, 2, 5.5f, 30, 57},
     {152.94f, 2, 4.5f, 29, 54},
     {164.71f, 2, 3.5f, 28, 51}},
    {{117.65f, 2, 6.5f, 32, 63},
     {141.18f, 2, 5.5f, 29, 56},
     {164.71f, 2, 4.5f, 26, 49},
     {188.24f, 3, 3.5f, 23, 42},
     {211.76f, 3, 2.5f, 20, 35}},
    {{117.65f, 2, 5.5f, 32, 63},
     {156.86f, 2, 4.5f, 27, 54},
     {196.08f, 3, 3.5f, 22, 45},
     {235.29f, 3, 2.5f, 17, 36},
     {274.51f, 4, 1.5f, 12, 27}},
};

// Each difficulty's rows step by a fixed amount per fall from a common 117.65 beam. The beam rises
// 11.76 on Easy, 23.53 on Normal and about 39.22 on Hard, and the spread drops by 1. The launch
// gap drops 1, 3 or 5 from 32, and the radar gap 3, 7 or 9 from 63.
TEST(FallSim, FiguresOfEveryFallAndDifficulty) {
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(::testing::Message() << "difficulty " << d << " fall " << i);
            // Difficulty is cast from the loop index, so 0, 1 and 2 must be Easy, Normal and Hard
            // in that order.
            Fall f(i, static_cast<Difficulty>(d));
            ExpectFigures(f.Sim, TableOf[d][i]);
        }
    }
}

TEST(FallSim, ADifficultyOutsideTheThreePlaysAsTheNearest) {
    // Values above Hard and below Easy are clamped to the nearest end.
    Fall hard(3, static_cast<Difficulty>(7));
    ExpectFigures(hard.Sim, TableOf[2][3]);
    Fall easy(3, static_cast<Difficulty>(-1));
    ExpectFigures(easy.Sim, TableOf[0][3]);

    // The damage follows the same rule: Hard's 8 + 2 x rand(8), Easy's flat 4 with no draw.
    struct Case {
        int difficulty;
        std::vector<ScriptedRandom::Value> draws;
        int health;
    };
    // Per hit the draws are explosion sound, cry, damage, then angle. Hard's damage draw of 3
    // costs 8 + 6 = 14, leaving 86. Easy takes no damage draw and loses 4. Normal's draw of 7
    // costs 4 + 7 = 11, leaving 89.
    for (const Case& c : {Case{7, {0, 0, 3, 0.5}, 86}, Case{-1, {0, 0, 0.5}, 96}, Case{1, {0, 0, 7, 0.5}, 89}}) {
        SCOPED_TRACE(c.difficulty);
        Fall f(3, static_cast<Difficulty>(c.difficulty));
        f.SkipIntro();
        f.Sim.Missiles.push_back(f.MissileBelow(0));
        for (const auto& v : c.draws) f.Random.Add(v);
        // Drawn and Left together show the hit took exactly the listed draws, no more and no
        // fewer.
        const int before = f.Random.Drawn();
        // Hit is called directly on the queued missile, so no frame or radar draws mix in.
        f.Sim.Hit(f.Sim.Missiles.front());
        EXPECT_EQ(f.Random.Drawn() - before, static_cast<int>(c.draws.size()));
        EXPECT_EQ(f.Random.Left(), 0u);
        EXPECT_EQ(f.Sim.Health, c.health);
    }
}

TEST(FallSim, StartsInTheDarkWithItsInitialState) {
    Fall f(2, Difficulty::Hard, {"SW_H25", "SW_HBOMB"});
    const FallSim& s = f.Sim;
    // The intro is 150 ticks, five seconds at 30 Hz.
    EXPECT_EQ(s.IntroTicks, 150);
    EXPECT_EQ(s.Pending, (std::vector<std::string>{"SW_H25", "SW_HBOMB"}));
    EXPECT_TRUE(s.Drops.empty() && s.Collected.empty() && s.Missiles.empty() && s.Explosions.empty());
    EXPECT_EQ(s.Inventory.Difficulty, Difficulty::Hard);
    EXPECT_EQ(s.Health, 100);
    EXPECT_EQ(s.White, 1);
    EXPECT_EQ(s.Black, 0);
    EXPECT_EQ(s.Red, 0);
    EXPECT_EQ(s.Light, 0);
    EXPECT_EQ(s.LightTarget, 1);
    EXPECT_EQ(s.LightRate, 0.5f);
    // Negative because the camera, like Vuzo, moves down in z at 200/3 a second.
    EXPECT_EQ(s.CameraSpeed, -200.0f / 3);
    EXPECT_EQ(s.Ended, 0);
    EXPECT_FALSE(s.BonesPosition);
    EXPECT_FALSE(s.VuzoVisible || s.RadarActive || s.Dead || s.FinishSounded || s.BonesSounded);
    // Building the fall takes no draws, which is why the Fall helper can set the fallback after
    // Sim is built.
    EXPECT_EQ(f.Random.Drawn(), 0);
    // The bounds are fractions worked in single precision.
    EXPECT_EQ(FallSim::Bounds, Vector2(58.82353f, 35.294117f));
}

TEST(FallSim, AFrameCountsAtMostATenthOfASecondAndCarriesPartTicks) {
    struct Case {
        const char* what;
        std::vector<float> frames;
        int introTicks;
        float remainder;
        int lastTicks;
    };
    for (const Case& c : {
             // Ticks are frame time × 30 plus the carried remainder, with the frame capped at 0.1
             // s, so 0.5 s counts 3 ticks and 1/60 s half a tick. Three frames of 0.05 s give 1.5
             // → 1, then 0.5 + 1.5 → 2, then 1.5 → 1 with 0.5 carried: four ticks in all.
             Case{"a tenth of a second", {0.1f}, 147, 0, 3},
             Case{"half a second counts a tenth", {0.5f}, 147, 0, 3},
             Case{"a 60 Hz frame is half a tick", {1.0f / 60}, 150, 0.5f, 0},
             Case{"two of them make one", {1.0f / 60, 1.0f / 60}, 149, 0, 1},
             Case{"halves carry", {0.05f, 0.05f, 0.05f}, 146, 0.5f, 1},
             Case{"a frame of no time", {0.0f}, 150, 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        Fall f;
        for (const float s : c.frames) f.Sim.Update(s, Hands);
        EXPECT_EQ(f.Sim.IntroTicks, c.introTicks);
        EXPECT_NEAR(f.Sim.TickRemainder, c.remainder, 1e-5f);
        EXPECT_EQ(f.Sim.Ticks, c.lastTicks);
    }

    // In the fall proper the clock moves by the capped time too.
    Fall f;
    f.SkipIntro();
    // The 2 s frame is cut to 0.1 s, so Vuzo drops 0.1 × 200/3 from his start at 5270.
    f.Sim.Update(2.0f, Hands);
    EXPECT_FLOAT_EQ(f.Sim.Time, 0.1f);
    EXPECT_FLOAT_EQ(f.Sim.VuzoPosition.Z, 5270 - 0.1f * 200 / 3);
}

TEST(FallSim, TheIntroFadesInGlidesVuzoIntoPlaceAndWhitesOut) {
    struct Moment {
        int b; // intro ticks left
        float white;
        float black;
        int wind;
        bool visible;
        Vector3 vuzo;
    };
    // Black rises 1/60 a tick over the first 60 ticks, so 15 ticks in gives 0.25. Wind climbs 51.2
    // a tick from 120 ticks left, reaching 3072 at 60. From 60 left Vuzo shows and white falls
    // 1/60 a tick. His offset from (0, 0, −10) starts at (−7.5, −2.5, 2.5) and shrinks with the
    // square of the glide left: at 45 it is a quarter, (−1.875, −0.625, 0.625).
    const Moment moments[] = {
        {135, 1, 0.25f, 0, false, {}},
        {120, 1, 0.5f, 0, false, {}},
        {115, 1, 1 - 25.0f / 60, 256, false, {}},
        {90, 1, 1, 1536, false, {}},
        {60, 1, 1, 3072, true, {-7.5f, -2.5f, -7.5f}},
        {45, 0.75f, 1, 3072, true, {-1.875f, -0.625f, -9.375f}},
        {30, 0.5f, 1, 3072, true, {0, 0, -10}},
        {1, 1.0f / 60, 1, 3072, true, {0, 0, -10}},
    };
    Fall f(0);
    int frames = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.b);
        while (f.Sim.IntroTicks > m.b) {
            f.Sim.Update(Tick, Hands);
            ++frames;
        }
        ASSERT_EQ(f.Sim.IntroTicks, m.b);
        EXPECT_NEAR(f.Sim.White, m.white, 1e-5f);
        EXPECT_NEAR(f.Sim.Black, m.black, 1e-5f);
        EXPECT_EQ(f.Sim.Wind, m.wind);
        EXPECT_EQ(f.Sim.VuzoVisible, m.visible);
        if (m.visible) {
            EXPECT_NEAR(f.Sim.VuzoPosition.X, m.vuzo.X, 1e-4f);
            EXPECT_NEAR(f.Sim.VuzoPosition.Y, m.vuzo.Y, 1e-4f);
            EXPECT_NEAR(f.Sim.VuzoPosition.Z, m.vuzo.Z, 1e-4f);
        }
        EXPECT_EQ(f.Sim.Camera, Vector3());
        // The haze turns from 120 ticks left on.
        EXPECT_EQ(f.Sim.HazeFrame, std::max(0, 120 - m.b) % 16);
        EXPECT_TRUE(f.Messages.empty());
    }
    // One tick a frame from 150 down to 1 is 149 frames, with no sounds and no draws in the intro.
    EXPECT_EQ(frames, 149);
    EXPECT_TRUE(f.Sounds.empty());
    EXPECT_EQ(f.Random.Drawn(), 0);

    // The last tick whites the screen out and starts the fall at once.
    f.Sim.Update(Tick, Hands);
    EXPECT_EQ(f.Sim.IntroTicks, 0);
    EXPECT_EQ(f.Sim.White, 0);
    EXPECT_EQ(f.Sim.Time, 0);
    EXPECT_EQ(f.Sim.VuzoPosition, Vector3(0, 0, 5270));
    EXPECT_EQ(f.Sim.Wind, 3072);
    EXPECT_FLOAT_EQ(f.Sim.WindVolume(), 0.625f);
    // The first radar wait is 15 ticks plus a draw, and the quiet generator supplies the 7.
    EXPECT_EQ(f.Sim.RadarTimer, 15 + 7);
    EXPECT_EQ(f.Messages, std::vector<std::string>{"FALL_T1"});
}

TEST(FallSim, OnlyTheFirstFallShowsItsTextAndOnlyTheFifthHasBones) {
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        Fall f(index);
        f.SkipIntro();
        f.RunTo(3);
        EXPECT_EQ(f.Count("FALL_T1", f.Messages), index == 0 ? 1 : 0);
        EXPECT_EQ(f.Messages.size(), index == 0 ? 1u : 0u);
        // Only index 4, the fifth fall, has Bones.
        EXPECT_EQ(f.Sim.BonesPosition.has_value(), index == 4);
    }
}

TEST(FallSim, SteeringSnapsOnReversalAndBrakesToExactlyZero) {
    // a is one frame's acceleration at 6000/17 a second squared, about 35.29; the top speed is
    // 2000/17, about 117.65.
    const float a = 0.1f * (6000.0f / 17); // one frame of 0.1 s
    struct Case {
        const char* what;
        float v;
        float direction;
        float expected;
    };
    for (const Case& c : {
             // A reversal snaps to 200/17 in the new direction, whatever the old speed. Pushing on
             // adds a, up to the top speed. With no input the speed drops by a and stops at
             // exactly 0 instead of crossing it, as 20 − 35.29 would.
             Case{"reversing to the right", -50, 1, 200.0f / 17},
             Case{"reversing to the left", 50, -1, -200.0f / 17},
             Case{"speeding up", 0, 1, a},
             Case{"speeding up backwards", -10, -1, -10 - a},
             Case{"held at the top speed", 110, 1, 2000.0f / 17},
             Case{"held at the top speed backwards", -110, -1, -2000.0f / 17},
             Case{"braking", 100, 0, 100 - a},
             Case{"braking backwards", -100, 0, -100 + a},
             Case{"braking to a stop", 20, 0, 0},
             Case{"braking by exactly the speed", a, 0, 0},
             Case{"at rest", 0, 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(FallSim::Steer(c.v, c.direction, 0.1f), c.expected);
    }

    // Through whole frames: full speed right, released to a dead stop, reversed at once.
    Fall f;
    f.SkipIntro();
    // Four frames reach top speed: 35.29, 70.59, 105.88, then 141.18 clamped to 117.65.
    for (int i = 0; i < 4; ++i) f.Sim.Update(0.1f, FallSimRight);
    EXPECT_EQ(f.Sim.VuzoVelocity.X, 2000.0f / 17);
    EXPECT_EQ(f.Sim.VuzoVelocity.Z, -200.0f / 3);
    // Three released frames leave 117.65 − 3 × 35.29 = 11.76, and the fourth stops it.
    for (int i = 0; i < 3; ++i) f.Sim.Update(0.1f, Hands);
    EXPECT_GT(f.Sim.VuzoVelocity.X, 0);
    f.Sim.Update(0.1f, Hands);
    EXPECT_EQ(f.Sim.VuzoVelocity.X, 0);
    f.Sim.Update(0.1f, {0, 1});
    // Y first gains a going forward; then reversing snaps it to −200/17.
    f.Sim.Update(0.1f, {0, -1});
    EXPECT_EQ(f.Sim.VuzoVelocity.Y, -200.0f / 17);
}

TEST(FallSim, ABoundHoldsVuzoWithThatVelocityAtZero) {
    struct Case {
        Vector2 p;
        Vector2 v;
        Vector2 heldP;
        Vector2 heldV;
    };
    const Vector2 b = FallSim::Bounds;
    for (const Case& c : {
             // Each axis is clamped on its own, and only a clamped axis loses its velocity; a
             // point already on the bound keeps its outward velocity, as the (9, 9) case shows.
             Case{{10, -5}, {3, 4}, {10, -5}, {3, 4}},
             Case{{70, 0}, {50, 7}, {b.X, 0}, {0, 7}},
             Case{{-70, -40}, {-50, -60}, {-b.X, -b.Y}, {0, 0}},
             Case{{b.X, b.Y}, {9, 9}, {b.X, b.Y}, {9, 9}},
         }) {
        SCOPED_TRACE(::testing::Message() << c.p.X << ", " << c.p.Y);
        const auto [p, v] = FallSim::Clamp(c.p, c.v);
        EXPECT_EQ(p, c.heldP);
        EXPECT_EQ(v, c.heldV);
    }

    Fall f;
    f.SkipIntro();
    // Ten frames pushing right and down reach the corner; after that every frame ends exactly on
    // it with zero velocity.
    for (int i = 0; i < 10; ++i) f.Sim.Update(0.1f, {1, -1});
    for (int i = 0; i < 5; ++i) {
        f.Sim.Update(0.1f, {1, -1});
        EXPECT_EQ(f.Sim.VuzoPosition.XY(), Vector2(b.X, -b.Y));
        EXPECT_EQ(f.Sim.VuzoVelocity.XY(), Vector2(0, 0));
    }
}

TEST(FallSim, AFallWithoutHitsLandsJustAfter33SecondsInTheDark) {
    Fall f;
    f.SkipIntro();
    EXPECT_FLOAT_EQ(f.Sim.WindVolume(), 0.625f);
    f.Sim.Update(0.1f, FallSimRight);
    // Grind volume is (t/30 + 2)/3 of fall time: 2/3 at the start, 5/6 at 15 s, and 1 from 30 s
    // on.
    EXPECT_NEAR(f.Sim.GrindVolume(), (0.1f / 30 + 2) / 3, 1e-6f);
    f.RunTo(15, FallSimRight);
    EXPECT_NEAR(f.Sim.GrindVolume(), 5.0f / 6, 1e-3f);
    f.RunTo(29.85f, FallSimRight);
    EXPECT_EQ(f.Sounded("K_FINISH"), 0);
    // Steering right from the start pins Vuzo to the right bound, and the camera trails 10 above
    // him.
    EXPECT_EQ(f.Sim.VuzoPosition.X, FallSim::Bounds.X);
    EXPECT_FLOAT_EQ(f.Sim.Camera.Z, f.Sim.VuzoPosition.Z + 10);
    EXPECT_EQ(f.Sim.Black, 1);
    EXPECT_GT(f.Sounded("R_START"), 0);

    // From the 30th second the steering stops, Vuzo is drawn to the middle and the camera brakes.
    float finishAt = 0;
    float restAt = 0;
    float restZ = 0;
    while (f.Sim.Ended == 0) {
        f.Sim.Update(0.1f, FallSimRight);
        const float t = f.Sim.Time;
        if (finishAt == 0 && f.Sounded("K_FINISH") == 1) {
            finishAt = t;
            EXPECT_GT(t, 30);
            EXPECT_LT(t, 30.15f);
            // The first frame past 30 s has already braked the camera one step, from 200/3 to
            // 200/3 − 0.1 × 100/3, and the wind volume falls in proportion, since 46.08 × 200/3 =
            // 3072.
            EXPECT_NEAR(f.Sim.WindVolume(), 0.625f * (200.0f / 3 - 0.1f * 100 / 3) * 46.08f / 3072, 1e-3f);
        }
        if (t < 31) { EXPECT_EQ(f.Sim.Black, 1); }
        // Black holds at 1 until 31 s, then falls linearly to 0 at 33 s; 32 s gives 0.5.
        if (t > 31 && t <= 33) { EXPECT_NEAR(f.Sim.Black, 1 - (t - 31) / 2, 1e-4f); }
        // The camera brakes 100/3 a second from 200/3, so it comes to rest 2 s, or 20 frames,
        // after braking begins.
        if (restAt == 0 && f.Sim.CameraSpeed == 0) {
            restAt = t;
            restZ = f.Sim.Camera.Z;
        }
        if (restAt > 0) {
            EXPECT_EQ(f.Sim.Camera.Z, restZ);
            EXPECT_EQ(f.Sim.Wind, 0);
            EXPECT_EQ(f.Sim.WindVolume(), 0);
        }
        EXPECT_NEAR(f.Sim.GrindVolume(), 1, 1e-5f);
    }
    EXPECT_EQ(f.Sim.Ended, 1);
    EXPECT_GT(f.Sim.Time, 33);
    EXPECT_LT(f.Sim.Time, 33.11f);
    // Braking from the first frame past 30 s: 20 frames of 0.1 s, give or take the rounding.
    EXPECT_NEAR(restAt - finishAt, 1.95f, 0.06f);
    EXPECT_LT(f.Sim.Black, 0.01f);
    EXPECT_EQ(f.Sounded("K_FINISH"), 1);
    // Over the last three seconds Vuzo is pulled from the bound to within 1 of the middle.
    EXPECT_LT(std::fabs(f.Sim.VuzoPosition.X), 1);
    EXPECT_EQ(f.Sim.Health, 100);
    EXPECT_EQ(f.Sounded("K_SEEN"), 0);

    // Once ended nothing moves any more.
    const Vector3 at = f.Sim.VuzoPosition;
    // An update after the end leaves Vuzo where he was.
    f.Sim.Update(0.1f, FallSimRight);
    EXPECT_EQ(f.Sim.VuzoPosition, at);
}

TEST(FallSim, TwoMissilesInOneFrameEachHitAndExplode) {
    Fall f;
    f.SkipIntro();
    f.Sim.Missiles.push_back(f.MissileBelow(1));
    f.Sim.Missiles.push_back(f.MissileBelow(-1));
    // Per hit: the explosion sound, the cry, the damage draw and the explosion's angle.
    for (const ScriptedRandom::Value v : std::initializer_list<ScriptedRandom::Value>{1, 6, 3, 0.5, 0, 2, 7, 0.25})
        f.Random.Add(v);
    // Hit one takes 1 → EXPLODE2, 6 → K_HIT7, damage 4 + 3 = 7, and angle 0.5 × 2π = π. Hit two
    // takes 0 → EXPLODE1, 2 → K_HIT3, damage 4 + 7 = 11, and angle 0.25 → π/2. Sound names use the
    // draw plus one.
    const int before = f.Random.Drawn();
    f.Sim.Update(0.1f, Hands);
    EXPECT_EQ(f.Random.Drawn() - before, 8);
    EXPECT_EQ(f.Sim.Health, 100 - 7 - 11);
    EXPECT_TRUE(f.Sim.Missiles.empty());
    ASSERT_EQ(f.Sim.Explosions.size(), 2u);
    EXPECT_FLOAT_EQ(f.Sim.Explosions[0].Angle, 3.1415927f);
    EXPECT_FLOAT_EQ(f.Sim.Explosions[1].Angle, 3.1415927f / 2);
    for (const FallSim::Explosion& x : f.Sim.Explosions) {
        EXPECT_EQ(x.Where, f.Sim.VuzoPosition.XY());
        EXPECT_EQ(x.Height, f.Sim.VuzoPosition.Z);
        // Age counts ticks, and the frame of the hit already gave them its three.
        EXPECT_EQ(x.Age, 3);
    }
    EXPECT_EQ(f.Sounds, (std::vector<std::string>{"EXPLODE2", "K_HIT7", "EXPLODE1", "K_HIT3"}));
    EXPECT_EQ(f.Sim.VuzoClip, 1);
    EXPECT_FALSE(f.Sim.Dead);

    // The explosions follow Vuzo down and end at 26 ticks.
    f.Sim.Update(0.1f, Hands);
    EXPECT_EQ(f.Sim.Explosions[0].Height, f.Sim.VuzoPosition.Z);
    // After the hit frame and one more they are 6 ticks old. Six more frames make 24, still alive;
    // the next makes 27, past 26, and removes both.
    for (int i = 0; i < 6; ++i) f.Sim.Update(0.1f, Hands);
    EXPECT_EQ(f.Sim.Explosions.size(), 2u);
    f.Sim.Update(0.1f, Hands);
    EXPECT_TRUE(f.Sim.Explosions.empty());
}

TEST(FallSim, NothingHitsAfterThe30thSecondOrTheDeath) {
    for (const bool dead : {false, true}) {
        SCOPED_TRACE(dead);
        Fall f;
        f.SkipIntro();
        if (dead) {
            f.RunTo(5);
            f.Sim.Dead = true;
            f.Sim.Light = 3;
        } else {
            // Stops on the first frame past 30 s, where hits no longer register.
            f.RunTo(30.05f);
        }
        f.Sim.Missiles.push_back(f.MissileBelow(0));
        const int health = f.Sim.Health;
        f.Sim.Update(0.1f, Hands);
        EXPECT_EQ(f.Sim.Health, health);
        // The missile is neither removed nor exploded; it stays in flight.
        EXPECT_EQ(f.Sim.Missiles.size(), 1u);
        EXPECT_TRUE(f.Sim.Explosions.empty());
    }
}

TEST(FallSim, ALethalHitReddensThenFadesAndEndsAboutThreeSecondsLater) {
    Fall f(1, Difficulty::Hard);
    f.SkipIntro();
    f.RunTo(10);
    // Hard with the quiet generator rolls the largest damage, 8 + 2 × 7 = 22, so health 5 dies and
    // is held at 0.
    f.Sim.Health = 5;
    f.Sim.Missiles.push_back(f.MissileBelow(0));
    const float hitAt = f.Sim.Time;
    f.Sim.Update(0.1f, Hands);
    ASSERT_TRUE(f.Sim.Dead);
    EXPECT_EQ(f.Sim.Health, 0); // not 5 - 22
    // A fatal hit does not switch to the hit clip; Vuzo stays on clip 0.
    EXPECT_EQ(f.Sim.VuzoClip, 0);
    EXPECT_EQ(f.Sim.Ended, 0);

    float redFull = 0;
    while (f.Sim.Ended == 0 && f.Sim.Time < 40) {
        // One-tick frames time the reddening more finely, and steering left must not move a dead
        // Vuzo.
        f.Sim.Update(Tick, FallSimLeft);
        if (redFull == 0 && f.Sim.Red >= 0.999f) redFull = f.Sim.Time;
        EXPECT_EQ(f.Sim.White, 1);
        EXPECT_EQ(f.Sim.Health, 0);
        if (f.Sim.Time - hitAt < 1.9f) { EXPECT_EQ(f.Sim.Black, 1); }
        // Dead, he steers no more.
        EXPECT_EQ(f.Sim.VuzoVelocity.X, 0);
    }
    EXPECT_EQ(f.Sim.Ended, 2);
    // Death ends the fall with Ended 2 about three seconds after the hit, where a landing ends
    // with 1.
    EXPECT_NEAR(f.Sim.Time - hitAt, 3, 0.1f);
    // 51 ticks of reddening.
    EXPECT_NEAR(redFull - hitAt, 1.7f, 0.1f);
    EXPECT_EQ(f.Sim.Black, 0);

    // A dying fall is not ended by the 33rd second.
    Fall late;
    late.SkipIntro();
    // A death at 32.5 s, after the 33 s landing would otherwise have come, still runs its own
    // dying time and ends between 34 and 36 s.
    late.RunTo(32.5f);
    late.Sim.Dead = true;
    late.Sim.Light = 3;
    late.RunTo(34);
    EXPECT_EQ(late.Sim.Ended, 0);
    late.RunTo(36);
    EXPECT_EQ(late.Sim.Ended, 2);
}

TEST(FallSim, OnlyAnOpenChuteIsCaught) {
    Fall f(1, Difficulty::Easy);
    f.SkipIntro();
    f.RunTo(2);
    const auto drop = [&](const char* name, bool open, Vector3 at, Vector3 velocity) {
        FallSim::Pickup p;
        p.Name = name;
        // OpenTick 1000 keeps the closed chute shut through this frame.
        p.OpenTick = open ? 0 : 1000;
        p.ChuteOpen = open;
        p.Position = at;
        p.Velocity = velocity;
        f.Sim.Drops.push_back(p);
    };
    const Vector3 v = f.Sim.VuzoPosition;
    // Both cross Vuzo's box in the next frame; the closed one falls through him.
    drop("SW_H01", false, v + Vector3(0, 0, 10), {0, 0, -400.0f / 3});
    drop("SW_H150", true, v + Vector3(1, 0, -8), {0, 0, -50});
    drop("SW_HBOMB", true, v + Vector3(-1, 1, -8), {0, 0, -50});
    // The radar is parked so it takes none of the scripted draws.
    f.Sim.RadarActive = false;
    f.Sim.RadarTimer = 1000;
    f.Random.Add(1); // the first catch cry
    f.Random.Add(0); // the second
    f.Sounds.clear();
    f.Sim.Update(0.1f, Hands);
    EXPECT_EQ(f.Sim.Collected, (std::vector<std::string>{"SW_H150", "SW_HBOMB"}));
    ASSERT_EQ(f.Sim.Drops.size(), 1u);
    EXPECT_EQ(f.Sim.Drops[0].Name, "SW_H01");
    // Each catch plays P_COLL, then a cry named by its draw plus one.
    EXPECT_EQ(f.Sounds, (std::vector<std::string>{"P_COLL", "K_COLL2", "P_COLL", "K_COLL1"}));
    // The inventory took them with the health and the fall's difficulty.
    EXPECT_EQ(f.Sim.Health, 150);
    ASSERT_EQ(f.Sim.Inventory.Slots().size(), 1u);
    EXPECT_EQ(f.Sim.Inventory.Slots()[0], (Inventory::Slot{Inventory::Item::Grenade, 5}));
}

TEST(FallSim, PickupsDropFromTheEndOpenTheirChutesAndRiseAway) {
    Fall f(1, Difficulty::Normal, {"SW_H25", "SW_HBOMB"});
    f.Random.Add(0); // the radar's wait
    f.Random.Add(5); // the first drop's wait: 36 ticks
    f.SkipIntro();
    // The drop wait is 31 ticks plus the draw: 5 gives 36, and the later 9 gives 40.
    EXPECT_EQ(f.Sim.PickupTimer, 36);
    // The radar is pushed far off so it does not consume the drop's scripted draws.
    f.Sim.RadarTimer = 1000;
    f.RunTo(1.05f);
    EXPECT_TRUE(f.Sim.Drops.empty());
    // The 36th tick: the next wait, then x, y and the chute's tick.
    for (const ScriptedRandom::Value v : std::initializer_list<ScriptedRandom::Value>{9, 0.75, 0.25, 10})
        f.Random.Add(v);
    f.Sounds.clear();
    // Drops are taken from the back of Pending, so SW_HBOMB comes first.
    f.Sim.Update(0.1f, Hands);
    ASSERT_EQ(f.Sim.Drops.size(), 1u);
    const FallSim::Pickup& p = f.Sim.Drops[0];
    EXPECT_EQ(p.Name, "SW_HBOMB");
    EXPECT_EQ(f.Sim.Pending, std::vector<std::string>{"SW_H25"});
    EXPECT_EQ(f.Sim.PickupTimer, 40);
    // Age already counts the three ticks of the frame that spawned it.
    EXPECT_EQ(p.OpenTick, 40);
    EXPECT_EQ(p.Age, 3);
    // A draw v maps to (2v − 1) × 0.95 × the bound, so 0.75 gives +0.5 × 0.95 × 1000/17 and 0.25
    // gives −0.5 × 0.95 × 600/17.
    EXPECT_NEAR(p.Position.X, 0.5f * 0.95f * 1000 / 17, 1e-4f);
    EXPECT_NEAR(p.Position.Y, -0.5f * 0.95f * 600 / 17, 1e-4f);
    EXPECT_FALSE(p.ChuteOpen);
    EXPECT_EQ(f.Sounds, std::vector<std::string>{"P_FALL"});

    // It falls faster than Vuzo until the chute opens at 40 ticks, then slows to 50 a second,
    // spins, rises past him and leaves above the camera.
    while (!f.Sim.Drops.empty() && f.Sim.Drops[0].Age < 40) {
        // Until its chute opens a drop falls at 400/3 a second, twice Vuzo's 200/3.
        EXPECT_EQ(f.Sim.Drops[0].Velocity.Z, -400.0f / 3);
        f.Sim.Update(Tick, Hands);
    }
    ASSERT_EQ(f.Sim.Drops.size(), 1u);
    EXPECT_TRUE(f.Sim.Drops[0].ChuteOpen);
    EXPECT_EQ(f.Sounded("P_CHUTE"), 1);
    f.RunTo(f.Sim.Time + 2);
    ASSERT_FALSE(f.Sim.Drops.empty());
    // Once open it slows to 50 a second, below Vuzo's speed, so he falls past it and it rises away
    // relative to him.
    EXPECT_EQ(f.Sim.Drops[0].Velocity.Z, -50);
    EXPECT_NEAR(f.Sim.Drops[0].Spin, 60, 6);
    while (!f.Sim.Drops.empty() && f.Sim.Drops[0].Name == "SW_HBOMB" && f.Sim.Time < 20)
        f.Sim.Update(0.1f, Hands);
    // Vuzo kept still in the middle, about 28 units from the drop, so it was never caught.
    EXPECT_TRUE(f.Sim.Collected.empty());
    EXPECT_LT(f.Sim.Time, 20);
}

TEST(FallSim, BonesStartsAboveVuzoAndPassesHimAfterAbout27Seconds) {
    Fall f(4);
    f.SkipIntro();
    ASSERT_TRUE(f.Sim.BonesPosition);
    // Bones start 20 above Vuzo's 5270 and close that gap in about 2.7 s, sounding BONES once as
    // they pass.
    EXPECT_EQ(*f.Sim.BonesPosition, Vector3(0, 0, 5290));
    EXPECT_EQ(f.Sim.BonesPosition->Z - f.Sim.VuzoPosition.Z, 20);
    float passedAt = 0;
    while (f.Sim.Time < 10) {
        f.Sim.Update(0.1f, Hands);
        if (passedAt == 0 && f.Sounded("BONES") == 1) passedAt = f.Sim.Time;
        EXPECT_LT(f.Sim.BonesFrame, 20);
    }
    EXPECT_NEAR(passedAt, 2.7f, 0.11f);
    EXPECT_EQ(f.Sounded("BONES"), 1);
    EXPECT_TRUE(f.Sim.BonesSounded);
    EXPECT_LT(f.Sim.BonesPosition->Z, f.Sim.VuzoPosition.Z);
    // Half a frame a tick over 20 frames.
    EXPECT_FLOAT_EQ(f.Sim.BonesFrame, std::fmod(f.Sim.BonesTicks * 0.5f, 20.0f));
}

TEST(FallSim, ClipsLoopTheHitClipReturnsAndAClipWithoutFramesHoldsFrameZero) {
    Fall f(1, Difficulty::Normal, {}, {0.75f, 4}, {1, 6});
    // Six ticks at 0.75 frames a tick reach 4.5, which wraps over the 4 frames to 0.5.
    f.Sim.AnimateVuzo(6);
    EXPECT_FLOAT_EQ(f.Sim.VuzoFrame, 0.5f); // 4.5 wraps by its floating remainder
    f.Sim.VuzoClip = 1;
    f.Sim.VuzoFrame = 0;
    // The hit clip has 6 frames at 1 a tick: after 5 ticks it is still playing, and the sixth ends
    // it, returning to clip 0 at frame 0.
    f.Sim.AnimateVuzo(5);
    EXPECT_EQ(f.Sim.VuzoClip, 1);
    f.Sim.AnimateVuzo(1);
    EXPECT_EQ(f.Sim.VuzoClip, 0);
    EXPECT_EQ(f.Sim.VuzoFrame, 0);

    // Clips with zero frames must not wrap by zero; their frames stay 0 and finite, even after a
    // hit switches clips.
    Fall empty(4, Difficulty::Hard, {}, {1, 0}, {1, 0}, {1, 0});
    empty.SkipIntro();
    empty.RunTo(2);
    empty.Sim.Missiles.push_back(empty.MissileBelow(0));
    empty.RunTo(4);
    EXPECT_LT(empty.Sim.Health, 100);
    EXPECT_EQ(empty.Sim.VuzoFrame, 0);
    EXPECT_EQ(empty.Sim.BonesFrame, 0);
    EXPECT_TRUE(std::isfinite(empty.Sim.VuzoFrame) && std::isfinite(empty.Sim.BonesFrame));
}

TEST(FallSim, TheRadarExtendsTracksAndRetractsThenWaits) {
    Fall f(2); // Normal: beam 164.71, radar gap 49
    f.SkipIntro();
    FallSim& s = f.Sim;
    s.Time = 5;
    s.VuzoPosition = {0, 0, 5003};
    s.RadarTimer = 2;
    f.Sounds.clear();
    // One tick takes the timer from 2 to 1 without starting a sweep.
    s.UpdateRadar(Tick, 1);
    EXPECT_FALSE(s.RadarActive);

    f.Random.Add(0.75);
    f.Random.Add(0.25);
    // This update finishes the wait. The two draws set the target at (2v − 1) times the bound,
    // with no 0.95 margin.
    s.UpdateRadar(0.5f, 1);
    ASSERT_TRUE(s.RadarActive);
    EXPECT_EQ(f.Sounds, std::vector<std::string>{"R_START"});
    const Vector2 first{0.5f * 1000 / 17, -0.5f * 600 / 17};
    EXPECT_EQ(s.RadarTarget, first);
    // Extending at 3000 a second, its end on the line from the crawler to the target.
    EXPECT_EQ(s.BeamTop, 5000);
    // 0.5 s at 3000 a second puts the end at 1500, 0.3 of the way to 5000. Its x is therefore 0.3
    // of the target's, and the width is 0.3 × 10 = 3.
    EXPECT_EQ(s.BeamEnd.Z, 1500);
    EXPECT_NEAR(s.BeamEnd.X, first.X * 0.3f, 1e-4f);
    EXPECT_NEAR(s.BeamWidth, 3, 1e-5f);
    // One more second reaches 4500, still extending.
    s.UpdateRadar(1, 3);
    EXPECT_EQ(s.RadarPhase, 0);
    f.Random.Add(0.25);
    f.Random.Add(0.75);
    // The last 500 is covered within this second, so the beam switches to tracking at the top,
    // with a new target from the two draws.
    s.UpdateRadar(1, 3);
    EXPECT_EQ(s.RadarPhase, 1);
    EXPECT_EQ(s.BeamEnd, Vector3(first, 5000));
    EXPECT_EQ(s.RadarTarget, Vector2(-0.5f * 1000 / 17, 0.5f * 600 / 17));
    EXPECT_EQ(s.TicksOnTarget, 0);

    // Tracking: the spot's speed tends to the beam speed towards the target.
    const Vector2 d = Vector2::Normalize(s.RadarTarget - first);
    s.UpdateRadar(0.1f, 3);
    // 0.578125 is the fraction of the beam speed the spot reaches in its first 0.1 s frame of
    // tracking.
    EXPECT_NEAR(s.RadarVelocity.X, d.X * 0.578125f * s.BeamSpeed, 1e-3f);
    EXPECT_NEAR(s.RadarVelocity.Y, d.Y * 0.578125f * s.BeamSpeed, 1e-3f);
    EXPECT_NEAR(s.BeamEnd.X, first.X + s.RadarVelocity.X * 0.1f, 1e-3f);
    EXPECT_EQ(s.BeamWidth, 10);
    // TicksOnTarget advances by the tick count passed to UpdateRadar, 3 here.
    EXPECT_EQ(s.TicksOnTarget, 3);

    // Retracting at 1500 a second, then the gap of RadarGap + rand(64) ticks.
    s.RadarPhase = 2;
    // Retracting for 2 s at 1500 a second lowers the end from 5000 to 2000, and the width shrinks
    // to 10 × 2000/5000 = 4.
    s.UpdateRadar(2, 3);
    EXPECT_EQ(s.BeamEnd.Z, 2000);
    EXPECT_FLOAT_EQ(s.BeamWidth, 4);
    f.Random.Add(10);
    // The next 2 s pass the bottom, so the sweep ends; the wait is the gap 49 plus the draw 10.
    s.UpdateRadar(2, 3);
    EXPECT_FALSE(s.RadarActive);
    EXPECT_EQ(s.RadarTimer, 59);
    f.Sounds.clear();
    // Nineteen frames of 3 ticks use 57 of the 59; the twentieth ends the wait and starts a new
    // sweep.
    for (int i = 0; i < 19; ++i) s.UpdateRadar(0.1f, 3);
    EXPECT_FALSE(s.RadarActive);
    s.UpdateRadar(0.1f, 3);
    EXPECT_TRUE(s.RadarActive);
    EXPECT_EQ(f.Sounds, std::vector<std::string>{"R_START"});

    // After the 30th second no sweep starts, but one under way runs on.
    s.Time = 30.5f;
    s.RadarPhase = 1;
    s.TicksOnTarget = 0;
    s.BeamEnd = {40, 20, 5000};
    s.RadarTarget = {-40, -20};
    s.UpdateRadar(0.1f, 3);
    EXPECT_EQ(s.TicksOnTarget, 3);
    s.RadarActive = false;
    s.RadarTimer = 0;
    s.UpdateRadar(0.1f, 3);
    EXPECT_FALSE(s.RadarActive);
}

TEST(FallSim, TheTrackedSpotMovesOnAndSeesVuzoUnder15Units) {
    struct Case {
        const char* what;
        Vector2 spot;
        Vector2 target;
        int ticksOnTarget;
        bool dead;
        bool moves;
        bool sees;
    };
    for (const Case& c : {
             // The spot moves on after 30 ticks on one target, or when it is within 2.94 of the
             // target on each axis: (2.9, −2.9) counts, but 3 in x alone does not. It sees a live
             // Vuzo 14 units away but not one 15.5 away.
             Case{"far from both", {40, 20}, {-40, -20}, 0, false, false, false},
             Case{"thirty ticks on one target", {40, 20}, {-40, -20}, 29, false, true, false},
             Case{"within 2.94 of the target", {40, 20}, {42.9f, 17.1f}, 0, false, true, false},
             Case{"close in x only", {40, 20}, {43, 20}, 0, false, false, false},
             Case{"14 units from Vuzo", {14, 0}, {40, 20}, 0, false, false, true},
             Case{"15.5 units from Vuzo", {15.5f, 0}, {40, 20}, 0, false, false, false},
             Case{"a dead Vuzo is not seen", {1, 1}, {40, 20}, 0, true, false, false},
         }) {
        SCOPED_TRACE(c.what);
        Fall f(3, Difficulty::Normal); // three missiles a sighting
        f.SkipIntro();
        FallSim& s = f.Sim;
        s.Time = 5;
        s.VuzoPosition = {0, 0, 5000};
        s.RadarActive = true;
        s.RadarPhase = 1;
        s.BeamEnd = {c.spot, 4997};
        s.RadarTarget = c.target;
        s.TicksOnTarget = c.ticksOnTarget;
        s.Dead = c.dead;
        // A pending launch timer of 20 shows that a sighting resets it to 1.
        s.LaunchTimer = 20;
        f.Sounds.clear();
        if (c.moves) {
            // Three random points, then the pick: the first candidate is Vuzo.
            for (int i = 0; i < 6; ++i) f.Random.Add(0.5);
            f.Random.Add(0);
        }
        if (c.sees) f.Random.Add(1);
        const int before = f.Random.Drawn();
        s.Track(0, 1); // a frame of no time leaves the spot in place
        EXPECT_EQ(f.Random.Left(), 0u);
        // Moving on takes seven draws, six for three random points and one for the pick; a
        // sighting takes one more.
        EXPECT_EQ(f.Random.Drawn() - before, (c.moves ? 7 : 0) + (c.sees ? 1 : 0));
        EXPECT_EQ(f.Sounded("R_MOVE"), c.moves ? 1 : 0);
        EXPECT_EQ(s.TicksOnTarget, c.moves ? 0 : c.ticksOnTarget + 1);
        EXPECT_EQ(s.RadarTarget, c.moves ? Vector2(0, 0) : c.target);
        EXPECT_EQ(f.Sounded("K_SEEN"), c.sees ? 1 : 0);
        if (c.sees) {
            EXPECT_EQ(s.RadarPhase, 2);
            // Four missiles are ordered, the fall's three plus one.
            EXPECT_EQ(s.MissilesToLaunch, 3 + 1);
            EXPECT_EQ(s.LaunchTimer, 1);
            // Being seen dims the light toward 0.75 at rate 3.
            EXPECT_EQ(s.LightRate, 3);
            EXPECT_EQ(s.LightTarget, 0.75f);
        } else {
            EXPECT_EQ(s.RadarPhase, 1);
            EXPECT_EQ(s.MissilesToLaunch, 0);
        }
    }
}

TEST(FallSim, ANewTargetIsVuzoUpToEightPickupsOrThreeRandomPoints) {
    struct Case {
        int drops;
        int pick;
        Vector2 expected;
    };
    const auto pickupAt = [](int i) { return Vector2(static_cast<float>(i), -static_cast<float>(i)); };
    const Vector2 third{0.5f * 1000 / 17, 0.5f * 600 / 17}; // the draws of 0.75
    for (const Case& c : {
             // Candidates are Vuzo, then at most eight drops in list order, then three random
             // points, and the pick indexes that list. With ten drops, picks 1 to 8 are drops 0 to
             // 7, 9 is the first point and 11 the third; with two drops, 5 is the third point. All
             // six point draws are taken whatever the pick.
             Case{0, 0, {3, 4}},
             Case{0, 3, third},
             Case{10, 1, pickupAt(0)},
             Case{10, 8, pickupAt(7)},
             Case{10, 9, {-1000.0f / 17, -600.0f / 17}},
             Case{10, 11, third},
             Case{2, 5, third},
         }) {
        SCOPED_TRACE(::testing::Message() << c.drops << " drops, pick " << c.pick);
        Fall f;
        f.Sim.VuzoPosition = {3, 4, 100};
        for (int i = 0; i < c.drops; ++i) {
            FallSim::Pickup p;
            p.Position = Vector3(pickupAt(i), 90);
            f.Sim.Drops.push_back(p);
        }
        // Points come from pairs of draws mapped to (2v − 1) × the bound: (0, 0) is the far
        // negative corner, and (0.75, 0.75) is half the bound each way.
        for (const double v : {0.0, 0.0, 0.5, 0.5, 0.75, 0.75}) f.Random.Add(v);
        f.Random.Add(c.pick);
        EXPECT_EQ(f.Sim.ChooseTarget(), c.expected);
        EXPECT_EQ(f.Random.Left(), 0u);
    }
}

TEST(FallSim, ASightingOrdersMissilesLaunchedAGapApart) {
    Fall f(2, Difficulty::Hard); // three a sighting, a gap of 22 ticks, a spread of 3.5
    f.SkipIntro();
    FallSim& s = f.Sim;
    s.Time = 5;
    f.Random.Add(0);
    // With a draw of 0 the sighting orders exactly the fall's three missiles, with no wait before
    // the first.
    s.Detected();
    EXPECT_EQ(s.MissilesToLaunch, 3);
    EXPECT_EQ(s.LaunchTimer, 0);
    f.Sounds.clear();
    // The wait, then the missile's heading and its offset.
    for (const ScriptedRandom::Value v : std::initializer_list<ScriptedRandom::Value>{3, 0.25, 0.75, 0.25})
        f.Random.Add(v);
    s.UpdateMissiles(Tick, 1);
    EXPECT_EQ(f.Random.Left(), 0u);
    EXPECT_EQ(f.Sounds, std::vector<std::string>{"M_LNCH"});
    EXPECT_EQ(s.MissilesToLaunch, 2);
    // The next wait is the gap 22 plus the draw 3.
    EXPECT_EQ(s.LaunchTimer, 25);
    EXPECT_EQ(s.LightRate, 3);
    EXPECT_FLOAT_EQ(s.LightTarget, 0.55f);
    ASSERT_EQ(s.Missiles.size(), 1u);
    const FallMissile& m = s.Missiles[0];
    // Offset draws map to (2v − 1) × the spread 3.5, so 0.75 gives 1.75 and 0.25 gives −1.75.
    EXPECT_EQ(m.Offset, Vector2(1.75f, -1.75f));
    // Moved in the frame it was launched, four times as fast up from the ground.
    EXPECT_NEAR(m.Position.Z, 250.0f * 4 / 30, 1e-4f);
    // One tick of flight covers 250/30 in x, with four times that upward.
    EXPECT_NEAR(m.Position.X, 250.0f / 30, 1e-4f);

    // Twenty-four more ticks leave the timer at 1, and the 25th launches the second missile.
    for (int i = 0; i < 24; ++i) s.UpdateMissiles(Tick, 1);
    EXPECT_EQ(s.Missiles.size(), 1u);
    s.UpdateMissiles(Tick, 1);
    EXPECT_EQ(s.Missiles.size(), 2u);
    EXPECT_EQ(s.MissilesToLaunch, 1);
    EXPECT_EQ(s.LightTarget, 0.5f);
}

TEST(FallSim, TheLightFlickersAndReturns) {
    struct Case {
        const char* what;
        float time;
        float light;
        float target;
        float rate;
        float dt;
        int ticks;
        std::vector<ScriptedRandom::Value> draws;
        int drawn;
        float expectLight;
        float expectTarget;
        float expectRate;
    };
    // Flash draws once a tick only while the light rests at 1 with target 1, stopping at the first
    // 0, which sets the target to 0.9. Otherwise the light moves toward its target at its rate per
    // second without overshooting. A light found already at a dimmed target heads back to 1 at
    // rate 0.5. In the first second it just follows the clock.
    for (const Case& c : {
             Case{"the first second follows the clock", 0.5f, 0, 1, 0.5f, 0.1f, 3, {}, 0, 0.5f, 1, 0.5f},
             Case{"a 0 in the draws flickers", 5, 1, 1, 0.5f, 0.1f, 3, {4, 0, 9}, 2, 1, 0.9f, 0.5f},
             Case{"no 0 in the draws", 5, 1, 1, 3, 0.1f, 3, {4, 5, 9}, 3, 1, 1, 3},
             Case{"no ticks, no draws", 5, 1, 1, 0.5f, 0.01f, 0, {}, 0, 1, 1, 0.5f},
             Case{"a dimmed target reached", 5, 0.75f, 0.75f, 3, 0.1f, 3, {}, 0, 0.75f, 1, 0.5f},
             Case{"moving down", 5, 1, 0.9f, 0.5f, 0.1f, 3, {}, 0, 0.95f, 0.9f, 0.5f},
             Case{"landing on the target", 5, 1, 0.9f, 0.5f, 1, 30, {}, 0, 0.9f, 0.9f, 0.5f},
             Case{"a hit's glare fading", 5, 3, 1, 3, 0.1f, 3, {}, 0, 2.7f, 1, 3},
         }) {
        SCOPED_TRACE(c.what);
        Fall f;
        FallSim& s = f.Sim;
        s.Time = c.time;
        s.Light = c.light;
        s.LightTarget = c.target;
        s.LightRate = c.rate;
        for (const auto& v : c.draws) f.Random.Add(v);
        s.Flash(c.dt, c.ticks);
        EXPECT_EQ(f.Random.Drawn(), c.drawn);
        EXPECT_NEAR(s.Light, c.expectLight, 1e-5f);
        EXPECT_EQ(s.LightTarget, c.expectTarget);
        EXPECT_EQ(s.LightRate, c.expectRate);
    }
}

TEST(FallSim, ASegmentCrossesTheBoxByTheSlabTest) {
    struct Case {
        const char* what;
        Vector3 from;
        Vector3 to;
        bool crosses;
    };
    // The box about the origin is 4, 4 and 5 each way.
    for (const Case& c : {
             // The box spans ±4 in x and y and ±5 in z, faces included. Ending on z = −5 counts
             // and −5.5 does not; a line at y = 4 grazes a face and counts, while y = 4.5 misses.
             // Along x + y = −10 the segment passes the corner (−4, −4), but along x + y = −8 it
             // touches it.
             Case{"ending inside", {100, 100, 100}, {1, 1, 1}, true},
             Case{"ending on a face", {0, 0, -20}, {0, 0, -5}, true},
             Case{"stopping short", {0, 0, -20}, {0, 0, -5.5f}, false},
             Case{"through along z", {0, 0, -20}, {0, 0, 20}, true},
             Case{"through along a diagonal", {-20, -20, -20}, {20, 20, 20}, true},
             Case{"starting inside and leaving", {0, 0, 0}, {0, 0, 50}, true},
             Case{"parallel outside in x", {10, 0, -20}, {10, 0, 20}, false},
             Case{"parallel outside in y", {-20, 4.5f, 0}, {20, 4.5f, 0}, false},
             Case{"parallel along a face", {-20, 4, 0}, {20, 4, 0}, true},
             Case{"along an edge", {4, -4, -20}, {4, -4, 20}, true},
             Case{"passing a corner", {-20, 10, 0}, {10, -20, 0}, false},
             Case{"touching a corner", {-20, 12, 0}, {12, -20, 0}, true},
             Case{"a point outside", {10, 0, 0}, {10, 0, 0}, false},
             Case{"a point inside", {1, 0, 0}, {1, 0, 0}, true},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FallSim::CrossesBox({0, 0, 0}, c.from, c.to), c.crosses);
        // The box moves with its centre.
        const Vector3 shift{7, -3, 5000};
        // Shifting the box and the segment together, even to a large z, must give the same
        // answers.
        EXPECT_EQ(FallSim::CrossesBox(shift, c.from + shift, c.to + shift), c.crosses);
    }
}

} // namespace
