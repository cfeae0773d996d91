#pragma once
// The runtime of one loaded level. It owns the level's script objects, the script state of
// each arena, the global variables and flags, the timers and one object of every service the
// scripts drive, and runs them on a fixed tick of 1/30 s: Update takes the elapsed game time
// and runs the ticks that are due; each tick runs the timers and services in a fixed order,
// then every object of the current and of the second arena once, then the two arenas'
// controllers.
//
// Script objects live in the runtime's own storage for the whole level and are never freed
// or reused before it ends, so plain pointers to them stay valid; Objects lists them in run
// order (the newest first). Every walk over Objects whose body may spawn or remove objects
// goes over a pooled copy.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/FieldTable.h"
#include "engine/core/FrontList.h"
#include "engine/core/ListCopy.h"
#include "engine/core/Math.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Random.h"
#include "engine/core/Signal.h"
#include "formats/Box.h"
#include "formats/Dti.h"
#include "formats/scripts/ScriptDecoder.h"
#include "game/scripts/AirStrike.h"
#include "game/scripts/AnimatedTextures.h"
#include "game/scripts/Debris.h"
#include "game/scripts/Effects.h"
#include "game/scripts/EndLevel.h"
#include "game/scripts/Fans.h"
#include "game/scripts/GameStats.h"
#include "game/scripts/Items.h"
#include "game/scripts/ObjectBehaviors.h"
#include "game/scripts/ObjectMotion.h"
#include "game/scripts/RayHit.h"
#include "game/scripts/Rides.h"
#include "game/scripts/ScriptVm.h"
#include "game/scripts/Snapshot.h"
#include "game/scripts/SniperRounds.h"
#include "game/scripts/StrikeScene.h"
#include "game/world/audio/SoundMixer.h"
#include "game/world/collision/Bsp.h"
#include "game/world/collision/Solids.h"
#include "game/play/player/Vuzo.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Formats {
class Bni;
class Cmi;
class Model;
class Texture;
} // namespace Qel::Formats
namespace Qel::Game::Collision {
class ArenaSpace;
}
namespace Qel::Game::Level {
class LevelData;
class TriangleGroups;
} // namespace Qel::Game::Level
namespace Qel::Game::Hud {
class Messages;
}

namespace Qel::Game::Scripts {

using QelObject = Objects::QelObject;

class ScriptRuntime {
public:
    // The argument of LevelEnded.
    enum class GameOver : std::int32_t { No = 0, Yes = 1 };
    // How Spawn makes an object.
    enum class Spawning : std::int32_t { Plain = 0, Pickup = 1 };

    // What a ray or a swept box hit (RayHit.h).
    using RayHit = Scripts::RayHit;
    // WindZone: 0 stops the wind's slide, any other value blows.
    enum class Wind : std::int32_t { Off = 0, On = 1 };

    // The script state of one arena. Its controller and its group-hit script object are its
    // own; it lives behind a pointer of its own, so that neither ever moves. The fields marked
    // R are set once by the constructor: a snapshot fills the arrays in place and leaves the
    // rest alone.
#define QEL_ARENA_STATE_FIELDS(X, R)                        \
    R(std::string, Name, {})                                \
    R(QelObject, Controller, {})                            \
    R(QelObject, HitScripts, {})                            \
    R(QelObject::Floats4, Variables, {})                    \
    X(std::int32_t, Flags, 0)                               \
    X(bool, Started, false)                                 \
    R(Groups16, GroupHitFlags, {})                          \
    R(Groups16, GroupHitMasks, {})                          \
    R(Groups16, GroupHitScripts, {})                        \
    R(Groups16, GroupCounters, {})

    class ArenaState {
    public:
        using Groups16 = std::array<std::int32_t, 16>;
        QEL_FIELDS(ArenaState, QEL_ARENA_STATE_FIELDS)

        // The controller starts at the arena's entry point (0: it does nothing).
        ArenaState(std::string name, std::int32_t entry);
    };

    // A set of objects that keeps its storage when emptied, so that a steady tick allocates
    // nothing: open addressing over a power-of-two table.
    class ObjectSet {
    public:
        // Adds the object; false when it was there already.
        bool Insert(const QelObject* object);
        bool Contains(const QelObject* object) const;
        void Clear();
        std::size_t Size() const { return size_; }

    private:
        void Grow();
        std::vector<const QelObject*> slots_;
        std::size_t size_ = 0;
    };

    // The campaign's play order of the level numbers; the place of a level in it.
    static constexpr std::array<std::int32_t, 6> PlayOrder{7, 6, 3, 4, 8, 5};
    // The level's index in PlayOrder, -1 for a level outside it.
    static constexpr std::int32_t PlaceInOrder(std::int32_t level) {
        for (std::size_t i = 0; i < PlayOrder.size(); ++i)
            if (PlayOrder[i] == level) return static_cast<std::int32_t>(i);
        return -1;
    }

