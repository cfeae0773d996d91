// The opcode rows of combat, effects, sound and the player: health and death, firing and
// explosions, wounds, bubbles and drops, sounds, the view's shake, messages, and acting on
// the player character (hurting, pushing, teleporting) and the boss bar.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/play/hud/Messages.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Instruction;
using Formats::OperandGroup;
using Objects::QelObject;
using M = ScriptMath;

namespace {

constexpr std::int32_t AlarmCommand = 15;
// Script blasts hurt with this hit type; explode hurts everything.
constexpr std::int32_t BlastHitType = -5;
constexpr std::int32_t AllTargets = Items::BlastsVuzo | Items::BlastsObjects | Items::BlastsGroups;
constexpr float ExplosionAimHeight = 3;
// spawn_effect: chances from this on never spawn; below it they are percentages.
constexpr std::int32_t NeverChance = 150;
constexpr std::int32_t ChanceDraw = 100;
constexpr std::int32_t OwnPosition = 255;
// spawn_debris: each drop's four draws and how they spread it; the vertical one leans upward.
constexpr std::int32_t DebrisDraw = 32768;
constexpr float DebrisCentre = 16384;
constexpr float DebrisUpCentre = 2048;
constexpr float DebrisScaleStep = 0.0005f;
constexpr std::size_t BossVariables = 4;

// The object dies; its run ends.
std::int32_t Die(ScriptVm& vm, QelObject& obj) {
    vm.Runtime().Kill(obj, 0);
    return -1;
}

// The script stops for good: nothing restarts it and its gosub lists are emptied.
std::int32_t StopForGood(QelObject& obj) {
    obj.Restart = 0;
    ScriptVm::ClearStack(obj);
    return -1;
}

// 15.
std::int32_t Alarm(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.MoveCommand = AlarmCommand;
    return ins.Next;
}

// 16.
std::int32_t SetHealth(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const std::int32_t health = M::I(ins.Operands, 0);
    obj.Health = obj.MaxHealth = health;
    obj.Indestructible = health >= QelObject::IndestructibleHealth;
    return health == 0 ? Die(vm, obj) : ins.Next;
}

// 56.
std::int32_t AddHealth(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    if (obj.Health >= QelObject::IndestructibleHealth) return ins.Next;
    obj.Health += M::I(ins.Operands, 0);
    return obj.Health <= 0 ? Die(vm, obj) : ins.Next;
}

// 184: damage, radius and an unread float.
std::int32_t Explode(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const float damage = M::F(ins.Operands, 0);
    const float radius = M::F(ins.Operands, 1);
    obj.Flags |= QelObject::FlagNotTarget;
    if (damage != 0 && radius != 0)
        vm.Runtime().Items.Blast(obj.Position, M::Round(damage), radius, AllTargets, BlastHitType, nullptr,
                                 Items::Kills::None);
    return Die(vm, obj);
}

// 61.
std::int32_t Fire(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    vm.Runtime().Fire(obj, M::L(ops, 0), ScriptVm::Text(ops, 1), M::I(ops, 2));
    return ins.Next;
}

// The common part of the explosion rows: the point of the list, its sound and its sprite.
Vector3 Explosion(ScriptVm& vm, const QelObject& obj, const OperandGroup& ops) {
    const Vector3 p = ScriptVm::Point(obj, M::L(ops, 0));
    vm.Runtime().PlaySoundAt("EXPLODE", p);
    vm.Runtime().SpawnExplosion(obj.Arena, p, M::F(ops, 1), 0, ExplosionAimHeight);
    return p;
}

// 172.
std::int32_t ExplosionRow(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    Explosion(vm, obj, ins.Operands);
    return ins.Next;
}

// 178: point, scale, damage, radius, targets; the blast counts as the player's.
std::int32_t ExplosionDamage(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const Vector3 p = Explosion(vm, obj, ops);
    vm.Runtime().Items.Blast(p, M::Round(M::F(ops, 2)), M::F(ops, 3), M::I(ops, 4), BlastHitType, nullptr,
                             Items::Kills::Player);
    return ins.Next;
}

// 361.
std::int32_t FireBoltRow(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.FireBolt(obj, ins.Operands);
    return ins.Next;
}

// 89: mode, the position the mode asks for, name.
std::int32_t PlaySound(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    vm.Runtime().PlaySound(obj, ScriptVm::Text(ops, 2), M::I(ops, 0), M::At(ops, 1));
    return ins.Next;
}

// 107.
std::int32_t SetLoopSound(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().SetLoopSound(obj, ScriptVm::Text(ins.Operands, 0));
    return ins.Next;
}

// 128: "OFF" with one point for both detaches (gore or not); the rest attach with gore on.
std::int32_t AttachEffect(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const std::int32_t point = M::I(ops, 1);
    const std::int32_t target = M::I(ops, 2);
    ScriptRuntime& rt = vm.Runtime();
    if (ScriptVm::Text(ops, 0) == "OFF" && point == target) rt.Effects.Detach(obj, point);
    else if (rt.GoreOption != 0) rt.Effects.Attach(obj, point, target);
    return ins.Next;
}

// 132: chance, reference point (255: the position operand).
std::int32_t SpawnEffect(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    ScriptRuntime& rt = vm.Runtime();
    const std::int32_t chance = M::I(ops, 0);
    if (chance >= NeverChance || rt.Random.Next(ChanceDraw) >= chance) return ins.Next;
    const std::int32_t point = M::I(ops, 1);
    const Vector3 at = point == OwnPosition ? M::V(M::L(ops, 2), 0) : obj.ReferencePoint(point);
    rt.Effects.SpawnBubble(obj.Arena, at);
    return ins.Next;
}

// 135.
std::int32_t RaiseShake(ScriptVm& vm, QelObject&, const Instruction& ins) {
    vm.Runtime().RaiseShake(M::F(ins.Operands, 0));
    return ins.Next;
}

// 136: count, velocity, spread, absolute, base, scale. With gore off a count above 1 gives
// one drop and the others none.
std::int32_t SpawnDebris(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    ScriptRuntime& rt = vm.Runtime();
    const std::int32_t count = M::I(ops, 0);
    const std::int32_t n = rt.GoreOption != 0 ? count : (count > 1 ? 1 : 0);
    const Vector3 v = M::V(ops, 1);
    const float spread = M::F(ops, 4);
    Vector3 base = M::V(ops, 6);
    if (M::I(ops, 5) == 0) base = base + obj.Position;
    const float scale = M::F(ops, 9);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto r1 = static_cast<float>(rt.Random.Next(DebrisDraw));
        const auto r2 = static_cast<float>(rt.Random.Next(DebrisDraw));
        const auto r3 = static_cast<float>(rt.Random.Next(DebrisDraw));
        const auto r4 = static_cast<float>(rt.Random.Next(DebrisDraw));
        const Vector3 velocity{v.X + (r1 - DebrisCentre) * spread / DebrisDraw,
                               v.Y + (r2 - DebrisCentre) * spread / DebrisDraw,
                               v.Z + (r3 - DebrisUpCentre) * spread / DebrisDraw};
        rt.Effects.SpawnDrop(obj.Arena, base, velocity, scale + r4 * DebrisScaleStep);
    }
    return ins.Next;
}

