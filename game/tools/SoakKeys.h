#pragma once
// The random key presses of a soak run, seeded so that a run repeats. Until the soak keys
// arrive with their own work, they press nothing.
namespace Qel::Engine {
class Input;
}

namespace Qel::Game::Tools {

class SoakKeys {
public:
    explicit SoakKeys(int seed) : Seed(seed) {}

    // Holds the game actions of run time t.
    void Hold(Engine::Input& input, float t) {
        (void)input;
        (void)t;
    }
    // Presses the menu keys of run time t.
    void PressMenu(Engine::Input& input, float t) {
        (void)input;
        (void)t;
    }

    int Seed;
};

} // namespace Qel::Game::Tools
