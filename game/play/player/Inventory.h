#pragma once
// What the player carries in a level: up to five item slots with a selection, the counts of
// the five special sniper ammunition kinds with the selected kind, and the super chain gun's
// rounds. Collecting a pickup by its sprite name applies it and names the sound to play.
#include "engine/core/Signal.h"
#include "game/flow/Difficulty.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Qel::Game::Player {

class Inventory {
public:
    enum class Item {
        None = 0,
        Dummy = 1,
        InterestingBomb = 2,
        Tornado = 3,
        Mortar = 4,
        Grenade = 5,
        SuperChainGun = 6,
        Key = 7,
        Seal = 8,
        SuperBone = 9,
    };

    struct Slot {
        Inventory::Item Item = Inventory::Item::None;
        std::int32_t Count = 0;
        bool operator==(const Slot&) const = default;
    };

    static constexpr std::size_t MaxSlots = 5;
    static constexpr int AmmoKinds = 5;

    // The selected slot's index (0 when there are no slots).
    std::int32_t Selected = 0;
    // The ammunition kind the scope fires: 0 normal rounds (unlimited), 1..5 the special kinds.
    std::int32_t SelectedAmmo = 0;
    std::int32_t SuperChainGun = 0;
    Flow::Difficulty Difficulty = Flow::Difficulty::Normal;

    // Raised with the name of a pickup that was taken.
    Engine::Signal<const std::string&> PickedUp;

    const std::vector<Slot>& Slots() const { return slots_; }
    // Counts of the ammunition kinds 1..5 at indexes 0..4.
    const std::array<std::int32_t, AmmoKinds>& Ammo() const { return ammo_; }
    // The count of one ammunition kind; 0 for kinds outside 1..5.
    std::int32_t AmmoOf(std::int32_t kind) const;
    // The selected slot's item, None without slots.
    Item SelectedItem() const;

    // Whether the name is an instant pickup or a slot item.
    static bool IsPickup(const std::string& name);

    // Takes the named pickup: instant ones change the health or the ammunition, slot items go
    // to a slot. Returns the sound to play, "" when nothing was taken.
    std::string Collect(const std::string& name, std::int32_t& health);
    // Puts an item into a slot; "" when all five slots are taken by other items.
    std::string CollectItem(Item item);
    // The slot after one more of the item: grenades add the difficulty's amount, the super
    // chain gun adds its rounds and keeps a count of 1, anything else has a count of 1.
    Slot Add(Slot slot, Item item);
    // The effect of the instant pickup at the index (0 "SW_HOME" .. 11 "BONEFLC").
    void UseInstant(int index, std::int32_t& health);

    void SelectNext(std::int32_t delta);
    void UseAmmo(std::int32_t kind);
    // The kind reached from SelectedAmmo by steps of delta through 0..5, stopping at normal
    // rounds or at a kind in stock; SelectedAmmo itself is not changed.
    std::int32_t NextAmmo(std::int32_t delta) const;
    // Uses one of the selected slot; a slot whose count runs out is removed.
    void Consume();
    void TickSuperChainGun(std::int32_t rounds);
    void RemoveSlot(std::int32_t index);

    // Takes the values of a saved inventory. They are checked first: a value out of range
    // throws FormatError naming it and leaves the inventory as it was.
    void Restore(std::span<const Slot> slots, std::int32_t selected, std::span<const std::int32_t> ammo,
                 std::int32_t selectedAmmo, std::int32_t superChainGun);
    // The checks of Restore alone.
    static void Check(std::span<const Slot> slots, std::int32_t selected, std::span<const std::int32_t> ammo,
                      std::int32_t selectedAmmo, std::int32_t superChainGun);

private:
    std::vector<Slot> slots_;
    std::array<std::int32_t, AmmoKinds> ammo_{};
};

} // namespace Qel::Game::Player