// 109.
std::int32_t HurtVuzo(ScriptVm& vm, QelObject&, const Instruction& ins) {
    vm.Runtime().HurtVuzo(M::I(ins.Operands, 0));
    return ins.Next;
}

// 112: arena, position, yaw. Into another arena the caller's script stops for good.
std::int32_t TeleportPlayer(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const std::string& arena = ScriptVm::Text(ops, 0);
    vm.Runtime().TeleportVuzo(arena, M::V(ops, 1), M::F(ops, 4));
    return arena.empty() ? ins.Next : StopForGood(obj);
}

// 173: [arena] keeps place and facing; ["", arena, offset, yaw offset] moves by them.
std::int32_t TeleportPlayerKeep(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& target = M::L(ins.Operands, 0);
    ScriptRuntime& rt = vm.Runtime();
    const std::string& name = ScriptVm::Text(target, 0);
    if (!name.empty()) rt.TeleportVuzo(name, rt.VuzoPosition, rt.VuzoYaw);
    else rt.TeleportVuzo(ScriptVm::Text(target, 1), rt.VuzoPosition + M::V(target, 2), rt.VuzoYaw + M::F(target, 5));
    return StopForGood(obj);
}

// 181.
std::int32_t BossBarRow(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.BossBar(obj, M::L(ins.Operands, 0));
    return ins.Next;
}

