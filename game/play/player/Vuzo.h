#pragma once
// The player character of a level: his place and motion, the flags that the script runtime,
// the rides and the set pieces set on him, his health and firing, the hooks through which he
// asks the runtime about items, solids, carriers, fans and the sniper rifle, and the events
// through which the level learns that he used an item, set off a bomb or died.
//
// The play screen advances him once per fixed step (Update) and lets the mouse turn him once
// per drawn frame (MouseLook). A step allocates nothing in the usual case: the solids list is
// the runtime's reused buffer, contacts are (arena, triangle) pairs kept in two lists that
// TakeContacts swaps, and the touched objects and held keys are refilled in place.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Signal.h"
#include "engine/platform/InputKeys.h"
#include "formats/Box.h"
#include "game/play/player/CameraRoll.h"
#include "game/play/player/Inventory.h"
#include "game/play/player/Scope.h"
#include "game/world/collision/ArenaSpace.h"
#include "game/world/collision/Solids.h"

namespace Qel::Engine {
class Input;
}
namespace Qel::Formats {
class Arena;
}
namespace Qel::Game::Objects {
class QelObject;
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
    static constexpr int StateCount = 26;
    // The member's name ("Still" .. "HelmetOff"); "" for a value outside the enumeration.
    static std::string_view StateName(State state);

    // How leaving sniper mode sounds.
    enum class SniperExit : std::int32_t { Silent = 0, Sound = 1 };

    // A triangle that one of his moves ran into: the arena and the triangle's index.
    struct Contact {
        const Formats::Arena* Arena = nullptr;
        std::int32_t Triangle = -1;
        bool operator==(const Contact&) const = default;
    };

    // An animation and frame that replaces his state animation on the sprite.
    struct Pose {
        std::string Animation;
        std::int32_t Frame = 0;
        bool operator==(const Pose&) const = default;
    };

    // Where the muzzle flash sits on his sprite in a pose, in sprite pixels.
    struct Offset {
        std::int32_t X = 0;
        std::int32_t Y = 0;
        bool operator==(const Offset&) const = default;
    };

    // The muzzle flash drawn over his sprite.
    struct MuzzleFlash {
        bool Shown = false;
        std::int32_t Frame = 0; // 0..3
        std::int32_t X = 0;     // sprite pixels
        std::int32_t Y = 0;
        bool operator==(const MuzzleFlash&) const = default;
    };

    // The frame count of a state's sprite animation, 0 when it is missing.
    using FrameCounter = std::function<std::int32_t(State)>;
    // A ride's step, which replaces his own.
    using Driver = std::function<void(Engine::Input& input, float dt)>;

    Vuzo(Collision::ArenaSpace& space, Audio::SoundMixer& mixer, FrameCounter frames = {});
    Vuzo(const Vuzo&) = delete;
    Vuzo& operator=(const Vuzo&) = delete;

    // --- Motion ---
    // The feet of the collision box.
    Engine::Vector3 Position;
    // Degrees, 0 along +x, 90 along +y.
    float Yaw = 0;
    float ForwardSpeed = 0;
    float StrafeSpeed = 0;
    float TurnRate = 0; // degrees per second
    float VerticalSpeed = 0;
    // Extra horizontal velocity from script pushes, drained by every walking step.
    Engine::Vector2 Push;
    bool OnGround = false;
    Engine::Vector3 GroundNormal{0, 0, 1};
    // Seconds since leaving the ground.
    float AirTime = 0;
    // The owner of the platform surface found by the last vertical move.
    Objects::QelObject* StandingOn = nullptr;
    // A standable script object that carries him.
    Objects::QelObject* Keeper = nullptr;
    float KeeperOffset = 0;
    // The objects touched in the last move.
    std::vector<Objects::QelObject*> Touched;
    // The triangles his moves ran into since the runtime last took them.
    std::vector<Contact> Contacts;

    // --- State and animation ---
    State CurrentState = State::Still;
    float StateTime = 0;
    float Frame = 0; // 30 frames per second unless a state says otherwise
    // 30 Hz ticks of jump hold left, and whether Jump was let go since the last take-off.
    std::int32_t JumpHold = 0;
    bool JumpReleased = true;
    bool ChuteOpen = false;
    bool ChuteReady = false;
    bool ChuteJustClosed = false;
    bool InUpdraft = false;
    bool InWindZone = false;
    // What the mouse turns: 0 nothing, 1 the walking yaw, 2 the scope.
    std::int32_t LookMode = 0;
    // Which pair of footstep sounds comes next.
    bool LeftFoot = true;
    // Raised by every teleport and snapshot restore.
    std::int32_t Teleports = 0;

