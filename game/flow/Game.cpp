/*
 * Runs the game from start-up to shutdown. The constructor builds the services, the user folder
 * and its log, the saves, the settings, the window, renderer and audio, the menu context, the
 * console and the developer views, in that order. Run turns the command line into a first event
 * and then loops over frames. Each frame feeds input to the current screen, takes the event it
 * returns (or one a console command queued) and passes it to Handle. Handle picks the next screen
 * through Show, which disposes the old screen and releases renderer resources back to Mark. Guard
 * wraps each step so that bad data falls back to the menu or ends the run.
 */
#include "game/flow/Game.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Errors.h"
#include "engine/core/Numbers.h"
#include "engine/core/Text.h"
#include "engine/diagnostics/Log.h"
#include "engine/platform/Environment.h"
#include "engine/platform/FrameLimiter.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "game/flow/LevelFlow.h"
#include "game/flow/LoadProgress.h"
#include "game/menu/Fonts.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/Ui.h"
#include "game/play/Viewer.h"
#include "game/play/hud/TouchView.h"
#include "game/scripts/ScriptRuntime.h"
#include "game/tools/BuildInfo.h"
#include "game/tools/ConsoleCommands.h"
#include "game/tools/DevUi.h"
#include "game/tools/DevUiView.h"
#include "game/tools/GameCommands.h"
#include "game/tools/LevelCommands.h"
#include "game/tools/PerfLog.h"
#include "game/tools/SoakKeys.h"
#include "game/tools/TechInfo.h"
#include "game/tools/hd/HdGenerator.h"
#include "game/tools/mods/ModImages.h"

namespace Qel::Game::Flow {

namespace {

// An injected Environment lookup, when set, takes the place of the process environment for every
// variable read here.
std::optional<std::string> ReadVariable(const Game::Services& services, std::string_view name) {
    return services.Environment ? services.Environment(name) : Engine::Platform::EnvironmentVariable(name);
}

// QEL_USER_DIR when set, else the folder Game::UserFolder picks; its log file is opened.
std::filesystem::path StartUserFolder(const Game::Services& services) {
    std::optional<std::string> asked = ReadVariable(services, Game::UserFolderVariable);
    std::filesystem::path folder = asked ? std::filesystem::path(*asked) : Game::UserFolder(services.Folders);
    // WriteLog prints its own failures and swallows them, so start-up goes on without a log file.
    Game::WriteLog(folder);
    return folder;
}

// The text of an error that bad or missing data raises; none for any other error.
std::optional<std::string> DataError(const std::exception_ptr& error) {
    // Rethrowing is how the stored exception's type is tested. Each listed type gives its message.
    // Any other type gives nullopt, and Guard then rethrows the original exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::out_of_range& e) { // a read past the end of the bytes
        return e.what();
    } catch (const std::invalid_argument& e) { // a value the data gave that a call refuses
        return e.what();
    } catch (const Engine::FormatError& e) {
        return e.what();
    } catch (const Engine::IoError& e) {
        return e.what();
    } catch (const Engine::KeyNotFoundError& e) {
        return e.what();
    } catch (const Engine::NoMatchError& e) {
        return e.what();
    } catch (const std::filesystem::filesystem_error& e) {
        return e.what();
    } catch (...) {
        return std::nullopt;
    }
}

// The limiter is given ticks of 100 ns (seconds times 1e7, as RunFrames computes them) and the
// target frame rate.
Game::Services WithDefaults(Game::Services services) {
    if (!services.Clock) services.Clock = &Engine::Clock::System();
    if (!services.Limiter) services.Limiter = [](std::int64_t ticks, int fps) { Engine::FrameLimiter::Wait(ticks, fps); };
    return services;
}

} // namespace

// An empty Services means the system clock, FrameLimiter::Wait and a host that EngineHostOf
// creates and owns.
Game::Game(Formats::QelData data, GameOptions options) : Game(std::move(data), std::move(options), Services{}) {}

