// The script runtime's hot paths: one tick of a level with 200 waiting objects in its two live
// arenas, and the interpreter's dispatch loop (instructions a second through Run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "formats/scripts/Instruction.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/ScriptLevel.h"
#include "tests/fixtures/SyntheticGame.h"

using Qel::Formats::Instruction;
using Qel::Game::Objects::QelObject;
using Qel::Game::Scripts::ScriptMath;
using Qel::Game::Scripts::ScriptRuntime;
using Qel::Game::Scripts::ScriptVm;

namespace {

std::int32_t Wait(ScriptVm& vm, QelObject& obj, const Instruction& ins) {
    obj.WaitTime = std::max(vm.Value(obj, ScriptMath::At(ins.Operands, 0)), 0.00001f);
    obj.WaitResume = ins.Next;
    return -1;
}

std::int32_t Goto(ScriptVm&, QelObject& obj, const Instruction& ins) {
    return ScriptVm::Goto(obj, ScriptMath::I(ScriptMath::L(ScriptMath::L(ins.Operands, 0), 0), 0));
}

std::int32_t Step(ScriptVm&, QelObject& obj, const Instruction& ins) {
    obj.Variables[0] += 1;
    return ins.Next;
}

void TickOfWaitingObjects(benchmark::State& state) {
    Qel::Tests::ScriptAssembler code;
    code.Zeros(8);
    const int wait = code.Position();
    code.Op(64).Value(1e9f);
    code.Op(255);
    Qel::Tests::ScriptLevel level(code.Finish());
    level.Player->Position = Qel::Tests::SyntheticGame::RoomCentre(1);
    ScriptRuntime& runtime = level.Start();
    runtime.Vm.Register(64, Wait);
    runtime.CurrentArena = "ROOM1";
    runtime.SecondArena = "ROOM2";
    runtime.SecondActive = true;
    for (int i = 0; i < 200; ++i) level.Add(i % 2 == 0 ? "ROOM1" : "ROOM2", wait);
    for (int i = 0; i < 4; ++i) runtime.Update(ScriptRuntime::TickSeconds);
    for (auto _ : state) runtime.Update(ScriptRuntime::TickSeconds);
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
    code.Op(12).U8(1).Code32(loop);
    Qel::Tests::ScriptLevel level(code.Finish());
    ScriptRuntime& runtime = level.Start();
    runtime.Vm.Register(1, Step);
    runtime.Vm.Register(12, Goto);
    QelObject& obj = level.Add("ROOM1", code.Offset(loop));
    std::int64_t instructions = 0;
    for (auto _ : state) {
        obj.Restart = code.Offset(loop);
        runtime.Vm.Run(obj);
        instructions += ScriptVm::InstructionLimit;
    }
    state.SetItemsProcessed(instructions);
}
BENCHMARK(InstructionsThroughRun);

} // namespace
