/*
 * Tests the script virtual machine at two levels. Bytecode built with ScriptAssembler is run on
 * objects of a synthetic level through Run and Execute. Goto, Gosub, Return, Branch, Compare,
 * IsNamed and the variable, flag and object queries are called directly on hand-built objects. Two
 * probe handlers, registered over opcodes 1 and 6, report through file-level state: a run counter,
 * the instruction counts they saw and an object to run nested. Each VmLevel clears that state when
 * it is built. Bytecode tests place their first instruction after an 8-byte zero prefix, so offset
 * 0 keeps meaning no target.
 */
#include "game/scripts/ScriptVm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "formats/scripts/Instruction.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/ScriptLevel.h"

using namespace Qel;
using Formats::BranchAction;
using Formats::Instruction;
using Formats::Operand;
using Formats::OperandGroup;
using Formats::Variable;
using Game::Objects::QelObject;
using Game::Scripts::ScriptMath;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::ScriptAssembler;
using Tests::ScriptLevel;

namespace {

// 1 (no operands): counts its runs and notes the instruction count it saw.
int counted = 0;
// Holds vm.Executed() as each probe saw it. The nested test reads the whole sequence to show that
// each run keeps its own count.
std::vector<std::int32_t> executedSeen;
// Executed() already includes the running instruction, so the first probe of a run records 1.
// Returning ins.Next lets execution fall through to the following instruction.
std::int32_t ProbeCount(ScriptVm& vm, QelObject&, const Instruction& ins) {
    ++counted;
    executedSeen.push_back(vm.Executed());
    return ins.Next;
}
// 6 (no operands): runs another object's script from inside this one.
QelObject* nested = nullptr;
// The inner Run happens in the middle of this instruction, so the count pushed afterwards shows
// whether the outer run's count was restored.
std::int32_t ProbeNested(ScriptVm& vm, QelObject&, const Instruction& ins) {
    if (nested != nullptr) vm.Run(*nested);
    executedSeen.push_back(vm.Executed());
    return ins.Next;
}

// A level whose program is the assembled code, with the probe rows registered over opcodes 1
// and 6.
struct VmLevel {
    // Registering puts the probes over the runtime's handlers for opcodes 1 and 6. The shared
    // probe state is reset here because it is file-level and would otherwise carry counts over
    // from earlier tests.
    explicit VmLevel(const ScriptAssembler& code) : level(code.Finish()) {
        level.Start();
        vm().Register(1, ProbeCount);
        vm().Register(6, ProbeNested);
        counted = 0;
        executedSeen.clear();
        nested = nullptr;
    }
    ScriptVm& vm() { return level.Runtime->Vm; }
    ScriptRuntime& runtime() { return *level.Runtime; }
    QelObject& Add(int restart, const std::string& arena = "ROOM1") { return level.Add(arena, restart); }
    // The decoder's result is dereferenced directly, so pc must be the start of a decodable
    // instruction.
    const Instruction& At(int pc) { return *level.Runtime->Decoder.Decode(pc); }

    ScriptLevel level;
};

// Code starts past the first 8 bytes, whose offsets read back as none.
ScriptAssembler Code() {
    ScriptAssembler a;
    a.Zeros(8);
    return a;
}

// Builds an instruction with no operands at pc 40. Tests read a returned 50 as falling through to
// Next.
Instruction Bare(int opcode, int next = 50, std::optional<BranchAction> action = std::nullopt) {
    Instruction i;
    i.Pc = 40;
    i.Opcode = opcode;
    i.Next = next;
    i.Action = action;
    return i;
}

} // namespace

// A count followed by a goto back to it never ends by itself. Each pass costs two instructions, so
// the 500th count sees Executed() at 499 + 499 + 1 = 999, and the 500th goto brings the run to
// 1000, where the VM stops the object.
TEST(ScriptVm, RunawayLoopRunsExactlyTheLimitAndStaysStopped) {
    ScriptAssembler a = Code();
    auto loop = a.Here();
    a.Op(1);
    a.Op(12).U8(1).Code32(loop);
    VmLevel v(a);
    QelObject& obj = v.Add(a.Offset(loop));

    v.vm().Run(obj);
    EXPECT_EQ(counted, 500); // 500 counts and 500 gotos
    EXPECT_EQ(executedSeen.back(), 999);
    // Hitting the limit stops the object by clearing Restart, not just the current run.
    EXPECT_EQ(obj.Restart, 0);

    // With Restart at 0 this run executes nothing, so the count stays at 500.
    v.vm().Run(obj);
    EXPECT_EQ(counted, 500);
}

