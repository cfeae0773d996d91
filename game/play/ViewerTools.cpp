// The play screen's test hooks and diagnostics: the scripted test keys and events, the demo's
// teleport keys, the once-a-second profile and the per-frame trace.
#include <cmath>
#include <iostream>

#include "engine/core/Numbers.h"
#include "game/play/Viewer.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Play {

void Viewer::HoldTestKeys(Engine::Input&) {}

void Viewer::RunTests() {}

void Viewer::BetaTeleport(int) {}

void Viewer::Profile(const Scripts::ScriptRuntime& runtime, float) {
    const auto& unimplemented = runtime.Vm.Unimplemented;
    if (unimplemented.empty()) return;
    std::string line = "  unimplemented opcodes: ";
    bool first = true;
    for (const auto& [opcode, count] : unimplemented) {
        if (!first) line += ", ";
        first = false;
        line += std::to_string(opcode) + "x" + std::to_string(count);
    }
    std::cout << line << "\n";
}

int Viewer::Decibels(float volume) {
    return Engine::SaturatingInt(Engine::RoundHalfEven(20.0 * std::log10(Audio::SoundMixer::Gain(volume))));
}

void Viewer::Trace(Engine::Vector3) {}

} // namespace Qel::Game::Play
