// The opcode rows of setters and animation: fields of the running object, of the player
// character and of the level, the object's model animation and the level's animated textures.
// Every row goes on with the next instruction.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/core/Numbers.h"
#include "game/play/player/Vuzo.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

using Formats::Instruction;
using Formats::OperandGroup;
using Objects::QelObject;
using M = ScriptMath;

namespace {

// Growing scale runs at the rate a second, shrinking at half of it (30 ticks a second).
constexpr float GrowTicks = 30.0f;
constexpr float ShrinkTicks = 60.0f;
// set_hurt_flash: the knock damage that knocks the player character down.
constexpr float KnockDown = 5.0f;
// set_2d0_block: the rope's colour and mask while it is shown.
constexpr std::int32_t RopeShownColor = 1;
constexpr std::int32_t RopeShownMask = 255;
// set_weak_parts fills this many entries.
constexpr std::size_t WeakParts = 8;
constexpr float FramesPerSecond = 30.0f;

// A float field set from a value operand (a constant or a script variable).
template <float QelObject::*Field> std::int32_t SetValue(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    obj.*Field = vm.Value(obj, M::At(ins.Operands, 0));
    return ins.Next;
}

// A float field set from a plain float operand.
template <float QelObject::*Field> std::int32_t SetFloat(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.*Field = M::F(ins.Operands, 0);
    return ins.Next;
}

// An integer field set from an integer operand.
template <std::int32_t QelObject::*Field> std::int32_t SetInt(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.*Field = M::I(ins.Operands, 0);
    return ins.Next;
}

// 24: the sound played when the animation reaches the frame (numbered from 1).
std::int32_t SetFrameSound(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.FrameSoundFrame = Engine::ClampToInt(static_cast<std::int64_t>(M::I(ins.Operands, 0)) - 1);
    obj.FrameSound = ScriptVm::Text(ins.Operands, 1);
    return ins.Next;
}

// 25 and 26.
template <std::size_t Entry> std::int32_t SetLabel(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Labels[Entry] = ScriptVm::Text(ins.Operands, 0);
    return ins.Next;
}

void SetFlag(QelObject& obj, std::int32_t flag, bool on) {
    obj.Flags = on ? (obj.Flags | flag) : (obj.Flags & ~flag);
}

// 41: 0 neither, 2 a platform one may stand on, any other a platform only.
std::int32_t SetTargetable(ScriptVm&, QelObject& obj, const Instruction& ins) {
    const std::int32_t mode = M::I(ins.Operands, 0);
    SetFlag(obj, QelObject::FlagPlatform, mode != 0);
    SetFlag(obj, QelObject::FlagStandable, mode == 2);
    return ins.Next;
}

// 83: a value sets the scale; the stored pair (target, rate) moves it one tick toward the
// target, never past it.
std::int32_t SetScale(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const Formats::Operand& operand = M::At(ins.Operands, 0);
    if (operand.If<OperandGroup>() == nullptr) {
        obj.Scale = vm.Value(obj, operand);
        return ins.Next;
    }
    const OperandGroup& pair = M::L(operand);
    const float target = M::F(pair, 0);
    const float rate = M::F(pair, 1);
    if (target > obj.Scale) obj.Scale = std::min(obj.Scale * (1 + rate / GrowTicks), target);
    else if (target < obj.Scale) obj.Scale = std::max(obj.Scale * (1 - rate / ShrinkTicks), target);
    return ins.Next;
}

// 85.
std::int32_t SetRolling(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.SetRolling(M::I(ins.Operands, 0) != 0 ? QelObject::Rolling::On : QelObject::Rolling::Off);
    return ins.Next;
}

// 97: 0 keeps the object level (no banking, no roll).
std::int32_t SetBanking(ScriptVm&, QelObject& obj, const Instruction& ins) {
    const bool on = M::I(ins.Operands, 0) != 0;
    SetFlag(obj, QelObject::FlagNoBanking, !on);
    if (!on) obj.Roll = 0;
    return ins.Next;
}

// 111: the low 16 bits.
std::int32_t SetInstance(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.InstanceId = M::I(ins.Operands, 0) & 0xFFFF;
    return ins.Next;
}

// 198: parts whose names start with the prefix take hits of their own; the fourth operand
// is not used.
std::int32_t SetWeakParts(ScriptVm&, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    obj.Flags |= QelObject::FlagWeakParts;
    obj.WeakPrefix = ScriptVm::Text(ops, 0);
    obj.WeakPrefixLength = M::I(ops, 1);
    obj.PartHealth.assign(WeakParts, M::I(ops, 2) & 0xFFFF);
    obj.PartMaxHealth = obj.PartHealth;
    return ins.Next;
}

// 202.
std::int32_t SetSkyMode(ScriptVm& vm, QelObject&, const Instruction& ins) {
    vm.Runtime().SkyMode = M::I(ins.Operands, 0);
    return ins.Next;
}

// 205.
std::int32_t SetIndestructible(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Indestructible = M::I(ins.Operands, 0) != 0;
    return ins.Next;
}

// 215: the larger of the flash on screen and the value, rounded half to even.
std::int32_t ScreenFlash(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const float value = vm.Value(obj, M::At(ins.Operands, 0));
    float& flash = vm.Runtime().Vuzo.WhiteFlash;
    flash = std::max(flash, static_cast<float>(Engine::SaturatingInt(Engine::RoundHalfEven(value))));
    return ins.Next;
}

// 240: 1 knocks the player character down, any other value is his knock damage; nothing
// while he is invulnerable.
std::int32_t SetHurtFlash(ScriptVm& vm, QelObject&, const Instruction& ins) {
    Player::Vuzo& vuzo = vm.Runtime().Vuzo;
    if (vuzo.Invulnerable > 0) return ins.Next;
    const std::int32_t v = M::I(ins.Operands, 0);
    vuzo.KnockDamage = v == 1 ? KnockDown : static_cast<float>(v);
    return ins.Next;
}

// 242: mode 0 hides the rope; any other shows it through the four points after the mode.
std::int32_t SetRope(ScriptVm&, QelObject& obj, const Instruction& ins) {
    const OperandGroup& list = M::L(ins.Operands, 0);
    if (M::I(list, 0) == 0) {
        obj.RopeMask = 0;
        return ins.Next;
    }
    obj.RopeColor = RopeShownColor;
    obj.RopeMask = RopeShownMask;
    for (std::size_t i = 0; i < obj.RopePoints.size(); ++i) obj.RopePoints[i] = M::V(list, 3 * i + 1);
    return ins.Next;
}

// 251: mode 1 makes the object the level's alternative target, mode 0 gives that up.
std::int32_t SetTargetMode(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const std::int32_t mode = M::I(ins.Operands, 0);
    obj.TargetMode = mode;
    ScriptRuntime& rt = vm.Runtime();
    if (mode == 1) rt.AlienTarget = &obj;
    else if (mode == 0 && rt.AlienTarget == &obj) rt.AlienTarget = nullptr;
    return ins.Next;
}

// 3 and 59.
template <QelObject::Looping Looping> std::int32_t PlayAnimation(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    obj.PlayAnimation(vm.Runtime().GetAnimation(obj, M::I(ins.Operands, 0)), Looping);
    return ins.Next;
}

// 19.
std::int32_t MarkAnimationEnded(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.AnimationEndFrame = QelObject::AnimationEnded;
    return ins.Next;
}

// 118: the hold frame numbered from 1; 0 runs to the end (the low 16 bits minus 1, signed).
std::int32_t SetAnimationEndFrame(ScriptVm&, QelObject& obj, const Instruction& ins) {
    const auto low = static_cast<std::uint16_t>(M::I(ins.Operands, 0) & 0xFFFF);
    obj.AnimationEndFrame = static_cast<std::int16_t>(static_cast<std::uint16_t>(low - 1u));
    return ins.Next;
}

// 133: a texture of the object's arena.
std::int32_t SetTextureFrame(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    vm.Runtime().Textures.Set(obj.Arena, ScriptVm::Text(ops, 0), AnimatedTextures::ModeOf(M::I(ops, 1)), M::F(ops, 2), ScriptRuntime::TickSeconds);
    return ins.Next;
}

// 186: the animation keeps pace with the speed, d units a frame; the first operand is not
// used.
std::int32_t AnimationRateFromSpeed(ScriptVm&, QelObject& obj, const Instruction& ins) {
    const float d = M::F(ins.Operands, 1);
    obj.AnimationRate = d == 0 ? FramesPerSecond : obj.Speed * FramesPerSecond / d;
    return ins.Next;
}

} // namespace

