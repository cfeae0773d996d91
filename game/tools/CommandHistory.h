#pragma once
// The developer console's history of the lines run, oldest first; it lives for the whole run
// in the developer session. Nothing is kept yet: the console adds and walks its lines.
namespace Qel::Game::Tools {

class CommandHistory {};

} // namespace Qel::Game::Tools
