#pragma once
// The commands the developer console knows, by name. The console command framework fills it
// in; until then the registry holds nothing.
namespace Qel::Game::Tools {

class CommandRegistry {
public:
    CommandRegistry() = default;
    CommandRegistry(const CommandRegistry&) = delete;
    CommandRegistry& operator=(const CommandRegistry&) = delete;
};

} // namespace Qel::Game::Tools
