// The rows of control flow and conditions, each on assembled instructions of the play layout:
// ROOM1 [x 0..40, y 0..40, z 0..16] with its step (x and y 0 to 10), its slope (from y 30 up to
// 6 at the north wall) and the doorway to HALL1 [x 40..56, y 16..24]; the player character
// stands at (20, 20, 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/ObjectLevel.h"
#include "tests/fixtures/OpcodeLevel.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel;
using Engine::Vector3;
using Formats::Instruction;
using Game::Objects::QelObject;
using Game::Scripts::ScriptRuntime;
using Game::Scripts::ScriptVm;
using Tests::ObjectLevel;
using Tests::OpcodeCase;
using Tests::OpcodeLevel;
using Tests::ScriptAssembler;
using Label = ScriptAssembler::Label;

namespace {

// Objects added here stand on the player character, so their distances to the player start at 0.
constexpr Vector3 ScriptVmFlowCentreOf{20, 20, 0};

// Built on the first call and kept in the static, so every row shares one model object.
std::shared_ptr<const Formats::Model> TwoParts() {
    static const auto model = std::make_shared<const Formats::Model>(ObjectLevel::TwoParts());
    return model;
}

// An animation of count frames with zero motion in each, enough for the frame and end-of-animation
// conditions to count frames.
std::shared_ptr<const Formats::ModelAnimation> ScriptVmFlowFrames(std::int32_t count) {
    auto a = std::make_shared<Formats::ModelAnimation>();
    a->Name = "PLAIN";
    a->FrameCount = count;
    a->Motion.assign(static_cast<std::size_t>(count), Vector3());
    return a;
}

// How often the instruction at the label branches in n executions on one object.
int Taken(OpcodeLevel& l, QelObject& obj, Label at, Label target, int n) {
    int taken = 0;
    // Execute returns the offset that execution goes to next, so a match with the target's offset
    // is a taken branch. State such as the level timers and the random draws carries over from one
    // execution to the next.
    for (int i = 0; i < n; ++i) taken += l.Execute(obj, at) == l.Offset(target) ? 1 : 0;
    return taken;
}

} // namespace

TEST(ScriptVmFlow, RestartStopAndClearingTheStack) {
    OpcodeLevel l;
    const Label restart = l.Code.Here();
    l.Code.Op(1);
    const Label stop = l.Code.Here();
    l.Code.Op(9);
    const Label clear = l.Code.Here();
    l.Code.Op(125);
    l.Code.Op(255);
    l.Start();

    QelObject& obj = l.Add(ScriptVmFlowCentreOf);
    // A Restart of 8, which set_restart must replace with the offset of the next instruction.
    obj.Restart = 8;
    EXPECT_EQ(l.Execute(obj, restart), l.Offset(stop));
    EXPECT_EQ(obj.Restart, l.Offset(stop));

    obj.GosubReturns = {40, 50};
    obj.GosubRestarts = {30, 45};
    obj.LevelTimers = {1, 2, 3, 4, 5};
    // Op 125 empties both gosub stacks but leaves Restart and the level timers as they were.
    EXPECT_EQ(l.Execute(obj, clear), l.At(clear).Next);
    EXPECT_TRUE(obj.GosubReturns.empty() && obj.GosubRestarts.empty());
    EXPECT_EQ(obj.Restart, l.Offset(stop));
    EXPECT_EQ(obj.LevelTimers, (QelObject::Floats5{1, 2, 3, 4, 5}));

    // Run from set_restart: the stop ends the run, empties the stacks, and stays.
    obj.Restart = l.Offset(restart);
    obj.GosubReturns = {40};
    obj.GosubRestarts = {30};
    l.Vm().Run(obj);
    EXPECT_EQ(obj.Restart, 0);
    EXPECT_TRUE(obj.GosubReturns.empty() && obj.GosubRestarts.empty());
    // Running again from Restart 0 leaves it at 0.
    l.Vm().Run(obj);
    EXPECT_EQ(obj.Restart, 0);
}

TEST(ScriptVmFlow, GotosAndGosubsDrawTheirTargetsOverASeededRun) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    const Label t1 = a.NewLabel(), t2 = a.NewLabel(), t3 = a.NewLabel();
    const Label random = a.Here();
    // Op 12 takes a count byte and that many code offsets, and draws one of them.
    a.Op(12).U8(3).Code32(t1).Code32(t2).Code32(t3);
    const Label single = a.Here();
    a.Op(12).U8(1).Code32(t2);
    const Label none = a.Here();
    a.Op(12).U8(0);
    const Label weighted = a.Here();
    // Op 94 pairs each target with a weight byte: 0 for t1, 3 for t2, 1 for t3. So t1 is never
    // drawn, and over 400 draws t2 comes up about 300 times and t3 about 100.
    a.Op(94).U8(3).U8(0).Code32(t1).U8(3).Code32(t2).U8(1).Code32(t3);
    const Label weightedCall = a.Here();
    // A weighted gosub with a single entry of weight 2, so it always goes to t3.
    a.Op(95).U8(1).U8(2).Code32(t3);
    const Label call = a.Here();
    // Op 252 draws one of its two targets and calls it as a gosub.
    a.Op(252).U8(2).Code32(t1).Code32(t3);
    const Label back = a.Here();
    a.Op(253);
    for (Label t : {t1, t2, t3}) {
        a.Bind(t);
        a.Op(255);
    }
    l.Start();
    QelObject& obj = l.Add(ScriptVmFlowCentreOf);

    std::map<std::int32_t, int> drawn;
    for (int i = 0; i < 300; ++i) drawn[l.Execute(obj, random)] += 1;
    EXPECT_EQ(drawn.size(), 3u);
    // Drawn evenly, each target expects about 100 of 300; the bound of 60 leaves room for the
    // seeded spread.
    for (Label t : {t1, t2, t3}) EXPECT_GT(drawn[l.Offset(t)], 60);
    // With one entry the goto is fixed, and its target also becomes the new Restart.
    EXPECT_EQ(l.Execute(obj, single), l.Offset(t2));
    EXPECT_EQ(obj.Restart, l.Offset(t2));

    drawn.clear();
    for (int i = 0; i < 400; ++i) drawn[l.Execute(obj, weighted)] += 1;
    EXPECT_EQ(drawn.count(l.Offset(t1)), 0u);
    EXPECT_GT(drawn[l.Offset(t2)], 2 * drawn[l.Offset(t3)]);
    EXPECT_GT(drawn[l.Offset(t3)], 50);

    // The calls return to the instruction after them, with the restart label they replaced.
    obj.Restart = 77;
    // weightedCall pushes its next offset and the restart 77, and Restart becomes t3. call then
    // pushes its next offset and t3. Each return pops one pair: first call.Next with Restart t3,
    // then weightedCall.Next with Restart 77.
    EXPECT_EQ(l.Execute(obj, weightedCall), l.Offset(t3));
    EXPECT_EQ(obj.GosubReturns, (std::vector<std::int32_t>{l.At(weightedCall).Next}));
    const std::int32_t second = l.Execute(obj, call);
    EXPECT_TRUE(second == l.Offset(t1) || second == l.Offset(t3));
    EXPECT_EQ(obj.GosubReturns.back(), l.At(call).Next);
    EXPECT_EQ(obj.GosubRestarts, (std::vector<std::int32_t>{77, l.Offset(t3)}));
    EXPECT_EQ(l.Execute(obj, back), l.At(call).Next);
    EXPECT_EQ(obj.Restart, l.Offset(t3));
    EXPECT_EQ(l.Execute(obj, back), l.At(weightedCall).Next);
    EXPECT_EQ(obj.Restart, 77);
    EXPECT_EQ(l.Execute(obj, back), -1); // nothing left to return to
    EXPECT_EQ(obj.Restart, 0);

    // A goto without entries goes nowhere: the script stops.
    obj.Restart = 77;
    EXPECT_EQ(l.Execute(obj, none), -1);
    EXPECT_EQ(obj.Restart, 0);
}

