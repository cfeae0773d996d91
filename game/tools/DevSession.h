#pragma once
// The developer state of the whole run, owned by the menu context: the frame profiler, the
// overlay switch and the player switches that every level started later applies.
#include <string_view>

#include "engine/diagnostics/Profiler.h"

namespace Qel::Game::Tools {

enum class Switch { Off = 0, On = 1 };

// "on" or "off", as the console commands print them.
constexpr std::string_view ToString(Switch s) {
    return s == Switch::On ? "on" : "off";
}

class DevSession {
public:
    Engine::Diagnostics::Profiler Profiler;
    Switch Overlay = Switch::Off;
    Switch God = Switch::Off;    // sets the player character's God in each new level
    Switch Noclip = Switch::Off; // sets his Noclip
    Switch OneHit = Switch::Off; // sets the runtime's one-hit switch

    // Flips Overlay and gives the new value.
    Switch ToggleOverlay() {
        Overlay = Overlay == Switch::On ? Switch::Off : Switch::On;
        return Overlay;
    }
};

} // namespace Qel::Game::Tools
