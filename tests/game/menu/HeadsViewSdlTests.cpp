// The score page's heads drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example
// lavapipe under xvfb-run): three textured heads in a row in an inset over a black canvas.
// Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <span>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "formats/Bni.h"
#include "formats/Palette.h"
#include "formats/QelData.h"
#include "game/menu/HeadsView.h"
#include "game/play/player/CameraMath.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/StatsFiles.h"
#include "tests/fixtures/SyntheticGame.h"

namespace {

using namespace Qel;
using Engine::Vector3;
using Engine::Vector4;
using Game::Menu::HeadsView;
using Rgb = std::array<int, 3>;

constexpr int HeadsViewSdlWidth = 320, HeadsViewSdlHeight = 240;

class HeadsViewSdl : public Tests::GpuScene {
protected:
    HeadsViewSdl() : GpuScene(HeadsViewSdlWidth, HeadsViewSdlHeight) {}
};

TEST_F(HeadsViewSdl, ThreeTexturedHeadsInARow) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game;
    Formats::QelData data;
    data.Root = game.Root().string();
    Formats::Bni archive(Engine::ReadAllBytes(game.Root() / "MISC/STATS.BNI"));
    auto same = [](std::span<const std::uint8_t> rgb) {
        return std::vector<std::uint8_t>(rgb.begin(), rgb.end());
    };
    HeadsView heads(*renderer_, archive, same, data);
    ASSERT_GE(heads.Mesh, 0);
    heads.Update(3, 0.1f);

    // The inset covers the whole 4:3 canvas of the window.
    const Engine::Render::CanvasRect rect{0, 0, 480, 360};
    renderer_->Backdrop = Engine::Render::Backdrop::Clear;
    heads.Draw(3, 3, rect);
    const Tests::Shot shot = Take(Engine::Render::View{}, {0, 0, 0, 1});

    // The head textures' colours: the face's indices 100 .. 107, the hair's 150 and 160.
    const Formats::Palette palette = Formats::Palette::FromRgb(Tests::StatsPaletteRgb());
    std::set<Rgb> textured;
    for (int i : {100, 101, 102, 103, 104, 105, 106, 107, 150, 160})
        textured.insert({palette.Rgba[4 * i], palette.Rgba[4 * i + 1], palette.Rgba[4 * i + 2]});

    const float fov = 2 * std::atan(180.0f / 250) * 180 / 3.1415927f;
    const Engine::Render::View view = Game::Player::CameraMath::View({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, fov,
                                                                     rect.Width / rect.Height, 0.5f, 1000);
    auto pixelOf = [&](Vector3 p) {
        const Vector4 clip = Engine::Transform4(p, view.ViewProjection);
        return std::array<int, 2>{static_cast<int>((clip.X / clip.W + 1) / 2 * HeadsViewSdlWidth),
                                  static_cast<int>((1 - clip.Y / clip.W) / 2 * HeadsViewSdlHeight)};
    };
    const std::vector<Vector3> places = HeadsView::Places(3, 3);
    for (std::size_t i = 0; i < places.size(); ++i) {
        auto [x, y] = pixelOf(places[i]);
        EXPECT_TRUE(textured.contains(shot.At(x, y))) << "head " << i << " at " << x << "," << y;
        if (i + 1 < places.size()) {
            auto [mx, my] = pixelOf((places[i] + places[i + 1]) * 0.5f);
            EXPECT_EQ(shot.At(mx, my), (Rgb{0, 0, 0})) << "between heads " << i << " and " << i + 1;
        }
    }
    // Above the row: black.
    EXPECT_EQ(shot.At(HeadsViewSdlWidth / 2, HeadsViewSdlHeight / 8), (Rgb{0, 0, 0}));
}

} // namespace