TEST(ScriptVmFlow, TimersCountInTheTimerOfTheirGosubDepth) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    const Label target = a.NewLabel();
    const Label second = a.Here();
    // Op 18 branches after the given seconds at 30 executions a second, counting in the level
    // timer indexed by the gosub depth.
    a.Op(18).F32(1).Goto(target);
    const Label half = a.Here();
    a.Op(18).F32(0.5f).Goto(target);
    const Label zero = a.Here();
    a.Op(18).F32(0).Goto(target);
    const Label call = a.Here();
    a.Op(252).U8(1).Code32(target);
    a.Bind(target);
    a.Op(255);
    l.Start();

    QelObject& obj = l.Add(ScriptVmFlowCentreOf);
    // Two returns on the stack put the object at depth 2, so only LevelTimers[2] counts.
    obj.GosubReturns = {100, 200};
    obj.GosubRestarts = {10, 20};
    obj.LevelTimers = {7, 7, 0, 7, 7};
    // One second is 30 ticks: each of the first 30 executions adds 1 and goes on.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(l.Execute(obj, second), l.At(second).Next) << i;
    EXPECT_EQ(obj.LevelTimers, (QelObject::Floats5{7, 7, 30, 7, 7}));
    EXPECT_EQ(l.Execute(obj, second), l.Offset(target)); // the 31st
    // A timer that fires starts again from 0.
    EXPECT_EQ(obj.LevelTimers[2], 0);

    // Half a second is 15 ticks: 15 executions go on, and the 16th, with the count past 15,
    // branches.
    EXPECT_EQ(Taken(l, obj, half, target, 15), 0);
    EXPECT_EQ(Taken(l, obj, half, target, 1), 1);
    // Zero seconds branch on every execution, since a count of 1 already exceeds 0.
    EXPECT_EQ(Taken(l, obj, zero, target, 5), 5);

    // A gosub from depth 1 into depth 2 starts that timer again.
    obj.GosubReturns = {100};
    obj.GosubRestarts = {10};
    obj.LevelTimers = {7, 7, 12, 7, 7};
    // The gosub raises the depth from 1 to 2 and resets the timer of the new depth from 12 to 0,
    // leaving the others.
    l.Execute(obj, call);
    EXPECT_EQ(obj.LevelTimers, (QelObject::Floats5{7, 7, 0, 7, 7}));

    // A stack from a save deeper than the timers counts in the deepest one.
    obj.GosubReturns.assign(6, 100);
    obj.LevelTimers = {0, 0, 0, 0, 0};
    // Three executions at 1 second stay short of 30 ticks, leaving 3 in timer 4.
    EXPECT_EQ(Taken(l, obj, second, target, 3), 0);
    EXPECT_EQ(obj.LevelTimers, (QelObject::Floats5{0, 0, 0, 0, 3}));
}

TEST(ScriptVmFlow, HitConditions) {
    // Gives the object the two-part model and a pending hit. Positive values are part numbers, and
    // the rows treat -3 as a touch and -1 as a shot without a part.
    const auto withModel = [](std::int32_t hit) {
        return [hit](OpcodeLevel&, QelObject& o) {
            o.Model = TwoParts();
            o.HitEvent = hit;
        };
    };
    // Checks after execution whether the condition consumed the hit (0) or left it in place.
    const auto hitLeft = [](std::int32_t hit) {
        return [hit](OpcodeLevel&, QelObject& o) { EXPECT_EQ(o.HitEvent, hit); };
    };
    const auto ifHit = [](ScriptAssembler& a, Label t) { a.Op(22).Goto(t); };
    const auto ifTouched = [](ScriptAssembler& a, Label t) { a.Op(212).Goto(t); };
    const auto hitPart = [](const char* name) {
        return [name](ScriptAssembler& a, Label t) { a.Op(42).Pstr(name).Goto(t); };
    };
    // An empty name followed by head; the rows expect it to match part 2 yet leave the hit in
    // place.
    const auto hitPair = [](ScriptAssembler& a, Label t) { a.Op(42).Pstr("").Pstr("head").Goto(t); };
    const auto partHit = [](const char* name) {
        return [name](ScriptAssembler& a, Label t) { a.Op(208).Pstr(name).Goto(t); };
    };
    // Op 22 ignores a touch (-3) but takes any shot, with a part or without, and clears it; op 212
    // takes only the touch. ANY, in either case, matches parts 1 and 2 of the two-part model but
    // not -1, -2 or 3, and a part name matches part 2 regardless of case.
    std::vector<OpcodeCase> cases = {
        {"if_hit on a touch", ifHit, withModel(-3), false, hitLeft(-3)},
        {"if_hit_fd on a touch", ifTouched, withModel(-3), true, hitLeft(0)},
        {"if_hit_fd on a shot", ifTouched, withModel(2), false, hitLeft(2)},
        {"if_hit on a part", ifHit, withModel(2), true, hitLeft(0)},
        {"if_hit on a shot without a part", ifHit, withModel(-1), true, hitLeft(0)},
        {"if_hit without a hit", ifHit, withModel(0), false, hitLeft(0)},
        {"if_hit_part ANY on part 2", hitPart("ANY"), withModel(2), true, hitLeft(0)},
        {"if_hit_part any on part 1", hitPart("any"), withModel(1), true, hitLeft(0)},
        {"if_hit_part ANY on -1", hitPart("ANY"), withModel(-1), false, hitLeft(-1)},
        {"if_hit_part ANY on -2", hitPart("ANY"), withModel(-2), false, hitLeft(-2)},
        {"if_hit_part ANY past the parts", hitPart("ANY"), withModel(3), false, hitLeft(3)},
        {"if_hit_part by name", hitPart("Head"), withModel(2), true, hitLeft(0)},
        {"if_hit_part another part", hitPart("BODY"), withModel(2), false, hitLeft(2)},
        {"if_hit_part the pair keeps the hit", hitPair, withModel(2), true, hitLeft(2)},
        {"if_hit_part without a model", hitPart("ANY"),
         [](OpcodeLevel&, QelObject& o) { o.HitEvent = 1; }, false, hitLeft(1)},
        {"if_part_hit shot off", partHit("HEAD"),
         [](OpcodeLevel&, QelObject& o) {
             o.Model = TwoParts();
             // Bit 0x2 marks part 2, the hit part, as hidden, so op 208 branches and clears the
             // hit; with 0x1 instead, the next row does not branch.
             o.HiddenParts = 0x2;
             o.HitEvent = 2;
         },
         true, hitLeft(0)},
        {"if_part_hit still on", partHit("HEAD"),
         [](OpcodeLevel&, QelObject& o) {
             o.Model = TwoParts();
             o.HiddenParts = 0x1;
             o.HitEvent = 2;
         },
         false, hitLeft(2)},
        {"if_part_hit of a part the model lacks", partHit("TAIL"),
         [](OpcodeLevel&, QelObject& o) {
             o.Model = TwoParts();
             // A part the model lacks never matches, even with every hidden bit set.
             o.HiddenParts = -1;
         },
         false},
        {"if_hit_weapon", [](ScriptAssembler& a, Label t) { a.Op(195).S8(-4).Goto(t); },
         [](OpcodeLevel&, QelObject& o) { o.HitType = -4; }, true},
        {"if_hit_weapon of another", [](ScriptAssembler& a, Label t) { a.Op(195).S8(3).Goto(t); },
         [](OpcodeLevel&, QelObject& o) { o.HitType = -4; }, false},
    };
    // Each row's bool is whether the goto is taken; the optional last function checks the object
    // afterwards.
    OpcodeLevel::Expect(cases);
}