    // --- Flags set from outside ---
    bool Frozen = false;
    bool Visible = true;
    // The level is one of the 1996 demo's.
    bool BetaMoves = false;
    std::int32_t God = 0;    // 1 = on
    std::int32_t Noclip = 0; // nonzero = on
    std::int32_t RideKind = 0; // 0 on foot, 1 driving a walker
    Driver RideDriver;
    // Read by the follow camera.
    float CameraPivot = 4.5f;
    float CameraPitch = 0;
    bool NoLookDown = false;
    bool TopView = false;
    float TopViewHeight = 0;
    // Read by the sprite.
    std::optional<Pose> PoseOverride;
    // Written for the walker ride.
    bool WalkerMoving = false;
    bool WalkerFiring = false;

    // --- Health and combat ---
    // The most health the pickups heal to; a loaded save keeps Health within 0 and this.
    static constexpr std::int32_t FullHealth = 100;
    std::int32_t Health = FullHealth;
    float Invulnerable = 0; // seconds
    float KnockDamage = 0;
    float HurtFlash = 0;
    float WhiteFlash = 0;
    bool Firing = false;
    bool FiringSuper = false;
    std::int32_t FiringVoice = 0;
    float MuzzleClock = 0;          // 30 Hz frames
    std::int32_t MuzzleShownAt = -1; // the clock frame of the flash shown last
    MuzzleFlash Muzzle;
    bool SniperMode = false;
    std::int32_t BreathVoice = 0;
    std::int32_t ZoomVoice = 0;
    std::int32_t FanVoice = 0;

    // --- Slides, ledges and special moves ---
    bool Sliding = false;
    Engine::Vector2 SlideVelocity;
    float SlideTopSpeed = 50;
    Engine::Vector3 SlopeNormal{0, 0, 1};
    Engine::Vector2 SlopePush;
    float SlideAirTicks = 0;
    float SlideGrace = 0;
    std::int32_t SlideVoice = 0;
    std::string SlideSound;
    std::int32_t ClimbTicks = 0;

    // --- Owned ---
    Player::Inventory Inventory;
    Player::Scope Scope;
    Player::CameraRoll CameraRoll;
    // The muzzle jitter's generator; tests may seed it.
    Engine::Random Random;
    // The actions seen held in the previous step.
    Engine::EnumSet<Engine::Key> HeldKeys;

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

    // --- Derived ---
    Engine::Vector3 Facing() const;
    Engine::Vector3 Right() const;
    Engine::Vector3 Velocity() const;
    // Knocked down or getting up.
    bool Knocked() const { return CurrentState == State::Knocked || CurrentState == State::GetUp; }
    // One of the demo levels' rolls or helmet moves.
    bool InBetaMove() const;
    // Running backwards with the demo's backing-up animation.
    bool BackingUp() const { return BetaMoves && CurrentState == State::Run && ForwardSpeed < 0; }
    bool CanSnipe() const;

    // --- Steps ---
    // One fixed step: the input's wheel-zoom flag follows sniper mode before and after it.
    void Update(Engine::Input& input, float dt);
    // Once per drawn frame before the steps: the mouse turns him (consuming the look deltas it
    // uses); returns the yaw change applied.
    float MouseLook(Engine::Input& input);

    // Makes the state current with its time and frame at 0, unless it already is and runs.
    void SetState(State state);
    // Both flashes fade by 120 per second.
    void FadeFlashes(float dt);
    // A walking speed driven along the axis (-1, 0, 1), or braked toward 0 without one.
    static float Accelerate(float speed, float axis, bool turbo, float gain, float brake, float dt);
    // Turning by the turn keys and the look x delta (which is not consumed).
    void UpdateTurning(const Engine::Input& input, bool turbo, float dt);
    // held(first) - held(second).
    static float Axis(const Engine::Input& input, Engine::Key first, Engine::Key second);
    // The forward and strafe axes of the walking step.
    float ForwardAxis(const Engine::Input& input) const;
    float StrafeAxis(const Engine::Input& input) const;
    // Whether the key became held since the last look at it: a key held over several steps
    // counts once; HeldKeys follows what is held.
    bool Pressed(const Engine::Input& input, Engine::Key key);
    // The solids around the move from his position to the target.
    std::span<const Collision::Solid> Nearby(Engine::Vector3 target) const;
    // Rebuilds Touched at his position.
    void UpdateTouched();
    // Records the triangle a move ran into.
    void RecordContact(const Collision::ArenaSpace::Result& result);
    // Moves the full box by the delta through the level, recording the contact; returns the
    // displacement made.
    Engine::Vector3 Shove(Engine::Vector3 delta);
    // Hands over the contacts gathered since the last call (the list is emptied and refilled)
    // and starts gathering anew.
    void TakeContacts(std::vector<Contact>& into);
    // The state selection after the moves, with the forward and strafe axes.
    void UpdateState(float forward, float strafe, float dt);
    void Animate(float dt);
    // The run animation's speed factor.
    float RunRate() const;
    void AnimateJump(float dt);
    // The footstep sounds between two whole run frames.
    void Footstep(std::int32_t from, std::int32_t to);
    // The frame count of a state's animation (0 when missing or unknown).
    std::int32_t FrameCount(State state) const;

