#pragma once
// The level's small animated sprites: slime wounds on objects, the drops they shed, bubbles
// and their pops, and the puffs that flying debris leaves. The effects view draws the live
// ones every frame, between their previous and current positions.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "game/scripts/RayHit.h"

namespace Qel::Engine {
class Random;
}
namespace Qel::Game::Objects {
class QelObject;
}

namespace Qel::Game::Scripts {

class Effects {
public:
    enum class Kind : std::int32_t { Wound = 0, Drop = 1, Bubble = 2, Pop = 3, Trail = 4 };

    // One live effect.
    class Effect {
    public:
        std::string Arena;             // the arena it lives and collides in
        std::string Name;              // its animated texture (sprite)
        Objects::QelObject* Owner = nullptr; // the object a wound is attached to
        Effects::Kind Kind = Effects::Kind::Wound;
        std::int32_t FrameCount = 1;   // frames of Name in Arena
        float Scale = 1.0f;            // drawn size: sprite pixels x Scale / 256 world units
        float FrameRate = 0.5f;        // frames per tick of remaining time
        float Time = 0.0f;             // remaining time in ticks; also drives the frame
        std::int32_t Point = 0;        // the owner's reference point a wound sits on
        std::int32_t TargetPoint = 0;  // the owner's reference point its drops fly toward
        std::int32_t DripChance = 32767;
        float DripTime = 0.0f;
        bool Removed = false;
        Engine::Vector3 Position;
        Engine::Vector3 Velocity;      // units per tick
        Engine::Vector3 Jitter;
        bool HasPrevious = false;      // PreviousPosition holds the position at the last tick
        Engine::Vector3 PreviousPosition;
        std::int32_t Serial = 0;       // given when it is made, the same while it lives

        // The frame shown: FrameCount - 1 - ((Time x FrameRate, truncated) mod FrameCount),
        // clamped to 0 .. FrameCount - 1, so the frames advance as the time runs out.
        std::int32_t Frame() const;
    };

    // At most this many effects live at once.
    static constexpr std::size_t Capacity = 96;

    explicit Effects(Engine::Random& random);

    // Starts a slime wound on the object's reference point, dripping toward the target point;
    // nothing when that point already has one.
    void Attach(Objects::QelObject& object, std::int32_t point, std::int32_t targetPoint);
    // Removes the object's wound at the point, if any.
    void Detach(const Objects::QelObject& object, std::int32_t point);
    // A slime drop flying off with the velocity (units per tick).
    void SpawnDrop(const std::string& arena, Engine::Vector3 position, Engine::Vector3 velocity, float scale);
    // A puff left by flying debris.
    void SpawnTrail(const std::string& arena, Engine::Vector3 position);
    // A bubble that rises, grows and pops.
    void SpawnBubble(const std::string& arena, Engine::Vector3 position);

    // Whether a live effect is in the arena.
    bool HasEffects(const std::string& arena) const;

    // A new effect of the sprite, appended to Live; none when Capacity are live or the arena
    // has no frames of the sprite.
    Effect* Create(const std::string& arena, const std::string& name, Effects::Kind kind, Engine::Vector3 position,
                   float scale, float frameRate);
    // Takes the effect out of Live (and its wound record with it).
    void Remove(Effect& effect);

    // Moves the effects on by the given number of ticks. Effects made meanwhile wait for the
    // next update.
    void Update(float ticks);
    // Moves a drop, trail or bubble by its velocity against the arena's world; whether it
    // hit. Drops and trails fall and bounce, the rest stop where they hit.
    bool Move(Effect& effect, float ticks);

    // The frame count of a sprite in an arena, 0 when the arena has none of that name (then
    // no effect of it is made); set by the runtime.
    std::function<std::int32_t(const std::string& arena, const std::string& name)> FrameCount;
    // The first crossing of a segment with an arena's world, none when it is clear; set by
    // the runtime (its RayIn).
    std::function<std::optional<RayHit>(const std::string& arena, Engine::Vector3 from, Engine::Vector3 to)> RayIn;

    // The live effects in creation order.
    std::vector<std::unique_ptr<Effect>> Live;
    // The serial the next effect gets.
    std::int32_t NextSerial = 1;

private:
    void WoundStep(Effect& effect, float ticks);
    void BubbleStep(Effect& effect, float ticks);
    std::int32_t Frames(const std::string& arena, const std::string& name) const;

    Engine::Random* random_;
    // The wound on each (object, reference point).
    std::map<std::pair<const Objects::QelObject*, std::int32_t>, Effect*> wounds_;
    // Removed effects kept for the next ones, so that steady play allocates nothing.
    std::vector<std::unique_ptr<Effect>> spare_;
};

} // namespace Qel::Game::Scripts
