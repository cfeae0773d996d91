// How the script objects meet the player character: his hits and pushes, the solids he walks
// against and the objects that carry him, touch damage, the pickups he collects and the cow
// that one of them drops.
#include <cmath>
#include <limits>

#include "engine/core/Numbers.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Box;

namespace {

// The cow that "SW_ZUB" drops: FlagCow | FlagNotSolid2 | FlagCollides | FlagGravity.
constexpr std::int32_t CowFlags = 0x40000806;
constexpr float CowReach = 600;
constexpr std::int32_t CollectedFlags = QelObject::FlagCollected | 0x1000;

// Reads bit `part` of the mask, taken modulo 32, so part 33 reads bit 1; the shift is done on the
// unsigned value so bit 31 reads like any other bit.
bool IsHidden(std::int32_t mask, std::size_t part) {
    return ((static_cast<std::uint32_t>(mask) >> (part % 32)) & 1u) != 0;
}

// Health less the damage, kept within the int range.
void TakeDamage(QelObject& o, std::int32_t damage) {
    // Objects at or above IndestructibleHealth keep their health; the subtraction is done in 64
    // bits and clamped, so a huge damage stops at the int minimum instead of wrapping round.
    if (o.Health < Objects::QelObject::IndestructibleHealth)
        o.Health = Engine::ClampToInt(std::int64_t{o.Health} - damage);
}

} // namespace

// While the ride takes hits and something is ridden, the damage goes to the ridden object instead
// of the player, and it is killed at zero health or below; otherwise the player takes the damage
// himself.
void ScriptRuntime::HurtVuzo(std::int32_t damage) {
    if (Rides.TakesHits()) {
        if (QelObject* ridden = Rides.Ridden()) {
            TakeDamage(*ridden, damage);
            if (ridden->Health <= 0) Kill(*ridden, 0);
            return;
        }
    }
    Vuzo.Hurt(damage);
}

Box ScriptRuntime::GetVuzoBox() const {
    // Player box of 0.6 on each side and 5 up from the feet: position (10, 20, 0) gives Min (9.4,
    // 19.4, 0) and Max (10.6, 20.6, 5).
    return {VuzoPosition - Vector3{0.6f, 0.6f, 0}, VuzoPosition + Vector3{0.6f, 0.6f, 5}};
}

QelObject* ScriptRuntime::GetVuzoPlatform() const {
    // StandingOn is reported only while the player is on the ground; in the air the result is null
    // whatever StandingOn holds.
    return Vuzo.OnGround ? Vuzo.StandingOn : nullptr;
}

std::span<const Collision::Solid> ScriptRuntime::SolidsWithin(const Box& box) {
    // solidsBuffer_ is rebuilt on each call, so a span returned earlier is invalid after the next
    // call.
    solidsBuffer_.clear();
    // The ridden object is left out, so what carries the player never blocks him.
    const QelObject* ridden = Rides.Ridden();
    for (QelObject* o : Objects) {
        if (o->Dead || o->Arena != CurrentArena || o->Health == 0 || !o->Model || o == ridden) continue;
        const std::optional<Collision::Solids::Footing> footing = o->Footing();
        if (!footing) continue;
        const std::shared_ptr<const Objects::PartBoxes> parts = o->PartBounds();
        // The whole posed bounds are tested first as a quick reject before any part is looked at.
        if (!ScriptMath::Intersects(GetWorldBounds(*o, o->PoseBounds(*parts)), box)) continue;
        for (std::size_t i = 0; i < parts->size(); ++i) {
            // Hidden and locked parts are both left out, their masks being OR-ed, as are parts
            // without a box; each remaining part becomes one solid with its object, footing and
            // part index.
            if (IsHidden(o->HiddenParts | o->LockParts, i) || !(*parts)[i]) continue;
            solidsBuffer_.push_back({GetWorldBounds(*o, (*parts)[i]), o, *footing, static_cast<std::int32_t>(i)});
        }
    }
    return solidsBuffer_;
}

std::optional<Vector3> ScriptRuntime::KeeperAt(const QelObject& keeper) {
    // A keeper gives a position only while alive and standable; otherwise there is none.
    if (keeper.Dead || (keeper.Flags & QelObject::FlagStandable) == 0) return std::nullopt;
    return keeper.Position;
}

