// The opcode rows of comparisons, variables and flags: a measured quantity against a cond
// operand, the script variables and flags of every scope, and the object's own flag bits.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/Numbers.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Instruction;
using Formats::OperandGroup;
using Objects::QelObject;

namespace {

using M = ScriptMath;

// --- Comparisons ---

// A comparison row whose cond operand is the first: the measured value against it.
template <float (*Measure)(ScriptVm&, QelObject&)>
std::int32_t Measured(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    return vm.Branch(obj, ins, ScriptVm::Compare(Measure(vm, obj), M::L(ins.Operands, 0)));
}

// A comparison row whose first operand says what to measure and whose cond operand follows.
template <float (*Measure)(ScriptVm&, QelObject&, const OperandGroup&)>
std::int32_t MeasuredBy(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    return vm.Branch(obj, ins, ScriptVm::Compare(Measure(vm, obj, ins.Operands), M::L(ins.Operands, 1)));
}

// The rows of the player's stock: (what, mode, a, b when the mode is 7 or 8).
template <float (*Measure)(ScriptVm&, std::int32_t)>
std::int32_t Stock(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const float x = Measure(vm, M::I(ops, 0));
    return vm.Branch(obj, ins, ScriptVm::Compare(x, M::At(ops, 1), M::At(ops, 2), M::At(ops, 3)));
}

float VelocityZ(ScriptVm&, QelObject& obj) {
    return obj.Velocity.Z;
}

float TargetDistance(ScriptVm& vm, QelObject& obj) {
    return obj.DistanceTo(vm.Runtime().TargetPosition);
}

float DestinationDistance(ScriptVm&, QelObject& obj) {
    Vector3 d = obj.MoveDestination - obj.Position;
    if ((obj.ContactFlags & QelObject::ContactFloor) != 0) d.Z = 0;
    return d.Length();
}

// abs(heading to the target - Yaw): the other way round from the signed angles below.
float TargetAngle(ScriptVm& vm, QelObject& obj) {
    return std::abs(M::WrapAngle(obj.YawTo(vm.Runtime().TargetPosition) - obj.Yaw));
}

float CountAlive(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    return static_cast<float>(vm.CountOthers(obj, M::At(ops, 0), ScriptVm::Counting::Alive));
}

float Health(ScriptVm&, QelObject& obj) {
    return static_cast<float>(obj.Health);
}

float Yaw(ScriptVm&, QelObject& obj) {
    return M::Wrap360(obj.Yaw);
}

// Groups 1 to 16 (17 is 1 again, 0 is 16).
float ArenaCounter(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    const auto group = static_cast<std::size_t>((M::I(ops, 0) - 1) & 15);
    return static_cast<float>(vm.Runtime().GetArenaState(obj.Arena).GroupCounters[group]);
}

// Kind 0 the super chain gun's rounds, kinds from 1 the ammunition kinds; 0 past the list.
float Ammo(ScriptVm& vm, std::int32_t kind) {
    const Player::Inventory& inventory = vm.Runtime().Vuzo.Inventory;
    if (kind == 0) return static_cast<float>(inventory.SuperChainGun);
    const auto& ammo = inventory.Ammo();
    if (kind < 1 || static_cast<std::size_t>(kind) > ammo.size()) return 0;
    return static_cast<float>(ammo[static_cast<std::size_t>(kind - 1)]);
}

float ItemCount(ScriptVm& vm, std::int32_t item) {
    std::int64_t sum = 0;
    for (const Player::Inventory::Slot& slot : vm.Runtime().Vuzo.Inventory.Slots())
        if (static_cast<std::int32_t>(slot.Item) == item) sum += slot.Count;
    return static_cast<float>(sum);
}

float Speed(ScriptVm&, QelObject& obj) {
    return obj.Speed;
}

float TargetDistance2D(ScriptVm& vm, QelObject& obj) {
    return M::Distance2D(vm.Runtime().TargetPosition, obj.Position);
}

// Axis 0 x, 1 y, 2 z (larger ones z); absolute unless the axis has the bit 0x80.
float VuzoDelta(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    const std::int32_t axis = M::I(ops, 0);
    const float d = (vm.Runtime().VuzoPosition - obj.Position)[static_cast<std::size_t>(std::min(axis & 0x7F, 2))];
    return (axis & 0x80) != 0 ? d : std::abs(d);
}

const QelObject* LivePartner(const QelObject& obj) {
    return obj.Linked != nullptr && !obj.Linked->Dead ? obj.Linked : nullptr;
}

// At least 1 with a partner, so that a partner right on the object differs from none (0).
float PartnerDistance(ScriptVm&, QelObject& obj) {
    const QelObject* partner = LivePartner(obj);
    return partner != nullptr ? std::max(1.0f, obj.DistanceTo(partner->Position)) : 0.0f;
}

float PartnerAngle(ScriptVm&, QelObject& obj) {
    const QelObject* partner = LivePartner(obj);
    return partner != nullptr ? M::WrapAngle(obj.Yaw - obj.YawTo(partner->Position)) : 0.0f;
}

float OpcodeCount(ScriptVm& vm, QelObject&) {
    return static_cast<float>(vm.Executed());
}

float TargetAngleSigned(ScriptVm& vm, QelObject& obj) {
    return M::WrapAngle(obj.Yaw - obj.YawTo(vm.Runtime().TargetPosition));
}

float SelfPosition(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    return obj.Position[static_cast<std::size_t>(std::clamp(M::I(ops, 0), 0, 2))];
}

float PlayerHealth(ScriptVm& vm, QelObject&) {
    return static_cast<float>(vm.Runtime().Vuzo.Health);
}

// --- Variables and flags ---

// The variable of the scope and index operands at 0 and 1, the index clamped to 0 to 3.
float& VariableAt(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    const std::int32_t index = std::clamp(M::I(ops, 1), 0, 3);
    return vm.Variables(obj, M::I(ops, 0))[static_cast<std::size_t>(index)];
}

// Sets (1) or clears (0) the bits of Flags.
template <std::int32_t Bits, bool SetWhenOn>
std::int32_t FlagSwitch(ScriptVm&, QelObject& obj, const Instruction& ins) {
    if ((M::I(ins.Operands, 0) != 0) == SetWhenOn)
        obj.Flags |= Bits;
    else
        obj.Flags &= ~Bits;
    return ins.Next;
}

std::int32_t NoBanking(ScriptVm&, QelObject& obj, const Instruction& ins) {
    if (M::I(ins.Operands, 0) == 0) {
        obj.Flags &= ~1;
        obj.Roll = 0;
    } else {
        obj.Flags |= 1;
    }
    return ins.Next;
}

std::int32_t SetVar(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    VariableAt(vm, obj, ins.Operands) = M::F(ins.Operands, 2);
    return ins.Next;
}

std::int32_t AddVar(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    VariableAt(vm, obj, ins.Operands) += M::F(ins.Operands, 2);
    return ins.Next;
}

std::int32_t IfVar(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const float x = VariableAt(vm, obj, ins.Operands);
    return vm.Branch(obj, ins, ScriptVm::Compare(x, M::L(ins.Operands, 2)));
}

std::int32_t AddVarDt(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    VariableAt(vm, obj, ins.Operands) += M::F(ins.Operands, 2) / 30;
    return ins.Next;
}

// The bit of the operand at 1, taken modulo 32 (a shift by 32 or more is undefined).
std::uint32_t Bit(const OperandGroup& ops) {
    return 1u << (static_cast<std::uint32_t>(M::I(ops, 1)) & 31u);
}

// The read-modify-write of a scope's flags word through GetFlags and SetFlags, so that what
// a scope cannot hold is dropped.
template <std::uint32_t (*Change)(std::uint32_t flags, std::uint32_t bit)>
std::int32_t FlagWrite(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const std::int32_t scope = M::I(ins.Operands, 0);
    const auto flags = static_cast<std::uint32_t>(vm.GetFlags(obj, scope));
    vm.SetFlags(obj, scope, static_cast<std::int32_t>(Change(flags, Bit(ins.Operands))));
    return ins.Next;
}

std::uint32_t WithBit(std::uint32_t flags, std::uint32_t bit) {
    return flags | bit;
}
std::uint32_t WithoutBit(std::uint32_t flags, std::uint32_t bit) {
    return flags & ~bit;
}
std::uint32_t Toggled(std::uint32_t flags, std::uint32_t bit) {
    return flags ^ bit;
}

template <bool Set>
std::int32_t IfFlag(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const auto flags = static_cast<std::uint32_t>(vm.GetFlags(obj, M::I(ins.Operands, 0)));
    return vm.Branch(obj, ins, ((flags & Bit(ins.Operands)) != 0) == Set);
}

std::int32_t FlagsSet(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Flags |= M::I(ins.Operands, 0);
    return ins.Next;
}

std::int32_t FlagsClear(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Flags &= ~M::I(ins.Operands, 0);
    return ins.Next;
}

std::int32_t IfCollected(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    return vm.Branch(obj, ins, (obj.Flags & QelObject::FlagCollected) != 0);
}

std::int32_t HeadShotsAdd(ScriptVm& vm, QelObject&, const Instruction& ins) {
    if (M::I(ins.Operands, 0) == 1) {
        std::int32_t& shots = vm.Runtime().Stats.HeadShots;
        shots = Engine::ClampToInt(std::int64_t{shots} + M::I(ins.Operands, 1));
    }
    return ins.Next;
}

std::int32_t Invulnerable(ScriptVm& vm, QelObject&, const Instruction& ins) {
    float& seconds = vm.Runtime().Vuzo.Invulnerable;
    const float value = M::F(ins.Operands, 1);
    seconds = M::I(ins.Operands, 0) == 0 ? value : seconds + value;
    return ins.Next;
}

} // namespace