// Construction, in order: input and campaign state (members), the user folder with its log
// file, the saved games, the settings, the window, renderer and audio device, the command-line
// overrides, the menu context, the console, fonts and developer views, the resource mark.
Game::Game(Formats::QelData data, GameOptions options, Services services)
    : Options(std::move(options)), Data(std::move(data)), Host(WithDefaults(std::move(services))),
      State(*Host.Clock), UserPath(StartUserFolder(Host)), Saves(SaveGames::In(UserPath)) {
    // While set, Handle uses the command-line page, phase and level options. Handle clears it
    // after the first event.
    FirstScreen = true;
    {
        // The last-game save from an earlier run is dropped at every start. The error_code
        // overload makes a missing file a no-op instead of an exception.
        std::error_code error;
        std::filesystem::remove(Saves.PathOf(LastGame), error);
    }
    Settings = Settings::Load(UserPath / Menu::Ui::SettingsFile);

    EngineHost& engine = EngineHostOf();
    if (Options.Display == Display::Hidden) {
        // A hidden window takes the default size, not the saved one, so its size does not depend
        // on the user's settings file.
        const Engine::Resolution size = Flow::Settings{}.window_size;
        Window = engine.MakeWindow(Title, size.Width, size.Height, Engine::Visibility::Hidden);
    } else {
        Window = engine.MakeWindow(Title, Settings.window_size.Width, Settings.window_size.Height,
                                   Engine::Visibility::Shown);
    }
    Renderer = engine.MakeRenderer(*Window, Backend(Options.Gpu, Settings));
    if (Options.HiddenSize) Renderer->HiddenSize = *Options.HiddenSize;
    Renderer->HiddenFrames = Options.HiddenFrames;
    // A muted sound mode gets a muted device from the start.
    Audio = engine.MakeAudio(Options.Level.Sound == Play::SoundMode::Muted);
    if (Options.RecordAudio) Audio->Record(*Options.RecordAudio);

    // The overrides go through the settings' own reading of each key, so that a later save
    // of the settings stores them as the file would hold them.
    if (Options.Graphics) Settings.Set("graphics", ToString(*Options.Graphics));
    // Gore is written as the words "True" or "False", matching how Settings.Set reads that key.
    if (Options.Gore) Settings.Set("gore", *Options.Gore ? "True" : "False");
    if (Options.Stereo) Settings.Set("stereo", Engine::FormatInt(static_cast<int>(*Options.Stereo)));
    if (Options.StereoSeparation) Settings.Set("stereo_separation", Engine::FormatFloat(*Options.StereoSeparation));
    if (Options.StereoConvergence)
        Settings.Set("stereo_convergence", Engine::FormatFloat(*Options.StereoConvergence));
    if (Options.Gamma) Settings.Set("gamma", Engine::FormatFloat(*Options.Gamma));
    // Quality goes straight to the renderer and not through Settings, so a later save of the
    // settings does not store it.
    if (Options.Quality) Renderer->SetQuality(*Options.Quality);
    // Apply runs after every override has been set, so the devices start with the overridden
    // values.
    Settings.Apply(*Audio, *Window, *Renderer, Input);

    // A move that fails (a damaged old folder, no permission) is said and the game goes on.
    int moved = 0;
    try {
        // Migrate returns how many images it moved; zero prints nothing.
        moved = HdTextures::HdGenerator::Migrate(UserPath);
    } catch (const std::exception& e) {
        std::cout << "HD textures: " << e.what() << "\n";
    }
    if (moved > 0) std::cout << "HD textures: " << moved << " images moved into mods/hd-textures\n";

    // The menu context needs the window, renderer, audio and applied settings, so it is made only
    // after all of them.
    Ui = std::make_unique<Menu::Ui>(Data, *Window, *Renderer, *Audio, Input, Settings, UserPath);
    Ui->Import = Options.Import;
    Ui->TouchLayoutAsked = Options.Page == MenuPage::TouchLayout;
    // The mod list lives in Ui, so the mod filter can only be applied here.
    if (Options.Mods) UseOnly(*Options.Mods);

    // The level target is looked up at each call, so commands reach whichever Viewer is current,
    // or get nullptr when no level is shown.
    Commands = std::make_unique<Tools::GameCommands>(*Ui, State, [this]() -> Tools::ILevelTarget* {
        return LastViewer ? LastViewer->Commands.get() : nullptr;
    });
    Tools::ConsoleCommands::Register(Registry, *Commands);
    Console = std::make_unique<Tools::DevConsole>(Registry, Ui->Dev.History, Ui->Dev.Log,
                                                  [](const std::string& line) { std::cout << line << "\n"; });
    DevUi = std::make_unique<Tools::DevUi>(*Console, [this] { Ui->Dev.ToggleOverlay(); });

    Fonts = std::make_unique<Menu::Fonts>(*Renderer, Ui->Texts, nullptr, Ui->CanvasMods().get());
    Hud::FontView& font = *Fonts->Small;
    DevView = std::make_unique<Tools::DevUiView>(*Renderer, font);
    DevView->Clock = Host.Clock;
    DevView->Console.TouchControls = Window->Touch() != nullptr;
    Touch = std::make_unique<Hud::TouchView>(*Renderer, font);
    // The hook draws the touch controls and the developer overlay over every screen's frame, just
    // before present. The status reads "loading" while no screen exists. Dispose clears the hook
    // before the renderer goes, because the hook captures this.
    Renderer->BeforePresent = [this](const Engine::Render::View&, Engine::Vector4,
                                     const std::optional<std::filesystem::path>&) {
        Touch->Draw(*Window);
        DevView->Draw(*DevUi, Ui->Dev, [this]() -> std::vector<std::string> {
            return Screen ? Screen->Status() : std::vector<std::string>{"loading"};
        });
    };
    // Show calls Release(Mark) before each new screen. The mark is taken here, after the fonts and
    // the developer and touch views are made.
    Mark = Renderer->Mark();
    LogTechInfo();

    if (Options.Level.Soak) Soak.emplace(*Options.Level.Soak);
    // The soak presses menu keys only when the run starts at a menu-like screen; a level or stream
    // start gets held keys alone.
    SoakMenus = Options.Start == Start::Menu || Options.Start == Start::Statistics ||
                Options.Start == Start::Briefing || Options.Start == Start::EndMovie;
    if (Options.Perf) {
        Perf.emplace(*Options.Perf, *Host.Clock);
        // A perf run paces frames with Wait, whatever the settings say.
        Renderer->FrameWait = Engine::Render::Renderer::Pacing::Wait;
    }
    Presses = Options.Presses;
}

