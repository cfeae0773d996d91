// The soak run's random keys: seeded runs repeat, rolls last 0.2 to 1.5 s, taps are short and
// menu keys come one at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

#include "engine/platform/Input.h"
#include "game/tools/SoakKeys.h"
#include "tests/fixtures/ScriptedRandom.h"

namespace Qel::Game::Tools {
namespace {

using Engine::Key;
using Engine::MenuKey;

// A hash over the held actions of 100 rolls, sampled every 0.05 s.
std::uint64_t Timeline(std::int32_t seed) {
    // Samples every 0.05 s until the 100th roll, which it spots by RolledAt changing. Every key of
    // SoakKeys::All, held or not, is folded into the hash in turn by xor and multiply, so any
    // change in timing or keys changes the result.
    SoakKeys keys(seed);
    Engine::Input input;
    std::uint64_t hash = 1469598103934665603ull;
    int rolls = 0;
    float last = keys.RolledAt;
    for (int frame = 0; rolls < 100; ++frame) {
        keys.Hold(input, static_cast<float>(frame) * 0.05f);
        if (keys.RolledAt != last) {
            ++rolls;
            last = keys.RolledAt;
        }
        for (auto key : SoakKeys::All) hash = (hash ^ (input.TestHeld.contains(key) ? 1u : 0u)) * 1099511628211ull;
    }
    return hash;
}

// Different seeds are expected to differ within 100 rolls.
TEST(SoakKeys, TheSameSeedHoldsTheSameKeys) {
    EXPECT_EQ(Timeline(7), Timeline(7));
    EXPECT_NE(Timeline(7), Timeline(8));
}

// ScriptedRandom gives back the listed values in order. The gap is drawn first, 0.2 + 1.3 * 0.5 =
// 0.85, so the next roll comes at 2.85.
TEST(SoakKeys, RollsDrawInOrderAndHoldWhatTheyDrew) {
    // next roll after 0.2 + 1.3 * 0.5, move 0 (Forward), turn 1 (TurnRight), turbo, no fire,
    // jump, tap 3 (Sniper)
    auto random = std::make_unique<Tests::ScriptedRandom>(
        std::initializer_list<Tests::ScriptedRandom::Value>{0.5, 0, 1, 0.29, 0.4, 0.05, 0.2, 3});
    auto* script = random.get();
    SoakKeys keys(std::move(random));
    Engine::Input input;
    input.TestHeld.insert(Key::Back); // left over from before: released
    keys.Hold(input, 2.0f);
    // Left 0 shows this one roll used all eight values.
    EXPECT_EQ(script->Left(), 0u);
    EXPECT_FLOAT_EQ(keys.RolledAt, 2.0f);
    EXPECT_FLOAT_EQ(keys.NextRoll, 2.85f);
    Engine::EnumSet<Key> expected;
    for (auto k : {Key::Forward, Key::TurnRight, Key::Turbo, Key::Jump, Key::Sniper}) expected.insert(k);
    EXPECT_EQ(input.TestHeld, expected);
    // the tap lasts the first 0.1 s of the roll only; nothing rolls before 2.85
    keys.Hold(input, 2.11f);
    expected.erase(Key::Sniper);
    EXPECT_EQ(input.TestHeld, expected);
    keys.Hold(input, 2.84f);
    EXPECT_EQ(input.TestHeld, expected);
}

// A gap draw of 0.0 gives the shortest gap, 0.2 s. With no tap drawn, TapKey stays at Key::Forward
// and only Fire is held.
TEST(SoakKeys, NoMoveNoTurnAndNoTapLeaveOnlyTheDrawnButtons) {
    auto random = std::make_unique<Tests::ScriptedRandom>(
        std::initializer_list<Tests::ScriptedRandom::Value>{0.0, 5, 2, 0.9, 0.1, 0.9, 0.25});
    SoakKeys keys(std::move(random));
    Engine::Input input;
    keys.Hold(input, 0);
    EXPECT_FALSE(keys.Tapping);
    EXPECT_EQ(keys.TapKey, Key::Forward);
    Engine::EnumSet<Key> fire;
    fire.insert(Key::Fire);
    EXPECT_EQ(input.TestHeld, fire);
    EXPECT_FLOAT_EQ(keys.NextRoll, 0.2f);
}

// The first Hold rolls at its own time. Each gap lies within 0.2 to 1.5 s, and holding exactly at
// NextRoll rolls there.
TEST(SoakKeys, TheFirstHoldRollsAtOnceAndTheNextWithinTheRange) {
    for (std::int32_t seed : {1, 7, 42, 1234}) {
        SoakKeys keys(seed);
        Engine::Input input;
        keys.Hold(input, 0);
        EXPECT_EQ(keys.RolledAt, 0.0f);
        for (int i = 0; i < 50; ++i) {
            float rolled = keys.RolledAt;
            float gap = keys.NextRoll - rolled;
            EXPECT_GE(gap, 0.2f);
            EXPECT_LE(gap, 1.5f);
            keys.Hold(input, keys.NextRoll);
            EXPECT_EQ(keys.RolledAt, rolled + gap);
        }
    }
}

// Menu presses are at least 0.3 s apart: at 0.29 nothing comes and at 0.3 one key does. Over 8000
// presses a second apart, Down and Accept are each expected about 2000 times and the other four
// about 1000, which sums to 8000.
TEST(SoakKeys, MenuKeysComeOneAtATimeWithDownAndAcceptTwiceAsOften) {
    SoakKeys keys(3);
    Engine::Input input;
    keys.PressMenu(input, 0);
    EXPECT_EQ(input.MenuPressed.size(), 1);
    EXPECT_TRUE(input.AnyPressed);
    input.MenuPressed.clear();
    input.AnyPressed = false;
    keys.PressMenu(input, 0.29f);
    EXPECT_TRUE(input.MenuPressed.empty());
    EXPECT_FALSE(input.AnyPressed);
    keys.PressMenu(input, 0.3f);
    EXPECT_EQ(input.MenuPressed.size(), 1);

    std::map<MenuKey, int> counts;
    for (int i = 0; i < 8000; ++i) {
        input.MenuPressed.clear();
        keys.PressMenu(input, 1.0f + static_cast<float>(i));
        ASSERT_EQ(input.MenuPressed.size(), 1);
        ++counts[*input.MenuPressed.begin()];
    }
    for (auto key : {MenuKey::Up, MenuKey::Left, MenuKey::Right, MenuKey::Back}) {
        EXPECT_NEAR(counts[key], 1000, 150) << static_cast<int>(key);
    }
    for (auto key : {MenuKey::Down, MenuKey::Accept}) EXPECT_NEAR(counts[key], 2000, 200) << static_cast<int>(key);
}

} // namespace
} // namespace Qel::Game::Tools
