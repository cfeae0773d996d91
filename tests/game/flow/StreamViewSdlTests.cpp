// The stream view drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run) and read back through screenshots of a hidden 4:3 window: a light adds its
// colour to the background behind it, and the tube's walls blend over the background by their
// alpha. Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/TextureArchive.h"
#include "game/flow/Flight.h"
#include "game/flow/StreamView.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/StreamFiles.h"

namespace {

using namespace Qel;
using Engine::Vector3;
using Game::Flow::Flight;
using Game::Flow::StreamTube;
using Game::Flow::TubeBasis;
using Game::Flow::WatcomRandom;
using Tests::Shot;
using Tests::StreamFiles;
using Rgb = std::array<int, 3>;

constexpr int StreamViewSdlWidth = 320, StreamViewSdlHeight = 240;
constexpr Engine::Vector4 Clear{0, 0, 0, 1};

class StreamViewSdl : public Tests::GpuScene {
protected:
    StreamViewSdl() : GpuScene(StreamViewSdlWidth, StreamViewSdlHeight) {}
    void SetUp() override {
        GpuScene::SetUp();
        if (IsSkipped()) return;
        renderer_->Present({}, Clear); // the canvas takes the window's aspect
        view_ = std::make_unique<Game::Flow::StreamView>(*renderer_, archive_, palette_, textures_, nullptr);
        flight_ = std::make_unique<Flight>(StreamTube(0, Game::Flow::Difficulty::Normal, StreamTube::Kind::Normal,
                                                      random_),
                                           StreamTube::Kind::Normal, Game::Flow::Difficulty::Normal, random_, 100,
                                           Game::Flow::Clip{2, 0.5f}, Game::Flow::Clip{2, 0.5f},
                                           Game::Flow::Clip{2, 0.5f});
        flight_->Things.clear();
    }
    void TearDown() override {
        flight_.reset();
        view_.reset();
        GpuScene::TearDown();
    }

    // The camera at the point, looking along the tube's frame there.
    void LookFrom(Vector3 position, float t) {
        const TubeBasis b = flight_->Tube.Frame(t, flight_->Up);
        flight_->CameraPosition = position;
        flight_->CameraForward = b.Y;
        flight_->CameraRight = b.X;
        flight_->Up = b.Z;
    }
    Shot Frame(bool sprites, bool tube) {
        view_->DrawBackground(*flight_);
        if (tube) view_->DrawTube(*flight_);
        if (sprites) view_->DrawSprites(*flight_);
        return Take(view_->ViewOf(*flight_), Clear);
    }

    Formats::Bni archive_{StreamFiles::Bni()};
    Formats::Palette palette_ = Formats::Palette::FromRgb(archive_.Index.GetBytes("PAL"));
    Formats::TextureArchive textures_ = Formats::TextureArchive::Parse(StreamFiles::Mti(), 4, 16, false, false);
    WatcomRandom random_{7};
    std::unique_ptr<Game::Flow::StreamView> view_;
    std::unique_ptr<Flight> flight_;
};

TEST_F(StreamViewSdl, ALightAddsToWhatLiesBehindIt) {
    // A light 10 units wide, 30 units ahead: about 55 pixels across the middle of the picture.
    const float t = 3.5f;
    StreamTube::Spawn light{StreamTube::SpawnKind::Light, t, 0, 0, 40, 0};
    flight_->Things.push_back({light, Game::Flow::Thing{t, 0, 0, 0, 0, 0}});
    const Vector3 centre = flight_->Tube.Place(t, 0, 0);
    LookFrom(centre, t);
    flight_->CameraPosition = centre - flight_->CameraForward * 30;

    const Shot behind = Frame(false, false);
    const Shot lit = Frame(true, false);
    const Rgb l{StreamFiles::PalColour(StreamFiles::LightIndex, 0), StreamFiles::PalColour(StreamFiles::LightIndex, 1),
                StreamFiles::PalColour(StreamFiles::LightIndex, 2)};
    for (const auto& [x, y] : std::vector<std::array<int, 2>>{{160, 120}, {150, 112}, {170, 128}}) {
        const Rgb under = behind.At(x, y);
        EXPECT_NE(under, (Rgb{0, 0, 0})) << "the background lies behind the light";
        const Rgb over = lit.At(x, y);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(over[c], std::min(255, under[c] + l[c]), 2) << x << "," << y << " channel " << c;
    }
    // Away from the light the background shows unchanged.
    for (const auto& [x, y] : std::vector<std::array<int, 2>>{{10, 10}, {300, 220}, {20, 200}})
        EXPECT_EQ(lit.At(x, y), behind.At(x, y)) << x << "," << y;
}

TEST_F(StreamViewSdl, TheTubeBlendsOverTheBackgroundByItsAlpha) {
    // Two segments drawn, the camera inside the nearer one; every wall in one colour.
    StreamTube& tube = flight_->Tube;
    tube.First = tube.End - 3;
    tube.Ramp.fill({250, 10, 120});
    const float t = static_cast<float>(tube.First) + 0.3f;
    LookFrom(tube.Axis(t), t);

    const Shot behind = Frame(false, false);
    const Shot walls = Frame(false, true);
    // Where a wall covers the background, every channel lies the same fraction a of the way from
    // the background to the wall colour, with 0 < a < 1: neither opaque nor added.
    int covered = 0;
    for (int y = 4; y < StreamViewSdlHeight; y += 8)
        for (int x = 4; x < StreamViewSdlWidth; x += 8) {
            const Rgb under = behind.At(x, y);
            const Rgb over = walls.At(x, y);
            if (over == under) continue;
            ++covered;
            const float ar = static_cast<float>(over[0] - under[0]) / static_cast<float>(250 - under[0]);
            const float ag = static_cast<float>(over[1] - under[1]) / static_cast<float>(10 - under[1]);
            EXPECT_NEAR(ar, ag, 0.05f) << x << "," << y;
            EXPECT_GT(ag, 0.03f) << x << "," << y;
            EXPECT_LT(ag, 0.9f) << x << "," << y;
        }
    EXPECT_GT(covered, 100) << "the walls cover much of the picture";
}

} // namespace