Game::~Game() {
    Dispose();
}

// An injected host wins. Otherwise an SdlHost is created on first use and kept in ownHost_ for
// later calls.
EngineHost& Game::EngineHostOf() {
    if (Host.Host) return *Host.Host;
    if (!ownHost_) ownHost_ = std::make_unique<SdlHost>();
    return *ownHost_;
}

// ---- The loop ------------------------------------------------------------------------------

bool Game::Run() {
    const Event first = FirstEvent();
    // A failed load gives Quit before any screen exists, so Run returns false without entering the
    // frame loop.
    if (first == Event::Quit) return false;
    Guard([&] { Handle(first); });
    RunFrames();
    if (Perf)
        for (const std::string& line : Perf->Report())
            std::cout << line << "\n";
    // Run reports failure only when Guard set Failed. An exception that is not a data error leaves
    // Run by propagation instead.
    return !Failed;
}

void Game::Guard(const std::function<void()>& step) {
    // The first pass runs the step. After a data error, a second pass opens the main menu. A menu
    // that fails too, or any failure when the run did not start at the menu, sets Failed and
    // leaves Screen null, which ends RunFrames.
    for (bool menu = false;; menu = true) {
        std::optional<std::string> error;
        try {
            if (menu) Handle(Event::Menu);
            else step();
            return;
        } catch (...) {
            error = DataError(std::current_exception());
            if (!error) throw;
        }
        std::cerr << *error << "\n";
        Show(nullptr);
        // Clearing FirstScreen makes the fallback menu open on the main page, not on the page
        // asked for on the command line.
        FirstScreen = false;
        if (menu || Options.Start != Start::Menu) {
            Failed = true;
            return;
        }
    }
}