TEST(ScriptVm, WaitsResumeAtTheNextInstructionOnTheRightTick) {
    struct Case {
        float seconds;
        int quietRuns; // runs after the waiting one that only count down
    };
    // A zero-second wait resumes on the very next run. A 0.1-second wait spends two more runs only
    // counting down before it resumes.
    for (const Case c : {Case{0, 0}, Case{0.1f, 2}}) {
        ScriptAssembler a = Code();
        auto start = a.Here();
        a.Op(1);
        a.Op(64).Value(c.seconds);
        a.Op(1);
        a.Op(255);
        VmLevel v(a);
        QelObject& obj = v.Add(a.Offset(start));

        // The first run executes the first count, and then the wait ends the run.
        v.vm().Run(obj);
        EXPECT_EQ(counted, 1) << c.seconds;
        for (int i = 0; i < c.quietRuns; ++i) {
            v.vm().Run(obj);
            EXPECT_EQ(counted, 1) << c.seconds << " quiet run " << i;
        }
        // The resuming run starts at the instruction after the wait, not at the restart label, so
        // the second count runs before the end instruction.
        v.vm().Run(obj);
        EXPECT_EQ(counted, 2) << c.seconds;
        EXPECT_EQ(obj.WaitTime, 0) << c.seconds;
        v.vm().Run(obj); // from the restart label again
        EXPECT_EQ(counted, 3) << c.seconds;
    }
}

TEST(ScriptVm, GosubNestsToDepthFourAndClearsTheNewDepthsTimer) {
    // Depths 0 to 3 have room for one more level; at depths 4 and 5 the call is refused.
    for (int depth = 0; depth <= 5; ++depth) {
        QelObject obj;
        obj.Restart = 30;
        obj.LevelTimers = {7, 7, 7, 7, 7};
        for (int i = 0; i < depth; ++i) {
            obj.GosubReturns.push_back(100 + i);
            obj.GosubRestarts.push_back(200 + i);
        }
        // Gosub pushes the return address 44 and the old Restart 30, and clears the timer of the
        // new depth. From depth 2, for example, the stacks grow to 3 entries and LevelTimers[3]
        // becomes 0.
        const std::int32_t next = ScriptVm::Gosub(obj, 44, 60);
        if (depth < 4) {
            EXPECT_EQ(next, 60) << depth;
            EXPECT_EQ(obj.Restart, 60) << depth;
            EXPECT_EQ(obj.GosubReturns.back(), 44) << depth;
            EXPECT_EQ(obj.GosubRestarts.back(), 30) << depth;
            for (int t = 0; t < 5; ++t) EXPECT_EQ(obj.LevelTimers[t], t == depth + 1 ? 0 : 7) << depth << " " << t;
        } else {
            // A full stack stops the object with Restart 0 and leaves the stacks and timers as
            // they were.
            EXPECT_EQ(next, -1) << depth;
            EXPECT_EQ(obj.Restart, 0) << depth;
            EXPECT_EQ(obj.GosubReturns.size(), static_cast<std::size_t>(depth)) << depth;
            EXPECT_EQ(obj.LevelTimers, (QelObject::Floats5{7, 7, 7, 7, 7})) << depth;
        }
    }
    QelObject obj;
    obj.Restart = 30;
    // A target of 0 is refused even with an empty stack.
    EXPECT_EQ(ScriptVm::Gosub(obj, 44, 0), -1);
    EXPECT_EQ(obj.Restart, 0);
}

