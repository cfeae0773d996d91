/*
 * Runs the player's thrown items in three stages. UseItem spawns an object for the selected kind
 * and throws it, UpdateThrown ticks it in flight until Activate sets it off, and later ticks go to
 * UpdateActive, which dispatches on ThrownKind. Bomb and Decoy point at the live bomb and dummy,
 * and this code clears them when it removes those objects. Twisters are owned in a list and ticked
 * through a pointer copy. Sprite-archive animations are parsed once per name and cached, misses
 * included.
 */
#include "game/scripts/Items.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/ListCopy.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "formats/Bni.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Item = Player::Inventory::Item;
using Mix = Audio::SoundMixer;
using Objects::QelObject;

namespace {


constexpr std::int32_t Kind(Item item) {
    return static_cast<std::int32_t>(item);
}

// The kinds that may still be thrown while another item is out.
bool ThrowableBesides(std::int32_t kind) {
    return kind == Kind(Item::Dummy) || kind == Kind(Item::Seal) || kind == Kind(Item::SuperBone);
}

Vector3 Centre(const Formats::Box& box) {
    return (box.Min + box.Max) * 0.5f;
}

// The heading in degrees from one point to another in the x-y plane.
float Heading(Vector3 from, Vector3 to) {
    // The result is atan2 of dy and dx in degrees: a target straight along +y from the source
    // gives 90.
    return Engine::Degrees(std::atan2(to.Y - from.Y, to.X - from.X));
}

void Launch(Mix& mixer, const char* sound, Mix::Start start) {
    mixer.Launch(sound, start, Mix::Place::None, {}, nullptr, nullptr, Mix::Repeat::Once, 0);
}

} // namespace

// Using items

bool Items::CanUse(Item item) const {
    // Without a runtime nothing is checked and every item is allowed.
    if (runtime_ == nullptr) return true;
    // A live bomb blocks every item. Otherwise the dummy, seal and super bone always pass, and any
    // other kind is refused while a live thrown object of a kind outside those three exists,
    // bomber bombs (kind 129) included.
    if (Bomb != nullptr && !Bomb->Dead) return false;
    if (ThrowableBesides(Kind(item))) return true;
    return std::none_of(runtime_->Objects.begin(), runtime_->Objects.end(), [](const QelObject* o) {
        return !o->Dead && o->ThrownKind > 0 && !ThrowableBesides(o->ThrownKind);
    });
}

void Items::TriggerBomb() {
    // Only a bomb still held (end frame 0 or above) is released; UpdateBomb explodes it once its
    // animation finishes.
    if (Bomb != nullptr && !Bomb->Dead && Bomb->AnimationEndFrame >= 0) Bomb->AnimationEndFrame = QelObject::NoHoldFrame;
}

void Items::UseItem() {
    if (runtime_ == nullptr) return;
    ScriptRuntime& r = *runtime_;
    const std::int32_t kind = Kind(r.Vuzo.Inventory.SelectedItem());
    // The inventory holds nothing else.
    if (kind < 1 || kind >= static_cast<std::int32_t>(TypeNames.size()) || r.CurrentArena.empty()) return;
    const QelObject& controller = r.GetArenaState(r.CurrentArena).Controller;
    QelObject* obj = r.Spawn(controller, std::string(TypeNames[static_cast<std::size_t>(kind)]),
                             r.Vuzo.Position + Vector3{0, 0, 4}, ScriptMath::Wrap360(r.Vuzo.Yaw), -1, 0,
                             ScriptRuntime::Spawning::Plain);
    if (obj == nullptr) return;
    const bool lasting = kind == Kind(Item::Seal) || kind == Kind(Item::SuperBone);
    obj->Flags |= ThrowFlags;
    obj->ThrownKind = kind;
    // Seal and super bone get 750 ticks and the others 150; UpdateThrown counts them down in
    // flight and sets the item off at zero.
    obj->ItemTicks = lasting ? 750 : 150;
    obj->Friction = 0;
    // UpdateThrown grows the scale by about 0.1 a tick up to 1, so full size comes after roughly
    // nine ticks.
    obj->Scale = 0.1f;
    const float speed = kind == Kind(Item::Grenade) ? 75.0f : 25.0f;
    const Engine::Vector2 ahead = ScriptMath::FromAngle(obj->Yaw);
    // Grenades fly at 75 and other items at 25 along the yaw, with 15 upward except in the Chute
    // state: a heading of (1, 0) throws a grenade at (75, 0, 15).
    obj->Velocity = {ahead.X * speed, ahead.Y * speed, r.Vuzo.CurrentState == Player::Vuzo::State::Chute ? 0.0f : 15.0f};
    if (kind == Kind(Item::Dummy)) {
        obj->PlayAnimation(GetAnimation("SW_DUM_I"), QelObject::Looping::Once);
        obj->AnimationEndFrame = 0;
    }
    // The item is consumed last, so a failed spawn keeps it.
    r.Vuzo.Inventory.Consume();
}

