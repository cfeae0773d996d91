#pragma once
// The developer console and the overlay toggle as the game loop drives them: each frame the
// developer UI sees the input first. F3 switches the overlay; Grave opens and closes the
// console; the frame that toggles it, and every frame that begins with it open, withhold the
// input from the screen.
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

    // Open when the screen must not see this frame's input (which is then withheld).
    ConsoleState Update(Engine::Input& input, float seconds);

    DevConsole& Console;
    std::function<void()> ToggleOverlay;
    bool ConsoleOptionRun = false; // the command line's console line has been run
};

} // namespace Qel::Game::Tools
