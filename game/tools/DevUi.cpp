/*
 * Runs the overlay key and the console before the screen sees the frame's input, and withholds
 * that input when the console takes it.
 */
#include "game/tools/DevUi.h"

#include "engine/platform/Input.h"

namespace Qel::Game::Tools {

ConsoleState DevUi::Update(Engine::Input& input, float seconds) {
    if (input.RawPressed.contains(Engine::RawKey::F3) && ToggleOverlay) ToggleOverlay();
    // Grave is read before the console toggles, because an opening frame starts closed and is
    // covered only by this flag.
    const bool grave = input.RawPressed.contains(Engine::RawKey::Grave);
    const ConsoleState was = Console.Update(input, seconds);
    if (grave || was == ConsoleState::Open) {
        input.Withhold();
        return ConsoleState::Open;
    }
    return ConsoleState::Closed;
}

} // namespace Qel::Game::Tools