    // Static tables of the services.
    // Town timer ticks by difficulty: Easy, Normal, Hard (45, 30 and 20 minutes).
    static constexpr std::array<std::int32_t, 3> TownTicksByDifficulty{81000, 54000, 36000};
    // The object types that run in the cutscenes of kinds below 61.
    static constexpr std::array<std::string_view, 6> CutsceneRunners{"XM5_FLAP", "XBN",      "BOLT",
                                                                     "BIGBOLT",  "SW_SBONE", "SW_SEAL"};
    // By spark kind.
    static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> SparkPairs{
        {{3, 3}, {37, -16}, {10, 3}, {48, 16}}};
    static constexpr std::array<std::string_view, 3> RicochetSounds{"RICO1", "RICO2", "RICO3"};
    // The two numbers shared by the sparks and the object sounds.
    static constexpr std::array<std::int32_t, 2> SparkSoundInts{13, 3};
    // FindCoverSpot's choice among three or more spots, by a draw of 6: the nearest spot
    // with 1/2, the second with 1/3, the third with 1/6.
    static constexpr std::array<std::int32_t, 6> CoverWeights{0, 0, 0, 1, 1, 2};
    // Pickups spawned as plain boxes, with the box's size.
    static constexpr std::array<std::pair<std::string_view, Engine::Vector3>, 2> BoxPickups{
        {{"SW_ZUB", {6, 6, 6}}, {"BONEFLC", {9, 9, 6}}}};
    // Opcodes whose leading operands name animations, with their number.
    static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> AnimationOperands{{{3, 1}, {59, 1}, {150, 2}}};
    // The sound start modes by the scripts' number.
    static constexpr std::array<std::int32_t, 3> StartModes{0, 1, 2};
    // Enemy types that one-hit kills leave alone.
    static constexpr std::array<std::string_view, 2> OneHitExceptions{"XEARTH", "XFORK"};

    // One tick: 1/30 s as a float.
    static constexpr float TickSeconds = 1.0f / 30.0f;

    // Builds the runtime of a loaded level; with a seed its random draws repeat exactly.
    ScriptRuntime(Game::Level::LevelData& level, Formats::Cmi& program, Formats::Bni& sprites, Collision::ArenaSpace& space,
                  Game::Level::TriangleGroups& groups, Audio::SoundMixer& mixer, Player::Vuzo& vuzo,
                  std::optional<std::int32_t> seed = std::nullopt);
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;
    ~ScriptRuntime();

    // Once a game step: runs the ticks that dt makes due, then keeps the ride and the player
    // character together.
    void Update(float dt);
    // One tick.
    void RunTick();
    // The live pair of arenas and what leaves or enters it.
    void UpdateArenas();
    // Runs the objects of the copy that lie in the arena and have not run in this tick.
    void RunObjects(const Engine::ListCopy<QelObject*>& objects, const std::string& arena);
    // The controllers of the current, then of the active second arena.
    void RunControllers();
    // Hits the triangle groups of the current arena that the player character touched.
    void VuzoTouchesGroups();
    // Chooses the target the object's script aims at in this run.
    void SelectTarget(const QelObject& obj);
    // The triangle group under the player character; 0 for none.
    std::int32_t GetVuzoFloorGroup();
    // Whether a voice of the sound (in upper case) plays.
    bool IsSoundPlaying(const std::string& name) const;
    // Shuts every door at once.
    void ShutDoors();
    // TownTicks / TownTotal within [0, 1]; 1 without a town timer.
    float TownTimeLeft() const;
    // The arenas whose objects are solid for the player character this step.
    const std::vector<std::string>& SolidArenas() const;
    // Whether the commander may command the object: the object has no leader, or its leader
    // is the commander, is dead or has a lower priority; and the object obeys the
    // commander's priority.
    static bool MayCommand(const QelObject& commander, const QelObject& object);
    // An integer from 0 to bound - 1 of the level's generator; 0 for a bound of 0 or below.
    std::int32_t Draw(std::int32_t bound);

