#pragma once
// The random key presses of a soak run, seeded so that a run repeats: every roll holds a move,
// a turn and some of run, fire and jump for 0.2 to 1.5 s and may tap one extra action; on menu
// screens one menu key is pressed at most every 0.3 s.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/core/RandomSource.h"
#include "engine/platform/InputKeys.h"

namespace Qel::Engine {
class Input;
}

namespace Qel::Game::Tools {

class SoakKeys {
public:
    // The program's seeded generator.
    explicit SoakKeys(std::int32_t seed);
    // Any source (tests hand in a scripted one).
    explicit SoakKeys(std::unique_ptr<Engine::RandomSource> random);

    // Holds the game actions of run time t (rolling anew when the roll is over).
    void Hold(Engine::Input& input, float t);
    // Presses one menu key when at least 0.3 s have passed since the last one.
    void PressMenu(Engine::Input& input, float t);
    // Draws the next set of held actions at run time t.
    void Roll(float t);

    static constexpr std::array<Engine::Key, 5> Moves{Engine::Key::Forward, Engine::Key::Forward,
                                                     Engine::Key::Back, Engine::Key::StrafeLeft,
                                                     Engine::Key::StrafeRight};
    static constexpr std::array<Engine::Key, 2> Turns{Engine::Key::TurnLeft, Engine::Key::TurnRight};
    static constexpr std::array<Engine::Key, 6> Taps{Engine::Key::UseItem, Engine::Key::ItemNext,
                                                    Engine::Key::ItemPrevious, Engine::Key::Sniper,
                                                    Engine::Key::ZoomIn, Engine::Key::ZoomOut};
    static constexpr std::array<Engine::Key, 15> All{
        Engine::Key::Forward,  Engine::Key::Back,     Engine::Key::StrafeLeft,   Engine::Key::StrafeRight,
        Engine::Key::TurnLeft, Engine::Key::TurnRight, Engine::Key::UseItem,     Engine::Key::ItemNext,
        Engine::Key::ItemPrevious, Engine::Key::Sniper, Engine::Key::ZoomIn,     Engine::Key::ZoomOut,
        Engine::Key::Turbo,    Engine::Key::Fire,     Engine::Key::Jump};
    static constexpr std::array<Engine::MenuKey, 8> MenuKeys{
        Engine::MenuKey::Up,     Engine::MenuKey::Down,   Engine::MenuKey::Down, Engine::MenuKey::Left,
        Engine::MenuKey::Right,  Engine::MenuKey::Accept, Engine::MenuKey::Accept, Engine::MenuKey::Back};

    std::unique_ptr<Engine::RandomSource> Random;
    Engine::EnumSet<Engine::Key> Held; // the actions of the current roll
    float RolledAt = -std::numeric_limits<float>::infinity();
    float NextRoll = -std::numeric_limits<float>::infinity();
    float NextMenu = 0;
    bool Tapping = false;
    Engine::Key TapKey = Engine::Key::Forward;
};

} // namespace Qel::Game::Tools
