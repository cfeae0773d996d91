/*
 * Exercises the player's inventory through its public surface: a pickup name given to Collect may
 * change health, the five ammunition counts, the item slots, the selection and the super chain
 * gun's rounds, and it returns a sound name. Every starting state is built through Restore by
 * Holding, so most tests also depend on Restore accepting valid values. Difficulty is a plain
 * field that must be set before Collect, because pickup amounts scale with it. Table-driven tests
 * rebuild a fresh inventory for each row.
 */
#include "game/play/player/Inventory.h"

#include "engine/core/Errors.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace Qel::Game::Player {
// GoogleTest finds this overload by argument-dependent lookup, so it has to live in the Slot's
// namespace; the Item is cast to int so the enum prints as its number.
void PrintTo(const Inventory::Slot& s, std::ostream* os) {
    *os << "{" << static_cast<int>(s.Item) << ", " << s.Count << "}";
}
} // namespace Qel::Game::Player

namespace {

using Qel::Engine::FormatError;
using Qel::Game::Flow::Difficulty;
using Qel::Game::Player::Inventory;
using Item = Inventory::Item;
using Slot = Inventory::Slot;
using Ammo = std::array<std::int32_t, 5>;

// An inventory holding the given slots and rounds, as a saved one would be restored.
Inventory Holding(Difficulty d, const std::vector<Slot>& slots, std::int32_t selected = 0,
                  std::int32_t superRounds = 0, Ammo ammo = {}, std::int32_t selectedAmmo = 0) {
    // Difficulty is not part of Restore, so it is set here first; note that Restore takes the
    // ammunition before the selected kind and the super rounds last, unlike this helper's
    // parameter order.
    Inventory inv;
    inv.Difficulty = d;
    inv.Restore(slots, selected, ammo, selectedAmmo, superRounds);
    return inv;
}

TEST(Inventory, StartsEmptyOnNormal) {
    const Inventory inv;
    EXPECT_TRUE(inv.Slots().empty());
    EXPECT_EQ(inv.Selected, 0);
    EXPECT_EQ(inv.Ammo(), Ammo{});
    EXPECT_EQ(inv.SelectedAmmo, 0);
    EXPECT_EQ(inv.SuperChainGun, 0);
    EXPECT_EQ(inv.Difficulty, Difficulty::Normal);
    EXPECT_EQ(inv.SelectedItem(), Item::None);
}

TEST(Inventory, CollectAppliesEachPickupByDifficulty) {
    // pickedUp is separate from a non-empty sound: SW_H01 and BONEFLC return a sound, yet their
    // rows expect no PickedUp signal.
    struct Case {
        const char* name;
        Difficulty difficulty;
        std::vector<Slot> slotsBefore;
        std::int32_t selectedBefore;
        std::int32_t superBefore;
        std::int32_t healthBefore;
        std::string sound;
        std::int32_t healthAfter;
        Ammo ammo;
        std::int32_t selectedAmmo;
        std::vector<Slot> slots;
        std::int32_t selected;
        std::int32_t superRounds;
        bool pickedUp;
    };
    // The short aliases keep rows on one line and show scaling by difficulty: grenades come 5, 3
    // and 1 on Easy, Normal and Hard, and super chain gun rounds come 400, 200 and 100.
    const auto N = Difficulty::Normal, E = Difficulty::Easy, H = Difficulty::Hard;
    const std::vector<Slot> none;
    const std::vector<Slot> fiveKeys(5, Slot{Item::Key, 1});
    // Five slots are full, but the grenade stack at index 2 can still grow: 2 + 3 gives 5, and the
    // selection moves from 4 to 2. A SW_GATT with no chain gun slot yet is refused like any sixth
    // item.
    const std::vector<Slot> fourKeysAndGrenades = {
        {Item::Key, 1}, {Item::Key, 1}, {Item::Grenade, 2}, {Item::Key, 1}, {Item::Key, 1}};
    // Ammunition counts sit at kind minus one, so SW_LGREN's 8 lands in the fourth entry and
    // selects kind 4. Hard halves by integer division, so 3 becomes 1. In the health rows, SW_H25
    // adds 10 up to 100 (95 gives 100). SW_H50 adds 50 up to 100, SW_H100 raises health to 100 and
    // SW_H150 raises it to 150. None of them lowers health that is already above its cap (120
    // stays 120).
    const Case cases[] = {
        // Ammunition: kind and amount, the kind selected; halved above 1 on Hard.
        {"SW_HOME", N, none, 0, 0, 50, "COLLECT", 50, {8, 0, 0, 0, 0}, 1, none, 0, 0, true},
        {"SW_SGREN", N, none, 0, 0, 50, "COLLECT", 50, {0, 3, 0, 0, 0}, 2, none, 0, 0, true},
        {"SW_HGREN", N, none, 0, 0, 50, "COLLECT", 50, {0, 0, 3, 0, 0}, 3, none, 0, 0, true},
        {"SW_LGREN", N, none, 0, 0, 50, "COLLECT", 50, {0, 0, 0, 8, 0}, 4, none, 0, 0, true},
        {"SW_BONES", N, none, 0, 0, 50, "BONES", 50, {0, 0, 0, 0, 1}, 5, none, 0, 0, true},
        {"SW_HOME", E, none, 0, 0, 50, "COLLECT", 50, {8, 0, 0, 0, 0}, 1, none, 0, 0, true},
        {"SW_SGREN", E, none, 0, 0, 50, "COLLECT", 50, {0, 3, 0, 0, 0}, 2, none, 0, 0, true},
        {"SW_HOME", H, none, 0, 0, 50, "COLLECT", 50, {4, 0, 0, 0, 0}, 1, none, 0, 0, true},
        {"SW_SGREN", H, none, 0, 0, 50, "COLLECT", 50, {0, 1, 0, 0, 0}, 2, none, 0, 0, true},
        {"SW_HGREN", H, none, 0, 0, 50, "COLLECT", 50, {0, 0, 1, 0, 0}, 3, none, 0, 0, true},
        {"SW_LGREN", H, none, 0, 0, 50, "COLLECT", 50, {0, 0, 0, 4, 0}, 4, none, 0, 0, true},
        {"SW_BONES", H, none, 0, 0, 50, "BONES", 50, {0, 0, 0, 0, 1}, 5, none, 0, 0, true},
        // Health.
        {"SW_H25", N, none, 0, 0, 50, "APPLE", 60, {}, 0, none, 0, 0, true},
        {"SW_H25", N, none, 0, 0, 95, "APPLE", 100, {}, 0, none, 0, 0, true},
        {"SW_H25", N, none, 0, 0, 100, "APPLE", 100, {}, 0, none, 0, 0, true},
        {"SW_H25", N, none, 0, 0, 120, "APPLE", 120, {}, 0, none, 0, 0, true},
        {"SW_H50", N, none, 0, 0, 40, "APPLE", 90, {}, 0, none, 0, 0, true},
        {"SW_H50", N, none, 0, 0, 60, "APPLE", 100, {}, 0, none, 0, 0, true},
        {"SW_H100", N, none, 0, 0, 30, "APPLE", 100, {}, 0, none, 0, 0, true},
        {"SW_H100", N, none, 0, 0, 130, "APPLE", 130, {}, 0, none, 0, 0, true},
        {"SW_H150", N, none, 0, 0, 30, "APPLE", 150, {}, 0, none, 0, 0, true},
        {"SW_H150", N, none, 0, 0, 120, "APPLE", 150, {}, 0, none, 0, 0, true},
        {"SW_H150", N, none, 0, 0, 170, "APPLE", 170, {}, 0, none, 0, 0, true},
        {"SW_H01", N, none, 0, 0, 50, "APPLE", 51, {}, 0, none, 0, 0, false},
        {"SW_H01", N, none, 0, 0, 100, "APPLE", 100, {}, 0, none, 0, 0, false},
        {"SW_ZUB", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, none, 0, 0, true},
        {"BONEFLC", N, none, 0, 0, 50, "BONES", 50, {}, 0, none, 0, 0, false},
        // Instant pickups are taken with every slot full.
        {"SW_H50", N, fiveKeys, 3, 0, 10, "APPLE", 60, {}, 0, fiveKeys, 3, 0, true},
        // Slot items into an empty inventory.
        {"SW_DUMMY", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::Dummy, 1}}, 0, 0, true},
        {"SW_INTER", N, none, 0, 0, 50, "WMIB", 50, {}, 0, {{Item::InterestingBomb, 1}}, 0, 0, true},
        {"SW_TWIST", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::Tornado, 1}}, 0, 0, true},
        {"SW_THUMP", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::Mortar, 1}}, 0, 0, true},
        {"SW_HBOMB", E, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::Grenade, 5}}, 0, 0, true},
        {"SW_HBOMB", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::Grenade, 3}}, 0, 0, true},
        {"SW_HBOMB", H, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::Grenade, 1}}, 0, 0, true},
        {"SW_GATT", E, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::SuperChainGun, 1}}, 0, 400, true},
        {"SW_GATT", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::SuperChainGun, 1}}, 0, 200, true},
        {"SW_GATT", H, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::SuperChainGun, 1}}, 0, 100, true},
        {"SW_KEY", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::Key, 1}}, 0, 0, true},
        {"SW_SEAL", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::Seal, 1}}, 0, 0, true},
        {"SW_SBONE", N, none, 0, 0, 50, "COLLECT", 50, {}, 0, {{Item::SuperBone, 1}}, 0, 0, true},
        // A second key takes a slot of its own and is selected.
        {"SW_KEY",
         N,
         {{Item::Key, 1}},
         0,
         0,
         50,
         "COLLECT",
         50,
         {},
         0,
         {{Item::Key, 1}, {Item::Key, 1}},
         1,
         0,
         true},
        // Grenades stack into the first grenade slot, which becomes selected.
        {"SW_HBOMB",
         N,
         {{Item::Key, 1}, {Item::Grenade, 3}},
         0,
         0,
         50,
         "COLLECT",
         50,
         {},
         0,
         {{Item::Key, 1}, {Item::Grenade, 6}},
         1,
         0,
         true},
        // The super chain gun joins other items without taking the selection ...
        {"SW_GATT",
         N,
         {{Item::Key, 1}, {Item::Seal, 1}},
         1,
         0,
         50,
         "COLLECT",
         50,
         {},
         0,
         {{Item::Key, 1}, {Item::Seal, 1}, {Item::SuperChainGun, 1}},
         1,
         200,
         true},
        // ... and stacks its rounds, its slot keeping count 1 and the selection unchanged.
        {"SW_GATT",
         H,
         {{Item::SuperChainGun, 1}, {Item::Key, 1}},
         1,
         30,
         50,
         "COLLECT",
         50,
         {},
         0,
         {{Item::SuperChainGun, 1}, {Item::Key, 1}},
         1,
         130,
         true},
        // A sixth slot item is refused; a stacking one still goes in.
        {"SW_SEAL", N, fiveKeys, 2, 0, 50, "", 50, {}, 0, fiveKeys, 2, 0, false},
        {"SW_GATT", N, fiveKeys, 2, 0, 50, "", 50, {}, 0, fiveKeys, 2, 0, false},
        {"SW_HBOMB",
         N,
         fourKeysAndGrenades,
         4,
         0,
         50,
         "COLLECT",
         50,
         {},
         0,
         {{Item::Key, 1}, {Item::Key, 1}, {Item::Grenade, 5}, {Item::Key, 1}, {Item::Key, 1}},
         2,
         0,
         true},
        // Unknown names change nothing.
        {"SW_NOTHING", N, {{Item::Key, 1}}, 0, 0, 50, "", 50, {}, 0, {{Item::Key, 1}}, 0, 0, false},
        {"sw_key", N, none, 0, 0, 50, "", 50, {}, 0, none, 0, 0, false},
        {"", N, none, 0, 0, 50, "", 50, {}, 0, none, 0, 0, false},
    };
    // Each row gets its own inventory and listener, so the PickedUp connection never outlives the
    // vector it appends to. SCOPED_TRACE is needed because several rows share a name.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on difficulty " +
                     std::to_string(static_cast<int>(c.difficulty)) + " at health " +
                     std::to_string(c.healthBefore));
        Inventory inv = Holding(c.difficulty, c.slotsBefore, c.selectedBefore, c.superBefore);
        std::vector<std::string> raised;
        inv.PickedUp.Connect([&](const std::string& n) { raised.push_back(n); });
        std::int32_t health = c.healthBefore;
        // Health is updated through the reference. An empty sound means nothing was taken, and
        // names are matched case-sensitively, so sw_key is refused.
        EXPECT_EQ(inv.Collect(c.name, health), c.sound);
        EXPECT_EQ(health, c.healthAfter);
        EXPECT_EQ(inv.Ammo(), c.ammo);
        EXPECT_EQ(inv.SelectedAmmo, c.selectedAmmo);
        EXPECT_EQ(inv.Slots(), c.slots);
        EXPECT_EQ(inv.Selected, c.selected);
        EXPECT_EQ(inv.SuperChainGun, c.superRounds);
        EXPECT_EQ(raised, c.pickedUp ? std::vector<std::string>{c.name} : std::vector<std::string>{});
    }
}