TEST(ScriptVmFlow, ChancesOverASeededRun) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    const Label target = a.NewLabel();
    const Label always = a.Here();
    // Op 47 takes a percentage: 100 branches every time, 0 never, and 50 about half the time.
    a.Op(47).F32(100).Goto(target);
    const Label never = a.Here();
    a.Op(47).F32(0).Goto(target);
    const Label half = a.Here();
    a.Op(47).F32(50).Goto(target);
    const Label perSecond = a.Here();
    // Op 48 takes a rate per second; at 30 executions a second, a rate of 1 averages one branch in
    // 30.
    a.Op(48).F32(1).Goto(target);
    const Label perNothing = a.Here();
    a.Op(48).F32(0).Goto(target);
    a.Bind(target);
    a.Op(255);
    l.Start();
    QelObject& obj = l.Add(ScriptVmFlowCentreOf);

    EXPECT_EQ(Taken(l, obj, always, target, 500), 500);
    EXPECT_EQ(Taken(l, obj, never, target, 500), 0);
    // 1000 draws at 50 percent: the bounds 420 to 580 leave room around the expected 500.
    const int halves = Taken(l, obj, half, target, 1000);
    EXPECT_GT(halves, 420);
    EXPECT_LT(halves, 580);
    // Once a second on average: about 100 times in 3000 ticks.
    const int seconds = Taken(l, obj, perSecond, target, 3000);
    EXPECT_GT(seconds, 60);
    EXPECT_LT(seconds, 140);
    // A rate of 0 branches on every execution.
    EXPECT_EQ(Taken(l, obj, perNothing, target, 200), 200);
}

TEST(ScriptVmFlow, BoxesAndRectanglesAreInclusive) {
    const auto rect = [](float x1, float y1, float x2, float y2) {
        // Op 96 tests x and y with the bounds included. The point at (20, 20) sits on the low
        // corner of the first rectangle and on the high corner of the second.
        return [=](ScriptAssembler& a, Label t) { a.Op(96).Floats({x1, y1, x2, y2}).Goto(t); };
    };
    const auto vuzoBox = [](Vector3 lo, Vector3 hi) {
        // Op 103 adds z: a box from z 0 to 0 still holds the point at z 0, while one from 0.5 to 9
        // misses it.
        return [=](ScriptAssembler& a, Label t) { a.Op(103).Floats({lo.X, lo.Y, lo.Z, hi.X, hi.Y, hi.Z}).Goto(t); };
    };
    const auto selfBox = [](Vector3 lo, Vector3 hi) {
        // Op 237 tests the object's own position: (21, 19, 1) lies on three faces of the box and
        // counts as inside, while 21.5 is past x 21.
        return [=](ScriptAssembler& a, Label t) { a.Op(237).Floats({lo.X, lo.Y, lo.Z, hi.X, hi.Y, hi.Z}).Goto(t); };
    };
    // if_in_box with marker 255, the type name, the mode and its floats.
    const auto inBox = [](int marker, const char* type, int mode, std::vector<float> box) {
        // Marker 255 is followed by the type name. Mode 2 takes four floats for x and y, modes 1
        // and 3 take six, and of these only mode 3 tests z.
        return [=](ScriptAssembler& a, Label t) {
            a.Op(250).U8(marker);
            if (marker == 255) a.Pstr(type);
            a.U8(mode);
            for (float f : box) a.F32(f);
            a.Goto(t);
        };
    };
    // A second object of type XB at the point.
    const auto other = [](Vector3 at, const std::string& arena = "ROOM1") {
        // The added object has type XB, which the name xb matches as well; placed in ROOM2 it is
        // left out.
        return [=](OpcodeLevel& l, QelObject&) { l.Add(at, 0, "XB", arena); };
    };
    const auto nothing = [](OpcodeLevel&, QelObject&) {};
    // A box given high corner first, like (30, 30) to (10, 10), holds nothing, and marker 0 finds
    // nothing either. The object itself, of type XA, counts unless it is dead.
    const std::vector<OpcodeCase> cases = {
        {"rect on its low corner", rect(20, 20, 30, 30), nothing, true},
        {"rect on its high corner", rect(10, 10, 20, 20), nothing, true},
        {"rect just short", rect(20.01f, 10, 30, 30), nothing, false},
        {"rect reversed", rect(30, 30, 10, 10), nothing, false},
        {"vuzo box on its faces", vuzoBox({20, 0, 0}, {40, 20, 0}), nothing, true},
        {"vuzo box below", vuzoBox({0, 0, 0.5f}, {40, 40, 9}), nothing, false},
        {"self box", selfBox({19, 19, -1}, {21, 21, 1}), [](OpcodeLevel&, QelObject& o) { o.Position = {21, 19, 1}; },
         true},
        {"self box missed", selfBox({19, 19, -1}, {21, 21, 1}),
         [](OpcodeLevel&, QelObject& o) { o.Position = {21.5f, 19, 1}; }, false},
        {"in_box marker 0", inBox(0, "", 2, {0, 0, 40, 40}), other({20, 20, 0}), false},
        {"in_box mode 2 on the edge", inBox(255, "xb", 2, {10, 10, 30, 20}), other({30, 20, 99}), true},
        {"in_box mode 2 outside", inBox(255, "XB", 2, {10, 10, 30, 20}), other({30, 20.5f, 0}), false},
        {"in_box mode 3 in z", inBox(255, "XB", 3, {10, 10, 0, 30, 30, 5}), other({15, 15, 5}), true},
        {"in_box mode 3 over", inBox(255, "XB", 3, {10, 10, 0, 30, 30, 5}), other({15, 15, 6}), false},
        {"in_box mode 1 ignores z", inBox(255, "XB", 1, {10, 10, 0, 30, 30, 5}), other({15, 15, 60}), true},
        {"in_box another arena", inBox(255, "XB", 2, {10, 10, 30, 30}), other({15, 15, 0}, "ROOM2"), false},
        {"in_box another type", inBox(255, "XC", 2, {10, 10, 30, 30}), other({15, 15, 0}), false},
        {"in_box the object itself", inBox(255, "XA", 2, {10, 10, 30, 30}), nothing, true},
        {"in_box a dead one", inBox(255, "XA", 2, {10, 10, 30, 30}), [](OpcodeLevel&, QelObject& o) { o.Dead = true; },
         false},
    };
    OpcodeLevel::Expect(cases);
}

