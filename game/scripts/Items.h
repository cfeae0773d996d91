#pragma once
// The player's usable items as the level runs them: the item he throws or sets off, the bomb
// waiting for its trigger, the walking dummy that enemies aim at, and the live twisters of
// the tornado item, which the effects view draws.
#include <memory>
#include <vector>

#include "game/play/player/Inventory.h"
#include "game/scripts/Twister.h"

namespace Qel::Formats {
class Bni;
}
namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class Items {
public:
    Items() = default;
    Items(ScriptRuntime& runtime, Formats::Bni& sprites) : runtime_(&runtime), sprites_(&sprites) {}

    // Handler of the player character's ItemUsed: uses the selected item.
    void UseItem();
    // Whether the player character may use the item now; when not, he sets off the bomb
    // instead.
    bool CanUse(Player::Inventory::Item item) const;
    // Handler of his BombTriggered: sets off the waiting bomb.
    void TriggerBomb();
    // Once a tick: moves the twisters.
    void UpdateTwisters();

    // The interesting bomb that waits or counts down, or none.
    Objects::QelObject* Bomb = nullptr;
    // The walking dummy, or none.
    Objects::QelObject* Decoy = nullptr;
    // The live twisters, in the order they were made.
    std::vector<std::unique_ptr<Twister>> Twisters;

private:
    ScriptRuntime* runtime_ = nullptr;
    Formats::Bni* sprites_ = nullptr;
};

} // namespace Qel::Game::Scripts
