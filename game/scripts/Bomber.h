#pragma once
// The bomber ride: the plane the player character flies, seen from its bomb sight.
namespace Qel::Game::Scripts {

class Bomber {
public:
    // The height of the view above the plane; the ridden object is hidden once it is 0.
    float ViewHeight = 0;
};

} // namespace Qel::Game::Scripts