void Game::RunFrames() {
    // A screenshot or frame dump uses a fixed step, so the frames do not depend on how long each
    // one took to draw.
    const bool capture = Options.Screenshot.has_value() || Options.Level.Frames.has_value();
    const double step = Soak                     ? SoakStep
                        : Options.Level.FrameRate ? 1.0 / *Options.Level.FrameRate
                                                  : DefaultStep;
    if (Options.Level.Frames) {
        // A dump into a folder that does not exist yet makes it; when that fails, the frames'
        // own writes report the error.
        std::error_code error;
        // The error is ignored here. A folder that could not be made shows up as failed writes of
        // the frames.
        std::filesystem::create_directories(Options.Level.Frames->Folder, error);
    }
    Engine::Stopwatch watch(*Host.Clock);
    double t = 0;
    std::int32_t n = 0;
    Engine::Diagnostics::Profiler& profiler = Ui->Dev.Profiler;
    // The loop ends when the window closes or no screen is left, after Quit, a missing factory or
    // a failed Guard.
    while (Screen) {
        if (!Window->PumpEvents(Input)) break;
        if (Host.Player) Host.Player(Input);
        const double dt = capture ? step : watch.Seconds();
        // Restarting right after the read makes each dt span one full frame, limiter wait
        // included. It also lets watch.Seconds() at the limiter measure only this frame's work.
        watch.Restart();
        t += dt;
        ++Frames;
        if (Soak) {
            Soak->Hold(Input, static_cast<float>(t));
            if (SoakMenus) Soak->PressMenu(Input, static_cast<float>(t));
        }
        if (Presses) Presses->Apply(Input, t);
        OpenAskedConsole();
        TouchConsole();
        DevUi->Update(Input, static_cast<float>(dt));
        UpdateTyping();

        // The console option runs once. It runs at once when no level has been shown, or else once
        // the level has played for Delay seconds and its script runtime has a current arena.
        if (Options.Level.Console && !DevUi->ConsoleOptionRun) {
            const bool ready = !LastViewer || (LastViewer->PlayTime >= Options.Level.Delay && LastViewer->Runtime &&
                                               !LastViewer->Runtime->CurrentArena.empty());
            if (ready) {
                DevUi->ConsoleOptionRun = true;
                Console->Toggle();
                Console->Run(*Options.Level.Console);
            }
        }

        std::optional<std::filesystem::path> shot;
        // A viewer that takes its own screenshot (ViewerShot) is given no path here.
        if (capture && !ViewerShot && t >= Options.Wait && Options.Screenshot) shot = *Options.Screenshot;
        bool dumping = false;
        std::optional<std::filesystem::path> dumpPath;
        // A level start passes Options.Level, Frames included, to the viewer, so only other
        // screens are dumped here. n numbers the dumped frames from zero.
        if (Options.Start != Start::Level && t >= Options.Wait && Options.Level.Frames) {
            dumping = true;
            dumpPath = Options.Level.Frames->PathOf(n);
            ++n;
        }

        // The count is taken before the frame, so the check after it sees whether this frame's
        // Present wrote a shot.
        const std::int64_t written = Renderer->ScreenshotsWritten();
        Event ev = Event::None;
        // Console time scaling stretches dt for the screen only, not for audio. A screenshot path
        // takes precedence over the dump path.
        Guard([&] { ev = Screen->Frame(static_cast<float>(dt * Commands->TimeScale), shot ? shot : dumpPath); });
        // An event queued by a console command replaces the screen's own event for this frame.
        if (Commands->PendingEvent != Event::None) {
            ev = Commands->PendingEvent;
            Commands->PendingEvent = Event::None;
        }
        {
            auto measure = profiler.Measure(Engine::Diagnostics::Section::Audio);
            Audio->Update(static_cast<float>(dt));
        }
        profiler.EndFrame();
        WatchScreen();
        // The wait is in 100 ns ticks of this frame's work. For example, 5 ms of work gives 50000
        // ticks, and the limiter makes up the rest of the frame at frame_limit.
        if (!capture && Renderer->CurrentPresentMode() != Engine::Render::PresentVSync)
            Host.Limiter(static_cast<std::int64_t>(watch.Seconds() * 1e7), Settings.frame_limit);
        if (Perf) Perf->Frame(static_cast<float>(t), profiler, Renderer->Stats());
        // Only a screenshot that this frame's Present wrote ends the run; a screen that did not
        // present is given the path again next frame.
        if (shot && Renderer->ScreenshotsWritten() > written) {
            std::cout << "Saved " << shot->string() << "\n";
            break;
        }
        // n was already advanced, so n - 1 is the frame just dumped.
        if (dumping && Options.Level.Frames->IsLast(n - 1)) break;
        // Events are handled after the whole frame, so a screen is never replaced in the middle of
        // its own Frame.
        if (ev != Event::None) Guard([&] { Handle(ev); });
    }
}