// Counts add per kind, so two SW_HOME pickups give 16. Each pickup selects its own kind, so the
// last SW_HOME moves the selection from 4 back to 1.
TEST(Inventory, AmmunitionPickupsAddUpAndSelectTheLatestKind) {
    Inventory inv;
    std::int32_t health = 100;
    inv.Collect("SW_HOME", health);
    inv.Collect("SW_LGREN", health);
    inv.Collect("SW_HOME", health);
    EXPECT_EQ(inv.Ammo(), (Ammo{16, 0, 0, 8, 0}));
    EXPECT_EQ(inv.SelectedAmmo, 1);
}

// Only exact, whole, case-sensitive names count; prefixes, longer names and sound names such as
// COLLECT are not pickups.
TEST(Inventory, IsPickupKnowsInstantAndSlotNames) {
    for (const char* name :
         {"SW_HOME", "SW_BONES", "SW_H01", "SW_ZUB", "BONEFLC", "SW_DUMMY", "SW_GATT", "SW_SBONE"})
        EXPECT_TRUE(Inventory::IsPickup(name)) << name;
    for (const char* name : {"", "SW_", "sw_home", "SW_HOMEX", "COLLECT"})
        EXPECT_FALSE(Inventory::IsPickup(name)) << name;
}

// The selection moves by delta modulo the slot count and always lands on a non-negative index.
// With 3 slots, 1 - 4 = -3 wraps to 0, and 1 + 7 = 8 gives 2. With no slots the selection stays 0.
TEST(Inventory, SelectNextWrapsBothWays) {
    struct Case {
        std::int32_t slots, selected, delta, after;
    };
    const Case cases[] = {
        {3, 0, 1, 1}, {3, 2, 1, 0}, {3, 0, -1, 2}, {3, 1, -4, 0},
        {3, 1, 7, 2}, {1, 0, 5, 0}, {0, 0, 1, 0},  {0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        Inventory inv =
            Holding(Difficulty::Normal, std::vector<Slot>(c.slots, Slot{Item::Key, 1}), c.selected);
        inv.SelectNext(c.delta);
        EXPECT_EQ(inv.Selected, c.after) << c.slots << " slots from " << c.selected << " by " << c.delta;
    }
}

// NextAmmo steps through kinds 0 to 5 cyclically by delta and returns the first kind that is
// normal rounds (0) or has a non-zero count. Over {2,0,1,0,0} from 1 by 1, kind 2 is empty and
// kind 3 holds 1, giving 3. Over {1,1,1,1,1} from 2 by 2, the first step reaches kind 4. With
// nothing stocked, every walk ends at 0.
TEST(Inventory, NextAmmoStopsAtNormalRoundsOrAStockedKind) {
    struct Case {
        Ammo ammo;
        std::int32_t from, delta, to;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 4}, 3, 1, 5},  // only kind 5 stocked: up finds it
        {{0, 0, 0, 0, 4}, 3, -1, 0}, // down reaches normal rounds first
        {{0, 0, 0, 0, 4}, 5, 1, 0},  // past kind 5 wraps to normal rounds
        {{0, 0, 0, 0, 4}, 0, -1, 5}, // below normal rounds wraps to kind 5
        {{2, 0, 1, 0, 0}, 1, 1, 3},  {{2, 0, 1, 0, 0}, 0, 1, 1}, {{0, 0, 0, 0, 0}, 2, 1, 0},
        {{0, 0, 0, 0, 0}, 0, 1, 0},  {{1, 1, 1, 1, 1}, 2, 2, 4},
    };
    for (const Case& c : cases) {
        Inventory inv = Holding(Difficulty::Normal, {}, 0, 0, c.ammo, c.from);
        EXPECT_EQ(inv.NextAmmo(c.delta), c.to) << "from " << c.from << " by " << c.delta;
        EXPECT_EQ(inv.SelectedAmmo, c.from);
    }
}