TEST(ScriptVm, GotoAndReturnStopAtNoTargetAndAnEmptyStack) {
    QelObject obj;
    obj.Restart = 30;
    obj.LevelTimers = {7, 7, 7, 7, 7};
    obj.GosubReturns = {90};
    obj.GosubRestarts = {20};
    // Goto keeps the stack but restarts the current depth, so with one saved level LevelTimers[1]
    // is cleared.
    EXPECT_EQ(ScriptVm::Goto(obj, 66), 66);
    EXPECT_EQ(obj.Restart, 66);
    EXPECT_EQ(obj.LevelTimers, (QelObject::Floats5{7, 0, 7, 7, 7}));

    // Return pops both stacks: it resumes at 90 and restores the saved restart 20.
    EXPECT_EQ(ScriptVm::Return(obj), 90);
    EXPECT_EQ(obj.Restart, 20);
    // Returning with an empty stack stops the object.
    EXPECT_EQ(ScriptVm::Return(obj), -1);
    EXPECT_EQ(obj.Restart, 0);

    obj.Restart = 30;
    EXPECT_EQ(ScriptVm::Goto(obj, 0), -1);
    EXPECT_EQ(obj.Restart, 0);

    // Stacks from a save: deeper than the timers reach, or of unequal lengths.
    QelObject saved;
    // Seven saved levels lie past the five timers, so Goto clears none of them.
    saved.GosubReturns.assign(7, 12);
    saved.LevelTimers = {7, 7, 7, 7, 7};
    EXPECT_EQ(ScriptVm::Goto(saved, 40), 40);
    EXPECT_EQ(saved.LevelTimers, (QelObject::Floats5{7, 7, 7, 7, 7}));
    saved.Restart = 40;
    EXPECT_EQ(ScriptVm::Return(saved), -1); // no restart to go back to
    EXPECT_EQ(saved.Restart, 0);
    // Pop on an empty list gives 0.
    EXPECT_EQ(ScriptVm::Pop(saved.GosubRestarts), 0);
}

// The gosub jumps to sub, which counts once and returns to the count after the gosub. That count
// and the end instruction then finish the run.
TEST(ScriptVm, GosubAndReturnThroughBytecodeRestoreTheRestartLabel) {
    ScriptAssembler a = Code();
    auto start = a.Here();
    auto sub = a.NewLabel();
    a.Op(252).U8(1).Code32(sub);
    a.Op(1);
    a.Op(255);
    a.Bind(sub);
    a.Op(1);
    a.Op(253);
    VmLevel v(a);
    QelObject& obj = v.Add(a.Offset(start));
    v.vm().Run(obj);
    EXPECT_EQ(counted, 2);
    // Return restored the restart label saved by the gosub, so the next run starts at start again
    // and not inside sub.
    EXPECT_EQ(obj.Restart, a.Offset(start));
    EXPECT_TRUE(obj.GosubReturns.empty() && obj.GosubRestarts.empty());
}

TEST(ScriptVm, BranchAppliesTheActionToTheOutcome) {
    using Kind = BranchAction::Kind;
    struct Case {
        std::optional<BranchAction> action;
        bool taken;
        std::int32_t next;
        std::size_t depth;
    };
    // Each row gives an action, whether the condition held, the expected next address and the
    // gosub depth afterwards. None ignores its extra values and falls through. Goto and Gosub act
    // only when taken. GosubElse pushes a level either way, choosing 70 or 80. Return pops when
    // taken and falls through otherwise.
    const Case cases[] = {
        {std::nullopt, true, 50, 0},
        {BranchAction{Kind::None, 0, 0, 7}, true, 50, 0},
        {BranchAction{Kind::Goto, 70, 0, 0}, true, 70, 0},
        {BranchAction{Kind::Goto, 70, 0, 0}, false, 50, 0},
        {BranchAction{Kind::Gosub, 70, 0, 0}, true, 70, 1},
        {BranchAction{Kind::Gosub, 70, 0, 0}, false, 50, 0},
        {BranchAction{Kind::GosubElse, 70, 80, 0}, true, 70, 1},
        {BranchAction{Kind::GosubElse, 70, 80, 0}, false, 80, 1},
        {BranchAction{Kind::Return, 0, 0, 0}, true, 99, 0},
        {BranchAction{Kind::Return, 0, 0, 0}, false, 50, 1},
    };
    ScriptLevel level;
    level.Start();
    for (const Case& c : cases) {
        QelObject obj;
        obj.Restart = 30;
        // Return cases start one level deep, so a taken Return has 99 to go back to.
        if (c.action && c.action->Type == Kind::Return) {
            obj.GosubReturns = {99};
            obj.GosubRestarts = {30};
        }
        const Instruction ins = Bare(13, 50, c.action);
        // Labels each failure with the action's text and the outcome.
        const std::string what = (c.action ? c.action->ToString() : std::string("none")) + (c.taken ? " taken" : "");
        EXPECT_EQ(level.Runtime->Vm.Branch(obj, ins, c.taken), c.next) << what;
        EXPECT_EQ(obj.GosubReturns.size(), c.depth) << what;
    }
}

