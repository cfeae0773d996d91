#pragma once
// The watch over a soak run, one per level: it keeps the player character alive, checks that
// he and the objects stay inside the world and reports at the end of the run.
#include <cstdint>
#include <set>
#include <string>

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
    SoakTest(const Level::LevelData& level, const Collision::ArenaSpace& collision, Play::SoakRoute route,
             float length);

    void Travel(Scripts::ScriptRuntime& runtime, Collision::ArenaSpace& collision, float t);
    void Check(Player::Vuzo& vuzo, Scripts::ScriptRuntime& runtime, Collision::ArenaSpace& collision, float t);
    void Report(Scripts::ScriptRuntime& runtime, Player::Vuzo& vuzo, float t);

    std::set<std::string> Visited; // the arenas the player character was in
    std::int32_t Heals = 0;        // how often the level screen refilled his health
    Play::SoakRoute Route = Play::SoakRoute::Stay;
    float Length = 0;
};

} // namespace Qel::Game::Tools