    // Arenas.
    // The arena's state, made on first use.
    ArenaState& GetArenaState(const std::string& arena);
    // The descriptor's placement records of the arena (none for a name it lacks), cached.
    std::span<const Formats::Dti::Record> ArenaRecords(const std::string& arena);
    // Makes the arena the shown second arena ("" or "NONE": no second arena), the current
    // arena's doors arranged again when it is the current one; spawns its placed objects on
    // its first showing.
    void ShowArena(const std::string& arena);
    // Makes the arena the loaded but hidden second arena.
    void PreloadArena(const std::string& arena);
    // Notes a real arena as the last loaded one and pulls its doors over.
    void LoadArena(const std::string& arena);
    // Brings to the arena's side the doors it shares with arenas that are not live.
    void PullDoors(const std::string& arena);
    // Raises ArenaEntered and adds the level's arena of that name to the collision space.
    void EnterArena(const std::string& arena);
    // Puts the player character at the position in the arena ("" keeps the arenas and
    // flashes the screen).
    void TeleportVuzo(const std::string& arena, Engine::Vector3 position, float yaw);
    // Runs the script special event of the code for the source object: below 51 the end of
    // the level, the set pieces and cutscenes of their codes; an unknown code does nothing.
    void SpecialEvent(QelObject& source, std::int32_t code);
    // Stamps a bullet hole ("BHOLE", "BHOLE2" with gore off) into the texture of the
    // triangle of the shot part nearest where the last shot struck the object, and raises
    // TextureStamped with it. Nothing for a part the object lacks, hides or that has no
    // textured triangle, or without the hole image.
    void StampBulletHole(QelObject& obj);
    // The texture of that name in the first of the arena's tables that holds it (its own,
    // the level's, then every arena's), only in the level's table for an arena the level
    // lacks; none when no table holds it.
    std::shared_ptr<Formats::Texture> ArenaTexture(const std::string& arena, const std::string& name) const;
    // Whether the fixed gun, firing along yaw 270, fires: at the player character ahead of
    // his run when he is on its line, else at up to 4 objects in its lane (y within 2 of
    // laneY, z within 3 of laneZ), else now and then straight along 270. Turns the gun.
    bool GunAim(QelObject& gun, float laneY, float laneZ);
    // A new x for the object on its line between minX and maxX: often at the player
    // character's x (ahead of his run) while he is on that stretch, else anywhere on it; then
    // 12 below every object of its arena on the same line that stands within 11.5.
    void PlaceNearVuzo(QelObject& obj, float minX, float maxX, float maxY);
    // Makes a new air-strike cockpit scene the current one and starts it.
    void PlayStrikeScene(StrikeScene::Kind kind, StrikeScene::Plane plane);
    // Puts the player character at the position with the yaw as a teleport does, the arenas
    // left as they are: chute shut, off his keeper, every speed 0, one teleport counted.
    void PlaceVuzo(Engine::Vector3 position, float yaw);
    // Makes the follow camera look up at the object for the next 2 ticks: mode 0 aims at
    // 0.7 of its model's height, any other at the height given (both times its Scale). With
    // the player character facing away or the target below him the goal is the arena pitch.
    void CameraTrack(const QelObject& obj, std::int32_t mode, float height);
    // The current arena's camera pitch of the descriptor; 4 for an arena it lacks.
    float ArenaCameraPitch() const;
    // Whether a move from `from` to `to` passes the doorway record in its direction.
    static bool CrossesDoorway(const Formats::Dti::Record& doorway, Engine::Vector3 from, Engine::Vector3 to);
    // The arena reached when a move from `from` to `to` passes one of the arena's doorways;
    // "" when none.
    std::string CrossedArena(const std::string& arena, Engine::Vector3 from, Engine::Vector3 to);
    // Whether a doorway of a leads to b.
    bool Connects(const std::string& a, const std::string& b);
    // The show and preload triggers of the current arena that the player character stands in
    // or crossed since the last tick.
    void CheckTriggers();
    // The player character's arena in a 1996 demo level.
    std::string BetaArena();
    // The part of the object that a chain-gun hit at the point takes in a 1996 demo level; -1
    // for none.
    std::int32_t BetaHitPart(const QelObject& obj, Engine::Vector3 point);
    bool IsLiveArena(const std::string& arena) const;
    // The arena the camera is in: the second arena when a doorway of the current one lies
    // between the player character and the camera, else the current one.
    std::string CameraArena(Engine::Vector3 camera);
    // Moves the object's Arena through the doorway it passed since the last tick.
    void FollowArenas(QelObject& obj);
    // Equal lengths and equal names at equal places.
    static bool Same(const std::vector<std::string>& a, const std::vector<std::string>& b);

    // Objects.
    // Spawns the arena's placed objects (its descriptor records of types 2 and 4) with the
    // arena's controller as their source.
    void SpawnDtiAliens(const std::string& arena);
    // The object's box in the world: the local box (else its pose's) scaled, turned by the
    // yaw and moved; the point box at the position for an object with neither a model nor a
    // local box.
    Formats::Box GetWorldBounds(const QelObject& obj, std::optional<Formats::Box> local = std::nullopt);
    // Takes a new object into the level's storage and puts it at the front of Objects; every
    // object of the level is made through here.
    QelObject& Adopt(std::unique_ptr<QelObject> object);
    // Set-up scripts run at once, inside whatever spawned the object; a spawn nested deeper
    // than this (a set-up script that spawns its own type) still makes its object but runs no
    // set-up script.
    static constexpr std::int32_t SetUpDepth = 16;
    // The most objects a level lists at once: a program that keeps spawning (every object
    // spawning again, say) stops growing there, as no spawn makes an object while the level
    // is full. Removed objects leave the list, so only live ones count. A level lists a few
    // hundred; the limit leaves ample room above that, while every step scans the objects for
    // the player's solids and a snapshot writes each of them.
    static constexpr std::size_t ObjectLimit = 4096;
    // The limit this runtime keeps: ObjectLimit, unless a harness that plays many damaged
    // programs lowers it to keep each run short.
    std::size_t ObjectsAtMost = ObjectLimit;
    // The most instructions the scripts of one tick run together (ScriptVm::TickBudget): past
    // it the rest of the tick's scripts are skipped. A level's tick runs a few thousand; this
    // is a hundred scripts at their own limit, about a third of a tick at the interpreter's
    // pace.
    static constexpr std::int64_t TickInstructionLimit = 100000;
    // Whether the level is full, so that a spawn of the type in the arena makes nothing; the
    // first refused spawn of the level says so on one line.
    bool Full(const std::string& type, const std::string& arena);
    // A new object of the type from the source's arena; none when the type has no model.
    QelObject* Spawn(const QelObject& source, const std::string& type, Engine::Vector3 position,
                              float yaw, std::int32_t instance, std::int32_t restart, Spawning spawning);
    void Remove(QelObject& obj);
    // Starts a sound on the object; the voice id, 0 when none started.
    std::int32_t PlayOn(const std::string& sound, QelObject& obj, Audio::SoundMixer::Start start,
                        Engine::Vector3 offset);
    void CollectPickups();
    // The solids of the live arenas within the box (a shared buffer).
    std::span<const Collision::Solid> SolidsWithin(const Formats::Box& box);
    // Where a standable object carries the player character, or none.
    static std::optional<Engine::Vector3> KeeperAt(const QelObject& keeper);
    // The frame count of the arena's animated texture; 0 when absent.
    std::int32_t TextureFrames(const std::string& arena, const std::string& name);
    std::vector<std::shared_ptr<const Formats::Model>> LevelModels();
    void PreparePoses();

