#pragma once
// The one class of every scripted object of a level: a record of public fields (their names
// are the keys of the level snapshot, so they are declared once, in order, through the field
// table) with its world transform, its interpolation between ticks, its footing for the
// collision, its place as a sound source, and its model's animation and poses.
//
// A pose is one vertex array per model part, in model space. Poses are baked once per
// (model, animation) pair into caches that all objects share (under two locks, so that
// loading may bake on worker threads); the poses handed out share their arrays with the
// caches and the models and must never be written.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/FieldTable.h"
#include "engine/core/Math.h"
#include "formats/Box.h"
#include "formats/Model.h"
#include "game/world/audio/ISoundSource.h"
#include "game/world/collision/Footing.h"
#include "game/world/collision/ISurface.h"

namespace Qel::Formats {
class ModelAnimation;
} // namespace Qel::Formats

namespace Qel::Game::Objects {

class QelObject;

// A pose shared with the caches it came from.
using PoseRef = std::shared_ptr<const Formats::Pose>;
// The poses of every frame of an animation on a model.
using BakedPoses = std::shared_ptr<const std::vector<Formats::Pose>>;
// Per model part, its model-space box; none for a part without vertices.
using PartBoxes = std::vector<std::optional<Formats::Box>>;

// The two baked frames to blend for drawing: Before at or before the blended animation time,
// After the next one (wrapping to frame 0), Fraction in [0, 1) from Before toward After.
struct FramePair {
    PoseRef Before;
    PoseRef After;
    float Fraction = 0;
};

// The public fields in declaration order: type, name, default.
#define QEL_OBJECT_FIELDS(X, R)                                                  \
    X(std::string, TypeName, {})                                                  \
    X(std::int32_t, InstanceId, -1)                                             \
    X(std::string, Arena, {})                                                     \
    X(ModelRef, Model, nullptr)                                                 \
    X(Engine::Vector3, Position, {})                                              \
    X(float, Yaw, 0.0f)                                                         \
    X(float, Pitch, 0.0f)                                                       \
    X(float, Roll, 0.0f)                                                        \
    X(float, Scale, 1.0f)                                                       \
    X(Engine::Vector3, SpawnPosition, {})                                         \
    X(Engine::Vector3, PreviousPosition, {})                                      \
    X(std::int32_t, Health, 100)                                                \
    X(std::int32_t, MaxHealth, 0)                                               \
    X(bool, Indestructible, false)                                              \
    X(std::int32_t, Flags, 0)                                                   \
    X(std::int32_t, ScriptFlags, 0)                                             \
    X(std::int32_t, ContactFlags, 0)                                            \
    X(Floats4, Variables, {})                                                     \
    X(QelObject*, Linked, nullptr)                                              \
    X(QelObject*, Leader, nullptr)                                              \
    X(bool, Dead, false)                                                        \
    X(std::int32_t, HiddenParts, 0)                                             \
    X(std::int32_t, LockedParts, 0)                                             \
    X(std::int32_t, TextureFrame, -1)                                           \
    X(bool, Visible, true)                                                      \
    X(QelObject*, CowTarget, nullptr)                                           \
    X(std::int32_t, Restart, 0)                                                 \
    X(float, WaitTime, 0.0f)                                                    \
    X(std::int32_t, WaitResume, 0)                                              \
    X(std::int32_t, DeathScript, 0)                                             \
    X(std::int32_t, CommandTarget, 0)                                           \
    X(IntList, GosubReturns, {})                                                  \
    X(IntList, GosubRestarts, {})                                                 \
    X(Floats5, LevelTimers, {})                                                   \
    X(std::int32_t, HitEvent, 0)                                                \
    X(std::int32_t, HitType, 0)                                                 \
    X(float, HitDirection, 0.0f)                                                \
    X(std::string, WeakPrefix, {})                                                \
    X(std::int32_t, WeakPrefixLength, 0)                                        \
    X(IntList, PartHealth, {})                                                    \
    X(IntList, PartMaxHealth, {})                                                 \
    X(std::int32_t, Priority, 0)                                                \
    X(std::int32_t, ObeyLevel, 0)                                               \
    X(std::int32_t, TargetMode, 0)                                              \
    X(float, Value2c0, 0.0f)                                                    \
    X(float, Value104, 0.0f)                                                    \
    X(std::int32_t, MoveCommand, 0)                                             \
    X(std::int32_t, MoveParameter, 0)                                           \
    X(Engine::Vector3, MoveDestination, {})                                       \
    X(std::int32_t, StuckCount, 0)                                              \
    X(float, StuckTicks, 0.0f)                                                  \
    X(Engine::Vector3, StuckMoved, {})                                            \
    X(float, BankingYaw, 0.0f)                                                  \
    X(Engine::Vector3, Waypoint, {})                                              \
    X(IntPair, AttachPoints, {})                                                  \
    X(float, HeightOffset, 0.0f)                                                \
    X(float, Speed, 0.0f)                                                       \
    X(float, MaxSpeed, 50.0f)                                                   \
    X(float, Acceleration, 10.0f)                                               \
    X(float, Deceleration, 15.0f)                                               \
    X(float, Friction, 64.0f)                                                   \
    X(float, Gravity, 32.0f)                                                    \
    X(Engine::Vector3, Velocity, {})                                              \
    X(Engine::Vector3, Push, {})                                                  \
    X(float, Parameter, 0.0f)                                                   \
    X(float, ParameterTimer, 0.0f)                                              \
    X(std::int32_t, TouchDamage, 0)                                             \
    X(std::int32_t, Path, 0)                                                    \
    X(float, PathTime, 0.0f)                                                    \
    X(float, PathSpeed, 1.0f)                                                   \
    X(Floats4, PathSpeeds, {})                                                    \
    X(std::int32_t, PathStop, -1)                                               \
    X(Engine::Vector3, PathOrigin, {})                                            \
    X(float, PathYawOffset, 0.0f)                                               \
    X(std::string, FrameSound, {})                                                \
    X(std::int32_t, FrameSoundFrame, 0)                                         \
    X(std::int32_t, EffectFrames, 0)                                            \
    X(float, EffectTime, 0.0f)                                                  \
    X(std::int32_t, ThrownKind, 0)                                              \
    X(std::int32_t, ItemTicks, 0)                                               \
    X(float, BlastRange, 1000.0f)                                               \
    X(std::int32_t, ShotPart, 0)                                                \
    X(Engine::Vector3, ShotPoint, {})                                             \
    X(Engine::Matrix4x4, RollingBasis, Engine::Matrix4x4::Identity())           \
    X(float, RollRadius, 0.0f)                                                  \
    X(Engine::Vector3, SwingPivot, {})                                            \
    X(float, SwingSpeed, 0.0f)                                                  \
    X(float, SwingGain, 0.0f)                                                   \
    X(float, SwingLength, 0.0f)                                                 \
    X(float, SwingYaw, 0.0f)                                                    \
    X(std::int32_t, RopeColor, 0)                                               \
    X(std::int32_t, RopeMask, 0)                                                \
    X(Vectors4, RopePoints, {})                                                   \
    X(QelObject*, Attached, nullptr)                                            \
    X(Ints2, DoorAnimations, {})                                                  \
    X(std::int32_t, DoorState, 0)                                               \
    X(float, DoorDistance, 20.0f)                                               \
    X(Texts4, DoorSounds, {})                                                     \
    X(std::int32_t, LockParts, 0)                                               \
    X(std::int32_t, HatchParts, 0)                                              \
    X(std::string, Connects, {})                                                  \
    X(std::string, TrackedSound, {})                                              \
    X(std::int32_t, TrackedVoice, 0)                                            \
    X(std::int32_t, LoopSound, 0)                                               \
    X(std::string, LoopSoundName, {})                                             \
    X(Texts2, Labels, {})                                                         \
    X(AnimationRef, Animation, nullptr)                                         \
    X(float, AnimationTime, 0.0f)                                               \
    X(std::int32_t, AnimationFrame, 0)                                          \
    X(float, AnimationRate, 30.0f)                                              \
    X(std::int32_t, AnimationEndFrame, -256)

class QelObject final : public Collision::ISurface, public Audio::ISoundSource {
public:
    // Field types that the list above names by one word.
    using ModelRef = std::shared_ptr<const Formats::Model>;
    using AnimationRef = std::shared_ptr<const Formats::ModelAnimation>;
    using Floats4 = std::array<float, 4>;
    using Floats5 = std::array<float, 5>;
    using IntList = std::vector<std::int32_t>;
    using IntPair = std::pair<std::int32_t, std::int32_t>;
    using Ints2 = std::array<std::int32_t, 2>;
    using Vectors4 = std::array<Engine::Vector3, 4>;
    using Texts2 = std::array<std::string, 2>;
    using Texts4 = std::array<std::string, 4>;