void ScriptVm::RegisterSetterRows() {
    // Setters.
    Register(11, SetInt<&QelObject::Priority>);
    Register(24, SetFrameSound);
    Register(25, SetLabel<0>);
    Register(26, SetLabel<1>);
    Register(41, SetTargetable);
    Register(50, SetValue<&QelObject::MaxSpeed>);
    Register(51, SetValue<&QelObject::Acceleration>);
    Register(52, SetValue<&QelObject::Deceleration>);
    Register(53, SetValue<&QelObject::Speed>);
    Register(55, SetValue<&QelObject::Gravity>);
    Register(73, SetInt<&QelObject::ObeyLevel>);
    Register(76, SetInt<&QelObject::DeathScript>);
    Register(82, SetValue<&QelObject::Friction>);
    Register(83, SetScale);
    Register(84, SetValue<&QelObject::HeightOffset>);
    Register(85, SetRolling);
    Register(97, SetBanking);
    Register(106, SetFloat<&QelObject::Parameter>);
    Register(111, SetInstance);
    Register(120, SetFloat<&QelObject::Pitch>);
    Register(169, SetValue<&QelObject::RollRadius>);
    Register(177, SetValue<&QelObject::BlastRange>);
    Register(198, SetWeakParts);
    Register(199, SetValue<&QelObject::Value104>);
    Register(202, SetSkyMode);
    Register(205, SetIndestructible);
    Register(210, SetValue<&QelObject::Value2c0>);
    Register(215, ScreenFlash);
    Register(218, SetFloat<&QelObject::Pitch>);
    Register(240, SetHurtFlash);
    Register(242, SetRope);
    Register(251, SetTargetMode);
    // Animation.
    Register(3, PlayAnimation<QelObject::Looping::Once>);
    Register(19, MarkAnimationEnded);
    Register(58, SetValue<&QelObject::AnimationRate>);
    Register(59, PlayAnimation<QelObject::Looping::Loop>);
    Register(118, SetAnimationEndFrame);
    Register(133, SetTextureFrame);
    Register(186, AnimationRateFromSpeed);
}

} // namespace Qel::Game::Scripts
