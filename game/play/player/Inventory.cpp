/*
 * Keeps the player's slot items, special ammunition counts and super chain gun rounds, and applies
 * pickups named by their sprite. Collect sorts a name into an instant pickup, which is found in
 * Instants and applied at once by UseInstant, or a slot item, which is found in ItemNames and
 * stored by CollectItem through Add. PickedUp is raised for each take except the two silent
 * instants. UseAmmo, Consume and TickSuperChainGun draw the stock down, and RemoveSlot keeps
 * Selected inside the shrunken slot list. Restore runs Check on saved values before it assigns any
 * of them, so a refused save changes nothing.
 */
#include "game/play/player/Inventory.h"

#include "engine/core/Errors.h"
#include "engine/core/Numbers.h"

#include <algorithm>
#include <string_view>

namespace Qel::Game::Player {

namespace {

// An instant pickup: its sprite name and the sound Collect returns for it. The entry's index in
// Instants selects its effect in UseInstant.
struct Instant {
    std::string_view Name;
    std::string_view Sound;
};

// Indexes 0..4 are the ammunition kinds 1..5.
constexpr Instant Instants[] = {
    {"SW_HOME", "COLLECT"}, {"SW_SGREN", "COLLECT"}, {"SW_HGREN", "COLLECT"}, {"SW_LGREN", "COLLECT"},
    {"SW_BONES", "BONES"},  {"SW_H25", "APPLE"},     {"SW_H50", "APPLE"},     {"SW_H100", "APPLE"},
    {"SW_H150", "APPLE"},   {"SW_H01", "APPLE"},     {"SW_ZUB", "COLLECT"},   {"BONEFLC", "BONES"},
};
// Base rounds per ammunition pickup, indexed like Instants 0..4. UseInstant halves them at
// difficulty index 2 with integer division: 8 becomes 4, 3 becomes 1, and 1 stays 1.
constexpr int AmmoAmounts[] = {8, 3, 3, 8, 1};
constexpr int SilentIndexes[] = {9, 11}; // "SW_H01" and "BONEFLC" raise no PickedUp

// Slot items by value; index 0 (None) has no pickup.
constexpr std::string_view ItemNames[] = {
    "",         "SW_DUMMY", "SW_INTER", "SW_TWIST", "SW_THUMP",
    "SW_HBOMB", "SW_GATT",  "SW_KEY",   "SW_SEAL",  "SW_SBONE",
};

// Grenades per grenade pickup and super chain gun rounds per pickup, indexed by DifficultyIndex 0,
// 1 and 2.
constexpr std::int32_t GrenadesBy[] = {5, 3, 1};
constexpr std::int32_t SuperRoundsBy[] = {400, 200, 100};

// Linear search by name; returns -1 when the name is not an instant pickup.
int InstantIndex(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(Instants)); ++i)
        if (Instants[i].Name == name) return i;
    return -1;
}

// The search starts at 1 so the empty name at index 0 never matches. The found index is cast
// straight to Item, so ItemNames must follow the enum's order.
Inventory::Item ItemNamed(std::string_view name) {
    for (int i = 1; i < static_cast<int>(std::size(ItemNames)); ++i)
        if (ItemNames[i] == name) return static_cast<Inventory::Item>(i);
    return Inventory::Item::None;
}

// A difficulty outside the three plays as the nearest one.
int DifficultyIndex(Flow::Difficulty d) {
    return static_cast<int>(Flow::DifficultyOf(d));
}

// The sum is taken in 64 bits, so two large counts cannot overflow before ClampToInt brings the
// result back.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    return Engine::ClampToInt(static_cast<std::int64_t>(a) + b);
}

// Health raised by the amount while below 100, never past 100.
void HealBelowHundred(std::int32_t& health, std::int32_t amount) {
    // Health 95 with 10 becomes 100. Health 120 stays 120, so these pickups never lower a player
    // healed past 100.
    if (health < 100) health = std::min(100, health + amount);
}

} // namespace

std::int32_t Inventory::AmmoOf(std::int32_t kind) const {
    // Kinds outside 1..5, including 0 for normal rounds, read as 0 rather than indexing outside
    // ammo_.
    if (kind < 1 || kind > AmmoKinds) return 0;
    return ammo_[kind - 1];
}

Inventory::Item Inventory::SelectedItem() const {
    // A Selected outside the slot list reads as no item instead of indexing past the vector.
    if (Selected < 0 || Selected >= static_cast<std::int32_t>(slots_.size())) return Item::None;
    return slots_[Selected].Item;
}