    // Spawning, removal and explosions (SpawnDtiAliens, Spawn and Remove above).
    // A plain box of the size, its model shared by every box of that name and size; made even
    // in a full level (a restore makes its boxes here), so a script's spawn asks Full first.
    QelObject& SpawnBox(const QelObject& source, Engine::Vector3 position, Engine::Vector3 size,
                        const std::string& name, std::int32_t restart);
    // One part of 8 corners at +-size/2 and 12 triangles of material -256.
    static std::shared_ptr<const Formats::Model> BoxModel(Engine::Vector3 size, const std::string& name);
    // A projectile of the type from the source's reference point (origin kind 0, then the
    // point's number) or from the centre of its part (any other kind, then the part's name);
    // none when the type has no model.
    QelObject* Fire(const QelObject& source, const Formats::OperandGroup& origin, const std::string& type,
                    std::int32_t restart);
    // Health 0; an unused death script runs from the next tick on, else the object explodes.
    void Kill(QelObject& obj, float yaw);
    void Explode(QelObject& obj, float yaw);
    // Debris and drops of the object's "D" model, or sparks without one.
    void BreakUp(QelObject& obj);
    // The explosion sprite of the program's first model; yaw 0 faces the camera. None when
    // the program's model table is empty or its first model is missing.
    QelObject* SpawnExplosion(const std::string& arena, Engine::Vector3 position, float scale, float yaw,
                              float aimHeight);
    // The object fell out of its arena.
    void FallOut(QelObject& obj);
    // A door shared by two arenas, made once: a connector already made for the pair moves
    // to the source's arena unless its own is live. "NONE" makes nothing.
    void SpawnConnector(const QelObject& source, const std::string& type, Engine::Vector3 position, float yaw,
                        std::int32_t instance, const std::string& other, std::int32_t restart);

    // The player character as the objects meet him.
    // Vuzo takes the damage, or the walker or bomber he rides does.
    void HurtVuzo(std::int32_t damage);
    // His box for every contact test: 1.2 wide and 5 high over his feet.
    Formats::Box GetVuzoBox() const;
    // The object he stands on, or none.
    QelObject* GetVuzoPlatform() const;
    // Targets bit 0 hurts Vuzo once per touching part, bit 1 damages the objects the
    // toucher's box meets; options bit 0 kills the toucher after a touch. Whether anything
    // was touched.
    bool TouchDamage(QelObject& toucher, std::int32_t targets, std::int32_t damage, std::int32_t options);
    // Knocks Vuzo down with a push away from the source ([1, strength, lift]) or along its
    // yaw ([0, a, b, lift]).
    void PushVuzo(const QelObject& source, const Formats::OperandGroup& arguments);
    // The cow of "SW_ZUB", dropped over the best target.
    void DropCow();
    // The nearest live target ahead of Vuzo within 600 that no cow aims at yet, or none.
    QelObject* CowTarget();

    // Sounds (PlayOn above).
    // A script's sound on the object; the mode's bits choose how and where (0-1 the start
    // mode, 3 stopping the sound; 0x04 attached and tracked, 0x10 at an offset, 0x20 at a
    // reference point, 0x40 at a world point, 0x80 heard everywhere).
    void PlaySound(QelObject& obj, const std::string& sound, std::int32_t mode, const Formats::Operand& where);
    void PlaySoundAt(const std::string& sound, Engine::Vector3 position);
    // Replaces the object's loop sound; an empty name only stops it.
    void SetLoopSound(QelObject& obj, const std::string& sound);

    // Lookups.
    // The first live object of the type, front to back; none when there is none.
    QelObject* FindObjectNamed(const std::string& type) const;
    // The live objects of obj's arena other than obj, in list order.
    std::vector<QelObject*> GetArenaObjects(const QelObject& obj) const;
    // The program's model of that name, else the arena's own; none when neither has it.
    std::shared_ptr<const Formats::Model> FindModel(const std::string& arena, const std::string& name);
    // The arena's own texture of that name, else the level's; none when neither has it.
    Formats::Texture* FindTexture(const std::string& arena, const std::string& name) const;

