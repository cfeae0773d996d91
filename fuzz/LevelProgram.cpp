// Random bytes as the code of the small scripted level's program (tests/fixtures/ProgramPlay.h
// lays them out): the program is read, the runtime built over the level with the player at its
// start, and the level played for up to Ticks script ticks with the keys the input holds; then
// a snapshot of it, when one may be taken, loads into a new runtime over the level as loaded
// and captures the same. Nothing but a refusal of the program's bytes may leave a tick.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/core/Errors.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/ProgramPlay.h"

namespace {

// 2 steps a tick; a level that ends plays on for the half second the play screen waits.
constexpr int Ticks = 200;
constexpr int StepsAfterEnd = 30;
// A program that floods the level with spawns reaches the limit either way; a lower one keeps
// such a run to seconds, and the limit's own handling is the same.
constexpr std::size_t ObjectsAtMost = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Qel::Tests::ProgramPlay& play = Qel::Tests::ProgramPlay::Shared();
    const std::span<const std::uint8_t> input(data, size);
    std::optional<Qel::Formats::Cmi> program;
    try {
        program = play.Program(input);
    } catch (const std::out_of_range&) {
        return 0;
    } catch (const Qel::Engine::FormatError&) {
        return 0;
    }
    if (!program) return 0;
    Qel::Game::Scripts::ScriptRuntime& runtime = play.Start(*program);
    runtime.ObjectsAtMost = ObjectsAtMost;
    constexpr int steps = 2 * Ticks;
    for (int step = 0; step < steps && play.StepsSinceOver() < StepsAfterEnd; ++step)
        play.Play(play.Keys(input, static_cast<std::size_t>(step) * Qel::Tests::ProgramPlay::KeySpans / steps));
    if (!runtime.CanSnapshot()) return 0;
    const std::string captured = runtime.Capture();
    Qel::Game::Scripts::ScriptRuntime& loaded = play.Start(*program);
    loaded.Load(captured);
    if (loaded.Capture() != captured) __builtin_trap();
    return 0;
}