// Kind 0 has no count, so it behaves like the out-of-range kinds: nothing is spent and AmmoOf
// reads 0. Kind 1 holds 1, so its second UseAmmo stops at 0 instead of going to -1.
TEST(Inventory, UseAmmoStopsAtZeroAndIgnoresKindsOutsideTheFive) {
    Inventory inv = Holding(Difficulty::Normal, {}, 0, 0, {1, 2, 3, 4, 5});
    for (std::int32_t kind : {-1, 0, 6, 1000})
        inv.UseAmmo(kind);
    EXPECT_EQ(inv.Ammo(), (Ammo{1, 2, 3, 4, 5}));
    inv.UseAmmo(1);
    inv.UseAmmo(1);
    inv.UseAmmo(5);
    EXPECT_EQ(inv.Ammo(), (Ammo{0, 2, 3, 4, 4}));
    EXPECT_EQ(inv.AmmoOf(5), 4);
    EXPECT_EQ(inv.AmmoOf(0), 0);
    EXPECT_EQ(inv.AmmoOf(6), 0);
}

// Consume takes one from the selected slot and drops the slot at zero. The selection index is
// kept, not moved, so once the grenade slot at 1 goes, index 1 names the Seal that shifted down.
TEST(Inventory, ConsumeUsesTheSelectedSlot) {
    Inventory inv = Holding(Difficulty::Normal, {{Item::Key, 1}, {Item::Grenade, 2}, {Item::Seal, 1}}, 1);
    EXPECT_EQ(inv.SelectedItem(), Item::Grenade);
    inv.Consume();
    EXPECT_EQ(inv.Slots(), (std::vector<Slot>{{Item::Key, 1}, {Item::Grenade, 1}, {Item::Seal, 1}}));
    inv.Consume();
    EXPECT_EQ(inv.Slots(), (std::vector<Slot>{{Item::Key, 1}, {Item::Seal, 1}}));
    EXPECT_EQ(inv.Selected, 1);
    EXPECT_EQ(inv.SelectedItem(), Item::Seal);
    inv.Consume(); // the last slot goes: the selection falls back into range
    EXPECT_EQ(inv.Slots(), (std::vector<Slot>{{Item::Key, 1}}));
    EXPECT_EQ(inv.Selected, 0);
    inv.Consume();
    EXPECT_TRUE(inv.Slots().empty());
    EXPECT_EQ(inv.SelectedItem(), Item::None);
    inv.Consume(); // nothing with no slots
    EXPECT_TRUE(inv.Slots().empty());
    EXPECT_EQ(inv.Selected, 0);
}

