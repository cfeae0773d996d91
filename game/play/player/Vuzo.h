#pragma once
// The player character of a level: his place and motion, the flags that the script runtime,
// the rides and the set pieces set on him, his health and firing, the hooks through which he
// asks the runtime about items, solids, carriers, fans and the sniper rifle, and the events
// through which the level learns that he used an item, set off a bomb or died.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Signal.h"
#include "formats/Box.h"
#include "game/play/player/Inventory.h"
#include "game/play/player/Scope.h"
#include "game/world/collision/Solids.h"

namespace Qel::Game::Objects {
class QelObject;
}
namespace Qel::Game::Collision {
class ArenaSpace;
}
namespace Qel::Game::Audio {
class SoundMixer;
}

namespace Qel::Game::Player {

class Vuzo {
public:
    // His 26 states, which also index the sprite's animation table.
    enum class State : std::int32_t {
        Still = 0, Idle = 1, Run = 2, Side = 3, Turn = 4, Jump = 5, RunJump = 6, Fall = 7, Chute = 8, Land = 9,
        Shot = 10, RunFire = 11, Throw = 12, Knocked = 13, GetUp = 14, Dead = 15, Slip = 16, Slide = 17,
        SlideFast = 18, SlideBrake = 19, Hang = 20, HardLand = 21, RollLeft = 22, RollRight = 23, HelmetOn = 24,
        HelmetOff = 25,
    };

    // A triangle that one of his moves ran into: the arena and the triangle's index.
    struct Contact {
        std::string Arena;
        std::int32_t Triangle = -1;
        bool operator==(const Contact&) const = default;
    };

    // The frame count of a state's sprite animation, 0 when it is missing.
    using FrameCounter = std::function<std::int32_t(State)>;

    Vuzo(Collision::ArenaSpace& space, Audio::SoundMixer& mixer, FrameCounter frames = {});
    Vuzo(const Vuzo&) = delete;
    Vuzo& operator=(const Vuzo&) = delete;

    // Motion.
    Engine::Vector3 Position;
    float Yaw = 0;
    float ForwardSpeed = 0;
    float StrafeSpeed = 0;
    float TurnRate = 0;
    float VerticalSpeed = 0;
    Engine::Vector2 Push;
    bool OnGround = false;
    Engine::Vector3 GroundNormal{0, 0, 1};
    float AirTime = 0;
    // The owner of the platform surface found by the last vertical move.
    Objects::QelObject* StandingOn = nullptr;
    // A standable script object that carries him.
    Objects::QelObject* Keeper = nullptr;
    float KeeperOffset = 0;
    // The triangles his moves ran into since the runtime last took them.
    std::vector<Contact> Contacts;

    // State.
    State CurrentState = State::Still;
    float StateTime = 0;
    float Frame = 0;
    bool ChuteOpen = false;
    // Raised by every teleport and snapshot restore.
    std::int32_t Teleports = 0;

    // Flags set from outside.
    bool Frozen = false;
    bool Visible = true;
    bool BetaMoves = false;
    std::int32_t God = 0;
    std::int32_t Noclip = 0;
    std::int32_t RideKind = 0;

    // Health and combat.
    std::int32_t Health = 100;
    float Invulnerable = 0; // seconds
    float KnockDamage = 0;
    float WhiteFlash = 0;
    bool Firing = false;
    bool SniperMode = false;

    // Owned: what he carries and the sniper scope.
    Player::Inventory Inventory;
    Player::Scope Scope;

    // Hooks handed in by the script runtime; an empty one means: always usable, no solids,
    // no carrier, the shot may be fired, no lift.
    std::function<bool(Player::Inventory::Item item)> CanUse;
    std::function<std::span<const Collision::Solid>(const Formats::Box& box)> SolidsWithin;
    std::function<std::optional<Engine::Vector3>(const Objects::QelObject& keeper)> KeeperAt;
    std::function<bool(std::int32_t ammunition)> FireSniper;
    std::function<std::optional<float>(float verticalSpeed, float dt)> FanLift;

    Engine::Signal<> ItemUsed;
    Engine::Signal<> BombTriggered;
    Engine::Signal<> Died;

    // Knocked down or getting up.
    bool Knocked() const { return CurrentState == State::Knocked || CurrentState == State::GetUp; }
    void Hurt(std::int32_t n);
    void StopFiring();

    // He walked into another arena through a doorway.
    void EnterArena();
    // Hands over the contacts gathered since the last call (the list is emptied and refilled)
    // and starts gathering anew.
    void TakeContacts(std::vector<Contact>& into);

private:
    Collision::ArenaSpace* space_;
    Audio::SoundMixer* mixer_;
    FrameCounter frames_;
};

} // namespace Qel::Game::Player