bool Inventory::IsPickup(const std::string& name) {
    return InstantIndex(name) >= 0 || ItemNamed(name) != Item::None;
}

std::string Inventory::Collect(const std::string& name, std::int32_t& health) {
    // Instants are tried first; if nothing matches, the slot item table is tried next.
    if (const int index = InstantIndex(name); index >= 0) {
        // PickedUp is raised before the effect is applied, for every instant except the two silent
        // indexes.
        if (std::find(std::begin(SilentIndexes), std::end(SilentIndexes), index) == std::end(SilentIndexes))
            PickedUp(name);
        UseInstant(index, health);
        return std::string(Instants[index].Sound);
    }
    if (const Item item = ItemNamed(name); item != Item::None) {
        std::string sound = CollectItem(item);
        // A slot item is reported only when it was stored. With a full inventory the result is ""
        // and no signal is raised.
        if (!sound.empty()) PickedUp(name);
        return sound;
    }
    return {};
}

std::string Inventory::CollectItem(Item item) {
    // Only grenades and the super chain gun stack into an existing slot. Any other item, even a
    // second key, takes a new slot.
    if (item == Item::Grenade || item == Item::SuperChainGun) {
        const auto found =
            std::find_if(slots_.begin(), slots_.end(), [item](const Slot& s) { return s.Item == item; });
        if (found != slots_.end()) {
            *found = Add(*found, item);
            // More grenades select their slot. More super chain gun rounds leave the selection
            // where it was.
            if (item != Item::SuperChainGun) Selected = static_cast<std::int32_t>(found - slots_.begin());
            return "COLLECT";
        }
    }
    // With five slots taken, the item is refused before Selected is touched.
    if (slots_.size() >= MaxSlots) return {};
    // The new slot becomes selected, except a super chain gun joining slots already held. For
    // example, with two slots held, a new key makes Selected 2.
    if (item != Item::SuperChainGun || slots_.empty()) Selected = static_cast<std::int32_t>(slots_.size());
    slots_.push_back(Add({item, 0}, item));
    return item == Item::InterestingBomb ? "WMIB" : "COLLECT";
}

Inventory::Slot Inventory::Add(Slot slot, Item item) {
    // Example at difficulty index 1: a new grenade slot gets count 3 and a second pickup makes it
    // 6. A super chain gun pickup adds 200 to SuperChainGun while its slot keeps count 1.
    const int d = DifficultyIndex(Difficulty);
    if (item == Item::Grenade) {
        slot.Count = SaturatingAdd(slot.Count, GrenadesBy[d]);
    } else if (item == Item::SuperChainGun) {
        SuperChainGun = SaturatingAdd(SuperChainGun, SuperRoundsBy[d]);
        slot.Count = 1;
    } else {
        slot.Count = 1;
    }
    return slot;
}

void Inventory::UseInstant(int index, std::int32_t& health) {
    if (index >= 0 && index < AmmoKinds) {
        std::int32_t amount = AmmoAmounts[index];
        if (DifficultyIndex(Difficulty) == 2 && amount > 1) amount /= 2;
        ammo_[index] = SaturatingAdd(ammo_[index], amount);
        // Taking ammunition also makes its kind the selected one.
        SelectedAmmo = index + 1;
        return;
    }
    switch (index) {
    case 5:
        HealBelowHundred(health, 10);
        break;
    case 6:
        HealBelowHundred(health, 50);
        break;
    case 7:
        // Raises health to at least 100 without cutting a higher value; case 8 does the same up to
        // 150.
        health = std::max(health, 100);
        break;
    case 8:
        health = std::max(health, 150);
        break;
    case 9:
        HealBelowHundred(health, 1);
        break;
    default:
        break; // "SW_ZUB" and "BONEFLC" change nothing
    }
}

void Inventory::SelectNext(std::int32_t delta) {
    // The index wraps in both directions. With 3 slots and Selected 0, delta -1 gives 2 and delta
    // 4 gives 1.
    const auto n = static_cast<std::int64_t>(slots_.size());
    if (n == 0) return;
    Selected = static_cast<std::int32_t>(
        Engine::PositiveMod<std::int64_t>(static_cast<std::int64_t>(Selected) + delta, n));
}

void Inventory::UseAmmo(std::int32_t kind) {
    if (kind < 1 || kind > AmmoKinds) return;
    // The count stops at 0 instead of going negative.
    ammo_[kind - 1] = std::max(0, ammo_[kind - 1] - 1);
}