TEST(ScriptVmFlow, RaysAndSightOnTheFixture) {
    // Places and turns the object and replaces its flag bits.
    const auto at = [](Vector3 p, float yaw = 0, std::int32_t flags = 0) {
        return [=](OpcodeLevel&, QelObject& o) {
            o.Position = p;
            o.Yaw = yaw;
            o.Flags = flags;
        };
    };
    const auto sees = [](int opcode, int range, int angle) {
        // The range is written as a 16-bit value and the angle as a byte; the wall rows use 255,
        // so only the wall decides.
        return [=](ScriptAssembler& a, Label t) { a.Op(opcode).U16(range).U8(angle).Goto(t); };
    };
    const auto wall = [](float angle, float distance) {
        // At (20, 20, 4) either wall along y is 20 away: facing 270, a reach of 30 meets it and 15
        // does not, and at yaw 0 an angle of -90 turns the ray to it within 25. From (30, 20, 9)
        // facing the doorway, the ray passes through it; with FlagCollides the rows expect the
        // same ray to hit.
        return [=](ScriptAssembler& a, Label t) { a.Op(115).F32(angle).F32(distance).Goto(t); };
    };
    const auto floorBelow = [](float depth) {
        // Op 121 looks down within the given depth: from z 4 the floor at 0 is 4 below, within 5
        // but not within 3.
        return [=](ScriptAssembler& a, Label t) { a.Op(121).F32(depth).Goto(t); };
    };
    const auto bomb = [](Vector3 p) {
        // Registers the added object as the runtime's bomb.
        return [=](OpcodeLevel& l, QelObject&) { l.Runtime().Items.Bomb = &l.Add(p, 0, "BOMB"); };
    };
    const auto flat = [](float dx, float dy, float depth, float slope) {
        // (20, 35) lies on the slope, which rises 6 over the 10 units from y 30, so it is 3 up at
        // that point; the rows expect a limit of 0.9 to reject it and 0.5 to accept it. From z 4
        // over flat floor, the floor is 4 down, past a depth of 2.
        return [=](ScriptAssembler& a, Label t) { a.Op(192).Floats({dx, dy, depth, slope}).Goto(t); };
    };
    const auto noFloor = [](float x, float y, float depth) {
        // With the formula below, from (35, 20) at yaw 0 an a of 10 gives (25, 20), on the floor.
        // At yaw 90 from (20, 5), a = 10 gives (20, -5), outside the room, and a = -10 gives (20,
        // 15), on the floor. A depth of 2 finds no floor, and -2 reaches it.
        return [=](ScriptAssembler& a, Label t) { a.Op(236).Floats({x, y, depth}).Goto(t); };
    };
    const auto pointSees = [](int range) {
        // The rows place the object at (30, 20, 2), sqrt(100 + 4), about 10.2, from the player:
        // inside a range of 20 but beyond 9.
        return [=](ScriptAssembler& a, Label t) { a.Op(243).U8(0).U16(range).Goto(t); };
    };
    const auto looksAt = [](int nearLimit, int farLimit, int angle) {
        // Op 87 takes a near limit, a far limit and an angle: the object 10 away lies between 5
        // and 20, but inside a near limit of 11.
        return [=](ScriptAssembler& a, Label t) { a.Op(87).U16(nearLimit).U16(farLimit).U8(angle).Goto(t); };
    };
    const auto ifBomb = [](ScriptAssembler& a, Label t) { a.Op(166).Goto(t); };
    // From (30, 20, 0) facing 180, the player is 10 away, within range 50. From (50, 12), outside
    // both rooms, the line to the player crosses a wall whatever the angle.
    const std::vector<OpcodeCase> cases = {
        {"if_sees_vuzo", sees(14, 50, 30), at({30, 20, 0}, 180), true},
        {"if_sees_vuzo through a wall", sees(14, 100, 255), at({50, 12, 0}), false},
        {"if_not_sees_vuzo", sees(57, 50, 30), at({30, 20, 0}, 180), false},
        {"if_not_sees_vuzo through a wall", sees(57, 100, 255), at({50, 12, 0}), true},
        {"if_vuzo_looks_at_me", looksAt(5, 20, 10), at({30, 20, 0}), true},
        {"if_vuzo_looks_at_me too near", looksAt(11, 20, 10), at({30, 20, 0}), false},
        {"if_vuzo_looks_at_me through a wall", looksAt(0, 100, 90),
         [](OpcodeLevel& l, QelObject& o) {
             o.Position = {50, 12, 0};
             // From (20, 20), the object at (50, 12) lies 30 across and 8 back, at about heading
             // 345, so the player faces it and only the wall blocks the look.
             l.Runtime().VuzoYaw = 345;
         },
         false},
        {"if_wall ahead", wall(0, 30), at({20, 20, 4}, 270), true},
        {"if_wall short of it", wall(0, 15), at({20, 20, 4}, 270), false},
        {"if_wall to the side", wall(-90, 25), at({20, 20, 4}, 0), true},
        {"if_wall through the doorway", wall(0, 30), at({30, 20, 9}), false},
        {"if_wall raised over the doorway by collision", wall(0, 30), at({30, 20, 9}, 0, QelObject::FlagCollides),
         true},
        {"if_floor_below", floorBelow(5), at({20, 20, 4}), true},
        {"if_floor_below out of reach", floorBelow(3), at({20, 20, 4}), false},
        {"if_no_bomb", [](ScriptAssembler& a, Label t) { a.Op(165).Goto(t); }, nullptr, true},
        {"if_no_bomb with one", [](ScriptAssembler& a, Label t) { a.Op(165).Goto(t); }, bomb({30, 20, 0}), false},
        {"if_bomb_visible", ifBomb, bomb({30, 20, 0}), true},
        {"if_bomb_visible behind a wall", ifBomb, bomb({50, 12, 0}), false},
        {"if_bomb_visible without one", ifBomb, nullptr, false},
        {"if_bomb_visible of a dead one", ifBomb,
         [](OpcodeLevel& l, QelObject&) {
             // A dead bomb counts as not visible, as does no bomb at all.
             QelObject& b = l.Add({30, 20, 0}, 0, "BOMB");
             b.Dead = true;
             l.Runtime().Items.Bomb = &b;
         },
         false},
        {"if_no_flat_floor_at on the floor", flat(0, 15, 2, 0.5f), at({20, 20, 0}, 90), false},
        {"if_no_flat_floor_at beyond the room", flat(-25, 0, 2, 0.5f), at({20, 20, 0}, 90), true},
        {"if_no_flat_floor_at too deep", flat(0, 0, 2, 0.5f), at({20, 20, 4}), true},
        {"if_no_flat_floor_at on the slope", flat(0, 0, 4, 0.9f), at({20, 35, 4}), true},
        {"if_no_flat_floor_at on a gentle slope", flat(0, 0, 4, 0.5f), at({20, 35, 4}), false},
        {"if_no_flat_floor_at flat enough", flat(0, 0, 2, 0.9f), at({20, 20, 0}), false},
        {"if_no_floor_at under itself", noFloor(0, 0, 0), at({20, 20, 0}), false},
        // (-(ac + bs), -(bc + as)): at yaw 0 the offset is (-a, -b) ...
        {"if_no_floor_at behind", noFloor(10, 0, 0), at({35, 20, 0}), false},
        {"if_no_floor_at ahead", noFloor(-10, 0, 0), at({35, 20, 0}), true},
        // ... and at yaw 90 it is (-b, -a), where turning (a, b) would give (-b, a).
        {"if_no_floor_at at yaw 90", noFloor(10, 0, 0), at({20, 5, 0}, 90), true},
        {"if_no_floor_at at yaw 90 the other way", noFloor(-10, 0, 0), at({20, 5, 0}, 90), false},
        {"if_no_floor_at down to a depth above the floor", noFloor(0, 0, 2), at({20, 20, 0}), true},
        {"if_no_floor_at down to a depth below it", noFloor(0, 0, -2), at({20, 20, 0}), false},
        {"if_point_sees_player", pointSees(20), at({30, 20, 2}), true},
        {"if_point_sees_player out of range", pointSees(9), at({30, 20, 2}), false},
        {"if_point_sees_player through a wall", pointSees(100), at({50, 12, 2}), false},
    };
    OpcodeLevel::Expect(cases);
}

