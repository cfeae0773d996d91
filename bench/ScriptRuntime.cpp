// The script runtime's hot paths: one tick of a level with 200 waiting objects in its two live
// arenas, the interpreter's dispatch loop (instructions a second through Run), the same over a
// loop of variable arithmetic, comparisons, flag bits and a goto (target: at least 10 million
// instructions a second), and one tick of object motion for 200 falling, bouncing objects in a
// hall of 4,000 triangles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Random.h"

#include "formats/scripts/Instruction.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"
#include "tests/fixtures/CollisionWorlds.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/ScriptLevel.h"
#include "tests/fixtures/SyntheticGame.h"

using Qel::Formats::Instruction;
using Qel::Game::Objects::QelObject;
using Qel::Game::Scripts::ScriptRuntime;
using Qel::Game::Scripts::ScriptVm;

namespace {

// The handler registered for opcode 1 counts into variable 0 and returns ins.Next, so execution
// falls through to the following instruction.
std::int32_t Step(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Variables[0] += 1;
    return ins.Next;
}

// Runs the object's script from the start to the instruction limit, once an iteration.
void RunToTheLimit(benchmark::State& state, ScriptRuntime& runtime, QelObject& obj, std::int32_t start) {
    // Each Run is counted as InstructionLimit instructions, which assumes the script never leaves
    // before the limit. Restart is reset every iteration so each Run starts at `start`.
    std::int64_t instructions = 0;
    for (auto _ : state) {
        obj.Restart = start;
        runtime.Vm.Run(obj);
        instructions += ScriptVm::InstructionLimit;
    }
    state.SetItemsProcessed(instructions);
}

void TickOfWaitingObjects(benchmark::State& state) {
    Qel::Tests::ScriptAssembler code;
    code.Zeros(8);
    const int wait = code.Position();
    // A wait of 1e9 keeps every object waiting for the whole benchmark; the opcode 255 after it is
    // never reached while the wait lasts.
    code.Op(64).Value(1e9f);
    code.Op(255);
    Qel::Tests::ScriptLevel level(code.Finish());
    level.Player->Position = Qel::Tests::SyntheticGame::RoomCentre(1);
    ScriptRuntime& runtime = level.Start();
    runtime.CurrentArena = "ROOM1";
    runtime.SecondArena = "ROOM2";
    // Both arenas are live, so the objects in both rooms are ticked.
    runtime.SecondActive = true;
    // The rooms alternate, giving 100 objects in each.
    for (int i = 0; i < 200; ++i) level.Add(i % 2 == 0 ? "ROOM1" : "ROOM2", wait);
    // Four untimed ticks run first, so the timed ticks follow each object's first ticks.
    for (int i = 0; i < 4; ++i) runtime.Update(ScriptRuntime::TickSeconds);
    for (auto _ : state) runtime.Update(ScriptRuntime::TickSeconds);
    // Each iteration counts as one item, so items a second means ticks a second.
    state.SetItemsProcessed(state.iterations());
    state.counters["objects"] = static_cast<double>(runtime.Objects.size());
}
BENCHMARK(TickOfWaitingObjects);

void InstructionsThroughRun(benchmark::State& state) {
    Qel::Tests::ScriptAssembler code;
    code.Zeros(8);
    const auto loop = code.Here();
    code.Op(1);
    code.Op(1);
    code.Op(1);
    // The loop is three opcode-1 instructions and a goto back to `loop`, so one pass is four
    // instructions.
    code.Op(12).U8(1).Code32(loop);
    Qel::Tests::ScriptLevel level(code.Finish());
    ScriptRuntime& runtime = level.Start();
    // Registering Step makes each opcode 1 run the benchmark's own handler.
    runtime.Vm.Register(1, Step);
    RunToTheLimit(state, runtime, level.Add("ROOM1", code.Offset(loop)), code.Offset(loop));
}
BENCHMARK(InstructionsThroughRun);

void VariablesComparisonsAndAGoto(benchmark::State& state) {
    Qel::Tests::ScriptAssembler code;
    code.Zeros(8);
    const auto loop = code.Here();
    const auto out = code.NewLabel();
    code.Op(66).U8(2).U8(0).F32(1);                   // add_var
    code.Op(65).U8(0).U8(1).F32(3);                   // set_var, global
    code.Op(216).U8(1).U8(2).F32(30);                 // add_var_dt, the arena's
    code.Op(67).U8(2).U8(0).Cond(2, 1e30f).Goto(out); // if_var, never
    code.Op(70).U8(2).U8(5);                          // toggle_flag
    code.Op(71).U8(2).U8(6).Goto(out);                // if_flag_set, never
    code.Op(127).Cond(1, 0).Goto(out);                // if_health, never
    code.Op(45).Cond(7, 1e9f, 2e9f).Goto(out);        // if_target_dist, never
    code.Op(12).U8(1).Code32(loop);                   // goto
    code.Bind(out);
    code.Op(255);
    Qel::Tests::ScriptLevel level(code.Finish());
    ScriptRuntime& runtime = level.Start();
    QelObject& obj = level.Add("ROOM1", code.Offset(loop));
    RunToTheLimit(state, runtime, obj, code.Offset(loop));
    // After the last Run, Restart is expected to be 0; any other value is treated as the loop
    // having left before the limit.
    if (obj.Restart != 0) state.SkipWithError("the loop left before the instruction limit");
}
BENCHMARK(VariablesComparisonsAndAGoto);

void MotionOfCollidingObjects(benchmark::State& state) {
    Qel::Tests::ScriptLevel level;
    // The pillar hall arena is added before Start, so the runtime is built with it.
    level.Level->Arenas.push_back(
        std::make_shared<Qel::Formats::Arena>(Qel::Tests::AutoWorld("PILLARS", Qel::Tests::PillarHall(20, 20))));
    ScriptRuntime& runtime = level.Start();
    Qel::Engine::Random random(11);
    std::vector<QelObject*> objects;
    for (int i = 0; i < 200; ++i) {
        QelObject& o = level.Add("PILLARS");
        // Position and PreviousPosition start equal, so no object carries a motion from before the
        // first update.
        o.Position = o.PreviousPosition = {4 + random.NextSingle() * 152, 4 + random.NextSingle() * 152, 14};
        o.Flags = QelObject::FlagGravity | QelObject::FlagCollides | QelObject::FlagBounces;
        // Only x and y get random velocities; any vertical motion comes from gravity.
        o.Velocity = {random.NextSingle() * 120 - 60, random.NextSingle() * 120 - 60, 0};
        // Zero friction keeps the horizontal speed from being damped by friction.
        o.Friction = 0;
        o.Yaw = random.NextSingle() * 360;
        objects.push_back(&o);
    }
    std::int64_t moving = 0;
    for (auto _ : state) {
        // Dead objects are skipped, so the timed work can shrink if objects die during the run.
        for (QelObject* o : objects)
            if (!o->Dead) runtime.Motion.Update(*o);
    }
    for (const QelObject* o : objects) moving += o->Dead ? 0 : 1;
    // Items count all 200 objects per iteration, whether or not they are still alive.
    state.SetItemsProcessed(state.iterations() * 200);
    state.counters["objects left"] = static_cast<double>(moving);
    state.counters["triangles"] = static_cast<double>(level.Level->Arenas.back()->TriangleCount());
}
BENCHMARK(MotionOfCollidingObjects)->Unit(benchmark::kMillisecond);

} // namespace