    // The "vuzo" object of the level snapshot, and its restore (all or nothing: a bad object
    // throws FormatError naming the key and changes nothing).
    nlohmann::ordered_json Snapshot() const;
    void Restore(const nlohmann::ordered_json& snapshot);
    // Every check of Restore, with its errors, changing nothing.
    static void CheckRestore(const nlohmann::ordered_json& snapshot);

    // --- Combat, damage and sniper mode ---
    // Enough damage in a short time knocks him down (in the air only above a near floor);
    // otherwise the damage taken decays by 2 a second.
    void UpdateKnockDamage(float dt);
    // The item keys: selection, and Use, which throws on the ground, uses at once in a jump
    // or fall, or sets off a waiting bomb when the item may not be used now.
    void UpdateItems(const Engine::Input& input);
    // The chain gun follows the Fire key; its loop restarts when the super rounds run out or
    // come back.
    void UpdateFiring(const Engine::Input& input);
    // The muzzle flash flickers at 15 Hz while firing in a pose that shows one.
    void UpdateMuzzle(float dt);
    // True when the sniper step took the step.
    bool UpdateSniper(const Engine::Input& input, bool turbo, float dt);
    // The scope's turning, zoom and ammunition kind.
    void SniperControls(const Engine::Input& input, bool turbo, float dt);
    // The slow side-step of sniper mode, then gravity and the fall.
    void SniperMove(const Engine::Input& input, bool turbo, float dt);
    // True when a combat state took the state selection.
    bool UpdateCombatState(float dt);
    // The death step: he sinks to the floor while the screen fades, then Died is raised once.
    void UpdateDeath(float dt);
    // Damage from the world: nothing while dead, only resets the accumulated damage while
    // invulnerable, knocked, crash-landed or dying; a negative amount does nothing.
    void Hurt(std::int32_t n);
    // Health lost to a hit, a fall or a blast, scaled by the difficulty; nothing in god mode
    // or for a negative amount.
    void Damage(std::int32_t n);
    // A damage scaled by the difficulty (two thirds but at least 1 on Easy, double on Hard),
    // saturated to the int range.
    static std::int32_t Scaled(std::int32_t n, Flow::Difficulty difficulty);
    // The muzzle flash's place in his current pose; none in the poses whose animation carries
    // its own flash.
    std::optional<Offset> MuzzleOffset() const;
    // The sound to play for the pickup, "" when nothing was taken.
    std::string Collect(const std::string& name);
    // Leaves sniper mode silently, stops the chain gun and hides the muzzle flash.
    void StopFiring();
    // Nothing unless CanSnipe.
    void EnterSniper();
    // Nothing outside sniper mode.
    void LeaveSniper(SniperExit exit);