TEST(ScriptVmFlow, TurnToYawTurnsThroughTheWrapAndHoldsAtTheYaw) {
    OpcodeLevel l;
    const Label target = l.Code.NewLabel();
    const Label turn = l.Code.Here();
    // Op 207 takes a turn rate in degrees a second and a target yaw; at 30 executions a second, 90
    // gives 3 degrees each.
    l.Code.Op(207).F32(90).F32(10).Goto(target);
    const Label nan = l.Code.Here();
    l.Code.Op(207).F32(90).F32(std::numeric_limits<float>::quiet_NaN()).Goto(target);
    l.Code.Bind(target);
    l.Code.Op(255);
    l.Start();
    // Starting at 350, the shorter way to 10 runs through 360.
    QelObject& obj = l.Add(ScriptVmFlowCentreOf, 350);
    std::vector<float> yaws;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(l.Execute(obj, turn), l.At(turn).Next) << i;
        yaws.push_back(obj.Yaw);
    }
    // Six steps of 3 wrap from 359 to 2; the next step, 8 + 3 = 11, would pass 10.
    EXPECT_EQ(yaws, (std::vector<float>{353, 356, 359, 2, 5, 8}));
    EXPECT_EQ(l.Execute(obj, turn), l.Offset(target));
    // The turn stops exactly on 10 and takes the goto, and does so again once there.
    EXPECT_EQ(obj.Yaw, 10);
    EXPECT_EQ(l.Execute(obj, turn), l.Offset(target));
    EXPECT_EQ(obj.Yaw, 10);

    // A yaw of NaN turns by nothing (its sign is 0) and is never reached.
    EXPECT_EQ(l.Execute(obj, nan), l.At(nan).Next);
    EXPECT_EQ(obj.Yaw, 10);
}

TEST(ScriptVmFlow, WaitsAndAnimationFrames) {
    OpcodeLevel l;
    const Label wait = l.Code.Here();
    // A wait of 0 is stored as 0.00001 and returns -1, ending the run with WaitResume at the next
    // instruction.
    l.Code.Op(64).Value(0);
    const Label waitVariable = l.Code.Here();
    l.Code.Op(64).Var(2, 1);
    const Label hold = l.Code.Here();
    l.Code.Op(154).S16(-1);
    const Label frame = l.Code.Here();
    l.Code.Op(154).S16(4);
    l.Code.Op(255);
    l.Start();
    QelObject& obj = l.Add(ScriptVmFlowCentreOf);

    EXPECT_EQ(l.Execute(obj, wait), -1);
    EXPECT_EQ(obj.WaitTime, 0.00001f);
    EXPECT_EQ(obj.WaitResume, l.At(wait).Next);
    obj.Variables = {0, 2.5f, 0, 0};
    EXPECT_EQ(l.Execute(obj, waitVariable), -1);
    EXPECT_EQ(obj.WaitTime, 2.5f);
    // A NaN variable waits the same minimal time as 0.
    obj.Variables[1] = std::numeric_limits<float>::quiet_NaN();
    l.Execute(obj, waitVariable);
    EXPECT_EQ(obj.WaitTime, 0.00001f);
    // Cleared so the animation cases start without a pending wait.
    obj.WaitTime = 0;

    struct Case {
        const char* name;
        Label at;
        std::int32_t frames, frame, endFrame;
        bool goesOn;
    };
    // Op 154 takes a frame, or -1 for the hold frame. It goes on with no animation, with an ended
    // one, or for -1 without a hold frame; otherwise it goes on once AnimationFrame reaches the
    // frame.
    const Case cases[] = {
        {"no animation", hold, 0, 0, QelObject::AnimationEnded, true},
        {"ended", frame, 10, 2, QelObject::AnimationEnded, true},
        {"-1 without a hold frame", hold, 10, 2, QelObject::NoHoldFrame, true},
        {"-1 short of the hold frame", hold, 10, 2, 6, false},
        {"-1 at the hold frame", hold, 10, 6, 6, true},
        {"short of frame 4", frame, 10, 3, QelObject::NoHoldFrame, false},
        {"at frame 4", frame, 10, 4, QelObject::NoHoldFrame, true},
        {"past frame 4", frame, 10, 7, 8, true},
    };
    for (const Case& c : cases) {
        // Restart 8 is replaced by the instruction's own offset whether it goes on or waits.
        obj.Restart = 8;
        obj.Animation = c.frames > 0 ? ScriptVmFlowFrames(c.frames) : nullptr;
        obj.AnimationFrame = c.frame;
        obj.AnimationEndFrame = c.endFrame;
        EXPECT_EQ(l.Execute(obj, c.at), c.goesOn ? l.At(c.at).Next : -1) << c.name;
        EXPECT_EQ(obj.Restart, l.Offset(c.at)) << c.name;
    }
}

