/*
 * Keeps a capped list of live sprite effects, recycles removed ones through a spare list, and
 * steps each one by its kind on every update. Create is the one way into Live: it asks the
 * runtime's FrameCount for the sprite and makes nothing when there are no frames. Wounds are also
 * indexed by (owner, reference point) in wounds_, which Attach, Detach and Remove keep in step
 * with Live. Update walks a pointer snapshot of Live, so effects removed or spawned during the
 * walk do not disturb it. Move asks the runtime's RayIn for collisions.
 */
#include "game/scripts/Effects.h"

#include <algorithm>

#include "engine/core/ListCopy.h"
#include "engine/core/Numbers.h"
#include "engine/core/Random.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;

namespace {

// Gravity on falling effects: 64 units per second squared at 30 ticks a second.
constexpr float EffectGravity = 0.071111f;

// Centres Next(32768) on zero by taking away half its range, giving offsets of about ±16384.
float CentredOffset(Engine::Random& random) {
    return static_cast<float>(random.Next(32768) - 16384);
}

} // namespace

std::int32_t Effects::Effect::Frame() const {
    // FrameCount is at least 1 for every effect made; a smaller one shows frame 0 instead of
    // taking a remainder by zero.
    if (FrameCount < 1) return 0;
    // Example: FrameCount 4, FrameRate 0.5, Time 7 gives step 3 and frame 0; Time 1 gives step 0
    // and frame 3. With a negative Time, the remainder can be negative, and the clamp brings the
    // frame back to FrameCount - 1.
    std::int32_t step = Engine::SaturatingInt(Time * FrameRate) % FrameCount;
    return Engine::Clamp(FrameCount - 1 - step, 0, FrameCount - 1);
}

Effects::Effects(Engine::Random& random) : random_(&random) {
    // Both lists hold at most Capacity, so reserving here means later pushes do not reallocate.
    Live.reserve(Capacity);
    spare_.reserve(Capacity);
}

bool Effects::HasEffects(const std::string& arena) const {
    for (const std::unique_ptr<Effect>& effect : Live)
        if (!effect->Removed && effect->Arena == arena) return true;
    return false;
}

std::int32_t Effects::Frames(const std::string& arena, const std::string& name) const {
    // An unset callback counts as no frames, so Create refuses every effect.
    return FrameCount ? FrameCount(arena, name) : 0;
}

Effects::Effect* Effects::Create(const std::string& arena, const std::string& name, Effects::Kind kind,
                                 Vector3 position, float scale, float frameRate) {
    if (Live.size() >= Capacity) return nullptr;
    const std::int32_t frames = Frames(arena, name);
    if (frames <= 0) return nullptr;
    std::unique_ptr<Effect> effect;
    // A reused effect is reset to defaults, so DripChance, Removed and HasPrevious from its last
    // life do not carry over.
    if (spare_.empty()) {
        effect = std::make_unique<Effect>();
    } else {
        effect = std::move(spare_.back());
        spare_.pop_back();
        *effect = Effect{};
    }
    effect->Arena = arena;
    effect->Name = name;
    effect->Kind = kind;
    effect->FrameCount = frames;
    effect->Position = position;
    effect->Scale = scale;
    effect->FrameRate = frameRate;
    effect->Serial = NextSerial++;
    Live.push_back(std::move(effect));
    // The pointer stays valid after Remove, because the unique_ptr moves to spare_ without
    // destroying the Effect.
    return Live.back().get();
}

void Effects::Remove(Effect& effect) {
    if (effect.Kind == Kind::Wound) {
        auto wound = wounds_.find({effect.Owner, effect.Point});
        // The entry is erased only if it names this effect, so removing some other effect leaves
        // the point's wound record alone.
        if (wound != wounds_.end() && wound->second == &effect) wounds_.erase(wound);
    }
    auto at = std::find_if(Live.begin(), Live.end(), [&](const std::unique_ptr<Effect>& e) { return e.get() == &effect; });
    // An effect already out of Live returns here, so a second Remove does not put it in spare_
    // twice.
    if (at == Live.end()) return;
    spare_.push_back(std::move(*at));
    Live.erase(at);
}