TEST(ScriptVm, UnimplementedConditionsTakeTheirElseBranch) {
    ScriptAssembler a = Code();
    auto target = a.NewLabel();
    auto otherwise = a.NewLabel();
    auto withElse = a.Here();
    // Opcode 225 has no handler, so its condition reads as not taken and the VM takes the else
    // path.
    a.Op(225).GosubElse(target, otherwise);
    auto withGoto = a.Here();
    a.Op(225).Goto(target);
    a.Bind(target);
    a.Op(255);
    a.Bind(otherwise);
    a.Op(255);
    VmLevel v(a);
    QelObject& obj = v.Add(a.Offset(withElse));

    const Instruction& gosubElse = v.At(a.Offset(withElse));
    // GosubElse still pushes a level, with the instruction's Next as return address, and makes the
    // else label the restart.
    EXPECT_EQ(v.vm().Execute(obj, gosubElse), a.Offset(otherwise));
    EXPECT_EQ(obj.GosubReturns, (std::vector<std::int32_t>{gosubElse.Next}));
    EXPECT_EQ(obj.Restart, a.Offset(otherwise));

    obj.Restart = a.Offset(withGoto);
    const Instruction& gotoIns = v.At(a.Offset(withGoto));
    // With only a goto, not taken means falling through, and Restart is left alone.
    EXPECT_EQ(v.vm().Execute(obj, gotoIns), gotoIns.Next);
    EXPECT_EQ(obj.Restart, a.Offset(withGoto));
    // Both executions were recorded against opcode 225.
    EXPECT_EQ(*v.vm().Unimplemented.find(225), 2);
}

TEST(ScriptVm, UnimplementedCountsTheDefaultCaseInFirstMetOrder) {
    ScriptLevel level;
    level.Start();
    ScriptVm& vm = level.Runtime->Vm;
    // Opcodes 77, 239 and 300 have handlers and stay out of the counts. Opcode 90, met twice,
    // counts 2 in the place where it was first met. Every opcode here, handled or not, returns the
    // instruction's Next.
    QelObject obj;
    for (int opcode : {90, 5, 77, 90, 301, 239, 300, 0, 400})
        EXPECT_EQ(vm.Execute(obj, Bare(opcode)), 50) << opcode;
    std::vector<std::pair<std::int32_t, std::int32_t>> counts(vm.Unimplemented.begin(), vm.Unimplemented.end());
    EXPECT_EQ(counts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{90, 2}, {5, 1}, {301, 1}, {0, 1}, {400, 1}}));
}

TEST(ScriptVm, VariableScopesAndIndicesOutsideTheArrayReadElementZero) {
    ScriptLevel level;
    level.Start();
    ScriptRuntime& runtime = *level.Runtime;
    ScriptVm& vm = runtime.Vm;
    QelObject& obj = level.Add("ROOM1");
    QelObject& partner = level.Add("ROOM1");
    // In each value the units digit names the scope and the tens digit the element: 1 global, 2
    // arena, 3 own, 4 partner.
    runtime.GlobalVariables = {1, 11, 21, 31};
    runtime.GetArenaState("ROOM1").Variables = {2, 12, 22, 32};
    obj.Variables = {3, 13, 23, 33};
    partner.Variables = {4, 14, 24, 34};

    struct Case {
        int kind, index;
        float linked, alone;
    };
    // Kinds 0, 1 and 2 read the global, arena and own arrays. Kind 4, and kind 9 at element 0,
    // read the partner's values when linked and 0 without a link. Indices 7, -1 and 200 fall back
    // to element 0 of the same array, so {2, 7} reads 3.
    const Case cases[] = {
        {0, 1, 11, 11}, {1, 2, 22, 22}, {2, 3, 33, 33}, {4, 1, 14, 0}, {9, 0, 4, 0},
        {2, 7, 3, 3},   {0, -1, 1, 1},  {4, 200, 4, 0},
    };
    for (const Case& c : cases) {
        obj.Linked = &partner;
        EXPECT_EQ(vm.Value(obj, Operand(Variable{c.kind, c.index})), c.linked) << c.kind << " " << c.index;
        obj.Linked = nullptr;
        vm.Variables(obj, 4)[0] = 99; // the stand-in array is handed out cleared every time
        EXPECT_EQ(vm.Value(obj, Operand(Variable{c.kind, c.index})), c.alone) << c.kind << " " << c.index;
    }
    EXPECT_EQ(vm.Value(obj, Operand(2.5f)), 2.5f);
    // A text operand has no numeric value and reads 0.
    EXPECT_EQ(vm.Value(obj, Operand("TEXT")), 0.0f);
}