// Ticks subtract from the super rounds and stop at 0, so 6 - 9 gives 0, not -3. Only the tick that
// empties them removes the chain gun slot, after which the selection of 2 is clamped to the new
// last index, 1.
TEST(Inventory, TickSuperChainGunRemovesItsSlotWhenTheRoundsRunOut) {
    Inventory inv =
        Holding(Difficulty::Normal, {{Item::Key, 1}, {Item::SuperChainGun, 1}, {Item::Seal, 1}}, 2, 10);
    inv.TickSuperChainGun(4);
    EXPECT_EQ(inv.SuperChainGun, 6);
    EXPECT_EQ(inv.Slots().size(), 3u);
    inv.TickSuperChainGun(9);
    EXPECT_EQ(inv.SuperChainGun, 0);
    EXPECT_EQ(inv.Slots(), (std::vector<Slot>{{Item::Key, 1}, {Item::Seal, 1}}));
    EXPECT_EQ(inv.Selected, 1);

    // Without rounds nothing happens, even with a slot left over.
    Inventory empty = Holding(Difficulty::Normal, {{Item::SuperChainGun, 1}}, 0, 0);
    empty.TickSuperChainGun(1);
    EXPECT_EQ(empty.SuperChainGun, 0);
    EXPECT_EQ(empty.Slots().size(), 1u);
}