    static constexpr float AnimationFps = 30.0f;

    // Bits of Flags.
    // Health from which an object takes no damage: hits and blasts leave it alone.
    static constexpr std::int32_t IndestructibleHealth = 65000;

    static constexpr std::int32_t FlagGravity = 0x2;
    static constexpr std::int32_t FlagCollides = 0x4;
    static constexpr std::int32_t FlagLoop = 0x8;
    static constexpr std::int32_t FlagNotSolid = 0x10;
    static constexpr std::int32_t FlagNotTarget = 0x20;
    static constexpr std::int32_t FlagRolling = 0x40;
    static constexpr std::int32_t FlagNoBanking = 0x80;
    static constexpr std::int32_t FlagPlatform = 0x100;
    static constexpr std::int32_t FlagPathOnce = 0x400;
    static constexpr std::int32_t FlagNotSolid2 = 0x800;
    static constexpr std::int32_t FlagWeakParts = 0x2000;
    static constexpr std::int32_t FlagNoTurning = 0x10000;
    static constexpr std::int32_t FlagLanded = 0x20000;
    static constexpr std::int32_t FlagCollected = 0x40000;
    static constexpr std::int32_t FlagChangesArena = 0x80000;
    static constexpr std::int32_t FlagDoor = 0x100000;
    static constexpr std::int32_t FlagPickup = 0x200000;
    static constexpr std::int32_t FlagSwinging = 0x400000;
    static constexpr std::int32_t FlagStandable = 0x800000;
    // A scripted stretch of a ride (a board or a plane): the rider's own controls are ignored.
    static constexpr std::int32_t FlagLocked = 0x4000000;
    static constexpr std::int32_t FlagPathPushes = 0x8000000;
    static constexpr std::int32_t FlagPathSpeedByVuzo = 0x10000000;
    static constexpr std::int32_t FlagBounces = 0x20000000;
    static constexpr std::int32_t FlagCow = 0x40000000;
    static constexpr std::int32_t FlagNoRootMotion = INT32_MIN;