// Thrown items

void Items::UpdateThrown(QelObject& item) {
    if (runtime_ == nullptr) return;
    if ((item.Flags & QelObject::FlagCollected) != 0) {
        runtime_->Behaviors.UpdatePickup(item);
        return;
    }
    if ((item.Flags & FlagGoneOff) != 0) {
        UpdateActive(item);
        return;
    }
    item.Scale = std::min(1.0f, item.Scale + 0.10000001f);
    if (item.ThrownKind == Kind(Item::Seal)) item.Roll = ScriptMath::Wrap360(item.Roll + 1);
    // Bomber bombs tip down by 1.5 degrees a tick, stopping at -90.
    if (item.ThrownKind == BomberBomb) item.Pitch = std::max(-90.0f, item.Pitch - 1.5000001f);
    if (HitsObject(item)) item.ContactFlags |= QelObject::ContactItemTouched;
    item.ItemTicks -= 1;
    const bool landed = (item.ContactFlags & QelObject::ContactFloor) != 0;
    const bool touched =
        (item.ContactFlags & (QelObject::ContactCollided | QelObject::ContactFloor | QelObject::ContactItemTouched)) != 0;
    // The conditional binds loosest. A mortar goes off only on floor contact, with no timeout;
    // every other kind goes off on any contact or when its ticks run out.
    if (item.ThrownKind == Kind(Item::Mortar) ? landed : touched || item.ItemTicks <= 0) Activate(item);
}

bool Items::HitsObject(const QelObject& item) {
    ScriptRuntime& r = *runtime_;
    // Grenades and bomber bombs hit any solid live object; other kinds hit only objects with
    // FlagItemTarget.
    const bool any = item.ThrownKind == Kind(Item::Grenade) || item.ThrownKind == BomberBomb;
    for (QelObject* obj : r.Objects) {
        if (obj == &item || obj->Dead || obj->Health == 0 || obj->Arena != item.Arena) continue;
        if ((obj->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotSolid2)) != 0) continue;
        if (item.ThrownKind == BomberBomb && (obj->Flags & QelObject::FlagNotTarget) != 0) continue;
        if (!any && (obj->Flags & FlagItemTarget) == 0) continue;
        const Formats::Box box = r.GetWorldBounds(*obj);
        // The segment test from the previous position catches an item that crossed a box between
        // two ticks.
        if (ScriptMath::Contains(box, item.Position) || ScriptMath::SegmentEntry(box, item.PreviousPosition, item.Position))
            return true;
    }
    return false;
}

