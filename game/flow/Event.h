#pragma once
// What a screen's frame asks of the game next.
#include <string_view>

namespace Qel::Game::Flow {

enum class Event {
    None = 0,        // stay on this screen
    Quit = 1,        // end the program
    Menu = 2,        // the main menu
    Play = 3,        // play the campaign's level
    Briefing = 4,    // the briefing of the campaign's level alone
    Statistics = 5,  // the statistics sequence
    LevelEnded = 6,  // the level ended normally
    GameOver = 7,    // the level ended with game over
    Died = 8,        // the player character died
    EndMovie = 9,    // the campaign is finished
    Fall = 10,       // the fall into the campaign's level
    Stream = 11,     // the stream after the campaign's level
    StreamEnded = 12 // the stream ended with the player character alive
};

std::string_view ToString(Event event);

} // namespace Qel::Game::Flow
