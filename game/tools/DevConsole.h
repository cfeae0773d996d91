#pragma once
// The developer console: open or closed, the line typed at its prompt, run through the command
// registry with the replies printed through the print action (so that they reach the log ring
// the panel shows), the history of lines run, the panel's slide and the scroll of its log.
// Game-loop thread only.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/diagnostics/LogRing.h"
#include "engine/platform/InputKeys.h"
#include "game/tools/CommandHistory.h"
#include "game/tools/CommandRegistry.h"

namespace Qel::Engine {
class Input;
}

namespace Qel::Game::Tools {

enum class ConsoleState { Closed = 0, Open = 1 };
enum class EditKey { Submit = 0, Erase = 1, Complete = 2, Previous = 3, Next = 4, ScrollUp = 5, ScrollDown = 6, Close = 7 };

class DevConsole {
public:
    using PrintLine = std::function<void(const std::string&)>;

    // The keys read while open, in the order they are pressed within a frame. Backspace comes
    // as U+0008 in the typed text.
    static constexpr std::array<std::pair<Engine::RawKey, EditKey>, 7> Keys{{
        {Engine::RawKey::Enter, EditKey::Submit},
        {Engine::RawKey::Tab, EditKey::Complete},
        {Engine::RawKey::Up, EditKey::Previous},
        {Engine::RawKey::Down, EditKey::Next},
        {Engine::RawKey::PageUp, EditKey::ScrollUp},
        {Engine::RawKey::PageDown, EditKey::ScrollDown},
        {Engine::RawKey::Escape, EditKey::Close},
    }};
    static constexpr float SlideSpeed = 5; // panel heights per second
    static constexpr int ScrollStep = 5;   // lines per PageUp or PageDown

    // Keeps the registry, history and ring, and adds the console's own commands "help" and
    // "clear" to the registry (after the command set, so they come last).
    DevConsole(CommandRegistry& registry, CommandHistory& history, Engine::Diagnostics::LogRing& log, PrintLine print);
    DevConsole(const DevConsole&) = delete;
    DevConsole& operator=(const DevConsole&) = delete;

    void Toggle() { State = State == ConsoleState::Open ? ConsoleState::Closed : ConsoleState::Open; }
    bool IsOpen() const { return State == ConsoleState::Open; }

    // One frame: Grave toggles (and nothing is typed); an open console takes the typed text,
    // its keys and a menu Back (closing); the panel slides toward its state. Gives the state
    // at the start of the call.
    ConsoleState Update(const Engine::Input& input, float seconds);
    // Appends the text's characters to the line: U+0008 erases, other control characters are
    // left out, characters beyond Latin-1 become '?'.
    void Type(std::string_view text);
    void Press(EditKey key);
    // Runs the trimmed line, if any is left; the line and the scroll go back to empty and 0.
    void Submit();
    // Echoes the line, adds it to the history and prints every reply line.
    void Run(const std::string& line);
    // Completes the command word of the line; several candidates are printed on one line.
    void Complete();
    // Every command's usage in the order added, with a note of its aliases.
    std::string Help() const;
    // Empties the log ring (the echo of "clear" included) and the scroll; replies nothing.
    std::string Clear();

    CommandRegistry& Registry;
    CommandHistory& History;
    Engine::Diagnostics::LogRing& Log;
    PrintLine Print;
    std::string Line;
    ConsoleState State = ConsoleState::Closed;
    float Slide = 0; // how far the panel is slid in, 0 to 1
    int Scroll = 0;  // newest log lines hidden by scrolling back

private:
    void Erase();
};

} // namespace Qel::Game::Tools
