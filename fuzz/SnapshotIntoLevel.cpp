// Random text as a quick save's level snapshot, loaded into the small scripted level while it
// runs (its own program, the player walking ahead for a second): a refusal leaves the level
// exactly as it was, and either way the level plays on for a while.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Errors.h"
#include "engine/platform/InputKeys.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/ProgramPlay.h"

namespace {

constexpr int StepsBefore = 60, StepsAfter = 30;
constexpr auto Walk = static_cast<std::uint16_t>(1u << static_cast<int>(Qel::Engine::Key::Forward));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Qel::Tests::ProgramPlay& play = Qel::Tests::ProgramPlay::Shared();
    static std::optional<Qel::Formats::Cmi> program = play.Program(play.OwnInput());
    Qel::Game::Scripts::ScriptRuntime& runtime = play.Start(*program);
    for (int step = 0; step < StepsBefore; ++step) play.Play(Walk);
    const std::string before = runtime.Capture();
    try {
        runtime.Load(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Qel::Engine::FormatError&) {
        if (runtime.Capture() != before) __builtin_trap();
    }
    for (int step = 0; step < StepsAfter; ++step) play.Play(Walk);
    return 0;
}
