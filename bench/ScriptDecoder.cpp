// Decoding of object-script bytecode: a first decode of every instruction of a program (level
// start), the cached look-ups of the 30 Hz tick, and the preload walk.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "formats/scripts/ScriptDecoder.h"
#include "tests/fixtures/ScriptAssembler.h"

using namespace Qel::Formats;
using Qel::Tests::ScriptAssembler;

namespace {

// Holds the assembled bytecode, the start offset of every instruction in emission order, and the
// entry offset used for Preload.
struct Program {
    ScriptDecoder::CodeBytes Code;
    std::vector<int> Offsets; // of every instruction, in order
    int Entry = 0;
};

// A straight run of typical script instructions repeated many times, ending in stop_script.
Program MakeProgram(int repeats) {
    ScriptAssembler a(0);
    // Twenty zero bytes come before the code, so Entry and every offset are nonzero.
    a.Zeros(20);
    Program p;
    p.Entry = a.Position();
    // Records the position before each instruction is emitted, so Offsets holds exactly the
    // instruction starts.
    auto mark = [&] { p.Offsets.push_back(a.Position()); };
    for (int i = 0; i < repeats; ++i) {
        // Each repeat gets a fresh label, bound just before follow_path, so every jump in the
        // repeat targets its ninth-from-last instruction. Each repeat emits nine instructions, so
        // 2000 repeats plus the final instruction give 18,001 offsets.
        auto next = a.NewLabel();
        mark(); a.Op(65).U8(0).U8(static_cast<std::uint8_t>(i)).F32(1.5f);           // set_var
        mark(); a.Op(67).U8(0).U8(1).Cond(8, 1, 2).Goto(next);                      // if_var
        mark(); a.Op(64).Value(0.25f);                                              // wait
        mark(); a.Op(86).Floats({1, 2, 3}).Pstr("GUARD_A").Code32(next);            // spawn
        mark(); a.Op(89).U8(0x10).Floats({4, 5, 6}).Pstr("EXPLODE");                // play_sound
        mark(); a.Op(45).Cond(1, 40).Gosub(next);                                   // if_target_dist
        mark(); a.Op(94).U8(2).U8(30).Code32(next).U8(70).Code32(next);             // goto_weighted
        a.Bind(next);
        mark(); a.Op(2).Stored32(64).U8(1).U8(0).U16(30).U8(0).Floats({7, 8, 9});   // follow_path
        mark(); a.Op(204);                                                          // avoid_objects
    }
    mark(); a.Op(9);
    p.Code = a.FinishShared();
    return p;
}

void BM_DecodeFirstTime(benchmark::State& state) {
    const Program p = MakeProgram(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh decoder each iteration makes every Decode a first decode of its offset.
        ScriptDecoder decoder(p.Code);
        for (int pc : p.Offsets) benchmark::DoNotOptimize(decoder.Decode(pc));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.Offsets.size()));
}
BENCHMARK(BM_DecodeFirstTime)->Arg(100)->Arg(2000);

void BM_DecodeCached(benchmark::State& state) {
    const Program p = MakeProgram(static_cast<int>(state.range(0)));
    ScriptDecoder decoder(p.Code);
    // Every offset is decoded once before timing, so the loop measures only repeated look-ups.
    for (int pc : p.Offsets) decoder.Decode(pc);
    for (auto _ : state) {
        for (int pc : p.Offsets) benchmark::DoNotOptimize(decoder.Decode(pc));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.Offsets.size()));
}
BENCHMARK(BM_DecodeCached)->Arg(2000);

void BM_Preload(benchmark::State& state) {
    const Program p = MakeProgram(static_cast<int>(state.range(0)));
    const std::vector<int> entries = {p.Entry};
    for (auto _ : state) {
        ScriptDecoder decoder(p.Code);
        // Preload walks from the entry and returns a count that must equal the number of emitted
        // instructions. On a mismatch, the benchmark is skipped and the loop stops.
        if (decoder.Preload(entries) != static_cast<int>(p.Offsets.size())) {
            state.SkipWithError("the walk missed instructions");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.Offsets.size()));
}
BENCHMARK(BM_Preload)->Arg(2000);

} // namespace
