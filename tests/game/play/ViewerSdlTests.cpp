// A frame dump of the level play screen drawn by a real SDL3 GPU device (a local SDL3 and
// Vulkan, for example lavapipe under xvfb-run) on a hidden window. Skipped where SDL3, a
// display or a GPU device is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/AtomicFile.h"
#include "engine/platform/Input.h"
#include "formats/QelData.h"
#include "game/flow/GameState.h"
#include "game/flow/LoadProgress.h"
#include "game/flow/Settings.h"
#include "game/menu/Ui.h"
#include "game/play/Viewer.h"
#include "game/tools/FrameDump.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace Qel;

class ViewerSdl : public Tests::GpuScene {
protected:
    ViewerSdl() : GpuScene(320, 240) {}
};

TEST_F(ViewerSdl, AFrameDumpOfAWalkWritesThreeDifferentFrames) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game{Tests::SyntheticGameSize::Play()};
    Tests::TempDir user;
    Tests::TempDir out;
    Engine::AudioDevice audio(true);
    Engine::Input input;
    Game::Flow::Settings settings;
    Game::Menu::Ui ui(Formats::QelData{game.Root().string()}, *window_, *renderer_, audio, input, settings,
                      user.Path());
    Game::Flow::GameState state;
    Game::Flow::LoadProgress progress;
    Game::Play::ViewerOptions options;
    options.Level = 7;
    options.Walk = 10;
    options.Frames = Game::Tools::FrameDump::Parse(out.Path().string() + ",3");

    std::ostringstream quiet;
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    Game::Flow::Event result = Game::Flow::Event::None;
    int frames = 0;
    {
        Game::Play::Viewer viewer(ui, options, state, progress);
        while (result == Game::Flow::Event::None && frames < 20) {
            input.BeginFrame();
            result = viewer.Frame(1.0f / 60.0f, std::nullopt);
            ++frames;
        }
        viewer.Dispose();
    }
    std::cout.rdbuf(old);

    EXPECT_EQ(result, Game::Flow::Event::Quit);
    EXPECT_EQ(frames, 9);
    std::vector<std::vector<std::uint8_t>> shots;
    for (const char* name : {"frame000.bmp", "frame001.bmp", "frame002.bmp"}) {
        const auto path = out.Path() / name;
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        shots.push_back(Engine::ReadAllBytes(path));
        EXPECT_EQ(shots.back().size(), 54u + 4u * 320u * 240u) << name;
    }
    // The player walks forward from the first step: the view moves between the dumped frames.
    EXPECT_NE(shots[0], shots[1]);
    EXPECT_NE(shots[1], shots[2]);
}

} // namespace