void Items::Activate(QelObject& item) {
    ScriptRuntime& r = *runtime_;
    item.Velocity = {};
    // Contact bits from flight are cleared so they do not carry into the gone-off stage.
    item.Flags = (item.Flags & ~(QelObject::FlagGravity | QelObject::FlagCollides)) | FlagGoneOff;
    item.ContactFlags &= ~(QelObject::ContactCollided | QelObject::ContactFloor | QelObject::ContactItemTouched);
    switch (item.ThrownKind) {
    case Kind(Item::Dummy): {
        item.ItemTicks = 450;
        const Engine::Vector2 ahead = ScriptMath::FromAngle(item.Yaw);
        // The dummy walks on at 5 along its yaw with gravity and collisions back, for 450 ticks.
        item.Velocity = {ahead.X * 5, ahead.Y * 5, 0};
        item.Flags |= QelObject::FlagGravity | QelObject::FlagCollides;
        item.PlayAnimation(GetAnimation("SW_DUM_M"), QelObject::Looping::Loop);
        r.SetLoopSound(item, "DUMMY");
        Decoy = &item;
        break;
    }
    case Kind(Item::InterestingBomb):
        item.PlayAnimation(GetAnimation("SW_INTER"), QelObject::Looping::Once);
        // End frame 0 keeps the bomb waiting while UpdateBomb counts down its 600 ticks.
        item.AnimationEndFrame = 0;
        item.ItemTicks = 600;
        Bomb = &item;
        break;
    case Kind(Item::Tornado):
        AddTwister(item, 0);
        item.ItemTicks = 60;
        // Parameter is the tick count below which UpdateTornado adds the next twister.
        item.Parameter = 45;
        Launch(r.Mixer, "TORNADO", Mix::Start::Once);
        break;
    case Kind(Item::Mortar):
        item.PlayAnimation(GetAnimation("SW_THUMP"), QelObject::Looping::Once);
        item.ItemTicks = 30;
        item.Parameter = 0;
        // Parameter counts the thumps done; the first frame check runs in this same tick.
        UpdateMortar(item);
        break;
    case Kind(Item::Grenade):
    case BomberBomb: {
        const Vector3 at = item.Position;
        // Objects and groups take 150 within radius 40, the player a separate 75 within the same
        // radius, and the item is removed at once.
        Blast(at, 150, 40, BlastsObjects | BlastsGroups, -7, &item, Kills::Player);
        Blast(at, 75, 40, BlastsVuzo, -7, &item, Kills::Player);
        r.SpawnExplosion(item.Arena, at, 2, 0, 3);
        r.PlaySoundAt("EXPLODE", at);
        r.Remove(item);
        break;
    }
    case Kind(Item::Key):
        StartNuke(item);
        break;
    default:
        break;
    }
}

void Items::StartNuke(QelObject& item) {
    ScriptRuntime& r = *runtime_;
    if (auto model = r.FindModel(item.Arena, "SW_NUKE")) {
        item.TypeName = "SW_NUKE";
        item.Model = std::move(model);
    }
    item.ItemTicks = 900;
    item.PlayAnimation(GetAnimation("SW_NUKE"), QelObject::Looping::Once);
    item.AnimationTime = 1;
    // The flash is raised to at least 255 and never lowered.
    r.Vuzo.WhiteFlash = std::max(255.0f, r.Vuzo.WhiteFlash);
    // A voice the item's script started would otherwise play on with nothing to stop it.
    r.Mixer.StopVoice(item.LoopSound);
    item.LoopSound = r.Mixer.Launch("NUKE", Mix::Start::New, Mix::Place::None, {}, nullptr, nullptr, Mix::Repeat::Once, 0);
}

// Items that have gone off

void Items::UpdateActive(QelObject& item) {
    switch (item.ThrownKind) {
    case Kind(Item::InterestingBomb):
        UpdateBomb(item);
        return;
    case Kind(Item::Tornado):
        UpdateTornado(item);
        return;
    case Kind(Item::Mortar):
        UpdateMortar(item);
        return;
    case Kind(Item::Key):
        UpdateNuke(item);
        return;
    case Kind(Item::Seal):
    case Kind(Item::SuperBone):
        UpdateSeal(item);
        return;
    default:
        break;
    }
    item.ItemTicks -= 1;
    if (item.ItemTicks > 0) return;
    // Dummies and other kinds without a case count down and are removed at zero, after the shared
    // pointers are cleared so they never point at a removed object.
    if (Bomb == &item) Bomb = nullptr;
    if (Decoy == &item) Decoy = nullptr;
    runtime_->Remove(item);
}

void Items::UpdateBomb(QelObject& item) {
    ScriptRuntime& r = *runtime_;
    Bomb = &item;
    if (item.AnimationEndFrame == 0) {
        item.Yaw = ScriptMath::Wrap360(item.Yaw + 7.833334f);
        item.ItemTicks -= 1;
        // An untriggered bomb spins about 7.8 degrees a tick and releases itself once its 600
        // ticks run out.
        if (item.ItemTicks <= 0) item.AnimationEndFrame = QelObject::NoHoldFrame;
    }
    if (item.AnimationEndFrame == 0 || !item.IsAnimationDone()) return;
    const Vector3 at = item.Position;
    // No source is passed: objects and groups take 450 within radius 80, and the player takes 67.
    Blast(at, 450, 80, BlastsObjects | BlastsGroups, -9, nullptr, Kills::Player);
    Blast(at, 67, 80, BlastsVuzo, -9, nullptr, Kills::Player);
    r.SpawnExplosion(item.Arena, at, 3, 0, 3);
    r.PlaySoundAt("EXPLODE", at);
    r.Remove(item);
    Bomb = nullptr;
}