Event Game::FirstEvent() {
    ApplyTestCounts();
    if (Options.Load) {
        std::optional<SaveGame> save = Saves.Read(*Options.Load);
        if (!save) {
            std::cerr << "No saved game " << *Options.Load << "\n";
            return Event::Quit;
        }
        State.Load(*save);
        std::cout << "Loaded game " << *Options.Load << ": level " << save->Level << "\n";
        // A save made before a level reopens the briefing, and any other kind starts play at once.
        return save->Kind == SaveKind::BeforeLevel ? Event::Briefing : Event::Play;
    }
    State.Level = Options.Level.Level;
    switch (Options.Start) {
    case Start::Level: return Event::Play;
    case Start::Statistics: return Event::Statistics;
    case Start::Briefing: return Event::Briefing;
    case Start::EndMovie: return Event::EndMovie;
    case Start::Stream: return Event::Stream;
    case Start::Fall: return Event::Fall;
    case Start::Menu: break;
    }
    // The splash is set only for a start at the menu; the other starts skip it.
    State.Splash = Options.Splash;
    return Event::Menu;
}

void Game::ApplyTestCounts() {
    // The first seven counts fill the stats in the order listed, missing ones become zero and
    // extras are ignored. For example, counts {10, 4} give Shots 10, ShotHits 4 and zero for the
    // rest.
    if (!Options.Counts.empty()) {
        std::array<std::int32_t, 7> counts{};
        std::copy_n(Options.Counts.begin(), std::min<std::size_t>(7, Options.Counts.size()), counts.begin());
        Scripts::GameStats& stats = State.Stats;
        stats.Shots = counts[0];
        stats.ShotHits = counts[1];
        stats.SniperShots = counts[2];
        stats.SniperHits = counts[3];
        stats.Kills = counts[4];
        stats.Enemies = counts[5];
        stats.HeadShots = counts[6];
    }
    // The town value goes to bit 29 and up. For example, 3 becomes 0x60000000.
    if (Options.Towns) State.Stats.TownFlags = static_cast<std::int32_t>(static_cast<std::uint32_t>(*Options.Towns) << 29);
}

// ---- Screens -------------------------------------------------------------------------------

void Game::Show(const std::function<std::unique_ptr<IScreen>()>& factory) {
    if (Screen) {
        // A level's result is kept in LastLevel before its screen is disposed, so AfterLevel can
        // still read its stats and health.
        if (LastViewer && Host.Factories.LevelOf)
            if (std::optional<ScreenFactories::LevelResult> result = Host.Factories.LevelOf(*Screen))
                LastLevel = std::move(result);
        LastViewer = nullptr;
        Screen->Dispose();
        Screen.reset();
    }
    // These per-screen flags reset at each switch, so nothing carries over into the next screen.
    Input.WheelZooms = false;
    ViewerShot = false;
    Audio->StopAll();
    // Everything the renderer made after Mark is freed here, before the factory builds the next
    // screen.
    Renderer->Release(Mark);
    if (factory) Screen = factory();
}

template <class F, class... A> void Game::ShowBuilt(const F& factory, const char* kind, A&&... args) {
    // A factory missing from the build leaves no screen, which ends the frame loop.
    if (!factory) {
        std::cerr << "No " << kind << " in this build\n";
        Show(nullptr);
        return;
    }
    // Show calls the lambda at once, so capturing the arguments by reference is enough.
    Show([&] { return factory(std::forward<A>(args)...); });
}

// Later screens keep only the sound mode; every other command-line level option applies to the
// first screen alone.
Play::ViewerOptions Game::LaterOptions() const {
    Play::ViewerOptions options;
    options.Sound = Options.Level.Sound;
    return options;
}

void Game::Handle(Event ev) {
    ScreenFactories& f = Host.Factories;
    switch (ev) {
    case Event::None: break;
    case Event::Quit: Show(nullptr); break;
    case Event::Menu:
        ShowBuilt(f.MainMenu, "main menu", *Ui, State, Saves, FirstScreen ? Options.Page : MenuPage::Main);
        break;
    case Event::Play: Play(); break;
    case Event::Briefing:
        ShowBuilt(f.StatsScreen, "briefing screen", *Ui, State, Saves, Menu::StatsPages::BriefingOnly,
                  std::optional<std::int32_t>());
        break;
    case Event::Statistics:
        ShowBuilt(f.StatsScreen, "statistics screen", *Ui, State, Saves, Menu::StatsPages::Sequence,
                  FirstScreen ? Options.Phase : std::optional<std::int32_t>());
        break;
    case Event::LevelEnded: AfterLevel(GameOver::No); break;
    case Event::GameOver: AfterLevel(GameOver::Yes); break;
    // A death at a level of at most 960 leaves a level-start save under LastGame; either way the
    // splash and menu follow.
    case Event::Died:
        // A failed write is the store's result alone: play goes on without the save.
        if (State.Level <= 960) (void)Saves.Write(LastGame, State.Save(SaveKind::LevelStart));
        State.Splash = true;
        Handle(Event::Menu);
        break;
    case Event::EndMovie:
        ShowBuilt(f.EndMovie, "end movie", *Ui);
        State.Splash = true;
        break;
    case Event::Fall: {
        const Play::ViewerOptions options = FirstScreen ? Options.Level : LaterOptions();
        ShowBuilt(f.FallScreen, "fall screen", *Ui, State, options);
        break;
    }
    // Without a health option, a stream started this way begins at 100.
    case Event::Stream: ShowStream(Options.Health.value_or(100)); break;
    case Event::StreamEnded: AfterStream(); break;
    }
    // This also runs after a nested Handle, so FirstScreen is false once any event has been
    // handled.
    FirstScreen = false;
}