    // Bits of ContactFlags.
    static constexpr std::int32_t ContactCollided = 0x1;
    static constexpr std::int32_t ContactFloor = 0x2;
    static constexpr std::int32_t ContactTouchedVuzo = 0x4;
    static constexpr std::int32_t ContactStuck = 0x8;
    // A thrown item touched an object.
    static constexpr std::int32_t ContactItemTouched = 0x10;

    // Values of AnimationEndFrame besides a hold frame (0 or more).
    static constexpr std::int32_t AnimationEnded = -256;
    static constexpr std::int32_t NoHoldFrame = -1;

    // SetRolling: 0 stops rolling, any other value starts it.
    enum class Rolling : std::int32_t { Off = 0, On = 1 };
    // PlayAnimation: 1 loops, any other value plays once.
    enum class Looping : std::int32_t { Once = 0, Loop = 1 };

    // What Remember keeps of the object for drawing between ticks.
    struct Step {
        std::string Arena;
        AnimationRef Animation;
        float Yaw = 0, Pitch = 0, Roll = 0, AnimationTime = 0;
        Engine::Vector3 Position;
    };

    QEL_FIELDS(QelObject, QEL_OBJECT_FIELDS)

    QelObject() = default;

    // The world matrix now: scale, then the rotation (RollingBasis while rolling), then the
    // translation to Position lifted by Lift.
    Engine::Matrix4x4 Transform() const;
    // Rx(roll) x Ry(-pitch) x Rz(yaw), angles in degrees.
    static Engine::Matrix4x4 RotationOf(float roll, float pitch, float yaw);
    // HeightOffset while rolling, else 0.
    float Lift() const { return (Flags & FlagRolling) != 0 ? HeightOffset : 0.0f; }
    // Starting freezes the current rotation into RollingBasis (only when not rolling yet);
    // stopping keeps the basis.
    void SetRolling(Rolling rolling);