// RemoveSlot never shifts the selection to follow its item. It only clamps it into range, or to 0
// once empty, and an index beyond the slots (5 of 2) removes nothing.
TEST(Inventory, RemoveSlotClampsTheSelection) {
    struct Case {
        std::int32_t slots, selected, index, count, after;
    };
    const Case cases[] = {
        {3, 2, 2, 2, 1}, // the selected last slot
        {3, 2, 0, 2, 1}, // an earlier slot: the selection is clamped, not shifted
        {3, 0, 1, 2, 0}, {1, 0, 0, 0, 0}, {2, 1, 5, 2, 1}, // no such slot
    };
    for (const Case& c : cases) {
        Inventory inv =
            Holding(Difficulty::Normal, std::vector<Slot>(c.slots, Slot{Item::Key, 1}), c.selected);
        inv.RemoveSlot(c.index);
        EXPECT_EQ(static_cast<std::int32_t>(inv.Slots().size()), c.count) << c.index;
        EXPECT_EQ(inv.Selected, c.after) << c.index;
    }
}

// Slots and selection are replaced wholesale, but ammunition is copied element by element. A
// longer array gives its first five counts (the -9 is ignored), and a shorter one overwrites only
// its leading counts.
TEST(Inventory, RestoreTakesTheSavedValues) {
    Inventory inv;
    const std::vector<Slot> slots = {{Item::Key, 1}, {Item::Grenade, 4}};
    const std::int32_t longAmmo[] = {1, 2, 3, 4, 5, -9};
    inv.Restore(slots, 1, longAmmo, 4, 77);
    EXPECT_EQ(inv.Slots(), slots);
    EXPECT_EQ(inv.Selected, 1);
    EXPECT_EQ(inv.Ammo(), (Ammo{1, 2, 3, 4, 5}));
    EXPECT_EQ(inv.SelectedAmmo, 4);
    EXPECT_EQ(inv.SuperChainGun, 77);

    const std::int32_t shortAmmo[] = {9, 8};
    inv.Restore({}, 0, shortAmmo, 0, 0); // only the given counts are copied
    EXPECT_EQ(inv.Ammo(), (Ammo{9, 8, 3, 4, 5}));
    EXPECT_TRUE(inv.Slots().empty());
}