void Items::UpdateTornado(QelObject& item) {
    item.Yaw = ScriptMath::Wrap360(item.Yaw + 12.000001f);
    item.ItemTicks -= 1;
    // From 60 ticks with a threshold of 45, new twisters come at ticks 44, 29 and 14, each
    // lowering the threshold by 15; with Activate's first twister that makes four before the kill
    // at 0.
    if (item.Parameter > static_cast<float>(item.ItemTicks)) {
        item.Parameter -= 15;
        AddTwister(item, item.Yaw);
    }
    if (item.ItemTicks <= 0) runtime_->Kill(item, 0);
}

void Items::UpdateMortar(QelObject& item) {
    ScriptRuntime& r = *runtime_;
    if (item.IsAnimationDone()) {
        r.Kill(item, 0);
        return;
    }
    // Parameter comes from saves too: any value, NaN included, stays a count of thumps.
    const std::int32_t k = Engine::SaturatingInt(item.Parameter);
    if (k < 0 || k >= static_cast<std::int32_t>(ThumpFrames.size())) return;
    // There is at most one thump per tick: at frame 60, Parameter 1 passes ThumpFrames[1] = 54 and
    // becomes 2, and the next thump waits for frame 64.
    if (item.AnimationFrame < ThumpFrames[static_cast<std::size_t>(k)]) return;
    item.Parameter = static_cast<float>(k + 1);
    // From the fourth thump on, a player on the ground takes knock damage 5.
    if (k + 1 >= 4 && r.Vuzo.OnGround) r.Vuzo.KnockDamage = 5;
    r.RaiseShake(5);
    // The loop walks a copy because Kill can change the live list.
    const Engine::ListCopy<QelObject*> copy(r.Objects);
    for (QelObject* obj : copy) {
        if (obj == &item || obj->Dead || obj->Arena != item.Arena) continue;
        if ((obj->Flags & (FlagThrown | QelObject::FlagNotTarget | QelObject::FlagNotSolid)) != 0) continue;
        const std::string type = Engine::ToUpperAscii(obj->TypeName);
        if (std::find(Unshaken.begin(), Unshaken.end(), type) != Unshaken.end()) continue;
        if ((obj->ContactFlags & QelObject::ContactFloor) != 0) obj->Velocity.Z += 5;
        // The hit comes from the player's side, and the kill direction is the opposite heading.
        const float a = Heading(r.VuzoPosition, Centre(r.GetWorldBounds(*obj)));
        obj->HitEvent = -1;
        obj->HitType = -3;
        obj->HitDirection = a;
        // An object already at 0 is dying (its death script is due): it is not killed twice.
        if (obj->Health <= 0) continue;
        if (obj->Health < QelObject::IndestructibleHealth)
            obj->Health = Reduced(obj->Health, 4, r.OneHitKills != 0 && ScriptRuntime::IsOneHitTarget(*obj));
        if (obj->Health <= 0) r.Kill(*obj, a + 180);
    }
}

void Items::UpdateNuke(QelObject& item) {
    ScriptRuntime& r = *runtime_;
    if (!item.IsAnimationDone()) {
        r.RaiseShake(3);
        if (item.AnimationFrame > 70) {
            // After frame 70 the flash ramps to 255 over the remaining frames: with 120 frames,
            // frame 95 gives 255 * 25 / 50 = 127.5, rounded half-even to 128.
            const float span = static_cast<float>(std::max(1, item.Animation->FrameCount - 70));
            const float flash =
                Engine::RoundHalfEven(255.0f * static_cast<float>(item.AnimationFrame - 70) / span);
            r.Vuzo.WhiteFlash = std::max(r.Vuzo.WhiteFlash, flash);
        }
        return;
    }
    const Vector3 at = item.Position;
    for (QelObject* obj : r.Objects)
        if (!obj->Dead && (obj->Flags & QelObject::FlagDoor) != 0 && Vector3::Distance(obj->Position, at) <= NukeReach)
            obj->DoorState = (obj->DoorState & 0x1F) | 0x80;
    Blast(at, 200, 60, BlastsObjects | BlastsGroups, -8, nullptr, Kills::Player);
    Blast(at, 19, 60, BlastsVuzo, -8, nullptr, Kills::Player);
    r.PlaySoundAt("EXPLODE", at);
    const auto [base, range] = ScriptRuntime::SparkPairs[static_cast<std::size_t>(ScriptRuntime::Spark::Metal)];
    r.Debris.Spark(item.Arena, at, 16, 1.0f, base, range, 1.0f, Debris::Launch::Fly);
    r.SpawnExplosion(item.Arena, at, 3, 0, 3);
    r.Remove(item);
}

