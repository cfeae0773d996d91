#include "tests/game/flow/CampaignRun.h"

#include <utility>

#include "engine/diagnostics/Log.h"
#include "engine/core/Random.h"
#include "formats/BetaDemo.h"
#include "game/flow/FallScreen.h"
#include "game/flow/Program.h"
#include "game/flow/SaveGames.h"

namespace Qel::Tests {

namespace {

namespace Flow = Qel::Game::Flow;
using GameUi = Qel::Game::Menu::Ui;
using ViewerOptions = Qel::Game::Play::ViewerOptions;

// The run the program's entry builds its game for (one at a time).
CampaignRun* current = nullptr;
const std::function<void(Playthrough&)>* currentPlan = nullptr;

constexpr double TestStep = 0.1; // seconds of play a frame on the test host
constexpr std::int32_t FallSeed = 1997;

// The game the program's entry makes, on the run's host, folders and player.
class PlayedGame : public Qel::Game::Flow::Game {
public:
    PlayedGame(Formats::QelData data, Qel::Game::Flow::GameOptions options)
        : Game(std::move(data), std::move(options), ServicesOf(*current)) {
        const bool test = current->Kind == CampaignRun::Device::Test;
        current->Player = std::make_unique<Playthrough>(*this, test ? &current->Clock : nullptr, TestStep);
        (*currentPlan)(*current->Player);
    }

private:
    static Services ServicesOf(CampaignRun& run) {
        Services services;
        services.Host = run.Host.get();
        // The fall's missiles fly where its generator says: seeded, every run falls alike, so
        // that a fall the player does not steer ends the same way each time.
        services.Factories.FallScreen = [](GameUi& ui, Flow::GameState& state,
                                           const ViewerOptions& options) -> Flow::ScreenFactories::Screen {
            return std::make_unique<Flow::FallScreen>(ui, state, options, std::make_unique<Engine::Random>(FallSeed));
        };
        if (run.Kind == CampaignRun::Device::Test) {
            services.Clock = &run.Clock;
            services.Limiter = [](std::int64_t, int) {};
        }
        services.Folders.ProgramFolder = run.User.Path() / "program";
        services.Folders.IsWritable = [](const std::filesystem::path&) { return true; };
        const std::string user = (run.User.Path() / "user").string();
        services.Environment = [user](std::string_view name) -> std::optional<std::string> {
            if (name == UserFolderVariable) return user;
            return std::nullopt;
        };
        services.Player = [&run](Engine::Input& input) { (*run.Player)(input); };
        return services;
    }
};

} // namespace

CampaignRun::CampaignRun(Device device) : Kind(device) {
    // The log capture wraps the real streams once, before the run's capture replaces them.
    Engine::Diagnostics::Log::Capture(Engine::Diagnostics::Log::Capacity);
    if (Kind == Device::Test) Host = std::make_unique<TestHost>();
}

int CampaignRun::Run(const std::vector<std::string>& args, const std::function<void(Playthrough&)>& plan) {
    const Formats::QelData data{Data.Root().string()};
    Game::Flow::Program::Surroundings surroundings;
    surroundings.Environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    surroundings.FindData = [data] { return std::optional<Formats::QelData>(data); };
    surroundings.FindBeta = [](const Formats::QelData& d) { return Formats::BetaDemo::Find(&d).has_value(); };
    current = this;
    currentPlan = &plan;
    int code = 0;
    {
        CaptureStreams streams;
        code = Game::Flow::Program::Main<PlayedGame>(args, surroundings);
        Out = streams.Out();
        Err = streams.Err();
    }
    current = nullptr;
    currentPlan = nullptr;
    return code;
}

std::filesystem::path CampaignRun::SavePath(const std::string& name) const {
    return Game::Flow::SaveGames::In(User.Path() / "user").PathOf(name);
}

} // namespace Qel::Tests
