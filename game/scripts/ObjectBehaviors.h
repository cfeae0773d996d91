#pragma once
// The built-in behaviours of script objects: doors that open as the player comes near and
// shut behind him, and the doors pulled between two arenas.
namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class ObjectBehaviors {
public:
    explicit ObjectBehaviors(ScriptRuntime& runtime) : runtime_(&runtime) {}

    // Once a tick for an object with FlagDoor, before its script.
    void UpdateDoor(Objects::QelObject& door);
    // Shuts the door at once.
    void Shut(Objects::QelObject& door);
    // Moves the door to the arena on its other side: its Arena and Connects swap and it
    // turns by 180 degrees.
    void MoveDoor(Objects::QelObject& door);
    // Sets up a connector door when it is spawned.
    void SetupDoor(Objects::QelObject& door);
    // Once a tick after its move: a pickup (FlagPickup), and a cow (FlagCow).
    void UpdatePickup(Objects::QelObject& pickup);
    void UpdateCow(Objects::QelObject& cow);

private:
    ScriptRuntime* runtime_;
};

} // namespace Qel::Game::Scripts