void Items::UpdateSeal(QelObject& item) {
    ScriptRuntime& r = *runtime_;
    constexpr std::int32_t Held = 0x1;
    constexpr std::int32_t Landed = 0x2;
    constexpr std::int32_t LastingTicks = 601;
    if ((item.ScriptFlags & Held) != 0) {
        item.Scale = 1;
        item.Flags &= ~QelObject::FlagPickup;
    } else {
        // The item becomes pickable once its ticks fall below 601.
        if (item.ItemTicks < LastingTicks) item.Flags |= QelObject::FlagPickup;
        if (item.ThrownKind == Kind(Item::SuperBone)) {
            // The super bone stops counting at 600 and never expires. The seal counts down to 0,
            // then shrinks by a tenth each tick and is killed on the 22nd shrink from full size
            // (0.9^22 is about 0.098).
            if (item.ItemTicks >= LastingTicks) item.ItemTicks -= 1;
        } else if (--item.ItemTicks <= 0) {
            item.Scale *= 0.9f;
            if (item.Scale < 0.1f) r.Kill(item, 0);
            return;
        }
    }
    // This runs only once: with no animation set, the item gets gravity and collisions back and
    // plays the arena's XMT_LAND.
    if (item.Animation == nullptr && (item.ScriptFlags & Landed) == 0) {
        item.Roll = 0;
        item.ScriptFlags |= Landed;
        item.Flags = (item.Flags | QelObject::FlagGravity | QelObject::FlagCollides) & ~QelObject::FlagLoop;
        item.PlayAnimation(r.FindArenaAnimation(item.Arena, "XMT_LAND"), QelObject::Looping::Once);
    }
}

// Twisters

Twister& Items::AddTwister(const QelObject& item, float angle) {
    auto twister = std::make_unique<Twister>();
    twister->Runtime = runtime_;
    twister->Arena = item.Arena;
    twister->Angle = angle;
    twister->Position = twister->Centre = item.Position;
    // Each twister sits behind a unique_ptr, so the returned reference stays valid as the list
    // grows.
    Twisters.push_back(std::move(twister));
    return *Twisters.back();
}

void Items::UpdateTwisters() {
    if (runtime_ == nullptr || Twisters.empty()) return;
    twisterWalk_.clear();
    // Pointers are copied first because Tick receives Twisters and the erase below changes it.
    for (const auto& twister : Twisters) twisterWalk_.push_back(twister.get());
    for (Twister* twister : twisterWalk_) {
        // Twisters outside the current arena are kept but not ticked; a Tick returning false
        // removes that twister, matched by identity.
        if (twister->Arena != runtime_->CurrentArena || twister->Tick(Twisters)) continue;
        std::erase_if(Twisters, [twister](const std::unique_ptr<Twister>& t) { return t.get() == twister; });
    }
    twisterWalk_.clear();
}

// Animations

std::vector<Items::AnimationRef> Items::Animations() {
    std::vector<AnimationRef> found;
    for (std::string_view name : PreparedAnimations)
        if (AnimationRef animation = GetAnimation(std::string(name))) found.push_back(std::move(animation));
    return found;
}

Items::AnimationRef Items::GetAnimation(const std::string& name) {
    // A cached answer returns at once, a cached none included.
    if (auto it = animations_.find(name); it != animations_.end()) return it->second;
    AnimationRef animation;
    if (sprites_) {
        if (const auto* entry = sprites_->Index.Entries.find(name)) {
            try {
                animation = std::make_shared<const Formats::ModelAnimation>(
                    Formats::ModelAnimation::Parse(name, sprites_->Index.Data, entry->Offset));
            } catch (const std::out_of_range& e) {
                std::cerr << "item animation " << name << ": " << e.what() << "\n";
            } catch (const Engine::FormatError& e) {
                std::cerr << "item animation " << name << ": " << e.what() << "\n";
            }
        }
    }
    animations_.emplace(name, animation);
    return animation;
}

} // namespace Qel::Game::Scripts