// All values are checked before anything is assigned. The limits shown are: at most five slots;
// items None, 10 and -1 refused; counts of at least 1; a selection inside the slots, or 0 when
// there are none; a selected kind from 0 to 5; and no negative ammunition or super rounds.
TEST(Inventory, RestoreRefusesValuesOutOfRangeAndKeepsItsState) {
    struct Case {
        const char* what;
        std::vector<Slot> slots;
        std::int32_t selected;
        Ammo ammo;
        std::int32_t selectedAmmo, superRounds;
    };
    const std::vector<Slot> two = {{Item::Seal, 1}, {Item::Key, 1}};
    const Case cases[] = {
        {"six slots", std::vector<Slot>(6, Slot{Item::Key, 1}), 0, {}, 0, 0},
        {"item 0", {{Item::None, 1}}, 0, {}, 0, 0},
        {"item 10", {{static_cast<Item>(10), 1}}, 0, {}, 0, 0},
        {"item -1", {{static_cast<Item>(-1), 1}}, 0, {}, 0, 0},
        {"count 0", {{Item::Key, 0}}, 0, {}, 0, 0},
        {"count -3", {{Item::Grenade, -3}}, 0, {}, 0, 0},
        {"selected 2 of 2", two, 2, {}, 0, 0},
        {"selected -1", two, -1, {}, 0, 0},
        {"selected 1 of none", {}, 1, {}, 0, 0},
        {"ammunition kind 6", two, 0, {}, 6, 0},
        {"ammunition kind -1", two, 0, {}, -1, 0},
        {"negative ammunition", two, 0, {0, 0, -1, 0, 0}, 0, 0},
        {"negative super rounds", two, 0, {}, 0, -5},
    };
    for (const Case& c : cases) {
        // Every field here is valid and differs from its default, so a partial write by a refused
        // Restore would show in the checks below.
        Inventory inv =
            Holding(Difficulty::Hard, {{Item::Grenade, 3}, {Item::SuperChainGun, 1}, {Item::Key, 1}}, 1, 50,
                    {1, 2, 3, 4, 5}, 3);
        EXPECT_THROW(inv.Restore(c.slots, c.selected, c.ammo, c.selectedAmmo, c.superRounds), FormatError)
            << c.what;
        EXPECT_EQ(inv.Slots(),
                  (std::vector<Slot>{{Item::Grenade, 3}, {Item::SuperChainGun, 1}, {Item::Key, 1}}))
            << c.what;
        EXPECT_EQ(inv.Selected, 1) << c.what;
        EXPECT_EQ(inv.Ammo(), (Ammo{1, 2, 3, 4, 5})) << c.what;
        EXPECT_EQ(inv.SelectedAmmo, 3) << c.what;
        EXPECT_EQ(inv.SuperChainGun, 50) << c.what;
    }
}