    // Animations.
    // The animation an operand of the object's script names: none for 0; in a 1996 demo
    // program the beta animation at that offset; else an offset into the level program,
    // where a zero word is followed by the 8-character name of an animation of the object's
    // arena and any other word starts an animation, parsed once and named "CMI_" and the
    // offset in lower-case hexadecimal. Operands come from bytecode and saves: an offset
    // outside the program or an animation that does not parse gives none and is reported
    // once.
    QelObject::AnimationRef GetAnimation(const QelObject& obj, std::int32_t operand);
    // The animation of that name among the arena's own; none when the arena or the name is
    // absent.
    QelObject::AnimationRef FindArenaAnimation(const std::string& arena, const std::string& name) const;
    // The animation a level snapshot names, for the owner or none: "CMI_" and a hexadecimal
    // offset through GetAnimation (a rest that is not hexadecimal is a FormatError), else the
    // owner's arena's animation of that name, else the item animation of that name.
    QelObject::AnimationRef FindAnimationNamed(QelObject* owner, const std::string& name);

    // Rays, sight, wind zones and AI spots. Rays and sweeps go through RayBsps; a ray or a
    // sweep with a coordinate that is not finite hits nothing.
    // The arenas rays test: the pair (CurrentArena, SecondArena) while the player character
    // is in an arena, else every arena of the level (a shared buffer). An empty name in the
    // pair has no world and is skipped.
    std::span<const std::string> RayArenas();
    // The crossing nearest to `from` over the arenas of RayArenas; none when nothing is hit.
    std::optional<RayHit> Raycast(Engine::Vector3 from, Engine::Vector3 to);
    // The first crossing in the one arena; none for an arena the level does not have.
    std::optional<RayHit> RayIn(const std::string& arena, Engine::Vector3 from, Engine::Vector3 to);
    // Whether the segment crosses a floor of the arena; false for an arena the level lacks.
    bool CrossesFloor(const std::string& arena, Engine::Vector3 from, Engine::Vector3 to);
    // A box of the half size swept from `from` to `to` without slides, arena by arena of
    // RayArenas: the first arena that stops it gives the result (not the nearest stop).
    std::optional<RayHit> Sweep(Engine::Vector3 from, Engine::Vector3 to, Engine::Vector3 halfSize);
    // The unit normal (B - A) x (C - A) of the triangle; (0, 0, 1) when the cross product is
    // zero or the triangle is not in the arena.
    static Engine::Vector3 TriangleNormal(const Formats::Arena& arena, std::int32_t triangle);
    // Whether the object sees the player character: he is within range, within the angle
    // (at least 10 degrees; 180 or more ignores the facing) of the object's yaw, and a ray
    // between them is clear.
    bool CanSeeVuzo(const QelObject& obj, float range, float angle);
    // Whether the player character looks at the object: it lies between the near and far
    // distances, within a tolerance of his heading that grows from 90 degrees at distance 0
    // to farAngle at the far distance, and a ray between them is clear.
    bool VuzoLooksAt(const QelObject& obj, float nearLimit, float farLimit, float farAngle);
    // The wind of a type-9 box of the arena that holds the player character: in the air he
    // sinks, on the ground or sliding his slide turns toward the wind. Off stops his slide.
    void WindZone(const std::string& arena, Wind mode, float yaw, float speed);
    // The records of that type, in order (a shared buffer).
    const std::vector<Formats::Dti::Record>& OfType(std::span<const Formats::Dti::Record> records,
                                                    std::uint32_t type);
    // A weighted random waypoint (type 8) of the object's arena: mode 1 keeps near the
    // route's nearest waypoint, other modes take those 50 to 500 away. MoveCommand 221 when
    // one was chosen, else 0.
    void PickWaypoint8(QelObject& obj, std::int32_t mode);
    // A random AI spot (type 5) of the object's arena that brings it nearer to the player
    // character: MoveCommand 197 when one was found, else 0.
    void FindAdvanceSpot(QelObject& obj);
    // An AI spot nearer to the player character that he cannot see and the object can walk
    // to straight, the nearest ones likelier: MoveCommand 43 when one was found, else 0.
    void FindCoverSpot(QelObject& obj);
    // The target raised by the object's HeightOffset and moved by (a, b) per cent of the
    // distance, in the frame of the line from the object to the target.
    Engine::Vector3 NearTargetDestination(const QelObject& obj, float a, float b);
    // Gives the command to the objects the selector chooses among the live others of the
    // commander's arena (selector 9: its Linked object alone; 4: the first only).
    void CommandObjects(QelObject& commander, std::int32_t command, std::int32_t argument, Engine::Vector3 point,
                        std::int32_t selector, const std::string& type, float range, std::int32_t instance);
    // One command to one object: 1 formation place `index`, 7 restart at the label
    // `argument`, 43 go to the point, 252 gosub to the label. True when it took a formation
    // place.
    bool CommandObject(QelObject& commander, QelObject& obj, std::int32_t command, std::int32_t argument,
                       Engine::Vector3 point, std::int32_t index);

