#pragma once
// The developer state of the whole run, owned by the menu context: the ring of the last console
// lines, the frame profiler, the console's history, the overlay switch, the player switches that
// every level started later applies, and a request to open the console.
#include <string_view>

#include "engine/diagnostics/Log.h"
#include "engine/diagnostics/LogRing.h"
#include "engine/diagnostics/Profiler.h"
#include "game/tools/CommandHistory.h"

namespace Qel::Game::Tools {

enum class Switch { Off = 0, On = 1 };

// "on" or "off", as the console commands print them.
constexpr std::string_view ToString(Switch s) {
    return s == Switch::On ? "on" : "off";
}

class DevSession {
public:
    // The last 500 lines of the standard output and error streams, captured once for the process.
    Engine::Diagnostics::LogRing& Log = Engine::Diagnostics::Log::Capture(Engine::Diagnostics::Log::Capacity);
    Engine::Diagnostics::Profiler Profiler;
    CommandHistory History;
    Switch Overlay = Switch::Off;
    Switch God = Switch::Off;    // sets the player character's God in each new level
    Switch Noclip = Switch::Off; // sets his Noclip
    Switch OneHit = Switch::Off; // sets the runtime's one-hit switch
    bool ConsoleAsked = false;   // the options page asks the game loop to open the console

    // Flips Overlay and gives the new value.
    Switch ToggleOverlay() {
        Overlay = Overlay == Switch::On ? Switch::Off : Switch::On;
        return Overlay;
    }
};

} // namespace Qel::Game::Tools