void Game::Play() {
    // The old screen is released before loading, so two levels are never held at once.
    Show(nullptr);
    Menu::LoadingScreen loading(*Ui, State.Level);
    loading.Show(0);
    Play::ViewerOptions options;
    if (FirstScreen) {
        options = Options.Level;
        // Only a start at the level with a screenshot lets the viewer take it; RunFrames then
        // gives no path.
        ViewerShot = Options.Start == Start::Level && Options.Screenshot.has_value();
    } else {
        options = LaterOptions();
        ViewerShot = false;
    }
    options.Level = State.Level;
    // Returning here leaves Screen null, and the frame loop ends.
    if (!Host.Factories.Viewer) {
        std::cerr << "No level play screen in this build\n";
        return;
    }
    Engine::Stopwatch loadTime(*Host.Clock);
    Engine::Stopwatch progressWatch(*Host.Clock);
    LoadProgress progress([&loading](float f) { loading.Show(f); }, [&progressWatch] { return progressWatch.Seconds(); });
    std::unique_ptr<IScreen> viewer = Host.Factories.Viewer(*Ui, options, State, progress);
    // dynamic_cast gives null for a screen that is not a Viewer, so LastViewer is set only for
    // level play.
    LastViewer = dynamic_cast<Play::Viewer*>(viewer.get());
    // A fresh level screen that reports a result makes the kept LastLevel stale, so it is cleared.
    if (Host.Factories.LevelOf && viewer && Host.Factories.LevelOf(*viewer)) LastLevel.reset();
    if (Perf) Perf->LoadMs = loadTime.Milliseconds();
    Screen = std::move(viewer);
    // The command-line save is written only for the first level, and only a successful write is
    // announced.
    if (FirstScreen && Options.Save && Saves.Write(*Options.Save, State.Save(SaveKind::LevelStart)))
        std::cout << "Saved game " << *Options.Save << ": level " << State.Level << "\n";
}

void Game::AfterLevel(GameOver gameOver) {
    std::optional<ScreenFactories::LevelResult> result;
    if (Screen && Host.Factories.LevelOf) result = Host.Factories.LevelOf(*Screen);
    // When the screen gives no result, the one kept by Show is used. Health falls back to 100 when
    // neither exists.
    if (!result) result = LastLevel;
    if (result) State.Stats = result->Stats;
    if (LevelFlow::AfterLevel(State.Level, gameOver) == LevelFlow::After::Menu) Handle(Event::Menu);
    else ShowStream(result ? result->Health : 100);
}

void Game::ShowStream(std::int32_t health) {
    // A stream started from the command line always gets seed 1, so its flight can be repeated.
    // Later streams seed from the clock, cut to 32 bits.
    const std::uint32_t seed = FirstScreen && Options.Start == Start::Stream
                                   ? 1u
                                   : static_cast<std::uint32_t>(static_cast<std::uint64_t>(Host.Clock->TickCount()));
    ShowBuilt(Host.Factories.StreamScreen, "stream screen", *Ui, State.Level, health, WatcomRandom(seed));
}