TEST(ScriptVm, FlagScopesDropWhatTheyCannotHold) {
    ScriptLevel level;
    level.Start();
    ScriptRuntime& runtime = *level.Runtime;
    ScriptVm& vm = runtime.Vm;
    QelObject& obj = level.Add("ROOM1");
    QelObject& partner = level.Add("ROOM1");

    for (int scope : {0, 1, 2}) {
        // Scopes 0, 1 and 2 write the global, arena and object script flags. The values differ, so
        // each lands visibly in its own place.
        vm.SetFlags(obj, scope, 0x10 + scope);
        EXPECT_EQ(vm.GetFlags(obj, scope), 0x10 + scope) << scope;
    }
    EXPECT_EQ(runtime.GlobalFlags, 0x10);
    EXPECT_EQ(runtime.GetArenaState("ROOM1").Flags, 0x11);
    EXPECT_EQ(obj.ScriptFlags, 0x12);

    // Scope 5 is the door state, kept only for objects carrying FlagDoor. Otherwise a write is
    // dropped and a read gives 0.
    obj.DoorState = 3;
    vm.SetFlags(obj, 5, 9);
    EXPECT_EQ(obj.DoorState, 3);
    EXPECT_EQ(vm.GetFlags(obj, 5), 0);
    obj.Flags = QelObject::FlagDoor;
    vm.SetFlags(obj, 5, 9);
    EXPECT_EQ(vm.GetFlags(obj, 5), 9);

    // Scopes 3 and 7 reach the linked object's script flags. Without a link the write is dropped;
    // with one, a write through 7 reads back through 3.
    vm.SetFlags(obj, 3, 0x40);
    EXPECT_EQ(vm.GetFlags(obj, 3), 0);
    obj.Linked = &partner;
    vm.SetFlags(obj, 7, 0x40);
    EXPECT_EQ(partner.ScriptFlags, 0x40);
    EXPECT_EQ(vm.GetFlags(obj, 3), 0x40);
}

TEST(ScriptVm, CompareModes) {
    struct Case {
        int mode;
        bool result;
    };
    // The value 1.04 lies between a = 1.0 and b = 1.1, and the table pins each mode's outcome for
    // that layout; modes 8 and 9 read false.
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true},
                          {5, true},  {6, false}, {7, true}, {8, false}, {9, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptVm::Compare(1.04f, Operand(c.mode), Operand(1.0f), Operand(1.1f)), c.result) << c.mode;
        // The three-operand overload and the grouped overload must agree in each case.
        const OperandGroup cond{Operand(c.mode), Operand(1.0f), Operand(1.1f)};
        EXPECT_EQ(ScriptVm::Compare(1.04f, cond), c.result) << c.mode;
    }
    EXPECT_TRUE(ScriptVm::Compare(0.5f, Operand(1.9f), Operand(1), Operand())); // mode and a converted
    EXPECT_FALSE(ScriptVm::Compare(1.04f, OperandGroup{Operand(7), Operand(1.0f)})); // b reads 0
    // A group with only a mode, or with nothing, compares false.
    EXPECT_FALSE(ScriptVm::Compare(-5.0f, OperandGroup{Operand(1)}));
    EXPECT_FALSE(ScriptVm::Compare(-5.0f, OperandGroup{}));
}