TEST(Inventory, RefusedRestoreNamesTheValue) {
    Inventory inv;
    try {
        inv.Restore(std::vector<Slot>{{static_cast<Item>(12), 1}}, 0, Ammo{}, 0, 0);
        FAIL() << "accepted item 12";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("12"), std::string::npos) << e.what();
    }
}

// Additions saturate at INT32_MAX instead of wrapping. The Easy grenade pickup adds 5 to INT32_MAX
// - 1, SW_HOME adds 8 to a full count, and CollectItem adds chain gun rounds to INT32_MAX - 10.
TEST(Inventory, CountsSaturateInsteadOfOverflowing) {
    Inventory inv = Holding(Difficulty::Easy, {{Item::Grenade, INT32_MAX - 1}}, 0, INT32_MAX - 10,
                            {INT32_MAX, 0, 0, 0, 0});
    std::int32_t health = 100;
    inv.Collect("SW_HBOMB", health);
    inv.Collect("SW_HOME", health);
    EXPECT_EQ(inv.Slots()[0].Count, INT32_MAX);
    EXPECT_EQ(inv.AmmoOf(1), INT32_MAX);
    inv.CollectItem(Item::SuperChainGun);
    EXPECT_EQ(inv.SuperChainGun, INT32_MAX);
}

} // namespace
