/*
 * Builds the test game around fakes. Factories gives a screen table in which each builder records
 * a Built entry and returns a FakeScreen. Services wires in the host, the manual clock, the user
 * folders, an environment that answers only the user folder variable, and a frame limiter that
 * records its calls. Make constructs the game from these and Run runs it; RunCommandLine instead
 * takes the options from the program's own command-line decision and uses the standard screens.
 * Each FakeScreen frame appends to Frames, presents unless Presents declines, and asks the test's
 * Act entry for its kind which event to return.
 */
#include "tests/game/flow/GameRun.h"

#include <gtest/gtest.h>

#include "engine/core/Format.h"
#include "game/flow/GameState.h"
#include "game/flow/Program.h"
#include "game/flow/ScreenFactories.h"

namespace Qel::Tests {

using Game::Flow::Event;

// The action is called before Frames is incremented, so it sees 0 on a screen's first frame. A
// kind with no action returns Quit on that first frame.
Event FakeScreen::Frame(float seconds, const std::optional<std::filesystem::path>& shot) {
    Run.Frames.push_back({Kind, seconds, shot});
    if (!Run.Presents || Run.Presents(*this)) Ui.Present(shot);
    auto act = Run.Act.find(Kind);
    const Event ev = act != Run.Act.end() ? act->second(*this) : Event::Quit;
    ++Frames;
    return ev;
}

// Records only the kind, in dispose order, so tests can check which screens were torn down.
void FakeScreen::Dispose() {
    Run.Disposed.push_back(Kind);
}

// Starts the log capture, then puts all three user folders under the temporary User folder.
// IsWritable answers true for any folder, and the user folder variable points at User/user, where
// the start-up tests look for saves, the log and the settings.
GameRun::GameRun(SyntheticGameSize size) : Data(size) {
    // The log capture wraps the real streams once, before any test replaces them.
    Engine::Diagnostics::Log::Capture(Engine::Diagnostics::Log::Capacity);
    Folders.ProgramFolder = User.Path() / "program";
    Folders.Roaming = User.Path() / "roaming";
    Folders.Local = User.Path() / "local";
    Folders.IsWritable = [](const std::filesystem::path&) { return true; };
    UserVariable = (User.Path() / "user").string();
}

Game::Flow::ScreenFactories GameRun::Factories() {
    using namespace Game;
    Flow::ScreenFactories f;
    // Shared by every builder: it records the kind, the game's campaign level and first-screen
    // flag at build time, and the detail text, then makes a fake over the given Ui. The level and
    // flag are read through the Game member.
    auto make = [this](Menu::Ui& ui, std::string kind, std::string detail) {
        Builds.push_back({kind, Game->State.Level, std::move(detail), Game->FirstScreen});
        return std::make_unique<FakeScreen>(*this, std::move(kind), ui);
    };
    f.MainMenu = [this, make](Menu::Ui& ui, Flow::GameState&, Flow::SaveGames&, Flow::MenuPage page) {
        return make(ui, "menu", std::string(Flow::ToString(page)));
    };
    f.StatsScreen = [this, make](Menu::Ui& ui, Flow::GameState&, Flow::SaveGames&, Menu::StatsPages pages,
                        std::optional<std::int32_t> phase) {
        // Briefing-only pages give a "briefing" screen and all other pages "statistics"; a given
        // phase becomes the detail as decimal text.
        return make(ui, pages == Menu::StatsPages::BriefingOnly ? "briefing" : "statistics",
                    phase ? std::to_string(*phase) : std::string());
    };
    f.FallScreen = [this, make](Menu::Ui& ui, Flow::GameState&, const Play::ViewerOptions& options) {
        FallOptions.push_back(options);
        return make(ui, "fall", "");
    };
    f.StreamScreen = [this, make](Menu::Ui& ui, std::int32_t level, std::int32_t health, Flow::WatcomRandom random) {
        StreamSeeds.push_back(random.Seed);
        // The detail is the level and the health joined by a space, e.g. level 3 with health 42
        // gives "3 42".
        return make(ui, "stream", Engine::Cat(level, " ", health));
    };
    f.EndMovie = [this, make](Menu::Ui& ui) { return make(ui, "end movie", ""); };
    f.SavePromptScreen = [this, make](Menu::Ui& ui, Flow::SaveGames&, Flow::SaveGame save, const std::string& name) {
        PromptSaves.push_back(save);
        return make(ui, "save prompt", name);
    };
    f.Viewer = [this, make](Menu::Ui& ui, const Play::ViewerOptions& options, Flow::GameState& state, Flow::LoadProgress&) {
        PlayOptions.push_back(options);
        // A play screen's detail is the carried state's text, or empty when nothing is carried.
        return make(ui, "play", state.Carry ? state.Carry->ToString() : std::string());
    };
    // Answers only for fake play screens. The result's kills are the campaign level at the time of
    // the question, e.g. 7 for a fresh state, and its health is LevelHealth, 60 unless a test
    // changes it.
    f.LevelOf = [this](const Flow::IScreen& screen) -> std::optional<Flow::ScreenFactories::LevelResult> {
        const auto* fake = dynamic_cast<const FakeScreen*>(&screen);
        if (!fake || fake->Kind != "play") return std::nullopt;
        Flow::ScreenFactories::LevelResult result;
        result.Stats.Kills = Game->State.Level;
        result.Health = LevelHealth;
        return result;
    };
    // Only fake stream screens report a health, StreamHealth (42 by default); every other screen
    // gives none.
    f.StreamHealthOf = [this](const Flow::IScreen& screen) -> std::optional<std::int32_t> {
        const auto* fake = dynamic_cast<const FakeScreen*>(&screen);
        if (!fake || fake->Kind != "stream") return std::nullopt;
        return StreamHealth;
    };
    return f;
}

// The host and the clock go in as pointers into this GameRun. Game is declared last, so it is
// destroyed before them.
Game::Flow::Game::Services GameRun::Services() {
    Game::Flow::Game::Services services;
    services.Host = Host.get();
    services.Factories = Factories();
    services.Clock = &Clock;
    services.Folders = Folders;
    // Only the user folder variable has a value, and once a test resets UserVariable it reads as
    // unset like every other name.
    services.Environment = [this](std::string_view name) -> std::optional<std::string> {
        if (name == Game::Flow::Game::UserFolderVariable) return UserVariable;
        return std::nullopt;
    };
    services.Limiter = [this](std::int64_t ticks, int fps) { Limits.emplace_back(ticks, fps); };
    return services;
}

// Replaces any game this run made earlier.
Game::Flow::Game& GameRun::Make() {
    Game = std::make_unique<Game::Flow::Game>(Formats::QelData{Data.Root().string()}, Options, Services());
    return *Game;
}

bool GameRun::Run() {
    return Make().Run();
}

std::vector<std::string> GameRun::Kinds() const {
    std::vector<std::string> kinds;
    for (const Built& b : Builds)
        kinds.push_back(b.Kind);
    return kinds;
}

} // namespace Qel::Tests

namespace Qel::Tests {

bool GameRun::RunCommandLine(const std::vector<std::string>& args) {
    const Formats::QelData data{Data.Root().string()};
    Game::Flow::Program::Surroundings surroundings;
    surroundings.Environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    // Decide sees the run's data as the only data found, with no environment variables and no beta
    // data.
    surroundings.FindData = [&] { return std::optional<Formats::QelData>(data); };
    surroundings.FindBeta = [](const Formats::QelData&) { return false; };
    auto plan = Game::Flow::Program::Decide(args, surroundings);
    auto* launch = std::get_if<Game::Flow::Program::Launch>(&plan);
    // A plan other than Launch fails the test and returns false without making a game.
    EXPECT_NE(launch, nullptr) << "the command line launches no game";
    if (launch == nullptr) return false;
    Game::Flow::Game::Services services = Services();
    // The standard screens never call the fakes' builder, so Builds and the other fake records
    // stay untouched.
    services.Factories = Game::Flow::ScreenFactories::Standard();
    Game = std::make_unique<Game::Flow::Game>(data, launch->Options, services);
    bool ran = Game->Run();
    // Dispose runs after the run whatever Run returned, and the result is passed on.
    Game->Dispose();
    return ran;
}

} // namespace Qel::Tests
