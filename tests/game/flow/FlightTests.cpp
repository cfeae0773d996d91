/*
 * Tests of Flight, the run of Vuzo down a stream tube, advanced by Update with a step's seconds
 * and a steering pair. Stream builds one WatcomRandom, a StreamTube drawn from it and a Flight
 * that draws from the same generator, so a test can copy the generator and replay the draws a step
 * will make. Tests call Update in a loop and then read the flyer, the fade, health, Bones and the
 * bonus thing, and Events and Sounds, which report only the latest step. Centre and IntoTheWall
 * set Vuzo's place before a step to rule a wall hit out or force one.
 */
#include "game/flow/Flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using Qel::Engine::Vector3;
using Qel::Game::Flow::Clip;
using Qel::Game::Flow::Difficulty;
using Qel::Game::Flow::Fade;
using Qel::Game::Flow::Flight;
using Qel::Game::Flow::FlightEvent;
using Qel::Game::Flow::Steering;
using Qel::Game::Flow::StreamTube;
using Qel::Game::Flow::Thing;
using Qel::Game::Flow::WatcomRandom;
using TubeKind = StreamTube::Kind;

// A generator with the tube and the flight that share it.
struct Stream {
    // Declared before F so that it is built first: members are initialised in declaration order,
    // and both the tube and the flight in F's initialiser draw from it.
    WatcomRandom Random;
    Flight F;
    // Each clip's first value is its frame count and its second scales a 30-frames-a-second rate,
    // as the frame tests below check; every case that passes no seed gets seed 1.
    Stream(TubeKind kind, Difficulty difficulty, int health, Clip vuzo = {30, 1}, Clip bones = {100, 1},
           Clip other = {10, 1}, std::uint32_t seed = 1)
        : Random(seed),
          F(StreamTube(0, difficulty, kind, Random), kind, difficulty, Random, health, vuzo, bones, other) {}
    // Copying is barred because the tests count F's draws through Random.Draws and replay them
    // from Random, and that needs this flight and this generator to stay together.
    Stream(const Stream&) = delete;

    // A centred step right after a wall hit shows no WallHit, so this only looks at what the
    // latest Update raised.
    bool Has(FlightEvent e) const { return std::find(F.Events.begin(), F.Events.end(), e) != F.Events.end(); }
    // Keeps Vuzo on the axis so that no wall is touched in the next step.
    void Centre() {
        F.Flyer.X = 0;
        F.Flyer.Z = 0;
    }
    // Puts Vuzo far outside the wall of the current segment, without moving the tube on.
    void IntoTheWall() {
        // 0.9 keeps T inside segment First, so the hit is checked against the current segment and
        // the tube does not move on; X = 40 lies well outside its wall.
        F.Flyer.T = static_cast<float>(F.Tube.First) + 0.9f;
        F.Flyer.X = 40;
        F.Flyer.Z = 0;
    }
};

// One game tick at 30 ticks a second.
constexpr float FlightTick = 1.0f / 30;

TEST(Flight, StartsFastAtTheMouthOfTheTube) {
    for (const TubeKind kind : {TubeKind::Normal, TubeKind::Zaveri}) {
        Stream s(kind, Difficulty::Normal, 100);
        const Flight& f = s.F;
        EXPECT_EQ(f.Flyer.T, 0.75f);
        EXPECT_EQ(f.Flyer.Speed, 6);
        EXPECT_EQ(f.Flyer.Yaw, 90);
        ASSERT_TRUE(f.Other);
        // The bonus thing starts 16 rings down a normal tube and 5 down a Zaveri tube.
        EXPECT_EQ(f.Other->T, kind == TubeKind::Normal ? 16 : 5);
        EXPECT_EQ(f.Other->Speed, kind == TubeKind::Normal ? 5.48f : 6);
        EXPECT_FALSE(f.Bones);
        EXPECT_TRUE(f.Tube.Spawns.empty());
        EXPECT_GT(f.Lights, 0);
        EXPECT_EQ(static_cast<int>(f.Things.size()), f.Lights);
        // The fade is White, Black, Red: white 0 starts fully white, black 1 and red 0 add
        // nothing.
        EXPECT_EQ(f.Fade, (Fade{0, 1, 0}));
        EXPECT_TRUE(f.CameraAxes);
        EXPECT_TRUE(f.Controlled());
        // The camera looks down the tube from behind Vuzo, its up square to its forward.
        EXPECT_GT(f.CameraForward.Y, 0.9f);
        EXPECT_NEAR(Vector3::Dot(f.Up, f.CameraForward), 0, 1e-5f);
        EXPECT_NEAR(f.Up.Length(), 1, 1e-5f);
    }
}