TEST(ScriptVm, IsNamedWantsTheTypeAnUnderscoreAndTheInstanceInDecimal) {
    QelObject obj;
    obj.TypeName = "XA";
    obj.InstanceId = 1004;
    struct Case {
        Operand name;
        bool named;
    };
    // The name must be the type name, an underscore and the id in decimal with no padding,
    // compared without regard to case. Extra characters or a non-text operand fail.
    const Case cases[] = {{"xa_1004", true}, {"XA_1004", true}, {"XA_01004", false}, {"XA1004", false},
                          {"XA_1004 ", false}, {"XB_1004", false}, {"XA_", false}, {Operand(1004), false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ScriptVm::IsNamed(obj, cases[i].name), cases[i].named) << i;
    obj.InstanceId = -1;
    // A negative id is written with its minus sign.
    EXPECT_TRUE(ScriptVm::IsNamed(obj, "Xa_-1"));
    // Is compares two texts without regard to case.
    EXPECT_TRUE(ScriptVm::Is("sw_key", "SW_KEY"));
    EXPECT_TRUE(ScriptVm::Is("", Operand(3))); // a name that is not a text is ""
}

TEST(ScriptVm, ObjectQueriesCountOthersOfTheArenaBothWays) {
    ScriptLevel level;
    level.Start();
    ScriptVm& vm = level.Runtime->Vm;
    // All the others share ROOM1 except away. Names differ in case (xb) or in type (XC), and each
    // object gets the health, death, leader or obey level that puts it in or out of a count.
    QelObject& self = level.Add("ROOM1", 0, "XB", 1);
    self.Priority = 2;
    QelObject& free = level.Add("ROOM1", 0, "xb", 2);
    free.ObeyLevel = 2;
    QelObject& wounded = level.Add("ROOM1", 0, "XB", 3);
    wounded.Health = 0;
    wounded.ObeyLevel = 5;
    QelObject& boss = level.Add("ROOM1", 0, "XC", 4);
    boss.Priority = 3;
    QelObject& follower = level.Add("ROOM1", 0, "XB", 5);
    follower.Leader = &boss;
    follower.ObeyLevel = 9;
    QelObject& deaf = level.Add("ROOM1", 0, "XB", 6);
    deaf.ObeyLevel = 1;
    QelObject& dead = level.Add("ROOM1", 0, "XB", 7);
    dead.Dead = true;
    dead.ObeyLevel = 9;
    QelObject& away = level.Add("ROOM2", 0, "XB", 8);
    away.ObeyLevel = 9;

    EXPECT_EQ(vm.CountOthers(self, "XB", ScriptVm::Counting::Alive), 3); // free, follower, deaf
    // Commandable counts wounded even at health 0. It skips deaf, whose obey level 1 is under
    // self's priority 2, and skips the follower while its leader boss, of priority 3, is alive.
    EXPECT_EQ(vm.CountOthers(self, "XB", ScriptVm::Counting::Commandable), 2); // free, wounded
    boss.Dead = true;
    EXPECT_EQ(vm.CountOthers(self, "XB", ScriptVm::Counting::Commandable), 3); // and the follower
    // A non-text name matches no type, so nothing is counted.
    EXPECT_EQ(vm.CountOthers(self, Operand(5), ScriptVm::Counting::Alive), 0);

    EXPECT_EQ(vm.FirstOther(self, "XB", -1), &deaf); // the newest object comes first
    // A given id picks that object even at health 0. Ids 7 (dead) and 8 (other arena) find none.
    EXPECT_EQ(vm.FirstOther(self, "XB", 3), &wounded);
    EXPECT_EQ(vm.FirstOther(self, "XB", 7), nullptr);
    EXPECT_EQ(vm.FirstOther(self, "XB", 8), nullptr);
    // IsArenaOther requires the same arena and a different object.
    EXPECT_TRUE(ScriptVm::IsArenaOther(self, free));
    EXPECT_FALSE(ScriptVm::IsArenaOther(self, self));
    EXPECT_FALSE(ScriptVm::IsArenaOther(self, away));
}

TEST(ScriptVm, FollowersAndChainLinks) {
    ScriptLevel level;
    level.Start();
    ScriptVm& vm = level.Runtime->Vm;
    QelObject& head = level.Add("ROOM1", 0, "XS", 0);
    // With no followers, the id reads -1 and the chain link reads none.
    EXPECT_EQ(vm.LastFollowerId(head), -1);
    EXPECT_EQ(vm.LastChainLink(head), nullptr);
    for (int id : {3, 9, 4}) {
        QelObject& o = level.Add(id == 4 ? "ROOM2" : "ROOM1", 0, "XS", id);
        o.Leader = &head;
        o.MoveCommand = 30;
    }
    QelObject& gone = level.Add("ROOM1", 0, "XS", 20);
    gone.Leader = &head;
    gone.MoveCommand = 30;
    gone.Dead = true;
    QelObject& loose = level.Add("ROOM1", 0, "XS", 15);
    loose.Leader = &head;
    // 15 is the newest living follower even though it has no move command; the dead 20 is skipped.
    EXPECT_EQ(vm.LastFollowerId(head), 15);
    ASSERT_NE(vm.LastChainLink(head), nullptr);
    // The chain link is the newest living follower in head's arena with move command 30. 4 is in
    // ROOM2, 20 is dead and 15 has no move command, which leaves 9.
    EXPECT_EQ(vm.LastChainLink(head)->InstanceId, 9);
}

TEST(ScriptVm, RandomChoices) {
    ScriptLevel level;
    level.Start();
    ScriptVm& vm = level.Runtime->Vm;
    // Empty choice lists give target 0.
    EXPECT_EQ(vm.WeightedTarget({}), 0);
    EXPECT_EQ(vm.RandomTarget({}), 0);

    // Weighted entries are (weight, target) pairs, and a weight of 0 is never drawn, so every draw
    // gives 200. Plain entries hold only a target.
    const OperandGroup weighted{Operand(OperandGroup{Operand(0), Operand(100)}),
                                Operand(OperandGroup{Operand(5), Operand(200)})};
    const OperandGroup plain{Operand(OperandGroup{Operand(100)}), Operand(OperandGroup{Operand(200)}),
                             Operand(OperandGroup{Operand(300)})};
    std::set<std::int32_t> seen;
    // With three choices, 200 draws leave any one unseen with chance (2/3)^200, so the set check
    // is stable.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(vm.WeightedTarget(weighted), 200);
        seen.insert(vm.RandomTarget(plain));
    }
    EXPECT_EQ(seen, (std::set<std::int32_t>{100, 200, 300}));
    // Weights that sum to nothing, and damaged entries, choose nothing.
    EXPECT_EQ(vm.WeightedTarget(OperandGroup{Operand(OperandGroup{Operand(0), Operand(100)})}), 0);
    EXPECT_EQ(vm.WeightedTarget(OperandGroup{Operand(7)}), 0);
    EXPECT_EQ(vm.RandomTarget(OperandGroup{Operand(7)}), 0);
}