    // Triangle groups, the chain gun, sparks, the town and the boss bar.
    // What a hit sparks on: blood, a bullet on a wall, a bullet on a group whose script
    // reacted, metal (debris and fans).
    enum class Spark : std::int32_t { Blood = 0, Wall = 1, Reacting = 2, Metal = 3 };
    enum class Gun : std::int32_t { ChainGun = 0, SuperChainGun = 1 };
    // Group-hit scripts run at once, inside whatever hit the group; a run nested deeper than
    // this (a script that blasts its own group) starts no script.
    static constexpr std::int32_t GroupHitDepth = 16;
    // Hits group 1 to 16 of the arena with the weapon's mask bits: the group's flags (0x80
    // shows it, 0x40 forces a hit of at least 1, 0x20 answers 2) and its script (run at once
    // on the arena's HitScripts object when the mask or the force allows). Bit 0 of the
    // result: a group-hit script ran; 2: the group's flags have 0x20. 0 for any other group.
    std::int32_t HitGroup(const std::string& arena, std::int32_t group, std::int32_t damage, std::int32_t weaponMask,
                          std::int32_t hitType);
    void SetGroupState(const std::string& arena, std::int32_t group, std::int32_t state);
    void SetGroupTexture(const std::string& arena, std::int32_t group, std::int32_t texture);
    // The centroids of the group's triangles in list order; none for an arena or group the
    // level lacks or a passable group (its flags are read on every call). The list is reused
    // by the next call.
    const std::vector<Engine::Vector3>& GroupCenters(const std::string& arena, std::int32_t group);
    // The group's triangles with their texture coordinates and materials (the group's own
    // material when one is set); none for group 0 or an arena or group the level lacks.
    std::shared_ptr<const Scripts::Debris::Group> GroupFacets(const std::string& arena, std::int32_t group);
    // Each tick while the player character fires: the best aimed target of the current arena
    // takes the round, else the first wall within 150 ahead.
    void FireChainGun();
    // How well a box lies in the chain gun's aim from the muzzle: a smaller score is better;
    // -1 when it is too far, off the aim, worse than the best so far or behind a wall.
    float AimScore(const Formats::Box& box, Engine::Vector3 muzzle, float best);
    // Whether part i of the object's model is one of its weak parts (named by its weak prefix
    // and a digit).
    static bool IsWeakPart(const QelObject& obj, std::int32_t part);
    // A chain-gun round on the object (part -1: the whole object) through the box.
    void ChainGunHit(QelObject& obj, std::int32_t part, const Formats::Box& box, Engine::Vector3 muzzle,
                     std::int32_t damage, Gun gun);
    // An enemy that the one-hit switch kills at once.
    static bool IsOneHitTarget(const QelObject& obj);
    // Sparks of the kind at the point with their sound (a ricochet when none is named).
    void SparkAt(Engine::Vector3 point, std::int32_t count, const std::string& sound, Spark kind);
    // The palette colour and range of a spark kind, blood turning grey with gore off (0).
    static std::pair<std::int32_t, std::int32_t> SparkColours(Spark kind, std::int32_t gore);
    void FanSpark(const std::string& arena, Engine::Vector3 point);
    // The camera point `to` moved toward `from` to the first part box of a live 0x1000000
    // object of the current arena that the line enters (boxes holding `from` do not count).
    Engine::Vector3 ClipView(Engine::Vector3 from, Engine::Vector3 to);
    // The town timer ran out: a shake, the global flag 30 (29 once a script set 31) and the
    // level's message of it.
    void FlattenTown();
    // The boss bar's value and maximum; (0, 0) while it is hidden.
    std::pair<std::int32_t, std::int32_t> GetBar() const;
    // Each tick: counts the bar's time down and hides it for a dead boss or one without health.
    void UpdateBar();

    // The sniper rifle.
    // The player character's trigger: kind 5 calls the air strike along the scope's view,
    // kinds 0 to 4 fire a round from the scope's eye at SniperTarget; a shot that went off is
    // counted in SniperShots. Whether it went off.
    bool FireSniper(std::int32_t ammunition);
    // Each tick: the scope's smallest zoom back to 0.25 and no target; in sniper mode, the
    // nearest object of the current arena with a model, neither dead, not solid nor not a
    // target, whose box on the sniper screen lies in the lock square becomes SniperTarget, and
    // the smallest zoom follows its size and distance.
    void UpdateSniperTarget();

    // Cutscenes and the end of the level.
    // Starts cutscene `kind` about the subject: the player character stops firing and freezes.
    // A cutscene already running is simply replaced.
    void StartCutscene(std::int32_t kind, QelObject& subject);
    // Ends the cutscene (also when none runs): the player character is unfrozen and shown, and
    // so is every object of the level.
    void EndCutscene();
    // The cutscene tick, in place of the whole tick while CutsceneKind is not 0: the objects
    // of the current arena that the kind lets run, then the camera.
    void CutsceneTick();
    // Moves the cutscene camera about CutsceneObject by CutsceneCameraMode; nothing without
    // a live subject.
    void UpdateCutsceneCamera();
    // Starts the end of the level, once per runtime: the statistics take the global flags,
    // "NUKE" and "TORNADO" play, and the set piece starts; its end raises LevelEnded (No).
    void EndTheLevel();
    // The level's shake becomes at least the strength, and ShakeRaised is raised with it.
    void RaiseShake(float strength);

