/*
 * Runs each object's script one tick at a time. The constructor fills a table of opcode rows, and
 * Run fetches decoded instructions by address, starting from the object's restart label or, after
 * a wait, from its resume address. Execute hands each instruction to its row or to Default until
 * the frame ends, the script stops, the object dies or a limit is hit. Goto, Gosub and Return keep
 * the restart label and the object's two gosub stacks in step. Value, Variables and the flag
 * methods map scope numbers onto global, arena, own or partner storage.
 */
#include "game/scripts/ScriptVm.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include <charconv>

#include "engine/core/Numbers.h"
#include "formats/scripts/ScriptDecoder.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Formats::BranchAction;
using Formats::Instruction;
using Formats::Operand;
using Formats::OperandGroup;
using Formats::Variable;
using Objects::QelObject;

namespace {

// Rows that do nothing and go on: the debug message, a setter whose value nothing reads, and
// the demo bytecode's no-operation.
std::int32_t GoOn(ScriptVm&, QelObject&, const Instruction& instruction) {
    // The operands are ignored; only the next address matters.
    return instruction.Next;
}

// Case folding covers only the ASCII letters a to z; every other byte must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Restores the outer run's instruction count when a run ends, however it ends.
class CountScope {
public:
    // The outer value is saved before zeroing, so a run started during another counts from 0, and
    // the outer run resumes its own count when the scope ends.
    explicit CountScope(std::int32_t& count) : count_(count), outer_(count) { count_ = 0; }
    ~CountScope() { count_ = outer_; }
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;

private:
    std::int32_t& count_;
    std::int32_t outer_;
};

} // namespace

ScriptVm::ScriptVm(ScriptRuntime& runtime, Formats::ScriptDecoder& decoder) : runtime_(&runtime), decoder_(&decoder) {
    Candidates.reserve(64);
    // The three no-operation rows are registered first, so a group registrar that registers the
    // same opcode replaces them.
    RegisterRows();
}

void ScriptVm::RegisterRows() {
    Register(77, GoOn);
    Register(239, GoOn);
    Register(300, GoOn);
    RegisterFlowRows();
    RegisterCompareRows();
    RegisterMotionRows();
    RegisterObjectRows();
    RegisterSetterRows();
    RegisterWorldRows();
    RegisterCombatRows();
}

void ScriptVm::Register(std::int32_t opcode, Row row) {
    // Index 0 of the table is never filled, which is why the table holds Opcodes + 1 entries.
    if (opcode < 1 || opcode > Opcodes) throw std::out_of_range("ScriptVm.Register: opcode outside 1 to 361.");
    rows_[static_cast<std::size_t>(opcode)] = row;
}