TEST(ScriptVm, AddressesWithoutAnInstructionStopTheScript) {
    ScriptAssembler a = Code();
    auto good = a.Here();
    a.Op(1);
    a.Op(255);
    auto unknown = a.Here();
    a.Op(7); // no layout
    auto truncated = a.Here();
    a.Op(65).U8(2); // set_var wants two bytes and a float
    VmLevel v(a);
    // size is one past the program's last byte.
    const int size = static_cast<int>(a.Finish().size());
    // Each restart is an address where no instruction decodes. The object is stopped instead of
    // the run throwing.
    for (int restart : {a.Offset(unknown), a.Offset(truncated), size, size + 1000, -5, INT32_MIN}) {
        QelObject& obj = v.Add(restart);
        EXPECT_NO_THROW(v.vm().Run(obj)) << restart;
        EXPECT_EQ(obj.Restart, 0) << restart;
    }
    QelObject& obj = v.Add(a.Offset(good));
    v.vm().Run(obj);
    EXPECT_EQ(obj.Restart, a.Offset(good));
    // The good object runs its count once and keeps its restart label.
    EXPECT_EQ(counted, 1);
    // A wait this small runs out on the next run. That run then resumes at an address past the end
    // and stops the object.
    obj.WaitTime = 1e-6f;
    obj.WaitResume = size + 3; // a resume address from a save
    EXPECT_NO_THROW(v.vm().Run(obj));
    EXPECT_EQ(obj.Restart, 0);
}