    // Keeps the current arena, animation, angles, animation time and position for drawing
    // between this tick and the next.
    void Remember();
    // The state kept by the last Remember; none before the first.
    const std::optional<Step>& PreviousStep() const { return previousStep_; }
    // Whether drawing at blend factor alpha (0 = the last Remember, 1 = now) interpolates:
    // alpha below 1, a previous step in the same arena, and a move of at most 50 units.
    bool Blends(float alpha) const;
    // The yaw as drawn at alpha, turning the shorter way.
    float YawAt(float alpha) const;
    // The transform as drawn at alpha.
    Engine::Matrix4x4 TransformAt(float alpha) const;

    // How the collision treats the object's solids; none when it is not solid at all.
    std::optional<Collision::Solids::Footing> Footing() const;
    float DistanceTo(Engine::Vector3 point) const;
    // The heading from Position to the point in degrees, in [0, 360).
    float YawTo(Engine::Vector3 point) const;

    Engine::Vector3 SoundPosition() const override { return Position; }
    float SoundHeading() const override { return Yaw; }

    // Animation. An animation without frames counts as none.

    // Starts an animation (none for no animation). The animation already playing only lets go
    // of its hold frame; any other one, or the same one after it ended, starts at frame 0.
    void PlayAnimation(AnimationRef animation, Looping looping);
    // Whether no animation plays or it has ended.
    bool IsAnimationDone() const;
    // One step of dt seconds: moves the time on at AnimationRate x the animation's speed,
    // stops at a hold frame, wraps when looping or ends on the last frame, and adds the root
    // motion of every frame crossed, turned by the yaw, to Push (per second).
    void AdvanceAnimation(float dt);
    // The two baked frames to blend at factor alpha; none when the object does not blend, has
    // no animation, changed animation since the last Remember, restarted it, or had its frame
    // set apart from its time.
    std::optional<FramePair> FramesAt(float alpha) const;

    // Poses, in model space. Without a model: an empty pose.

    // The pose of the current frame (the rest pose without an animation).
    PoseRef PoseParts() const;
    // PoseParts with the parts hidden by HiddenParts (bit i mod 32) emptied.
    PoseRef Pose() const;
    // The box of each part in the current frame.
    std::shared_ptr<const PartBoxes> PartBounds() const;
    // The union of the boxes of the visible parts in the current frame; the model's own box
    // when none has one; both corners at zero without a model.
    Formats::Box PoseBounds() const;
    // The same over the object's PartBounds, already at hand.
    Formats::Box PoseBounds(const PartBoxes& boxes) const;

    // The index of the first model part of that name, ignoring case; -1 when none.
    int FindPart(std::string_view name) const;
    // World position of reference point i (following the animation's path for it), scaled
    // and turned by the yaw only; Position when the model has no such point.
    Engine::Vector3 ReferencePoint(int i) const;
    // World centre of part i in the current pose, through Transform; Position without a model.
    Engine::Vector3 PartCenter(int i) const;
    // The world height where the segment first meets the given model part in its current
    // pose, or none.
    std::optional<float> Floor(int part, Engine::Vector3 from, Engine::Vector3 to) const override;

    // The shared caches.

    // The model's own vertex arrays.
    static PoseRef Rest(const ModelRef& model);
    // The poses of every frame of the animation on the model, baked once.
    static BakedPoses Bake(const ModelRef& model, const AnimationRef& animation);
    static PartBoxes PoseBoxes(const Formats::Pose& pose);
    // Where along d from o the segment crosses the triangle (a, b, c), either face, as a
    // fraction in [0, 1]; none when it misses.
    static std::optional<float> Crossing(Engine::Vector3 o, Engine::Vector3 d, Engine::Vector3 a, Engine::Vector3 b,
                                         Engine::Vector3 c);
    // Empties the caches (at each level load, before any object is posed).
    static void ForgetPoses();
    // Bakes and boxes every frame of the pair ahead of use.
    static void Prepare(const ModelRef& model, const AnimationRef& animation);

private:
    // The vector turned about z by Yaw.
    Engine::Vector3 TurnedByYaw(Engine::Vector3 v) const;

    std::optional<Step> previousStep_;
};

} // namespace Qel::Game::Objects
