#pragma once
// The player's usable items as the level runs them: the item he throws or sets off, the bomb
// waiting for its trigger, the walking dummy that enemies aim at, the item animations of the
// sprite archive, the live twisters of the tornado item, which the effects view draws, and
// the blasts: the one area damage of the level, on the objects of the current arena and their
// weak parts, the player character and the arena's triangle groups.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

    // The object type of each item, by its Inventory::Item value (0, none, has no type).
    static constexpr std::array<std::string_view, 10> TypeNames{
        "", "SW_DUMMY", "SW_INTER", "SW_TWIST", "SW_THUMP", "SW_HBOMB", "SW_GATT", "SW_KEY", "SW_SEAL", "SW_SBONE"};
    // The mortar's animation frames at which it thumps, in order.
    static constexpr std::array<std::int32_t, 15> ThumpFrames{28, 54, 64, 71, 77, 82, 87, 92,
                                                              97, 102, 107, 112, 117, 122, 127};
    // Types the mortar does not shake.
    static constexpr std::array<std::string_view, 2> Unshaken{"XE", "XF"};
    // The item animations baked ahead of play.
    static constexpr std::array<std::string_view, 7> PreparedAnimations{
        "SW_DUM_I", "SW_DUM_M", "SW_INTER", "SW_THUMP", "SW_NUKE", "H150_R", "H150_I"};
    // ThrownKind of the bomber's bombs.
    static constexpr std::int32_t BomberBomb = 129;
    // Flags of a thrown item: in flight, and gone off.
    static constexpr std::int32_t FlagThrown = 0x1000;
    static constexpr std::int32_t FlagGoneOff = 0x4000;
    // Flags every thrown item gets: gravity, collisions, not a target, no banking, not solid
    // for the player character, in flight, following doorways.
    static constexpr std::int32_t ThrowFlags = 0x818A6;
    // Objects that count for the items other than the grenade and the bomber's bombs.
    static constexpr std::int32_t FlagItemTarget = 0x1000000;
    // Doors within this distance of a nuke are unlocked.
    static constexpr float NukeReach = 50.0f;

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

    // The steps of a thrown item.
    // Whether the item in flight meets another object that its kind counts.
    bool HitsObject(const Objects::QelObject& item);
    // The item goes off.
    void Activate(Objects::QelObject& item);
    // The key becomes a nuke.
    void StartNuke(Objects::QelObject& item);
    // Each tick of an item that has gone off, by its kind.
    void UpdateActive(Objects::QelObject& item);
    void UpdateBomb(Objects::QelObject& item);
    void UpdateTornado(Objects::QelObject& item);
    void UpdateMortar(Objects::QelObject& item);
    void UpdateNuke(Objects::QelObject& item);
    void UpdateSeal(Objects::QelObject& item);
    // A new twister at the item's position in its arena, its spiral starting at the angle.
    Twister& AddTwister(const Objects::QelObject& item, float angle);

    // health - damage, or all of the health when the one-hit rule holds, saturating.
    static std::int32_t Reduced(std::int32_t health, std::int32_t damage, bool oneHit);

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
    // The twisters of the tick being run (the list itself changes under the walk).
    std::vector<Twister*> twisterWalk_;
};

} // namespace Qel::Game::Scripts
