// The play screen's test hooks and diagnostics: the scripted test keys and events, the demo's
// teleport keys, the once-a-second profile and the per-frame trace.
#include <cmath>
#include <iostream>

#include "engine/core/Format.h"
#include "engine/core/Numbers.h"
#include "engine/platform/Input.h"
#include "formats/BetaDemo.h"
#include "game/play/Viewer.h"
#include "game/play/player/Vuzo.h"
#include "game/world/level/LevelData.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/world/audio/SoundMixer.h"

namespace Qel::Game::Play {

void Viewer::HoldTestKeys(Engine::Input& input) {
    using Engine::Key;
    const ViewerOptions& o = Options;
    const float t = PlayTime;
    auto hold = [&](Key key, bool on) {
        if (on) input.TestHeld.insert(key);
        else input.TestHeld.erase(key);
    };
    hold(Key::Forward, o.Delay <= t && t <= o.Delay + o.Walk);
    hold(Key::Jump, t >= o.Delay && o.Jump);
    hold(Key::Fire, t >= o.Delay && o.Fire);
    hold(Key::UseItem, o.Use && 1 <= t && t <= 1.1f);
    if (o.Roll) hold(*o.Roll == BetaRoll::Right ? Key::RollRight : Key::RollLeft, t >= o.Delay);
    // Once, on the first step at or after the delay.
    if (o.BetaTeleport && t >= o.Delay && o.Delay > t - Step) BetaTeleport(*o.BetaTeleport);
}

void Viewer::RunTests() {
    // Once, on the first step at or after one second.
    if (!(PlayTime >= 1 && PlayTime - Step < 1)) return;
    if (Options.Die) Vuzo->Hurt(1000);
    if (Options.Event) Runtime->SpecialEvent(Runtime->GetArenaState(Runtime->CurrentArena).Controller, *Options.Event);
}

void Viewer::BetaTeleport(int digit) {
    if (Beta == nullptr || digit < 0) return;
    std::vector<Formats::BetaDemo::Teleport> kept;
    for (Formats::BetaDemo::Teleport& place : Beta->LoadTeleports()) {
        if (Level->EntryNamed(place.Name) != nullptr) kept.push_back(std::move(place));
    }
    if (static_cast<std::size_t>(digit) >= kept.size()) return;
    const Formats::BetaDemo::Teleport& target = kept[static_cast<std::size_t>(digit)];
    Runtime->TeleportVuzo(target.Name, target.Position, Vuzo->Yaw);
    std::cout << Engine::Cat("Teleport ", digit, ": ", target.Name, " ", target.Position.X, " ", target.Position.Y, " ",
                             target.Position.Z)
              << "\n";
}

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