const Instruction* ScriptVm::Fetch(std::int32_t pc) {
    // Addresses outside the code are refused before decoding, and an out_of_range thrown by Decode
    // also becomes "no instruction"; other exceptions are not caught.
    if (pc < 0 || static_cast<std::size_t>(pc) >= decoder_->Code().size()) return nullptr;
    try {
        return decoder_->Decode(pc);
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

bool ScriptVm::OverBudget() {
    // tickExecuted_ counts every run's instructions since the last TickBudget began, but the limit
    // applies only while a TickBudget is alive.
    if (!budgeted_ || tickExecuted_ < ScriptRuntime::TickInstructionLimit) return false;
    if (!budgetReported_) {
        budgetReported_ = true;
        // This is reported once: later skips are silent while budgetReported_ stays set.
        std::cerr << "The scripts ran " << tickExecuted_ << " instructions in one tick: the rest of that tick's"
                  << " scripts are skipped, as in any later tick that gets there\n";
    }
    return true;
}

void ScriptVm::Run(QelObject& obj) {
    // A restart label of 0 marks a stopped script. A skipped run leaves the wait time untouched.
    if (obj.Restart == 0 || obj.Dead || OverBudget()) return;
    runtime_->SelectTarget(obj);
    std::int32_t pc;
    if (obj.WaitTime > 0) {
        obj.WaitTime -= ScriptRuntime::TickSeconds;
        if (obj.WaitTime > 0) return;
        // The overshoot below zero is dropped, and the script resumes at WaitResume in the same
        // tick.
        obj.WaitTime = 0;
        pc = obj.WaitResume;
    } else {
        pc = obj.Restart;
    }
    CountScope count(executed_);
    for (;;) {
        const Instruction* instruction = Fetch(pc);
        if (instruction == nullptr) {
            // An address with no instruction stops the script for good, not only for this tick.
            obj.Restart = 0;
            return;
        }
        // EndFrame ends the tick without being counted, and the next tick starts again at Restart.
        if (instruction->Opcode == EndFrame) {
            obj.HitEvent = 0;
            return;
        }
        // Because of the pre-increment, 1000 instructions execute; the 1001st makes the count
        // exceed the limit and stops the script.
        if (++executed_ > InstructionLimit) {
            obj.Restart = 0;
            return;
        }
        ++tickExecuted_;
        pc = Execute(obj, *instruction);
        if (pc == -1 || obj.Dead) return;
    }
}

std::int32_t ScriptVm::Execute(QelObject& obj, const Instruction& instruction) {
    const std::int32_t opcode = instruction.Opcode;
    // An opcode outside 1 to 361, or one with a null row, falls to Default.
    if (opcode >= 1 && opcode <= Opcodes) {
        if (Row row = rows_[static_cast<std::size_t>(opcode)]) return row(*this, obj, instruction);
    }
    return Default(obj, instruction);
}

std::int32_t ScriptVm::Default(QelObject& obj, const Instruction& instruction) {
    Unimplemented[instruction.Opcode] += 1;
    // Default treats the condition as false, so only a GosubElse action still jumps, to its Else
    // address.
    return instruction.Action ? Branch(obj, instruction, false) : instruction.Next;
}

std::int32_t ScriptVm::Branch(QelObject& obj, const Instruction& instruction, bool taken) {
    if (!instruction.Action) return instruction.Next;
    const BranchAction& action = *instruction.Action;
    switch (action.Type) {
    case BranchAction::Kind::None: return instruction.Next;
    case BranchAction::Kind::Goto: return taken ? Goto(obj, action.Target) : instruction.Next;
    case BranchAction::Kind::Gosub: return taken ? Gosub(obj, instruction.Next, action.Target) : instruction.Next;
    case BranchAction::Kind::GosubElse:
        // GosubElse always enters a subroutine, choosing Target or Else by the outcome; the other
        // kinds act only when the branch is taken.
        return Gosub(obj, instruction.Next, taken ? action.Target : action.Else);
    case BranchAction::Kind::Return: return taken ? Return(obj) : instruction.Next;
    }
    return instruction.Next;
}

std::int32_t ScriptVm::Goto(QelObject& obj, std::int32_t target) {
    // Target 0 stops the script and ends the run.
    if (target == 0) {
        obj.Restart = 0;
        return -1;
    }
    obj.Restart = target;
    const std::size_t depth = obj.GosubReturns.size();
    // The new label becomes the restart point, and the timer of the current gosub level is cleared
    // if that level exists.
    if (depth < obj.LevelTimers.size()) obj.LevelTimers[depth] = 0;
    return target;
}

std::int32_t ScriptVm::Gosub(QelObject& obj, std::int32_t returnAddress, std::int32_t target) {
    const std::size_t depth = obj.GosubReturns.size();
    // With MaxDepth 4, the fifth nested gosub stops the script, as does a target of 0.
    if (depth >= static_cast<std::size_t>(MaxDepth) || target == 0) {
        obj.Restart = 0;
        return -1;
    }
    obj.GosubReturns.push_back(returnAddress);
    // The caller's restart label is saved so that Return can put it back.
    obj.GosubRestarts.push_back(obj.Restart);
    obj.Restart = target;
    // The timer of the level being entered is cleared.
    obj.LevelTimers[depth + 1] = 0;
    return target;
}

std::int32_t ScriptVm::Return(QelObject& obj) {
    // A Return with nothing to return to stops the script.
    if (obj.GosubReturns.empty() || obj.GosubRestarts.empty()) {
        obj.Restart = 0;
        return -1;
    }
    // The restart label is restored first, then the return address is popped and becomes the next
    // address.
    obj.Restart = Pop(obj.GosubRestarts);
    return Pop(obj.GosubReturns);
}

std::int32_t ScriptVm::Pop(std::vector<std::int32_t>& list) {
    if (list.empty()) return 0;
    const std::int32_t last = list.back();
    list.pop_back();
    return last;
}

void ScriptVm::ClearStack(QelObject& obj) {
    obj.GosubReturns.clear();
    obj.GosubRestarts.clear();
}

float ScriptVm::Value(QelObject& obj, const Operand& operand) {
    if (const Variable* v = operand.If<Variable>()) {
        const Objects::QelObject::Floats4& array = Variables(obj, v->Kind);
        // An index outside 0 to 3 reads element 0; index 7 gives array[0].
        return array[v->Index >= 0 && v->Index < 4 ? static_cast<std::size_t>(v->Index) : 0];
    }
    // Operands that are not variables are converted by ScriptMath::F.
    return ScriptMath::F(operand);
}

QelObject::Floats4& ScriptVm::Variables(QelObject& obj, std::int32_t scope) {
    switch (scope) {
    case 0: return runtime_->GlobalVariables;
    case 1: return runtime_->GetArenaState(obj.Arena).Variables;
    case 2: return obj.Variables;
    default:
        if (obj.Linked != nullptr) return obj.Linked->Variables;
        // The scratch array is zeroed on each call, so anything written to it without a partner is
        // gone by the next call.
        linkedScratch_ = {};
        return linkedScratch_;
    }
}

std::int32_t ScriptVm::GetFlags(QelObject& obj, std::int32_t scope) {
    switch (scope) {
    case 0: return runtime_->GlobalFlags;
    case 1: return runtime_->GetArenaState(obj.Arena).Flags;
    case 2: return obj.ScriptFlags;
    // Scope 5 reads the door state only on door objects and gives 0 on others; scopes 3, 4 and any
    // unlisted number read the partner's flags, or 0 without a partner.
    case 5: return (obj.Flags & QelObject::FlagDoor) != 0 ? obj.DoorState : 0;
    default: return obj.Linked != nullptr ? obj.Linked->ScriptFlags : 0;
    }
}

void ScriptVm::SetFlags(QelObject& obj, std::int32_t scope, std::int32_t value) {
    switch (scope) {
    case 0: runtime_->GlobalFlags = value; return;
    case 1: runtime_->GetArenaState(obj.Arena).Flags = value; return;
    case 2: obj.ScriptFlags = value; return;
    case 5:
        // The write is ignored on objects that are not doors.
        if ((obj.Flags & QelObject::FlagDoor) != 0) obj.DoorState = value;
        return;
    default:
        if (obj.Linked != nullptr) obj.Linked->ScriptFlags = value;
        return;
    }
}

bool ScriptVm::Compare(float x, const OperandGroup& condition) {
    if (condition.size() < 2) return false;
    // Entry 2 (b) is read through At, so it is used only by modes 7 and 8.
    return Compare(x, condition[0], condition[1], ScriptMath::At(condition, 2));
}

bool ScriptVm::Compare(float x, const Operand& mode, const Operand& a, const Operand& b) {
    const float av = ScriptMath::F(a);
    switch (ScriptMath::I(mode)) {
    case 1: return x < av;
    case 2: return x > av;
    // Modes 3 to 6 allow 0.05 of slack: with a = 1, mode 5 is true for x = 1.03, and mode 3 is
    // true for x = 1.04.
    case 3: return x < av + Tolerance;
    case 4: return x > av - Tolerance;
    case 5: return std::abs(x - av) < Tolerance;
    case 6: return std::abs(x - av) >= Tolerance;
    // Modes 7 and 8 include both bounds, so mode 8 is true at x = a or x = b.
    case 7: return av <= x && x <= ScriptMath::F(b);
    case 8: return x <= av || x >= ScriptMath::F(b);
    default: return false;
    }
}

std::int32_t ScriptVm::LastFollowerId(const QelObject& obj) const {
    std::int32_t last = -1;
    bool found = false;
    for (const QelObject* o : runtime_->Objects) {
        if (o->Dead || o->Leader != &obj) continue;
        // The found flag lets the first follower's id be taken whatever its value; the result is
        // the highest live follower id, or -1 when there is none.
        if (!found || o->InstanceId > last) last = o->InstanceId;
        found = true;
    }
    return found ? last : -1;
}

QelObject* ScriptVm::LastChainLink(const QelObject& obj) const {
    QelObject* best = nullptr;
    for (QelObject* o : runtime_->Objects) {
        // Only live objects of the same arena, led by obj and with move command 30, count; the
        // highest instance id among them wins.
        if (!IsArenaOther(obj, *o) || o->Leader != &obj || o->MoveCommand != 30) continue;
        if (best == nullptr || o->InstanceId > best->InstanceId) best = o;
    }
    return best;
}

bool ScriptVm::IsArenaOther(const QelObject& obj, const QelObject& other) {
    return &other != &obj && !other.Dead && other.Arena == obj.Arena;
}

std::int32_t ScriptVm::CountOthers(const QelObject& obj, const Operand& name, Counting counting) const {
    const std::string& type = Text(name);
    std::int32_t count = 0;
    for (const QelObject* o : runtime_->Objects) {
        if (!IsArenaOther(obj, *o) || !EqualsIgnoringCase(o->TypeName, type)) continue;
        const bool counts =
            counting == Counting::Alive ? o->Health > 0 : ScriptRuntime::MayCommand(obj, *o);
        if (counts) ++count;
    }
    return count;
}

QelObject* ScriptVm::FirstOther(const QelObject& obj, const Operand& name, std::int32_t instance) const {
    const std::string& type = Text(name);
    for (QelObject* o : runtime_->Objects) {
        if (!IsArenaOther(obj, *o) || !EqualsIgnoringCase(o->TypeName, type)) continue;
        // The first match in Objects order wins; an instance of -1 accepts any id.
        if (instance == -1 || o->InstanceId == instance) return o;
    }
    return nullptr;
}

bool ScriptVm::IsNamed(const QelObject& obj, const Operand& name) {
    const std::string& text = Text(name);
    const std::string& type = obj.TypeName;
    // The text must be longer than the type name and have "_" right after it. With type "GUARD"
    // and id 12, "guard_12" matches, but "GUARD_012" does not, because the digits are compared
    // exactly.
    if (text.size() <= type.size() || text[type.size()] != '_') return false;
    if (!EqualsIgnoringCase(std::string_view(text).substr(0, type.size()), type)) return false;
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, obj.InstanceId);
    if (error != std::errc()) return false;
    return std::string_view(text).substr(type.size() + 1) == std::string_view(digits, static_cast<std::size_t>(end - digits));
}

QelObject* ScriptVm::Bomb() const {
    QelObject* bomb = runtime_->Items.Bomb;
    // A bomb that is dead counts as no bomb.
    return bomb != nullptr && !bomb->Dead ? bomb : nullptr;
}

std::int32_t ScriptVm::WeightedTarget(const OperandGroup& entries) {
    std::int64_t sum = 0;
    for (const Operand& entry : entries) sum += ScriptMath::I(ScriptMath::L(entry), 0);
    // The weight sum is at least 1, so an empty or all-zero list still draws. With entries (3, A)
    // and (1, B), the sum is 4: a draw of 2 gives 2 - 3 < 0, which is A, and a draw of 3 reaches
    // B.
    std::int64_t r = runtime_->Draw(Engine::ClampToInt(std::max<std::int64_t>(sum, 1)));
    for (const Operand& entry : entries) {
        const OperandGroup& e = ScriptMath::L(entry);
        r -= ScriptMath::I(e, 0);
        if (r < 0) return ScriptMath::I(e, 1);
    }
    // 0 comes back when no entry's weight takes the draw below zero.
    return 0;
}

std::int32_t ScriptVm::RandomTarget(const OperandGroup& entries) {
    if (entries.empty()) return 0;
    // The size is capped at INT32_MAX for the draw, and the chosen entry's element 0 is returned.
    const std::int32_t k = runtime_->Draw(static_cast<std::int32_t>(std::min<std::size_t>(entries.size(), INT32_MAX)));
    return ScriptMath::I(ScriptMath::L(entries[static_cast<std::size_t>(k)]), 0);
}

const std::string& ScriptVm::Text(const Operand& name) {
    // The empty string is static, so the returned reference outlives the call.
    static const std::string empty;
    if (const std::string* s = name.If<std::string>()) return *s;
    return empty;
}

const std::string& ScriptVm::Text(const OperandGroup& list, std::size_t i) { return Text(ScriptMath::At(list, i)); }

bool ScriptVm::Is(const std::string& text, const Operand& name) {
    return EqualsIgnoringCase(text, Text(name));
}

} // namespace Qel::Game::Scripts
