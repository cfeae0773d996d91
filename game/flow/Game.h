#pragma once
// The application object. The constructor builds the whole runtime in a fixed order (input,
// campaign state, user folder, log file, saved games, settings, window, renderer, audio, menu
// context, console, fonts, developer overlay); Run pumps events, drives the current screen once
// a frame and turns the events the screens return into the next screen; Dispose releases
// everything. It also carries the one-shot jobs of the command line and the choice of the user
// folder. Everything runs on the thread that calls Run, except the HD texture job.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/platform/Input.h"
#include "engine/render/GpuBackend.h"
#include "formats/QelData.h"
#include "game/flow/EngineHost.h"
#include "game/flow/Event.h"
#include "game/flow/GameOptions.h"
#include "game/flow/GameState.h"
#include "game/flow/IScreen.h"
#include "game/flow/LevelFlow.h"
#include "game/flow/SaveGames.h"
#include "game/flow/ScreenFactories.h"
#include "game/flow/Settings.h"
#include "game/flow/Typing.h"
#include "game/flow/UserFolders.h"
#include "game/tools/CommandRegistry.h"
#include "game/tools/DevConsole.h"
#include "game/tools/PerfLog.h"
#include "game/tools/ScreenInfo.h"
#include "game/tools/SoakKeys.h"
#include "game/tools/hd/HdJob.h"
#include "game/tools/hd/HdOptions.h"
#include "game/tools/hd/HdProgress.h"

namespace Qel::Engine {
class AudioDevice;
class Window;
namespace Render {
class Renderer;
}
} // namespace Qel::Engine
namespace Qel::Game::Menu {
class Fonts;
class Ui;
} // namespace Qel::Game::Menu
namespace Qel::Game::Play {
class Viewer;
}
namespace Qel::Game::Hud {
class TouchView;
}
namespace Qel::Game::Tools {
class DevUi;
class DevUiView;
class GameCommands;
} // namespace Qel::Game::Tools

namespace Qel::Game::Flow {

class Game {
public:
    // What the game is built on: the engine's host, the screens' builders, the clock, the
    // folders and the frame limiter. The program uses the defaults; tests replace them.
    struct Services {
        EngineHost* Host = nullptr; // the SDL host when none
        ScreenFactories Factories = ScreenFactories::Standard();
        const Engine::Clock* Clock = &Engine::Clock::System();
        UserFolders Folders = UserFolders::System();
        // Reads an environment variable (QEL_USER_DIR).
        std::function<std::optional<std::string>(std::string_view)> Environment;
        // Sleeps out the frame: elapsed ticks of 100 ns and the frames per second.
        std::function<void(std::int64_t, int)> Limiter;
        // A stand-in for the player at the keyboard: called once a frame right after the
        // window's events, with the input they went into (none in the program).
        std::function<void(Engine::Input&)> Player;
    };

    // The HD texture run of "--upscale-textures": data, user folder, options, progress and
    // cancellation; gives the summary line.
    using HdRun = HdTextures::HdJob::Generator;

    static constexpr const char* UserFolderVariable = "QEL_USER_DIR";
    static constexpr const char* LogFile = "qel.log";
    static constexpr const char* LastGame = "LASTGAME";
    static constexpr const char* Title = "QEL";
    static constexpr double SoakStep = 0.1;      // seconds a capture frame of a soak run advances
    static constexpr double DefaultStep = 1.0 / 60;