// 247: flags, text name, time; only with a message queue.
std::int32_t HudMessage(ScriptVm& vm, QelObject&, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    if (Hud::Messages* messages = vm.Runtime().Messages) messages->Push(ScriptVm::Text(ops, 1), M::I(ops, 0), M::F(ops, 2));
    return ins.Next;
}

// 248.
std::int32_t PushVuzo(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().PushVuzo(obj, M::L(ins.Operands, 0));
    return ins.Next;
}

// 203: [mode, height when the mode is 1].
std::int32_t CameraTrackRow(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& list = M::L(ins.Operands, 0);
    vm.Runtime().CameraTrack(obj, M::I(list, 0), list.size() > 1 ? M::F(list, 1) : 0.0f);
    return ins.Next;
}

// 220: min x, max x, max y.
std::int32_t PlaceNearPlayer(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    vm.Runtime().PlaceNearVuzo(obj, M::F(ops, 0), M::F(ops, 1), M::F(ops, 2));
    return ins.Next;
}

} // namespace

void ScriptVm::BossBar(QelObject& obj, const OperandGroup& list) {
    ScriptRuntime::ArenaState& s = runtime_->GetArenaState(obj.Arena);
    std::int64_t value = 0;
    std::int64_t maximum = 0;
    switch (M::I(list, 0)) {
    case 0:
        maximum = M::I(list, 2);
        value = maximum - s.GroupCounters[static_cast<std::size_t>(GroupIndex(M::At(list, 1)))];
        break;
    case 1: {
        maximum = M::I(list, 4);
        auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(M::I(list, 1)));
        if (index >= BossVariables) index = 0;
        const float v = s.Variables[index];
        const float full = M::F(list, 2);
        const float empty = M::F(list, 3);
        value = M::Round(static_cast<float>(maximum) * (empty - v) / (empty - full));
        break;
    }
    default: break;
    }
    if (maximum <= 0 || !runtime_->Vuzo.Firing) return;
    runtime_->BarObject = nullptr;
    runtime_->BarValue = static_cast<std::int32_t>(std::min(value, maximum));
    runtime_->BarMax = static_cast<std::int32_t>(maximum);
    runtime_->BarTime = runtime_->BarValue > 0 ? 1.0f : 0.0f;
}

void ScriptVm::RegisterCombatRows() {
    // Health, alarm and death.
    Register(15, Alarm);
    Register(16, SetHealth);
    Register(56, AddHealth);
    Register(184, Explode);
    // Firing and explosions.
    Register(61, Fire);
    Register(172, ExplosionRow);
    Register(178, ExplosionDamage);
    Register(361, FireBoltRow);
    // Effects and sounds.
    Register(89, PlaySound);
    Register(107, SetLoopSound);
    Register(128, AttachEffect);
    Register(132, SpawnEffect);
    Register(135, RaiseShake);
    Register(136, SpawnDebris);
    // The player, the camera and messages.
    Register(109, HurtVuzo);
    Register(112, TeleportPlayer);
    Register(173, TeleportPlayerKeep);
    Register(181, BossBarRow);
    Register(247, HudMessage);
    Register(248, PushVuzo);
    Register(203, CameraTrackRow);
    Register(220, PlaceNearPlayer);
}

} // namespace Qel::Game::Scripts