TEST(ScriptVm, NestedRunsKeepTheirOwnInstructionCounts) {
    ScriptAssembler a = Code();
    auto outer = a.Here();
    a.Op(1);
    a.Op(6);
    a.Op(1);
    a.Op(255);
    auto inner = a.Here();
    a.Op(1);
    a.Op(1);
    a.Op(255);
    VmLevel v(a);
    QelObject& obj = v.Add(a.Offset(outer));
    QelObject& other = v.Add(a.Offset(inner));
    // Set after VmLevel's constructor, which clears nested.
    nested = &other;
    v.vm().Run(obj);
    // outer 1, inner 1 and 2, after the inner run 2 again, outer 3
    EXPECT_EQ(executedSeen, (std::vector<std::int32_t>{1, 1, 2, 2, 3}));
    // Outside any run the count reads 0.
    EXPECT_EQ(v.vm().Executed(), 0);
}

TEST(ScriptVm, DeadAndStoppedObjectsDoNotRun) {
    ScriptAssembler a = Code();
    auto start = a.Here();
    a.Op(1);
    a.Op(255);
    VmLevel v(a);
    QelObject& dead = v.Add(a.Offset(start));
    dead.Dead = true;
    // Restart 0 marks a stopped object.
    QelObject& stopped = v.Add(0);
    v.vm().Run(dead);
    v.vm().Run(stopped);
    // Neither the dead object nor the stopped one executes anything.
    EXPECT_EQ(counted, 0);
    QelObject& hit = v.Add(a.Offset(start));
    hit.HitEvent = 3;
    v.vm().Run(hit);
    EXPECT_EQ(hit.HitEvent, 0); // end_frame forgets the hit
}

TEST(ScriptVm, TheScriptsOfATickStopStartingAtTheLevelsBudgetInRunOrderAndSaySoOnce) {
    // Each run executes 500 instructions (opcode 1 counts them on the object), so the budget
    // holds 200 runs.
    constexpr int Length = 500;
    constexpr int Objects = 250;
    // With the limit of 100000 that the log line below shows, 100000 / 500 = 200 runs fit, short
    // of the 250 objects.
    constexpr auto Runs = static_cast<int>(ScriptRuntime::TickInstructionLimit / Length);
    static_assert(Runs < Objects);
    ScriptAssembler a = Code();
    auto start = a.Here();
    for (int i = 0; i < Length; ++i) a.Op(1);
    a.Op(255);
    VmLevel v(a);
    // Replaces the probe with a per-object counter, so each object's Variables[0] shows how many
    // counts it ran.
    v.vm().Register(1, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        obj.Variables[0] += 1;
        return ins.Next;
    });
    // The player stands in room 1, and ROOM1 is the current arena for RunTick.
    v.level.Player->Position = Tests::SyntheticGame::RoomCentre(1);
    v.runtime().CurrentArena = "ROOM1";
    for (int i = 0; i < Objects; ++i) v.Add(a.Offset(start));
    // Taken before the ticks, so order[i] is the i-th object in the runtime's order.
    const std::vector<QelObject*> order(v.runtime().Objects.begin(), v.runtime().Objects.end());

    // Stderr is captured across both ticks to count how often the budget message appears.
    testing::internal::CaptureStderr();
    for (int tick = 1; tick <= 2; ++tick) {
        v.runtime().RunTick();
        // The budget is used up exactly on each tick.
        EXPECT_EQ(v.vm().TickExecuted(), ScriptRuntime::TickInstructionLimit) << tick;
        // The first 200 objects gain 500 per tick, 1000 after the second tick; the other 50 never
        // start.
        for (int i = 0; i < Objects; ++i)
            ASSERT_EQ(order[static_cast<std::size_t>(i)]->Variables[0], i < Runs ? tick * Length : 0)
                << "tick " << tick << ", object " << i;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ran 100000 instructions in one tick"), std::string::npos) << log;
    // A single newline, as the last character, means the message was written once over both ticks.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;

    // Outside a tick no budget holds; the skipped objects were left as they were.
    QelObject& last = *order.back();
    EXPECT_EQ(last.Restart, a.Offset(start));
    // Run outside RunTick has no tick budget, so the skipped object executes all 500 counts.
    v.vm().Run(last);
    EXPECT_EQ(last.Variables[0], Length);
}
