// The fall view drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run) and read back through screenshots of a hidden 4:3 window, where the canvas
// fills the picture at two thirds of a pixel a unit: the intro shows the space picture in the
// space palette's exact colours, and in the fall the haze layers blend white over the ground.
// Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/render/Renderer.h"
#include "formats/Bni.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "formats/TextureArchive.h"
#include "game/flow/FallView.h"
#include "tests/fixtures/FallFiles.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/ScriptedRandom.h"
#include "tests/fixtures/SyntheticGame.h"

namespace {

using namespace Qel;
using Game::Flow::FallSim;
using Tests::FallFiles;
using Tests::Shot;
using Rgb = std::array<int, 3>;

constexpr int ViewWidth = 320, ViewHeight = 240;

class FallViewSdl : public Tests::GpuScene {
protected:
    FallViewSdl() : GpuScene(ViewWidth, ViewHeight) {}
    void SetUp() override {
        GpuScene::SetUp();
        if (IsSkipped()) return;
        fti_ = std::make_unique<Formats::Fti>(Engine::ReadAllBytes(
            Formats::CaseInsensitivePath::Resolve(game_.Root().string(), "MISC/QELFONT.FTI")));
        view_ = std::make_unique<Game::Flow::FallView>(*renderer_, archive_, textures_, 0, *fti_, nullptr);
        random_.Otherwise(0, 0.5);
    }
    void TearDown() override {
        view_.reset();
        GpuScene::TearDown();
    }

    Shot Frame(const FallSim& sim) {
        const auto view = view_->Draw(sim);
        view_->DrawEffects(sim);
        return Take(view, view_->Palette.Colour(0));
    }

    Tests::SyntheticGame game_;
    Formats::Bni archive_{FallFiles::Bni()};
    Formats::TextureArchive textures_ = Formats::TextureArchive::Parse(FallFiles::Mti(1), 4, 16, false, false);
    std::unique_ptr<Formats::Fti> fti_;
    std::unique_ptr<Game::Flow::FallView> view_;
    Tests::ScriptedRandom random_;
};

TEST_F(FallViewSdl, TheIntroShowsTheSpacePicture) {
    const struct FallSim::Setup setup {};
    FallSim sim(setup, random_);
    sim.Camera = {-30, -10, 0};
    sim.Black = 1;
    const Shot shot = Frame(sim);
    // Texel (x, y) of the 60 x 36 picture covers canvas units 10x - 60 .. 10x - 50 across (the
    // 600 units are centred on the 480 of the canvas) and 10y .. 10y + 10 down; its index is
    // 1 + (x + y) mod 7, drawn in colour (i / 2, i / 2, i) of the space palette.
    for (const auto& [x, y] : std::vector<std::array<int, 2>>{{7, 1}, {10, 4}, {13, 4}, {10, 7}, {13, 13}, {19, 19}}) {
        const int px = (10 * x - 55) * 2 / 3, py = (10 * y + 5) * 2 / 3;
        const int index = 1 + (x + y) % 7;
        EXPECT_EQ(shot.At(px, py), (Rgb{index / 2, index / 2, index})) << x << "," << y;
    }
}

TEST_F(FallViewSdl, HazeLayersBlendWhiteOverTheGround) {
    const struct FallSim::Setup setup {};
    FallSim sim(setup, random_);
    sim.IntroTicks = 0;
    sim.Time = 2;
    sim.White = 1;
    sim.Black = 1;
    sim.Camera = {0, 0, 5280};
    sim.HazeFrame = 0;
    const Shot clear = Frame(sim);
    sim.Wind = 3072;
    const Shot hazy = Frame(sim);
    // Haze picture 0 holds layer 1 in row 0 from x 0 to 3 and layer 8 from x 44 to 47: 0.8 x 2
    // canvas units a pixel over the canvas. Layer 1 shows with alpha 24 / 256, layer 8 with
    // 192 / 256; elsewhere the ground shows unchanged.
    const auto blended = [&](int px, int py, float alpha) {
        const Rgb under = clear.At(px, py);
        const Rgb over = hazy.At(px, py);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(over[static_cast<std::size_t>(c)],
                        under[static_cast<std::size_t>(c)] * (1 - alpha) + 255 * alpha, 2.5)
                << px << "," << py << " channel " << c;
    };
    blended(0, 0, 24.0f / 256);
    blended(24, 0, 192.0f / 256);
    for (const auto& [px, py] : std::vector<std::array<int, 2>>{{60, 60}, {200, 40}, {100, 200}, {280, 120}})
        EXPECT_EQ(hazy.At(px, py), clear.At(px, py)) << px << "," << py;
    // The ground is drawn: not the clear colour.
    EXPECT_NE(clear.At(60, 60), (Rgb{0, 0, 0}));
}

} // namespace
