#pragma once
// The console's command set. The command set arrives with its own work; until then Register
// adds nothing.
namespace Qel::Game::Tools {

class CommandRegistry;
class GameCommands;

class ConsoleCommands {
public:
    static void Register(CommandRegistry& registry, GameCommands& commands) {
        (void)registry;
        (void)commands;
    }
};

} // namespace Qel::Game::Tools
