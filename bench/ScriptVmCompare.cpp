// The interpreter on its own rows: instructions a second through Run of an assembled loop of
// variable arithmetic, comparisons, flag bits and a goto (target: at least 10 million a
// second).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/scripts/ScriptRuntime.h"
#include "game/scripts/ScriptVm.h"
#include "tests/fixtures/ScriptAssembler.h"
#include "tests/fixtures/ScriptLevel.h"

using Qel::Game::Objects::QelObject;
using Qel::Game::Scripts::ScriptRuntime;
using Qel::Game::Scripts::ScriptVm;

namespace {

void VariablesComparisonsAndAGoto(benchmark::State& state) {
    Qel::Tests::ScriptAssembler code;
    code.Zeros(8);
    const auto loop = code.Here();
    const auto out = code.NewLabel();
    code.Op(66).U8(2).U8(0).F32(1);                     // add_var
    code.Op(65).U8(0).U8(1).F32(3);                     // set_var, global
    code.Op(216).U8(1).U8(2).F32(30);                   // add_var_dt, the arena's
    code.Op(67).U8(2).U8(0).Cond(2, 1e30f).Goto(out);   // if_var, never
    code.Op(70).U8(2).U8(5);                            // toggle_flag
    code.Op(71).U8(2).U8(6).Goto(out);                  // if_flag_set, never
    code.Op(127).Cond(1, 0).Goto(out);                  // if_health, never
    code.Op(45).Cond(7, 1e9f, 2e9f).Goto(out);          // if_target_dist, never
    code.Op(12).U8(1).Code32(loop);                     // goto
    code.Bind(out);
    code.Op(255);
    Qel::Tests::ScriptLevel level(code.Finish());
    ScriptRuntime& runtime = level.Start();
    QelObject& obj = level.Add("ROOM1", code.Offset(loop));
    std::int64_t instructions = 0;
    for (auto _ : state) {
        obj.Restart = code.Offset(loop);
        runtime.Vm.Run(obj);
        instructions += ScriptVm::InstructionLimit;
    }
    if (obj.Restart != 0) state.SkipWithError("the loop left before the instruction limit");
    state.SetItemsProcessed(instructions);
}
BENCHMARK(VariablesComparisonsAndAGoto);

} // namespace