std::int32_t Inventory::NextAmmo(std::int32_t delta) const {
    std::int64_t kind = SelectedAmmo;
    // At most six tries, one full lap of 0..5, so the loop ends even when no special kind is in
    // stock. Example: SelectedAmmo 2, delta 1, kinds 3..5 empty gives 3, 4, 5, then 0, where it
    // stops.
    for (int step = 0; step < 6; ++step) {
        kind = Engine::PositiveMod<std::int64_t>(kind + delta, 6);
        if (kind == 0 || ammo_[kind - 1] >= 1) break;
    }
    return static_cast<std::int32_t>(kind);
}

void Inventory::Consume() {
    if (Selected < 0 || Selected >= static_cast<std::int32_t>(slots_.size())) return;
    Slot& slot = slots_[Selected];
    // A count of 1 or less removes the slot, and RemoveSlot then clamps Selected.
    if (slot.Count <= 1)
        RemoveSlot(Selected);
    else
        slot.Count -= 1;
}

void Inventory::TickSuperChainGun(std::int32_t rounds) {
    // Without rounds it does nothing, so the slot is removed only on the tick that empties the
    // gun.
    if (SuperChainGun < 1) return;
    // Example: 5 rounds ticked by 8 gives -3, which becomes 0 and removes the super chain gun
    // slot.
    SuperChainGun = Engine::ClampToInt(static_cast<std::int64_t>(SuperChainGun) - rounds);
    if (SuperChainGun > 0) return;
    SuperChainGun = 0;
    const auto found = std::find_if(slots_.begin(), slots_.end(),
                                    [](const Slot& s) { return s.Item == Item::SuperChainGun; });
    if (found != slots_.end()) RemoveSlot(static_cast<std::int32_t>(found - slots_.begin()));
}

void Inventory::RemoveSlot(std::int32_t index) {
    if (index >= 0 && index < static_cast<std::int32_t>(slots_.size())) slots_.erase(slots_.begin() + index);
    // Selected is clamped to the last slot, or to 0 when none are left. Removing slot 2 of three
    // while Selected is 2 leaves Selected at 1.
    Selected = std::clamp(Selected, 0, std::max(0, static_cast<std::int32_t>(slots_.size()) - 1));
}

void Inventory::Check(std::span<const Slot> slots, std::int32_t selected, std::span<const std::int32_t> ammo,
                      std::int32_t selectedAmmo, std::int32_t superChainGun) {
    // Each refusal throws FormatError naming the field and the value it had.
    auto refuse = [](const std::string& what, std::int64_t value) {
        throw Engine::FormatError("Inventory: " + what + " " + Engine::FormatInt(value) + " is out of range");
    };
    if (slots.size() > MaxSlots) refuse("number of slots", static_cast<std::int64_t>(slots.size()));
    for (const Slot& s : slots) {
        const auto item = static_cast<std::int64_t>(s.Item);
        // Items must be 1..9; None or any value past SuperBone is refused.
        if (item < 1 || item > 9) refuse("slot item", item);
        if (s.Count < 1) refuse("slot count", s.Count);
    }
    // An empty slot list allows only Selected 0.
    if (selected < 0 || selected > std::max<std::int64_t>(0, static_cast<std::int64_t>(slots.size()) - 1))
        refuse("selected slot", selected);
    if (selectedAmmo < 0 || selectedAmmo > AmmoKinds) refuse("selected ammunition kind", selectedAmmo);
    // Only the first five counts are checked, the same ones Restore copies.
    for (std::size_t i = 0; i < std::min<std::size_t>(AmmoKinds, ammo.size()); ++i)
        if (ammo[i] < 0) refuse("ammunition count", ammo[i]);
    if (superChainGun < 0) refuse("super chain gun rounds", superChainGun);
}

void Inventory::Restore(std::span<const Slot> slots, std::int32_t selected, std::span<const std::int32_t> ammo,
                        std::int32_t selectedAmmo, std::int32_t superChainGun) {
    // Check throws before any member changes.
    Check(slots, selected, ammo, selectedAmmo, superChainGun);
    // A shorter ammo span fills only the first kinds; the later counts keep their current values.
    const std::size_t copied = std::min<std::size_t>(AmmoKinds, ammo.size());
    slots_.assign(slots.begin(), slots.end());
    Selected = selected;
    std::copy_n(ammo.begin(), copied, ammo_.begin());
    SelectedAmmo = selectedAmmo;
    SuperChainGun = superChainGun;
}

} // namespace Qel::Game::Player