    Game(Formats::QelData data, GameOptions options);
    Game(Formats::QelData data, GameOptions options, Services services);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The main loop; returns when it ends. False when the run could not start (a "--load" that
    // finds no save) or ended on a screen the data could not build or play (Guard), so that
    // the program ends with an error code.
    bool Run();
    // Runs a step that builds or plays a screen. An error raised by bad or missing data (a
    // reader's, a missing file's or name's, a refused value's) ends neither the step's caller
    // nor the program: its one line goes to the error stream and the game goes back to the
    // main menu. A run started at a screen of its own (not the menu) ends instead, as it does
    // when the main menu cannot be built; Run then gives false. Other errors pass.
    void Guard(const std::function<void()>& step);
    // Switches to the screen the factory builds (none ends the loop): the old screen is disposed,
    // voices stopped and the resources made after the mark released before the factory runs.
    void Show(const std::function<std::unique_ptr<IScreen>()>& factory);
    // Turns an event into the next screen.
    void Handle(Event ev);
    // Closes the log file, disposes the screen, then the audio device, the renderer and the
    // window. Once.
    void Dispose();

    // Start-up: the test counts, then the saved game of "--load" or the first screen asked for.
    Event FirstEvent();
    void ApplyTestCounts();
    // Prints the display lines when the display state changed since the last frame.
    void WatchScreen();
    Tools::ScreenInfo ScreenNow() const;
    void OpenAskedConsole();
    void UpdateTyping();
    void SetTyping(Typing value);
    void TouchConsole();
    void LogTechInfo();
    // Switches on the named mods only, reporting names no mod has.
    void UseOnly(const std::vector<std::string>& names);

    // The campaign's steps behind Handle.
    void Play();
    void AfterLevel(GameOver gameOver);
    void ShowStream(std::int32_t health);
    void AfterStream();

    // The one-shot jobs; each returns the process exit code.
    static int DownloadTest(const std::string& url);
    static int DownloadTest(const std::string& url, const std::filesystem::path& temporaryFolder);
    static int UpscaleTextures(const Formats::QelData& data, const HdTextures::HdOptions& options);
    static int UpscaleTextures(const Formats::QelData& data, const HdTextures::HdOptions& options, const HdRun& run,
                               const std::filesystem::path& userFolder);
    static int ExportAssets(const Formats::QelData& data, const std::string& folder);

    // The user folder when QEL_USER_DIR is not set: the program's folder when writable (with the
    // older per-user folder's settings and saves migrated into it), else the per-user folder.
    static std::filesystem::path UserFolder(const UserFolders& folders = UserFolders::System());
    // Makes the folder and opens its log file; a failure is one line and the run goes on.
    static void WriteLog(const std::filesystem::path& folder);
    // The backend the renderer is made with: the "--gpu" name, else the settings'.
    static Engine::Render::GpuBackend Backend(const std::optional<std::string>& gpu, const Settings& settings);

    GameOptions Options;
    Formats::QelData Data;
    Services Host;
    Engine::Input Input;
    GameState State;
    std::filesystem::path UserPath;
    SaveGames Saves;
    Flow::Settings Settings;
    std::unique_ptr<Engine::Window> Window;
    std::unique_ptr<Engine::Render::Renderer> Renderer;
    std::unique_ptr<Engine::AudioDevice> Audio;
    std::unique_ptr<Menu::Ui> Ui;
    std::unique_ptr<Tools::GameCommands> Commands;
    Tools::CommandRegistry Registry;
    std::unique_ptr<Tools::DevConsole> Console;
    std::unique_ptr<Tools::DevUi> DevUi;
    std::unique_ptr<Menu::Fonts> Fonts;
    std::unique_ptr<Tools::DevUiView> DevView;
    std::unique_ptr<Hud::TouchView> Touch;
    std::optional<Tools::SoakKeys> Soak;
    std::optional<Tools::PerfLog> Perf;
    std::unique_ptr<IScreen> Screen;
    Play::Viewer* LastViewer = nullptr; // the last level play screen built, while it is the screen
    // What the last level play screen left when it was disposed.
    std::optional<ScreenFactories::LevelResult> LastLevel;
    std::optional<TestPresses> Presses; // the presses not yet made
    Typing TextInput = Typing::None;
    Tools::ConsoleState ConsoleTyping = Tools::ConsoleState::Closed;
    Typing ScreenTyping = Typing::None;
    bool SoakMenus = false;
    bool FirstScreen = true;
    bool ViewerShot = false;
    std::int64_t Mark = 0;
    Tools::ScreenInfo LastDisplay;
    std::int64_t Frames = 0; // frames run by the loop
    bool Failed = false;     // the run ended on a screen the data could not build or play

private:
    std::unique_ptr<EngineHost> ownHost_;
    bool typingSeen_ = false;
    bool disposed_ = false;

    EngineHost& EngineHostOf();
    // The options of a later screen: fresh, keeping only the command line's sound.
    Play::ViewerOptions LaterOptions() const;
    // The builder of a kind, or a note that there is none (one line, and no screen).
    template <class F, class... A> void ShowBuilt(const F& factory, const char* kind, A&&... args);
    void RunFrames();
};

} // namespace Qel::Game::Flow