bool ScriptRuntime::TouchDamage(QelObject& toucher, std::int32_t targets, std::int32_t damage, std::int32_t options) {
    const Box box = GetWorldBounds(toucher);
    bool hit = false;
    // Bit 1 of targets hits the player, bit 2 hits other objects in the toucher's arena.
    if ((targets & 1) != 0 && toucher.Model) {
        const Box vuzo = GetVuzoBox();
        if (ScriptMath::Intersects(box, vuzo)) {
            const std::shared_ptr<const Objects::PartBoxes> parts = toucher.PartBounds();
            // Each visible part overlapping the player hurts him once, so two overlapping parts
            // hurt him twice in one call.
            for (std::size_t i = 0; i < parts->size(); ++i) {
                if (IsHidden(toucher.HiddenParts, i) || !(*parts)[i]) continue;
                if (!ScriptMath::Intersects(GetWorldBounds(toucher, (*parts)[i]), vuzo)) continue;
                Vuzo.Hurt(damage);
                hit = true;
            }
        }
    }
    if ((targets & 2) != 0) {
        // The walk goes over a copy, so the list changing while objects are killed does not
        // disturb it.
        const Engine::ListCopy<QelObject*> copy(Objects);
        for (QelObject* o : copy) {
            if (o == &toucher || o->Dead || o->Arena != toucher.Arena) continue;
            // Non-targets and FlagNotSolid2 objects are spared; only their whole bounds are
            // tested, unlike the part test used for the player.
            if ((o->Flags & (QelObject::FlagNotTarget | QelObject::FlagNotSolid2)) != 0) continue;
            if (!ScriptMath::Intersects(GetWorldBounds(*o), box)) continue;
            hit = true;
            // The victim records hit event -3, hit type -4 and the toucher's yaw as the hit
            // direction.
            o->HitEvent = -3;
            o->HitType = -4;
            o->HitDirection = toucher.Yaw;
            TakeDamage(*o, damage);
            if (o->Health <= 0) Kill(*o, 0);
        }
    }
    // The toucher dies only when something was hit and bit 1 of options is set.
    if (hit && (options & 1) != 0) Kill(toucher, 0);
    return hit;
}

void ScriptRuntime::PushVuzo(const QelObject& source, const Formats::OperandGroup& arguments) {
    // A player already knocked or dead is not pushed again.
    if (Vuzo.Knocked() || Vuzo.Health <= 0) return;
    Engine::Vector2 push;
    float lift = 0;
    // A nonzero argument 0 pushes straight away from the source with strength argument 1 and lift
    // argument 2; zero builds the push from arguments 1 and 2 turned by the source's yaw, with
    // lift argument 3.
    if (ScriptMath::I(arguments, 0) != 0) {
        const float strength = ScriptMath::F(arguments, 1);
        const Engine::Vector2 away{Vuzo.Position.X - source.Position.X, Vuzo.Position.Y - source.Position.Y};
        const float length = away.Length();
        // A player at (3, 4) from the source with strength 10 has length 5 and gets push (6, 8);
        // when both stand at the same spot the push goes along +x.
        push = length > 0 ? away * (strength / length) : Engine::Vector2{strength, 0};
        lift = ScriptMath::F(arguments, 2);
    } else {
        const float a = ScriptMath::F(arguments, 1), b = ScriptMath::F(arguments, 2);
        const Engine::Vector2 along = ScriptMath::FromAngle(source.Yaw);
        const float c = along.X, s = along.Y;
        // With c = 1 and s = 0, a = 5 and b = 2 give push (-5, -2).
        push = {-(a * c + b * s), -(a * s + b * c)};
        lift = ScriptMath::F(arguments, 3);
    }
    // The push adds to any push the player already has, and leaving the ground lets the lift take
    // effect.
    Vuzo.KnockDamage = 0;
    Vuzo.Invulnerable = 3;
    Vuzo.Push += push;
    Vuzo.StopFiring();
    Vuzo.OnGround = false;
    using State = Player::Vuzo::State;
    // The knocked animation restarts unless a knock is already running with time on it, which
    // keeps its state time and frame.
    if (Vuzo.CurrentState != State::Knocked || !(Vuzo.StateTime > 0)) {
        Vuzo.CurrentState = State::Knocked;
        Vuzo.StateTime = 0;
        Vuzo.Frame = 0;
    }
    Vuzo.VerticalSpeed += lift;
}