void Effects::Attach(Objects::QelObject& object, std::int32_t point, std::int32_t targetPoint) {
    if (wounds_.contains({&object, point})) return;
    Effect* wound = Create(object.Arena, "SL_BIG", Kind::Wound, object.ReferencePoint(point), 10.0f, 0.5f);
    if (wound == nullptr) return;
    // At rate 0.5, a Time of 2F - 1 starts on frame 0 and plays each frame once over about 2F
    // ticks. WoundStep restarts it, so the wound loops.
    wound->Time = static_cast<float>(2 * wound->FrameCount - 1);
    wound->Owner = &object;
    wound->Point = point;
    wound->TargetPoint = targetPoint;
    wounds_[{&object, point}] = wound;
}

void Effects::Detach(const Objects::QelObject& object, std::int32_t point) {
    auto wound = wounds_.find({&object, point});
    if (wound != wounds_.end()) Remove(*wound->second);
}

void Effects::SpawnDrop(const std::string& arena, Vector3 position, Vector3 velocity, float scale) {
    const char* name = random_->Next(2) == 1 ? "SL_SMA" : "SL_MED";
    Effect* drop = Create(arena, name, Kind::Drop, position, scale, 0.25f);
    if (drop == nullptr) return;
    // At rate 0.25, 4F - 1 plays the frames once over about 4F ticks. Each bounce in Move cuts 20
    // ticks from this.
    drop->Time = static_cast<float>(4 * drop->FrameCount - 1);
    drop->Velocity = velocity;
}

void Effects::SpawnTrail(const std::string& arena, Vector3 position) {
    Effect* trail = Create(arena, "TRAIL", Kind::Trail, position, 4.0f, 1.0f);
    if (trail != nullptr) trail->Time = 11.0f;
}

void Effects::SpawnBubble(const std::string& arena, Vector3 position) {
    const float d = CentredOffset(*random_);
    // The offset varies the starting scale by up to about ±3.3. For example, an offset of 5000
    // gives 11.
    Effect* bubble = Create(arena, "BUBB", Kind::Bubble, position, 10.0f + d * 0.0002f, 0.5f);
    if (bubble != nullptr) bubble->Time = 64.0f;
}

void Effects::Update(float ticks) {
    const Engine::ListCopy<Effect*> walk(Live, [](const std::unique_ptr<Effect>& e) { return e.get(); });
    for (Effect* effect : walk) {
        // The position is saved before any step, so the view can draw between the last tick and
        // this one.
        effect->HasPrevious = true;
        effect->PreviousPosition = effect->Position;
        switch (effect->Kind) {
        case Kind::Wound:
            WoundStep(*effect, ticks);
            break;
        case Kind::Drop:
        case Kind::Trail:
            Move(*effect, ticks);
            effect->Time -= ticks;
            break;
        case Kind::Bubble:
            BubbleStep(*effect, ticks);
            break;
        case Kind::Pop:
            effect->Time -= ticks;
            break;
        }
        // A wound's Time is only its animation loop, so a wound ends through Removed (owner gone)
        // or through Detach.
        if (effect->Removed || (effect->Time <= 0 && effect->Kind != Kind::Wound)) Remove(*effect);
    }
}

