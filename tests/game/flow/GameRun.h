#pragma once
// A game on the test host over the small synthetic data folder, with fake screens in the
// factory table: every screen built is recorded with what it was built with, and each frame
// of a screen runs the test's action for its kind (Quit when the test gave none). The clock
// is manual, the user folder temporary, the frame limiter recorded.
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/diagnostics/Log.h"
#include "game/flow/Game.h"
#include "game/menu/Ui.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHost.h"

namespace Qel::Tests {

// Everything written to std::cout and std::cerr while it lives.
class CaptureStreams {
public:
    CaptureStreams() : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
    ~CaptureStreams() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    CaptureStreams(const CaptureStreams&) = delete;
    CaptureStreams& operator=(const CaptureStreams&) = delete;
    std::string Out() const { return outText_.str(); }
    std::string Err() const { return errText_.str(); }

private:
    std::ostringstream outText_, errText_;
    std::streambuf* out_;
    std::streambuf* err_;
};

struct GameRun;

class FakeScreen final : public Game::Flow::IScreen {
public:
    FakeScreen(GameRun& run, std::string kind, Game::Menu::Ui& ui) : Run(run), Kind(std::move(kind)), Ui(ui) {}
    Game::Flow::Event Frame(float seconds, const std::optional<std::filesystem::path>& shot) override;
    std::vector<std::string> Status() const override { return {Kind}; }
    Game::Flow::Typing Typing() const override { return Types; }
    void Dispose() override;

    GameRun& Run;
    std::string Kind;
    Game::Menu::Ui& Ui;
    int Frames = 0; // frames run so far
    Game::Flow::Typing Types = Game::Flow::Typing::None;
};

struct GameRun {
    // One screen built: its kind, the campaign level then, what it was built with, and whether
    // it was built for the first event.
    struct Built {
        std::string Kind;
        std::int32_t Level = 0;
        std::string Detail;
        bool First = false;
    };
    struct FrameSeen {
        std::string Kind;
        float Seconds = 0;
        std::optional<std::filesystem::path> Shot;
    };

    SyntheticGame Data;
    TempDir User;
    TempDir Work;
    ManualClock Clock;
    std::unique_ptr<TestHost> Host = std::make_unique<TestHost>();
    Game::Flow::GameOptions Options;
    std::map<std::string, std::function<Game::Flow::Event(FakeScreen&)>> Act;
    // Whether a screen presents its frame (with the shot path); all do unless this says no.
    std::function<bool(FakeScreen&)> Presents;
    std::vector<Built> Builds;
    std::vector<FrameSeen> Frames;
    std::vector<std::string> Disposed;
    std::vector<std::pair<std::int64_t, int>> Limits;
    std::vector<Game::Play::ViewerOptions> PlayOptions; // the options of every level play screen
    std::vector<Game::Play::ViewerOptions> FallOptions;
    std::vector<std::uint32_t> StreamSeeds;
    std::vector<Game::Flow::SaveGame> PromptSaves;
    std::int32_t StreamHealth = 42;   // the flight's health every fake stream reports
    std::int32_t LevelHealth = 60;    // the player's health every fake level reports
    std::optional<std::string> UserVariable; // QEL_USER_DIR; the temporary folder by default
    Game::Flow::UserFolders Folders;
    std::unique_ptr<Game::Flow::Game> Game;

    explicit GameRun(SyntheticGameSize size = SyntheticGameSize::Small());
    // The factory table of fakes.
    Game::Flow::ScreenFactories Factories();
    Game::Flow::Game::Services Services();
    Game::Flow::Game& Make();
    // Makes the game and runs it.
    bool Run();
    std::vector<std::string> Kinds() const;
    // Runs the game as the program does for the command line (over this run's data, with the
    // standard screens, no environment and no beta demo). False, with the error stream's
    // text in the failure, when the command line launches no game or the run fails.
    bool RunCommandLine(const std::vector<std::string>& args);
};

} // namespace Qel::Tests
