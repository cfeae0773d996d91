#pragma once
// The developer console and the overlay toggle as the game loop drives them: each frame the
// developer UI sees the input first, and an open console withholds it from the screen. Until
// the console's keys arrive, Update leaves the console as it is.
#include <functional>
#include <utility>

#include "game/tools/DevConsole.h"

namespace Qel::Engine {
class Input;
}

namespace Qel::Game::Tools {

class DevUi {
public:
    DevUi(DevConsole& console, std::function<void()> toggleOverlay)
        : Console(console), ToggleOverlay(std::move(toggleOverlay)) {}

    // Open when the screen must not see this frame's input.
    ConsoleState Update(Engine::Input& input, float seconds) {
        (void)input;
        (void)seconds;
        return Console.State;
    }

    DevConsole& Console;
    std::function<void()> ToggleOverlay;
    bool ConsoleOptionRun = false; // the command line's console line has been run
};

} // namespace Qel::Game::Tools
