// The opcode rows of world and arenas: the arenas' triangle groups (state, texture, hits,
// counters, shattering), showing and preloading arenas, special events, wind, fans and the
// settings of a door. Every row goes on with the next instruction. Also the group index of a
// group operand.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

using Engine::Vector3;
using Formats::Instruction;
using Formats::Operand;
using Formats::OperandGroup;
using Objects::QelObject;
using M = ScriptMath;

namespace {

// group_set_hit_flags: the flag that also breaks the group at once, into this state.
constexpr std::int32_t BreakFlag = 0x80;
constexpr std::int32_t BrokenState = 2;
// Shatters take groups 1 to 255.
constexpr std::int32_t LastShatterGroup = 255;
constexpr Vector3 Upward{0, 0, 1};
// The low bits of DoorState are the door's current state.
constexpr std::int32_t DoorStateBits = 0xF;

ScriptRuntime::ArenaState& StateOf(ScriptVm& vm, const QelObject& obj) {
    return vm.Runtime().GetArenaState(obj.Arena);
}

// 98.
std::int32_t GroupSetState(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().SetGroupState(obj.Arena, M::I(ins.Operands, 0), M::I(ins.Operands, 1));
    return ins.Next;
}

// 99: the group's hit mask and the script that runs when it is hit.
std::int32_t GroupOnHit(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    ScriptRuntime::ArenaState& state = StateOf(vm, obj);
    const auto g = static_cast<std::size_t>(ScriptVm::GroupIndex(M::At(ops, 1)));
    state.GroupHitMasks[g] = M::I(ops, 0);
    state.GroupHitScripts[g] = M::I(ops, 2);
    return ins.Next;
}

// The common tail of the shatter rows: the group breaks from the runtime's shatter point
// along its direction, and a zero direction turns upward for the next shatter.
void Shatter(ScriptVm& vm, const QelObject& obj, const OperandGroup& ops) {
    ScriptRuntime& rt = vm.Runtime();
    const std::int32_t group = M::I(ops, 0);
    if (group >= 1 && group <= LastShatterGroup)
        rt.Debris.Shatter(obj.Arena, group, M::F(ops, 1), M::F(ops, 2), M::F(ops, 3), rt.ShatterPoint,
                          rt.ShatterDirection);
    if (rt.ShatterDirection == Vector3{}) rt.ShatterDirection = Upward;
}

// 137.
std::int32_t ShatterGroup(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    Shatter(vm, obj, ins.Operands);
    return ins.Next;
}

// 138.
std::int32_t ShatterGroupDirection(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().ShatterPoint = M::V(ins.Operands, 4);
    vm.Runtime().ShatterDirection = M::V(ins.Operands, 7);
    Shatter(vm, obj, ins.Operands);
    return ins.Next;
}

// 139.
std::int32_t ShatterGroupPoint(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().ShatterPoint = M::V(ins.Operands, 4);
    vm.Runtime().ShatterDirection = Vector3{};
    Shatter(vm, obj, ins.Operands);
    return ins.Next;
}

// 140.
std::int32_t GroupSetTexture(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().SetGroupTexture(obj.Arena, M::I(ins.Operands, 0), M::I(ins.Operands, 1));
    return ins.Next;
}

// 162.
std::int32_t ArenaCounterSet(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const auto g = static_cast<std::size_t>(ScriptVm::GroupIndex(M::At(ins.Operands, 0)));
    StateOf(vm, obj).GroupCounters[g] = M::I(ins.Operands, 1);
    return ins.Next;
}

// 168: with the break flag the group (by its number) breaks at once.
std::int32_t GroupSetHitFlags(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const std::int32_t flags = M::I(ops, 1);
    StateOf(vm, obj).GroupHitFlags[static_cast<std::size_t>(ScriptVm::GroupIndex(M::At(ops, 0)))] = flags;
    if ((flags & BreakFlag) != 0) vm.Runtime().SetGroupState(obj.Arena, M::I(ops, 0), BrokenState);
    return ins.Next;
}

// 194: over the groups first to last of the player character's arena, those from behind
// before to ahead after the one he stands on get the other state.
std::int32_t GroupStateNearPlayer(ScriptVm& vm, QelObject&, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    ScriptRuntime& rt = vm.Runtime();
    const std::int32_t state = M::I(ops, 0);
    const std::int32_t first = M::I(ops, 1);
    const std::int32_t last = M::I(ops, 2);
    const std::int64_t behind = M::I(ops, 3);
    const std::int64_t ahead = M::I(ops, 4);
    const std::int64_t k = rt.GetVuzoFloorGroup();
    if (first <= 0 || k < first || k > last || first > last) return ins.Next;
    for (std::int32_t g = first; g <= last; ++g) {
        const bool near = k - behind <= g && g <= k + ahead;
        rt.SetGroupState(rt.CurrentArena, g, near ? state ^ 1 : state);
    }
    return ins.Next;
}

// 100.
std::int32_t ArenaShow(ScriptVm& vm, QelObject&, const Instruction& ins) {
    vm.Runtime().ShowArena(ScriptVm::Text(ins.Operands, 0));
    return ins.Next;
}

// 223.
std::int32_t ArenaSetNeighbour(ScriptVm& vm, QelObject&, const Instruction& ins) {
    vm.Runtime().PreloadArena(ScriptVm::Text(ins.Operands, 0));
    return ins.Next;
}

// 130.
std::int32_t StampBulletHole(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().StampBulletHole(obj);
    return ins.Next;
}

// 131.
std::int32_t SpecialEvent(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().SpecialEvent(obj, M::I(ins.Operands, 0));
    return ins.Next;
}

// 224: [on, yaw, speed]; yaw and speed 0 when the list stops after on.
std::int32_t WindZone(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& list = M::L(ins.Operands, 0);
    const bool on = M::I(list, 0) != 0;
    const bool blows = list.size() > 2;
    vm.Runtime().WindZone(obj.Arena, on ? ScriptRuntime::Wind::On : ScriptRuntime::Wind::Off,
                          blows ? M::F(list, 1) : 0.0f, blows ? M::F(list, 2) : 0.0f);
    return ins.Next;
}

// 142.
std::int32_t FanCreate(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    vm.Runtime().Fans.Create(obj.Arena, M::I(ops, 0), ScriptVm::Text(ops, 1), M::I(ops, 2), M::I(ops, 3), M::F(ops, 4));
    return ins.Next;
}

// 143.
std::int32_t FanRemove(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.Runtime().Fans.Remove(obj.Arena, ScriptVm::Text(ins.Operands, 0));
    return ins.Next;
}

// 190.
std::int32_t FanEnable(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    vm.Runtime().Fans.Enable(obj.Arena, ScriptVm::Text(ops, 1), M::I(ops, 0) != 0 ? Fans::Power::On : Fans::Power::Off);
    return ins.Next;
}

// 150: opening and closing.
std::int32_t DoorSetAnimations(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.DoorAnimations = {M::I(ins.Operands, 0), M::I(ins.Operands, 1)};
    return ins.Next;
}

// 151.
std::int32_t DoorSetSounds(ScriptVm&, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    obj.DoorSounds = {ScriptVm::Text(ops, 0), ScriptVm::Text(ops, 1), ScriptVm::Text(ops, 2), ScriptVm::Text(ops, 3)};
    return ins.Next;
}

// 152: the settings change, the door's current state stays.
std::int32_t DoorSetFlags(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.DoorState = (M::I(ins.Operands, 0) & ~DoorStateBits) | (obj.DoorState & DoorStateBits);
    return ins.Next;
}

// 153.
std::int32_t DoorSetDistance(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.DoorDistance = M::F(ins.Operands, 0);
    return ins.Next;
}

} // namespace

std::int32_t ScriptVm::GroupIndex(const Operand& operand) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(ScriptMath::I(operand)) - 1u) & 15u);
}

void ScriptVm::RegisterWorldRows() {
    // Triangle groups.
    Register(98, GroupSetState);
    Register(99, GroupOnHit);
    Register(137, ShatterGroup);
    Register(138, ShatterGroupDirection);
    Register(139, ShatterGroupPoint);
    Register(140, GroupSetTexture);
    Register(162, ArenaCounterSet);
    Register(168, GroupSetHitFlags);
    Register(194, GroupStateNearPlayer);
    // Arenas, events and wind.
    Register(100, ArenaShow);
    Register(130, StampBulletHole);
    Register(131, SpecialEvent);
    Register(223, ArenaSetNeighbour);
    Register(224, WindZone);
    // Fans.
    Register(142, FanCreate);
    Register(143, FanRemove);
    Register(190, FanEnable);
    // Door settings.
    Register(150, DoorSetAnimations);
    Register(151, DoorSetSounds);
    Register(152, DoorSetFlags);
    Register(153, DoorSetDistance);
}

} // namespace Qel::Game::Scripts
