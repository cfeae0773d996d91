#pragma once
// The player's usable items as the level runs them: the item he throws or sets off, the bomb
// waiting for its trigger, the walking dummy that enemies aim at, the item animations of the
// sprite archive, the live twisters of the tornado item, which the effects view draws, and
// the blasts: the one area damage of the level, on the objects of the current arena and their
// weak parts, the player character and the arena's triangle groups.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "formats/Box.h"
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

    // Blasts.
    // Whose blast it is: the player's counts its kills, follows the one-hit switch and hits
    // triangle groups with the weapon mask 3; any other does none of that (mask 4).
    enum class Kills : std::int32_t { Player = 0, None = 1 };
    // What a blast hurts (bits of its targets).
    static constexpr std::int32_t BlastsVuzo = 1;
    static constexpr std::int32_t BlastsObjects = 2;
    static constexpr std::int32_t BlastsGroups = 4;
    // The most a blast takes from the player character.
    static constexpr std::int32_t VuzoBlastLimit = 15;
    // The best hit of a blast on an object's weak parts: its damage, distance and box centre,
    // and the last part it destroyed (1-based; 0 for none).
    struct WeakPartsHit {
        std::int32_t Damage = 0;
        float Distance = 0;
        Engine::Vector3 Point;
        std::int32_t Part = 0;
    };

    // An explosion at the point: damage at distance 0 falling to nothing at the radius, walls
    // shielding; hit type goes to every object hit and to the group hits. The source, when
    // given, always takes the full damage.
    void Blast(Engine::Vector3 point, std::int32_t damage, float radius, std::int32_t targets, std::int32_t hitType,
               Objects::QelObject* source, Kills kills);
    // The damage of a blast on a box and the distance it fell off over; (0, 0) beyond the
    // radius or behind a wall.
    std::pair<std::int32_t, float> BlastDamage(const Formats::Box& box, Engine::Vector3 point, std::int32_t damage,
                                               float radius);
    // The objects of the current arena, whole and by their weak parts.
    void BlastObjects(Engine::Vector3 point, std::int32_t damage, float radius, std::int32_t hitType,
                      Objects::QelObject* source, Kills kills);
    // Damages each visible weak part of the object that the blast reaches.
    WeakPartsHit BlastWeakParts(Objects::QelObject& obj, Engine::Vector3 point, std::int32_t damage, float radius,
                                Kills kills);
    // The player character, within half the radius.
    void BlastVuzo(Engine::Vector3 point, std::int32_t damage, float radius);
    // Each hittable triangle group of the current arena, once, at its first centre in reach.
    void BlastGroups(Engine::Vector3 point, std::int32_t damage, float radius, std::int32_t hitType, Kills kills);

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