TEST(Flight, AStepCountsAtMostATenthOfASecond) {
    struct Case {
        std::vector<float> frames;
        float time;
        int tick;
    };
    // A 0.5 s frame counts only 0.1 s, which is 3 ticks at 30 a second; two 1/60 frames make one
    // tick; eleven 0.1 s frames make 1.1 s and 33 ticks, and Tick wraps at 32, giving 1.
    const Case cases[] = {
        {{0.5f}, 0.1f, 3},
        {{0.05f, 0.05f}, 0.1f, 3},
        {{1.0f / 60, 1.0f / 60}, 1.0f / 30, 1},
        {{0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, 1.1f, 33 % 32},
    };
    for (const Case& c : cases) {
        Stream s(TubeKind::Normal, Difficulty::Normal, 100);
        for (float dt : c.frames) {
            s.Centre();
            s.F.Update(dt, {});
        }
        EXPECT_NEAR(s.F.Time, c.time, 1e-6f) << c.frames.size();
        EXPECT_EQ(s.F.Tick, c.tick) << c.frames.size();
        EXPECT_GE(s.F.TickFraction, 0);
        EXPECT_LT(s.F.TickFraction, 1);
    }
    Stream s(TubeKind::Normal, Difficulty::Normal, 100);
    s.F.Update(0.5f, {});
    // The counted 0.1 s at 6 rings a second moves Vuzo 0.6 rings, and the fade level rises by 0.1.
    EXPECT_NEAR(s.F.Flyer.T, 0.75f + 0.6f, 1e-5f);
    EXPECT_NEAR(s.F.FadeLevel, 0.1f, 1e-6f);
}

TEST(Flight, FadesInFromWhiteInANormalTubeAndFromBlackInAZaveriTube) {
    for (const TubeKind kind : {TubeKind::Normal, TubeKind::Zaveri}) {
        Stream s(kind, Difficulty::Normal, 100);
        for (int i = 0; i < 5; ++i) {
            s.Centre();
            s.F.Update(0.1f, {});
        }
        // Half a second in, the fading channel is halfway and the other channel stays at 1.
        const float half = kind == TubeKind::Normal ? s.F.Fade.White : s.F.Fade.Black;
        EXPECT_NEAR(half, 0.5f, 1e-5f);
        EXPECT_EQ(kind == TubeKind::Normal ? s.F.Fade.Black : s.F.Fade.White, 1);
        for (int i = 0; i < 7; ++i) {
            s.Centre();
            s.F.Update(0.1f, {});
        }
        // After 1.2 s the one-second fade is complete.
        EXPECT_EQ(s.F.Fade, (Fade{1, 1, 0}));
        EXPECT_EQ(s.F.FadeLevel, 1);
    }
}

TEST(Flight, WallHitsSlowVuzoToNoLessThanFourAndAHalfAndHeRegainsOneASecond) {
    Stream s(TubeKind::Normal, Difficulty::Easy, 1000);
    const float dt = 0.05f;
    std::vector<float> speeds;
    for (int i = 0; i < 4; ++i) {
        const float before = s.F.Flyer.Speed;
        s.IntoTheWall();
        s.F.Update(dt, {});
        ASSERT_TRUE(s.Has(FlightEvent::WallHit)) << i;
        // Each hit first adds dt of regained speed, capped at 6, then takes 10% off, with a floor
        // of 4.5: 6 × 0.9 = 5.4, then (5.4 + 0.05) × 0.9 = 4.905, then (4.905 + 0.05) × 0.9 =
        // 4.4595, which the floor raises to 4.5.
        EXPECT_FLOAT_EQ(s.F.Flyer.Speed, std::max(std::min(before + dt, 6.0f) * 0.9f, 4.5f)) << i;
        speeds.push_back(s.F.Flyer.Speed);
    }
    EXPECT_FLOAT_EQ(speeds[0], 5.4f);
    EXPECT_FLOAT_EQ(speeds[1], 4.905f);
    EXPECT_EQ(speeds[2], 4.5f);
    EXPECT_EQ(speeds[3], 4.5f);
    for (int i = 0; i < 20; ++i) {
        s.Centre();
        s.F.Update(dt, {});
        ASSERT_FALSE(s.Has(FlightEvent::WallHit));
    }
    // 20 steps of 0.05 s are one second: 4.5 + 1 = 5.5.
    EXPECT_NEAR(s.F.Flyer.Speed, 5.5f, 1e-4f); // one ring a second faster after a second
    for (int i = 0; i < 20; ++i) {
        s.Centre();
        s.F.Update(dt, {});
    }
    // Another second would reach 6.5, but the speed is capped at 6.
    EXPECT_EQ(s.F.Flyer.Speed, 6);
}

TEST(Flight, DamageByDifficultyDrawsTheSoundAndTheExtraBitAtEveryHit) {
    struct Case {
        int difficulty;
        std::set<int> losses;
    };
    // Over 40 hits Easy always costs 2, Normal 2 or 3, Hard 4 or 6, and difficulty 7 is clamped to
    // Hard.
    const Case cases[] = {{0, {2}}, {1, {2, 3}}, {2, {4, 6}}, {7, {4, 6}}};
    for (const Case& c : cases) {
        Stream s(TubeKind::Normal, static_cast<Difficulty>(c.difficulty), 100000);
        std::set<int> seen;
        for (int hit = 0; hit < 40; ++hit) {
            s.IntoTheWall();
            // A copy of the generator replays the step's two draws: Next() % 7 picks HURT1 to
            // HURT7, and the low bit of the next draw adds the extra damage.
            WatcomRandom replay = s.Random;
            const int sound = replay.Next() % 7;
            const int bit = replay.Next() & 1;
            const int health = s.F.Health;
            const std::uint64_t draws = s.Random.Draws;
            s.F.Update(1.0f / 60, {});
            ASSERT_TRUE(s.Has(FlightEvent::WallHit));
            ASSERT_EQ(s.Random.Draws - draws, 2u); // the sound, then the bit
            ASSERT_EQ(s.F.Sounds, std::vector<std::string>{"HURT" + std::to_string(sound + 1)});
            const int loss = health - s.F.Health;
            const int d = std::clamp(c.difficulty, 0, 2);
            ASSERT_EQ(loss, Flight::Damage[d] + bit * Flight::ExtraDamage[d]);
            seen.insert(loss);
        }
        EXPECT_EQ(seen, c.losses) << c.difficulty;
    }
}

TEST(Flight, ANormalTubeNeverKillsVuzoAndBonesComesAtOne) {
    struct Case {
        int difficulty;
        int health;
    };
    // Hard costs 4 or 6: 2 and 5 health leave 1 or less.
    for (const Case& c : {Case{2, 2}, Case{2, 5}, Case{0, 1 + 2}, Case{1, 1}}) {
        Stream s(TubeKind::Normal, static_cast<Difficulty>(c.difficulty), c.health);
        // Each starting health lands on exactly 1 after one hit (Hard 2 or 5 minus 4 or 6, Easy 3
        // minus 2), and a flight that starts at 1 skips the hit; in every case Bones comes on the
        // following step.
        if (c.health > 1) {
            s.IntoTheWall();
            s.F.Update(1.0f / 60, {});
            ASSERT_TRUE(s.Has(FlightEvent::WallHit)) << c.health;
            EXPECT_EQ(s.F.Health, 1) << c.health;
            EXPECT_FALSE(s.F.Bones);
        }
        s.F.Update(1.0f / 60, {});
        EXPECT_TRUE(s.Has(FlightEvent::BonesCame)) << c.health;
        EXPECT_EQ(s.F.Sounds.front(), "RESCUE");
        ASSERT_TRUE(s.F.Bones);
        EXPECT_FALSE(s.F.Controlled());
        EXPECT_EQ(s.F.Health, 1);
        // Carried by Bones: no more wall hits, Vuzo drifts back to the axis.
        s.F.Flyer.X = 3;
        s.F.Flyer.Z = 0;
        s.F.Flyer.Yaw = 90;
        s.F.Pitch = 0;
        // Steering {1, 1} would turn and climb, but under Bones neither changes; Vuzo is pulled
        // 0.625 toward the axis in this 0.1 s step.
        s.F.Update(0.1f, {1, 1});
        EXPECT_FALSE(s.Has(FlightEvent::WallHit));
        EXPECT_NEAR(s.F.Flyer.X, 3 - 0.625f, 1e-5f);
        EXPECT_EQ(s.F.Flyer.Yaw, 90); // the steering is ignored
    }
}

TEST(Flight, TheBonusSetsHealthTo150OnlyInANormalTube) {
    struct Case {
        TubeKind kind;
        int health;
        float ahead; // rings between Vuzo and the bonus
        int after;
        bool taken;
    };
    // Taking the bonus sets health to 150 even from 170; at 0.7 rings the bonus is out of reach,
    // and a Zaveri tube never offers it.
    const Case cases[] = {
        {TubeKind::Normal, 40, 0.3f, 150, true}, {TubeKind::Normal, 170, 0.3f, 150, true},
        {TubeKind::Normal, 40, 0.7f, 40, false}, // 7 units away
        {TubeKind::Zaveri, 40, 0.3f, 40, false}, {TubeKind::Zaveri, 170, 0.3f, 170, false},
    };
    for (const Case& c : cases) {
        Stream s(c.kind, Difficulty::Normal, c.health);
        s.Centre();
        s.F.Update(1.0f / 60, {});
        s.Centre();
        // Where Vuzo will be after the next 1/60 s step; centring keeps the speed unchanged, so
        // the bonus lies exactly c.ahead rings past him.
        const float vuzoNext = s.F.Flyer.T + s.F.Flyer.Speed / 60;
        s.F.Other = Thing{vuzoNext + c.ahead, 0, 0, 0, 0, 0};
        s.F.Update(1.0f / 60, {});
        EXPECT_EQ(s.F.Health, c.after) << c.health << " " << c.ahead;
        EXPECT_EQ(s.Has(FlightEvent::BonusTaken), c.taken) << c.health << " " << c.ahead;
        // A taken bonus is removed from the flight.
        EXPECT_EQ(!s.F.Other, c.taken);
        if (c.taken) {
            EXPECT_EQ(s.F.Sounds, std::vector<std::string>{"APPLE"});
        }
    }
}

TEST(Flight, ANormalStreamEndsAfterSegment177WhenBonesFramePasses80ThenFadesForASecond) {
    // Bones' clip rate of 0.5 makes his frame counter run at 15 a second, which the timing check
    // below depends on.
    Stream s(TubeKind::Normal, Difficulty::Easy, 100000, {30, 1}, {120, 0.5f});
    int bonesAt = -1, endingAt = -1, endedAt = -1;
    float lastWhite = 1;
    for (int step = 0; step < 20000 && !s.F.Ended; ++step) {
        const int first = s.F.Tube.First;
        const bool ending = s.F.Ending;
        s.F.Update(FlightTick, {});
        if (s.Has(FlightEvent::BonesCame)) {
            EXPECT_EQ(bonesAt, -1);
            bonesAt = step;
            // first was read before the step, so Bones arrives on the step that starts at segment
            // 178.
            EXPECT_EQ(first, 178); // the first step after segment 177
        }
        if (!ending && s.F.Ending) {
            endingAt = step;
            EXPECT_GT(s.F.Bones->Frame, 80 - 1e-3f);
        }
        if (s.F.Ending && !s.F.Ended) {
            EXPECT_LE(s.F.Fade.White, lastWhite); // fading out to white
            lastWhite = s.F.Fade.White;
            EXPECT_EQ(s.F.Fade.Black, 1);
        }
        if (s.Has(FlightEvent::Ended)) endedAt = step;
    }
    ASSERT_GE(bonesAt, 0);
    ASSERT_GT(endingAt, bonesAt);
    // Bones' counter runs at 30 x 0.5 frames a second: past 80 after about 5.4 s.
    EXPECT_NEAR((endingAt - bonesAt) * FlightTick, 80 / 15.0f, 0.1f);
    // The fade out to white lasts one second, to within about two ticks.
    EXPECT_NEAR((endedAt - endingAt) * FlightTick, 1, 0.07f);
    EXPECT_TRUE(s.F.Ended);
    EXPECT_GT(s.F.Health, 0);
    // After the end nothing moves.
    const float time = s.F.Time;
    s.F.Update(FlightTick, {});
    EXPECT_EQ(s.F.Time, time);
    EXPECT_TRUE(s.F.Events.empty());
}

TEST(Flight, AZaveriFlightAtOneHealthRunsOnUntilTheTubeIsComplete) {
    Stream s(TubeKind::Zaveri, Difficulty::Normal, 1);
    int endingFirst = -1;
    bool sawPast160 = false;
    float lastBlack = 1;
    for (int step = 0; step < 20000 && !s.F.Ended; ++step) {
        s.Centre();
        const bool ending = s.F.Ending;
        const int first = s.F.Tube.First;
        s.F.Update(FlightTick, {});
        ASSERT_FALSE(s.F.Bones);
        ASSERT_FALSE(s.Has(FlightEvent::VuzoDied));
        // Through segments 161 to 177 the Zaveri flight keeps going; at 1 health it neither dies
        // nor calls Bones.
        if (s.F.Tube.First > 160 && s.F.Tube.First <= 177) {
            sawPast160 = true;
            ASSERT_FALSE(s.F.Ending) << s.F.Tube.First;
        }
        if (!ending && s.F.Ending) endingFirst = first;
        if (s.F.Ending && !s.F.Ended) {
            EXPECT_LE(s.F.Fade.Black, lastBlack); // fading out to black
            lastBlack = s.F.Fade.Black;
            EXPECT_EQ(s.F.Fade.White, 1);
        }
    }
    EXPECT_TRUE(sawPast160);
    // The ending begins on the step that starts at segment 178, and the tube ends at 187.
    EXPECT_EQ(endingFirst, 178);
    EXPECT_TRUE(s.F.Ended);
    EXPECT_EQ(s.F.Health, 1);
    EXPECT_EQ(s.F.Tube.End, 187);
}

TEST(Flight, AZaveriDeathTurnsRedThenBlackOverTwoSeconds) {
    // Hard costs at least 4, so 3 health drops to 0 on the first hit.
    Stream s(TubeKind::Zaveri, Difficulty::Hard, 3);
    s.IntoTheWall();
    s.F.Update(0.1f, {});
    ASSERT_TRUE(s.Has(FlightEvent::VuzoDied));
    EXPECT_EQ(s.F.Health, 0);
    EXPECT_TRUE(s.F.Ending);
    EXPECT_EQ(s.F.FadeLevel, 2);
    struct Expect {
        int step;
        Fade fade;
    };
    // In the first second red rises by 0.1 per 0.1 s step to 1; in the second, black falls from 1
    // by 0.1 per step (0.8 at step 12), so the end comes after 20 or 21 steps.
    const Expect expects[] = {
        {1, {1, 1, 0.1f}},  {5, {1, 1, 0.5f}},  {9, {1, 1, 0.9f}},
        {12, {1, 0.8f, 1}}, {15, {1, 0.5f, 1}}, {19, {1, 0.1f, 1}},
    };
    int steps = 0;
    std::size_t next = 0;
    while (!s.F.Ended && steps < 100) {
        s.F.Update(0.1f, {});
        ++steps;
        if (next < std::size(expects) && expects[next].step == steps) {
            EXPECT_NEAR(s.F.Fade.White, expects[next].fade.White, 1e-4f) << steps;
            EXPECT_NEAR(s.F.Fade.Black, expects[next].fade.Black, 1e-4f) << steps;
            EXPECT_NEAR(s.F.Fade.Red, expects[next].fade.Red, 1e-4f) << steps;
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(expects));
    EXPECT_GE(steps, 20);
    EXPECT_LE(steps, 21);
    EXPECT_TRUE(s.Has(FlightEvent::Ended));
    EXPECT_EQ(s.F.Health, 0);
}

TEST(Flight, TheBackgroundScrollWrapsInto600By360) {
    Stream s(TubeKind::Normal, Difficulty::Normal, 100);
    // Previous axes chosen so that the scroll moves by about +300 across and -180 down.
    s.F.CameraAxes = std::array<Vector3, 3>{Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 0, 1}};
    s.F.Scroll = {500, 100};
    s.Centre();
    s.F.Update(1.0f / 60, {});
    const Vector3 r = s.F.CameraRight;
    const Vector3 down = -s.F.Up;
    float x = 500 + 300 * (r.X * 1 - down.X * 0);
    float y = 100 + 180 * (1 * down.Z - s.F.CameraForward.Z * 0);
    ASSERT_GT(x, 600);
    ASSERT_LT(y, 0);
    // The scroll wraps into 600 × 360: x past 600 loses 600, and y below 0 gains 360.
    x -= 600;
    y += 360;
    EXPECT_NEAR(s.F.Scroll.X, x, 1e-3f);
    EXPECT_NEAR(s.F.Scroll.Y, y, 1e-3f);
    ASSERT_TRUE(s.F.CameraAxes);
    EXPECT_EQ((*s.F.CameraAxes)[0], r);
    EXPECT_EQ((*s.F.CameraAxes)[1], down);
    EXPECT_EQ((*s.F.CameraAxes)[2], s.F.CameraForward);
}

TEST(Flight, SteeringTurnsAndClimbsWithinItsLimits) {
    Stream s(TubeKind::Normal, Difficulty::Easy, 100000);
    s.Centre();
    s.F.Update(0.1f, {1, 1});
    // Full right at 180 degrees a second lowers the yaw from 90 by 18 in 0.1 s; pitch climbs 18 at
    // the same rate.
    EXPECT_FLOAT_EQ(s.F.Flyer.Yaw, 72); // right lowers the yaw
    EXPECT_FLOAT_EQ(s.F.Pitch, 18);
    for (int i = 0; i < 10; ++i) {
        s.Centre();
        s.F.Update(0.1f, {-1, -1});
    }
    // A second of full left and down stops at the limits: yaw 90 + 45 and pitch -45.
    EXPECT_EQ(s.F.Flyer.Yaw, 135);
    EXPECT_EQ(s.F.Pitch, -45);
    s.Centre();
    s.F.Update(0.1f, {});
    EXPECT_FLOAT_EQ(s.F.Flyer.Yaw, 117); // back toward 90 at 180 a second
    EXPECT_FLOAT_EQ(s.F.Pitch, -27);
}

TEST(Flight, ClipsOfNoFramesGiveFrameZero) {
    // Every clip has zero frames, and health 1 brings Bones on the first step.
    Stream s(TubeKind::Normal, Difficulty::Normal, 1, {0, 1}, {0, 1}, {0, 1});
    s.F.Update(0.1f, {}); // health 1: Bones comes
    ASSERT_TRUE(s.F.Bones);
    s.F.Flyer.Frame = 12.5f;
    s.F.Bones->Frame = 40;
    // With no frames in a clip, the frame is 0 whatever the counter holds.
    EXPECT_EQ(s.F.VuzoFrame(), 0);
    EXPECT_EQ(s.F.BonesFrame(), 0);
    EXPECT_EQ(s.F.OtherFrame(Thing{0, 0, 0, 0, 0, 33}), 0);
    EXPECT_EQ(s.F.VuzoClip(), (Clip{0, 1}));
}

TEST(Flight, FramesLoopForTheFlightAndStopAtTheRescueEnd) {
    Stream s(TubeKind::Normal, Difficulty::Normal, 100, {30, 2}, {50, 1}, {10, 1});
    for (int i = 0; i < 10; ++i) {
        s.Centre();
        s.F.Update(0.1f, {});
    }
    // 60 frames a second for a second wraps once around 30.
    EXPECT_NEAR(s.F.Flyer.Frame, 0, 1e-3f);
    EXPECT_LT(s.F.VuzoFrame(), 30);
    EXPECT_EQ(s.F.BonesFrame(), 0); // no Bones
    EXPECT_EQ(s.F.OtherFrame(Thing{0, 0, 0, 0, 0, 23.5f}), 3);
    s.F.StartRescue();
    // Once the rescue starts, Vuzo plays Bones' 50-frame clip, which stops at its last frame, 49,
    // instead of wrapping; below that the counter is floored, so 20.9 gives 20.
    EXPECT_EQ(s.F.VuzoClip(), (Clip{50, 1}));
    s.F.Flyer.Frame = 70;
    s.F.Bones->Frame = 70.9f;
    EXPECT_EQ(s.F.VuzoFrame(), 49);
    EXPECT_EQ(s.F.BonesFrame(), 49);
    s.F.Bones->Frame = 20.9f;
    EXPECT_EQ(s.F.BonesFrame(), 20);
}

TEST(Flight, TransformsPlaceTheModelsAlongTheTube) {
    Stream s(TubeKind::Normal, Difficulty::Normal, 100);
    s.Centre();
    s.F.Update(1.0f / 60, {});
    const auto m = s.F.VuzoTransform();
    // With yaw 90 and no pitch the model's +X runs along the tube.
    const auto frame = s.F.Tube.Frame(s.F.Flyer.T, s.F.Up);
    EXPECT_NEAR(m.M11, frame.Y.X, 1e-5f);
    EXPECT_NEAR(m.M12, frame.Y.Y, 1e-5f);
    EXPECT_NEAR(m.M13, frame.Y.Z, 1e-5f);
    EXPECT_EQ(m.Translation(), s.F.VuzoPosition);
    // The thing's T, X and Z go straight to Tube.Place, and the tube frame at that T gives its
    // axes.
    const Thing thing{3.5f, 1, 2, 0, 0, 0};
    const auto t = s.F.Transform(thing);
    EXPECT_EQ(t.Translation(), s.F.Tube.Place(3.5f, 1, 2));
    const auto tf = s.F.Tube.Frame(3.5f, s.F.Up);
    EXPECT_NEAR(t.M11, tf.X.X, 1e-6f); // yaw 0 keeps the frame
    EXPECT_NEAR(t.M22, tf.Y.Y, 1e-6f);
}

TEST(Flight, LightsMoveBackAndLeaveTheTube) {
    Stream s(TubeKind::Normal, Difficulty::Normal, 100000);
    const std::size_t start = s.F.Things.size();
    // 300 ticks are ten seconds: the tube moves on past segment 40, lights are dropped and added,
    // every light stays inside the tube, and no spawns are queued.
    for (int i = 0; i < 300; ++i) {
        s.F.Update(FlightTick, {});
        ASSERT_TRUE(s.F.Tube.Spawns.empty());
        for (const auto& [spawn, thing] : s.F.Things)
            ASSERT_TRUE(s.F.Tube.Contains(thing.T));
    }
    EXPECT_GT(s.F.Tube.First, 40);
    EXPECT_GT(s.F.Things.size(), 0u);
    EXPECT_NE(s.F.Things.size(), start);
}

} // namespace
