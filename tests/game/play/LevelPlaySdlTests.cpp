// The scripted synthetic level drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for
// example lavapipe under xvfb-run) on a hidden window: screenshots in both looks after the walk
// into ROOM2, and one in sniper mode. Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "game/flow/Settings.h"
#include "game/play/Viewer.h"
#include "game/scripts/ScriptRuntime.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/LevelRun.h"

namespace {

using namespace Qel;
using Engine::Key;

constexpr int LevelPlaySdlWidth = 640, LevelPlaySdlHeight = 480;

class LevelPlaySdl : public Tests::GpuScene {
protected:
    LevelPlaySdl() : GpuScene(LevelPlaySdlWidth, LevelPlaySdlHeight) {}
};

// The distinct colours of a rectangle of the shot.
std::set<std::array<int, 3>> Colours(const Tests::Shot& shot, int x0, int y0, int x1, int y1) {
    std::set<std::array<int, 3>> colours;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) colours.insert(shot.At(x, y));
    return colours;
}

// Every colour the level's palettes can give: the level's, the system's and the rooms'.
std::set<std::array<int, 3>> LevelColours(int rooms) {
    std::set<std::array<int, 3>> colours;
    for (int i = 0; i < 256; ++i) colours.insert({i, 255 - i, (7 * i) % 256});
    for (int i = 0; i < 64; ++i) colours.insert({200, 4 * i, 100});
    for (int k = 1; k <= rooms; ++k)
        for (int i = 0; i < 112; ++i) colours.insert({(9 * i) % 256, 2 * i, 250 - k});
    return colours;
}

TEST_F(LevelPlaySdl, ScreenshotsInBothLooksAfterTheWalkIntoRoom2AndInSniperMode) {
    if (IsSkipped()) return;
    for (const auto look : {Game::Flow::Graphics::Original, Game::Flow::Graphics::Enhanced}) {
        SCOPED_TRACE(static_cast<int>(look));
        Tests::LevelRun run(Tests::SyntheticGameSize::Scripted(), 7, *window_, *renderer_);
        run.Settings.graphics = look;
        run.Start();
        run.Run(30);
        for (const Engine::Vector3 stop : {Engine::Vector3{38, 20, 0}, {50, 20, 0}, {62, 20, 0}})
            ASSERT_TRUE(run.WalkTo(stop, 1));
        ASSERT_EQ(run.Screen->Runtime->CurrentArena, "ROOM2");
        const auto path = run.User.Path() / "room2.bmp";
        run.Step(path);
        Tests::Shot shot{Engine::ReadAllBytes(path), LevelPlaySdlWidth};
        ASSERT_EQ(shot.Bytes.size(), 54u + 4u * LevelPlaySdlWidth * LevelPlaySdlHeight);

        // The HUD panel with its health digits at the bottom right, the player's sprite near
        // the centre: more than a flat fill in both.
        EXPECT_GT(Colours(shot, LevelPlaySdlWidth * 3 / 4, LevelPlaySdlHeight * 4 / 5, LevelPlaySdlWidth, LevelPlaySdlHeight).size(), 2u);
        EXPECT_GT(Colours(shot, LevelPlaySdlWidth * 2 / 5, LevelPlaySdlHeight * 3 / 10, LevelPlaySdlWidth * 3 / 5, LevelPlaySdlHeight * 7 / 10).size(), 2u);
        if (look == Game::Flow::Graphics::Original) {
            // Palette-indexed drawing: sampled points show colours of the level's palettes.
            const auto palette = LevelColours(run.Game.Size().Rooms);
            int inPalette = 0, samples = 0;
            for (int y = LevelPlaySdlHeight / 16; y < LevelPlaySdlHeight * 3 / 4; y += LevelPlaySdlHeight / 8)
                for (int x = LevelPlaySdlWidth / 16; x < LevelPlaySdlWidth; x += LevelPlaySdlWidth / 8, ++samples)
                    inPalette += palette.contains(shot.At(x, y)) ? 1 : 0;
            EXPECT_GE(inPalette * 10, samples * 8) << inPalette << " of " << samples;
        }

        // Sniper mode: the scope's frame around the window.
        run.Press(Key::Sniper);
        run.Step();
        run.Run(30);
        const auto scoped = run.User.Path() / "sniper.bmp";
        run.Step(scoped);
        Tests::Shot sniper{Engine::ReadAllBytes(scoped), LevelPlaySdlWidth};
        ASSERT_EQ(sniper.Bytes.size(), shot.Bytes.size());
        EXPECT_LE(Colours(sniper, 0, 0, 8, LevelPlaySdlHeight).size(), 2u) << "the frame's border is plain";
        EXPECT_NE(Colours(sniper, 0, 0, 8, LevelPlaySdlHeight), Colours(shot, 0, 0, 8, LevelPlaySdlHeight));
        run.Screen->Dispose();
    }
}

} // namespace
