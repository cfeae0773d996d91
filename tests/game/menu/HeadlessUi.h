#pragma once
// A menu context on the headless engine objects (a headless window, the renderer on NullGpu, the
// muted audio device, input) over the small synthetic data folder, with scripted frames of key
// presses and typed text.
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "engine/platform/Input.h"
#include "formats/QelData.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace Qel::Tests {

// SDL scancodes of the keys the scripts press.
namespace Scancode {
inline constexpr int Enter = 40;
inline constexpr int Escape = 41;
inline constexpr int Backspace = 42;
inline constexpr int Home = 74;
inline constexpr int Delete = 76;
inline constexpr int Right = 79;
inline constexpr int Left = 80;
inline constexpr int Down = 81;
inline constexpr int Up = 82;
} // namespace Scancode

struct HeadlessUi {
    SyntheticGame Game;
    TempDir User;
    NullRenderer Engine; // with the muted audio device
    Qel::Engine::Input Input;
    Game::Flow::Settings Settings;
    Game::Menu::Ui Ui{Formats::QelData{Game.Root().string()}, Engine.Window, *Engine.Renderer, Engine.Audio, Input,
                      Settings, User.Path()};

    // Starts a frame in which the keys are pressed and released and the text is typed.
    void Press(std::initializer_list<int> scancodes, std::string_view typed = {}) {
        Input.BeginFrame();
        for (int scancode : scancodes) {
            Input.SetKey(scancode, true, false);
            Input.SetKey(scancode, false, false);
        }
        Input.Typed += typed;
    }
};

} // namespace Qel::Tests
