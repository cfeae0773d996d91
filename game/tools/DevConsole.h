#pragma once
// The developer console: open or closed, the lines typed into it and run through the command
// registry, replies printed through the print action. The console itself arrives with its own
// work; until then it opens and closes, and runs nothing.
#include <functional>
#include <string>
#include <utility>

#include "engine/diagnostics/LogRing.h"
#include "game/tools/CommandHistory.h"
#include "game/tools/CommandRegistry.h"

namespace Qel::Game::Tools {

enum class ConsoleState { Closed = 0, Open = 1 };
// The console's editing keys that touch input presses.
enum class EditKey { Close = 0 };

class DevConsole {
public:
    using Print = std::function<void(const std::string&)>;

    DevConsole(CommandRegistry& registry, CommandHistory& history, Engine::Diagnostics::LogRing& log, Print print)
        : registry_(&registry), history_(&history), log_(&log), print_(std::move(print)) {}

    void Toggle() { State = State == ConsoleState::Open ? ConsoleState::Closed : ConsoleState::Open; }
    // Runs one line as if typed.
    void Run(const std::string& line) { LastRun = line; }
    void Press(EditKey key) {
        if (key == EditKey::Close) State = ConsoleState::Closed;
    }
    bool IsOpen() const { return State == ConsoleState::Open; }

    ConsoleState State = ConsoleState::Closed;
    float Slide = 0;     // the panel's open fraction, 0 to 1
    std::string LastRun; // the last line run

    const Print& Printer() const { return print_; }

private:
    CommandRegistry* registry_;
    CommandHistory* history_;
    Engine::Diagnostics::LogRing* log_;
    Print print_;
};

} // namespace Qel::Game::Tools
