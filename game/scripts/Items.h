#pragma once
// The player's usable items as the level runs them: the item he throws or sets off, the bomb
// waiting for its trigger, the walking dummy that enemies aim at, the item animations of the
// sprite archive, and the live twisters of the tornado item, which the effects view draws.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/play/player/Inventory.h"
#include "game/scripts/Twister.h"

namespace Qel::Formats {
class Bni;
class ModelAnimation;
} // namespace Qel::Formats
namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class Items {
public:
    using AnimationRef = std::shared_ptr<const Formats::ModelAnimation>;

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
    // Once a tick for a thrown item (ThrownKind above 0), after its move.
    void UpdateThrown(Objects::QelObject& item);

    // The model animation of that name in the sprite archive, or none. Every answer is kept,
    // none included; an entry that does not parse as an animation is reported once on the
    // error stream and counts as none.
    AnimationRef GetAnimation(const std::string& name);
    // The item animations that exist, to bake ahead of play.
    std::vector<AnimationRef> Animations();

    // The interesting bomb that waits or counts down, or none.
    Objects::QelObject* Bomb = nullptr;
    // The walking dummy, or none.
    Objects::QelObject* Decoy = nullptr;
    // The live twisters, in the order they were made.
    std::vector<std::unique_ptr<Twister>> Twisters;

private:
    ScriptRuntime* runtime_ = nullptr;
    Formats::Bni* sprites_ = nullptr;
    std::unordered_map<std::string, AnimationRef> animations_;
};

} // namespace Qel::Game::Scripts
