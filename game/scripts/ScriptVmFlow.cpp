// The opcode rows of control flow and conditions: jumps, calls, waits and stops, and the
// conditions whose outcome goes to Branch.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/Numbers.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

using Engine::Vector2;
using Engine::Vector3;
using Formats::Instruction;
using Formats::Operand;
using Formats::OperandGroup;
using Objects::QelObject;

namespace {

using M = ScriptMath;

// -1, 0 or 1; NaN has the sign 0.
// The target of the first operand of a repeat entry.
std::int32_t EntryTarget(const Operand& entry) {
    // The entry is itself a list, and its element 0 is read as an integer jump target; SwitchGosub
    // picks one such entry by a variable's value.
    return M::I(M::L(entry), 0);
}

// --- Control ---

std::int32_t SetRestart(ScriptVm&, QelObject& obj, const Instruction& ins) {
    // Restart becomes the row after this one, so a later restart resumes past this row instead of
    // running it again.
    obj.Restart = ins.Next;
    return ins.Next;
}

std::int32_t StopScript(ScriptVm&, QelObject& obj, const Instruction&) {
    // Clearing Restart and the gosub stack together, then returning -1, ends this run with nothing
    // left to return into or restart from.
    obj.Restart = 0;
    ScriptVm::ClearStack(obj);
    return -1;
}

std::int32_t GotoRandom(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    return ScriptVm::Goto(obj, vm.RandomTarget(M::L(ins.Operands, 0)));
}

std::int32_t Wait(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    // std::max keeps its first argument for NaN: a wait of NaN is the shortest one.
    obj.WaitTime = std::max(0.00001f, vm.Value(obj, M::At(ins.Operands, 0)));
    // WaitResume records where to continue once WaitTime runs out; the -1 below yields for now. A
    // wait of 0 or less still becomes 0.00001, so the object always yields at least once.
    obj.WaitResume = ins.Next;
    return -1;
}

std::int32_t GotoWeighted(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    return ScriptVm::Goto(obj, vm.WeightedTarget(M::L(ins.Operands, 0)));
}

std::int32_t GosubWeighted(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    // The return point pushed is the row after this one, so a later Return resumes right after the
    // gosub.
    return ScriptVm::Gosub(obj, ins.Next, vm.WeightedTarget(M::L(ins.Operands, 0)));
}

std::int32_t ClearGosubStack(ScriptVm&, QelObject& obj, const Instruction& ins) {
    ScriptVm::ClearStack(obj);
    return ins.Next;
}

std::int32_t WaitAnimFrame(ScriptVm&, QelObject& obj, const Instruction& ins) {
    // Restart points back at this very row, so the object re-runs it on later runs until a
    // condition below passes. Example: with frame 5 and AnimationFrame 3 it returns -1, and at
    // frame 5 it moves on. Frame -1 waits for AnimationEndFrame, or passes at once if that is
    // negative; any other negative frame passes only when the animation is done.
    obj.Restart = ins.Pc;
    const std::int32_t frame = M::I(ins.Operands, 0);
    if (obj.IsAnimationDone()) return ins.Next;
    if (frame >= 0 && obj.AnimationFrame >= frame) return ins.Next;
    if (frame == -1 && (obj.AnimationEndFrame < 0 || obj.AnimationFrame == obj.AnimationEndFrame)) return ins.Next;
    return -1;
}

std::int32_t TouchDamage(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const std::int32_t flags = M::I(ins.Operands, 2);
    const bool touched = vm.Runtime().TouchDamage(obj, M::I(ins.Operands, 0), M::I(ins.Operands, 1), flags);
    // A dead object or one at zero health ends its run here, even when the touch landed.
    if (obj.Dead || obj.Health == 0) return -1;
    if (!touched) return ins.Next;
    // The hit target is there only with the flags bit 0x2; without one the script goes on.
    const std::int32_t target = M::I(ins.Operands, 3);
    if ((flags & 2) != 0 && target != 0) return ScriptVm::Goto(obj, target);
    return ins.Next;
}

std::int32_t SwitchGosub(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    // The variable index is clamped to 0..3, as in VariableAt, and the value is saturated to an
    // integer before it picks an entry.
    const std::int32_t index = std::clamp(M::I(ins.Operands, 1), 0, 3);
    const std::int32_t v =
        Engine::SaturatingInt(vm.Variables(obj, M::I(ins.Operands, 0))[static_cast<std::size_t>(index)]);
    const OperandGroup& entries = M::L(ins.Operands, 2);
    // Out-of-range values, negative or not below the entry count, skip the call. Example: with
    // three entries, a value of 3 just goes to the next row.
    if (v < 0 || static_cast<std::size_t>(v) >= entries.size()) return ins.Next;
    return ScriptVm::Gosub(obj, ins.Next, EntryTarget(entries[static_cast<std::size_t>(v)]));
}

std::int32_t GosubRandom(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    return ScriptVm::Gosub(obj, ins.Next, vm.RandomTarget(M::L(ins.Operands, 0)));
}

std::int32_t ReturnRow(ScriptVm&, QelObject& obj, const Instruction&) {
    return ScriptVm::Return(obj);
}

// --- Conditions ---

// A condition row: the outcome of Test goes to Branch.
template <bool (*Test)(ScriptVm&, QelObject&, const OperandGroup&)>
std::int32_t If(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    return vm.Branch(obj, ins, Test(vm, obj, ins.Operands));
}

bool Never(ScriptVm&, QelObject&, const OperandGroup&) {
    return false;
}

bool CountObjects(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    // The count must equal the operand exactly; more or fewer both fail.
    return vm.CountOthers(obj, M::At(ops, 0), ScriptVm::Counting::Commandable) == M::I(ops, 1);
}

bool SeesVuzo(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    return vm.Runtime().CanSeeVuzo(obj, M::F(ops, 0), M::F(ops, 1));
}

bool NotSeesVuzo(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    return !SeesVuzo(vm, obj, ops);
}

bool AnimDone(ScriptVm&, QelObject& obj, const OperandGroup&) {
    return obj.IsAnimationDone();
}

bool Timer(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    // A stack from a save may be deeper than the timers reach: the deepest timer serves.
    const std::size_t depth = std::min(obj.GosubReturns.size(), obj.LevelTimers.size() - 1);
    // Each gosub depth has its own timer, which counts calls and is compared against seconds times
    // 30. Example: an operand of 2 gives 60, so the test is false while the timer climbs from 0 to
    // 60, then true on the 61st call, when it resets to 0.
    float& timer = obj.LevelTimers[depth];
    if (M::F(ops, 0) * 30 > timer) {
        timer += 1;
        return false;
    }
    timer = 0;
    return true;
}

bool Hit(ScriptVm&, QelObject& obj, const OperandGroup&) {
    // A HitEvent of -3 is a touch, which Touched handles; any other nonzero event counts as a hit
    // and is consumed by zeroing it.
    if (obj.HitEvent == 0 || obj.HitEvent == -3) return false;
    obj.HitEvent = 0;
    return true;
}

bool Alarm(ScriptVm& vm, QelObject&, const OperandGroup&) {
    // True while any alarm ticks remain.
    return vm.Runtime().AlarmTicks > 0;
}

bool PathFrame(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    // The operand counts frames from 1, hence the -1, and the widening to 64 bits keeps that
    // subtraction from overflowing. Example: operand 10 with PathTime 8.6 rounds to 9, and 9 >= 9
    // passes. An object with no path always passes.
    return obj.Path == 0 || std::int64_t{M::Round(obj.PathTime)} >= std::int64_t{M::I(ops, 0)} - 1;
}

bool OnFloor(ScriptVm&, QelObject& obj, const OperandGroup&) {
    return (obj.ContactFlags & QelObject::ContactFloor) != 0;
}

bool HitPart(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    const Operand& part = M::At(ops, 0);
    // A plain name, or the pair ("", name) that leaves the hit in place.
    const bool plain = !part.Is<OperandGroup>();
    const Operand& name = plain ? part : M::At(M::L(part), 1);
    // HitEvent is read as a part number from 1, so part n is Parts[n - 1]; without a model, or
    // with an event outside that range, the test fails.
    if (!obj.Model || obj.HitEvent <= 0 || static_cast<std::size_t>(obj.HitEvent) > obj.Model->Parts.size()) return false;
    if (!ScriptVm::Is("ANY", name) && !ScriptVm::Is(obj.Model->Parts[static_cast<std::size_t>(obj.HitEvent - 1)].Name, name))
        return false;
    // Only the plain form consumes the hit; the pair form leaves HitEvent set for later rows.
    if (plain) obj.HitEvent = 0;
    return true;
}

bool MoveDone(ScriptVm&, QelObject& obj, const OperandGroup&) {
    return obj.MoveCommand == 0;
}

bool CoverSpot(ScriptVm& vm, QelObject& obj, const OperandGroup&) {
    vm.Runtime().FindCoverSpot(obj);
    // FindCoverSpot reports success by setting MoveCommand to 43, so the test reads it right after
    // the call.
    return obj.MoveCommand == 43;
}

bool Chance(ScriptVm& vm, QelObject&, const OperandGroup& ops) {
    // The operand is a percentage with hundredths. Example: 12.5 becomes 1250, which passes
    // whenever the draw is below it.
    return M::F(ops, 0) * 100 > static_cast<float>(vm.Runtime().Draw(10000));
}

bool ChancePerSecond(ScriptVm& vm, QelObject&, const OperandGroup& ops) {
    // std::max keeps its first argument for NaN.
    const float share = ScriptRuntime::TickSeconds / std::max(0.001f, M::F(ops, 0));
    return share * 10000 > static_cast<float>(vm.Runtime().Draw(10000));
}

bool LooksAtMe(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    return vm.Runtime().VuzoLooksAt(obj, M::F(ops, 0), M::F(ops, 1), M::F(ops, 2));
}

bool AnimFrame(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    // Like PathFrame, the operand counts frames from 1; a finished animation always passes.
    return obj.IsAnimationDone() || std::int64_t{obj.AnimationFrame} >= std::int64_t{M::I(ops, 0)} - 1;
}

bool VuzoInRect(ScriptVm& vm, QelObject&, const OperandGroup& ops) {
    const Vector3 p = vm.Runtime().VuzoPosition;
    // Operands are min x, min y, max x, max y, with every bound inclusive; height is ignored.
    return M::F(ops, 0) <= p.X && p.X <= M::F(ops, 2) && M::F(ops, 1) <= p.Y && p.Y <= M::F(ops, 3);
}

bool PathDone(ScriptVm&, QelObject& obj, const OperandGroup&) {
    return obj.Path == 0;
}

// The box of the corners in the first six operands.
Formats::Box Corners(const OperandGroup& ops) {
    return {M::V(ops, 0), M::V(ops, 3)};
}

bool VuzoInBox(ScriptVm& vm, QelObject&, const OperandGroup& ops) {
    return M::Contains(Corners(ops), vm.Runtime().VuzoPosition);
}

bool TouchingVuzo(ScriptVm& vm, QelObject& obj, const OperandGroup&) {
    // While MoveCommand is 61 the contact flag decides alone; otherwise the object's world bounds
    // are tested against the player's box.
    if (obj.MoveCommand == 61) return (obj.ContactFlags & QelObject::ContactTouchedVuzo) != 0;
    ScriptRuntime& r = vm.Runtime();
    return M::Intersects(r.GetWorldBounds(obj), r.GetVuzoBox());
}

bool PlayerOnMe(ScriptVm& vm, QelObject& obj, const OperandGroup&) {
    return vm.Runtime().GetVuzoPlatform() == &obj;
}

bool Wall(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    // The ray starts 2 units up only for objects with FlagCollides; operand 0 turns it from the
    // yaw and operand 1 is its length. Any hit counts as a wall.
    const Vector3 start = obj.Position + Vector3(0, 0, (obj.Flags & QelObject::FlagCollides) != 0 ? 2.0f : 0.0f);
    const Vector2 d = M::FromAngle(obj.Yaw + M::F(ops, 0)) * M::F(ops, 1);
    return vm.Runtime().Raycast(start, start + Vector3(d, 0)).has_value();
}

bool FloorBelow(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    // The ray runs straight down from the position by the operand's length.
    return vm.Runtime().Raycast(obj.Position, obj.Position - Vector3(0, 0, M::F(ops, 0))).has_value();
}

bool NotInPlayerArena(ScriptVm& vm, QelObject& obj, const OperandGroup&) {
    return obj.Arena != vm.Runtime().CurrentArena;
}

bool NoBomb(ScriptVm& vm, QelObject&, const OperandGroup&) {
    return vm.Bomb() == nullptr;
}

bool BombVisible(ScriptVm& vm, QelObject& obj, const OperandGroup&) {
    const QelObject* bomb = vm.Bomb();
    if (bomb == nullptr) return false;
    const Vector3 up(0, 0, 5);
    // Both ends are raised 5 units; the bomb is visible only when nothing lies between them.
    return !vm.Runtime().Raycast(obj.Position + up, bomb->Position + up).has_value();
}

bool Ridden(ScriptVm& vm, QelObject& obj, const OperandGroup&) {
    return vm.Runtime().Rides.Ridden() == &obj;
}

bool NoFlatFloorAt(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    // The offset turns with the yaw, and the start is 1 unit up, so a ray of depth + 1 reaches
    // depth below the position.
    const Vector2 o = M::Rotated({M::F(ops, 0), M::F(ops, 1)}, obj.Yaw);
    const Vector3 p = obj.Position + Vector3(o, 1);
    const auto hit = vm.Runtime().Raycast(p, p - Vector3(0, 0, M::F(ops, 2) + 1));
    // No hit, or a normal whose |Z| is below operand 3, passes. Example: with a threshold of 0.9,
    // a slope with normal Z 0.8 passes.
    return !hit || M::F(ops, 3) > std::abs(hit->Normal.Z);
}

bool HitWeapon(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    return obj.HitType == M::I(ops, 0);
}

bool AdvanceSpot(ScriptVm& vm, QelObject& obj, const OperandGroup&) {
    vm.Runtime().FindAdvanceSpot(obj);
    // FindAdvanceSpot signals success by setting MoveCommand to 197.
    return obj.MoveCommand == 197;
}

bool TurnToYaw(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    const float yaw = M::F(ops, 1);
    const float d = M::WrapAngle(yaw - obj.Yaw);
    const float step = M::F(ops, 0) / 30;
    // The turn rate is read as degrees per second and applied per tick as 1/30 of it; the yaw
    // snaps onto the target once the step covers the rest. Example: yaw 0, target 10, rate 90
    // gives a step of 3, so 3, 6, 9 and then 10 on the fourth call.
    obj.Yaw = step >= std::abs(d) ? M::Wrap360(yaw) : M::Wrap360(obj.Yaw + ScriptMath::Sign(d) * step);
    // The check allows a small tolerance for float error after wrapping.
    return std::abs(obj.Yaw - M::Wrap360(yaw)) < 0.0001f;
}

bool PartShotOff(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    const int i = obj.FindPart(ScriptVm::Text(M::At(ops, 0)));
    // HiddenParts holds one bit per part index, taken modulo 32; a hidden part consumes the hit
    // event.
    if (i < 0 || ((static_cast<std::uint32_t>(obj.HiddenParts) >> (i & 31)) & 1u) == 0) return false;
    obj.HitEvent = 0;
    return true;
}

bool PlayerOnMeFiring(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    return PlayerOnMe(vm, obj, ops) && vm.Runtime().Vuzo.Firing;
}

bool Touched(ScriptVm&, QelObject& obj, const OperandGroup&) {
    if (obj.HitEvent != -3) return false;
    obj.HitEvent = 0;
    return true;
}

bool GunAim(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    return vm.Runtime().GunAim(obj, M::F(ops, 0), M::F(ops, 1));
}

bool Waypoint8(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    vm.Runtime().PickWaypoint8(obj, M::I(ops, 0));
    // PickWaypoint8 signals success with MoveCommand 221.
    return obj.MoveCommand == 221;
}

bool TurnAndJump(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    ObjectMotion::TurnAndJump(obj, M::F(ops, 0));
    // TurnAndJump signals success with MoveCommand 229.
    return obj.MoveCommand == 229;
}

bool MoveIdle(ScriptVm&, QelObject& obj, const OperandGroup&) {
    // Passes only when no move is running and StuckCount is nonzero.
    return obj.MoveCommand == 0 && obj.StuckCount != 0;
}

bool Option(ScriptVm& vm, QelObject&, const OperandGroup& ops) {
    return vm.Runtime().GoreOption == M::I(ops, 0);
}

bool SoundPlaying(ScriptVm& vm, QelObject&, const OperandGroup& ops) {
    return vm.Runtime().IsSoundPlaying(ScriptVm::Text(M::At(ops, 0)));
}

bool NoFloorAt(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    const float a = M::F(ops, 0), b = M::F(ops, 1), depth = M::F(ops, 2);
    const Vector2 cs = M::FromAngle(obj.Yaw);
    const float c = cs.X, s = cs.Y;
    // Not a rotation of (a, b): the offset is (-(ac + bs), -(bc + as)).
    const Vector3 start = obj.Position + Vector3(-(a * c + b * s), -(b * c + a * s), 3);
    // A depth of 0 ends the ray 6 below the start, which is 3 below the position; otherwise the
    // end is the position's Z plus the depth. Example: a depth of -4 gives a ray from 3 above to 4
    // below.
    const Vector3 end(start.X, start.Y, depth != 0 ? obj.Position.Z + depth : start.Z - 6);
    // Passes when the vertical segment crosses no floor in the object's arena.
    return !vm.Runtime().CrossesFloor(obj.Arena, start, end);
}

bool SelfInBox(ScriptVm&, QelObject& obj, const OperandGroup& ops) {
    return M::Contains(Corners(ops), obj.Position);
}

bool PointSeesPlayer(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    ScriptRuntime& r = vm.Runtime();
    const Vector3 p = obj.ReferencePoint(M::I(ops, 0));
    // Written as a negated >= so a NaN range or distance fails the test; the ray then aims 4 units
    // above the player.
    if (!(M::F(ops, 1) >= Vector3::Distance(p, r.VuzoPosition))) return false;
    return !r.Raycast(p, r.VuzoPosition + Vector3(0, 0, 4)).has_value();
}

bool OwnSound(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    const bool playing = vm.Runtime().Mixer.IsVoicePlaying(obj.TrackedVoice);
    // Mode 0 asks whether the tracked voice plays, mode 1 also needs TrackedSound to match operand
    // 2, and every other mode asks whether it is silent.
    switch (M::I(ops, 0)) {
    case 0: return playing;
    case 1: return playing && ScriptVm::Is(obj.TrackedSound, M::At(ops, 2));
    default: return !playing;
    }
}

bool InBoxRow(ScriptVm& vm, QelObject& obj, const OperandGroup& ops) {
    return vm.InBox(obj, ops);
}

bool AlarmPause(ScriptVm& vm, QelObject&, const OperandGroup&) {
    return vm.Runtime().AlarmPause > 0;
}

// Rows that branch in their own way.

std::int32_t NoLeader(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const bool none = obj.Leader == nullptr || obj.Leader->Dead;
    // The branch is taken before MoveCommand is cleared, and clearing happens only when there is
    // no live leader.
    const std::int32_t next = vm.Branch(obj, ins, none);
    if (none) obj.MoveCommand = 0;
    return next;
}

std::int32_t ReleaseChildren(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const std::int32_t n = M::I(ins.Operands, 0);
    for (std::int32_t i = 0; i < n; ++i) {
        // Each pass frees the current last link of the chain. If the chain runs out before n
        // links, the row branches as true; a count of 0 or less goes straight to the next row.
        QelObject* link = vm.LastChainLink(obj);
        if (link == nullptr) return vm.Branch(obj, ins, true);
        link->Leader = nullptr;
        link->MoveCommand = 0;
    }
    return ins.Next;
}

} // namespace

