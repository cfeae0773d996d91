// The synthetic level's world drawn by a real SDL3 GPU device (a local SDL3 and Vulkan, for
// example lavapipe under xvfb-run) and read back through screenshots of a hidden window: in the
// original look the ceiling and the floor of the first room show exactly the palette colours of
// their indices; the lit look draws the same scene. Skipped where SDL3, a display or a GPU
// device is missing.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/render/Renderer.h"
#include "formats/QelData.h"
#include "game/world/level/LightSources.h"
#include "tests/fixtures/GpuScene.h"
#include "tests/fixtures/SyntheticGame.h"
#include "tests/fixtures/SyntheticWorld.h"

namespace {

using namespace Qel;
using Engine::Matrix4x4;
using Engine::Vector3;
using Engine::Render::Shading;
using Tests::CameraAt;
using Tests::Shot;
using Tests::SyntheticGame;
using Tests::SyntheticWorld;
using Rgb = std::array<int, 3>;

constexpr int Width = 320, Height = 240;

// Colour 64 + i of room k's palette, as the synthetic arena colours make it.
Rgb RoomColour(int k, int index) {
    const int i = index - 64;
    return {(9 * i) % 256, 2 * i, 250 - k};
}

class WorldSdl : public Tests::GpuScene {
protected:
    WorldSdl() : GpuScene(Width, Height) {}
    void SetUp() override {
        GpuScene::SetUp();
        data_.Root = game_.Root().string();
    }
    void TearDown() override {
        world_.reset();
        GpuScene::TearDown();
    }

    SyntheticWorld& Build(Shading look) {
        world_ = std::make_unique<SyntheticWorld>(*renderer_, device_, data_, SyntheticGame::Level, look,
                                                  game_.Objects(), true);
        return *world_;
    }

    // Queues the first room as level play would and presents it into a screenshot.
    Shot Take(const Engine::Render::View& view) {
        Game::Objects::EffectsView::Scene scene;
        world_->Queue(view, {SyntheticGame::RoomName(1), SyntheticGame::HallName(1)}, SyntheticGame::RoomName(1),
                      scene);
        return GpuScene::Take(view, {0, 0, 0, 1});
    }

    SyntheticGame game_;
    Formats::QelData data_;
    Engine::AudioDevice device_{true};
    std::unique_ptr<SyntheticWorld> world_;
};

// Points spread over the picture, away from its edges.
std::vector<std::array<int, 2>> Samples() {
    std::vector<std::array<int, 2>> points;
    for (int y = Height / 8; y < Height; y += Height / 4)
        for (int x = Width / 8; x < Width; x += Width / 4) points.push_back({x, y});
    return points;
}

TEST_F(WorldSdl, TheOriginalLookShowsTheRoomsPaletteColours) {
    Build(Shading::Original);
    const Vector3 eye = SyntheticGame::RoomCentre(1) + Vector3{0, 0, 6};

    // Looking up: the ceiling's flat colour everywhere, outlines included (the same colour).
    const Shot up = Take(CameraAt(eye, {0, 0, 1}, {1, 0, 0}));
    for (auto [x, y] : Samples()) EXPECT_EQ(up.At(x, y), RoomColour(1, SyntheticGame::CeilingColour)) << x << "," << y;

    // Looking down: the floor's two textures, each a checker of its base index and base + 8.
    const Shot down = Take(CameraAt(eye, {0, 0, -1}, {1, 0, 0}));
    const std::set<Rgb> floor{RoomColour(1, 65), RoomColour(1, 73), RoomColour(1, 66), RoomColour(1, 74)};
    std::set<Rgb> seen;
    for (auto [x, y] : Samples()) {
        EXPECT_TRUE(floor.contains(down.At(x, y))) << x << "," << y;
        seen.insert(down.At(x, y));
    }
    EXPECT_GE(seen.size(), 2u) << "both halves of the checker";

    // Looking east at the doorway from the west of the room: the middle of the picture is the
    // corridor's barrier through the doorway, the bottom middle the floor before the eye.
    const Shot east = Take(CameraAt({5, 20, 5}, {1, 0, 0}, {0, 0, 1}));
    const std::set<Rgb> wall{RoomColour(1, 90), RoomColour(1, 98)};
    EXPECT_TRUE(wall.contains(east.At(Width / 2, Height / 2)));
    EXPECT_TRUE(floor.contains(east.At(Width / 2, Height - 4)));
}

TEST_F(WorldSdl, TheLitLookDrawsTheSameScene) {
    SyntheticWorld& w = Build(Shading::Lit);
    const Vector3 eye = SyntheticGame::RoomCentre(1) + Vector3{0, 0, 6};
    Game::Level::LightSources::Scene lights;
    lights.PlayerPosition = eye;
    w.Light->Update(renderer_->Lights, renderer_->Lighting, SyntheticGame::RoomName(1), lights);
    ASSERT_TRUE(renderer_->Lighting);
    const Shot up = Take(CameraAt(eye, {0, 0, 1}, {1, 0, 0}));
    // Not the clear colour: the ceiling is drawn, and lit it is not its palette colour.
    for (auto [x, y] : Samples()) {
        EXPECT_NE(up.At(x, y), (Rgb{0, 0, 0})) << x << "," << y;
        EXPECT_NE(up.At(x, y), RoomColour(1, SyntheticGame::CeilingColour)) << x << "," << y;
    }
    // The view through the doorway: the barrier in the middle, the floor below.
    const Shot east = Take(CameraAt({5, 20, 5}, {1, 0, 0}, {0, 0, 1}));
    EXPECT_NE(east.At(Width / 2, Height / 2), east.At(Width / 2, Height - 4));
}

} // namespace