    // --- Vertical motion ---
    // The walking step's vertical part after its horizontal step: the jump, the chute or
    // gravity, a fan's lift, then the fall.
    void UpdateVertical(const Engine::Input& input, Engine::Vector3 step, float dt);
    // In the air: the jump's hold ticks run out, the chute opens or closes, and he falls by
    // the chute's rule or by gravity.
    void UpdateAir(bool jump, float dt);
    // A fan's lift carries him (with the chute open and the fan sound looping); leaving it
    // limits the rise.
    void UpdateUpdraft(float dt);
    // 64 units/s² down, falling at most 250 units/s.
    void ApplyGravity(float dt);
    // Keeps him on a floor that falls away under the step (the capped form limits the sink
    // to 90 units/s), then gravity.
    void GlueDownhill(Engine::Vector3 step, float dt, bool capped);
    // The vertical move, then death 50 units below the level's bottom (unless God is 1).
    void Fall(float dt);
    // Moves the small box by the vertical speed onto a floor, a platform or a carrier.
    void FallMove(float dt);
    // The highest solid surface he reaches in this move (only while not rising).
    std::optional<Collision::Solids::Support> FindPlatform(float dz) const;
    // The carrier's surface, when it is within reach of this move (only while not rising).
    std::optional<Collision::Solids::Support> KeptPlatform(float dz) const;
    // Lifts him out of a floor he sank into by more than 0.5 and at most 2.5.
    void ClimbOut(const Collision::ArenaSpace::Result& hit);
    // Comes to rest on a surface of that normal: a crash landing when falling faster than
    // 100, else a short settling move is undone.
    void Land(Engine::Vector3 start, Engine::Vector3 normal, float dt);
    void HardLanding();
    // Lets the object carry him when it is one that can.
    void KeepOn(Objects::QelObject* object);
    // Lets go of a carrier that no longer carries.
    void CheckKeeper();
    // Follows the carrier.
    void StayOnKeeper();
    void UpdateChuteSound();
    // The crash landing's step.
    void UpdateHardLand(float dt);

    // --- Slides, ledges and special moves ---
    // The ledge climb: how far the feet rise and how far the hands reach ahead of them at each
    // step of the climb, in the climb's own units (ClimbScale world units each).
    static constexpr std::array<float, 16> ClimbRise{0.374f, 0.326f, 0.292f, 0.311f, 0.677f, 1.263f,
                                                     2.754f, 4.172f, 4.903f, 5.343f, 5.711f, 6.001f,
                                                     6.212f, 6.345f, 6.406f, 6.417f};
    static constexpr std::array<float, 16> ClimbReach{0.685f, 0.383f, 0.167f,  0.254f,  0.635f,  1.053f,
                                                      0.847f, 0.514f, 0.17f,   -0.125f, -0.501f, -0.825f,
                                                      -1.066f, -1.221f, -1.293f, -1.305f};
    static constexpr float ClimbScale = 0.3541665f;
    // The hands above the feet.
    static constexpr float HandHeight = 4.6041665f;
    // The slide's speeds: the cap it starts with, and the floor of the cap and of braking.
    static constexpr float SlideCap = 50, SlideFloor = 15;

    // True when free flight took the step.
    bool UpdateNoclip(const Engine::Input& input, float dt);
    // The rolls and helmet moves of the demo levels.
    void UpdateBetaMove(float dt);
    // True when the slide took the step.
    bool UpdateSlide(const Engine::Input& input, float dt);
    // The ledge climb's step.
    void UpdateClimb(float dt);
    // True when a roll started.
    bool StartRoll(const Engine::Input& input);
    void RideWalker(const Engine::Input& input, float forward, float dt);
    // True when a ledge was grabbed (start: the position before the horizontal move).
    bool GrabLedge(Engine::Vector3 start, float forward);
    // The runtime saw his arena change.
    void EnterArena();
    void StartSlide();
    void StopSlide();
    // His move while the snowboard carries him at that velocity.
    void Glide(Engine::Vector3 velocity, float dt);
    void GetOffBoard(float forward, float strafe);
    // The slide's velocity gains the slope's push (per axis).
    void SlideAccel(float dt);
    // The slide's speed along its heading with the forward axis; adjusts SlideTopSpeed.
    float SlideSpeed(float forward, float dt);
    // Turns him along the slide (and by the turn keys and the look) and points the velocity
    // there at that speed.
    void Steer(const Engine::Input& input, float speed, float dt);
    // Moves the full box by the slide's velocity; a blocked move slows the slide.
    void SlideMove(float dt);
    // Whether a move of that size on one axis made less than half of it in its direction.
    static bool Stopped(float step, float made);
    // The slide's state and its looping sound.
    void UpdateSlideState(float forward, float dt);
    // Hangs him from the ledge crossed at that point with that reach; false when the edge or
    // the room above it does not allow it.
    bool HangFrom(const Collision::ArenaSpace::Surface& top, Engine::Vector3 reach);
    // Degrees wrapped into [-180, 180).
    static float Wrap180(float degrees);

private:
    void UpdateStep(Engine::Input& input, float dt);
    // The Hang and HardLand steps.
    void UpdateSpecial(float dt);
    void StopChuteSound();
    void Launch(const std::string& name);
    std::int32_t Loop(const std::string& name);
    void StopVoice(std::int32_t& voice);

    Collision::ArenaSpace* space_;
    Audio::SoundMixer* mixer_;
    FrameCounter frames_;
};

} // namespace Qel::Game::Player