TEST(ScriptVmFlow, ReleaseChildrenUnchainsTheLastLinksFirst) {
    OpcodeLevel l;
    const Label yes = l.Code.NewLabel(), no = l.Code.NewLabel();
    const Label three = l.Code.Here();
    // Op 49 releases up to the given number of followers and calls yes only when it found fewer
    // than that.
    l.Code.Op(49).U8(3).GosubElse(yes, no);
    const Label zero = l.Code.Here();
    l.Code.Op(49).U8(0).GosubElse(yes, no);
    l.Code.Bind(yes);
    l.Code.Op(255);
    l.Code.Bind(no);
    l.Code.Op(255);
    ScriptRuntime& r = l.Start();

    // Each pass builds a fresh head with links followers, each led by the head and carrying
    // MoveCommand 30.
    for (int links : {2, 3, 4}) {
        QelObject& head = l.Add(ScriptVmFlowCentreOf);
        std::vector<QelObject*> chain;
        for (int i = 0; i < links; ++i) {
            QelObject& o = l.Add(ScriptVmFlowCentreOf);
            o.InstanceId = 10 + i;
            o.Leader = &head;
            o.MoveCommand = 30;
            chain.push_back(&o);
        }
        const std::int32_t next = l.Execute(head, three);
        if (links == 2) {
            EXPECT_EQ(next, l.Offset(yes)) << links;
            EXPECT_EQ(head.GosubReturns.size(), 1u) << links;
        } else {
            EXPECT_EQ(next, l.At(three).Next) << links; // not even the else branch
            EXPECT_TRUE(head.GosubReturns.empty()) << links;
        }
        for (int i = 0; i < links; ++i) {
            // The last three added are released, with Leader and MoveCommand cleared; with 4 links
            // the first keeps its leader.
            const bool released = i >= links - 3;
            EXPECT_EQ(chain[static_cast<std::size_t>(i)]->Leader, released ? nullptr : &head) << links << " " << i;
            EXPECT_EQ(chain[static_cast<std::size_t>(i)]->MoveCommand, released ? 0 : 30) << links << " " << i;
        }
        // A count of 0 releases nothing, goes on and pushes no return; the one return left from
        // the 2-link pass is still there.
        EXPECT_EQ(l.Execute(head, zero), l.At(zero).Next) << links;
        EXPECT_EQ(head.GosubReturns.size(), links == 2 ? 1u : 0u) << links;
        for (QelObject* o : r.Objects) o->Dead = true;
    }
}

TEST(ScriptVmFlow, SwitchGosubCallsTheEntryOfTheTruncatedVariable) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    const Label e0 = a.NewLabel(), e1 = a.NewLabel(), e2 = a.NewLabel();
    const Label sw = a.Here();
    a.Op(183).U8(2).U8(9).U8(3).Code32(e0).Code32(e1).Code32(e2); // index 9: variable 3
    for (Label e : {e0, e1, e2}) {
        a.Bind(e);
        a.Op(255);
    }
    l.Start();
    struct Case {
        float v;
        std::int32_t next; // -2 to go on
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values truncate toward zero: 2.9 to 2, 0.5 and -0.9 to 0, and 1 to 1. -1, 3 and 3e9 fall
    // outside the three entries and go on, and NaN calls entry 0.
    const Case cases[] = {{2.9f, l.Offset(e2)}, {0.5f, l.Offset(e0)}, {-0.9f, l.Offset(e0)}, {1, l.Offset(e1)},
                          {-1, -2},          {3, -2},           {3e9f, -2},          {nan, l.Offset(e0)}};
    for (const Case& c : cases) {
        QelObject& obj = l.Add(ScriptVmFlowCentreOf);
        // The other variables hold -5, so a read of the wrong variable would go on instead of
        // calling.
        obj.Restart = 8;
        obj.Variables = {-5, -5, -5, c.v};
        const std::int32_t next = l.Execute(obj, sw);
        if (c.next == -2) {
            EXPECT_EQ(next, l.At(sw).Next) << c.v;
            EXPECT_TRUE(obj.GosubReturns.empty()) << c.v;
        } else {
            EXPECT_EQ(next, c.next) << c.v;
            // The call pushes the next offset, and the entry becomes the new Restart.
            EXPECT_EQ(obj.GosubReturns, (std::vector<std::int32_t>{l.At(sw).Next})) << c.v;
            EXPECT_EQ(obj.Restart, c.next) << c.v;
        }
    }
}

TEST(ScriptVmFlow, TouchDamageGoesToItsHitTargetUnlessTheToucherDies) {
    OpcodeLevel l;
    ScriptAssembler& a = l.Code;
    const Label hit = a.NewLabel();
    const Label jump = a.Here();
    // Each instruction takes a byte, a 16-bit value and a 32-bit flag word, then a hit target in
    // the rows with flag bit 2; with flag word 0 no target follows.
    a.Op(158).U8(2).U16(10).U32(2).Code32(hit);
    const Label kill = a.Here();
    a.Op(158).U8(2).U16(10).U32(3).Code32(hit);
    const Label plain = a.Here();
    a.Op(158).U8(2).U16(10).U32(0);
    const Label noTarget = a.Here();
    // A hit target of 0 is treated as none, so the instruction goes on.
    a.Op(158).U8(2).U16(10).U32(2).Stored32(0);
    a.Bind(hit);
    a.Op(255);
    ScriptRuntime& r = l.Start();

    struct Case {
        const char* name;
        Label at;
        bool victim;
        std::int32_t next; // -2 to go on
    };
    const Case cases[] = {
        {"touched with a hit target", jump, true, l.Offset(hit)},
        {"nothing touched", jump, false, -2},
        {"touched and killed", kill, true, -1},
        {"touched without the bit", plain, true, -2},
        {"touched with a target of none", noTarget, true, -2},
    };
    for (const Case& c : cases) {
        QelObject& toucher = l.Add(ScriptVmFlowCentreOf);
        toucher.Model = TwoParts();
        toucher.Restart = 8;
        QelObject* victim = nullptr;
        if (c.victim) {
            // The victim stands 1 unit from the toucher, and both carry the two-part model.
            victim = &l.Add(ScriptVmFlowCentreOf + Vector3(1, 0, 0));
            victim->Model = TwoParts();
        }
        const std::int32_t next = l.Execute(toucher, c.at);
        EXPECT_EQ(next, c.next == -2 ? l.At(c.at).Next : c.next) << c.name;
        if (victim != nullptr) {
            // Every touched victim gets HitEvent -3, whether the toucher branches, goes on or
            // dies.
            EXPECT_EQ(victim->HitEvent, -3) << c.name;
        }
        // Only flag word 3 ends the toucher, with Health 0 and a return of -1.
        EXPECT_EQ(toucher.Health == 0, c.next == -1) << c.name;
        for (QelObject* o : r.Objects) o->Dead = true;
    }
}

