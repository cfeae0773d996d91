// The player character's fighting side in the play layout's ROOM1 (floor at 0, ceiling at 16,
// the 6-unit step in the south-west corner): damage and its scaling, the knock-down and the
// invulnerability after it, death and its fade, item use, the chain gun and its muzzle flash,
// and sniper mode.
#include "game/play/player/Vuzo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "tests/fixtures/PlayFixture.h"

namespace {

using Qel::Engine::Key;
using Qel::Engine::Vector3;
using Qel::Game::Audio::SoundMixer;
using Qel::Game::Flow::Difficulty;
using Qel::Game::Player::Inventory;
using Qel::Game::Player::Vuzo;
using Qel::Tests::PlayFixture;
using Qel::Tests::SyntheticGame;
using Qel::Tests::SyntheticGameSize;
using State = Vuzo::State;
using Item = Inventory::Item;

// Every step in these tests is one sixtieth of a second, so 60 steps make a second. The 3 s
// invulnerability below is therefore 180 steps, and the 0.75 s decay spacing is 45 steps.
constexpr float CombatDt = 1.0f / 60;

// 10 frames for the knock-down and getting up, 12 for the throw, 20 for the rest.
std::int32_t Frames(State s) {
    // The tests rely on these counts together with the half-frame each step advances. For example,
    // a knock-down at frame 9.8 passes 10 in one step, and the death animation holds its frame 19,
    // the last of 20.
    switch (s) {
    case State::Knocked:
    case State::GetUp:
        return 10;
    case State::Throw:
        return 12;
    default:
        return 20;
    }
}

// Vuzo standing in the middle of ROOM1 with a seeded muzzle generator, a mixer that plays the
// level's "STEP" for every name (so that voices exist and can be asked after), every launch
// recorded, and the events counted.
struct Fight {
    // The members are built in declaration order: game, play, mixer, then vuzo. That order matters
    // because the mixer takes the fixture's device and bank, and Vuzo takes the fixture's space
    // and the mixer.
    explicit Fight(Vuzo::FrameCounter frames = Frames)
        : play(game),
          mixer(play.Device, [this](const std::string&) { return play.Bank.Get("STEP"); }),
          vuzo(play.Space, mixer, std::move(frames)) {
        // This spot is in the middle of ROOM1, on its floor at 0. The fixed seed makes the muzzle
        // flash's random placement and frame repeat from run to run.
        vuzo.Position = {25, 15, 0};
        vuzo.OnGround = true;
        vuzo.Random = Qel::Engine::Random(1997);
        // Only the sound name is kept; the other launch arguments are dropped.
        mixer.Launched.Connect([this](const std::string& name, auto, auto, int, std::int32_t) { sounds.push_back(name); });
        // This records Vuzo's animation frame at the moment of use, so the throw test can check
        // that the item goes at frame 8.
        vuzo.ItemUsed.Connect([this] { ++used, usedAtFrame = vuzo.Frame; });
        vuzo.BombTriggered.Connect([this] { ++bombs; });
        vuzo.Died.Connect([this] { ++died; });
    }
    void Steps(int n) {
        // Each step feeds the fixture's current key state to Update with the fixed CombatDt.
        for (int i = 0; i < n; ++i) vuzo.Update(play.Input, CombatDt);
    }
    // A press: held for one step and seen let go in the next.
    void Press(Key key) {
        play.Keys.Hold(key);
        Steps(1);
        play.Keys.Release(key);
        // A press takes two steps in all, which the timing checks below count in.
        Steps(1);
    }
    // This puts him in the Fall state partway through, at 8 above the middle of the floor by
    // default. That height is still under the ceiling at 16, and his vertical speed is the given
    // one.
    void Aloft(float vertical, Vector3 at = {25, 15, 8}) {
        vuzo.Position = at;
        vuzo.OnGround = false;
        vuzo.VerticalSpeed = vertical;
        vuzo.CurrentState = State::Fall;
        vuzo.StateTime = 0.5f;
    }
    int Count(const std::string& name) const {
        // Every launch is counted, so a loop started again after a switch shows up as a second
        // launch.
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), name));
    }

    SyntheticGame game{SyntheticGameSize::Play()};
    PlayFixture play;
    SoundMixer mixer;
    Vuzo vuzo;
    std::vector<std::string> sounds;
    int used = 0, bombs = 0, died = 0;
    // This stays at -1 until ItemUsed first fires.
    float usedAtFrame = -1;
};

// --- Damage ---