void Effects::WoundStep(Effect& wound, float ticks) {
    // The flag lets Update do the removal after the step.
    if (wound.Owner == nullptr || wound.Owner->Dead) {
        wound.Removed = true;
        return;
    }
    wound.Time -= ticks;
    // Each animation loop cuts DripChance by 128 to 255. From 32767, it reaches 0 after roughly
    // 128 to 256 loops, and the wound then stops dripping.
    if (wound.Time < 0) {
        wound.Time = static_cast<float>(2 * wound.FrameCount - 1);
        const std::int32_t fall = (random_->Next(32768) & 127) + 128;
        wound.DripChance = std::max(0, wound.DripChance - fall);
    }
    wound.Position = wound.Owner->ReferencePoint(wound.Point);
    if (wound.DripTime < 1) {
        // DripChance out of 32768 is the chance, each tick between bursts, of starting a 30-tick
        // burst. The jitter is up to ±0.25 on each axis.
        if (random_->Next(32768) < wound.DripChance) {
            wound.DripTime = 30;
            const float x = CentredOffset(*random_);
            const float y = CentredOffset(*random_);
            const float z = CentredOffset(*random_);
            wound.Jitter = Vector3{x, y, z} / 65536.0f;
        }
    }
    if (wound.DripTime > 0) {
        wound.DripTime -= ticks;
        const Vector3 toTarget = wound.Owner->ReferencePoint(wound.TargetPoint) - wound.Position;
        const float length = toTarget.Length();
        // When the target point coincides with the wound, the drops fly by jitter alone.
        const Vector3 dir = length > 0 ? toTarget / length : Vector3{};
        SpawnDrop(wound.Owner->Arena, wound.Position, (wound.Jitter + dir) * 0.5f, 4.0f);
    }
}

void Effects::BubbleStep(Effect& bubble, float ticks) {
    const float x = CentredOffset(*random_);
    const float y = CentredOffset(*random_);
    // The bubble gains 0.5 upward and a small random sideways push per 30 ticks, and grows by 4 in
    // scale per 30 ticks.
    bubble.Velocity += Vector3{x * 0.0001f, y * 0.0001f, 0.5f} * (ticks / 30.0f);
    bubble.Scale += 4.0f * ticks / 30.0f;
    // A hit sets Time to 0, so the check below pops the bubble at once.
    if (Move(bubble, ticks)) bubble.Time = 0;
    bubble.Time -= ticks;
    if (bubble.Time < 1) {
        const std::int32_t frames = Frames(bubble.Arena, "BUBB_POP");
        if (frames > 0) {
            // The same effect becomes the pop where it stands, keeping its Serial and FrameRate,
            // and plays the pop frames once.
            bubble.Kind = Kind::Pop;
            bubble.Name = "BUBB_POP";
            bubble.FrameCount = frames;
            bubble.Velocity = {};
            bubble.Time = static_cast<float>(2 * frames - 1);
        } else {
            // No pop in this arena: the bubble ends now rather than lingering below a tick.
            bubble.Time = 0;
        }
    }
}

bool Effects::Move(Effect& effect, float ticks) {
    const Vector3 step = effect.Velocity * ticks;
    // A zero step returns before gravity is applied, so an effect with zero velocity stays where
    // it is.
    if (step == Vector3{}) return false;
    const bool falls = effect.Kind == Kind::Drop || effect.Kind == Kind::Trail;
    std::optional<RayHit> hit;
    if (RayIn) hit = RayIn(effect.Arena, effect.Position, effect.Position + step);
    if (!hit) {
        effect.Position += step;
        if (falls) effect.Velocity.Z -= ticks * EffectGravity;
        return false;
    }
    // Backing off 0.01 along the step keeps the next ray from starting on the surface.
    effect.Position = hit->Point - Vector3::Normalize(step) * 0.01f;
    if (falls) {
        // Taking away 1.4 times the normal component leaves 0.4 of it, reversed. For example,
        // velocity z -1 against a unit normal z 1 becomes 0.4. Gravity is skipped on the tick of a
        // hit.
        effect.Velocity -= hit->Normal * (Vector3::Dot(effect.Velocity, hit->Normal) * 1.4f);
        effect.Time -= 20;
    } else {
        effect.Velocity = {};
    }
    return true;
}

} // namespace Qel::Game::Scripts