void Game::AfterStream() {
    switch (LevelFlow::AfterLevel(State.Level, GameOver::No)) {
    case LevelFlow::After::Statistics: Handle(Event::Statistics); break;
    case LevelFlow::After::Menu: Handle(Event::Menu); break;
    case LevelFlow::After::LastLevel: {
        std::optional<std::int32_t> flight;
        // The entry into the last level takes the flight's health from the stream screen, or 100
        // when it gives none.
        if (Screen && Host.Factories.StreamHealthOf) flight = Host.Factories.StreamHealthOf(*Screen);
        State.EnterLastLevel(flight.value_or(100));
        ShowBuilt(Host.Factories.SavePromptScreen, "save prompt", *Ui, Saves, State.Save(SaveKind::LevelStart),
                  LevelFlow::SaveName(State.Level));
        break;
    }
    }
}

// ---- Console, typing and the display --------------------------------------------------------

void Game::OpenAskedConsole() {
    // The request is consumed once. Toggle runs only on a closed console, since on an open one it
    // would close it.
    if (!Ui->Dev.ConsoleAsked) return;
    Ui->Dev.ConsoleAsked = false;
    if (!Console->IsOpen()) Console->Toggle();
}

void Game::UpdateTyping() {
    const Tools::ConsoleState console = Console->State;
    const Typing screen = Screen ? Screen->Typing() : Typing::None;
    // Nothing changes while neither the console state nor the screen's typing mode has changed
    // since the last frame.
    if (console == ConsoleTyping && screen == ScreenTyping) return;
    ConsoleTyping = console;
    ScreenTyping = screen;
    // Text input is on while the console is open or the screen wants text.
    SetTyping(console == Tools::ConsoleState::Open || screen == Typing::Text ? Typing::Text : Typing::None);
}

void Game::SetTyping(Typing value) {
    // The window is told only on a change, not on every frame.
    if (value == TextInput) return;
    TextInput = value;
    Window->SetTyping(value == Typing::Text);
}

void Game::TouchConsole() {
    // This runs only on a touch window with the console open and a left click this frame.
    if (!Window->Touch() || !Console->IsOpen() || !Input.Clicks.contains(Engine::Pointer::Left)) return;
    // Window pixels become canvas units through the window height. max(1, ...) keeps a zero-height
    // window from dividing by zero.
    const float scale = Engine::Render::Renderer::CanvasHeight / static_cast<float>(std::max(1, Window->Size().Height));
    const Engine::Vector2 point{Input.PointerPosition.X * scale, Input.PointerPosition.Y * scale};
    // The console's bottom edge moves with Slide, from 0 when hidden to 180 when fully out.
    const float bottom = 180 * Console->Slide;
    const Engine::Render::CanvasRect close = DevView->Console.CloseArea(bottom, Renderer->CanvasSafeArea());
    switch (DevView->Console.Spot(point, bottom, close)) {
    case Tools::ConsoleSpot::Panel:
        TextInput = Typing::None;
        Window->SetTyping(false);
        break;
    case Tools::ConsoleSpot::Prompt:
        TextInput = Typing::Text;
        Window->StartTyping();
        break;
    case Tools::ConsoleSpot::Close:
    case Tools::ConsoleSpot::Below:
        Console->Press(Tools::EditKey::Close);
        // Withholding the input keeps the closing tap from also reaching the screen.
        Input.Withhold();
        break;
    }
}

Tools::ScreenInfo Game::ScreenNow() const {
    Tools::ScreenInfo info;
    info.Swapchain = Renderer->SwapchainFormat();
    info.Depth = Renderer->DepthFormat();
    info.Fullscreen = Window->Fullscreen();
    info.Visibility = Window->Visibility();
    info.Samples = Renderer->SceneSamples();
    info.PresentMode = Renderer->CurrentPresentMode();
    info.Desktop = Window->Desktop();
    info.WindowSize = Window->Size();
    info.Target = {Renderer->RenderWidth(), Renderer->RenderHeight()};
    return info;
}

void Game::WatchScreen() {
    Tools::ScreenInfo info = ScreenNow();
    // The display is printed only when some field differs from the last print, so a resize or mode
    // change logs once.
    if (info == LastDisplay) return;
    LastDisplay = info;
    std::cout << Tools::TechInfo::Display(info) << "\n"
              << Tools::TechInfo::Layout(Window->UnitsPerMm(), Window->SafeArea(), Renderer->RenderScale,
                                         Window->Size(), Renderer->Quality())
              << "\n";
    DevView->TechLines = Tools::TechInfo::Overlay(Renderer->Gpu(), info);
}