bool ScriptVm::InBox(const QelObject& obj, const OperandGroup& operands) const {
    // Only a first operand of 255 is handled; any other value fails the test.
    if (M::I(operands, 0) != 255) return false;
    const Operand& name = M::At(operands, 1);
    const std::int32_t mode = M::I(operands, 2);
    const OperandGroup& box = M::L(operands, 3);
    float b[6];
    for (std::size_t i = 0; i < 6; ++i) b[i] = M::F(box, i);
    for (const QelObject* o : runtime_->Objects) {
        if (o->Dead || o->Arena != obj.Arena || !Is(o->TypeName, name)) continue;
        const Vector3 p = o->Position;
        // Mode 2 reads the box as min x, min y, max x, max y. Other modes read min x, min y at 0
        // and 1 and max x, max y at 3 and 4, and only mode 3 also checks Z between 2 and 5.
        // Example: in mode 3, the box (0, 0, 0, 10, 10, 5) holds (4, 4, 6) in x and y but fails on
        // Z.
        const bool inside = mode == 2 ? b[0] <= p.X && b[1] <= p.Y && p.X <= b[2] && p.Y <= b[3]
                                      : b[0] <= p.X && b[1] <= p.Y && p.X <= b[3] && p.Y <= b[4] &&
                                            (mode != 3 || (b[2] <= p.Z && p.Z <= b[5]));
        if (inside) return true;
    }
    return false;
}

