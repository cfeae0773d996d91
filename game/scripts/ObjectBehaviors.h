#pragma once
// The built-in behaviours of script objects: doors that open as the player comes near and
// shut behind him, and the doors pulled between two arenas; pickups that fall under a
// parachute, spin and (the running health pickup) run away; and the cows dropped on a
// target.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class ObjectBehaviors {
public:
    // Bits of DoorState. The low four are the state; scripts set the upper ones.
    static constexpr std::int32_t DoorOpen = 0x1;
    static constexpr std::int32_t DoorOpening = 0x2;
    static constexpr std::int32_t DoorClosing = 0x4;
    static constexpr std::int32_t DoorClosed = 0x8;
    static constexpr std::int32_t DoorNotSolidOpen = 0x10;
    static constexpr std::int32_t DoorNeverCloses = 0x20;
    static constexpr std::int32_t DoorLocked = 0x40;
    static constexpr std::int32_t DoorNuked = 0x80;
    static constexpr std::int32_t DoorLockHidden = 0x100;
    static constexpr std::int32_t DoorStates = 0xF;
    // The upper bits that finishing the opening keeps.
    static constexpr std::int32_t DoorKeptWhenOpen = DoorNotSolidOpen | DoorNeverCloses | DoorLocked;

    // Pickups that do not spin.
    static constexpr std::array<std::string_view, 3> StaticPickups{"SW_H150", "SW_SEAL", "SW_SBONE"};
    // The running health pickup, its animations and its sound.
    static constexpr std::string_view Runner = "SW_H150";
    static constexpr std::string_view RunAnimation = "H150_R";
    static constexpr std::string_view IdleAnimation = "H150_I";
    static constexpr std::string_view RunnerSound = "RUNNER";
    static constexpr std::string_view Parachute = "SW_CHUTE";
    // The move command that keeps the parachute over its pickup.
    static constexpr std::int32_t FollowCommand = 74;

    explicit ObjectBehaviors(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // Once a tick for an object with FlagDoor, before its script.
    void UpdateDoor(Objects::QelObject& door);
    // Shuts the door at once: its closing animation run through, no sound. A closed door
    // and one that never closes are left alone.
    void Shut(Objects::QelObject& door);
    // Moves the door to the arena on its other side: its Arena and Connects swap and it
    // turns by 180 degrees.
    void MoveDoor(Objects::QelObject& door);
    // Sets up a connector door when it is spawned: closed, its "LOCK" and "HC" parts noted.
    void SetupDoor(Objects::QelObject& door);
    // Shows the arena behind the door: its Connects or else its Arena, when that is neither
    // the current arena nor the second one already shown.
    void ShowBehind(const Objects::QelObject& door);
    // Once a tick after its move: a pickup (FlagPickup), and a cow (FlagCow).
    void UpdatePickup(Objects::QelObject& pickup);
    void Fall(Objects::QelObject& pickup);
    void UpdateRunner(Objects::QelObject& pickup);
    void UpdateCow(Objects::QelObject& cow);
    // The cow crushes the objects and the player character its box meets; after the first
    // hit it hits nothing more.
    void CowHits(Objects::QelObject& cow);
    // Plays the sound on the object; "" and "NONE" play nothing.
    void Play(Objects::QelObject& obj, const std::string& sound);

private:
    ScriptRuntime* runtime_;
};

} // namespace Qel::Game::Scripts
