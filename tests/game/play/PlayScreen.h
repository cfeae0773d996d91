#pragma once
// A headless level play screen on the synthetic game's play layout: the engine objects on
// NullGpu and the muted audio device, a menu context over them, the campaign state and the
// load progress the screen reports to, a clock moved by hand, and a capture of what the screen
// prints.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/platform/Input.h"
#include "formats/QelData.h"
#include "game/flow/Event.h"
#include "game/flow/GameState.h"
#include "game/flow/LoadProgress.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "game/play/Viewer.h"
#include "game/play/ViewerOptions.h"
#include "tests/fixtures/InputDriver.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/NullRenderer.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/CaptureOutput.h"
#include "tests/fixtures/TempDir.h"

namespace Qel::Tests {

struct PlayScreen {
    SyntheticGame Game{SyntheticGameSize::Play()};
    NullRenderer Engine;
    Qel::Engine::Input Input;
    InputDriver Keys{Input};
    Qel::Game::Flow::Settings Settings;
    TempDir User;
    Qel::Game::Menu::Ui Ui{DataOf(Game), Engine.Window, *Engine.Renderer, Engine.Audio, Input, Settings, User.Path()};
    ManualClock Clock;
    Qel::Game::Flow::GameState State{Clock};
    Qel::Game::Flow::LoadProgress Progress;

    static Formats::QelData DataOf(const SyntheticGame& game) {
        Formats::QelData data;
        data.Root = game.Root().string();
        return data;
    }
    // The play layout's level.
    static Qel::Game::Play::ViewerOptions Options() {
        Qel::Game::Play::ViewerOptions options;
        options.Level = 7;
        return options;
    }
    // The screen, its load lines swallowed.
    std::unique_ptr<Qel::Game::Play::Viewer> Make(const Qel::Game::Play::ViewerOptions& options = Options()) {
        CaptureOutput quiet;
        return std::make_unique<Qel::Game::Play::Viewer>(Ui, options, State, Progress);
    }
    // One frame with no input.
    Qel::Game::Flow::Event Frame(Qel::Game::Play::Viewer& viewer, float dt,
                                 const std::optional<std::filesystem::path>& shot = std::nullopt) {
        Keys.BeginFrame();
        return viewer.Frame(dt, shot);
    }
};

} // namespace Qel::Tests