    // The level snapshot: {"vuzo": the player character's object, "level": the level object}.
    // Whether one may be taken now: never in a cutscene, once the end of the level started,
    // during an air strike or a ride; otherwise while the player lives in an arena.
    bool CanSnapshot() const;
    // The document as compact JSON text. Changes nothing.
    std::string Capture();
    // Continues the level from a captured text, right after it was built. The whole text is
    // read and checked first (every required key and its kind, every arena and object entry
    // unpacked into scratch records, the player's object, the fans, the groups); any fault is
    // one FormatError "Bad snapshot: <what and where>" and the level stays exactly as it was.
    // Then the level object is restored, then the player character (one teleport), and
    // VuzoPreviousPosition becomes his restored position.
    void Load(const std::string& text);
    // The level object, and its two-pass restore (which assumes a checked object).
    nlohmann::ordered_json Snapshot();
    void Restore(const nlohmann::ordered_json& level);
    // "arena:" + name for each arena state's controller and "hits:" + name for its group-hit
    // object, in the order of ArenaStates.
    Scripts::Snapshot::FixedObjects FixedObjects() const;
    // An object's entry: "type", "arena", "box" (the model's size) for a spawned box with a
    // model, then "variables".
    nlohmann::ordered_json PackObject(const QelObject& obj, const Scripts::Snapshot& codec,
                                      bool spawnedBox) const;
    // The object of an entry, none when its type has no model: a box through SpawnBox (taken
    // out of Objects again), else a new object of the model.
    QelObject* Recreate(const nlohmann::ordered_json& entry);
    // The scalar keys of the level object.
    void RestoreFields(const nlohmann::ordered_json& level, const Scripts::Snapshot& codec);

    // References kept for the level's lifetime.
    Game::Level::LevelData& Level;
    Formats::Cmi& Program;
    Formats::Bni& Sprites;
    Collision::ArenaSpace& Space;
    Game::Level::TriangleGroups& Groups;
    Audio::SoundMixer& Mixer;
    Player::Vuzo& Vuzo;

    // The level's generator: every random draw of the level.
    Engine::Random Random;
    GameStats Stats;

    // Services, one each.
    Scripts::Rides Rides;
    Scripts::Items Items;
    Scripts::SniperRounds Rounds;
    Scripts::AirStrike Strike;
    Scripts::Effects Effects;
    Scripts::AnimatedTextures Textures;
    Scripts::Fans Fans;
    Scripts::Debris Debris;
    Formats::ScriptDecoder Decoder;
    ScriptVm Vm;
    ObjectMotion Motion;
    ObjectBehaviors Behaviors;
    // The end-of-level set piece while it runs.
    std::unique_ptr<EndLevel> SetPiece;
    // The air-strike cockpit scene being shown, or none.
    std::unique_ptr<StrikeScene> CurrentStrikeScene;

    // Level state, saved in the level snapshot.
    Engine::FrontList<QelObject*> Objects;
    Engine::OrderedMap<std::string, std::unique_ptr<ArenaState>> ArenaStates;
    QelObject::Floats4 GlobalVariables{};
    std::int32_t GlobalFlags = 0;
    std::int32_t AlarmTicks = 0;
    std::int32_t SkyMode = 0;
    std::int32_t GoreOption = 1;
    std::int32_t TownTicks = 0;
    std::int32_t TownTotal = 0;
    std::string CurrentArena;
    std::string SecondArena;
    bool SecondActive = false;
    std::int32_t NextInstance = 1000;
    float CameraTrackPitch = 0;
    std::int32_t CameraTrackTicks = 0;
    Engine::Vector3 ShatterPoint;
    Engine::Vector3 ShatterDirection{0, 0, 1};
    QelObject* AlienTarget = nullptr;

