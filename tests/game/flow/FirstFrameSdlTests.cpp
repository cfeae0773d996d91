// Every kind of screen drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example
// lavapipe under xvfb-run) in a 16:9 window on a renderer that has drawn nothing yet: its first
// frame must be laid out like its second, both drawn without time passing. A layout made for
// another shape than the frame's shows as a picture drawn smaller and shifted, or a scene
// stretched. Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "formats/QelData.h"
#include "game/flow/FallScreen.h"
#include "game/flow/GameOptions.h"
#include "game/flow/GameState.h"
#include "game/flow/LoadProgress.h"
#include "game/flow/SaveGames.h"
#include "game/flow/ScreenFactories.h"
#include "game/flow/Settings.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/Ui.h"
#include "game/play/ViewerOptions.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;
using Game::Flow::ScreenFactories;
namespace fs = std::filesystem;

constexpr int FirstFrameSdlWidth = 640, FirstFrameSdlHeight = 360;

// The synthetic game as the screens read it, a menu context on the test's window and renderer,
// and the campaign state; Screen draws one frame of whatever is being tested.
struct Screens {
    Screens(Engine::Window& window, Engine::Render::Renderer& renderer)
        : game(Tests::SyntheticGameSize::Play()),
          ui(Formats::QelData{game.Root().string()}, window, renderer, audio, input, settings, user.Path()) {
        state.Level = game.LevelNumber();
        state.Splash = false;
    }

    Tests::SyntheticGame game;
    Tests::TempDir user;
    Engine::AudioDevice audio{true};
    Engine::Input input;
    Game::Flow::Settings settings;
    Game::Menu::Ui ui;
    Game::Flow::GameState state;
    Game::Flow::SaveGames saves = Game::Flow::SaveGames::In(user.Path());
    Game::Flow::LoadProgress progress;
    ScreenFactories factories = ScreenFactories::Standard();
};

// Draws one frame of the given seconds into a screenshot file.
using FrameOf = std::function<void(float, const fs::path&)>;

struct ScreenKind {
    const char* Name;
    // Builds the screen.
    std::function<FrameOf(Screens&)> Make;
    // The seconds of the first frame, for a screen that fades in from black; the second frame
    // takes no time.
    float Lead = 0;
};

// A screen of the factories drawn frame by frame without time passing.
FrameOf Framed(Screens& s, std::unique_ptr<Game::Flow::IScreen> screen) {
    std::shared_ptr<Game::Flow::IScreen> held(screen.release(), [](Game::Flow::IScreen* p) {
        p->Dispose();
        delete p;
    });
    return [&s, held](float seconds, const fs::path& file) {
        s.input.BeginFrame();
        held->Frame(seconds, file);
    };
}

const ScreenKind Kinds[] = {
    {"Title", [](Screens& s) { return Framed(s, s.factories.MainMenu(s.ui, s.state, s.saves, Game::Flow::MenuPage::Main)); }},
    {"Splash",
     [](Screens& s) {
         s.state.Splash = true;
         return Framed(s, s.factories.MainMenu(s.ui, s.state, s.saves, Game::Flow::MenuPage::Main));
     },
     1.5f},
    {"OptionsPage",
     [](Screens& s) { return Framed(s, s.factories.MainMenu(s.ui, s.state, s.saves, Game::Flow::MenuPage::Options)); }},
    {"Loading",
     [](Screens& s) -> FrameOf {
         auto screen = std::make_shared<Game::Menu::LoadingScreen>(s.ui, s.game.LevelNumber());
         return [screen](float, const fs::path& file) { screen->Show(0.5f, file); };
     }},
    {"Briefing",
     [](Screens& s) {
         return Framed(s, s.factories.StatsScreen(s.ui, s.state, s.saves, Game::Menu::StatsPages::BriefingOnly, {}));
     },
     1},
    {"Debriefing",
     [](Screens& s) {
         return Framed(s, s.factories.StatsScreen(s.ui, s.state, s.saves, Game::Menu::StatsPages::Sequence, 4));
     },
     1},
    {"SavePrompt",
     [](Screens& s) {
         return Framed(s, s.factories.SavePromptScreen(s.ui, s.saves, s.state.Save(Game::Flow::SaveKind::LevelStart),
                                                       "SAVE"));
     }},
    {"Fall",
     [](Screens& s) {
         auto screen = s.factories.FallScreen(s.ui, s.state, Game::Play::ViewerOptions{});
         // Halfway through the intro, which fades in from black.
         dynamic_cast<Game::Flow::FallScreen&>(*screen).Sim.IntroTicks = 75;
         return Framed(s, std::move(screen));
     }},
    {"Stream",
     [](Screens& s) { return Framed(s, s.factories.StreamScreen(s.ui, s.state.Level, 100, Game::Flow::WatcomRandom(1))); }},
    {"EndMovie", [](Screens& s) { return Framed(s, s.factories.EndMovie(s.ui)); }},
    {"LevelPlay",
     [](Screens& s) {
         Game::Play::ViewerOptions options;
         options.Level = s.game.LevelNumber();
         return Framed(s, s.factories.Viewer(s.ui, options, s.state, s.progress));
     }},
};

class FirstFrameSdl : public Tests::GpuScene, public ::testing::WithParamInterface<ScreenKind> {
protected:
    FirstFrameSdl() : GpuScene(FirstFrameSdlWidth, FirstFrameSdlHeight) {}
};

// The smallest rectangle around every pixel that is not black; all -1 for a black shot.
std::array<int, 4> LitBox(const Tests::Shot& shot) {
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = 0; y < FirstFrameSdlHeight; ++y)
        for (int x = 0; x < FirstFrameSdlWidth; ++x)
            if (shot.Brightness(x, y) > 0) {
                if (box[0] < 0) box = {x, y, x, y};
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
    return box;
}

TEST_P(FirstFrameSdl, TheFirstFrameIsLaidOutLikeTheSecond) {
    if (IsSkipped()) return;
    Screens screens(*window_, *renderer_);
    const auto frame = GetParam().Make(screens);
    const fs::path first = screens.user.Path() / "first.bmp", second = screens.user.Path() / "second.bmp";
    frame(GetParam().Lead, first);
    frame(0, second);
    const Tests::Shot a{Engine::ReadAllBytes(first), FirstFrameSdlWidth}, b{Engine::ReadAllBytes(second), FirstFrameSdlWidth};
    ASSERT_EQ(a.Bytes.size(), 54u + 4u * FirstFrameSdlWidth * FirstFrameSdlHeight);
    ASSERT_EQ(b.Bytes.size(), a.Bytes.size());
    const std::array<int, 4> box = LitBox(b);
    EXPECT_GE(box[0], 0) << "the second frame shows something";
    EXPECT_EQ(LitBox(a), box) << "what the first frame draws lies where the second's does";
    int differ = 0;
    for (int y = 0; y < FirstFrameSdlHeight; ++y)
        for (int x = 0; x < FirstFrameSdlWidth; ++x) differ += a.At(x, y) != b.At(x, y);
    EXPECT_EQ(differ, 0) << "pixels that differ between the first and the second frame";
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstFrameSdl, ::testing::ValuesIn(Kinds),
                         [](const ::testing::TestParamInfo<ScreenKind>& info) { return std::string(info.param.Name); });

} // namespace
