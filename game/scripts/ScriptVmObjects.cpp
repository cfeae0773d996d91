// The opcode rows of objects and spawning: spawns of every kind and removal, links between
// objects, hidden and blown-off model parts, and commands sent to other objects.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"

namespace Qel::Game::Scripts {

using Engine::Vector2;
using Engine::Vector3;
using Formats::BranchAction;
using Formats::Instruction;
using Formats::Operand;
using Formats::OperandGroup;
using Objects::QelObject;
using M = ScriptMath;
using Spawning = ScriptRuntime::Spawning;

namespace {

// The commands of opcode 4 that read arguments, and the one a gosub action turns 7 into.
constexpr std::int32_t RestartCommand = 7;
constexpr std::int32_t GosubCommand = 252;
constexpr std::int32_t NearTargetCommand = 43;
// The flags of a pickup (0x2008A6).
constexpr std::int32_t PickupFlags = QelObject::FlagPickup | QelObject::FlagNotSolid2 | QelObject::FlagNoBanking |
                                     QelObject::FlagNotTarget | QelObject::FlagCollides | QelObject::FlagGravity;
// A thrown item in flight.
constexpr std::int32_t ThrownFlag = 0x1000;
// find_object mode 2: the reach, the most the item may lie above, and the sight line's ends.
constexpr float ThrownReach = 200.0f;
constexpr float ThrownAbove = 9.0f;
constexpr Vector3 SeekerEye{0, 0, 5};
constexpr Vector3 ThrownMark{0, 0, 2};
// link_partners pairs objects closer than 100 units.
constexpr float PartnerReachSquared = 100.0f * 100.0f;
// A row of pickups along a path stops here, far beyond what a level lays out and well below
// the objects a level may hold (ScriptRuntime::ObjectLimit).
constexpr std::int32_t PathPickupLimit = 1024;
// The build fails if four full rows of path pickups could exceed ObjectLimit.
static_assert(4 * PathPickupLimit <= static_cast<std::int32_t>(ScriptRuntime::ObjectLimit));

// obj's position plus (x, y) turned with its yaw and z as it is.
Vector3 TurnedOffset(const QelObject& obj, Vector3 offset) {
    const Vector2 o = M::Rotated({offset.X, offset.Y}, obj.Yaw);
    return obj.Position + Vector3{o.X, o.Y, offset.Z};
}

ScriptRuntime& Rt(ScriptVm& vm) {
    return vm.Runtime();
}

// 29: n followers of obj, the ids continuing its chain, made from the last down to the first.
std::int32_t SpawnChain(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    // Operand 0 is n; when it is zero or less the loop makes nothing.
    const OperandGroup& ops = ins.Operands;
    const std::int32_t n = M::I(ops, 0);
    const std::string& type = ScriptVm::Text(ops, 1);
    const std::int32_t label = M::I(ops, 2);
    // The ids continue after the last follower, taking the values base + 1 through base + n. The
    // 64-bit sums are brought back into int range by ClampToInt. For example, with base 5 and n 3,
    // the ids are made in the order 8, 7, 6.
    const std::int64_t base = vm.LastFollowerId(obj);
    for (std::int32_t i = n - 1; i >= 0; --i) {
        const std::int32_t id = Engine::ClampToInt(base + i + 1);
        // A spawn that returns null is skipped. The remaining followers are still made.
        if (QelObject* o = Rt(vm).Spawn(obj, type, obj.Position, 0, id, label, Spawning::Plain)) {
            o->MoveCommand = ObjectMotion::ChainMove;
            o->Leader = &obj;
        }
    }
    return ins.Next;
}

// 86.
std::int32_t SpawnAt(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    Rt(vm).Spawn(obj, ScriptVm::Text(ops, 3), M::V(ops, 0), 0, -1, M::I(ops, 4), Spawning::Plain);
    return ins.Next;
}

// 110.
std::int32_t DeleteSelf(ScriptVm& vm, QelObject& obj, const Instruction&) {
    // obj is removed before -1 is returned in place of ins.Next.
    Rt(vm).Remove(obj);
    return -1;
}

// 113.
std::int32_t SpawnRelative(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    // The offset is turned with obj's yaw before it is added, so the spawn stays at the same place
    // relative to the way obj faces.
    Rt(vm).Spawn(obj, ScriptVm::Text(ops, 3), TurnedOffset(obj, M::V(ops, 0)), 0, -1, M::I(ops, 4), Spawning::Plain);
    return ins.Next;
}

// 149.
std::int32_t SpawnConnector(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    Rt(vm).SpawnConnector(obj, ScriptVm::Text(ops, 5), M::V(ops, 0), M::F(ops, 3), M::I(ops, 4), ScriptVm::Text(ops, 6), M::I(ops, 7));
    return ins.Next;
}

// 156.
std::int32_t SpawnAtPoint(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    // The spawn appears at the model reference point numbered by operand 0.
    Rt(vm).Spawn(obj, ScriptVm::Text(ops, 1), obj.ReferencePoint(M::I(ops, 0)), 0, -1, M::I(ops, 2), Spawning::Plain);
    return ins.Next;
}

// 159: mode 1 an offset turned with obj, mode 2 a world point, any other obj's position.
std::int32_t SpawnBoxRow(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const OperandGroup& where = M::L(ops, 0);
    Vector3 position = obj.Position;
    switch (M::I(where, 0)) {
    case 1: position = TurnedOffset(obj, M::V(where, 1)); break;
    case 2: position = M::V(where, 1); break;
    default: break;
    }
    const std::string& type = ScriptVm::Text(ops, 4);
    // When Full reports the type for obj's arena, no box is made.
    if (!Rt(vm).Full(type, obj.Arena)) Rt(vm).SpawnBox(obj, position, M::V(ops, 1), type, M::I(ops, 5));
    return ins.Next;
}

// 161: a box pickup for the types of the box table, else a model pickup.
std::int32_t SpawnFlagged(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const Vector3 position = M::V(ops, 0);
    const std::string& type = ScriptVm::Text(ops, 3);
    const std::int32_t label = M::I(ops, 4);
    // The type is compared with the table case-insensitively, and the first match decides.
    for (const auto& [name, size] : ScriptRuntime::BoxPickups) {
        if (!Engine::EqualsIgnoreCase(type, name)) continue;
        // SpawnBox returns the new box, whose flags are replaced with PickupFlags. When Full
        // holds, the row still returns here and never falls back to a model pickup.
        if (!Rt(vm).Full(type, obj.Arena)) Rt(vm).SpawnBox(obj, position, size, type, label).Flags = PickupFlags;
        return ins.Next;
    }
    Rt(vm).Spawn(obj, type, position, 0, -1, label, Spawning::Pickup);
    return ins.Next;
}

// 179.
std::int32_t SpawnPartner(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    // The link is set both ways. Any link obj had before is overwritten.
    if (QelObject* o = Rt(vm).Spawn(obj, ScriptVm::Text(ops, 0), obj.Position, 0, -1, M::I(ops, 1), Spawning::Plain)) {
        o->Linked = &obj;
        obj.Linked = o;
    }
    return ins.Next;
}

// 206: pickups at frames 0, step, 2 step, ... before the path's last frame. A step that is not
// positive would never end and makes nothing; a row is cut off at PathPickupLimit.
std::int32_t SpawnAlongPath(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const std::int32_t path = M::I(ops, 0);
    const float step = M::F(ops, 1);
    const std::string& type = ScriptVm::Text(ops, 2);
    const std::int32_t label = M::I(ops, 3);
    ScriptRuntime& runtime = Rt(vm);
    const std::optional<std::int32_t> lastFrame = runtime.Motion.PathLastFrame(path);
    // The row makes nothing for an unknown path, for a last frame of zero or less, or for a step
    // that is not positive, including NaN.
    if (!lastFrame || *lastFrame <= 0 || !(step > 0)) return ins.Next;
    const auto last = static_cast<float>(*lastFrame);
    float t = 0;
    std::int32_t made = 0;
    // Frame 0 always gets a pickup. For example, a step of 10 with last frame 25 places pickups at
    // 0, 10 and 20.
    do {
        if (made == PathPickupLimit) {
            // CutPaths lives on the VM, so the warning for a path is printed only once across
            // runs.
            if (std::find(vm.CutPaths.begin(), vm.CutPaths.end(), path) == vm.CutPaths.end()) {
                vm.CutPaths.push_back(path);
                std::cerr << "spawn_along_path at " << ins.Pc << ": stopped after " << PathPickupLimit
                          << " pickups on the path at " << path << "\n";
            }
            break;
        }
        // A frame with no path position falls back to obj's position.
        runtime.Spawn(obj, type, runtime.Motion.PathPosition(path, t).value_or(obj.Position), 0, -1, label,
                      Spawning::Pickup);
        ++made;
        t += step;
    } while (t < last);
    return ins.Next;
}

// 230.
std::int32_t SpawnEx(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    // Operands 3 and 4 fill the two Spawn arguments that the other spawn rows pass as 0 and -1.
    Rt(vm).Spawn(obj, ScriptVm::Text(ops, 5), M::V(ops, 0), M::F(ops, 3), M::I(ops, 4), M::I(ops, 6), Spawning::Plain);
    return ins.Next;
}

// 4.
std::int32_t CommandObjectsRow(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    vm.CommandObjects(obj, ins.Operands);
    return ins.Next;
}

// 31 and 32.
std::int32_t SetPartsMask(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.HiddenParts = ScriptVm::PartsMask(obj, M::L(ins.Operands, 0), obj.HiddenParts, ScriptVm::Masking::Set);
    return ins.Next;
}
std::int32_t ClearPartsMask(ScriptVm&, QelObject& obj, const Instruction& ins) {
    // Bits in LockedParts stay set when they are cleared through this row.
    obj.HiddenParts = ScriptVm::PartsMask(obj, M::L(ins.Operands, 0), obj.HiddenParts, ScriptVm::Masking::Clear);
    return ins.Next;
}

// 74: the last object of the list in obj's arena that has the name.
std::int32_t AttachTo(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const Operand& name = M::At(ops, 2);
    QelObject* found = nullptr;
    for (QelObject* o : Rt(vm).Objects)
        if (ScriptVm::IsArenaOther(obj, *o) && ScriptVm::IsNamed(*o, name)) found = o;
    if (found == nullptr) return ins.Next;
    obj.Leader = found;
    obj.AttachPoints = {M::I(ops, 0), M::I(ops, 1)};
    obj.MoveCommand = ObjectMotion::AttachMove;
    return ins.Next;
}

// 129: the named parts hidden for good; mode 2 only with gore.
std::int32_t BlowOffParts(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& ops = ins.Operands;
    const std::int32_t mode = M::I(ops, 0);
    // Mode 2 does nothing when GoreOption is 0. Modes above 2, or an object with no model, do
    // nothing at all.
    if (mode > 2 || !obj.Model || (mode == 2 && Rt(vm).GoreOption == 0)) return ins.Next;
    std::uint32_t bits = 0;
    const OperandGroup& names = M::L(ops, 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int part = obj.FindPart(ScriptVm::Text(names, i));
        // Part indices wrap at 32 bits; for example, part 33 sets bit 1.
        if (part != -1) bits |= 1u << (static_cast<std::uint32_t>(part) & 31u);
    }
    // The bits go into LockedParts as well as HiddenParts, so ClearPartsMask can no longer show
    // these parts.
    obj.LockedParts = static_cast<std::int32_t>(static_cast<std::uint32_t>(obj.LockedParts) | bits);
    obj.HiddenParts = static_cast<std::int32_t>(static_cast<std::uint32_t>(obj.HiddenParts) | bits);
    return ins.Next;
}

// 228: a type name pairs partners; the list form with byte 0 unlinks.
std::int32_t LinkPartnersRow(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const Operand& operand = M::At(ins.Operands, 0);
    if (const std::string* type = operand.If<std::string>()) {
        vm.LinkPartners(obj, *type);
    } else if (const OperandGroup* list = operand.If<OperandGroup>(); list != nullptr && list->size() >= 2) {
        // Only obj's own link is dropped; the partner keeps pointing at obj. A list with fewer
        // than two elements, or any other operand, does nothing.
        if (M::I(*list, 1) == 0) obj.Linked = nullptr;
    }
    return ins.Next;
}

// 245: [name] or [mode, name].
std::int32_t FindObjectRow(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    const OperandGroup& args = M::L(ins.Operands, 0);
    // The mode is read only from a two-element list; any other length uses mode 0.
    const std::int32_t mode = args.size() == 2 ? M::I(args, 0) : 0;
    // The name is the last element (none in an empty list).
    const std::string& type = ScriptVm::Text(args, args.empty() ? 0 : args.size() - 1);
    obj.Linked = vm.FindObject(obj, type, mode);
    return ins.Next;
}

} // namespace

void ScriptVm::RegisterObjectRows() {
    Register(4, CommandObjectsRow);
    Register(29, SpawnChain);
    Register(31, SetPartsMask);
    Register(32, ClearPartsMask);
    Register(74, AttachTo);
    Register(86, SpawnAt);
    Register(110, DeleteSelf);
    Register(113, SpawnRelative);
    Register(129, BlowOffParts);
    Register(149, SpawnConnector);
    Register(156, SpawnAtPoint);
    Register(159, SpawnBoxRow);
    Register(161, SpawnFlagged);
    Register(179, SpawnPartner);
    Register(206, SpawnAlongPath);
    Register(228, LinkPartnersRow);
    Register(230, SpawnEx);
    Register(245, FindObjectRow);
}

void ScriptVm::CommandObjects(QelObject& obj, const OperandGroup& operands) {
    std::int32_t command = M::I(operands, 0);
    const Operand& arguments = M::At(operands, 1);
    const std::int32_t selector = M::I(operands, 2);
    const OperandGroup& selection = M::L(operands, 3);
    std::int32_t label = 0;
    Vector3 point;
    // Command 7 needs a branch action. Gosub turns it into 252, Goto and GosubElse keep 7, and any
    // other action ends the call without sending anything.
    if (command == RestartCommand) {
        const BranchAction* action = arguments.If<BranchAction>();
        if (action == nullptr) return;
        switch (action->Type) {
        case BranchAction::Kind::Gosub: command = GosubCommand; break;
        case BranchAction::Kind::Goto:
        case BranchAction::Kind::GosubElse: break;
        default: return;
        }
        label = action->Target;
    } else if (command == NearTargetCommand) {
        const OperandGroup& ab = M::L(arguments);
        point = runtime_->NearTargetDestination(obj, M::F(ab, 0), M::F(ab, 1));
    }
    std::size_t i = 0;
    float value = 0;
    // i walks the selection list. Selectors 6 and 10 read a float first, then a type name;
    // selector 5 then reads an instance number. For example, selector 6 with [2.5, "X"] gives a
    // value of 2.5 and the type "X".
    if (selector == 6 || selector == 10) value = M::F(selection, i++);
    // Selectors that take no type pass this static empty string.
    static const std::string none;
    const std::string* type = &none;
    if (selector == 2 || selector == 4 || selector == 5 || selector == 6 || selector == 7 || selector == 10)
        type = &ScriptVm::Text(selection, i++);
    const std::int32_t instance = selector == 5 ? M::I(selection, i) : 0;
    runtime_->CommandObjects(obj, command, label, point, selector, *type, value, instance);
}

std::int32_t ScriptVm::PartsMask(const QelObject& obj, const OperandGroup& entries, std::int32_t mask,
                                 Masking masking) {
    // An object with no model gets its mask back unchanged.
    if (!obj.Model) return mask;
    auto bits = static_cast<std::uint32_t>(mask);
    const auto locked = static_cast<std::uint32_t>(obj.LockedParts);
    const std::vector<Formats::Model::Part>& parts = obj.Model->Parts;
    for (const Operand& entry : entries) {
        const std::string& name = ScriptVm::Text(M::L(entry), 0);
        // "ALL", in any case, matches every part of the model.
        const bool all = Engine::EqualsIgnoreCase(name, "ALL");
        for (std::size_t j = 0; j < parts.size(); ++j) {
            if (!all && !Engine::EqualsIgnoreCase(name, parts[j].Name)) continue;
            // Parts past index 31 share bits with earlier ones; for example, part 35 uses bit 3.
            const std::uint32_t b = 1u << (j & 31u);
            if (masking == Masking::Set)
                bits |= b;
            else if ((locked & b) == 0)
                bits &= ~b;
        }
    }
    return static_cast<std::int32_t>(bits);
}

QelObject* ScriptVm::FindObject(const QelObject& obj, const std::string& type, std::int32_t mode) {
    // Candidates is a VM member that is emptied on each call. It is also reused by LinkPartners,
    // so a later call of either replaces what it holds.
    Candidates.clear();
    QelObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (QelObject* o : runtime_->Objects) {
        if (!IsArenaOther(obj, *o) || !Engine::EqualsIgnoreCase(o->TypeName, type)) continue;
        const float d = Vector3::Distance(obj.Position, o->Position);
        if (mode == 2) {
            // In mode 2, a candidate must be within reach, be in flight, lie no more than 9 units
            // above obj, and have a clear sight line. It is skipped when Raycast returns true
            // between the two raised points. The !(d <= ...) form also rejects a NaN distance.
            if (!(d <= ThrownReach) || (o->Flags & ThrownFlag) == 0) continue;
            if (!(o->Position.Z <= obj.Position.Z + ThrownAbove)) continue;
            if (runtime_->Raycast(obj.Position + SeekerEye, o->Position + ThrownMark)) continue;
        }
        Candidates.push_back(o);
        // The comparison is strict, so on equal distances the earlier object stays the best.
        if (d < bestDistance) {
            best = o;
            bestDistance = d;
        }
    }
    if (Candidates.empty()) return nullptr;
    // Any nonzero mode returns the nearest candidate. Mode 0 picks one at random with Draw.
    if (mode != 0) return best;
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(Candidates.size(), INT32_MAX));
    return Candidates[static_cast<std::size_t>(runtime_->Draw(count))];
}

void ScriptVm::LinkPartners(const QelObject& obj, const std::string& type) {
    std::vector<QelObject*>& list = Candidates;
    list.clear();
    for (QelObject* o : runtime_->Objects) {
        // obj itself is not excluded and can be collected if its type matches.
        if (o->Dead || o->Arena != obj.Arena || !Engine::EqualsIgnoreCase(o->TypeName, type)) continue;
        if (o->Linked != nullptr && !o->Linked->Dead) continue;
        list.push_back(o);
    }
    // Pairing is greedy in list order: each object takes the first later free object within 100
    // units, not the nearest one. For example, if A is 50 from B and 30 from C, and B comes first,
    // A pairs with B.
    for (std::size_t i = 0; i < list.size(); ++i) {
        QelObject* b = list[i];
        // Pairing only takes objects whose Linked is null, and this includes those linked earlier
        // in this same loop.
        if (b->Linked != nullptr) continue;
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            QelObject* c = list[j];
            if (c->Linked != nullptr || !(Vector3::DistanceSquared(b->Position, c->Position) < PartnerReachSquared))
                continue;
            b->Linked = c;
            c->Linked = b;
            break;
        }
    }
}

} // namespace Qel::Game::Scripts