void Game::LogTechInfo() {
    Tools::BuildInfo build = Tools::BuildInfo::Current();
    build.Sdl = Window->SdlVersion();
    std::vector<std::string> mods;
    for (const Mods::ModInfo& mod : Ui->Mods.Enabled(Settings))
        mods.push_back(mod.Folder);
    std::cout << Tools::TechInfo::Build(build) << "\n"
              << Tools::TechInfo::Gpu(Renderer->Gpu()) << "\n"
              << Tools::TechInfo::Look(Settings.graphics, mods) << "\n";
}

// An unknown name is reported but still passed on to Only, together with the known ones.
void Game::UseOnly(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const bool found = std::any_of(Ui->Mods.Mods.begin(), Ui->Mods.Mods.end(), [&](const Mods::ModInfo& mod) {
            return Engine::EqualsIgnoreCase(mod.Folder, name);
        });
        if (!found) std::cerr << "No mod " << name << " in " << (UserPath / "mods").string() << "\n";
    }
    Ui->Mods.Only(Settings, names);
}

void Game::Dispose() {
    // disposed_ makes a second call, such as the destructor's after an explicit Dispose, a no-op.
    if (disposed_) return;
    disposed_ = true;
    Engine::Diagnostics::Log::Capture(Engine::Diagnostics::Log::Capacity).Close();
    // The screen goes first, before the audio, renderer and window it uses.
    if (Screen) {
        LastViewer = nullptr;
        Screen->Dispose();
        Screen.reset();
    }
    if (Audio) Audio->Dispose();
    if (Renderer) {
        // The present hook captures this and the views, so it is cleared before the renderer is
        // disposed.
        Renderer->BeforePresent = nullptr;
        Renderer->Dispose();
    }
    if (Window) Window->Dispose();
}

// ---- Start-up pieces -----------------------------------------------------------------------

Engine::Render::GpuBackend Game::Backend(const std::optional<std::string>& gpu, const Flow::Settings& settings) {
    // No --gpu means the settings' backend. An unparseable name warns and falls back to that
    // backend too.
    if (!gpu) return settings.gpu_backend;
    if (std::optional<Engine::Render::GpuBackend> backend = Engine::Render::GpuBackends::Parse(*gpu)) return *backend;
    std::cerr << "--gpu=" << *gpu << ": d3d12, vulkan, metal or auto; using the settings'\n";
    return settings.gpu_backend;
}

std::filesystem::path Game::UserFolder(const UserFolders& folders) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = folders.ProgramFolder;
    // Without a writability test, or with an unwritable program folder, the personal folder is
    // used and created. Errors in creating it are ignored.
    if (!folders.IsWritable || !folders.IsWritable(program)) {
        const fs::path personal = folders.Personal();
        fs::create_directories(personal, error);
        return personal;
    }
    const fs::path older = folders.Older();
    // The program folder is used as is when it already has settings or the older folder has none.
    // Only a fresh program folder next to an older one with settings triggers the migration.
    if (fs::exists(program / Menu::Ui::SettingsFile, error) || !fs::exists(older / Menu::Ui::SettingsFile, error))
        return program;
    // Migrate the older folder's settings and saves; files already here are kept.
    fs::copy_file(older / Menu::Ui::SettingsFile, program / Menu::Ui::SettingsFile, fs::copy_options::skip_existing,
                  error);
    const fs::path oldSaves = older / "saves";
    if (fs::is_directory(oldSaves, error)) {
        const fs::path saves = program / "saves";
        fs::create_directories(saves, error);
        // The loop stops on an error while listing the folder. An error copying one file is kept
        // in copyError and does not stop the others.
        for (fs::directory_iterator it(oldSaves, error), end; !error && it != end; it.increment(error)) {
            std::error_code copyError;
            if (it->is_regular_file(copyError))
                fs::copy_file(it->path(), saves / it->path().filename(), fs::copy_options::skip_existing, copyError);
        }
    }
    return program;
}

// Only I/O and filesystem errors are caught and printed; any other exception leaves the
// constructor.
void Game::WriteLog(const std::filesystem::path& folder) {
    try {
        std::filesystem::create_directories(folder);
        Engine::Diagnostics::Log::Capture(Engine::Diagnostics::Log::Capacity).WriteTo(folder / LogFile);
    } catch (const Engine::IoError& e) {
        std::cerr << "No log file in " << folder.string() << ": " << e.what() << "\n";
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << "No log file in " << folder.string() << ": " << e.what() << "\n";
    }
}

} // namespace Qel::Game::Flow