TEST(ScriptVmFlow, ObjectStateAndServiceConditions) {
    const auto cond = [](int opcode) { return [=](ScriptAssembler& a, Label t) { a.Op(opcode).Goto(t); }; };
    const auto withU8 = [](int opcode, int v) {
        return [=](ScriptAssembler& a, Label t) { a.Op(opcode).U8(v).Goto(t); };
    };
    const auto set = [](std::function<void(QelObject&)> f) { return [=](OpcodeLevel&, QelObject& o) { f(o); }; };
    const auto command = [](std::int32_t c) {
        return [=](OpcodeLevel&, QelObject& o) { EXPECT_EQ(o.MoveCommand, c); };
    };
    // Op 10 compares the number of objects of type xb, matched regardless of case, with 2; three
    // of them branch and one alone does not.
    const auto count = [](ScriptAssembler& a, Label t) { a.Op(10).Pstr("xb").U8(2).Goto(t); };
    const auto threeOthers = [](OpcodeLevel& l, QelObject&) {
        l.Add(ScriptVmFlowCentreOf, 0, "XB");
        l.Add(ScriptVmFlowCentreOf, 0, "XB").ObeyLevel = -1; // obeys nobody
        l.Add(ScriptVmFlowCentreOf, 0, "XB");
    };
    const auto pathFrame = [](ScriptAssembler& a, Label t) { a.Op(33).U32(11).Goto(t); };
    const auto animFrame = [](ScriptAssembler& a, Label t) { a.Op(92).U16(5).Goto(t); };
    // Op 249 mode 0 asks whether the object's own voice plays, mode 1 whether it plays the named
    // sound, and mode 2 the opposite of mode 0.
    const auto playing = [](int mode, const char* sound) {
        return [=](ScriptAssembler& a, Label t) {
            a.Op(249).U8(mode).Goto(t);
            // For mode 1 the sound name follows the goto.
            if (mode == 1) a.Pstr(sound);
        };
    };
    const auto humming = [](OpcodeLevel& l, QelObject& o) {
        // PlayOn starts HUM on the object; the rows rely on the returned voice being nonzero.
        o.TrackedVoice = l.Runtime().PlayOn("HUM", o, Game::Audio::SoundMixer::Start::New, {});
        o.TrackedSound = "HUM";
        ASSERT_NE(o.TrackedVoice, 0);
    };
    // The object names HUM but holds no voice.
    const auto quiet = [](OpcodeLevel&, QelObject& o) {
        o.TrackedVoice = 0;
        o.TrackedSound = "HUM";
    };
    const auto soundPlaying = [](const char* name) {
        return [=](ScriptAssembler& a, Label t) { a.Op(233).Pstr(name).Goto(t); };
    };
    const auto standOn = [](bool firing) {
        return [=](OpcodeLevel& l, QelObject& o) {
            l.Play.Player.OnGround = true;
            // The player stands on this object; op 114 needs OnGround, and op 209 needs Firing as
            // well.
            l.Play.Player.StandingOn = &o;
            l.Play.Player.Firing = firing;
        };
    };
    const auto runtime = [](std::function<void(ScriptRuntime&)> f) {
        return [=](OpcodeLevel& l, QelObject&) { f(l.Runtime()); };
    };
    const std::vector<OpcodeCase> cases = {
        {"if_count_objects", count, threeOthers, true},
        {"if_count_objects short", count, [](OpcodeLevel& l, QelObject&) { l.Add(ScriptVmFlowCentreOf, 0, "XB"); }, false},
        {"if_cheat_key", cond(13), nullptr, false},
        {"if_anim_done without an animation", cond(17), nullptr, true},
        {"if_anim_done while it plays", cond(17), set([](QelObject& o) {
             // Four frames and no hold frame: still playing, so op 17 does not branch.
             o.Animation = ScriptVmFlowFrames(4);
             o.AnimationEndFrame = QelObject::NoHoldFrame;
         }),
         false},
        {"if_alarm", cond(27), runtime([](ScriptRuntime& r) { r.AlarmTicks = 5; }), true},
        {"if_alarm over", cond(27), runtime([](ScriptRuntime& r) { r.AlarmTicks = 0; }), false},
        {"if_path_frame without a path", pathFrame, nullptr, true},
        {"if_path_frame short", pathFrame, set([](QelObject& o) {
             o.Path = 40;
             o.PathTime = 9.4f;
         }),
         false},
        {"if_path_frame rounded up", pathFrame, set([](QelObject& o) {
             o.Path = 40;
             o.PathTime = 9.6f;
         }),
         true},
        {"if_no_leader without one", cond(34), set([](QelObject& o) { o.MoveCommand = 30; }), true, command(0)},
        {"if_no_leader with a live one", cond(34),
         [](OpcodeLevel& l, QelObject& o) {
             // A live leader keeps the follower's MoveCommand; a missing or dead one clears it to
             // 0 and branches.
             o.Leader = &l.Add(ScriptVmFlowCentreOf);
             o.MoveCommand = 30;
         },
         false, command(30)},
        {"if_no_leader with a dead one", cond(34),
         [](OpcodeLevel& l, QelObject& o) {
             o.Leader = &l.Add(ScriptVmFlowCentreOf);
             o.Leader->Dead = true;
             o.MoveCommand = 30;
         },
         true, command(0)},
        {"if_flag14c_2", cond(37), set([](QelObject& o) { o.ContactFlags = QelObject::ContactFloor; }), true},
        {"if_flag14c_2 in the air", cond(37), set([](QelObject& o) { o.ContactFlags = 0x5; }), false},
        {"if_move_done", cond(44), nullptr, true},
        {"if_move_done moving", cond(44), set([](QelObject& o) { o.MoveCommand = 3; }), false},
        {"find_cover_spot without spots", cond(46), set([](QelObject& o) { o.MoveCommand = 43; }), false,
         command(0)},
        {"if_anim_frame", animFrame, set([](QelObject& o) {
             o.Animation = ScriptVmFlowFrames(8);
             o.AnimationEndFrame = QelObject::NoHoldFrame;
             o.AnimationFrame = 4;
         }),
         true},
        {"if_anim_frame short", animFrame, set([](QelObject& o) {
             o.Animation = ScriptVmFlowFrames(8);
             o.AnimationEndFrame = QelObject::NoHoldFrame;
             o.AnimationFrame = 3;
         }),
         false},
        {"if_path_done", cond(102), set([](QelObject& o) { o.Path = 40; }), false},
        {"if_touching_vuzo by contact", cond(108), set([](QelObject& o) {
             o.MoveCommand = 61;
             o.Position = {0, 0, 0};
             // With MoveCommand 61, only the contact flag decides, even at (0, 0, 0); otherwise
             // the rows compare the two-part model's boxes, which meet at the centre but not from
             // (23, 20, 0).
             o.ContactFlags = QelObject::ContactTouchedVuzo;
         }),
         true},
        {"if_touching_vuzo not in contact", cond(108), set([](QelObject& o) {
             o.MoveCommand = 61;
             o.Model = TwoParts();
         }),
         false},
        {"if_touching_vuzo by the boxes", cond(108), set([](QelObject& o) { o.Model = TwoParts(); }), true},
        {"if_touching_vuzo boxes apart", cond(108), set([](QelObject& o) {
             o.Model = TwoParts();
             o.Position = {23, 20, 0};
         }),
         false},
        {"if_player_on_me", cond(114), standOn(false), true},
        {"if_player_on_me in the air", cond(114),
         [&](OpcodeLevel& l, QelObject& o) {
             standOn(false)(l, o);
             l.Play.Player.OnGround = false;
         },
         false},
        {"if_player_on_me_low", cond(209), standOn(true), true},
        {"if_player_on_me_low not firing", cond(209), standOn(false), false},
        {"if_not_in_player_arena", cond(123), set([](QelObject& o) { o.Arena = "ROOM2"; }), true},
        {"if_not_in_player_arena at home", cond(123), nullptr, false},
        {"if_is_573c30 without a ride", cond(171), nullptr, false},
        {"find_advance_spot without spots", cond(197), set([](QelObject& o) { o.MoveCommand = 197; }), false,
         command(0)},
        {"if_gun_aim at an object in its lane", [](ScriptAssembler& a, Label t) { a.Op(219).F32(10).F32(0).Goto(t); },
         [](OpcodeLevel& l, QelObject& o) {
             // The object at (5, 30) turns toward the object at (5, 10, 1), 20 away along y, and
             // ends at yaw 270.
             o.Position = {5, 30, 0};
             l.Add({5, 10, 1});
         },
         true, [](OpcodeLevel&, QelObject& o) { EXPECT_EQ(o.Yaw, 270); }},
        {"pick_waypoint8 mode 1 takes the nearest", withU8(221, 1), nullptr, true, command(221)},
        {"pick_waypoint8 mode 0 without one far enough", withU8(221, 0), set([](QelObject& o) { o.MoveCommand = 221; }), false,
         command(0)},
        {"turn_and_jump_to_dest", [](ScriptAssembler& a, Label t) { a.Op(229).F32(3000).Goto(t); },
         set([](QelObject& o) { o.MoveDestination = {20, 30, 0}; }), true, command(229)},
        {"turn_and_jump_to_dest still turning", [](ScriptAssembler& a, Label t) { a.Op(229).F32(30).Goto(t); },
         set([](QelObject& o) { o.MoveDestination = {20, 30, 0}; }), false,
         [](OpcodeLevel&, QelObject& o) { EXPECT_EQ(o.Yaw, 1); }},
        {"if_move_idle_flag", cond(231), set([](QelObject& o) { o.StuckCount = 2; }), true},
        {"if_move_idle_flag moving", cond(231), set([](QelObject& o) {
             o.StuckCount = 2;
             o.MoveCommand = 3;
         }),
         false},
        {"if_option", withU8(232, 0), runtime([](ScriptRuntime& r) { r.GoreOption = 0; }), true},
        {"if_option another", withU8(232, 1), runtime([](ScriptRuntime& r) { r.GoreOption = 0; }), false},
        {"if_sound_playing", soundPlaying("hum"), humming, true},
        {"if_sound_playing quiet", soundPlaying("DRIP"), humming, false},
        {"if_own_sound 0", playing(0, ""), humming, true},
        {"if_own_sound 0 quiet", playing(0, ""), quiet, false},
        {"if_own_sound 1", playing(1, "hum"), humming, true},
        {"if_own_sound 1 of another sound", playing(1, "DRIP"), humming, false},
        {"if_own_sound 2", playing(2, ""), humming, false},
        {"if_own_sound 2 quiet", playing(2, ""), quiet, true},
    };
    // For turn_and_jump_to_dest, the destination (20, 30) lies at heading 90 from the centre. At
    // 3000 degrees a second the turn completes in one tick and MoveCommand becomes 229; at 30 the
    // yaw moves only 30 / 30 = 1 degree and the goto is not taken.
    OpcodeLevel::Expect(cases);
}