void ScriptVm::RegisterFlowRows() {
    // Control.
    Register(1, SetRestart);
    Register(9, StopScript);
    Register(12, GotoRandom);
    Register(64, Wait);
    Register(94, GotoWeighted);
    Register(95, GosubWeighted);
    Register(125, ClearGosubStack);
    Register(154, WaitAnimFrame);
    Register(158, TouchDamage);
    Register(183, SwitchGosub);
    Register(252, GosubRandom);
    Register(253, ReturnRow);

    // Conditions.
    Register(10, If<CountObjects>);
    Register(13, If<Never>);
    Register(14, If<SeesVuzo>);
    Register(17, If<AnimDone>);
    Register(18, If<Timer>);
    Register(22, If<Hit>);
    Register(27, If<Alarm>);
    Register(33, If<PathFrame>);
    Register(34, NoLeader);
    Register(37, If<OnFloor>);
    Register(42, If<HitPart>);
    Register(44, If<MoveDone>);
    Register(46, If<CoverSpot>);
    Register(47, If<Chance>);
    Register(48, If<ChancePerSecond>);
    Register(49, ReleaseChildren);
    Register(57, If<NotSeesVuzo>);
    Register(87, If<LooksAtMe>);
    Register(92, If<AnimFrame>);
    Register(96, If<VuzoInRect>);
    Register(102, If<PathDone>);
    Register(103, If<VuzoInBox>);
    Register(108, If<TouchingVuzo>);
    Register(114, If<PlayerOnMe>);
    Register(115, If<Wall>);
    Register(121, If<FloorBelow>);
    Register(123, If<NotInPlayerArena>);
    Register(165, If<NoBomb>);
    Register(166, If<BombVisible>);
    Register(171, If<Ridden>);
    Register(192, If<NoFlatFloorAt>);
    Register(195, If<HitWeapon>);
    Register(197, If<AdvanceSpot>);
    Register(207, If<TurnToYaw>);
    Register(208, If<PartShotOff>);
    Register(209, If<PlayerOnMeFiring>);
    Register(212, If<Touched>);
    Register(219, If<GunAim>);
    Register(221, If<Waypoint8>);
    Register(229, If<TurnAndJump>);
    Register(231, If<MoveIdle>);
    Register(232, If<Option>);
    Register(233, If<SoundPlaying>);
    Register(236, If<NoFloorAt>);
    Register(237, If<SelfInBox>);
    Register(243, If<PointSeesPlayer>);
    Register(249, If<OwnSound>);
    Register(250, If<InBoxRow>);
    // The 1996 demo's conditions.
    Register(305, If<Never>);
    // True while the alarm pause has time left.
    Register(328, If<AlarmPause>);
}

} // namespace Qel::Game::Scripts
