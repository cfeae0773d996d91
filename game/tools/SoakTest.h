#pragma once
// The watch over a soak run, one per level: it keeps the player character alive, checks that
// he and the objects stay inside the world, prints each kind of problem once per arena, moves
// him through the level's arenas on a tour and reports at the end of the run.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "game/play/ViewerOptions.h"

namespace Qel::Game::Player {
class Vuzo;
}
namespace Qel::Game::Scripts {
class ScriptRuntime;
}
namespace Qel::Game::Level {
class LevelData;
}
namespace Qel::Game::Collision {
class ArenaSpace;
}

namespace Qel::Game::Tools {

class SoakTest {
public:
    using Stop = std::pair<std::string, Engine::Vector3>;

    SoakTest(const Level::LevelData& level, const Collision::ArenaSpace& collision, Play::SoakRoute route,
             float length);

    // The reachable arenas of the descriptor, in file order, with a place to stand in each;
    // a place an earlier arena already gave is left out.
    static std::vector<Stop> Stops(const Level::LevelData& level, const Collision::ArenaSpace& collision);

    // Moves the player character on to the tour's stop of run time t.
    void Travel(Scripts::ScriptRuntime& runtime, Collision::ArenaSpace& collision, float t);
    // One fixed step's checks of the player character and the objects. Once the level's end
    // set piece has started, his footing and falls are no longer checked.
    void Check(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Collision::ArenaSpace& collision, float t);
    // Prints the run's summary line.
    void Report(Scripts::ScriptRuntime& runtime, Player::Vuzo& vuzo, float t);

    // Whether he stands on floor, but only on floor of arenas other than the named one.
    static bool StandsAstray(const Collision::ArenaSpace& collision, const std::string& arena, Engine::Vector3 p);
    // Prints the problem unless it was printed for the arena before.
    void Problem(float t, const std::string& arena, const std::string& message, const std::string& detail);
    // Prints the note unless it was printed for the arena before.
    void Note(const std::string& arena, const std::string& message, const std::string& detail);
    // His place, state, vertical speed and where he last stood.
    std::string Where(const Player::Vuzo& vuzo) const;

    std::vector<Stop> TourStops;   // empty unless the route is a tour
    std::set<std::string> Problems; // keys of the problems printed
    std::set<std::string> Notes;    // keys of the notes printed
    std::set<std::string> Visited;  // the arenas the player character was in
    float Length = 0;               // the run's length, over which the tour spreads its stops
    std::int32_t StopIndex = -1;    // the stop last travelled to
    float OutsideTime = 0, AstrayTime = 0, DoorTime = 0, FallTime = 0;
    std::int32_t Heals = 0; // how often the level screen refilled his health
    Engine::Vector3 LastStand;
    Engine::Vector3 LastPosition;
};

} // namespace Qel::Game::Tools