TEST(Vuzo, ScaledDamageByDifficultySaturates) {
    struct Case {
        std::int32_t n;
        Difficulty difficulty;
        std::int32_t expected;
    };
    // Easy takes two thirds, truncated: 100 gives 66, and INT_MAX gives 1431655764. Even so, 1
    // point on Easy stays 1 rather than dropping to 0. Hard doubles, so 3 gives 6. Doubling 2^30
    // would pass INT_MAX, so the result saturates there, and INT_MIN stays at the low limit.
    const Case cases[] = {
        {3, Difficulty::Easy, 2},   {3, Difficulty::Normal, 3},         {3, Difficulty::Hard, 6},
        {1, Difficulty::Easy, 1},   {100, Difficulty::Easy, 66},        {1 << 30, Difficulty::Hard, INT_MAX},
        {INT_MAX, Difficulty::Hard, INT_MAX}, {INT_MAX, Difficulty::Easy, 1431655764},
        {INT_MIN, Difficulty::Hard, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vuzo::Scaled(c.n, c.difficulty), c.expected) << c.n << " at " << static_cast<int>(c.difficulty);
}

TEST(Vuzo, HurtTakesTheScaledDamageWithAClampedFlash) {
    struct Case {
        const char* name;
        Difficulty difficulty;
        std::int32_t god, n;
        std::int32_t health;
        float flash, knock;
    };
    // Health starts at 100 and loses the scaled amount, and KnockDamage gains the same amount. The
    // flash is 75 for hits of 1 to 3 points and 150 for 6, and it tops out at 180 for 40. Damage
    // of 2^30 on Hard scales to INT_MAX and leaves health at 0 rather than negative.
    const Case cases[] = {
        {"3 on Easy", Difficulty::Easy, 0, 3, 98, 75, 2},
        {"3 on Normal", Difficulty::Normal, 0, 3, 97, 75, 3},
        {"3 on Hard", Difficulty::Hard, 0, 3, 94, 150, 6},
        {"1 on Easy", Difficulty::Easy, 0, 1, 99, 75, 1},
        {"the flash tops out", Difficulty::Normal, 0, 40, 60, 180, 40},
        {"god mode", Difficulty::Hard, 1, 5, 100, 0, 0},
        {"a negative hurt never heals", Difficulty::Normal, 0, -20, 100, 0, 0},
        {"nor takes 1 on Easy", Difficulty::Easy, 0, -20, 100, 0, 0},
        {"2^30 on Hard", Difficulty::Hard, 0, 1 << 30, 0, 180, static_cast<float>(INT_MAX)},
    };
    for (const Case& c : cases) {
        Fight f;
        f.vuzo.Inventory.Difficulty = c.difficulty;
        f.vuzo.God = c.god;
        // Each case gets a fresh fixture, so nothing built up by an earlier case carries over.
        f.vuzo.Hurt(c.n);
        EXPECT_EQ(f.vuzo.Health, c.health) << c.name;
        EXPECT_EQ(f.vuzo.HurtFlash, c.flash) << c.name;
        EXPECT_EQ(f.vuzo.KnockDamage, c.knock) << c.name;
    }

    // Damage refuses a negative amount too (a ride's damage buffer after its health rose).
    Fight f;
    f.vuzo.Inventory.Difficulty = Difficulty::Easy;
    f.vuzo.Damage(-3);
    EXPECT_EQ(f.vuzo.Health, 100);
}

TEST(Vuzo, HurtOnlyResetsTheAccumulationWhileHeCannotBeHurt) {
    struct Case {
        const char* name;
        State state;
        float invulnerable;
    };
    // In every one of these cases a hit zeroes KnockDamage and leaves health and the flash alone.
    // The "dying" case keeps 100 health, so the Dead state alone is enough to block damage.
    const Case cases[] = {
        {"invulnerable", State::Still, 1}, {"knocked", State::Knocked, 0}, {"getting up", State::GetUp, 0},
        {"dying", State::Dead, 0},         {"crash-landed", State::HardLand, 0},
    };
    for (const Case& c : cases) {
        Fight f;
        f.vuzo.CurrentState = c.state;
        f.vuzo.Invulnerable = c.invulnerable;
        f.vuzo.KnockDamage = 4;
        f.vuzo.Hurt(3);
        EXPECT_EQ(f.vuzo.Health, 100) << c.name;
        EXPECT_EQ(f.vuzo.KnockDamage, 0) << c.name;
        EXPECT_EQ(f.vuzo.HurtFlash, 0) << c.name;
    }

    // A dead man is not hurt at all.
    Fight f;
    // With no health left, even the accumulated KnockDamage is left as it was.
    f.vuzo.Health = 0;
    f.vuzo.KnockDamage = 4;
    f.vuzo.Hurt(3);
    EXPECT_EQ(f.vuzo.Health, 0);
    EXPECT_EQ(f.vuzo.KnockDamage, 4);
    EXPECT_EQ(f.vuzo.HurtFlash, 0);
}

// --- The knock-down ---

TEST(Vuzo, FivePointsAtOnceKnockHimDownButSpreadOutTheyDecay) {
    Fight f;
    // Fire is held first so the test can check that the knock-down stops the chain gun.
    f.play.Keys.Hold(Key::Fire);
    f.Steps(1);
    ASSERT_TRUE(f.vuzo.Firing);
    // Five 1-point hits in one frame bring KnockDamage to the 5 that the next Update turns into a
    // knock-down.
    for (int i = 0; i < 5; ++i) f.vuzo.Hurt(1);
    f.Steps(1);
    EXPECT_EQ(f.vuzo.CurrentState, State::Knocked);
    EXPECT_EQ(f.vuzo.Invulnerable, 3);
    EXPECT_EQ(f.vuzo.KnockDamage, 0);
    EXPECT_FALSE(f.vuzo.Firing); // and Fire held does not start it again while knocked
    EXPECT_EQ(f.vuzo.Health, 95);

    // During the next 3 s hits only reset the accumulation.
    f.Steps(60);
    f.vuzo.KnockDamage = 2;
    f.vuzo.Hurt(10);
    EXPECT_EQ(f.vuzo.Health, 95);
    EXPECT_EQ(f.vuzo.KnockDamage, 0);
    // With the knock-down step, this makes 1 + 60 + 121 = 182 steps. That is past the 180 steps of
    // the 3 s invulnerability.
    f.Steps(2 * 60 + 1);
    EXPECT_EQ(f.vuzo.Invulnerable, 0);
    f.vuzo.Hurt(10);
    EXPECT_EQ(f.vuzo.Health, 85);

    // One point every 0.75 s decays away: two points a second.
    Fight spread;
    for (int hit = 0; hit < 5; ++hit) {
        spread.vuzo.Hurt(1);
        // Each 45-step gap decays 1.5 points, so every 1-point hit is gone before the next one
        // lands.
        spread.Steps(45);
        EXPECT_NE(spread.vuzo.CurrentState, State::Knocked) << hit;
    }
    EXPECT_EQ(spread.vuzo.KnockDamage, 0);
    EXPECT_EQ(spread.vuzo.Health, 95);

    // The accumulation is held to 5 while he cannot go down, and decays from there.
    Fight held;
    held.vuzo.CurrentState = State::Knocked;
    // Frame 0 keeps the knock-down from ending in this step. The clamp to 5 and one step's decay
    // of 2 × CombatDt are then the only changes.
    held.vuzo.Frame = 0;
    held.vuzo.KnockDamage = 9;
    held.Steps(1);
    EXPECT_FLOAT_EQ(held.vuzo.KnockDamage, 5 - 2 * CombatDt);
}

TEST(Vuzo, InTheAirAKnockDownNeedsAFloorWithin13) {
    struct Case {
        const char* name;
        Vector3 at; // the floor is 13.5 below in the middle of the room, 7.5 over the step
        float vertical;
        bool knocked;
    };
    // Over the step in the south-west corner, the floor at 6 is within 13 and he goes down. In
    // mid-room the floor is 13.5 below, and the accumulation only decays. A knock-down also closes
    // the chute and makes him fall at 64 or faster.
    const Case cases[] = {
        {"far above the floor", {25, 15, 13.5f}, -5, false},
        {"above the step", {5, 5, 13.5f}, -5, true},
        {"already falling fast", {5, 5, 13.5f}, -100, true},
    };
    for (const Case& c : cases) {
        Fight f;
        f.Aloft(c.vertical, c.at);
        f.vuzo.ChuteOpen = true;
        f.vuzo.KnockDamage = 5;
        // UpdateKnockDamage is called directly so that no movement changes the height before the
        // floor check.
        f.vuzo.UpdateKnockDamage(CombatDt);
        EXPECT_EQ(f.vuzo.CurrentState == State::Knocked, c.knocked) << c.name;
        EXPECT_EQ(f.vuzo.ChuteOpen, !c.knocked) << c.name;
        if (c.knocked) {
            EXPECT_EQ(f.vuzo.VerticalSpeed, std::min(c.vertical, -64.0f)) << c.name;
            EXPECT_EQ(f.vuzo.Invulnerable, 3) << c.name;
        } else {
            EXPECT_EQ(f.vuzo.VerticalSpeed, c.vertical) << c.name;
            EXPECT_FLOAT_EQ(f.vuzo.KnockDamage, 5 - 2 * CombatDt) << c.name;
        }
    }
}

TEST(Vuzo, AKnockDownEndsInGettingUpWithThePushClearedAndTheExcessCarried) {
    Fight f;
    f.vuzo.CurrentState = State::Knocked;
    f.vuzo.StateTime = 1;
    // One step adds half a frame, 9.8 to 10.3, which ends the 10-frame knock-down. The 0.3
    // overshoot becomes GetUp's starting frame.
    f.vuzo.Frame = 9.8f;
    f.vuzo.Push = {50, 0};
    f.Steps(1);
    EXPECT_EQ(f.vuzo.CurrentState, State::GetUp);
    EXPECT_NEAR(f.vuzo.Frame, 0.3f, 1e-5f);
    EXPECT_EQ(f.vuzo.Push, (Qel::Engine::Vector2{0, 0}));

    // Getting up plays out, then the ground selection runs in the same step.
    int steps = 1;
    while (f.vuzo.CurrentState == State::GetUp && steps < 100) f.Steps(1), ++steps;
    // GetUp runs from 0.3 to 10.3 in 20 more half-frame steps, giving 1 + 20 = 21. Still's frame
    // is already 0.5 because the state it fell into was animated in that same step.
    EXPECT_EQ(steps, 21); // from 0.3 past 10 in steps of 0.5
    EXPECT_EQ(f.vuzo.CurrentState, State::Still);
    EXPECT_EQ(f.vuzo.Frame, 0.5f); // the ground selection animated the new state
}

TEST(Vuzo, ACrashLandingCostsTenEvenWhileInvulnerable) {
    Fight f;
    f.vuzo.Invulnerable = 2;
    // At 150 per second he drops 2.5 in one step, which is more than the 1.5 to the floor, so he
    // lands in the first step.
    f.Aloft(-150, {25, 15, 1.5f});
    f.Steps(1);
    EXPECT_EQ(f.vuzo.CurrentState, State::HardLand);
    EXPECT_EQ(f.vuzo.Health, 90);
    EXPECT_EQ(f.vuzo.KnockDamage, 0);
}

// --- Death ---

TEST(Vuzo, DiedIsRaisedOnceAfterTheFadeWhileTheLevelKeepsStepping) {
    Fight f;
    f.play.Keys.Hold(Key::Fire);
    f.Steps(1);
    // Hurt(100) on the default difficulty takes all 100 points; the state change to Dead waits for
    // the next Update.
    f.vuzo.Hurt(100);
    EXPECT_EQ(f.vuzo.Health, 0);
    f.Steps(1);
    EXPECT_EQ(f.vuzo.CurrentState, State::Dead);
    EXPECT_FALSE(f.vuzo.Firing);
    EXPECT_EQ(f.vuzo.HurtFlash, 0);

    // 255 / 60 = 4.25 s of fade.
    f.Steps(250);
    EXPECT_EQ(f.died, 0);
    EXPECT_EQ(f.vuzo.CurrentState, State::Dead);
    EXPECT_EQ(f.vuzo.Frame, 19); // the last frame, held
    EXPECT_NEAR(f.vuzo.StateTime, 250 * CombatDt, 1e-3f);
    f.Steps(10);
    EXPECT_EQ(f.died, 1);
    const float time = f.vuzo.StateTime;
    f.Steps(100);
    EXPECT_EQ(f.died, 1);
    // After Died, further updates leave StateTime and the state frozen and do not raise Died
    // again.
    EXPECT_EQ(f.vuzo.StateTime, time); // nothing happens any more
    EXPECT_EQ(f.vuzo.CurrentState, State::Dead);

    // Killed in the air he falls on and dies on the floor.
    Fight air;
    air.Aloft(-10, {25, 15, 4});
    air.vuzo.Health = 0;
    air.Steps(1);
    // With no health in the air he stays in Fall; Dead only comes once he reaches the floor.
    EXPECT_EQ(air.vuzo.CurrentState, State::Fall);
    for (int i = 0; i < 120 && air.vuzo.CurrentState != State::Dead; ++i) air.Steps(1);
    EXPECT_EQ(air.vuzo.CurrentState, State::Dead);
    EXPECT_TRUE(air.vuzo.OnGround);
    EXPECT_NEAR(air.vuzo.Position.Z, 0, 0.05f);
}

// --- Items ---

TEST(Vuzo, UseThrowsOnTheGroundAndLetsGoAtFrameEight) {
    Fight f;
    f.vuzo.Collect("SW_HBOMB");
    // The two-step press starts the throw, but the item is not used yet, because use comes at
    // frame 8.
    f.Press(Key::UseItem);
    EXPECT_EQ(f.vuzo.CurrentState, State::Throw);
    EXPECT_EQ(f.used, 0);
    // Pressed again while throwing, and held on: nothing more.
    f.play.Keys.Hold(Key::UseItem);
    f.play.Keys.Hold(Key::Forward); // no walking while throwing
    while (f.used == 0 && f.vuzo.Frame < 20) f.Steps(1);
    EXPECT_EQ(f.used, 1);
    EXPECT_EQ(f.usedAtFrame, 8);
    EXPECT_EQ(f.vuzo.ForwardSpeed, 0);
    while (f.vuzo.CurrentState == State::Throw) f.Steps(1);
    EXPECT_EQ(f.used, 1);
    EXPECT_EQ(f.vuzo.CurrentState, State::Still); // the ground selection ends the throw
    // Forward is still held, so once the throw ends he starts to run, while the held UseItem still
    // starts nothing.
    f.Steps(30);
    EXPECT_EQ(f.vuzo.CurrentState, State::Run);
    EXPECT_EQ(f.used, 1);
    EXPECT_EQ(f.bombs, 0);
}

TEST(Vuzo, UseInTheAirIsAtOnceAndOnlyInTheJumpFallAndChuteStates) {
    struct Case {
        State state;
        bool used;
    };
    const Case cases[] = {
        {State::Jump, true}, {State::RunJump, true}, {State::Fall, true}, {State::Chute, true},
        {State::Run, false}, {State::Still, false},
    };
    // Aloft leaves him off the ground in every case. The item goes at once in the jump, fall and
    // chute states, while Run and Still off the ground use nothing. No case starts a throw.
    for (const Case& c : cases) {
        Fight f;
        f.vuzo.Collect("SW_DUMMY");
        f.Aloft(-3);
        f.vuzo.CurrentState = c.state;
        f.vuzo.AirTime = 0;
        f.Press(Key::UseItem);
        EXPECT_EQ(f.used == 1, c.used) << Vuzo::StateName(c.state);
        EXPECT_NE(f.vuzo.CurrentState, State::Throw) << Vuzo::StateName(c.state);
    }
}

TEST(Vuzo, UseDoesNothingWithTheSuperChainGunOrWhenRefusedOnlyTriggersTheBomb) {
    {
        Fight f;
        f.vuzo.Collect("SW_GATT");
        // Collect selects what it picked up, here the super chain gun, which the use key leaves
        // alone.
        ASSERT_EQ(f.vuzo.Inventory.SelectedItem(), Item::SuperChainGun);
        f.Press(Key::UseItem);
        EXPECT_EQ(f.vuzo.CurrentState, State::Still);
        EXPECT_EQ(f.used + f.bombs, 0);
    }
    {
        Fight f;
        f.Press(Key::UseItem); // nothing held
        EXPECT_EQ(f.vuzo.CurrentState, State::Still);
        EXPECT_EQ(f.used + f.bombs, 0);
    }
    {
        Fight f;
        f.vuzo.Collect("SW_INTER");
        std::vector<Item> asked;
        // The hook records each item it is asked about and refuses it. A refused item raises
        // BombTriggered instead of ItemUsed, and he does not throw.
        f.vuzo.CanUse = [&](Item item) { return asked.push_back(item), false; };
        f.Press(Key::UseItem);
        EXPECT_EQ(asked, std::vector<Item>{Item::InterestingBomb});
        EXPECT_EQ(f.bombs, 1);
        EXPECT_EQ(f.used, 0);
        EXPECT_EQ(f.vuzo.CurrentState, State::Still);
    }
    {
        // Knocked down, the key does nothing, and the press is used up.
        Fight f;
        f.vuzo.Collect("SW_DUMMY");
        f.vuzo.CurrentState = State::Knocked;
        f.play.Keys.Hold(Key::UseItem);
        // Knocked takes 20 steps and then GetUp starts, so after 30 steps he is getting up. The
        // press made while he was down is not kept for later.
        f.Steps(30);
        EXPECT_EQ(f.vuzo.CurrentState, State::GetUp);
        f.Steps(30);
        EXPECT_NE(f.vuzo.CurrentState, State::Throw);
        EXPECT_EQ(f.used + f.bombs, 0);
    }
}

TEST(Vuzo, TheItemKeysSelectSlots) {
    Fight f;
    for (const char* name : {"SW_DUMMY", "SW_TWIST", "SW_THUMP"}) f.vuzo.Collect(name);
    // The last item collected is selected, here slot 2 of 3.
    EXPECT_EQ(f.vuzo.Inventory.Selected, 2);
    struct Case {
        Key key;
        std::int32_t selected;
    };
    // Item5 names a slot that does not exist and leaves the selection at 2. ItemNext from the last
    // slot wraps to 0, and ItemPrevious from 0 wraps back to 2.
    const Case cases[] = {
        {Key::Item1, 0}, {Key::Item3, 2}, {Key::Item5, 2}, {Key::Item2, 1},
        {Key::ItemNext, 2}, {Key::ItemNext, 0}, {Key::ItemPrevious, 2},
    };
    for (const Case& c : cases) {
        f.Press(c.key);
        EXPECT_EQ(f.vuzo.Inventory.Selected, c.selected) << Qel::Engine::ToString(c.key);
    }
}

TEST(Vuzo, CollectRaisesHealthThroughTheInventoryAndReturnsItsSound) {
    Fight f;
    f.vuzo.Health = 50;
    // Collect returns the pickup's sound name, or an empty string for a name it does not know. The
    // health change comes from the inventory.
    EXPECT_EQ(f.vuzo.Collect("SW_H25"), "APPLE");
    EXPECT_EQ(f.vuzo.Health, 60);
    EXPECT_EQ(f.vuzo.Collect("SW_H150"), "APPLE");
    EXPECT_EQ(f.vuzo.Health, 150);
    EXPECT_EQ(f.vuzo.Collect("NOTHING"), "");
    EXPECT_EQ(f.vuzo.Collect("SW_KEY"), "COLLECT");
    EXPECT_EQ(f.vuzo.Inventory.SelectedItem(), Item::Key);
}

// --- The chain gun ---

TEST(Vuzo, TheChainGunLoopFollowsFireAndTheSuperRounds) {
    Fight f;
    f.play.Keys.Hold(Key::Fire);
    f.Steps(1);
    EXPECT_TRUE(f.vuzo.Firing);
    EXPECT_FALSE(f.vuzo.FiringSuper);
    // Starting to fire launches the MULTIFIRE loop once, keeps its voice in FiringVoice and puts
    // him in the Shot state.
    EXPECT_EQ(f.sounds, std::vector<std::string>{"MULTIFIRE"});
    const std::int32_t multi = f.vuzo.FiringVoice;
    EXPECT_TRUE(f.mixer.IsVoicePlaying(multi));
    EXPECT_EQ(f.mixer.LoopCopies().count("MULTIFIRE"), 1u);
    EXPECT_EQ(f.vuzo.CurrentState, State::Shot);
    f.Steps(10);
    EXPECT_EQ(f.Count("MULTIFIRE"), 1);

    // Super rounds switch the loop, and running out of them switches it back.
    f.vuzo.Collect("SW_GATT");
    f.Steps(1);
    EXPECT_TRUE(f.vuzo.FiringSuper);
    EXPECT_EQ(f.Count("GATTFIRE"), 1);
    EXPECT_FALSE(f.mixer.IsVoicePlaying(multi));
    const std::int32_t gatt = f.vuzo.FiringVoice;
    // Ticking 1000 uses up the super rounds, so the next step goes back to MULTIFIRE with a second
    // launch.
    f.vuzo.Inventory.TickSuperChainGun(1000);
    f.Steps(1);
    EXPECT_FALSE(f.vuzo.FiringSuper);
    EXPECT_EQ(f.Count("MULTIFIRE"), 2);
    EXPECT_FALSE(f.mixer.IsVoicePlaying(gatt));

    f.play.Keys.Release(Key::Fire);
    const std::int32_t last = f.vuzo.FiringVoice;
    // Releasing Fire stops the loop's voice and clears FiringVoice to 0.
    f.Steps(1);
    EXPECT_FALSE(f.vuzo.Firing);
    EXPECT_EQ(f.vuzo.FiringVoice, 0);
    EXPECT_FALSE(f.mixer.IsVoicePlaying(last));
    EXPECT_EQ(f.vuzo.CurrentState, State::Still);

    // No firing while throwing or dead.
    Fight t;
    t.vuzo.Collect("SW_DUMMY");
    t.Press(Key::UseItem);
    t.play.Keys.Hold(Key::Fire);
    t.Steps(1);
    EXPECT_EQ(t.vuzo.CurrentState, State::Throw);
    EXPECT_FALSE(t.vuzo.Firing);
    Fight d;
    d.vuzo.Health = 0;
    d.vuzo.OnGround = false;
    d.play.Keys.Hold(Key::Fire);
    // UpdateFiring is called directly on a dead man in the air. Firing is refused from the health
    // alone, without an Update.
    d.vuzo.UpdateFiring(d.play.Input);
    EXPECT_FALSE(d.vuzo.Firing);
}

TEST(Vuzo, MuzzleOffsetsByPose) {
    Fight f;
    struct Case {
        State state;
        std::optional<Vuzo::Offset> offset;
    };
    // A nullopt means the pose has no offset; standing, the Shot animation draws its own flash.
    const Case cases[] = {
        {State::Side, Vuzo::Offset{0, 0}},   {State::Turn, Vuzo::Offset{0, 0}},  {State::Jump, Vuzo::Offset{0, 0}},
        {State::RunJump, Vuzo::Offset{0, -10}}, {State::Fall, Vuzo::Offset{40, 6}}, {State::Chute, Vuzo::Offset{20, 0}},
        {State::Still, std::nullopt},        {State::Shot, std::nullopt},        {State::RunFire, std::nullopt},
    };
    for (const Case& c : cases) {
        f.vuzo.CurrentState = c.state;
        EXPECT_EQ(f.vuzo.MuzzleOffset(), c.offset) << Vuzo::StateName(c.state);
    }
    // The surfing pose has its own place in any state.
    f.vuzo.CurrentState = State::Still;
    // The K_SURF pose override gives its own offset even in Still, where the state has none.
    f.vuzo.PoseOverride = Vuzo::Pose{"K_SURF", 3};
    EXPECT_EQ(f.vuzo.MuzzleOffset(), (Vuzo::Offset{-42, 12}));
    f.vuzo.PoseOverride = Vuzo::Pose{"K_SIT", 3};
    EXPECT_EQ(f.vuzo.MuzzleOffset(), std::nullopt);
}

TEST(Vuzo, TheMuzzleFlashShowsOnOddClockFramesWhileSideSteppingOnly) {
    Fight f;
    f.play.Keys.Hold(Key::Fire);
    f.play.Keys.Hold(Key::StrafeRight);
    int shown = 0;
    std::int32_t lastClock = -1;
    Vuzo::MuzzleFlash last;
    // Fire held with StrafeRight puts him in the Side state. Outside Side, or on even clock
    // frames, the flash is the empty default. A shown flash is jittered 0 to 4 from Side's zero
    // offset and uses frames 0 to 3.
    for (int i = 0; i < 120; ++i) {
        f.Steps(1);
        const std::int32_t clock = static_cast<std::int32_t>(std::floor(f.vuzo.MuzzleClock));
        const Vuzo::MuzzleFlash m = f.vuzo.Muzzle;
        if (f.vuzo.CurrentState != State::Side || clock % 2 == 0) {
            EXPECT_FALSE(m.Shown) << i;
            EXPECT_EQ(m, Vuzo::MuzzleFlash{}) << i;
            continue;
        }
        ASSERT_TRUE(m.Shown) << i;
        EXPECT_GE(m.X, 0);
        EXPECT_LE(m.X, 4);
        EXPECT_GE(m.Y, 0);
        EXPECT_LE(m.Y, 4);
        EXPECT_GE(m.Frame, 0);
        EXPECT_LE(m.Frame, 3);
        // Steps within one clock frame keep the same flash. Each new odd frame counts as a new
        // flash and records its clock frame in MuzzleShownAt.
        if (clock == lastClock) {
            EXPECT_EQ(m, last) << "the same clock frame keeps the flash";
        } else {
            ++shown;
            EXPECT_EQ(f.vuzo.MuzzleShownAt, clock);
        }
        lastClock = clock;
        last = m;
    }
    // 120 steps are 2 s, so about 30 flashes. The lower bound allows for the steps before he is in
    // Side.
    EXPECT_GE(shown, 25); // about 15 flashes a second
    EXPECT_LE(shown, 31);

    // Standing still the Shot animation carries its own flash.
    Fight still;
    still.play.Keys.Hold(Key::Fire);
    for (int i = 0; i < 30; ++i) {
        still.Steps(1);
        EXPECT_EQ(still.vuzo.CurrentState, State::Shot);
        EXPECT_FALSE(still.vuzo.Muzzle.Shown);
    }
}

TEST(Vuzo, AFlashInAPoseWithAnOffsetIsPlacedFromIt) {
    Fight f;
    f.vuzo.CurrentState = State::Fall;
    f.vuzo.Firing = true;
    // Starting at 0.5, one update brings the clock into frame 1, which is odd, so the flash shows.
    // Fall's offset {40, 6} plus the 0 to 4 jitter bounds X to 40..44 and Y to 6..10.
    f.vuzo.MuzzleClock = 0.5f;
    f.vuzo.UpdateMuzzle(CombatDt); // clock frame 1
    ASSERT_TRUE(f.vuzo.Muzzle.Shown);
    EXPECT_GE(f.vuzo.Muzzle.X, 40);
    EXPECT_LE(f.vuzo.Muzzle.X, 44);
    EXPECT_GE(f.vuzo.Muzzle.Y, 6);
    EXPECT_LE(f.vuzo.Muzzle.Y, 10);
    // A new flash never repeats the previous frame.
    const std::int32_t frame = f.vuzo.Muzzle.Frame;
    // Frame 3 is odd and new, so a new flash is drawn, and its animation frame must differ from
    // the last one.
    f.vuzo.MuzzleClock = 2.5f;
    f.vuzo.UpdateMuzzle(CombatDt); // clock frame 3
    EXPECT_NE(f.vuzo.Muzzle.Frame, frame);
    // StopFiring hides it.
    f.vuzo.StopFiring();
    EXPECT_EQ(f.vuzo.Muzzle, Vuzo::MuzzleFlash{});
}

// --- Sniper mode ---

TEST(Vuzo, EnterSniperOnlyWhenHeCanSnipe) {
    struct Case {
        const char* name;
        bool ground, sliding;
        std::int32_t health;
        State state;
        bool enters;
    };
    // Only the standing case enters. Entering stops him in Still, zeroes ForwardSpeed, resets the
    // zoom to 1 and plays SNIPERON, then the BREATH loop. A refused entry plays nothing.
    const Case cases[] = {
        {"standing", true, false, 100, State::Run, true},
        {"in the air", false, false, 100, State::Fall, false},
        {"sliding", true, true, 100, State::Slide, false},
        {"dead", true, false, 0, State::Still, false},
        {"knocked", true, false, 100, State::Knocked, false},
        {"getting up", true, false, 100, State::GetUp, false},
        {"throwing", true, false, 100, State::Throw, false},
    };
    for (const Case& c : cases) {
        Fight f;
        f.vuzo.OnGround = c.ground;
        f.vuzo.Sliding = c.sliding;
        f.vuzo.Health = c.health;
        f.vuzo.CurrentState = c.state;
        f.vuzo.StateTime = 0.2f;
        f.vuzo.ForwardSpeed = 10;
        f.vuzo.Scope.Zoom = 0.5f;
        f.vuzo.EnterSniper();
        EXPECT_EQ(f.vuzo.SniperMode, c.enters) << c.name;
        if (!c.enters) {
            EXPECT_TRUE(f.sounds.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(f.vuzo.CurrentState, State::Still);
        EXPECT_EQ(f.vuzo.ForwardSpeed, 0);
        EXPECT_EQ(f.vuzo.Scope.Zoom, 1);
        EXPECT_EQ(f.sounds, (std::vector<std::string>{"SNIPERON", "BREATH"}));
        EXPECT_TRUE(f.mixer.IsVoicePlaying(f.vuzo.BreathVoice));
        EXPECT_EQ(f.mixer.LoopCopies().count("BREATH"), 1u);
    }
}

TEST(Vuzo, TheSniperKeyEntersAndLeavesWithItsSounds) {
    Fight f;
    f.play.Keys.Hold(Key::Fire);
    f.Steps(1);
    ASSERT_TRUE(f.vuzo.Firing);
    f.play.Keys.Release(Key::Fire);
    // Fire was released before the press, but Firing is still set; entering sniper mode is what
    // clears it.
    f.Press(Key::Sniper);
    EXPECT_TRUE(f.vuzo.SniperMode);
    EXPECT_FALSE(f.vuzo.Firing);
    EXPECT_EQ(f.vuzo.LookMode, 2);
    EXPECT_TRUE(f.play.Input.WheelZooms);
    const std::int32_t breath = f.vuzo.BreathVoice;
    f.Steps(5);
    EXPECT_TRUE(f.vuzo.SniperMode);

    f.Press(Key::Sniper);
    EXPECT_FALSE(f.vuzo.SniperMode);
    EXPECT_EQ(f.Count("SNIPEROFF"), 1);
    EXPECT_FALSE(f.mixer.IsVoicePlaying(breath));
    EXPECT_EQ(f.vuzo.BreathVoice, 0);
    EXPECT_FALSE(f.play.Input.WheelZooms);
    // LookMode goes back to 1 because the ordinary walking update runs in the same step that
    // leaves sniper mode.
    EXPECT_EQ(f.vuzo.LookMode, 1); // the walking step ran in the same step

    // StopFiring leaves silently.
    f.Press(Key::Sniper);
    ASSERT_TRUE(f.vuzo.SniperMode);
    // StopFiring leaves sniper mode without a second SNIPEROFF.
    f.vuzo.StopFiring();
    EXPECT_FALSE(f.vuzo.SniperMode);
    EXPECT_EQ(f.Count("SNIPEROFF"), 1);

    // On a demo level the helmet goes on first.
    Fight demo;
    demo.vuzo.BetaMoves = true;
    demo.vuzo.ForwardSpeed = 8;
    // With BetaMoves the key first starts the HelmetOn move and does not yet enter sniper mode.
    demo.Press(Key::Sniper);
    EXPECT_EQ(demo.vuzo.CurrentState, State::HelmetOn);
    EXPECT_FALSE(demo.vuzo.SniperMode);
    EXPECT_EQ(demo.vuzo.ForwardSpeed, 0);
    demo.vuzo.CurrentState = State::Still; // as the demo move would end
    demo.Steps(1);
    // EnterSniper is called directly, so the next press leaves through HelmetOff, which plays
    // SNIPEROFF.
    demo.vuzo.EnterSniper();
    demo.Press(Key::Sniper);
    EXPECT_EQ(demo.vuzo.CurrentState, State::HelmetOff);
    EXPECT_FALSE(demo.vuzo.SniperMode);
    EXPECT_EQ(demo.Count("SNIPEROFF"), 1);
}

TEST(Vuzo, InSniperModeJumpDoesNothingAndFallingOrRisingLeavesSilently) {
    {
        Fight f;
        f.vuzo.EnterSniper();
        f.play.Keys.Hold(Key::Jump);
        // Jump held for half a second neither leaves sniper mode nor lifts him off the floor.
        f.Steps(30);
        EXPECT_TRUE(f.vuzo.SniperMode);
        EXPECT_TRUE(f.vuzo.OnGround);
        EXPECT_NEAR(f.vuzo.Position.Z, 0, 0.05f);
    }
    struct Case {
        const char* name;
        float vertical;
        bool stays;
    };
    // Falling at 29 or rising at 1 keeps the mode, while 31 down or 1.5 up leaves it. The sounds
    // are cleared after entering, so a zero SNIPEROFF count shows that this exit is silent.
    const Case cases[] = {
        {"falling at 29", -29, true},
        {"falling faster than 30", -31, false},
        {"rising at 1", 1, true},
        {"rising faster than 1", 1.5f, false},
    };
    for (const Case& c : cases) {
        Fight f;
        f.vuzo.EnterSniper();
        f.sounds.clear();
        f.vuzo.Position.Z = 8;
        f.vuzo.OnGround = false;
        f.vuzo.VerticalSpeed = c.vertical;
        f.Steps(1);
        EXPECT_EQ(f.vuzo.SniperMode, c.stays) << c.name;
        EXPECT_EQ(f.Count("SNIPEROFF"), 0) << c.name;
    }
    // Death leaves it too.
    Fight f;
    f.vuzo.EnterSniper();
    f.vuzo.Health = 0;
    f.Steps(1);
    EXPECT_FALSE(f.vuzo.SniperMode);
    EXPECT_EQ(f.vuzo.CurrentState, State::Dead);
}

TEST(Vuzo, TheSniperSideStepIsAQuarterOfTheWalk) {
    struct Case {
        bool turbo;
        float limit;
    };
    // These are the strafe speeds reached after 60 steps, with and without Turbo. After 1 s he
    // must have moved more than half that limit along +x.
    for (const Case& c : {Case{false, 5.00025f}, Case{true, 9.99975f}}) {
        Fight f;
        f.vuzo.Yaw = 90; // right is +x
        f.vuzo.EnterSniper();
        f.play.Keys.Hold(Key::StrafeRight);
        // In sniper mode Forward tilts the scope down, so Pitch goes negative while ForwardSpeed
        // stays 0.
        f.play.Keys.Hold(Key::Forward); // pitches the scope, walks nowhere
        if (c.turbo) f.play.Keys.Hold(Key::Turbo);
        f.Steps(60);
        EXPECT_FLOAT_EQ(f.vuzo.StrafeSpeed, c.limit) << c.turbo;
        EXPECT_EQ(f.vuzo.ForwardSpeed, 0);
        EXPECT_GT(f.vuzo.Position.X, 25 + c.limit * 0.5f) << c.turbo;
        EXPECT_NEAR(f.vuzo.Position.Y, 15, 1e-3f);
        EXPECT_TRUE(f.vuzo.OnGround);
        EXPECT_LT(f.vuzo.Scope.Pitch, 0);
    }
}

TEST(Vuzo, TheWheelZoomsOnlyInSniperMode) {
    Fight f;
    f.Steps(1);
    f.play.Input.AddWheel(1);
    // While walking, the input does not turn wheel notches into zoom.
    EXPECT_EQ(f.play.Input.Zoom, 0); // walking, the wheel steps through the items
    f.play.Input.ClearMouse();

    f.vuzo.EnterSniper();
    // The step after entering sets WheelZooms, and only then does a wheel notch add to the input's
    // zoom.
    f.Steps(1);
    f.play.Input.AddWheel(1);
    EXPECT_EQ(f.play.Input.Zoom, 1);
    f.Steps(1);
    f.play.Input.ClearMouse();
    EXPECT_LT(f.vuzo.Scope.Zoom, 1);
    EXPECT_EQ(f.Count("ZOOM"), 1);
    const std::int32_t zoom = f.vuzo.ZoomVoice;
    EXPECT_TRUE(f.mixer.IsVoicePlaying(zoom));
    // Six ticks a notch: 0.2 s of zooming, then the loop stops.
    f.Steps(11);
    EXPECT_TRUE(f.mixer.IsVoicePlaying(zoom));
    const float zoomed = f.vuzo.Scope.Zoom;
    f.Steps(30);
    EXPECT_FALSE(f.mixer.IsVoicePlaying(zoom));
    EXPECT_EQ(f.vuzo.ZoomVoice, 0);
    EXPECT_LT(f.vuzo.Scope.Zoom, zoomed); // it eases to a stop
    EXPECT_EQ(f.Count("ZOOM"), 1);

    // The zoom keys drive it too.
    f.play.Keys.Hold(Key::ZoomOut);
    // Holding ZoomOut for a second starts ZOOM again, a second launch, and pins the zoom at 1.
    // Once pinned, it no longer counts as zooming.
    f.Steps(60);
    EXPECT_EQ(f.vuzo.Scope.Zoom, 1);
    EXPECT_EQ(f.vuzo.ZoomVoice, 0); // pinned at the widest: not zooming
    EXPECT_EQ(f.Count("ZOOM"), 2);
}

TEST(Vuzo, SniperRoundsLoadAndFireThroughTheRuntime) {
    Fight f;
    std::vector<std::int32_t> kinds;
    bool fires = true;
    // The hook records the ammunition kind of each shot and returns whether the shot goes off.
    f.vuzo.FireSniper = [&](std::int32_t kind) { return kinds.push_back(kind), fires; };
    f.vuzo.EnterSniper();
    f.sounds.clear();
    // The first step starts the reload, the next three load a round each.
    f.Steps(4);
    EXPECT_EQ(f.sounds, (std::vector<std::string>{"SNIPRELD", "SNIPRELD", "SNIPRELD"}));
    EXPECT_EQ(f.vuzo.Scope.Rounds, 3);
    f.play.Keys.Hold(Key::Fire);
    int steps = 0;
    while (f.Count("SNIPERSHOT") == 0 && steps < 60) f.Steps(1), ++steps;
    // The 0.75 s reload is 45 steps. Three were spent before Fire was held, which leaves about 42.
    // Kind 0 is the normal rounds.
    EXPECT_NEAR(steps, 42, 1); // the rest of the 0.75 s reload
    EXPECT_EQ(kinds, std::vector<std::int32_t>{0});
    EXPECT_EQ(f.vuzo.Scope.Rounds, 2);
    f.Steps(1);
    // A shot spends one round, and the reload running in the next step puts it back with a fourth
    // SNIPRELD.
    EXPECT_EQ(f.vuzo.Scope.Rounds, 3); // loaded back while the quarter second runs
    EXPECT_EQ(f.Count("SNIPRELD"), 4);

    // A shot the runtime does not fire keeps its round.
    fires = false;
    f.sounds.clear();
    f.Steps(60);
    EXPECT_EQ(f.Count("SNIPERSHOT"), 0);
    EXPECT_GT(kinds.size(), 1u);
    // A refused shot keeps its round and plays no SNIPERSHOT, but the hook is still asked on later
    // steps.
    EXPECT_EQ(f.vuzo.Scope.Rounds, 3);

    // Without the hook every shot goes off.
    Fight g;
    g.vuzo.EnterSniper();
    g.play.Keys.Hold(Key::Fire);
    g.Steps(60);
    EXPECT_GE(g.Count("SNIPERSHOT"), 1);
}

TEST(Vuzo, TheItemKeysChangeTheAmmunitionKindWithAFullReload) {
    Fight f;
    f.vuzo.Collect("SW_HOME"); // 8 of kind 1, selected
    f.vuzo.Collect("SW_LGREN"); // 8 of kind 4, selected
    f.vuzo.EnterSniper();
    // A second in sniper mode is enough for a full clip of 3 with no reload left.
    f.Steps(60);
    ASSERT_EQ(f.vuzo.Scope.Rounds, 3);
    ASSERT_EQ(f.vuzo.Scope.ClipTime, 0);

    // The rounds go 4 to 0 because ItemNext skips the empty kind 5 and wraps around. A change of
    // kind empties the clip and starts a full reload, so one round is in after this step.
    f.play.Keys.Hold(Key::ItemNext); // from 4 past the empty 5 to the normal rounds
    f.Steps(1);
    EXPECT_EQ(f.vuzo.Inventory.SelectedAmmo, 0);
    EXPECT_EQ(f.vuzo.Scope.Rounds, 1); // emptied, and the first round of the reload in
    EXPECT_NEAR(f.vuzo.Scope.ClipTime, 3 - 4 * CombatDt, 1e-5f);
    f.play.Keys.Release(Key::ItemNext);
    f.Steps(2);
    EXPECT_EQ(f.vuzo.Scope.Rounds, 3);

    // ItemPrevious walks back: 0 wraps to 4, then 4 goes to 1, skipping the kinds that have no
    // rounds.
    f.Press(Key::ItemPrevious);
    EXPECT_EQ(f.vuzo.Inventory.SelectedAmmo, 4);
    f.Press(Key::ItemPrevious);
    EXPECT_EQ(f.vuzo.Inventory.SelectedAmmo, 1);
    // The slot selection is not touched in sniper mode.
    EXPECT_EQ(f.vuzo.Inventory.Slots().size(), 0u);

    // With only normal rounds the keys change nothing and the clip stays.
    Fight plain;
    plain.vuzo.EnterSniper();
    plain.Steps(60);
    // With only normal rounds, ItemNext stays on kind 0 and no reload starts.
    plain.Press(Key::ItemNext);
    EXPECT_EQ(plain.vuzo.Inventory.SelectedAmmo, 0);
    EXPECT_EQ(plain.vuzo.Scope.Rounds, 3);
}

TEST(Vuzo, TheScopeTurnsWithTheKeysAndSlowsWithTheZoom) {
    Fight f;
    f.vuzo.EnterSniper();
    f.play.Keys.Hold(Key::TurnRight);
    f.Steps(30);
    const float wide = f.vuzo.Yaw;
    // TurnRight lowers Yaw in sniper mode. TurnRate stays 0 because the walking turn is skipped.
    EXPECT_LT(wide, 0);
    EXPECT_EQ(f.vuzo.TurnRate, 0); // the walking turn does not run

    Fight z;
    z.vuzo.EnterSniper();
    z.vuzo.Scope.Zoom = 0.25f;
    z.play.Keys.Hold(Key::TurnRight);
    z.Steps(30);
    // At zoom 0.25 the same 30 steps turn a quarter as far, so the scope's turn scales with the
    // zoom.
    EXPECT_NEAR(z.vuzo.Yaw, wide / 4, 1e-3f);
}

} // namespace
