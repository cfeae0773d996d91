// Sniper mode drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for example lavapipe
// under xvfb-run) on a hidden window: a watching round's inset and the scope frame around it.
// Skipped where SDL3, a display or a GPU device is missing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/AtomicFile.h"
#include "engine/render/Renderer.h"
#include "formats/CaseInsensitivePath.h"
#include "formats/Fti.h"
#include "formats/SniperScreen.h"
#include "game/play/hud/HudView.h"
#include "game/play/hud/SniperView.h"
#include "game/play/player/CameraMath.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/PlayFixture.h"
#include "tests/fixtures/SyntheticGame.h"

namespace {

using namespace Qel;
using Engine::Render::Material;
using Engine::Render::Pass;
using Engine::Render::View;
using Game::Hud::SniperHud;
using Game::Hud::SniperOverlay;
using Game::Hud::SniperView;
using Game::Hud::StrikeAim;
using Game::Scripts::SniperRounds;

class SniperViewSdl : public Tests::GpuScene {
protected:
    SniperViewSdl() : GpuScene(320, 240) {}
};

TEST_F(SniperViewSdl, AWatchingRoundsInsetShowsTheSceneInsideItsWindowAndTheFrameAroundIt) {
    if (IsSkipped()) return;
    Tests::SyntheticGame game{Tests::SyntheticGameSize::Play()};
    Tests::PlayFixture play(game, *renderer_);
    const Formats::Fti fonts(Engine::ReadAllBytes(
        Formats::CaseInsensitivePath::Resolve(game.Root().string(), "MISC/QELFONT.FTI")));
    const Formats::Palette& palette = play.Level.Dti.Palette;
    Game::Hud::HudView hud(*renderer_, play.Sprites, palette, fonts, nullptr);
    SniperView view(*renderer_, *play.World->ObjectDrawer, play.Level, hud);
    SniperOverlay& overlay = hud.SniperOverlay;

    // A white wall 10 units along +y: behind the main camera, ahead of the round's.
    const std::vector<Engine::Render::Vertex> wall = Tests::Wall(-50, 50, 10, 50);
    const int mesh = renderer_->CreateMesh(wall);
    Material white;
    white.Pass = Pass::Solid;
    white.Colour = {1, 1, 1, 1};
    renderer_->Queue().push_back(Tests::Draw(mesh, static_cast<int>(wall.size()), white));

    SniperRounds::RoundCamera watching;
    watching.Shot = SniperRounds::Shot::Watching;
    watching.Forward = {0, 1, 0};
    const std::array<SniperRounds::RoundCamera, 3> cameras{SniperRounds::RoundCamera{}, watching,
                                                           SniperRounds::RoundCamera{}};
    const std::array<std::int32_t, 5> ammo{};
    const float width = renderer_->AspectRatio() * Engine::Render::Renderer::CanvasHeight;
    const auto [scale, offset] = SniperOverlay::Placement(width);
    const auto rect = SniperView::OnCanvas(SniperOverlay::RoundWindows[1], scale, offset);
    view.DrawRoundCamera(watching, rect);
    overlay.Update(0, SniperHud{ammo, cameras, 1, 0, StrikeAim::Off});
    overlay.Draw(width, 100, 0, {464, 310}, {120, 40});

    View away = Game::Player::CameraMath::View({0, 0, 0}, {0, -1, 0}, {0, 0, 1}, 60, renderer_->AspectRatio(),
                                               0.5f, 1000);
    const Tests::Shot shot = Take(away, {0, 0, 0, 1});
    const float k = 240.0f / Engine::Render::Renderer::CanvasHeight;
    // The middle of round window 1 shows the wall.
    const int cx = static_cast<int>((rect.X + rect.Width / 2) * k);
    const int cy = static_cast<int>((rect.Y + rect.Height * 0.6f) * k);
    EXPECT_GT(shot.Brightness(cx, cy), 600) << cx << ", " << cy;
    // Near the top-left corner of the screen lies the scope frame's own colour.
    const std::uint8_t ink = Formats::SniperScreen::Frame(play.Sprites).Pixels[0];
    const auto* rgba = &palette.Rgba[static_cast<std::size_t>(4 * ink)];
    const auto at = shot.At(static_cast<int>((offset + 8 * scale) * k), static_cast<int>(8 * scale * k));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(at[static_cast<std::size_t>(c)], rgba[c], 2) << c;
}

} // namespace