    // Tick state.
    float TickTime = 0;
    std::int32_t TickCount = 0;
    std::int32_t AlarmPause = 0;
    Engine::Vector3 VuzoPosition;
    Engine::Vector3 VuzoPreviousPosition;
    float VuzoYaw = 0;
    Engine::Vector3 VuzoVelocity;
    Engine::Vector3 TargetPosition;
    float TargetYaw = 0;
    bool Teleported = false;
    bool Ending = false;
    // The object the sniper scope locks on in this tick, or none.
    QelObject* SniperTarget = nullptr;
    ObjectSet RanThisTick;
    std::vector<std::string> LoadedArenas;
    std::vector<std::string> PreviousLoaded;
    std::vector<std::string> LiveArenas;
    // Triangle groups (0 to 255) the player character touched in this tick.
    std::bitset<256> TouchedGroups;
    std::unordered_map<std::string, float> ArenaBottoms;
    std::unordered_map<std::string, std::unique_ptr<Collision::Bsp>> RayBsps;
    // RayArenas' answers: the live pair, and every arena with a world in the level's order
    // (rebuilt when the number of worlds changes).
    std::array<std::string, 2> RayArenaPair;
    std::vector<std::string> AllArenaNames;
    // The running cutscene (0 for none), the object its camera follows, and the camera the
    // cutscene tick moves: its mode, yaw (the scripts' yaw, from +y toward +x), pitch
    // (positive looks down), distance from the subject, the ticks left of its slow blend, the
    // point kept from tick to tick, and CutsceneEye, the point of this tick that the play
    // screen's cutscene camera shows from. None of it is saved: no snapshot is taken during a
    // cutscene.
    std::int32_t CutsceneKind = 0;
    QelObject* CutsceneObject = nullptr;
    std::int32_t CutsceneCameraMode = 0;
    float CutsceneCameraYaw = 0;
    float CutsceneCameraPitch = 0;
    float CutsceneCameraDistance = 0;
    std::int32_t CutsceneCameraEase = 0;
    Engine::Vector3 CutsceneCameraPoint;
    Engine::Vector3 CutsceneEye;
    // A (arena, doorway number) pair: the key of Connections.
    struct Doorway {
        std::string Arena;
        std::int32_t Number = 0;
        bool operator==(const Doorway&) const = default;
    };
    struct DoorwayHash {
        std::size_t operator()(const Doorway& d) const;
    };
    // Portals: the arena beyond each arena's doorway; each arena's placement records (spans
    // over the descriptor's, which the level keeps); the last real arena loaded.
    std::unordered_map<Doorway, std::string, DoorwayHash> Connections;
    std::unordered_map<std::string, std::span<const Formats::Dti::Record>> RecordCache;
    std::string LastLoadedArena;
    // Offset in the level program -> the animation parsed there (none for one that does not
    // parse, so that it is reported once).
    std::unordered_map<std::int32_t, QelObject::AnimationRef> ScriptAnimations;

    // The box models made so far, by name and size.
    struct BoxKey {
        std::string Name;
        Engine::Vector3 Size;
        bool operator==(const BoxKey& o) const { return Name == o.Name && Size == o.Size; }
    };
    struct BoxKeyHash {
        std::size_t operator()(const BoxKey& k) const { return Engine::HashAll(k.Name, k.Size.X, k.Size.Y, k.Size.Z); }
    };
    std::unordered_map<BoxKey, std::shared_ptr<const Formats::Model>, BoxKeyHash> BoxModels;
    // The live objects made by SpawnBox (the level snapshot writes their sizes).
    std::vector<QelObject*> SpawnedBoxes;
    // The voices started on each object; emptied lists wait in the pool for reuse.
    std::unordered_map<const QelObject*, std::vector<std::int32_t>> ObjectVoices;
    std::vector<std::vector<std::int32_t>> VoiceListPool;

    // Set by the play screen: the head-up display's message queue (none until then) and the
    // eye of the last drawn frame.
    Hud::Messages* Messages = nullptr;
    Engine::Vector3 CameraPosition;
    // The developer's one-hit switch: 1 makes weapons kill enemies in one hit.
    std::int32_t OneHitKills = 0;
    // The boss bar: the object it shows (else BarValue of BarMax, a part's health) and the
    // seconds it stays shown.
    QelObject* BarObject = nullptr;
    float BarTime = 0;
    std::int32_t BarValue = 0;
    std::int32_t BarMax = 0;
    // The largest shake raised this tick.
    float ShakeLevel = 0;

    // Events.
    Engine::Signal<float> ShakeRaised;
    Engine::Signal<GameOver> LevelEnded;
    Engine::Signal<> GameFinished;
    Engine::Signal<const std::string&> ArenaEntered;
    Engine::Signal<const Formats::Texture&> TextureStamped;

private:
    void FindConnections();
    bool IsBetaProgram() const;
    // The program's model of that name; a model the program's bytes cannot hold is none,
    // reported once.
    std::shared_ptr<const Formats::Model> ProgramModel(const std::string& name);

    // Every object of the level, in the order made.
    std::vector<std::unique_ptr<QelObject>> storage_;
    // Reused: the live pair being built, the player's contacts of this tick, the solids.
    std::vector<std::string> liveScratch_;
    std::vector<Player::Vuzo::Contact> contacts_;
    std::vector<Collision::Solid> solidsBuffer_;
    std::vector<std::string> boardArenas_;
    std::unordered_set<std::string> refusedModels_;
    // Reused by the rays and the spot searches.
    std::size_t allArenaCount_ = 0;
    std::vector<Formats::Dti::Record> recordBuffer_;
    std::vector<std::pair<float, Engine::Vector3>> spotBuffer_;
    std::vector<std::int32_t> weightBuffer_;
    // GroupCenters' list; the depth of nested group-hit runs, and whether a hit beyond the
    // cap was reported.
    std::vector<Engine::Vector3> groupCentres_;
    std::int32_t groupHitDepth_ = 0;
    bool groupDepthReported_ = false;
    // The same for nested set-up runs of spawns.
    std::int32_t setUpDepth_ = 0;
    bool setUpDepthReported_ = false;
    bool fullReported_ = false;

    // Keeps the depth of nested runs, however a run ends.
    class DepthScope {
    public:
        explicit DepthScope(std::int32_t& depth) : depth_(depth) { ++depth_; }
        ~DepthScope() { --depth_; }
        DepthScope(const DepthScope&) = delete;
        DepthScope& operator=(const DepthScope&) = delete;

    private:
        std::int32_t& depth_;
    };
};

} // namespace Qel::Game::Scripts