void ScriptRuntime::CollectPickups() {
    // The walk goes over a copy, since collecting can remove attached objects.
    const Engine::ListCopy<QelObject*> copy(Objects);
    for (QelObject* o : copy) {
        if (o->Dead || o->Arena != CurrentArena || (o->Flags & QelObject::FlagPickup) == 0) continue;
        if ((o->Flags & (QelObject::FlagCollected | QelObject::FlagNotSolid)) != 0) continue;
        const Box bounds = GetWorldBounds(*o);
        // The zone is the pickup's bounds widened by 1 on each side, 5 below and 1 above.
        const Box zone{bounds.Min - Vector3{1, 1, 5}, bounds.Max + Vector3{1, 1, 1}};
        const bool touched = ScriptMath::Contains(zone, VuzoPosition) ||
                             ScriptMath::SegmentEntry(zone, VuzoPreviousPosition, VuzoPosition).has_value();
        if (!touched) continue;
        const std::string sound = Vuzo.Inventory.Collect(o->TypeName, Vuzo.Health);
        // An empty sound means the inventory did not take the pickup; it stays to be tried on a
        // later tick.
        if (sound.empty()) continue;
        Mixer.Launch(sound, Audio::SoundMixer::Start::Restart, Audio::SoundMixer::Place::None, {}, nullptr, nullptr,
                     Audio::SoundMixer::Repeat::Once, 0);
        if (o->TypeName == "SW_ZUB") DropCow();
        // Setting FlagCollected makes later calls skip this pickup; it also stops falling and
        // moving, and its attached object is removed.
        o->Flags |= CollectedFlags;
        o->Flags &= ~QelObject::FlagGravity;
        o->ParameterTimer = 30;
        o->Velocity = {};
        if (o->Attached != nullptr) {
            Remove(*o->Attached);
            o->Attached = nullptr;
        }
    }
}

void ScriptRuntime::DropCow() {
    Mixer.Launch("COW", Audio::SoundMixer::Start::Restart, Audio::SoundMixer::Place::None, {}, nullptr, nullptr,
                 Audio::SoundMixer::Repeat::Once, 0);
    QelObject* target = CowTarget();
    // The cow spawns 100 above its target, or above the player when no target qualifies; a failed
    // spawn gives no cow.
    const Vector3 above = (target != nullptr ? target->Position : VuzoPosition) + Vector3{0, 0, 100};
    QelObject* cow = Spawn(GetArenaState(CurrentArena).Controller, "SW_HCOW", above, 0, -1, 0, Spawning::Plain);
    if (cow == nullptr) return;
    cow->Flags = CowFlags;
    cow->Health = Objects::QelObject::IndestructibleHealth;
    // The cow starts falling at its own gravity, and recording its target keeps CowTarget from
    // aiming a second cow at the same object.
    cow->Velocity.Z = -cow->Gravity;
    cow->CowTarget = target;
    cow->ParameterTimer = 0.5f;
}

QelObject* ScriptRuntime::CowTarget() {
    QelObject* best = nullptr;
    float bestScore = std::numeric_limits<float>::infinity();
    for (QelObject* o : Objects) {
        // Only living, destructible, solid targets in the current arena within CowReach of the
        // player take part.
        if (o->Dead || o->Arena != CurrentArena || o->Health >= Objects::QelObject::IndestructibleHealth) continue;
        if ((o->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotTarget)) != 0) continue;
        const float d = Vector3::Distance(VuzoPosition, o->Position);
        if (d > CowReach) continue;
        const float heading =
            Engine::Degrees(std::atan2(o->Position.Y - VuzoPosition.Y, o->Position.X - VuzoPosition.X));
        const float a = std::fabs(ScriptMath::WrapAngle(VuzoYaw - heading));
        // Distance plus a facing penalty: none within 30 degrees of the player's yaw, 400 below 50
        // and 1000 beyond; 200 away at 40 degrees scores 600 and loses to 500 away at 10 degrees,
        // which scores 500.
        const float score = d + (a < 30 ? 0.0f : a < 50 ? 400.0f : 1000.0f);
        // An equal score passes, so among ties the later object wins; the costly checks come after
        // this cheap one.
        if (score > bestScore) continue;
        // Something between 5 and 105 above the object rules it out.
        if (Raycast(o->Position + Vector3{0, 0, 5}, o->Position + Vector3{0, 0, 105})) continue;
        bool aimedAt = false;
        for (const QelObject* cow : Objects)
            if (!cow->Dead && (cow->Flags & QelObject::FlagCow) != 0 && cow->CowTarget == o) aimedAt = true;
        if (aimedAt) continue;
        best = o;
        bestScore = score;
    }
    return best;
}

} // namespace Qel::Game::Scripts