TEST(ScriptVmFlow, DemoConditions) {
    OpcodeLevel l;
    ScriptRuntime& r = l.Start();
    QelObject& obj = l.Add(ScriptVmFlowCentreOf);
    Instruction ins;
    ins.Pc = 40;
    ins.Next = 42;
    // A hand-built instruction whose only operand is a goto to 90, so Execute runs without
    // assembled code.
    ins.Action = Formats::BranchAction{Formats::BranchAction::Kind::Goto, 90, 0, 0};
    ins.Operands = {Formats::Operand(*ins.Action)};
    ins.Opcode = 305;
    // With AlarmPause 5, op 305 goes on and op 328 takes the goto; with AlarmPause 0, op 328 goes
    // on.
    r.AlarmPause = 5;
    EXPECT_EQ(r.Vm.Execute(obj, ins), 42);
    ins.Opcode = 328;
    EXPECT_EQ(r.Vm.Execute(obj, ins), 90);
    r.AlarmPause = 0;
    EXPECT_EQ(r.Vm.Execute(obj, ins), 42);
    // Unimplemented stays empty, so both opcodes were handled rather than left to the default
    // case.
    EXPECT_TRUE(r.Vm.Unimplemented.empty());
}

TEST(ScriptVmFlow, EveryRowOfTheGroupHasItsBehaviour) {
    // Each opcode once on an object with nothing around it: none takes the default case,
    // whatever its operands.
    OpcodeLevel l;
    ScriptRuntime& r = l.Start();
    QelObject& obj = l.Add(ScriptVmFlowCentreOf);
    const int opcodes[] = {1,   9,   10,  12,  13,  14,  17,  18,  22,  27,  33,  34,  37,  42,  44,  46,  47,
                           48,  49,  57,  64,  87,  92,  94,  95,  96,  102, 103, 108, 114, 115, 121, 123, 125,
                           154, 158, 165, 166, 171, 183, 192, 195, 197, 207, 208, 209, 212, 219, 221, 229, 231,
                           232, 233, 236, 237, 243, 249, 250, 252, 253, 305, 328, 23,  35,  36,  38,  45,  54,
                           62,  63,  65,  66,  67,  68,  69,  70,  71,  72,  116, 117, 119, 127, 160, 163, 174,
                           175, 176, 185, 188, 191, 213, 214, 216, 217, 222, 234, 238, 241, 244};
    for (int opcode : opcodes) {
        Instruction ins;
        ins.Pc = 40;
        ins.Next = 42;
        ins.Opcode = opcode;
        // Restart, and after each opcode Dead and Health, are put back, so one opcode's effect
        // does not change how the next one runs.
        obj.Restart = 40;
        EXPECT_NO_THROW(r.Vm.Execute(obj, ins)) << opcode;
        obj.Dead = false;
        obj.Health = 100;
    }
    EXPECT_TRUE(r.Vm.Unimplemented.empty());
}
