// The soak run's steps: they act once the level play screen, the player character and the
// script runtime give them something to act on.
#include "game/tools/SoakTest.h"

namespace Qel::Game::Tools {

SoakTest::SoakTest(const Level::LevelData&, const Collision::ArenaSpace&, Play::SoakRoute route, float length)
    : Route(route), Length(length) {}

void SoakTest::Travel(Scripts::ScriptRuntime&, Collision::ArenaSpace&, float) {}

void SoakTest::Check(Player::Vuzo&, Scripts::ScriptRuntime&, Collision::ArenaSpace&, float) {}

void SoakTest::Report(Scripts::ScriptRuntime&, Player::Vuzo&, float) {}

} // namespace Qel::Game::Tools