void ScriptVm::RegisterCompareRows() {
    // Comparisons.
    Register(38, Measured<VelocityZ>);
    Register(45, Measured<TargetDistance>);
    Register(54, Measured<DestinationDistance>);
    Register(62, Measured<TargetAngle>);
    Register(119, MeasuredBy<CountAlive>);
    Register(127, Measured<Health>);
    Register(160, Measured<Yaw>);
    Register(163, MeasuredBy<ArenaCounter>);
    Register(174, Stock<Ammo>);
    Register(175, Stock<ItemCount>);
    Register(185, Measured<Speed>);
    Register(188, Measured<TargetDistance2D>);
    Register(191, MeasuredBy<VuzoDelta>);
    Register(213, Measured<PartnerDistance>);
    Register(214, Measured<PartnerAngle>);
    Register(222, Measured<OpcodeCount>);
    Register(234, Measured<TargetAngleSigned>);
    Register(238, MeasuredBy<SelfPosition>);
    Register(241, Measured<PlayerHealth>);

    // Variables and flags.
    Register(23, NoBanking);
    Register(35, FlagSwitch<QelObject::FlagCollides, true>);
    Register(36, FlagSwitch<QelObject::FlagGravity, true>);
    Register(63, FlagSwitch<QelObject::FlagNotSolid, false>);
    Register(65, SetVar);
    Register(66, AddVar);
    Register(67, IfVar);
    Register(68, FlagWrite<WithBit>);
    Register(69, FlagWrite<WithoutBit>);
    Register(70, FlagWrite<Toggled>);
    Register(71, IfFlag<true>);
    Register(72, IfFlag<false>);
    Register(116, FlagsSet);
    Register(117, FlagsClear);
    Register(176, IfCollected);
    Register(216, AddVarDt);
    Register(217, HeadShotsAdd);
    Register(244, Invulnerable);
}

} // namespace Qel::Game::Scripts
