/*
 * Gives each Event its enumerator's name as text.
 */
#include "game/flow/Event.h"

namespace Qel::Game::Flow {

std::string_view ToString(Event event) {
    switch (event) {
    case Event::None: return "None";
    case Event::Quit: return "Quit";
    case Event::Menu: return "Menu";
    case Event::Play: return "Play";
    case Event::Briefing: return "Briefing";
    case Event::Statistics: return "Statistics";
    case Event::LevelEnded: return "LevelEnded";
    case Event::GameOver: return "GameOver";
    case Event::Died: return "Died";
    case Event::EndMovie: return "EndMovie";
    case Event::Fall: return "Fall";
    case Event::Stream: return "Stream";
    case Event::StreamEnded: return "StreamEnded";
    }
    // Any value that is not an enumerator, such as an integer cast to Event, gives an empty view.
    return {};
}

} // namespace Qel::Game::Flow
